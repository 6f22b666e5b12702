/*
 * Computes colours, tip geometry, caption positions and dialog decisions from arguments alone,
 * with no state kept between calls. The tip functions chain by their results: content width and
 * height go into either the cursor offsets or the anchored rectangle and its offset, and that
 * offset goes into TipFinalPosition. The widening returned with a cursor offset is of use again in
 * TipHotRect, so a caller has to keep it while the tip is up.
 */
#include "shell/UiRules.h"

#include <strings.h>

namespace {

int Channel(DWORD color, int shift)
{
    return static_cast<int>((color >> shift) & 0xFF);
}

}  // namespace

DWORD HalftoneMeanColor(DWORD face, DWORD highlight)
{
    DWORD result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int f = Channel(face, shift);
        // The channels are signed so that a highlight darker than the face gives a negative
        // difference. Face 192 with highlight 255 gives 192 + 31 = 223, while face 255 with
        // highlight 192 gives 255 - 31 = 224, so swapping the arguments can change the result by
        // one.
        int mean = f + (Channel(highlight, shift) - f) / 2;
        result |= static_cast<DWORD>(mean & 0xFF) << shift;
    }
    return result;
}

BYTE HalftonePatternRow(int row)
{
    // 0xAA and 0x55 are bitwise complements, which shifts the set pixels by one from row to row.
    return (row & 1) ? 0x55 : 0xAA;
}

const char* SchemeFaceName(int menuCharSet, const char* menuFace, bool tahomaExists)
{
    if (menuCharSet <= 2)
        return tahomaExists ? "Tahoma" : "MS Sans Serif";
    // The caller's own pointer is handed back, so the result lives only as long as menuFace does.
    return menuFace ? menuFace : "";
}

int TipShowDelay(DWORD flags, int delayWord)
{
    return (flags & TIP_ANCHORED) ? kTipAnchoredDelay : delayWord;
}

int TipContentWidth(int longestLineWidth, int desktopWidth)
{
    int width = longestLineWidth + 16;
    // The cap comes before the minimum, so the minimum wins on a narrow desktop: a line of 300 on
    // a desktop 200 wide goes 316, 100, 130.
    if (width > desktopWidth / 2)
        width = desktopWidth / 2;
    if (width < kTipMinWidth)
        width = kTipMinWidth;
    return width;
}

TipLines TipVisibleLines(int lineCount, int maxLines)
{
    if (lineCount > maxLines)
        return {maxLines, true};
    return {lineCount, false};
}

int TipContentHeight(int lineHeight, int shownLines)
{
    return lineHeight * shownLines + kTipTitleHeight;
}

namespace {

// One direction of a cursor tip: the far edge of the tip, grown as the
// window will be, against the area's far edge.
TipAxisOffset CursorAxis(int pos, int size, int grow, int areaFar)
{
    // With pos 1000, size 200, grow 4 and areaFar 1024 the far edge is 1218, so the offset becomes
    // -206 and the widening 10. A tip pushed back this way ends 26 pixels inside the area,
    // whatever its size.
    int tipFar = pos + size + kTipCursorOffset + grow;
    if (tipFar > areaFar)
        return {areaFar - tipFar - 12, 10};
    return {kTipCursorOffset, 0};
}

// Where a span of size starts so that its start, end or centre is at pos.
int AlignedStart(int pos, int size, bool centred, bool endAtPos)
{
    // Centring takes precedence when both flags are set.
    if (centred)
        return pos - size / 2;
    return endAtPos ? pos - size : pos;
}

int AnchoredAxis(int nearEdge, int farEdge, int clientNear, int clientFar)
{
    // The near edge is tested first, so a span too large for the client area is aligned to its
    // near edge. A near edge of -5 against 0 gives 7, which lands it at 2.
    if (nearEdge < clientNear)
        return clientNear - nearEdge + 2;
    if (farEdge > clientFar)
        return clientFar - farEdge - 2;
    return 0;
}

}  // namespace

TipAxisOffset TipCursorOffsetX(int x, int width, const UiRect& area)
{
    return CursorAxis(x, width, 4, area.right);
}

