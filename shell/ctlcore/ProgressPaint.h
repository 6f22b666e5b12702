// What the gradient progress bar paints, worked out without a window: the
// colour bands and the background rest of the bar, and the percentage text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/Types.h"

// A colour value as the system stores it: 0x00BBGGRR.
typedef uint32_t ProgressColor;

constexpr ProgressColor ProgressRgb(int r, int g, int b) noexcept
{
    return static_cast<ProgressColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

// One solid fill, from left up to (not including) right, over the bar's
// height; coordinates are relative to the bar's left edge.
struct ProgressFill {
    int left;
    int right;
    ProgressColor color;
};

struct ProgressPaintPlan {
    // Nothing but a fill of the whole bar in the face colour (no bands, no
    // text): the bar is empty.
    bool bEmptyFace = false;
    // The gradient bands, then the background rest when the bar is not full.
    // None at all when the start and end colours are equal.
    std::vector<ProgressFill> fills;
    // The percentage ("50%"), empty when no text is shown.
    std::string text;
};

// nWidth is the client width. The filled width is nWidth * position
// (truncated); the gradient has one band per step of the largest channel
// difference between the two colours, and the bands stop at the first band
// edge at or beyond the filled width, the rest of the bar taking the
// background colour.
ProgressPaintPlan PlanProgressPaint(int nWidth, float position, ProgressColor start, ProgressColor end,
                                    ProgressColor background, BOOL bShowText);

// "%d%%" of position * 100, truncated.
std::string ProgressPercentText(float position);
