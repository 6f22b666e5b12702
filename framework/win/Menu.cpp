/*
 * Wraps a Windows menu handle together with a flag saying whether the object must destroy it.
 * Creating and loading first drop the old menu, then go through Attach, which sets ownership;
 * destruction goes through Detach, which clears it. Sub-menu objects are made on demand and kept
 * in a linked list by their parent, which deletes them whenever its handle is given up. The item
 * methods check for a handle first and return a failure value without one.
 */
#include "framework/win/Menu.h"

#include "framework/win/App.h"
#include "framework/win/ThreadState.h"
#include "framework/win/Wnd.h"

IMPLEMENT_DYNAMIC(CMenu, CObject)

CMenu::CMenu() noexcept : m_hMenu(nullptr), m_bOwnsMenu(FALSE), m_pFirstSub(nullptr), m_pNextSub(nullptr) {}

CMenu::~CMenu()
{
    DestroyMenu();
}

// The list head is cleared first and each next pointer saved before its object is deleted.
// Deleting a sub-menu object also frees the objects it handed out for deeper levels.
void CMenu::FreeSubMenus() noexcept
{
    CMenu* pSub = m_pFirstSub;
    m_pFirstSub = nullptr;
    while (pSub) {
        CMenu* pNext = pSub->m_pNextSub;
        pSub->m_hMenu = nullptr;  // not ours to destroy
        delete pSub;
        pSub = pNext;
    }
}

BOOL CMenu::CreateMenu()
{
    // Attach refuses while a handle is held, so the old menu has to go first; it is lost even if
    // the new one cannot be created.
    DestroyMenu();
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu()
{
    DestroyMenu();
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    return LoadMenu(MAKEINTRESOURCEA(nIDResource));
}

BOOL CMenu::LoadMenu(LPCSTR lpszResourceName)
{
    DestroyMenu();
    return Attach(::LoadMenuA(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CMenu::Attach(HMENU hMenu)
{
    // On FALSE nothing has changed, and a handle passed in still belongs to the caller.
    if (!hMenu || m_hMenu)
        return FALSE;
    m_hMenu = hMenu;
    m_bOwnsMenu = TRUE;
    return TRUE;
}

HMENU CMenu::Detach()
{
    // Sub-menu objects go even though the menu itself lives on, so pointers from GetSubMenu end
    // here.
    FreeSubMenus();
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    m_bOwnsMenu = FALSE;
    return h;
}

BOOL CMenu::DestroyMenu()
{
    // Read before Detach, which resets the flag.
    BOOL bOwned = m_bOwnsMenu;
    HMENU h = Detach();
    if (!h)
        return FALSE;
    return bOwned ? ::DestroyMenu(h) : TRUE;
}

HMENU CMenu::GetSubMenuHandle(int nPos) const
{
    return m_hMenu ? ::GetSubMenu(m_hMenu, nPos) : nullptr;
}

CMenu* CMenu::GetSubMenu(int nPos)
{
    HMENU hSub = GetSubMenuHandle(nPos);
    if (!hSub)
        return nullptr;
    // Asking again for the same sub-menu gives the same object. The match is by handle, not
    // position, so it holds when items are inserted before it.
    for (CMenu* p = m_pFirstSub; p; p = p->m_pNextSub) {
        if (p->m_hMenu == hSub)
            return p;
    }
    CMenu* pSub = new CMenu;
    pSub->m_hMenu = hSub;
    pSub->m_bOwnsMenu = FALSE;
    pSub->m_pNextSub = m_pFirstSub;
    m_pFirstSub = pSub;
    return pSub;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    return m_hMenu ? ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem) : FALSE;
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    return m_hMenu ? ::InsertMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem) : FALSE;
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    return m_hMenu ? ::ModifyMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem) : FALSE;
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    // Destroys the item's sub-menu as well, whereas RemoveMenu below leaves that sub-menu alive
    // for reuse.
    return m_hMenu ? ::DeleteMenu(m_hMenu, nPosition, nFlags) : FALSE;
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags)
{
    return m_hMenu ? ::RemoveMenu(m_hMenu, nPosition, nFlags) : FALSE;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    return m_hMenu ? static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable)) : static_cast<UINT>(-1);
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    return m_hMenu ? ::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck) : static_cast<UINT>(-1);
}

BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags)
{
    return m_hMenu ? ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags) : FALSE;
}

BOOL CMenu::SetDefaultItem(UINT uItem, BOOL fByPos)
{
    return m_hMenu ? ::SetMenuDefaultItem(m_hMenu, uItem, fByPos) : FALSE;
}

int CMenu::GetMenuItemCount() const { return m_hMenu ? ::GetMenuItemCount(m_hMenu) : -1; }
UINT CMenu::GetMenuItemID(int nPos) const { return m_hMenu ? ::GetMenuItemID(m_hMenu, nPos) : static_cast<UINT>(-1); }

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    return m_hMenu ? ::GetMenuState(m_hMenu, nID, nFlags) : static_cast<UINT>(-1);
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    rString.Empty();
    if (!m_hMenu)
        return 0;
    // With no buffer the call only reports the length, terminator excluded.
    int nLength = ::GetMenuStringA(m_hMenu, nIDItem, nullptr, 0, nFlags);
    if (nLength <= 0)
        return 0;
    // The length may count UTF-16 units: room for two bytes each.
    int nBuf = nLength * 2 + 2;
    char* pBuf = rString.GetBuffer(nBuf);
    int nGot = ::GetMenuStringA(m_hMenu, nIDItem, pBuf, nBuf, nFlags);
    // A text reported as 5 long gets a 12-byte buffer. A failed second read, or a count that does
    // not fit, leaves the string empty.
    rString.ReleaseBuffer(nGot > 0 && nGot < nBuf ? nGot : 0);
    return rString.GetLength();
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, HWND hWnd, LPCRECT lpRect)
{
    if (!m_hMenu || !hWnd)
        return FALSE;
    CWndThreadState* pState = AfxGetWndThreadState();
    // The old values are saved because a menu can be opened while another is being tracked on this
    // thread; resetting to null would make the outer one look finished.
    HWND hOldWindow = pState->hTrackingWindow;
    HMENU hOldMenu = pState->hTrackingMenu;
    pState->hTrackingWindow = hWnd;
    pState->hTrackingMenu = m_hMenu;
    // Returns once the menu has closed. With TPM_RETURNCMD in nFlags the result is the chosen
    // command, or 0 for none, instead of a success flag.
    BOOL bResult = ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, hWnd, lpRect);
    pState->hTrackingWindow = hOldWindow;
    pState->hTrackingMenu = hOldMenu;
    return bResult;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect)
{
    return TrackPopupMenu(nFlags, x, y, AfxGetSafeHwnd(pWnd), lpRect);
}
