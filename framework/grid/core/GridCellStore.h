// The grid window's cells without a window: the table of texts and drawing
// formats, fixed rows and columns, row heights and column widths, where each
// cell lies for a scroll position, which cell a point hits, the scroll
// ranges, and the focus cell's moves. Portable; the window (CGridCtrl) only
// wires it to messages and paints what it says.
#pragma once

#include <functional>
#include <vector>

#include "framework/core/CString.h"
#include "framework/core/Types.h"

// Drawing formats of a cell: the system's DrawText bits (the window passes
// them on unchanged; the values are checked against the system's there).
enum : UINT {
    kGridTextCenter = 0x0001,      // DT_CENTER
    kGridTextRight = 0x0002,       // DT_RIGHT
    kGridTextVCenter = 0x0004,     // DT_VCENTER
    kGridTextWordBreak = 0x0010,   // DT_WORDBREAK
    kGridTextSingleLine = 0x0020,  // DT_SINGLELINE
    kGridTextNoPrefix = 0x0800,    // DT_NOPREFIX
    kGridTextEndEllipsis = 0x8000, // DT_END_ELLIPSIS
};

// A cell by row and column; -1 -1 is no cell.
struct GridCellId {
    int row = -1;
    int col = -1;
    bool IsValid() const noexcept { return row >= 0 && col >= 0; }
    bool operator==(const GridCellId& o) const noexcept { return row == o.row && col == o.col; }
};

struct GridRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const noexcept { return right - left; }
    int Height() const noexcept { return bottom - top; }
};

struct GridCell {
    CString text;
    UINT format = kGridTextVCenter | kGridTextSingleLine | kGridTextNoPrefix | kGridTextEndEllipsis;
};

// The size of a text in pixels (width, height).
using GridMeasureFn = std::function<void(const CString& text, UINT format, int& cx, int& cy)>;

class CGridCellStore {
public:
    // Sizes of new rows and columns and the room around a text when sizing.
    static constexpr int kDefaultRowHeight = 20;
    static constexpr int kDefaultColumnWidth = 60;
    static constexpr int kTextMargin = 3;
    // More cells than this is refused (a table of parameters is small).
    static constexpr int kMaxCells = 1 << 20;

    // Changing a count keeps the cells that remain; new cells are empty with
    // the default format. FALSE for a negative count or too many cells; the
    // table is unchanged then. Fixed counts above the count are cut to it.
    bool SetRowCount(int nRows);
    bool SetColumnCount(int nCols);
    bool SetFixedRowCount(int nFixed);
    bool SetFixedColumnCount(int nFixed);
    int GetRowCount() const noexcept { return m_nRows; }
    int GetColumnCount() const noexcept { return m_nCols; }
    int GetFixedRowCount() const noexcept { return m_nFixedRows; }
    int GetFixedColumnCount() const noexcept { return m_nFixedCols; }

    bool IsValid(int row, int col) const noexcept { return row >= 0 && row < m_nRows && col >= 0 && col < m_nCols; }
    bool IsFixed(int row, int col) const noexcept { return row < m_nFixedRows || col < m_nFixedCols; }

    // FALSE (nothing written) outside the table.
    bool SetText(int row, int col, LPCSTR text);
    bool SetFormat(int row, int col, UINT format);
    // Empty / 0 outside the table.
    CString GetText(int row, int col) const;
    UINT GetFormat(int row, int col) const;

    // Sizes are at least 0; FALSE outside the table.
    bool SetRowHeight(int row, int height);
    bool SetColumnWidth(int col, int width);
    int GetRowHeight(int row) const;
    int GetColumnWidth(int col) const;
    // Every row to its tallest text and every column to its widest, each
    // with the margin on both sides.
    void AutoSize(const GridMeasureFn& measure);
    // When the columns are narrower together than the width, the difference
    // is spread over them (the first ones get the remainder); wider tables
    // are left alone.
    void ExpandColumnsToFit(int nClientWidth);

    // Geometry. Fixed rows and columns stay in place; the others are moved
    // by the scroll offsets (pixels of the scrolled part).
    int GetFixedHeight() const;
    int GetFixedWidth() const;
    int GetTotalHeight() const;
    int GetTotalWidth() const;
    GridRect GetCellRect(int row, int col, int nScrollX, int nScrollY) const;
    // The cell under the point (client coordinates) or no cell: outside the
    // cells, or over a scrolled cell hidden under the fixed band.
    GridCellId HitTest(int x, int y, int nScrollX, int nScrollY) const;
    // The largest useful scroll offsets for a client area of this size.
    int GetMaxScrollX(int nClientWidth) const;
    int GetMaxScrollY(int nClientHeight) const;
    // Scroll offsets that show the whole cell (as much as fits), changed as
    // little as possible. Fixed cells need no scrolling.
    void EnsureVisible(int row, int col, int nClientWidth, int nClientHeight, int& rScrollX, int& rScrollY) const;

    // The focus cell: only a cell that is not fixed. FALSE (and no change)
    // for any other.
    bool SetFocusCell(int row, int col);
    GridCellId GetFocusCell() const noexcept { return m_focus; }
    // The focus cell moved by a key: arrows, Page Up/Down by nPageRows,
    // Home/End to the first/last column, Tab to the next cell (wrapping to
    // the next row). Keys are the system's virtual keys. FALSE when nothing
    // moved.
    bool MoveFocus(UINT nKey, int nPageRows);

private:
    bool Resize(int nRows, int nCols);
    int RowTop(int row) const;
    int ColumnLeft(int col) const;
    void ClampFocus();

    int m_nRows = 0;
    int m_nCols = 0;
    int m_nFixedRows = 0;
    int m_nFixedCols = 0;
    std::vector<GridCell> m_cells;  // row by row
    std::vector<int> m_rowHeights;
    std::vector<int> m_colWidths;
    GridCellId m_focus;
};
