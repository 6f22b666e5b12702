// Per-thread state of the window layer. Windows, hooks and menus belong to
// the thread that made them, so everything here is kept per thread; only the
// user-interface thread ever has windows in it.
#pragma once

#include <windows.h>

#include "framework/core/Maps.h"

class CWnd;

// The message being dispatched to an object; Default() replays it, and a
// handler without a result of its own returns what Default() produced.
struct CMsgFrame {
    CWnd* pWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT lDefaultResult;
    bool bDefaultCalled;
    CMsgFrame* pPrevious;
};

struct CWndThreadState {
    // Permanent map HWND -> CWnd* (no temporary objects exist).
    CMapPtrToPtr mapHandles;

    // Window creation: the object waiting for its HCBT_CREATEWND and the
    // thread's CBT hook while one is pending.
    CWnd* pWndInit = nullptr;
    HHOOK hHookCbt = nullptr;

    // WH_GETMESSAGE hook that gives module windows their pre-translation
    // when the host's own loop pumps them.
    HHOOK hHookGetMessage = nullptr;
    int nGetMessageHookRefs = 0;
    // Set only around the layer's own GetMessage, which pre-translates itself.
    bool bInOwnGetMessage = false;

    CMsgFrame* pFrame = nullptr;

    // The last message taken by AfxPumpMessage.
    MSG msgCur = {};
    // Idle-message rule: the last mouse move seen, to skip repeats.
    POINT ptCursorLast = {-1, -1};
    UINT nMsgLast = 0;

    // The window and menu of the popup menu being tracked, if any.
    HWND hTrackingWindow = nullptr;
    HMENU hTrackingMenu = nullptr;
};

// The calling thread's state, made on first use. Throws CMemoryException* if
// it cannot be made.
CWndThreadState* AfxGetWndThreadState();
