/*
 * Lays out a text with parameter markers as rows of text pieces and edit fields. FlowParamText
 * wraps one running text, while LayParamLines gives each line its own row; both place their pieces
 * through CFlowBuilder, which holds the current row and x position. Each item carries a text
 * before its field, the field's index and position, and a text after it. PlaceFields then turns
 * the items into a list indexed by field. Horizontal positions are in pixels, but cuts are
 * computed in bytes through an average character width.
 */
#include "shell/ctlcore/ParamFlow.h"

#include <algorithm>

#include "framework/core/Cp936.h"
#include "formula/TextUtil.h"

namespace paramctl {

const char kParamMarker[] = "Param#";

// The division comes first, so the gap is always even: a line height of 16 gives 5 * 2 = 10.
int RowGap(int nLineHeight) noexcept { return (nLineHeight / 3) * 2; }

int RowTop(const FlowFrame& frame, int nRow) noexcept
{
    // There is one gap above each row. With nTop 0 and line height 16, row 0 starts at 10 and row
    // 1 at 16 + 20 = 36.
    return frame.nTop + nRow * frame.nLineHeight + (nRow + 1) * RowGap(frame.nLineHeight);
}

int ContentHeight(int nRows, int nLineHeight) noexcept
{
    // One more gap than rows, for the space below the last: two rows of 16 take 32 + 30 = 62.
    return nRows * nLineHeight + (nRows + 1) * RowGap(nLineHeight);
}

int EditWidthFor(int nMarkerWidth) noexcept { return nMarkerWidth + nMarkerWidth / 2; }

int AverageCharWidth(int nWidth, int nLength) noexcept
{
    if (nLength <= 0)
        return 1;
    // Never below 1, because callers divide by the result.
    return std::max(1, nWidth / nLength);
}

int MarkerNumber(const char* pAfterMarker) noexcept
{
    // Reads a single digit: "Param#12" means parameter 1, and the 2 stays in the text behind the
    // field. The result 0 stands for no parameter, and Bind ignores it.
    if (!pAfterMarker || *pAfterMarker < '0' || *pAfterMarker > '9')
        return 0;
    return *pAfterMarker - '0';
}

CString StripLineBreaks(const char* text)
{
    return JoinTokens(text, "\n\r", nullptr);
}

namespace {

// The head of about nLength bytes and the rest of a text.
CString SplitHead(const CString& text, int nLength, CString& rest)
{
    int n = nLength;
    return SplitTextAtLength(text, n, &rest);
}

// How many bytes of a text of nWidth pixels and nLength bytes stay when it
// passes the edge by nOverflow pixels, one byte to spare.
int CutLength(int nLength, int nOverflow, int nWidth)
{
    // A text of 20 bytes and 160 pixels that is 24 pixels too wide keeps 20 - 3 - 1 = 16 bytes.
    // The result can be zero or negative, so callers raise it to a minimum.
    return nLength - nOverflow / AverageCharWidth(nWidth, nLength) - 1;
}

// Builds a layout row by row; every text rectangle is one line tall.
class CFlowBuilder {
public:
    // Frame and measuring function are kept by reference and must outlive the builder.
    CFlowBuilder(const FlowFrame& frame, const TextWidthFn& width) : m_frame(frame), m_width(width) {}

    int Width(const CString& s) const { return s.IsEmpty() ? 0 : m_width(s.GetString(), s.GetLength()); }
    // Uses the current row, so an item's texts must be set before NewRow moves on.
    FlowRect Rect(int x, int w) const
    {
        const int top = RowTop(m_frame, m_nRow);
        return {x, top, x + w, top + m_frame.nLineHeight};
    }
    void SetFirst(FlowItem& item, const CString& text, int x) const
    {
        item.first = text;
        item.rcFirst = Rect(x, Width(text));
        item.nRow = m_nRow;
    }
    void SetSecond(FlowItem& item, const CString& text, int x) const
    {
        item.second = text;
        item.rcSecond = Rect(x, Width(text));
        item.bSecond = true;
        // Overwrites the row noted by SetFirst; a caller that puts the two texts on different rows
        // has to restore it.
        item.nRow = m_nRow;
    }
    // Binds parameter nNumber's field after the first text, when that field
    // exists.
    void Bind(FlowItem& item, int nNumber) const
    {
        if (nNumber < 1 || nNumber > m_frame.nEditCount)
            return;
        item.nEdit = nNumber - 1;
        // Needs SetFirst to have run, since the field starts where the first text ends and takes
        // its row from the item.
        item.nEditX = item.rcFirst.right;
        item.nEditY = RowTop(m_frame, item.nRow) - m_frame.nEditTextHeight / 4;
    }
    void NewRow()
    {
        ++m_nRow;
        m_x = 0;
    }
    FlowResult Finish(std::vector<FlowItem>&& items, int nRows) const
    {
        FlowResult result;
        result.items = std::move(items);
        result.nRows = nRows;
        result.nContentHeight = ContentHeight(nRows, m_frame.nLineHeight);
        return result;
    }

