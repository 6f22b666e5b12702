// Where the parameter panel puts its texts and number fields. A parameter
// text is running text in which "Param#" followed by one digit N stands for
// the formula's N-th parameter; a line list holds one such marker per line.
// Widths come from a measuring function, so that the panel measures with its
// font and tests with a fixed one. Coordinates are the panel's client
// coordinates; the layout's left edge is 0.
#pragma once

#include <functional>
#include <vector>

#include "framework/core/CString.h"

namespace paramctl {

// The marker and its length in bytes (without the digit).
extern const char kParamMarker[];
constexpr int kParamMarkerLength = 6;

// The width in pixels of the first n bytes of a text.
using TextWidthFn = std::function<int(const char* text, int n)>;

struct FlowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// One piece of the layout: a first text, the number field right after it
// (nEdit, -1 for none) and a second text one field width after the first.
struct FlowItem {
    CString first;
    FlowRect rcFirst;
    CString second;
    FlowRect rcSecond;
    bool bSecond = false;  // whether a second text was placed
    int nEdit = -1;        // index of the bound field (parameter N is field N - 1)
    int nEditX = 0;        // top-left corner of the field
    int nEditY = 0;
    int nRow = 0;
};

struct FlowFrame {
    int nTop = 0;            // client top less the scroll position
    int nRight = 0;          // the layout's right edge
    int nLineHeight = 0;     // height of "A"
    int nEditWidth = 0;      // room a marker takes
    int nEditTextHeight = 0; // height of "Param#"
    int nEditCount = 0;      // fields that exist (the parameter count)
};

struct FlowResult {
    std::vector<FlowItem> items;
    int nRows = 0;
    int nContentHeight = 0;
};

// Gap between rows: two thirds of the line height, in whole thirds.
int RowGap(int nLineHeight) noexcept;
// Top of row r.
int RowTop(const FlowFrame& frame, int nRow) noexcept;
// rows x line height + (rows + 1) x gap.
int ContentHeight(int nRows, int nLineHeight) noexcept;
// The field width for a measured "Param#": one and a half times it.
int EditWidthFor(int nMarkerWidth) noexcept;

// The average width of one byte of a text nWidth pixels wide and nLength
// bytes long; never below 1 (a text narrower than its byte count, or an
// empty one, must not make a later division divide by zero).
int AverageCharWidth(int nWidth, int nLength) noexcept;

// The parameter number that the character after a marker gives: its digit,
// 0 for any other character and for no character at all.
int MarkerNumber(const char* pAfterMarker) noexcept;

// The text with its carriage returns and line feeds removed.
CString StripLineBreaks(const char* text);

// Running text: rows fill up to the right edge, a marker takes one field
// width, texts that do not fit are cut into pieces over several rows.
FlowResult FlowParamText(const CString& text, const FlowFrame& frame, const TextWidthFn& width);

// The column that every prefix (the text before the marker) is right-aligned
// in, as with "%<n>s": the longest prefix's byte length + 5, so 11 ("%11s")
// when the longest prefix has 6 bytes; 5 when no line has a marker.
int LinePrefixWidth(const std::vector<CString>& lines);

// One row per line: a line without a marker is a left-aligned text; a line
// with one is its formatted prefix, the field and the rest of the line.
FlowResult LayParamLines(const std::vector<CString>& lines, const FlowFrame& frame, const TextWidthFn& width);

// Where each field ends up: a field referenced several times sits at its
// last reference; a field that no item references is not shown.
struct FieldPlace {
    bool bShown = false;
    int x = 0;
    int y = 0;
};
std::vector<FieldPlace> PlaceFields(const FlowResult& flow, int nEditCount);

}  // namespace paramctl
