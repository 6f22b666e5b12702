// The window arithmetic of the shell: half-tone colour, tip size and
// placement, caption help button, skinning rule and ShowDialog's commands.
#include <gtest/gtest.h>

#include "shell/UiRules.h"

namespace {

// Checks the shell's window arithmetic through free functions that take plain numbers, so none of
// these tests creates a window. The tests share no state and can run in any order. The tip tests
// follow a tip through its life: delay and content size, then the offset from the cursor or the
// rectangle at an anchor, then the clamp to the screen and the area that keeps it alive. The
// others pin lookups and small rules, several of them as tables in which a row is one input with
// its expected answer.
TEST(UiRules, HalftoneIsTheChannelMeanTruncatedTowardZero)
{
    // Grey face and white highlight: (192 + 255) / 2 per channel.
    EXPECT_EQ(HalftoneMeanColor(0xC0C0C0, 0xFFFFFF), 0xDFDFDFu);
    // A highlight darker than the face: the negative half truncates toward
    // zero (200 + (-101 / 2) = 150, not 149).
    EXPECT_EQ(HalftoneMeanColor(0x0000C8, 0x000063), 0x000096u);
    // Channels stay apart.
    EXPECT_EQ(HalftoneMeanColor(0x102030, 0x302010), 0x202020u);
    // Even rows are 10101010 and odd rows 01010101, so the set pixels shift by one from row to row
    // and form a checkerboard. Equal rows would give vertical stripes instead.
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(HalftonePatternRow(r), (r % 2) ? 0x55 : 0xAA) << r;
}

TEST(UiRules, WesternMenuFontsGiveWayToTahomaAndChineseOnesStay)
{
    // The last argument only picks the replacement, Tahoma for true and MS Sans Serif for false.
    // Numbers 134 and 136 return the face they were given, tried once with each value of the flag.
    EXPECT_STREQ(SchemeFaceName(0, "Segoe UI", true), "Tahoma");
    EXPECT_STREQ(SchemeFaceName(1, "System", false), "MS Sans Serif");
    EXPECT_STREQ(SchemeFaceName(2, "Symbol", true), "Tahoma");
    EXPECT_STREQ(SchemeFaceName(134, "SimSun", true), "SimSun");  // GB 2312 keeps its face
    EXPECT_STREQ(SchemeFaceName(136, "PMingLiU", false), "PMingLiU");
}

TEST(UiRules, TipDelayWidthAndLines)
{
    // An anchored tip ignores the requested delay: 800 and 50 both become 250, so 250 is neither
    // an upper nor a lower limit. Without TIP_ANCHORED the caller's value passes through
    // unchanged.
    EXPECT_EQ(TipShowDelay(TIP_ANCHORED, 800), 250);
    EXPECT_EQ(TipShowDelay(TIP_ANCHORED | TIP_ALIGN_RIGHT, 50), 250);
    EXPECT_EQ(TipShowDelay(0, 800), 800);
    EXPECT_EQ(TipShowDelay(TIP_FROM_FILE, 50), 50);

    // The width is the text plus 16, held between 130 and half the desktop: 20 + 16 = 36 is raised
    // to 130, 200 + 16 = 216 stays, and 5016 is cut to 1280 / 2 = 640.
    EXPECT_EQ(TipContentWidth(20, 1280), 130);    // one word: the minimum
    EXPECT_EQ(TipContentWidth(200, 1280), 216);
    EXPECT_EQ(TipContentWidth(5000, 1280), 640);  // at most half the desktop

    // The scroll bar depends on lines being left out, not on the limit being reached: twelve lines
    // with room for eight need it, exactly eight do not.
    TipLines twelve = TipVisibleLines(12, 8);
    EXPECT_EQ(twelve.shown, 8);
    EXPECT_TRUE(twelve.scrollBar);
    TipLines eight = TipVisibleLines(8, 8);
    EXPECT_EQ(eight.shown, 8);
    EXPECT_FALSE(eight.scrollBar);
    EXPECT_EQ(TipContentHeight(16, 8), 8 * 16 + 15);
}

TEST(UiRules, CursorTipPastTheAreaEdgeEndsTwentySixPixelsInside)
{
    UiRect area{0, 0, 1280, 1024};
    // Inside: the plain cursor offset, no widening.
    TipAxisOffset in = TipCursorOffsetX(100, 130, area);
    EXPECT_EQ(in.offset, 14);
    EXPECT_EQ(in.widening, 0);
    // Past the right edge: the window (x - 4 + offset, width + 8) ends 26
    // pixels inside the area.
    int x = 1200, width = 130;
    // Here the offset must be -80: the left edge is 1200 - 4 - 80 = 1116, and 1116 + 138 = 1254 =
    // 1280 - 26.
    TipAxisOffset out = TipCursorOffsetX(x, width, area);
    EXPECT_EQ(out.widening, 10);
    EXPECT_EQ(x - 4 + out.offset + width + 8, area.right - 26);
    TipAxisOffset down = TipCursorOffsetY(1000, 40, area);
    EXPECT_EQ(down.widening, 10);
    // The vertical offset is 1024 - 1056 - 12 = -44. Measured like the horizontal case, the window
    // ends at 1000 - 4 - 44 + 48 = 1000, which is 24 pixels inside and not 26, so the two axes
    // cannot share one formula.
    EXPECT_EQ(down.offset, 1024 - (1000 + 40 + 14 + 2) - 12);
}

TEST(UiRules, AnchoredTipAlignsAndComesBackInsideTheClientArea)
{
    // Left and top are the defaults, since naming them changes nothing. Right and bottom move the
    // tip back by its full size, the centre flags by half of it. The result may be negative, as
    // 100 - 130 = -30 is; bringing it back inside is left to TipAnchoredOffset.
    struct Case {
        DWORD flags;
        int left, top;
    } cases[] = {
        {TIP_ANCHORED, 100, 200},
        {TIP_ANCHORED | TIP_ALIGN_LEFT | TIP_ALIGN_TOP, 100, 200},
        {TIP_ANCHORED | TIP_ALIGN_RIGHT, 100 - 130, 200},
        {TIP_ANCHORED | TIP_ALIGN_HCENTER, 100 - 65, 200},
        {TIP_ANCHORED | TIP_ALIGN_BOTTOM, 100, 200 - 40},
        {TIP_ANCHORED | TIP_ALIGN_VCENTER | TIP_ALIGN_RIGHT, 100 - 130, 200 - 20},
    };
    for (const Case& c : cases) {
        UiRect r = TipAnchoredRect({100, 200}, 130, 40, c.flags);
        EXPECT_EQ(r.left, c.left) << std::hex << c.flags;
        EXPECT_EQ(r.top, c.top) << std::hex << c.flags;
        EXPECT_EQ(r.Width(), 130);
        EXPECT_EQ(r.Height(), 40);
    }
    UiRect client{0, 0, 800, 600};
    // The answer is a correction to add to the rectangle, zero when it already fits. A corrected
    // edge lands two pixels inside the client area: -30 + 32 = 2 and -5 + 7 = 2, and on the far
    // side 830 - 32 = 798 and 620 - 22 = 598.
    UiPoint inside = TipAnchoredOffset({10, 10, 140, 50}, client);
    EXPECT_EQ(inside.x, 0);
    EXPECT_EQ(inside.y, 0);
    UiPoint leftTop = TipAnchoredOffset({-30, -5, 100, 35}, client);
    EXPECT_EQ(leftTop.x, 32);
    EXPECT_EQ(leftTop.y, 7);
    UiPoint rightBottom = TipAnchoredOffset({700, 580, 830, 620}, client);
    EXPECT_EQ(rightBottom.x, -32);
    EXPECT_EQ(rightBottom.y, -22);
}

TEST(UiRules, FinalPositionIsClampedToTheScreen)
{
    // The offset is reduced by 4 across but by 2 down: 100 + 14 - 4 = 110 and 100 + 14 - 2 = 112.
    // Near the corner the limit is the screen less the tip size plus 2, so 1260 becomes 1280 - 132
    // = 1148.
    UiPoint p = TipFinalPosition({100, 100}, {14, 14}, 130, 40, 1280, 1024);
    EXPECT_EQ(p.x, 110);
    EXPECT_EQ(p.y, 112);
    UiPoint clamped = TipFinalPosition({1250, 1010}, {14, 14}, 130, 40, 1280, 1024);
    EXPECT_EQ(clamped.x, 1280 - 132);
    EXPECT_EQ(clamped.y, 1024 - 42);
}

TEST(UiRules, HotRectangleOfCursorAndAnchoredTips)
{
    UiRect w{100, 100, 240, 150};
    // A cursor tip's area reaches 15 pixels left and up, and grows right and down by the two
    // passed values, 10 and 0.
    UiRect cursor = TipHotRect(w, 0, 10, 0);
    EXPECT_EQ(cursor.left, 85);
    EXPECT_EQ(cursor.top, 85);
    EXPECT_EQ(cursor.right, 250);
    EXPECT_EQ(cursor.bottom, 150);
    // An anchored tip grows only on the side its alignment flag names, here by 20 when both values
    // are 10. Without such a flag the rectangle stays as it was.
    UiRect below = TipHotRect(w, TIP_ANCHORED | TIP_ALIGN_BOTTOM, 10, 10);
    EXPECT_EQ(below.bottom, 170);
    EXPECT_EQ(below.top, 100);
    UiRect above = TipHotRect(w, TIP_ANCHORED | TIP_ALIGN_TOP, 10, 10);
    EXPECT_EQ(above.top, 80);
    UiRect plain = TipHotRect(w, TIP_ANCHORED, 10, 10);
    EXPECT_EQ(plain.left, 100);
    EXPECT_EQ(plain.bottom, 150);
}

TEST(UiRules, OnlyPlainPushButtonsAreSkinned)
{
    // The class name is compared without case, and the low four bits of the style must be 0, 1 or
    // 8. High bits such as those of 0x50010000 do not matter, but 0x8000 rules a button out
    // although its low bits are 0. A null class name is valid input and gives false.
    struct Case {
        const char* cls;
        DWORD style;
        bool skinned;
    } cases[] = {
        {"Button", 0x0 /* push */, true},
        {"BUTTON", 0x1 /* default push */, true},
        {"button", 0x8 /* user button */, true},
        {"Button", 0x2 /* check box */, false},
        {"Button", 0x3 /* auto check box */, false},
        {"Button", 0x4 /* radio */, false},
        {"Button", 0x9 /* auto radio */, false},
        {"Button", 0x7 /* group box */, false},
        {"Button", 0xA /* push box */, false},
        {"Button", 0xB /* owner-drawn */, false},
        {"Button", 0x8000 /* flat push */, false},
        {"Button", 0x50010000 /* visible tab-stop push */, true},
        {"Edit", 0x0, false},
        {"#32770", 0x0, false},
        {nullptr, 0x0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSkinnablePushButton(c.cls, c.style), c.skinned) << (c.cls ? c.cls : "null") << std::hex << c.style;
}

TEST(UiRules, CaptionHelpButtonPlaceAndBand)
{
    UiPoint p = CaptionHelpButtonPos(400, 18, 4, 19, 18);
    EXPECT_EQ(p.x, 400 - 54 - 2 - 18 - 1);
    EXPECT_EQ(p.y, 5);
    // Both limits are exclusive: distances 58 to 74 from the right edge are inside, 57 and 75 are
    // not.
    EXPECT_FALSE(InCaptionHelpBand(1000 - 75, 1000));
    EXPECT_TRUE(InCaptionHelpBand(1000 - 74, 1000));
    EXPECT_TRUE(InCaptionHelpBand(1000 - 58, 1000));
    EXPECT_FALSE(InCaptionHelpBand(1000 - 57, 1000));
}

TEST(UiRules, ShowDialogCommandTable)
{
    // The flag changes what a command means: 0 and 1 both run the dialog when it is false, while 0
    // hides and 1 shows nested when it is true.
    EXPECT_EQ(ShowDialogActionFor(1, false), ShowDialogAction::RunModal);
    EXPECT_EQ(ShowDialogActionFor(0, false), ShowDialogAction::RunModal);
    EXPECT_EQ(ShowDialogActionFor(18, true), ShowDialogAction::Cancel);
    EXPECT_EQ(ShowDialogActionFor(273, true), ShowDialogAction::CloseOk);
    EXPECT_EQ(ShowDialogActionFor(0, true), ShowDialogAction::Hide);
    EXPECT_EQ(ShowDialogActionFor(6, true), ShowDialogAction::Hide);
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(ShowDialogActionFor(c, true), ShowDialogAction::ShowNested) << c;
    // Values next to the known ones, 7 and -1, must do nothing, so a default branch may not fall
    // into showing or hiding.
    EXPECT_EQ(ShowDialogActionFor(7, true), ShowDialogAction::Ignore);
    EXPECT_EQ(ShowDialogActionFor(-1, true), ShowDialogAction::Ignore);
}

}  // namespace
