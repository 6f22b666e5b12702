// The control library's popup menu. While one of its menus tracks, the
// module-wide popup-active flag is up, so that the data tip does not show
// itself over an open menu.
#pragma once

#include <windows.h>

#include "framework/win/Menu.h"

class CWnd;

class CKivMenu : public CMenu {
    DECLARE_DYNCREATE(CKivMenu)
public:
    // Shows the menu at a screen point; the owner receives the WM_COMMAND of
    // the chosen item. The module's callers pass 0 or TPM_RIGHTBUTTON (never
    // TPM_RETURNCMD). Returns the system's result.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pOwner, LPCRECT lpRect = nullptr);
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, HWND hOwner, LPCRECT lpRect = nullptr);
    // The same for any menu object, such as a sub-menu of a loaded menu.
    static BOOL TrackMenu(CMenu& menu, UINT nFlags, int x, int y, HWND hOwner, LPCRECT lpRect = nullptr);

    // An id of -1 (a separator written as such) becomes 0.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);

    // Whether a popup menu of the module is tracking on this thread.
    static BOOL IsPopupActive() noexcept;
};
