#include "shell/win/KivMenu.h"

#include "framework/win/Wnd.h"

IMPLEMENT_DYNCREATE(CKivMenu, CMenu)

namespace {

// Module-wide: every window of the module lives on the host's user-interface
// thread.
BOOL g_bPopupActive = FALSE;

// Raises the flag for one tracking and puts back what was there, so that a
// menu opened from a command of another menu leaves the outer one's flag up.
class CPopupActiveScope {
public:
    CPopupActiveScope() noexcept : m_bPrevious(g_bPopupActive) { g_bPopupActive = TRUE; }
    ~CPopupActiveScope() { g_bPopupActive = m_bPrevious; }
    CPopupActiveScope(const CPopupActiveScope&) = delete;
    CPopupActiveScope& operator=(const CPopupActiveScope&) = delete;

private:
    BOOL m_bPrevious;
};

}  // namespace

BOOL CKivMenu::IsPopupActive() noexcept { return g_bPopupActive; }

BOOL CKivMenu::TrackMenu(CMenu& menu, UINT nFlags, int x, int y, HWND hOwner, LPCRECT lpRect)
{
    CPopupActiveScope scope;
    return menu.CMenu::TrackPopupMenu(nFlags, x, y, hOwner, lpRect);
}

BOOL CKivMenu::TrackPopupMenu(UINT nFlags, int x, int y, HWND hOwner, LPCRECT lpRect)
{
    return TrackMenu(*this, nFlags, x, y, hOwner, lpRect);
}

BOOL CKivMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pOwner, LPCRECT lpRect)
{
    return TrackMenu(*this, nFlags, x, y, AfxGetSafeHwnd(pOwner), lpRect);
}

BOOL CKivMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    if (nIDNewItem == static_cast<UINT_PTR>(-1))
        nIDNewItem = 0;
    return CMenu::AppendMenu(nFlags, nIDNewItem, lpszNewItem);
}
