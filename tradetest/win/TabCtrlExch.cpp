/*
 * Holds a list of text items and paints them, coloured by state, while the exchtab functions do
 * the layout, hit testing and state changes on that same list. Items are created blank, filled
 * through SetItem and given their rectangles by RecalcLayout, which also runs on each resize.
 * Mouse moves update the hot mark under mouse capture. A click goes to the owner's callback, and
 * its answer decides whether the selection moves.
 */
#include "tradetest/win/TabCtrlExch.h"

namespace {

exchtab::TabRect ToTabRect(const RECT& rc) { return {rc.left, rc.top, rc.right, rc.bottom}; }

RECT ToRect(const exchtab::TabRect& rc)
{
    RECT r;
    r.left = rc.left;
    r.top = rc.top;
    r.right = rc.right;
    r.bottom = rc.bottom;
    return r;
}

}  // namespace

IMPLEMENT_DYNAMIC(CTabCtrlExch, CWnd)

CTabCtrlExch::CTabCtrlExch()
    : m_clrBack(::GetSysColor(COLOR_MENU)),
      m_clrNormal(0),
      m_clrSelected(0x0000FF),
      m_clrHot(0xFF0000),
      m_rcLayout{0, 0, 0, 0},
      m_pfnCallback(nullptr),
      m_dwUser(0)
{
}

CTabCtrlExch::~CTabCtrlExch()
{
    RemoveAllItems();
    if (GetSafeHwnd())
        DestroyWindow();
}

// A failed window creation leaves the existing items alone; success replaces them with nCount
// blank ones. SetItem neither measures nor repaints, so call RecalcLayout once the texts are in.
BOOL CTabCtrlExch::Create(CWnd* pParent, UINT nId, int nCount, const RECT& rect)
{
    if (!CWnd::Create(nullptr, "", WS_CHILD | WS_VISIBLE, rect, pParent, nId))
        return FALSE;
    RemoveAllItems();
    for (int i = 0; i < nCount; ++i)
        m_items.emplace_back();
    return TRUE;
}

BOOL CTabCtrlExch::SetItem(int nIndex, const CString& text, int nId, int nExtra)
{
    return exchtab::SetItem(m_items, nIndex, text, nId, nExtra) ? TRUE : FALSE;
}

void CTabCtrlExch::SetCallback(CTabCtrlExchCallback pfn, DWORD_PTR dwUser)
{
    m_pfnCallback = pfn;
    m_dwUser = dwUser;
}

// Does not call the callback, so the owner can set the selection from code without triggering its
// own switch handling. The handle test lets this run before the window exists.
void CTabCtrlExch::SelectIndex(int nIndex)
{
    exchtab::SelectIndex(m_items, nIndex);
    if (GetSafeHwnd())
        Invalidate();
}

void CTabCtrlExch::SelectById(int nId)
{
    exchtab::SelectById(m_items, nId);
    if (GetSafeHwnd())
        Invalidate();
}

void CTabCtrlExch::RemoveAllItems() { m_items.clear(); }

const exchtab::TabItem* CTabCtrlExch::GetItem(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetItemCount() ? &m_items[static_cast<size_t>(nIndex)] : nullptr;
}

int CTabCtrlExch::GetSelectedIndex() const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].state == exchtab::kStateSelected)
            return static_cast<int>(i);
    return -1;
}

BOOL CTabCtrlExch::RecalcLayout(const RECT& rect)
{
    if (!GetSafeHwnd())
        return FALSE;
    // Only the size of the rectangle counts, as SWP_NOMOVE keeps the position: {10, 5, 110, 25}
    // gives a 100 by 20 window.
    if (!::IsRectEmpty(&rect))
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                       SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOZORDER);
    HDC hdc = ::GetDC(m_hWnd);
    if (!hdc)
        return FALSE;
    RECT rcClient;
    GetClientRect(&rcClient);
    const exchtab::TabRect stored =
        exchtab::LayoutItems(m_items, ToTabRect(rcClient), [hdc](const CString& text) {
            SIZE size = {0, 0};
            ::GetTextExtentPoint32A(hdc, text.GetString(), text.GetLength(), &size);
            return static_cast<int>(size.cx);
        });
    ::ReleaseDC(m_hWnd, hdc);
    m_rcLayout = ToRect(stored);
    return TRUE;
}

