/*
 * Opens a window that draws how one user column's values spread over a block and over its class,
 * and lets the listed stocks move a marker. The constructor makes the window, and OnInitDialog
 * runs Setup, which works out the geometry, the bins and the stock keys once; painting and double
 * clicks then use only these. A list entry, its item and its key share one index, which travels as
 * the entry's item data. The dialog has to be made with new, as it deletes itself when its window
 * is gone.
 */
#include "screening/win/DlgBlockChart.h"

#include "formula/SystemSeam.h"
#include "screening/win/BlockAnalysisResource.h"
#include "shell/base/HostLink.h"

IMPLEMENT_DYNAMIC(CDlgBlockChart, CKivBaseDialog)

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

void Line(HDC hDC, int x1, int y1, int x2, int y2)
{
    ::MoveToEx(hDC, x1, y1, nullptr);
    ::LineTo(hDC, x2, y2);
}

// The alignment stays set in hDC, so each call passes its own.
void Text(HDC hDC, int x, int y, UINT nAlign, const CString& text)
{
    ::SetTextAlign(hDC, nAlign);
    ::TextOutA(hDC, x, y, text.GetString(), text.GetLength());
}

// ETO_OPAQUE with no text paints the rectangle in the background colour, so no brush is needed.
// The right and bottom edges are excluded. The background colour stays changed, which is why
// DrawChart sets it again before the grid and the labels.
void Fill(HDC hDC, int l, int t, int r, int b, COLORREF color)
{
    const RECT rc = {l, t, r, b};
    ::SetBkColor(hDC, color);
    ::ExtTextOutA(hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
}

}  // namespace

CDlgBlockChart::CDlgBlockChart(CWnd* pOwner, const BlockClassRecord* pClass, const CBlockCodeIndex* pIndex,
                               int nBlock, int nColumn, int nUserColumns)
    : CKivBaseDialog(IDD_BLOCK_CHART, pOwner), m_pClass(pClass), m_pIndex(pIndex), m_background(CLR_INVALID),
      m_nBlock(nBlock), m_nValueIndex(nColumn - kFixedBlockColumns), m_nUserColumns(nUserColumns),
      m_nMarkedBin(0)
{
    // Create runs OnInitDialog, and so Setup, before it returns: every member that Setup reads
    // must be initialised above.
    Create(IDD_BLOCK_CHART, pOwner);
}

BOOL CDlgBlockChart::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    Setup();
    return TRUE;
}

void CDlgBlockChart::Setup()
{
    // Without a class or an index the window still opens, with an empty list and no data.
    if (!m_pClass || !m_pIndex)
        return;
    if (const BlockRecord* pBlock = BlockAt(*m_pClass, m_nBlock))
        m_title = pBlock->name.GetString();
    SetWindowText(m_title);
    // The control only lends its rectangle, converted from screen to client coordinates because
    // DrawChart paints on the dialog itself.
    if (HWND hPlot = GetDlgItemHandle(IDC_BC_PLOT)) {
        RECT rc;
        ::GetWindowRect(hPlot, &rc);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
        m_geometry = BlockChartGeometry(rc.left, rc.top, rc.right, rc.bottom);
    }
    m_data = BuildBlockChart(*m_pClass, *m_pIndex, m_nBlock, m_nValueIndex, m_nUserColumns);
    HWND hList = GetDlgItemHandle(IDC_BC_LIST);
    for (size_t i = 0; i < m_data.items.size(); ++i) {
        const BlockChartItem& item = m_data.items[i];
        // A key is added for each item even if the list box refuses the entry below, so m_keys and
        // m_data.items keep the same indexes.
        m_keys.push_back(BlockStockKey(m_pClass->stocks.GetAt(item.position)));
        // The list box answers with the position it chose, which differs from i if it sorts; the
        // item data therefore carries i. Errors are negative and get no item data.
        const LRESULT n = ::SendMessageA(hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.text.GetString()));
        if (n >= 0)
            ::SendMessageA(hList, LB_SETITEMDATA, static_cast<WPARAM>(n), static_cast<LPARAM>(i));
    }
}

