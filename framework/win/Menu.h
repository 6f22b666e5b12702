// Menus. A CMenu owns the menu it created, loaded or attached; sub-menus
// handed out by GetSubMenu are objects kept by their parent object that do
// not own their handles (the parent menu destroys them with itself).
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/core/Object.h"

class CWnd;

class CMenu : public CObject {
    DECLARE_DYNAMIC(CMenu)
public:
    CMenu() noexcept;
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu;

    HMENU GetSafeHmenu() const noexcept { return m_hMenu; }
    operator HMENU() const noexcept { return m_hMenu; }
    // Whether the handle is destroyed with this object.
    BOOL OwnsMenu() const noexcept { return m_bOwnsMenu; }

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // From the module's resources (AfxGetResourceHandle).
    BOOL LoadMenu(UINT nIDResource);
    BOOL LoadMenu(LPCSTR lpszResourceName);
    BOOL Attach(HMENU hMenu);  // takes ownership
    HMENU Detach();
    // Destroys an owned menu; a sub-menu object only lets go of its handle.
    BOOL DestroyMenu();

    // The sub-menu at nPos as an object of this one (null when the item has
    // none); valid until this object is destroyed, detached or reloaded.
    CMenu* GetSubMenu(int nPos);
    HMENU GetSubMenuHandle(int nPos) const;

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    // The previous state (MF_ENABLED/MF_GRAYED/MF_DISABLED), -1 for no item.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags);
    BOOL SetDefaultItem(UINT uItem, BOOL fByPos = FALSE);
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int nPos) const;
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;

    // Shows the popup menu at a screen point with hWnd as the owner that
    // receives WM_COMMAND. While it runs the thread state names the owner
    // and this menu as the ones being tracked (the previous ones are put
    // back after). Returns the system's result.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, HWND hWnd, LPCRECT lpRect = nullptr);
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);

private:
    void FreeSubMenus() noexcept;
    BOOL m_bOwnsMenu;
    CMenu* m_pFirstSub;
    CMenu* m_pNextSub;
};
