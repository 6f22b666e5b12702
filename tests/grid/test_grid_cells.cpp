// The grid's cells without a window: counts that keep what remains, the
// layout of fixed and scrolled cells, hit tests across the fixed band and
// past the edges, scroll ranges, sizing and the focus cell's moves.
#include <gtest/gtest.h>

#include "framework/grid/core/GridCellStore.h"

namespace {

// A 1 + 3 row, 1 + 4 column table: fixed row 20 high, others 10; fixed
// column 30 wide, others 50.
CGridCellStore MakeTable()
{
    CGridCellStore cells;
    EXPECT_TRUE(cells.SetRowCount(4));
    EXPECT_TRUE(cells.SetColumnCount(5));
    cells.SetFixedRowCount(1);
    cells.SetFixedColumnCount(1);
    cells.SetRowHeight(0, 20);
    for (int r = 1; r < 4; ++r)
        cells.SetRowHeight(r, 10);
    cells.SetColumnWidth(0, 30);
    for (int c = 1; c < 5; ++c)
        cells.SetColumnWidth(c, 50);
    return cells;
}

TEST(GridCells, CountsKeepTheCellsThatRemainAndRefuseWhatCannotBe)
{
    CGridCellStore cells;
    ASSERT_TRUE(cells.SetRowCount(3));
    ASSERT_TRUE(cells.SetColumnCount(2));
    cells.SetText(2, 1, "keep");
    cells.SetText(0, 0, "corner");
    ASSERT_TRUE(cells.SetColumnCount(4));
    ASSERT_TRUE(cells.SetRowCount(5));
    EXPECT_EQ(cells.GetText(2, 1), "keep");
    EXPECT_EQ(cells.GetText(0, 0), "corner");
    EXPECT_EQ(cells.GetText(4, 3), "");
    EXPECT_FALSE(cells.SetText(5, 0, "x"));
    EXPECT_FALSE(cells.SetText(0, 4, "x"));
    EXPECT_FALSE(cells.SetText(-1, 0, "x"));
    EXPECT_EQ(cells.GetText(-1, -1), "");

    EXPECT_FALSE(cells.SetRowCount(-1));
    EXPECT_FALSE(cells.SetRowCount(CGridCellStore::kMaxCells));  // times 4 columns: too many
    EXPECT_EQ(cells.GetRowCount(), 5);
    EXPECT_EQ(cells.GetText(2, 1), "keep");

    cells.SetFixedRowCount(9);
    EXPECT_EQ(cells.GetFixedRowCount(), 5);
    ASSERT_TRUE(cells.SetRowCount(2));
    EXPECT_EQ(cells.GetFixedRowCount(), 2);
}

TEST(GridCells, FixedCellsStayWhileTheOthersScroll)
{
    const CGridCellStore cells = MakeTable();
    EXPECT_EQ(cells.GetFixedWidth(), 30);
    EXPECT_EQ(cells.GetFixedHeight(), 20);
    EXPECT_EQ(cells.GetTotalWidth(), 230);
    EXPECT_EQ(cells.GetTotalHeight(), 50);
    const struct {
        int row, col, sx, sy;
        GridRect rc;
    } cases[] = {
        {0, 0, 0, 0, {0, 0, 30, 20}},
        {0, 0, 40, 15, {0, 0, 30, 20}},     // the corner never moves
        {0, 2, 40, 15, {40, 0, 90, 20}},    // the header row moves sideways only
        {2, 0, 40, 15, {0, 15, 30, 25}},    // the number column moves down only
        {3, 4, 0, 0, {180, 40, 230, 50}},
        {3, 4, 40, 15, {140, 25, 190, 35}},
        {4, 0, 0, 0, {0, 0, 0, 0}},         // outside: an empty rectangle
    };
    for (const auto& c : cases) {
        const GridRect rc = cells.GetCellRect(c.row, c.col, c.sx, c.sy);
        EXPECT_EQ(rc.left, c.rc.left) << c.row << "," << c.col;
        EXPECT_EQ(rc.top, c.rc.top) << c.row << "," << c.col;
        EXPECT_EQ(rc.right, c.rc.right) << c.row << "," << c.col;
        EXPECT_EQ(rc.bottom, c.rc.bottom) << c.row << "," << c.col;
    }
}

TEST(GridCells, HitTestFindsTheCellUnderAPointAndNoneOutside)
{
    const CGridCellStore cells = MakeTable();
    const struct {
        int x, y, sx, sy, row, col;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {29, 19, 0, 0, 0, 0},
        {30, 20, 0, 0, 1, 1},     // the first pixel of the next cell
        {229, 49, 0, 0, 3, 4},
        {230, 49, 0, 0, -1, -1},  // right of the last column
        {100, 50, 0, 0, -1, -1},  // under the last row
        {-1, 5, 0, 0, -1, -1},
        {31, 21, 50, 10, 2, 2},   // scrolled by a column and a row
        {10, 25, 50, 10, 2, 0},   // the fixed column beside a scrolled row
        {35, 5, 50, 0, 0, 2},     // the header of the scrolled column
        {170, 30, 50, 0, 2, 4},
        {220, 30, 50, 0, -1, -1}, // past the end once scrolled
    };
    for (const auto& c : cases) {
        const GridCellId id = cells.HitTest(c.x, c.y, c.sx, c.sy);
        EXPECT_EQ(id.row, c.row) << c.x << "," << c.y << " scrolled " << c.sx << "," << c.sy;
        EXPECT_EQ(id.col, c.col) << c.x << "," << c.y << " scrolled " << c.sx << "," << c.sy;
    }
}

TEST(GridCells, ScrollRangesAndEnsureVisibleShowTheCellMovingAsLittleAsPossible)
{
    const CGridCellStore cells = MakeTable();
    EXPECT_EQ(cells.GetMaxScrollX(130), 100);
    EXPECT_EQ(cells.GetMaxScrollX(300), 0);
    EXPECT_EQ(cells.GetMaxScrollY(40), 10);
    int sx = 0, sy = 0;
    cells.EnsureVisible(3, 4, 130, 40, sx, sy);  // 100 pixels for scrolled columns
    EXPECT_EQ(sx, 100);
    EXPECT_EQ(sy, 10);
    cells.EnsureVisible(3, 3, 130, 40, sx, sy);  // already shown: no move
    EXPECT_EQ(sx, 100);
    cells.EnsureVisible(1, 1, 130, 40, sx, sy);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);
    cells.EnsureVisible(0, 0, 130, 40, sx, sy);  // fixed: nothing to do
    EXPECT_EQ(sx, 0);
}

