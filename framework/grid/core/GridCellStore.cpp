/*
 * Keeps the cells in one row-by-row vector, with separate vectors of row heights and column
 * widths, and computes all positions by summing those sizes. Count changes go through Resize,
 * which swaps in new vectors and then cuts the fixed counts and the focus to the new table.
 * GetCellRect and HitTest are inverses that apply the scroll offsets only beyond the fixed band.
 * The store holds no scroll position: callers pass the offsets in, and EnsureVisible changes the
 * caller's own variables.
 */
#include "framework/grid/core/GridCellStore.h"

#include <algorithm>
#include <new>

namespace {

// The system's virtual keys (the store is portable).
enum : UINT {
    kKeyTab = 0x09,
    kKeyPrior = 0x21,
    kKeyNext = 0x22,
    kKeyEnd = 0x23,
    kKeyHome = 0x24,
    kKeyLeft = 0x25,
    kKeyUp = 0x26,
    kKeyRight = 0x27,
    kKeyDown = 0x28,
};

}  // namespace

// Builds the three new vectors aside and swaps them in only when all allocations have succeeded,
// so running out of memory leaves the old table whole.
bool CGridCellStore::Resize(int nRows, int nCols)
{
    if (nRows < 0 || nCols < 0)
        return false;
    // Dividing avoids the overflow that nRows * nCols could cause. For 1000 rows the limit is 1048
    // columns.
    if (nRows != 0 && nCols > kMaxCells / nRows)
        return false;
    try {
        std::vector<GridCell> cells(static_cast<size_t>(nRows) * static_cast<size_t>(nCols));
        const int nKeepRows = std::min(nRows, m_nRows);
        const int nKeepCols = std::min(nCols, m_nCols);
        // Old and new cells have different strides: going from 3 to 5 columns moves cell (1, 2)
        // from index 5 to index 7.
        for (int r = 0; r < nKeepRows; ++r)
            for (int c = 0; c < nKeepCols; ++c)
                cells[static_cast<size_t>(r) * nCols + c] = m_cells[static_cast<size_t>(r) * m_nCols + c];
        std::vector<int> heights(m_rowHeights);
        heights.resize(static_cast<size_t>(nRows), kDefaultRowHeight);
        std::vector<int> widths(m_colWidths);
        widths.resize(static_cast<size_t>(nCols), kDefaultColumnWidth);
        m_cells.swap(cells);
        m_rowHeights.swap(heights);
        m_colWidths.swap(widths);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_nRows = nRows;
    m_nCols = nCols;
    // A cut fixed count does not grow back: after a resize to 0 rows it is 0 and has to be set
    // again. ClampFocus comes last because it tests against the new counts.
    m_nFixedRows = std::min(m_nFixedRows, m_nRows);
    m_nFixedCols = std::min(m_nFixedCols, m_nCols);
    ClampFocus();
    return true;
}

bool CGridCellStore::SetRowCount(int nRows)
{
    return Resize(nRows, m_nCols);
}

bool CGridCellStore::SetColumnCount(int nCols)
{
    return Resize(m_nRows, nCols);
}

bool CGridCellStore::SetFixedRowCount(int nFixed)
{
    if (nFixed < 0)
        return false;
    m_nFixedRows = std::min(nFixed, m_nRows);
    ClampFocus();
    return true;
}

bool CGridCellStore::SetFixedColumnCount(int nFixed)
{
    if (nFixed < 0)
        return false;
    m_nFixedCols = std::min(nFixed, m_nCols);
    ClampFocus();
    return true;
}

// A focus cell that was removed or became fixed turns into no cell; it is not moved to a
// neighbour.
void CGridCellStore::ClampFocus()
{
    if (m_focus.IsValid() && (!IsValid(m_focus.row, m_focus.col) || IsFixed(m_focus.row, m_focus.col)))
        m_focus = GridCellId();
}

bool CGridCellStore::SetText(int row, int col, LPCSTR text)
{
    if (!IsValid(row, col))
        return false;
    m_cells[static_cast<size_t>(row) * m_nCols + col].text = text ? text : "";
    return true;
}

bool CGridCellStore::SetFormat(int row, int col, UINT format)
{
    if (!IsValid(row, col))
        return false;
    m_cells[static_cast<size_t>(row) * m_nCols + col].format = format;
    return true;
}

CString CGridCellStore::GetText(int row, int col) const
{
    if (!IsValid(row, col))
        return CString();
    return m_cells[static_cast<size_t>(row) * m_nCols + col].text;
}

UINT CGridCellStore::GetFormat(int row, int col) const
{
    if (!IsValid(row, col))
        return 0;
    return m_cells[static_cast<size_t>(row) * m_nCols + col].format;
}

bool CGridCellStore::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= m_nRows)
        return false;
    // A negative height counts as 0, which hides the row: it takes no room and HitTest cannot
    // return it.
    m_rowHeights[static_cast<size_t>(row)] = std::max(0, height);
    return true;
}

