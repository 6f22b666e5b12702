/*
 * Checks the paint plan of a gradient progress bar without drawing anything: PlanProgressPaint
 * turns a width, a position and two colours into a list of coloured spans, an empty-bar flag and a
 * percent text. The gradient spans come first, and a face-coloured span covers what is left of a
 * partly filled bar. ExpectContiguous checks that the spans join up, while the tests pin down
 * integer truncation, the colour steps and the limits of position and width.
 */
#include <gtest/gtest.h>

#include "shell/ctlcore/ProgressPaint.h"

namespace {

// Red is the low byte and blue the high one, so 0x0000FF is pure red.
constexpr ProgressColor kRed = 0x0000FF;
constexpr ProgressColor kBlue = 0xFF0000;
constexpr ProgressColor kFace = 0xC0C0C0;

// Fills follow each other without gap or overlap from the bar's left edge.
void ExpectContiguous(const ProgressPaintPlan& plan)
{
    int x = 0;
    for (const ProgressFill& f : plan.fills) {
        EXPECT_EQ(f.left, x);
        EXPECT_GE(f.right, f.left);
        x = f.right;
    }
}

TEST(ProgressPaint, HalfOfA200PixelBarStopsAtTheFirstBandEdgeAtOrBeyond100)
{
    ProgressPaintPlan plan = PlanProgressPaint(200, 0.5f, kRed, kBlue, kFace, TRUE);
    ASSERT_FALSE(plan.bEmptyFace);
    // Band 126 ends at 127 * 200 / 255 = 99, short of 100, so band 127 is still painted: 128 bands
    // and one background span make 129.
    ExpectContiguous(plan);
    // 255 steps: band w ends at (w + 1) * 200 / 255; band 127 ends at 100.
    ASSERT_EQ(plan.fills.size(), 129u);
    EXPECT_EQ(plan.fills[0].color, kRed);
    EXPECT_EQ(plan.fills[0].right, 0);  // 200 / 255 truncates to nothing
    const ProgressFill& last = plan.fills[127];
    EXPECT_EQ(last.left, 99);
    EXPECT_EQ(last.right, 100);
    EXPECT_EQ(last.color, ProgressRgb(255 - 127, 0, 127));
    const ProgressFill& rest = plan.fills[128];
    EXPECT_EQ(rest.left, 100);
    EXPECT_EQ(rest.right, 200);
    EXPECT_EQ(rest.color, kFace);
    EXPECT_EQ(plan.text, "50%");
}

TEST(ProgressPaint, ChannelsStepTowardTheEndColourEachOnItsOwnScale)
{
    // Red falls by 100, green rises by 50, blue stays: 100 bands.
    ProgressPaintPlan plan = PlanProgressPaint(100, 1.0f, ProgressRgb(200, 0, 9), ProgressRgb(100, 50, 9), kFace, FALSE);
    ExpectContiguous(plan);
    ASSERT_EQ(plan.fills.size(), 100u);
    EXPECT_EQ(plan.fills[1].color, ProgressRgb(199, 0, 9));   // 50 / 100 truncates to 0
    EXPECT_EQ(plan.fills[3].color, ProgressRgb(197, 1, 9));
    // The last band is number 99 of 100, so it stays one step short of the end colour: 200 - 99 =
    // 101, and 99 * 50 / 100 = 49.
    EXPECT_EQ(plan.fills[99].color, ProgressRgb(101, 49, 9));
    EXPECT_EQ(plan.fills.back().right, 100);  // full: no background rest
    EXPECT_TRUE(plan.text.empty());
}

TEST(ProgressPaint, EqualColoursPaintNoBandsOnlyTheText)
{
    // With no channel to step there are no bands, and the background span is left out as well.
    ProgressPaintPlan plan = PlanProgressPaint(200, 0.37f, kRed, kRed, kFace, TRUE);
    EXPECT_FALSE(plan.bEmptyFace);
    EXPECT_TRUE(plan.fills.empty());
    EXPECT_EQ(plan.text, "37%");
}

TEST(ProgressPaint, AnEmptyBarIsTheFaceColourAndNoText)
{
    for (float pos : {0.0f, -0.5f}) {
        ProgressPaintPlan plan = PlanProgressPaint(200, pos, kRed, kBlue, kFace, TRUE);
        EXPECT_TRUE(plan.bEmptyFace) << pos;
        EXPECT_TRUE(plan.fills.empty()) << pos;
        EXPECT_TRUE(plan.text.empty()) << pos;
    }
}

TEST(ProgressPaint, OddWidthsAndOverfullPositionsStayInsideTheBar)
{
    const struct {
        int width;
        float pos;
    } cases[] = {{0, 0.5f}, {1, 0.5f}, {7, 0.01f}, {333, 0.999f}, {5000, 0.25f}, {200, 3.0f}};
    for (const auto& c : cases) {
        ProgressPaintPlan plan = PlanProgressPaint(c.width, c.pos, kRed, kBlue, kFace, TRUE);
        ExpectContiguous(plan);
        ASSERT_FALSE(plan.fills.empty()) << c.width;
        EXPECT_LE(plan.fills.back().right, c.width) << c.width;
        // An overfull position counts as a full bar; 200 * 3.0 would otherwise ask for 600 pixels.
        const int filled = c.pos >= 1.0f ? c.width : static_cast<int>(c.width * c.pos);
        // The gradient reaches the filled width, the background the rest.
        int gradientEnd = plan.fills.back().color == kFace && plan.fills.size() > 1
                              ? plan.fills.back().left
                              : plan.fills.back().right;
        // The gradient may pass the filled width because it stops on a band edge: 5000 at 0.25
        // needs 1250, and band 63 ends at 64 * 5000 / 255 = 1254.
        EXPECT_GE(gradientEnd, filled) << c.width;
        EXPECT_EQ(plan.fills.back().right, c.width) << c.width;
    }
}

TEST(ProgressPaint, PercentTextTruncates)
{
    EXPECT_EQ(ProgressPercentText(0.999f), "99%");
    EXPECT_EQ(ProgressPercentText(1.0f), "100%");
    EXPECT_EQ(ProgressPercentText(0.004f), "0%");
}

}  // namespace
