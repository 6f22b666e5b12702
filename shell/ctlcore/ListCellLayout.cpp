/*
 * Lays out one row of the report list as data, without drawing. PlanRow moves an x position across
 * the columns, gives each cell its clip range and text position, and has FitCellText shorten the
 * text to the cell's width. All widths come from the caller's measuring function.
 */
#include "shell/ctlcore/ListCellLayout.h"

#include "framework/core/Cp936.h"

namespace listctl {

namespace {

constexpr int kFirstMargin = 4;
constexpr int kOtherMargin = 6;
constexpr int kImageWidth = 16;
constexpr int kEllipsisCut = 4;

}  // namespace

std::string FitCellText(const std::string& text, int nAvail, const TextWidthFn& width)
{
    const char* s = text.data();
    const int len = static_cast<int>(text.size());
    if (width(s, len) <= nAvail)
        return text;
    // The longest prefix that fits, ending on a character boundary.
    int nFit = 0;
    for (const char* p = s; p < s + len;) {
        const char* next = NextChar936(p, s + len);
        const int n = static_cast<int>(next - s);
        if (width(s, n) > nAvail)
            break;
        nFit = n;
        p = next;
    }
    if (nFit == 0)
        return text;
    int nKeep;
    if (nFit >= kEllipsisCut) {
        // With seven of ten bytes fitting, "abcdefghij" keeps 7 - 4 = 3 bytes and becomes
        // "abc...".
        nKeep = CharStart936(s, len, nFit - kEllipsisCut);
    } else {
        nKeep = CharLength936(s, s + len);
    }
    return text.substr(0, static_cast<size_t>(nKeep)) + "...";
}

RowPlan PlanRow(int nRowLeft, int nIconEdge, bool bImage, const std::vector<int>& columnWidths,
                const CellTextFn& cellText, const TextWidthFn& width)
{
    RowPlan plan;
    int x = nRowLeft + nIconEdge;
    for (int col = 0; col < static_cast<int>(columnWidths.size()); ++col) {
        std::string text;
        const bool bFetched = cellText(col, text);
        if (col > 0 && (!bFetched || text.empty()))
            break;
        if (col == 0) {
            plan.nFrameLeft = nRowLeft + (bImage ? kImageWidth : 0);
            // The frame hugs the first text plus one and a half icon edges, but never passes the
            // column's width.
            int nSpan = width(text.data(), static_cast<int>(text.size())) + nIconEdge + nIconEdge / 2;
            if (nSpan > columnWidths[0])
                nSpan = columnWidths[0];
            plan.nFrameRight = nRowLeft + nSpan;
        }
        const int m = col == 0 ? kFirstMargin : kOtherMargin;
        int w = columnWidths[col] - m;
        // The first column gives up the icon's room.
        if (col == 0)
            w -= nIconEdge;
        CellPlan cell;
        cell.nColumn = col;
        cell.nClipLeft = x;
        cell.nClipRight = x + w;
        cell.nTextX = x + m;
        cell.text = FitCellText(text, w, width);
        plan.cells.push_back(std::move(cell));
        // Only column 0 gets here with an empty text, since later columns have already left the
        // loop above; such a row has a single cell.
        if (text.empty())
            break;
        // The margin taken from w is added back, so x lands on the next column's left edge. With
        // row left 0, icon edge 16 and a first column of 100, w is 80 and x becomes 16 + 80 + 4 =
        // 100.
        x += w + m;
    }
    return plan;
}

}  // namespace listctl