bool CGridCellStore::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= m_nCols)
        return false;
    m_colWidths[static_cast<size_t>(col)] = std::max(0, width);
    return true;
}

int CGridCellStore::GetRowHeight(int row) const
{
    return (row >= 0 && row < m_nRows) ? m_rowHeights[static_cast<size_t>(row)] : 0;
}

int CGridCellStore::GetColumnWidth(int col) const
{
    return (col >= 0 && col < m_nCols) ? m_colWidths[static_cast<size_t>(col)] : 0;
}

// Measures every cell once and keeps the largest size per row and column. A text 40 wide asks for
// a column of 46, with the margin of 3 on both sides.
void CGridCellStore::AutoSize(const GridMeasureFn& measure)
{
    if (!measure)
        return;
    std::vector<int> heights(static_cast<size_t>(m_nRows), 0);
    std::vector<int> widths(static_cast<size_t>(m_nCols), 0);
    for (int r = 0; r < m_nRows; ++r) {
        for (int c = 0; c < m_nCols; ++c) {
            const GridCell& cell = m_cells[static_cast<size_t>(r) * m_nCols + c];
            int cx = 0, cy = 0;
            // An empty cell is as tall as a line of text.
            measure(cell.text.IsEmpty() ? CString("A") : cell.text, cell.format, cx, cy);
            if (cell.text.IsEmpty())
                cx = 0;
            heights[static_cast<size_t>(r)] = std::max(heights[static_cast<size_t>(r)], cy + 2 * kTextMargin);
            widths[static_cast<size_t>(c)] = std::max(widths[static_cast<size_t>(c)], cx + 2 * kTextMargin);
        }
    }
    m_rowHeights.swap(heights);
    m_colWidths.swap(widths);
}

void CGridCellStore::ExpandColumnsToFit(int nClientWidth)
{
    if (m_nCols <= 0)
        return;
    const int nTotal = GetTotalWidth();
    if (nTotal >= nClientWidth)
        return;
    // Three columns of 60 in a width of 200 leave 20 to share: 6 for each and a rest of 2, giving
    // 67, 67 and 66.
    const int nExtra = nClientWidth - nTotal;
    const int nEach = nExtra / m_nCols;
    int nRest = nExtra % m_nCols;
    for (int c = 0; c < m_nCols; ++c) {
        m_colWidths[static_cast<size_t>(c)] += nEach + (nRest > 0 ? 1 : 0);
        if (nRest > 0)
            --nRest;
    }
}

int CGridCellStore::GetFixedHeight() const
{
    return RowTop(m_nFixedRows);
}

int CGridCellStore::GetFixedWidth() const
{
    return ColumnLeft(m_nFixedCols);
}

int CGridCellStore::GetTotalHeight() const
{
    return RowTop(m_nRows);
}

int CGridCellStore::GetTotalWidth() const
{
    return ColumnLeft(m_nCols);
}

// Sums the heights above the row. The row count itself is a valid argument and gives the full
// height, which GetTotalHeight relies on; larger values give the same.
int CGridCellStore::RowTop(int row) const
{
    int y = 0;
    for (int r = 0; r < row && r < m_nRows; ++r)
        y += m_rowHeights[static_cast<size_t>(r)];
    return y;
}

int CGridCellStore::ColumnLeft(int col) const
{
    int x = 0;
    for (int c = 0; c < col && c < m_nCols; ++c)
        x += m_colWidths[static_cast<size_t>(c)];
    return x;
}

GridRect CGridCellStore::GetCellRect(int row, int col, int nScrollX, int nScrollY) const
{
    GridRect rc;
    if (!IsValid(row, col))
        return rc;
    // With columns of 60, one of them fixed, and a scroll of 50, column 2 moves from 120 to 70. At
    // a scroll of 80 it starts at 40, partly under the fixed band, so the rectangle alone does not
    // tell what is visible.
    rc.left = ColumnLeft(col) - (col >= m_nFixedCols ? nScrollX : 0);
    rc.top = RowTop(row) - (row >= m_nFixedRows ? nScrollY : 0);
    rc.right = rc.left + m_colWidths[static_cast<size_t>(col)];
    rc.bottom = rc.top + m_rowHeights[static_cast<size_t>(row)];
    return rc;
}

