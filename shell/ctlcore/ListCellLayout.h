// Where the owner-drawn report list puts each cell of a row, and how a text
// that is too wide is cut to end in "...". Widths come from a measuring
// function so that the window measures with its own font and tests with a
// fixed one.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace listctl {

// The width in pixels of the first n bytes of a text.
using TextWidthFn = std::function<int(const char* text, int n)>;

// The text to draw in nAvail pixels. A text that fits stays whole; else the
// longest prefix that fits, cut on a character boundary (code page 936), is
// shortened by four bytes and followed by "...", where four bytes would cut
// into a two-byte character the cut moves to that character's start; a
// prefix of one to three bytes keeps only its first character. When not one
// character fits, the text stays whole (the clip rectangle cuts it).
std::string FitCellText(const std::string& text, int nAvail, const TextWidthFn& width);

// The text of one cell, false when it cannot be fetched (no such column).
using CellTextFn = std::function<bool(int nColumn, std::string& text)>;

struct CellPlan {
    int nColumn;
    int nClipLeft;   // the cell is clipped to [nClipLeft, nClipRight)
    int nClipRight;
    int nTextX;      // the text is drawn from here, two pixels below the row top
    std::string text;
};

struct RowPlan {
    std::vector<CellPlan> cells;
    // The frame of a selected row, [nFrameLeft, nFrameRight).
    int nFrameLeft = 0;
    int nFrameRight = 0;
};

// nRowLeft: the row's left edge; nIconEdge: the right edge of the row's
// icon rectangle, measured from the row's left edge (the first column gives
// up that room, so every cell stays under its column's header wherever the
// row starts); bImage: whether an image was drawn at the row's start.
// Column 0 is always laid out, then the following columns while their text
// can be fetched and is not empty: the first empty cell ends the row.
RowPlan PlanRow(int nRowLeft, int nIconEdge, bool bImage, const std::vector<int>& columnWidths,
                const CellTextFn& cellText, const TextWidthFn& width);

}  // namespace listctl