void CTabCtrlExch::Draw(HDC hdc)
{
    RECT rcClient;
    GetClientRect(&rcClient);
    const HGDIOBJ hOldFont = ::SelectObject(hdc, ::GetStockObject(SYSTEM_FIXED_FONT));
    const HBRUSH hBack = ::CreateSolidBrush(m_clrBack);
    ::FillRect(hdc, &rcClient, hBack);
    ::DeleteObject(hBack);
    const int nOldMode = ::SetBkMode(hdc, TRANSPARENT);
    const COLORREF clrOld = ::GetTextColor(hdc);
    // COLORREF is laid out as 0x00BBGGRR, so the default 0x0000FF paints the selected item red and
    // 0xFF0000 the hot one blue.
    for (const exchtab::TabItem& item : m_items) {
        ::SetTextColor(hdc, item.state == exchtab::kStateSelected ? m_clrSelected
                            : item.state == exchtab::kStateHot    ? m_clrHot
                                                                  : m_clrNormal);
        RECT rc = ToRect(item.rect);
        ::DrawTextA(hdc, item.text.GetString(), item.text.GetLength(), &rc, DT_CENTER | DT_VCENTER);
    }
    ::SetTextColor(hdc, clrOld);
    ::SetBkMode(hdc, nOldMode);
    ::SelectObject(hdc, hOldFont);
}

void CTabCtrlExch::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    if (hdc)
        Draw(hdc);
    ::EndPaint(m_hWnd, &ps);
}

void CTabCtrlExch::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // The window already has its new size here; the empty rectangle skips SetWindowPos, so layout
    // does not resize from within a resize.
    const RECT rcEmpty = {0, 0, 0, 0};
    RecalcLayout(rcEmpty);
}

void CTabCtrlExch::HitTestHot(int x, int y)
{
    // A negative result means nothing to repaint, and capture is given up only if this strip holds
    // it.
    if (exchtab::HitTestHot(m_items, x, y) < 0) {
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
        return;
    }
    Invalidate();
    UpdateWindow();
    // Leaving the strip must still reach it to clear the mark.
    if (::GetCapture() != m_hWnd)
        ::SetCapture(m_hWnd);
}

void CTabCtrlExch::OnMouseMove(UINT nFlags, CPoint point)
{
    CWnd::OnMouseMove(nFlags, point);
    HitTestHot(point.x, point.y);
}

void CTabCtrlExch::OnLButtonUp(UINT, CPoint point)
{
    const int nIndex = exchtab::HitTestClick(m_items, point.x, point.y);
    const exchtab::TabItem* pItem = GetItem(nIndex);
    if (!pItem || !m_pfnCallback)
        return;
    // The id and the window handle are copied before the call because the callback may destroy
    // this object, after which no member may be read.
    const int nId = pItem->id;
    const HWND hSelf = m_hWnd;
    const int r = m_pfnCallback(m_dwUser, nIndex, nId);
    // The callback may have closed the owner and this strip with it.
    if (!::IsWindow(hSelf))
        return;
    // A click on the third item passes index 2: an answer of 0 selects it, while 1 or -1 keeps the
    // old selection and tests a point outside the client area to drop the hot mark.
    if (r != 0) {
        HitTestHot(-1, -1);
        // The hot test still holds the mouse while it clears a mark; a
        // refused click must not leave the strip holding it.
        if (::GetCapture() == m_hWnd)
            ::ReleaseCapture();
    } else
        SelectIndex(nIndex);
}
