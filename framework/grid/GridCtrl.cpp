/*
 * Turns window messages into operations on the cell store m_cells and redraws the parts that
 * changed. Setters change the store first and, if it accepts, refresh the scroll bars or the
 * touched cell. Hit testing, cell rectangles and painting share the pixel offsets m_nScrollX and
 * m_nScrollY, which ScrollTo and UpdateScrollBars keep in range. An edit runs from a key or double
 * click through EditCell, which opens a child editor, to the editor's notification in OnNotify and
 * OnEndEdit, which store the text, tell the parent and move the focus cell. The parameter table
 * calls pass the same store to gridparam functions.
 */
#include "framework/grid/GridCtrl.h"

#include <commctrl.h>

#include <algorithm>

#include "framework/core/Cp936.h"
#include "framework/core/Exceptions.h"
#include "framework/grid/core/ParamTable.h"
#include "framework/win/App.h"
#include "framework/win/Gdi.h"
#include "framework/win/Log.h"
#include "framework/win/MessageBox.h"
#include "shell/win/CellInputEdit.h"
#include "shell/win/GlobalDrawData.h"

IMPLEMENT_DYNAMIC(CGridCtrl, CWnd)

static_assert(kGridTextCenter == DT_CENTER && kGridTextRight == DT_RIGHT && kGridTextVCenter == DT_VCENTER &&
                  kGridTextWordBreak == DT_WORDBREAK && kGridTextSingleLine == DT_SINGLELINE &&
                  kGridTextNoPrefix == DT_NOPREFIX && kGridTextEndEllipsis == DT_END_ELLIPSIS,
              "cell formats are DrawText's");
// One code serves both directions: the editor's notice that comes in through OnNotify and the
// grid's own notice that OnEndEdit sends to its parent.
static_assert(GVN_ENDLABELEDIT == static_cast<int>(LVN_ENDLABELEDITA), "the kit's end-edit code");

namespace {

// Pixels per scroll line; also the least page step, and a third of what one wheel notch moves.
constexpr int kLineStep = 20;
// The first key that stands for a double click. OnChar starts no edit for codes below 0x20 except
// Backspace, so a typed control character is not mistaken for it.
constexpr UINT kFirstKeyClick = 1;

RECT ToRect(const GridRect& g)
{
    return RECT{g.left, g.top, g.right, g.bottom};
}

}  // namespace

// Sets the totals before the fixed counts, so the latter apply to a table that already has its
// size. It goes straight to the store because there is no window yet whose scroll bars need an
// update.
CGridCtrl::CGridCtrl(int nRows, int nCols, int nFixedRows, int nFixedCols)
{
    m_cells.SetRowCount(nRows);
    m_cells.SetColumnCount(nCols);
    m_cells.SetFixedRowCount(nFixedRows);
    m_cells.SetFixedColumnCount(nFixedCols);
}

CGridCtrl::~CGridCtrl()
{
    // An editor still open would report to a grid that is gone.
    if (m_hEditor && ::IsWindow(m_hEditor))
        ::DestroyWindow(m_hEditor);
}

BOOL CGridCtrl::Create(const RECT& rect, CWnd* pParentWnd, UINT nID, DWORD dwStyle)
{
    return Create(rect, AfxGetSafeHwnd(pParentWnd), nID, dwStyle);
}

// CS_DBLCLKS is needed for OnLButtonDblClk: without it Windows sends a second plain button press
// instead. Both scroll bar styles are added whatever the caller passes, since UpdateScrollBars
// shows and hides the bars by their range.
BOOL CGridCtrl::Create(const RECT& rect, HWND hParentWnd, UINT nID, DWORD dwStyle)
{
    if (!RegisterGridWindowClass(kGridWindowClass, CS_DBLCLKS))
        return FALSE;
    // The rectangle holds edges while the window wants a size: 10, 20, 110, 70 becomes 100 by 50
    // at 10, 20. For a child window the menu argument carries the control id.
    return CreateEx(0, kGridWindowClass, "", dwStyle | WS_HSCROLL | WS_VSCROLL, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, hParentWnd,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)));
}

BOOL CGridCtrl::PreCreateWindow(CREATESTRUCTA& cs)
{
    // OnPaint fills the whole client area, so without this style each repaint would draw over the
    // child editor.
    cs.style |= WS_CLIPCHILDREN;
    return CWnd::PreCreateWindow(cs);
}

int CGridCtrl::OnCreate(LPCREATESTRUCTA lpCreateStruct)
{
    // Returning -1 makes Windows abandon the creation, so nothing below runs for a window that
    // failed.
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The parent may answer null when it uses the system font; GridFont then falls back to the
    // scheme's font.
    if (HWND hParent = GetParentHandle())
        m_hFont = reinterpret_cast<HFONT>(::SendMessageA(hParent, WM_GETFONT, 0, 0));
    m_titleTip.Create(m_hWnd);
    UpdateScrollBars();
    return 0;
}

