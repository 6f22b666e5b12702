/*
 * Measures a cell's text in the cell's font and, when the cell is too narrow for it, lays a
 * topmost popup over the cell that paints the text in full. Create has to succeed before Show has
 * any effect. Show only stores the text and the font handle, and OnPaint draws from them later, so
 * the font must outlive the visible tip. A mouse press hides the popup and goes on to the grid
 * window.
 */
#include "framework/grid/GridTitleTip.h"

#include <algorithm>

#include "framework/win/App.h"
#include "framework/win/Gdi.h"

IMPLEMENT_DYNAMIC(CGridTitleTip, CWnd)

namespace {

constexpr int kTipMargin = 3;

}  // namespace

BOOL RegisterGridWindowClass(LPCSTR lpszClassName, UINT nClassStyle)
{
    WNDCLASSA existing = {};
    // Registering a name twice fails, so a class that is already there counts as success, whatever
    // its style.
    if (::GetClassInfoA(AfxGetInstanceHandle(), lpszClassName, &existing))
        return TRUE;
    WNDCLASSA wc = {};
    wc.style = nClassStyle;
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = lpszClassName;
    return ::RegisterClassA(&wc) != 0;
}

BOOL CGridTitleTip::Create(HWND hGrid)
{
    if (m_hWnd)
        return TRUE;
    if (!RegisterGridWindowClass(kTitleTipWindowClass, CS_SAVEBITS))
        return FALSE;
    m_hGrid = hGrid;
    return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kTitleTipWindowClass, "", WS_POPUP | WS_BORDER, 0, 0, 0, 0,
                    hGrid, nullptr);
}

void CGridTitleTip::Show(const RECT& rcCellScreen, const CString& text, HFONT hFont, UINT nFormat)
{
    if (!m_hWnd || text.IsEmpty())
        return;
    SIZE size = {};
    {
        CClientDC dc(this);
        HGDIOBJ hOld = hFont ? dc.SelectObject(hFont) : nullptr;
        size = dc.GetTextExtent(text);
        if (hOld)
            dc.SelectObject(hOld);
    }
    const int nCellWidth = rcCellScreen.right - rcCellScreen.left;
    // With the margin of 3, a text 55 wide needs 61: a cell of 60 gets a tip, one of 61 does not.
    if (size.cx + 2 * kTipMargin <= nCellWidth)
        return;
    m_strText = text;
    m_hFont = hFont;
    m_nFormat = nFormat;
    // The last 2 make room for the one-pixel border on each side.
    const int nWidth = size.cx + 2 * kTipMargin + 2;
    const int nHeight = std::max<int>(rcCellScreen.bottom - rcCellScreen.top, size.cy + 2);
    SetWindowPos(HWND_TOPMOST, rcCellScreen.left, rcCellScreen.top, nWidth, nHeight,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate();
}

void CGridTitleTip::Hide()
{
    if (m_hWnd && ::IsWindowVisible(m_hWnd))
        ShowWindow(SW_HIDE);
}

BOOL CGridTitleTip::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area, so erasing first would only flicker.
    return TRUE;
}

void CGridTitleTip::OnPaint()
{
    CPaintDC dc(this);
    RECT rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, ::GetSysColor(COLOR_INFOBK));
    dc.SetTextColor(::GetSysColor(COLOR_INFOTEXT));
    dc.SetBkMode(TRANSPARENT);
    HGDIOBJ hOld = m_hFont ? dc.SelectObject(m_hFont) : nullptr;
    RECT rcText = rc;
    rcText.left += kTipMargin;
    dc.DrawText(m_strText, &rcText, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (hOld)
        dc.SelectObject(hOld);
}

LRESULT CGridTitleTip::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
        // The click was meant for the cell under the tip.
        POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        Hide();
        // The point is relative to the tip and must be mapped to the grid's client area before it
        // is sent.
        if (m_hGrid && ::IsWindow(m_hGrid)) {
            ::MapWindowPoints(m_hWnd, m_hGrid, &pt, 1);
            ::SendMessageA(m_hGrid, message, wParam, MAKELPARAM(pt.x, pt.y));
        }
        return 0;
    }
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}
