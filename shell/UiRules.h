// The arithmetic of the module's windows, kept apart from the windows so
// that both build lanes test it: the colour scheme's half-tone colour, the
// data tip's size and placement, the caption help button's place, which
// buttons the dialog base skins, and ShowDialog's command table.
#pragma once

#include "framework/core/Types.h"

// A rectangle with the layout of the system's RECT.
struct UiRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct UiPoint {
    int x = 0;
    int y = 0;
};

// ---- colour scheme ------------------------------------------------------------

// Channel by channel face + (highlight - face) / 2, the division truncating
// toward zero; colours are 0x00BBGGRR.
DWORD HalftoneMeanColor(DWORD face, DWORD highlight);
// Row r (0..7) of the 8 x 8 checkerboard used on screens of 8 bits or less.
BYTE HalftonePatternRow(int row);
// The face of the scheme's regular font: a menu font of a Western character
// set (2 or below) gives way to "Tahoma" when that family exists, else
// "MS Sans Serif"; any other keeps its own face.
const char* SchemeFaceName(int menuCharSet, const char* menuFace, bool tahomaExists);

// ---- data tip ---------------------------------------------------------------

// Flags of a tip request.
enum : DWORD {
    TIP_PINNED = 0x10000,
    TIP_FROM_FILE = 0x40000,
    TIP_SHOW_NOW = 0x1000000,
    TIP_ANCHORED = 0x2000000,
    TIP_ALIGN_LEFT = 0x4000000,
    TIP_ALIGN_RIGHT = 0x8000000,
    TIP_ALIGN_HCENTER = 0x10000000,
    TIP_ALIGN_TOP = 0x20000000,
    TIP_ALIGN_BOTTOM = 0x40000000,
    TIP_ALIGN_VCENTER = 0x80000000,
};

// Delays in milliseconds before a tip shows.
constexpr int kTipAnchoredDelay = 250;
constexpr int kTipDefaultDelay = 800;
constexpr int kTipMinWidth = 130;
constexpr int kTipTitleHeight = 15;
constexpr int kTipCursorOffset = 14;

// The show delay of a request: anchored tips wait 250 ms, cursor tips the
// module's delay word.
int TipShowDelay(DWORD flags, int delayWord);

// Content width from the measured width of the longest line: + 16, at least
// 130, at most half the desktop's width.
int TipContentWidth(int longestLineWidth, int desktopWidth);

// Lines shown and whether a scroll bar is needed.
struct TipLines {
    int shown;
    bool scrollBar;
};
TipLines TipVisibleLines(int lineCount, int maxLines);
// Content height: line height x shown lines + the title strip.
int TipContentHeight(int lineHeight, int shownLines);

// A cursor tip at (x, y) whose content is width x height, against the area
// rectangle: the offset from the point in one direction and whether the
// tip was pushed back inside (the hook's hot rectangle then widens by 10).
struct TipAxisOffset {
    int offset;
    int widening;
};
TipAxisOffset TipCursorOffsetX(int x, int width, const UiRect& area);
TipAxisOffset TipCursorOffsetY(int y, int height, const UiRect& area);

// The content rectangle (width x height) of an anchored tip at the point,
// by the alignment bits (left and top edges at the point when none are set).
UiRect TipAnchoredRect(UiPoint pt, int width, int height, DWORD flags);
// The offset that brings an anchored rectangle back inside the client
// rectangle (2 pixels from its edges); 0 when it is inside.
UiPoint TipAnchoredOffset(const UiRect& rect, const UiRect& client);

// The final top-left corner: moved 4 left and 2 up, then by the offset,
// then back left or up so that a (width + 2) x (height + 2) tip ends at the
// screen's right or bottom edge at the latest.
UiPoint TipFinalPosition(UiPoint pos, UiPoint offset, int width, int height, int screenWidth,
                         int screenHeight);

// The mouse hook's hot rectangle around the tip's window rectangle.
UiRect TipHotRect(const UiRect& window, DWORD flags, int wideningX, int wideningY);

// ---- dialog base ------------------------------------------------------------

// Whether a child window of a dialog is a plain push button that the dialog
// base replaces by its own drawing: class "Button" (any case), type push,
// default push or user button, not flat.
bool IsSkinnablePushButton(const char* className, DWORD style);

// Top-left corner of the caption help button in window coordinates.
UiPoint CaptionHelpButtonPos(int windowWidth, int cxSize, int cyFrame, int cyCaption, int cySize);
// Whether a screen x lies in the band where the caption help button is
// taken to be: from 74 to 58 pixels left of the window's right edge.
bool InCaptionHelpBand(int screenX, int windowRight);

// What ShowDialog does with a command.
enum class ShowDialogAction {
    RunModal,      // no window yet: the dialog runs modally
    Cancel,        // 18
    CloseOk,       // 273
    Hide,          // SW_HIDE, SW_MINIMIZE
    ShowNested,    // 1 to 5: shown, then a nested loop
    Ignore,        // anything else
};
ShowDialogAction ShowDialogActionFor(int command, bool hasWindow);