void CGridCtrl::OnDestroy()
{
    // The editor and the tip go before the base class handles the message. Clearing the handle
    // also leaves the destructor nothing to destroy.
    if (m_hEditor && ::IsWindow(m_hEditor))
        ::DestroyWindow(m_hEditor);
    m_hEditor = nullptr;
    if (m_titleTip.m_hWnd)
        m_titleTip.DestroyWindow();
    CWnd::OnDestroy();
}

// Painting, AutoSize and the title tip all take their font from here, so measured and drawn text
// agree.
HFONT CGridCtrl::GridFont() const
{
    if (m_hFont)
        return m_hFont;
    return static_cast<HFONT>(g_GlobalDrawData.m_fontRegular.GetSafeHandle());
}

void CGridCtrl::OnSetFont(HFONT hFont, BOOL bRedraw)
{
    // Only the handle is kept and nothing here deletes it, so the font must outlive its use by the
    // grid. Row and column sizes stay as they were until AutoSize measures again.
    m_hFont = hFont;
    if (bRedraw && m_hWnd)
        Invalidate();
}

LRESULT CGridCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETFONT)
        return reinterpret_cast<LRESULT>(GridFont());
    if (message == WM_GETDLGCODE) {
        // Enter edits a cell instead of pressing the dialog's default button.
        const auto* pMsg = reinterpret_cast<const MSG*>(lParam);
        // Tab is not claimed, so in a dialog it still moves between controls. The message pointer
        // may be null when the dialog asks in general, hence the test before it is read.
        UINT nCode = DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN)
            nCode |= DLGC_WANTMESSAGE;
        return nCode;
    }
    if (message == WM_MOUSELEAVE) {
        // Windows ends mouse tracking once it has sent this message; clearing the flag lets the
        // next OnMouseMove ask for it again.
        m_bTrackingMouse = false;
        // Moving onto the tip is not leaving the cell.
        POINT pt;
        ::GetCursorPos(&pt);
        // Forgetting the cell matters as much as hiding the tip: ShowTitleTip ignores a cell equal
        // to m_tipCell, so coming back to the same cell would otherwise show nothing.
        if (::WindowFromPoint(pt) != m_titleTip.m_hWnd) {
            m_titleTip.Hide();
            m_tipCell = GridCellId();
        }
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// --- the kit's operations --------------------------------------------------------------------

BOOL CGridCtrl::SetRowCount(int nRows)
{
    if (!m_cells.SetRowCount(nRows))
        return FALSE;
    UpdateScrollBars();
    return TRUE;
}

BOOL CGridCtrl::SetColumnCount(int nCols)
{
    if (!m_cells.SetColumnCount(nCols))
        return FALSE;
    UpdateScrollBars();
    return TRUE;
}

BOOL CGridCtrl::SetFixedRowCount(int nFixedRows)
{
    if (!m_cells.SetFixedRowCount(nFixedRows))
        return FALSE;
    UpdateScrollBars();
    return TRUE;
}

BOOL CGridCtrl::SetFixedColumnCount(int nFixedCols)
{
    if (!m_cells.SetFixedColumnCount(nFixedCols))
        return FALSE;
    UpdateScrollBars();
    return TRUE;
}

BOOL CGridCtrl::SetItemText(int nRow, int nCol, LPCSTR lpszText)
{
    // The store decides whether the cell exists. The parent gets no notification from here; only
    // an edit that ends through OnEndEdit sends one.
    if (!m_cells.SetText(nRow, nCol, lpszText))
        return FALSE;
    InvalidateCell({nRow, nCol});
    return TRUE;
}

BOOL CGridCtrl::SetItemFormat(int nRow, int nCol, UINT nFormat)
{
    if (!m_cells.SetFormat(nRow, nCol, nFormat))
        return FALSE;
    InvalidateCell({nRow, nCol});
    return TRUE;
}

BOOL CGridCtrl::SetRowHeight(int nRow, int nHeight)
{
    if (!m_cells.SetRowHeight(nRow, nHeight))
        return FALSE;
    UpdateScrollBars();
    return TRUE;
}

BOOL CGridCtrl::SetColumnWidth(int nCol, int nWidth)
{
    if (!m_cells.SetColumnWidth(nCol, nWidth))
        return FALSE;
    UpdateScrollBars();
    return TRUE;
}

void CGridCtrl::AutoSize()
{
    // Without a window the screen's DC serves for measuring, so the table can be sized before
    // Create. The release below passes the same handle, null included.
    HDC hDC = m_hWnd ? ::GetDC(m_hWnd) : ::GetDC(nullptr);
    if (!hDC)
        return;
    HGDIOBJ hOld = ::SelectObject(hDC, GridFont());
    // The store walks the cells and calls back for each text size it needs. DT_CALCRECT draws
    // nothing and only grows the empty rectangle, whose extent is then the size.
    m_cells.AutoSize([hDC](const CString& text, UINT nFormat, int& cx, int& cy) {
        RECT rc = {0, 0, 0, 0};
        // Sized as one line: a header that breaks words is measured whole.
        ::DrawTextA(hDC, text.GetString(), text.GetLength(), &rc,
                    DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | (nFormat & DT_NOPREFIX));
        cx = rc.right - rc.left;
        cy = rc.bottom - rc.top;
    });
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(m_hWnd, hDC);
    UpdateScrollBars();
    if (m_hWnd)
        Invalidate();
}

void CGridCtrl::ExpandColumnsToFit()
{
    if (!m_hWnd)
        return;
    RECT rc;
    GetClientRect(&rc);
    m_cells.ExpandColumnsToFit(rc.right - rc.left);
    UpdateScrollBars();
    Invalidate();
}

BOOL CGridCtrl::SetFocusCell(int nRow, int nCol)
{
    // Taken before the change, because the old cell must be redrawn to lose its highlight.
    // ShowFocusCell redraws the new one.
    const GridCellId old = m_cells.GetFocusCell();
    if (!m_cells.SetFocusCell(nRow, nCol))
        return FALSE;
    InvalidateCell(old);
    ShowFocusCell();
    return TRUE;
}

GridCellId CGridCtrl::HitTest(POINT pt) const
{
    return m_cells.HitTest(pt.x, pt.y, m_nScrollX, m_nScrollY);
}

RECT CGridCtrl::GetCellRect(int nRow, int nCol) const
{
    return ToRect(m_cells.GetCellRect(nRow, nCol, m_nScrollX, m_nScrollY));
}

// --- scrolling ----------------------------------------------------------------------------

void CGridCtrl::UpdateScrollBars()
{
    // Counts and sizes may be set before the window exists; OnCreate calls this again once it
    // does.
    if (!m_hWnd)
        return;
    RECT rc;
    GetClientRect(&rc);
    // Showing one bar narrows the room of the other: settle in two rounds.
    for (int round = 0; round < 2; ++round) {
        // Measured anew in each round, since a bar that appeared or vanished in the first has
        // changed the client area.
        GetClientRect(&rc);
        const int nWidth = rc.right - rc.left;
        const int nHeight = rc.bottom - rc.top;
        SCROLLINFO si = {};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = 0;
        const int nScrolledW = std::max(0, m_cells.GetTotalWidth() - m_cells.GetFixedWidth());
        const int nRoomW = std::max(0, nWidth - m_cells.GetFixedWidth());
        // A table that shrank or a window that grew may leave the old offset beyond the new end,
        // so it is pulled back first.
        m_nScrollX = std::clamp(m_nScrollX, 0, m_cells.GetMaxScrollX(nWidth));
        // Windows lets the position reach nMax - nPage + 1. With 500 scrolled pixels and room for
        // 300, the range is 0 to 499, the page 300 and the last position 200, which is 500 - 300.
        // When everything fits, the range 0 to 0 hides the bar.
        si.nMax = nScrolledW > nRoomW ? nScrolledW - 1 : 0;
        si.nPage = nScrolledW > nRoomW ? static_cast<UINT>(nRoomW) : 0;
        si.nPos = m_nScrollX;
        SetScrollInfo(SB_HORZ, &si, TRUE);
        const int nScrolledH = std::max(0, m_cells.GetTotalHeight() - m_cells.GetFixedHeight());
        const int nRoomH = std::max(0, nHeight - m_cells.GetFixedHeight());
        m_nScrollY = std::clamp(m_nScrollY, 0, m_cells.GetMaxScrollY(nHeight));
        si.nMax = nScrolledH > nRoomH ? nScrolledH - 1 : 0;
        si.nPage = nScrolledH > nRoomH ? static_cast<UINT>(nRoomH) : 0;
        si.nPos = m_nScrollY;
        SetScrollInfo(SB_VERT, &si, TRUE);
    }
}

void CGridCtrl::ScrollTo(int nScrollX, int nScrollY)
{
    RECT rc;
    GetClientRect(&rc);
    // Callers may pass any position, even a negative one or one past the end; this is where it is
    // brought into range.
    nScrollX = std::clamp(nScrollX, 0, m_cells.GetMaxScrollX(rc.right));
    nScrollY = std::clamp(nScrollY, 0, m_cells.GetMaxScrollY(rc.bottom));
    // Leaving here when nothing moves also keeps an open editor alive.
    if (nScrollX == m_nScrollX && nScrollY == m_nScrollY)
        return;
    // An editor over a cell that moves would edit the wrong place.
    EndEditing();
    m_titleTip.Hide();
    m_nScrollX = nScrollX;
    m_nScrollY = nScrollY;
    SetScrollPos(SB_HORZ, m_nScrollX, TRUE);
    SetScrollPos(SB_VERT, m_nScrollY, TRUE);
    Invalidate(FALSE);
}

void CGridCtrl::Scroll(int nBar, UINT nSBCode)
{
    SCROLLINFO si = {};
    si.cbSize = sizeof si;
    // The full query includes nTrackPos, the 32-bit thumb position. The position in the scroll
    // message has only 16 bits, which is why OnHScroll and OnVScroll drop it.
    si.fMask = SIF_ALL;
    GetScrollInfo(nBar, &si, SIF_ALL);
    int nPos = nBar == SB_HORZ ? m_nScrollX : m_nScrollY;
    // A hidden bar reports page 0; the minimum keeps a page step at 20 pixels or more.
    const int nPage = std::max(kLineStep, static_cast<int>(si.nPage));
    // The horizontal codes have the same values as the vertical ones (SB_LINELEFT equals
    // SB_LINEUP), so one switch serves both bars.
    switch (nSBCode) {
    case SB_LINEUP: nPos -= kLineStep; break;
    case SB_LINEDOWN: nPos += kLineStep; break;
    case SB_PAGEUP: nPos -= nPage; break;
    case SB_PAGEDOWN: nPos += nPage; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: nPos = si.nTrackPos; break;
    case SB_TOP: nPos = 0; break;
    // nMax lies past the last reachable position, and ScrollTo cuts it back: with 500 scrolled
    // pixels and room for 300, 499 becomes 200.
    case SB_BOTTOM: nPos = si.nMax; break;
    default: return;
    }
    if (nBar == SB_HORZ)
        ScrollTo(nPos, m_nScrollY);
    else
        ScrollTo(m_nScrollX, nPos);
}

void CGridCtrl::OnHScroll(UINT nSBCode, UINT, HWND)
{
    Scroll(SB_HORZ, nSBCode);
}

void CGridCtrl::OnVScroll(UINT nSBCode, UINT, HWND)
{
    Scroll(SB_VERT, nSBCode);
}

BOOL CGridCtrl::OnMouseWheel(UINT, short zDelta, CPoint)
{
    // Turning the wheel away from the user gives a positive delta and lowers the offset. One notch
    // of 120 moves 3 lines of 20, so 60 pixels; -240 moves 120 pixels down.
    ScrollTo(m_nScrollX, m_nScrollY - zDelta / WHEEL_DELTA * 3 * kLineStep);
    return TRUE;
}

void CGridCtrl::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    UpdateScrollBars();
}

