// The block-analysis chart without windows: the value range over a class,
// its 100 bins, the counts of the class and of one block, the scales of
// both histograms, the axis labels and unit text, and where each part of
// the chart is drawn inside the plot rectangle.
//
// The range's top lies just above the largest value, so the largest value
// falls into the last bin whatever its sign. A stock without values is in
// no bin.
#pragma once

#include <string>
#include <vector>

#include "framework/core/CString.h"
#include "screening/BlockAnalysisCore.h"

constexpr int kChartBins = 100;

struct BlockChartRange {
    double minimum = 0.0;
    double maximum = 1.0;
};

// Over the values (any order); no values give 0 to 1.
BlockChartRange ComputeChartRange(const std::vector<double>& values);
// The bin of a value, or -1 when it lies in none.
int ChartBin(const BlockChartRange& range, double v) noexcept;
// The scale of a histogram whose largest count is m: m / 10 + m + 1.
int ScaleChartCount(int m) noexcept;

struct BlockChartItem {
    CString text;      // "name (value)" or "name (-)"
    int position = -1;  // in the class's stocks
    bool hasValue = false;
    double value = 0.0;
    int bin = -1;
};

struct BlockChartData {
    BlockChartRange range;
    std::vector<int> classCounts = std::vector<int>(kChartBins);
    std::vector<int> blockCounts = std::vector<int>(kChartBins);
    int classMaximum = 1;  // scaled
    int blockMaximum = 1;
    std::vector<BlockChartItem> items;  // the block's stocks found in the index, in block order
};

// The chart of one block for the value at nValueIndex of each stock whose
// values cover nUserColumns columns.
BlockChartData BuildBlockChart(const BlockClassRecord& cls, const CBlockCodeIndex& index, int nBlock,
                               int nValueIndex, int nUserColumns);

// --- labels ---------------------------------------------------------------------------------

// How many times the magnitude must be divided by 10 until its integer part
// is below 100, the larger of the two ends.
int ChartUnitExponent(const BlockChartRange& range) noexcept;
double ChartUnit(const BlockChartRange& range) noexcept;
// "X1", "X1百", "X1千", "X1万", "X1百万", "X1亿" and their multiples.
CString ChartUnitText(double unit);
// Value label k (0 to 10) of the axis, divided by the unit.
CString ChartValueLabel(const BlockChartRange& range, int k);
// Count label t (0, 2 or 4) of a scale: "%.0f" of scale * t / 4, the middle
// one with one decimal unless it is whole.
CString ChartCountLabel(int nScale, int t);

// --- geometry -------------------------------------------------------------------------------

// The chart inside the plot rectangle (L, T, R, B) in client co-ordinates.
struct BlockChartGeometry {
    int left = 0, top = 0, right = 0, bottom = 0;

    BlockChartGeometry() = default;
    BlockChartGeometry(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    double YScale() const noexcept { return (bottom - top - 40) * 0.01; }  // pixels per bin
    double XScale() const noexcept { return (right - left - 35) * 0.01; }  // pixels per percent
    int PlotLeft() const noexcept { return left + 35; }
    int PlotTop() const noexcept { return top + 20; }
    int PlotRight() const noexcept { return right - 5; }
    int PlotBottom() const noexcept { return bottom - 20; }
    // The spacing of the dotted vertical and horizontal lines.
    int GridDx() const noexcept { return static_cast<int>(XScale() * 25); }
    int GridDy() const noexcept { return static_cast<int>(YScale() * 10); }
    // The row of bin k's bar.
    int BarY(int k) const noexcept { return static_cast<int>(bottom - 20 - k * YScale()); }
    // Where a bar of count c ends on a scale (its start is PlotLeft).
    int BarEnd(int c, int nScale) const noexcept
    {
        return static_cast<int>(left + 35 + c * (XScale() / (nScale > 0 ? nScale : 1) * 100));
    }
    // The baseline of value label k.
    int ValueLabelY(int k) const noexcept { return bottom - 20 - k * GridDy(); }
};