    const FlowFrame& m_frame;
    const TextWidthFn& m_width;
    int m_nRow = 0;
    int m_x = 0;
};

// The marker at the start of r and its digit, kept whole when the character
// after the marker has two bytes.
int MarkerCut(const CString& r)
{
    const int len = r.GetLength();
    if (len <= kParamMarkerLength)
        return len;
    const char* p = r.GetString();
    // Whatever character follows the marker is removed with it, digit or not: seven bytes, or
    // eight when that character has two.
    return kParamMarkerLength + CharLength936(p + kParamMarkerLength, p + len);
}

// Counts from the items and not from the builder's row, which may already stand on a new row that
// nothing was put on.
int RowsUsed(const std::vector<FlowItem>& items)
{
    int nRows = 0;
    for (const FlowItem& item : items)
        nRows = std::max(nRows, item.nRow + 1);
    return nRows;
}

}  // namespace

// Each pass of the first loop takes the text before a marker, the marker's field and the text up
// to the next marker. r is what is still to be laid out; a part that does not fit is put back in
// front of it and met again on the next row. Text after the last marker, or a text with no marker,
// goes to the second loop.
FlowResult FlowParamText(const CString& text, const FlowFrame& frame, const TextWidthFn& width)
{
    CFlowBuilder flow(frame, width);
    std::vector<FlowItem> items;
    const int right = frame.nRight;
    const int editWidth = frame.nEditWidth;
    CString r = text;

    int pos;
    while ((pos = r.Find(kParamMarker)) >= 0) {
        // The previous piece may have ended exactly at the right edge.
        if (flow.m_x >= right)
            flow.NewRow();
        const CString w = r.Left(pos);
        r = r.Mid(pos);
        FlowItem item;
        const int widthW = flow.Width(w);
        const int lenW = w.GetLength();
        // The field's width is counted in, so a text and its field are kept on one row or parted
        // here.
        const int overflow = flow.m_x + widthW + editWidth - right;
        if (overflow > 0 && lenW > 0) {
            // Only the head that fits stays on this row, without the field;
            // the rest goes round again on the next row.
            int k = CutLength(lenW, overflow, widthW);
            // The field will not stand on this row, so some of its room goes back to the text.
            // With an edge of 200, a field of 72 and 20 bytes of 160 pixels, the overflow is 32
            // and k is 20 - 4 - 1 = 15; adding 6 and limiting to 20 offers the whole text to this
            // row.
            if (lenW > kParamMarkerLength)
                k += kParamMarkerLength;
            k = std::min(k, lenW);
            // Asks for at least two bytes, enough for one two-byte character, so that r can
            // shrink.
            if (k <= 0)
                k = 2;
            CString rest;
            const CString head = SplitHead(w, k, rest);
            flow.SetFirst(item, head, flow.m_x);
            items.push_back(item);
            r = rest + r;
            flow.NewRow();
            continue;
        }
        // No text stands before the marker here, so only the field moves to the next row.
        if (overflow > 0)
            flow.NewRow();
        flow.SetFirst(item, w, flow.m_x);
        if (r.GetLength() >= kParamMarkerLength && r.Left(kParamMarkerLength).CompareNoCase(kParamMarker) == 0) {
            // A marker at the very end of the text has no digit; the null pointer makes
            // MarkerNumber return 0.
            const char* pAfter = r.GetLength() > kParamMarkerLength ? r.GetString() + kParamMarkerLength : nullptr;
            flow.Bind(item, MarkerNumber(pAfter));
            r = r.Mid(MarkerCut(r));
        }
        const int endFirst = item.rcFirst.right;

        const int next = r.Find(kParamMarker);
        if (next < 0) {
            items.push_back(item);
            // The field's width is left free even when Bind found no field for the marker.
            flow.m_x = endFirst + editWidth;
            if (flow.m_x >= right)
                flow.NewRow();
            break;
        }
        const CString w2 = r.Left(next);
        r = r.Mid(next);
        const int widthW2 = flow.Width(w2);
        const int lenW2 = w2.GetLength();
        const int overflow2 = endFirst + editWidth + widthW2 - right;
        if (overflow2 > 0 && lenW2 > 0) {
            const int q = overflow2 / AverageCharWidth(widthW2, lenW2);
            // With 20 bytes of 160 pixels and an overflow of 64, q is 8 and k is 11.
            int k = lenW2 - q - 1;
            if (q < kParamMarkerLength)
                k += kParamMarkerLength;
            k = std::min(k, lenW2);
            if (k > 2) {
                CString rest;
                const CString head = SplitHead(w2, k, rest);
                flow.SetSecond(item, head, endFirst + editWidth);
                r = rest + r;
            } else {
                // Too little would stay on this row, so the whole text goes back and becomes the
                // first text of the next pass.
                r = w2 + r;
            }
            items.push_back(item);
            // Reached only with an empty w2. The field was fitted above, so this happens only when
            // the field alone is wider than the row.
            flow.NewRow();
        } else if (overflow2 > 0) {
            flow.NewRow();
            flow.SetSecond(item, w2, 0);
            item.nRow = flow.m_nRow - 1;  // the field stays on the row of its first text
            items.push_back(item);
        } else {
            flow.SetSecond(item, w2, endFirst + editWidth);
            // The next pass goes on from here on the same row; r now begins with a marker, so its
            // first text is empty.
            flow.m_x = item.rcSecond.right;
            items.push_back(item);
        }
    }

    // No field follows these pieces, so they are stored as second texts only.
    while (!r.IsEmpty()) {
        FlowItem item;
        const int widthR = flow.Width(r);
        const int lenR = r.GetLength();
        if (flow.m_x + widthR <= right) {
            flow.SetSecond(item, r, flow.m_x);
            items.push_back(item);
            break;
        }
        const int overflow = flow.m_x + widthR - right;
        int k = CutLength(lenR, overflow, widthR);
        // A minimum of four bytes lets each row take something even where hardly any room is left.
        if (k <= 2)
            k = 4;
        CString rest;
        const CString head = SplitHead(r, k, rest);
        flow.SetSecond(item, head, flow.m_x);
        items.push_back(item);
        if (head.IsEmpty() && rest.GetLength() >= lenR)
            break;  // nothing could be taken: no endless loop on a text that cannot be cut
        r = rest;
        flow.NewRow();
    }

    // Counted before the items are moved into the result.
    const int nRows = RowsUsed(items);
    return flow.Finish(std::move(items), nRows);
}

int LinePrefixWidth(const std::vector<CString>& lines)
{
    int nLongest = 0;
    for (const CString& line : lines) {
        const int pos = line.Find(kParamMarker);
        if (pos >= 0)
            nLongest = std::max(nLongest, pos);
    }
    // A length in bytes, matching the padding in LayParamLines. Lines without a marker do not
    // count, and with no marker at all the result is 5.
    return nLongest + 5;
}

FlowResult LayParamLines(const std::vector<CString>& lines, const FlowFrame& frame, const TextWidthFn& width)
{
    CFlowBuilder flow(frame, width);
    std::vector<FlowItem> items;
    const int nColumn = LinePrefixWidth(lines);
    for (const CString& line : lines) {
        FlowItem item;
        const int pos = line.Find(kParamMarker);
        if (pos < 0) {
            flow.SetFirst(item, line, 0);
        } else {
            CString prefix;
            // Pads on the left, so prefixes of 4 and 10 bytes both become 15 bytes long. The
            // fields line up when every byte is equally wide.
            prefix.Format("%*s", nColumn, line.Left(pos).GetString());
            flow.SetFirst(item, prefix, 0);
            const CString r = line.Mid(pos);
            const char* pAfter = r.GetLength() > kParamMarkerLength ? r.GetString() + kParamMarkerLength : nullptr;
            flow.Bind(item, MarkerNumber(pAfter));
            // This layout does not wrap: the text runs on past nRight if it is long.
            flow.SetSecond(item, r.Mid(MarkerCut(r)), item.rcFirst.right + frame.nEditWidth);
        }
        items.push_back(item);
        flow.NewRow();
    }
    return flow.Finish(std::move(items), static_cast<int>(lines.size()));
}

std::vector<FieldPlace> PlaceFields(const FlowResult& flow, int nEditCount)
{
    // A negative count is raised to 0 first, as the conversion to size_t would turn it into a huge
    // size.
    std::vector<FieldPlace> places(static_cast<size_t>(std::max(0, nEditCount)));
    for (const FlowItem& item : flow.items) {
        if (item.nEdit < 0 || item.nEdit >= nEditCount)
            continue;
        // When two markers carry the same number, the later one decides the place. A field that no
        // marker names keeps its default entry.
        places[static_cast<size_t>(item.nEdit)] = {true, item.nEditX, item.nEditY};
    }
    return places;
}

}  // namespace paramctl