void CGridCtrl::ShowFocusCell()
{
    const GridCellId focus = m_cells.GetFocusCell();
    if (!focus.IsValid() || !m_hWnd)
        return;
    RECT rc;
    GetClientRect(&rc);
    // EnsureVisible adjusts copies, so ScrollTo can still compare the result with the current
    // offsets and do the full move.
    int sx = m_nScrollX, sy = m_nScrollY;
    m_cells.EnsureVisible(focus.row, focus.col, rc.right, rc.bottom, sx, sy);
    ScrollTo(sx, sy);
    // Needed when the cell was already in view: ScrollTo then returns early and redraws nothing.
    InvalidateCell(focus);
}

int CGridCtrl::VisibleRowCount() const
{
    RECT rc;
    GetClientRect(&rc);
    const int nRoom = rc.bottom - m_cells.GetFixedHeight();
    // With no focus cell, or one above the scrolled area, the first scrolled row gives the height.
    const int nRow = std::max(m_cells.GetFixedRowCount(), m_cells.GetFocusCell().row);
    // The page step for keyboard moves, estimated from one row's height: 300 pixels of client less
    // a 20 pixel header over rows of 20 gives 14. Both minimums of 1 matter, the first against
    // division by zero, the second so that a page move still moves.
    const int nHeight = std::max(1, m_cells.GetRowHeight(nRow));
    return std::max(1, nRoom / nHeight);
}

