/*
 * Turns a bar width, a position and three colours into a list of solid fills and a percentage
 * text, without touching a window. The full width is divided into one band per colour step, and
 * bands are added until they cover the filled part; one background fill then closes the rest. The
 * caller paints the fills in list order.
 */
#include "shell/ctlcore/ProgressPaint.h"

#include <cstdio>
#include <cstdlib>

namespace {

int Channel(ProgressColor c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

}  // namespace

std::string ProgressPercentText(float position)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d%%", static_cast<int>(position * 100.0f));
    return buf;
}

ProgressPaintPlan PlanProgressPaint(int nWidth, float position, ProgressColor start, ProgressColor end,
                                    ProgressColor background, BOOL bShowText)
{
    ProgressPaintPlan plan;
    // A NaN position counts as empty too.
    if (!(position > 0.0f)) {
        plan.bEmptyFace = true;
        return plan;
    }
    if (nWidth < 0)
        nWidth = 0;
    // Positions above 1 paint a full bar; the product is kept in range
    // before it becomes an int.
    const double dFilled = static_cast<double>(nWidth) * position;
    const int nFilled = dFilled >= nWidth ? nWidth : static_cast<int>(dFilled);

    const int dr = Channel(end, 0) - Channel(start, 0);
    const int dg = Channel(end, 8) - Channel(start, 8);
    const int db = Channel(end, 16) - Channel(start, 16);
    // The largest channel difference sets the band count, so that channel moves by exactly one per
    // band and the other two by one or less.
    int nSteps = std::abs(dr);
    if (std::abs(dg) > nSteps)
        nSteps = std::abs(dg);
    if (std::abs(db) > nSteps)
        nSteps = std::abs(db);

    // With width 100, black to red 4 and position 0.3, nFilled is 30 and nSteps 4. Band 0 to 25
    // does not reach 30, band 25 to 50 does, so the background takes 50 to 100.
    for (int w = 0; w < nSteps; ++w) {
        ProgressFill band;
        // 64-bit products: a wide bar times 255 steps stays exact.
        band.left = static_cast<int>(static_cast<long long>(w) * nWidth / nSteps);
        band.right = static_cast<int>(static_cast<long long>(w + 1) * nWidth / nSteps);
        band.color = ProgressRgb(Channel(start, 0) + w * dr / nSteps, Channel(start, 8) + w * dg / nSteps,
                                 Channel(start, 16) + w * db / nSteps);
        plan.fills.push_back(band);
        if (nFilled <= band.right) {
            if (band.right < nWidth)
                plan.fills.push_back({band.right, nWidth, background});
            break;
        }
    }
    if (bShowText)
        plan.text = ProgressPercentText(position);
    return plan;
}