GridCellId CGridCellStore::HitTest(int x, int y, int nScrollX, int nScrollY) const
{
    GridCellId id;
    if (x < 0 || y < 0)
        return id;
    // Undoes the shift of GetCellRect: with columns of 60, one of them fixed, and a scroll of 50,
    // x = 70 becomes 120 and finds column 2.
    const int nFixedW = GetFixedWidth();
    const int nFixedH = GetFixedHeight();
    // Inside the fixed band a point means a fixed row or column; beyond it,
    // a scrolled one at the shifted position.
    const int vx = x < nFixedW ? x : x + nScrollX;
    const int vy = y < nFixedH ? y : y + nScrollY;
    int left = 0;
    for (int c = 0; c < m_nCols; ++c) {
        const int w = m_colWidths[static_cast<size_t>(c)];
        // The right edge is excluded, so a shared border belongs to the next column and a column
        // of width 0 is never hit.
        if (vx >= left && vx < left + w) {
            id.col = c;
            break;
        }
        left += w;
    }
    int top = 0;
    for (int r = 0; r < m_nRows; ++r) {
        const int h = m_rowHeights[static_cast<size_t>(r)];
        if (vy >= top && vy < top + h) {
            id.row = r;
            break;
        }
        top += h;
    }
    // A scrolled cell that slid under the fixed band is not hit there.
    if ((x < nFixedW && id.col >= m_nFixedCols) || (y < nFixedH && id.row >= m_nFixedRows) || !id.IsValid())
        return GridCellId();
    return id;
}

int CGridCellStore::GetMaxScrollX(int nClientWidth) const
{
    // A table 500 wide in a client area of 200 scrolls by at most 300; one that fits gives 0.
    return std::max(0, GetTotalWidth() - std::max(0, nClientWidth));
}

int CGridCellStore::GetMaxScrollY(int nClientHeight) const
{
    return std::max(0, GetTotalHeight() - std::max(0, nClientHeight));
}

void CGridCellStore::EnsureVisible(int row, int col, int nClientWidth, int nClientHeight, int& rScrollX,
                                   int& rScrollY) const
{
    if (!IsValid(row, col))
        return;
    if (col >= m_nFixedCols) {
        // Positions here count from the end of the fixed band, the same origin as the scroll
        // offset. With a band of 60 and a client width of 200 the room is 140, so a cell from 240
        // to 300 needs an offset of 160.
        const int left = ColumnLeft(col) - GetFixedWidth();
        const int right = left + m_colWidths[static_cast<size_t>(col)];
        const int room = std::max(0, nClientWidth - GetFixedWidth());
        if (right - rScrollX > room)
            rScrollX = right - room;
        // The left edge is tested after the right one so that it wins when the cell is wider than
        // the room: the start of the cell is then shown.
        if (left < rScrollX)
            rScrollX = left;
        rScrollX = std::clamp(rScrollX, 0, GetMaxScrollX(nClientWidth));
    }
    if (row >= m_nFixedRows) {
        const int top = RowTop(row) - GetFixedHeight();
        const int bottom = top + m_rowHeights[static_cast<size_t>(row)];
        const int room = std::max(0, nClientHeight - GetFixedHeight());
        if (bottom - rScrollY > room)
            rScrollY = bottom - room;
        if (top < rScrollY)
            rScrollY = top;
        rScrollY = std::clamp(rScrollY, 0, GetMaxScrollY(nClientHeight));
    }
}

bool CGridCellStore::SetFocusCell(int row, int col)
{
    if (!IsValid(row, col) || IsFixed(row, col))
        return false;
    m_focus = {row, col};
    return true;
}

bool CGridCellStore::MoveFocus(UINT nKey, int nPageRows)
{
    // Without a cell that can take the focus there is nowhere to go, and the clamps below would
    // get a lower bound above the upper one.
    if (m_nRows <= m_nFixedRows || m_nCols <= m_nFixedCols)
        return false;
    // With no focus yet, any key, even one not listed below, puts it on the first cell that is not
    // fixed.
    GridCellId next = m_focus.IsValid() ? m_focus : GridCellId{m_nFixedRows, m_nFixedCols};
    if (m_focus.IsValid()) {
        const int nPage = std::max(1, nPageRows);
        switch (nKey) {
        case kKeyLeft: --next.col; break;
        case kKeyRight: ++next.col; break;
        case kKeyUp: --next.row; break;
        case kKeyDown: ++next.row; break;
        case kKeyPrior: next.row -= nPage; break;
        case kKeyNext: next.row += nPage; break;
        case kKeyHome: next.col = m_nFixedCols; break;
        case kKeyEnd: next.col = m_nCols - 1; break;
        case kKeyTab:
            // In a table of 3 rows and 6 columns with one of each fixed, Tab goes from (1, 5) to
            // (2, 1), and from (2, 5) nowhere.
            if (++next.col >= m_nCols) {
                next.col = m_nFixedCols;
                if (next.row + 1 < m_nRows)
                    ++next.row;
                else
                    next.col = m_nCols - 1;  // the last cell stays
            }
            break;
        default: return false;
        }
    }
    // The moves above may overshoot; clamping here stops arrows and pages at the edge and keeps
    // them out of the fixed cells.
    next.row = std::clamp(next.row, m_nFixedRows, m_nRows - 1);
    next.col = std::clamp(next.col, m_nFixedCols, m_nCols - 1);
    if (next == m_focus)
        return false;
    m_focus = next;
    return true;
}