// --- painting ------------------------------------------------------------------------------

void CGridCtrl::InvalidateCell(GridCellId cell)
{
    // Callers pass the old focus cell without checking it, so "no cell" must be harmless here.
    if (!m_hWnd || !m_cells.IsValid(cell.row, cell.col))
        return;
    RECT rc = GetCellRect(cell.row, cell.col);
    InvalidateRect(&rc, FALSE);
}

BOOL CGridCtrl::OnEraseBkgnd(CDC*)
{
    return TRUE;  // OnPaint covers every pixel
}

void CGridCtrl::DrawCell(CDC& dc, int nRow, int nCol, const RECT& rc, bool bFocused)
{
    const bool bFixed = m_cells.IsFixed(nRow, nCol);
    const CDrawColorGroup& cells = g_GlobalDrawData.Group(2);
    COLORREF clrBack = bFixed ? g_GlobalDrawData.m_clrBtnFace : cells.m_clrBack;
    COLORREF clrText = bFixed ? g_GlobalDrawData.m_clrBtnText : cells.m_clrText;
    // The focus colours come last and win over the normal ones. OnPaint sets the flag only while
    // the grid itself has the keyboard focus.
    if (bFocused) {
        clrBack = g_GlobalDrawData.m_clrHighlight;
        clrText = g_GlobalDrawData.m_clrHighlightText;
    }
    // Background and edges are drawn before the test for empty text, so blank cells get them too.
    dc.FillSolidRect(&rc, clrBack);
    if (bFixed) {
        dc.Draw3dRect(&rc, g_GlobalDrawData.m_clrBtnHilite, g_GlobalDrawData.m_clrBtnShadow);
    } else {
        // Grid lines on the right and bottom edges.
        RECT rcLine = {rc.right - 1, rc.top, rc.right, rc.bottom};
        dc.FillSolidRect(&rcLine, g_GlobalDrawData.m_clrBtnFace);
        rcLine = {rc.left, rc.bottom - 1, rc.right, rc.bottom};
        dc.FillSolidRect(&rcLine, g_GlobalDrawData.m_clrBtnFace);
    }
    const CString text = m_cells.GetText(nRow, nCol);
    if (text.IsEmpty())
        return;
    RECT rcText = rc;
    ::InflateRect(&rcText, -CGridCellStore::kTextMargin, 0);
    dc.SetTextColor(clrText);
    dc.SetBkMode(TRANSPARENT);
    UINT nFormat = m_cells.GetFormat(nRow, nCol);
    // DrawText centres vertically only in single-line mode, so wrapped text is centred by hand. In
    // a cell 30 high, text 12 high leaves a gap of 18 and starts 9 lower; text that is too tall
    // starts at the top.
    if ((nFormat & DT_WORDBREAK) && !(nFormat & DT_SINGLELINE)) {
        // A header that fits on one line is centred in its height.
        RECT rcCalc = rcText;
        dc.DrawText(text, &rcCalc, nFormat | DT_CALCRECT);
        const int nGap = (rcText.bottom - rcText.top) - (rcCalc.bottom - rcCalc.top);
        if (nGap > 0)
            rcText.top += nGap / 2;
    }
    dc.DrawText(text, &rcText, nFormat);
}

