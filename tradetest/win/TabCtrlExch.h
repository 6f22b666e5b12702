// The test sheet's tab strip: owner-drawn text items ("①" to "⑤"), the one
// under the mouse marked, and a click asking the owner through a callback
// whether it may switch; only a consenting answer moves the selection. The
// arithmetic lives in tradetest/ExchTabStrip.h.
#pragma once

#include <windows.h>

#include <vector>

#include "framework/core/CString.h"
#include "framework/win/Wnd.h"
#include "tradetest/ExchTabStrip.h"

// (user word, item index, item id): 0 switched (the strip then selects the
// item), anything else refused or nothing done.
typedef int (*CTabCtrlExchCallback)(DWORD_PTR dwUser, int nIndex, int nId);

class CTabCtrlExch : public CWnd {
    DECLARE_DYNAMIC(CTabCtrlExch)
public:
    CTabCtrlExch();
    ~CTabCtrlExch() override;

    // Makes the window and nCount empty items: 0 when the window cannot be
    // made, else 1.
    BOOL Create(CWnd* pParent, UINT nId, int nCount, const RECT& rect);
    BOOL SetItem(int nIndex, const CString& text, int nId, int nExtra = 0);
    void SetCallback(CTabCtrlExchCallback pfn, DWORD_PTR dwUser);
    void SelectIndex(int nIndex);
    void SelectById(int nId);
    void RemoveAllItems();
    // An empty rectangle lays the items out in the client rectangle; any
    // other resizes the window to it first. 0 without a device context.
    BOOL RecalcLayout(const RECT& rect);

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const exchtab::TabItem* GetItem(int nIndex) const;
    // The index of the selected item, -1 when none is.
    int GetSelectedIndex() const;
    const RECT& GetLayoutRect() const { return m_rcLayout; }

    std::vector<exchtab::TabItem> m_items;
    COLORREF m_clrBack;
    COLORREF m_clrNormal;
    COLORREF m_clrSelected;
    COLORREF m_clrHot;
    RECT m_rcLayout;
    CTabCtrlExchCallback m_pfnCallback;
    DWORD_PTR m_dwUser;

protected:
    void OnPaint() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;

private:
    void Draw(HDC hdc);
    void HitTestHot(int x, int y);
};