TipAxisOffset TipCursorOffsetY(int y, int height, const UiRect& area)
{
    return CursorAxis(y, height, 2, area.bottom);
}

UiRect TipAnchoredRect(UiPoint pt, int width, int height, DWORD flags)
{
    UiRect r;
    r.left = AlignedStart(pt.x, width, flags & TIP_ALIGN_HCENTER, flags & TIP_ALIGN_RIGHT);
    r.top = AlignedStart(pt.y, height, flags & TIP_ALIGN_VCENTER, flags & TIP_ALIGN_BOTTOM);
    r.right = r.left + width;
    r.bottom = r.top + height;
    return r;
}

UiPoint TipAnchoredOffset(const UiRect& rect, const UiRect& client)
{
    return {AnchoredAxis(rect.left, rect.right, client.left, client.right),
            AnchoredAxis(rect.top, rect.bottom, client.top, client.bottom)};
}

UiPoint TipFinalPosition(UiPoint pos, UiPoint offset, int width, int height, int screenWidth,
                         int screenHeight)
{
    UiPoint p{pos.x - 4 + offset.x, pos.y - 2 + offset.y};
    // The limit is applied after all shifts. With x at 1010, width 200 and a screen of 1024, 1212
    // is too far and x becomes 822.
    if (p.x + width + 2 > screenWidth)
        p.x = screenWidth - (width + 2);
    if (p.y + height + 2 > screenHeight)
        p.y = screenHeight - (height + 2);
    return p;
}

UiRect TipHotRect(const UiRect& window, DWORD flags, int wideningX, int wideningY)
{
    UiRect h = window;
    // A cursor tip stands away from the pointer, so its hot rectangle reaches back towards it by
    // 15 pixels. An anchored tip ignores the widenings and gains 20 pixels on the side facing its
    // point, or nothing without a top or bottom flag.
    if (!(flags & TIP_ANCHORED)) {
        h.left -= kTipCursorOffset + 1;
        h.top -= kTipCursorOffset + 1;
        h.right += wideningX;
        h.bottom += wideningY;
    } else if (flags & TIP_ALIGN_BOTTOM) {
        h.bottom += 20;
    } else if (flags & TIP_ALIGN_TOP) {
        h.top -= 20;
    }
    return h;
}

bool IsSkinnablePushButton(const char* className, DWORD style)
{
    if (!className || strcasecmp(className, "Button") != 0)
        return false;
    const DWORD kTypeMask = 0x0F;     // BS_TYPEMASK
    const DWORD kFlat = 0x8000;       // BS_FLAT
    // The type is a number, not a set of bits, so it is compared whole; testing bit 0 would also
    // accept type 3, an automatic check box.
    DWORD type = style & kTypeMask;
    bool push = type == 0x0 /* BS_PUSHBUTTON */ || type == 0x1 /* BS_DEFPUSHBUTTON */ ||
                type == 0x8 /* BS_USERBUTTON */;
    return push && !(style & kFlat);
}

UiPoint CaptionHelpButtonPos(int windowWidth, int cxSize, int cyFrame, int cyCaption, int cySize)
{
    // Leaves room for three buttons and a gap of 2, then for its own width and 1 more: width 400
    // with cxSize 18 gives x = 325.
    return {windowWidth - 3 * cxSize - 2 - cxSize - 1, cyFrame + cyCaption - cySize};
}

bool InCaptionHelpBand(int screenX, int windowRight)
{
    // Both ends count, so the band is 17 pixels wide.
    return screenX >= windowRight - 74 && screenX <= windowRight - 58;
}

ShowDialogAction ShowDialogActionFor(int command, bool hasWindow)
{
    // Tested before the command, so even 18 and 273 start the modal run while there is no window.
    if (!hasWindow)
        return ShowDialogAction::RunModal;
    switch (command) {
    case 18:
        return ShowDialogAction::Cancel;
    case 273:
        return ShowDialogAction::CloseOk;
    case 0:
    case 6:
        return ShowDialogAction::Hide;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return ShowDialogAction::ShowNested;
    default:
        return ShowDialogAction::Ignore;
    }
}