TEST(GridCells, AutoSizeFitsTextsWithTheMarginAndColumnsSpreadOverTheWidth)
{
    CGridCellStore cells;
    cells.SetRowCount(2);
    cells.SetColumnCount(3);
    cells.SetText(0, 0, "abcd");
    cells.SetText(1, 0, "ab");
    cells.SetText(1, 2, "abcdef");
    // 7 pixels a byte, 12 high.
    cells.AutoSize([](const CString& text, UINT, int& cx, int& cy) {
        cx = 7 * text.GetLength();
        cy = 12;
    });
    const int m = 2 * CGridCellStore::kTextMargin;
    EXPECT_EQ(cells.GetColumnWidth(0), 28 + m);
    EXPECT_EQ(cells.GetColumnWidth(1), m);  // empty column
    EXPECT_EQ(cells.GetColumnWidth(2), 42 + m);
    EXPECT_EQ(cells.GetRowHeight(0), 12 + m);
    EXPECT_EQ(cells.GetRowHeight(1), 12 + m);

    const int total = cells.GetTotalWidth();
    cells.ExpandColumnsToFit(total + 10);  // 10 over 3 columns: 4, 3, 3
    EXPECT_EQ(cells.GetColumnWidth(0), 28 + m + 4);
    EXPECT_EQ(cells.GetColumnWidth(1), m + 3);
    EXPECT_EQ(cells.GetTotalWidth(), total + 10);
    cells.ExpandColumnsToFit(10);  // narrower: left alone
    EXPECT_EQ(cells.GetTotalWidth(), total + 10);
}

TEST(GridCells, TheFocusCellIsNeverFixedAndMovesByKeysInsideTheTable)
{
    CGridCellStore cells = MakeTable();
    EXPECT_FALSE(cells.SetFocusCell(0, 2));
    EXPECT_FALSE(cells.SetFocusCell(2, 0));
    EXPECT_FALSE(cells.GetFocusCell().IsValid());
    EXPECT_TRUE(cells.MoveFocus(0x28, 1));  // the first key puts it on the first cell
    EXPECT_EQ(cells.GetFocusCell(), (GridCellId{1, 1}));
    const struct {
        UINT key;
        int row, col;
        bool moved;
    } steps[] = {
        {0x26, 1, 1, false},  // up at the top: stays
        {0x25, 1, 1, false},  // left at the fixed column: stays
        {0x27, 1, 2, true},
        {0x23, 1, 4, true},   // End
        {0x09, 2, 1, true},   // Tab wraps to the next row
        {0x22, 3, 1, true},   // Page Down stops at the last row
        {0x24, 3, 1, false},  // Home where it is
        {0x23, 3, 4, true},
        {0x09, 3, 4, false},  // Tab on the last cell
        {0x41, 3, 4, false},  // not a movement key
    };
    for (const auto& s : steps) {
        EXPECT_EQ(cells.MoveFocus(s.key, 5), s.moved) << s.key;
        EXPECT_EQ(cells.GetFocusCell(), (GridCellId{s.row, s.col})) << s.key;
    }
    cells.SetRowCount(2);  // the focus row went
    EXPECT_FALSE(cells.GetFocusCell().IsValid());
}

}  // namespace