void CGridCtrl::OnPaint()
{
    CPaintDC paint(this);
    RECT rcClient;
    GetClientRect(&rcClient);
    CMemoryDC mem(paint, rcClient);
    // Draws off screen to avoid flicker; when the memory DC could not be made, the same code
    // paints straight to the window.
    CDC& dc = mem.IsValid() ? static_cast<CDC&>(mem) : static_cast<CDC&>(paint);
    // Covers the area beyond the last row and column, which no cell paints and OnEraseBkgnd leaves
    // alone.
    dc.FillSolidRect(&rcClient, g_GlobalDrawData.Group(2).m_clrBack);
    HGDIOBJ hOld = dc.SelectObject(GridFont());
    const GridCellId focus = m_cells.GetFocusCell();
    // False while the in-place editor has the focus, so the focus cell then shows a frame instead
    // of the highlight.
    const bool bHasFocus = ::GetFocus() == m_hWnd;
    const int nFixedW = m_cells.GetFixedWidth();
    const int nFixedH = m_cells.GetFixedHeight();
    // Scrolled cells first, clipped out of the fixed band; then the band.
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < m_cells.GetRowCount(); ++r) {
            for (int c = 0; c < m_cells.GetColumnCount(); ++c) {
                const bool bFixed = m_cells.IsFixed(r, c);
                // Pass 0 skips the fixed cells and pass 1 the others.
                if ((pass == 0) == bFixed)
                    continue;
                RECT rc = GetCellRect(r, c);
                if (rc.right <= 0 || rc.bottom <= 0 || rc.left >= rcClient.right || rc.top >= rcClient.bottom)
                    continue;
                // Skips scrolled cells that lie wholly behind the fixed rows or columns.
                if (!bFixed && (rc.right <= nFixedW || rc.bottom <= nFixedH))
                    continue;
                const bool bFocusCell = bHasFocus && focus == GridCellId{r, c};
                // IntersectClipRect can only shrink the clip region, so each cell must restore it
                // or the next would inherit a smaller one.
                const int nSaved = dc.SaveDC();
                // Each kind of cell keeps to its own area: scrolled cells right of and below the
                // band, row headers below the fixed rows, column headers right of the fixed
                // columns. The corner needs no limit, since it does not scroll.
                if (!bFixed)
                    dc.IntersectClipRect(nFixedW, nFixedH, rcClient.right, rcClient.bottom);
                else if (r >= m_cells.GetFixedRowCount())
                    dc.IntersectClipRect(0, nFixedH, rcClient.right, rcClient.bottom);
                else if (c >= m_cells.GetFixedColumnCount())
                    dc.IntersectClipRect(nFixedW, 0, rcClient.right, rcClient.bottom);
                DrawCell(dc, r, c, rc, bFocusCell);
                if (!bHasFocus && focus == GridCellId{r, c}) {
                    RECT rcFrame = rc;
                    ::InflateRect(&rcFrame, -1, -1);
                    dc.Draw3dRect(&rcFrame, g_GlobalDrawData.m_clrHighlight, g_GlobalDrawData.m_clrHighlight);
                }
                dc.RestoreDC(nSaved);
            }
        }
    }
    // The grid's font must leave the DC before the DC objects are destroyed at the end of the
    // method.
    dc.SelectObject(hOld);
}

