/*
 * Fills the seam's table with the system's ANSI calls, answering an empty message name or a test
 * of a null window without asking the system.
 */
#ifdef _WIN32

#include <windows.h>

#include "formula/SystemSeam.h"

namespace {

UINT Win32RegisterWindowMessage(LPCSTR lpszName)
{
    return (lpszName && *lpszName) ? ::RegisterWindowMessageA(lpszName) : 0;
}

BOOL Win32IsWindow(HWND hWnd)
{
    return hWnd ? ::IsWindow(hWnd) : FALSE;
}

LRESULT Win32SendMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    return ::SendMessageA(hWnd, nMsg, wParam, lParam);
}

}  // namespace

SystemSeam GetWin32SystemSeam() noexcept
{
    return SystemSeam{&Win32RegisterWindowMessage, &Win32IsWindow, &Win32SendMessage};
}

#endif  // _WIN32