COLORREF CDlgBlockChart::Background()
{
    // CLR_INVALID means not asked yet; the colour is found at the first call and kept.
    if (m_background == CLR_INVALID) {
        // The colour of the brush the dialog paints itself with.
        HDC hDC = ::GetDC(m_hWnd);
        auto hBrush = reinterpret_cast<HBRUSH>(
            ::SendMessageA(m_hWnd, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(hDC), reinterpret_cast<LPARAM>(m_hWnd)));
        ::ReleaseDC(m_hWnd, hDC);
        LOGBRUSH lb = {};
        // Only a solid brush has one colour to give. No brush, or a patterned one, falls back to
        // the button face.
        m_background = hBrush && ::GetObjectA(hBrush, sizeof lb, &lb) == sizeof lb && lb.lbStyle == BS_SOLID
                           ? lb.lbColor
                           : ::GetSysColor(COLOR_BTNFACE);
    }
    return m_background;
}

void CDlgBlockChart::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hDC = ::BeginPaint(m_hWnd, &ps);
    if (hDC) {
        DrawChart(hDC);
        ::EndPaint(m_hWnd, &ps);
    }
}

// Paints from back to front: plot area, grid, labels, class bars, block bars, marker. The class
// bars are 2 wide and the block's 1 wide, so green still shows beside red where both cover the
// same bin.
void CDlgBlockChart::DrawChart(HDC hDC)
{
    const BlockChartGeometry& g = m_geometry;
    const COLORREF bg = Background();
    HGDIOBJ hOldFont = ::SelectObject(hDC, reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
    const int L = g.PlotLeft(), T = g.PlotTop(), R = g.PlotRight(), B = g.PlotBottom();
    // 1. The plot area.
    Fill(hDC, L, T, R, B, kWhite);
    const RECT rcPlot = {L, T, R, B};
    ::DrawFocusRect(hDC, &rcPlot);
    // 2. The dotted grid.
    HPEN hDot = ::CreatePen(PS_DOT, 1, kBlack);
    // Kept to be put back before the pens are deleted, since GDI does not delete a pen that is
    // still selected.
    HGDIOBJ hOldPen = ::SelectObject(hDC, hDot);
    ::SetBkColor(hDC, kWhite);
    const int e = g.GridDx(), h = g.GridDy();
    for (int k = 1; k <= 3; ++k)
        Line(hDC, L + k * e, T, L + k * e, B);
    for (int k = 1; k <= 9; ++k)
        Line(hDC, L, T + k * h, R, T + k * h);
    // 3. Count labels: the block's above the plot, the class's below it.
    ::SetBkMode(hDC, OPAQUE);
    ::SetBkColor(hDC, bg);
    // t counts grid steps from the left edge: 0 is the edge itself and 2 the middle one of the
    // three vertical lines.
    for (int t = 0; t <= 4; t += 2) {
        ::SetTextColor(hDC, kRed);
        Text(hDC, L + t * e, g.top, TA_LEFT | TA_TOP, ChartCountLabel(m_data.blockMaximum, t));
        ::SetTextColor(hDC, kGreen);
        Text(hDC, L + t * e, g.bottom - 18, TA_LEFT | TA_TOP, ChartCountLabel(m_data.classMaximum, t));
    }
    // 4. Value labels and the unit.
    ::SetTextColor(hDC, kBlack);
    for (int k = 0; k <= 10; ++k)
        Text(hDC, g.left + 33, g.ValueLabelY(k), TA_RIGHT | TA_BASELINE, ChartValueLabel(m_data.range, k));
    Text(hDC, g.left + 33, g.bottom, TA_RIGHT | TA_BASELINE, ChartUnitText(ChartUnit(m_data.range)));
    // 5 and 6. The bars.
    HPEN hGreen = ::CreatePen(PS_SOLID, 2, kGreen);
    ::SelectObject(hDC, hGreen);
    // Each series is scaled by its own maximum, so the bar lengths compare shapes and not counts.
    // Empty bins draw nothing.
    for (int k = 0; k < kChartBins; ++k)
        if (const int c = m_data.classCounts[static_cast<size_t>(k)])
            Line(hDC, L, g.BarY(k), g.BarEnd(c, m_data.classMaximum), g.BarY(k));
    HPEN hRed = ::CreatePen(PS_SOLID, 1, kRed);
    ::SelectObject(hDC, hRed);
    for (int k = 0; k < kChartBins; ++k)
        if (const int c = m_data.blockCounts[static_cast<size_t>(k)])
            Line(hDC, L, g.BarY(k), g.BarEnd(c, m_data.blockMaximum), g.BarY(k));
    ::SelectObject(hDC, hOldPen);
    ::DeleteObject(hDot);
    ::DeleteObject(hGreen);
    ::DeleteObject(hRed);
    DrawMarker(hDC);
    ::SelectObject(hDC, hOldFont);
}

// Repaints the three strips whole and then cuts the notches, which wipes out the old notches;
// OnListDblClk can thus move the marker without repainting the chart.
void CDlgBlockChart::DrawMarker(HDC hDC)
{
    const BlockChartGeometry& g = m_geometry;
    const int L = g.PlotLeft(), R = g.right, B = g.PlotBottom();
    // A bin out of range falls back to 0, so the array reads below stay within bounds.
    const int nBin = m_nMarkedBin >= 0 && m_nMarkedBin < kChartBins ? m_nMarkedBin : 0;
    const int y = g.BarY(nBin);
    const int xBlock = g.BarEnd(m_data.blockCounts[static_cast<size_t>(nBin)], m_data.blockMaximum);
    const int xClass = g.BarEnd(m_data.classCounts[static_cast<size_t>(nBin)], m_data.classMaximum);
    // The strips, each with a white notch where the marked bin lies.
    Fill(hDC, R - 5, g.top + 18, R, B, kRed);
    Fill(hDC, R - 5, y - 4, R, y, kWhite);
    Fill(hDC, L, g.top + 15, R, g.top + 20, kRed);
    Fill(hDC, xBlock, g.top + 15, xBlock + 4, g.top + 20, kWhite);
    Fill(hDC, L, B, R, B + 5, kRed);
    Fill(hDC, xClass, B, xClass + 4, B + 5, kWhite);
}

void CDlgBlockChart::OnListDblClk()
{
    HWND hList = GetDlgItemHandle(IDC_BC_LIST);
    const LRESULT nSel = ::SendMessageA(hList, LB_GETCURSEL, 0, 0);
    if (nSel < 0)
        return;
    // A failed query gives -1, which turns into a huge index and is refused by the bounds check.
    const size_t i = static_cast<size_t>(::SendMessageA(hList, LB_GETITEMDATA, static_cast<WPARAM>(nSel), 0));
    if (i >= m_data.items.size() || i >= m_keys.size())
        return;
    if (HWND hHost = GetHostMainWindow()) {
        DragData drag;
        drag.SetPair(&m_keys[i]);
        const UINT nDrag = GetHostMessageId(HostMessage::CompileDragData);
        ::SendMessageA(hHost, nDrag, DragKindShowStock(nDrag), reinterpret_cast<LPARAM>(&drag));
    }
    // The host has been asked to show the stock by now; an entry without a value or a bin leaves
    // the marker where it was.
    const BlockChartItem& item = m_data.items[i];
    if (!m_hWnd || !item.hasValue || item.bin < 0)
        return;
    m_nMarkedBin = item.bin;
    HDC hDC = ::GetDC(m_hWnd);
    DrawMarker(hDC);
    ::ReleaseDC(m_hWnd, hDC);
}

// A window made with Create is closed by DestroyWindow; EndDialog is for modal dialogs.
void CDlgBlockChart::OnCancel() { DestroyWindow(); }

void CDlgBlockChart::PostNcDestroy()
{
    CKivBaseDialog::PostNcDestroy();
    // Must stay last: no member may be used after it.
    delete this;
}

BOOL CDlgBlockChart::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_BC_LIST && HIWORD(wParam) == LBN_DBLCLK) {
        OnListDblClk();
        return TRUE;
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}