void CGridCtrl::OnSetFocus(HWND hOldWnd)
{
    CWnd::OnSetFocus(hOldWnd);
    // Gives the keyboard a cell to start from when the grid gets the focus before any cell was
    // chosen.
    if (!m_cells.GetFocusCell().IsValid())
        m_cells.MoveFocus(VK_DOWN, 1);
    InvalidateCell(m_cells.GetFocusCell());
}

void CGridCtrl::OnKillFocus(HWND hNewWnd)
{
    CWnd::OnKillFocus(hNewWnd);
    // The cell is redrawn because its highlight turns into a frame.
    InvalidateCell(m_cells.GetFocusCell());
}

// --- mouse and keys ----------------------------------------------------------------------------

void CGridCtrl::OnLButtonDown(UINT, CPoint point)
{
    m_titleTip.Hide();
    if (::GetFocus() != m_hWnd)
        SetFocus();
    // Tested after taking the focus: that can end a running edit, which may scroll the table. A
    // click on a fixed cell leaves the focus cell where it is.
    const GridCellId cell = HitTest(point);
    if (cell.IsValid() && !m_cells.IsFixed(cell.row, cell.col))
        SetFocusCell(cell.row, cell.col);
}

void CGridCtrl::OnLButtonDblClk(UINT, CPoint point)
{
    m_titleTip.Hide();
    const GridCellId cell = HitTest(point);
    if (cell.IsValid() && !m_cells.IsFixed(cell.row, cell.col))
        EditCell(cell.row, cell.col, kFirstKeyClick);
}

void CGridCtrl::OnMouseMove(UINT, CPoint point)
{
    if (!m_bTrackingMouse) {
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, m_hWnd, 0};
        // If the request fails the flag stays false and the next move tries again.
        m_bTrackingMouse = ::TrackMouseEvent(&tme) != FALSE;
    }
    ShowTitleTip(point);
}

void CGridCtrl::ShowTitleTip(POINT pt)
{
    const GridCellId cell = HitTest(pt);
    // Mouse moves within one cell stop here; otherwise the tip would be hidden and shown again at
    // each of them.
    if (cell == m_tipCell)
        return;
    // Recorded even when no tip follows, so a cell entered during an edit or a mouse capture is
    // not tried again until the pointer leaves it.
    m_tipCell = cell;
    m_titleTip.Hide();
    if (!cell.IsValid() || IsEditing() || ::GetCapture())
        return;
    RECT rc = GetCellRect(cell.row, cell.col);
    ClientToScreen(&rc);
    m_titleTip.Show(rc, m_cells.GetText(cell.row, cell.col), GridFont(), m_cells.GetFormat(cell.row, cell.col));
}

void CGridCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    const GridCellId focus = m_cells.GetFocusCell();
    switch (nChar) {
    // F2 passes VK_RETURN as well, so both keys open the editor in the same way. Enter arrives
    // here in a dialog only because WindowProc claims it.
    case VK_RETURN:
    case VK_F2:
        if (focus.IsValid())
            EditCell(focus.row, focus.col, VK_RETURN);
        return;
    case VK_DELETE:
        if (focus.IsValid())
            SetItemText(focus.row, focus.col, "");
        return;
    default:
        break;
    }
    const GridCellId old = focus;
    // Keys the store does not turn into a move go on to the base class.
    if (m_cells.MoveFocus(nChar, VisibleRowCount())) {
        InvalidateCell(old);
        ShowFocusCell();
        return;
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CGridCtrl::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // The trail of a double-byte character whose lead came first.
    if (m_nPendingLead) {
        const UINT nLead = m_nPendingLead;
        // Cleared before anything else, so the next character starts fresh even if no editor
        // opens. Bytes 0xD6 and 0xD0 give the first key 0xD6D0.
        m_nPendingLead = 0;
        const GridCellId focus = m_cells.GetFocusCell();
        if (focus.IsValid() && !IsEditing())
            EditCell(focus.row, focus.col, (nLead << 8) | (nChar & 0xFF));
        return;
    }
    // Characters that reach the grid while its editor is open (typed before
    // the editor took the focus) belong to the editor.
    if (IsEditing()) {
        ::SendMessageA(m_hEditor, WM_CHAR, nChar, static_cast<LPARAM>(nRepCnt) | (static_cast<LPARAM>(nFlags) << 16));
        return;
    }
    const GridCellId focus = m_cells.GetFocusCell();
    if (!focus.IsValid())
        return;
    // Here the double-byte character came whole in one message, so no lead byte has to be kept.
    if (nChar > 0xFF) {
        EditCell(focus.row, focus.col, nChar & 0xFFFF);
        return;
    }
    if (IsLeadByte936(static_cast<unsigned char>(nChar))) {
        m_nPendingLead = static_cast<unsigned char>(nChar);
        return;
    }
    // Backspace edits the text without its last character.
    if ((nChar >= 0x20 && nChar != 0x7F) || nChar == VK_BACK)
        EditCell(focus.row, focus.col, nChar);
}

// --- editing ---------------------------------------------------------------------------------

BOOL CGridCtrl::IsEditing() const
{
    // The editor object deletes itself, so a stored handle may outlive its window; hence both
    // tests.
    return m_hEditor && ::IsWindow(m_hEditor);
}

HWND CGridCtrl::GetEditorWindow() const
{
    return IsEditing() ? m_hEditor : nullptr;
}

void CGridCtrl::EndEditing()
{
    if (!IsEditing())
        return;
    // The cast holds because EditCell is the only place that sets a non-null m_hEditor, from a
    // CCellInputEdit. The pointer must not be used after the call, since the editor may be gone.
    if (auto* pEditor = static_cast<CCellInputEdit*>(CWnd::FromHandle(m_hEditor)))
        pEditor->EndEdit();
}

BOOL CGridCtrl::EditCell(int nRow, int nCol, UINT nFirstKey)
{
    if (!m_hWnd || !m_cells.IsValid(nRow, nCol) || m_cells.IsFixed(nRow, nCol))
        return FALSE;
    // The order matters: ending the previous edit can move the focus cell and scroll, and
    // SetFocusCell can scroll again. The rectangle is right only when taken after both.
    EndEditing();
    m_titleTip.Hide();
    SetFocusCell(nRow, nCol);
    RECT rc = GetCellRect(nRow, nCol);
    // Leaves the grid lines that DrawCell puts on the last pixel column and row uncovered.
    rc.right -= 1;
    rc.bottom -= 1;
    // The editor sends a double-byte first key to itself as two characters
    // of one message, which the edit control takes whole.
    CCellInputEdit* pEditor = nullptr;
    try {
        pEditor = new CCellInputEdit(this, rc, 0, kGridInPlaceEditId, nRow, nCol,
                                     m_cells.GetText(nRow, nCol), nFirstKey);
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    }
    // An editor without a window gets no message on which to delete itself, so it is deleted here.
    if (!pEditor->m_hWnd) {
        delete pEditor;
        return FALSE;
    }
    m_hEditor = pEditor->m_hWnd;
    return TRUE;
}

