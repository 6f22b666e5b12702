// Keys and messages for the input controls' window tests: a pump that gives
// every message the framework's pre-translation (as the module's message
// loops do) before it is dispatched, and key messages posted to a window.
#pragma once

#include <windows.h>

#include "framework/win/Wnd.h"

namespace inputtest {

// Dispatches what is waiting, each message first offered to the objects
// from its window up to hStop.
inline void PumpPreTranslated(HWND hStop)
{
    MSG msg;
    for (int i = 0; i < 1000 && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT)
            continue;
        if (CWnd::WalkPreTranslateTree(hStop, &msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// A key press (down and up) posted to hWnd and pumped as above.
inline void PressKey(HWND hWnd, UINT vk, HWND hStop)
{
    const UINT nScan = ::MapVirtualKeyA(vk, 0);
    ::PostMessageA(hWnd, WM_KEYDOWN, vk, 1 | (nScan << 16));
    ::PostMessageA(hWnd, WM_KEYUP, vk, 1 | (nScan << 16) | 0xC0000000u);
    PumpPreTranslated(hStop);
}

// Characters typed into hWnd (one WM_CHAR each), sent at once.
inline void TypeChars(HWND hWnd, const char* text)
{
    for (const char* p = text; *p; ++p)
        ::SendMessageA(hWnd, WM_CHAR, static_cast<unsigned char>(*p), 1);
}

// The window's text.
inline CString TextOf(HWND hWnd)
{
    char buf[512] = {};
    ::GetWindowTextA(hWnd, buf, sizeof buf);
    return CString(buf);
}

}  // namespace inputtest