BOOL CGridCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    // The sender must be the open editor. The null test comes first because m_hEditor is null when
    // nothing is being edited, and a null sender would match it.
    if (pHdr && pHdr->code == static_cast<UINT>(LVN_ENDLABELEDITA) && pHdr->hwndFrom &&
        pHdr->hwndFrom == m_hEditor) {
        OnEndEdit(*reinterpret_cast<const NMLVDISPINFOA*>(lParam));
        *pResult = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

void CGridCtrl::OnEndEdit(const NMLVDISPINFOA& info)
{
    const int nRow = info.item.iItem;
    const int nCol = info.item.iSubItem;
    const UINT nLastKey = static_cast<UINT>(info.item.lParam);
    // Cleared before the calls below: ShowFocusCell may reach ScrollTo, whose EndEditing must find
    // no editor, and a parent that starts a new edit in its handler keeps its new handle.
    m_hEditor = nullptr;
    // The table may have shrunk while the editor was open.
    if (!m_cells.IsValid(nRow, nCol))
        return;
    m_cells.SetText(nRow, nCol, info.item.pszText ? info.item.pszText : "");
    InvalidateCell({nRow, nCol});
    // Sent after the text is stored, so the parent can read the new value from the cell.
    if (HWND hParent = GetParentHandle()) {
        NM_GRIDVIEW nm = {};
        nm.hdr.hwndFrom = m_hWnd;
        nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
        nm.hdr.code = static_cast<UINT>(GVN_ENDLABELEDIT);
        nm.iRow = nRow;
        nm.iColumn = nCol;
        ::SendMessageA(hParent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    }
    // The parent's handler may have destroyed the grid's window.
    if (!m_hWnd)
        return;
    // The key that ended editing moves on: Enter down, Tab to the next cell.
    UINT nMove = 0;
    // Any other ending key, such as Escape, leaves nMove at 0 and the focus cell in place.
    switch (nLastKey) {
    case VK_RETURN: nMove = VK_DOWN; break;
    case VK_TAB:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: nMove = nLastKey; break;
    default: break;
    }
    const GridCellId old = m_cells.GetFocusCell();
    if (nMove && m_cells.MoveFocus(nMove, VisibleRowCount())) {
        InvalidateCell(old);
        ShowFocusCell();
    }
}

// --- the parameter table -------------------------------------------------------------------

BOOL CGridCtrl::InitParamTable(int n)
{
    // Ended first, so the pending text goes to the old table and not into a cell of the new one.
    EndEditing();
    bool bDone = false;
    try {
        bDone = gridparam::InitParamTable(m_cells, n);
        // A refusal with a valid count is treated as lack of memory and thrown into the handler
        // below, so both kinds of failure give one report. A negative count returns FALSE without
        // a message.
        if (!bDone && n >= 0)
            AfxThrowMemoryException();
    } catch (CMemoryException* e) {
        // The framework's standard report of a lack of memory.
        char text[256] = {};
        e->GetErrorMessage(text, sizeof text);
        e->Delete();
        AfxMessageBox(text, MB_ICONSTOP);
        return FALSE;
    }
    if (!bDone)
        return FALSE;
    // Must come before the header height is set, because it sizes every row, row 0 included.
    AutoSize();
    // The header row is as high as one line of its font.
    int nHeight = 0;
    if (HDC hDC = m_hWnd ? ::GetDC(m_hWnd) : nullptr) {
        HGDIOBJ hOld = ::SelectObject(hDC, GridFont());
        SIZE size = {};
        ::GetTextExtentPoint32A(hDC, "A", 1, &size);
        ::SelectObject(hDC, hOld);
        ::ReleaseDC(m_hWnd, hDC);
        nHeight = size.cy;
    } else {
        // With no window to measure in, two thirds of the automatic height stand in: 24 becomes
        // 16.
        nHeight = m_cells.GetRowHeight(0) * 2 / 3;
    }
    m_cells.SetRowHeight(0, nHeight);
    UpdateScrollBars();
    if (m_hWnd)
        Invalidate();
    return TRUE;
}

void CGridCtrl::SetParamData(CExprNameMap* pParams, BOOL bAppend)
{
    // A pending edit is stored before the rows change, so it cannot overwrite the new data later.
    EndEditing();
    gridparam::SetParamData(m_cells, pParams, bAppend != FALSE);
    if (m_hWnd) {
        Invalidate();
        // Paints at once instead of waiting for the message queue to run empty.
        UpdateWindow();
    }
}

CNumericValue* CGridCtrl::GetParamValue(int nRow, CString& rName) const
{
    return gridparam::GetParamValue(m_cells, nRow, rName);
}

void CGridCtrl::ApplyParamsToExpression(CExpression* pFormula) const
{
    // Works from the stored cells. Being const, it cannot end a running edit first, and editor
    // text enters the store in OnEndEdit.
    gridparam::ApplyParamsToExpression(m_cells, pFormula);
}

BOOL CGridCtrl::SetItemDouble(int nRow, int nCol, double dValue)
{
    // The number is turned into text by the helper; like SetItemText, this redraws the cell and
    // sends the parent nothing.
    if (!gridparam::SetItemDouble(m_cells, nRow, nCol, dValue))
        return FALSE;
    InvalidateCell({nRow, nCol});
    return TRUE;
}
