/*
 * Turns one value per stock into two 100-bin histograms, one for a whole class and one for a
 * single block, with the texts of their axes. BuildBlockChart takes the range from the class's
 * values and bins both groups against it, so the two histograms share one value axis and can be
 * compared bin by bin. The label functions work from that finished range and the scaled counts.
 * Nothing is kept between calls.
 */
#include "screening/BlockChartCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

BlockChartRange ComputeChartRange(const std::vector<double>& values)
{
    BlockChartRange range;
    if (values.empty())
        return range;
    // The minimum is used unchanged, so the smallest value gives quotient 0 and falls into bin 0.
    // If all values are 5, the range is 5 to 5.05 and they all share bin 0.
    range.minimum = *std::min_element(values.begin(), values.end());
    const double largest = *std::max_element(values.begin(), values.end());
    // Scaling the largest value by 1.01 would move a negative one below
    // itself (and leave 0 at 0), out of every bin.
    range.maximum = largest == 0.0 ? 1.0 : largest + std::fabs(largest) * 0.01;
    return range;
}

int ChartBin(const BlockChartRange& range, double v) noexcept
{
    const double w = (range.maximum - range.minimum) * 0.01;
    // Written as a negated comparison so that a NaN width is rejected along with zero and negative
    // ones.
    if (!(w > 0.0) || !std::isfinite(w) || !std::isfinite(v))
        return -1;
    const double f = std::floor((v - range.minimum) / w);
    // Tested while still a double, because converting an out-of-range double to int is undefined.
    // One bin of slack on each side lets the correction below bring a boundary value back in.
    if (f < -1.0 || f > kChartBins)
        return -1;
    int j = static_cast<int>(f);
    // The quotient can land one bin off at a boundary.
    if (j >= 0 && range.minimum + j * w > v)
        --j;
    else if (range.minimum + (j + 1) * w <= v)
        ++j;
    return (j >= 0 && j < kChartBins) ? j : -1;
}

// A count of 25 gives 2 + 25 + 1 = 28, so the longest bar stops short of the end. A count of 0
// gives 1, which keeps the scale usable as a divisor.
int ScaleChartCount(int m) noexcept { return m / 10 + m + 1; }

BlockChartData BuildBlockChart(const BlockClassRecord& cls, const CBlockCodeIndex& index, int nBlock,
                               int nValueIndex, int nUserColumns)
{
    BlockChartData data;
    // With a bad value index the class loop does not run: the range stays 0 to 1, all counts stay
    // 0 and the block's stocks are still listed, with "(-)".
    const bool bIndexOk = nValueIndex >= 0 && nValueIndex < nUserColumns;
    const int nStocks = static_cast<int>(cls.stocks.GetSize());
    std::vector<double> classValues;
    for (int k = 0; bIndexOk && k < nStocks; ++k)
        if (const double* v = BlockStockValues(cls, k, nUserColumns))
            classValues.push_back(v[nValueIndex]);
    data.range = ComputeChartRange(classValues);
    for (double v : classValues) {
        const int j = ChartBin(data.range, v);
        if (j >= 0)
            ++data.classCounts[static_cast<size_t>(j)];
    }
    if (const BlockRecord* pBlock = BlockAt(cls, nBlock)) {
        for (int i = 0; i < pBlock->stocks.GetSize(); ++i) {
            const void* pStock = pBlock->stocks.GetAt(i);
            // Values are stored by position in the class, so each block stock is first translated
            // into that position by its key. Stocks the index does not know get no item.
            const int k = index.Find(pStock);
            if (k < 0)
                continue;
            BlockChartItem item;
            item.position = k;
            const double* v = bIndexOk ? BlockStockValues(cls, k, nUserColumns) : nullptr;
            const CString name = BlockStockName(cls.stocks.GetAt(k));
            if (v) {
                item.hasValue = true;
                item.value = v[nValueIndex];
                item.bin = ChartBin(data.range, item.value);
                if (item.bin >= 0)
                    ++data.blockCounts[static_cast<size_t>(item.bin)];
                item.text.Format("%s (%.3f)", name.GetString(), item.value);
            } else {
                item.text.Format("%s (-)", name.GetString());
            }
            data.items.push_back(std::move(item));
        }
    }
    data.classMaximum = ScaleChartCount(*std::max_element(data.classCounts.begin(), data.classCounts.end()));
    data.blockMaximum = ScaleChartCount(*std::max_element(data.blockCounts.begin(), data.blockCounts.end()));
    return data;
}

namespace {

int DivisionsBelow100(double v) noexcept
{
    if (!std::isfinite(v))
        return 0;
    int n = 0;
    // 12345 becomes 1234.5, 123.45, then 12.345, so 3 divisions; 99.9 needs none because only the
    // integer part counts. The cap of 400 lies above what the largest double needs.
    while (std::fabs(std::trunc(v)) >= 100.0 && n < 400) {
        v /= 10.0;
        ++n;
    }
    return n;
}

}  // namespace

int ChartUnitExponent(const BlockChartRange& range) noexcept
{
    return std::max(DivisionsBelow100(range.maximum), DivisionsBelow100(range.minimum));
}

double ChartUnit(const BlockChartRange& range) noexcept { return std::pow(10.0, ChartUnitExponent(range)); }

CString ChartUnitText(double unit)
{
    struct Step {
        double size;
        const char* text;
    };
    // Must stay in descending order because the first step that fits wins: 100000 skips the two
    // larger steps and gives "X10万", while 10 fits none and gives "X10".
    static const Step kSteps[] = {{100000000.0, "亿"}, {1000000.0, "百万"}, {10000.0, "万"},
                                  {1000.0, "千"},      {100.0, "百"}};
    CString s;
    for (const Step& step : kSteps) {
        if (unit >= step.size) {
            s.Format("X%.0f%s", std::floor(unit / step.size), step.text);
            return s;
        }
    }
    s.Format("X%.0f", std::floor(unit));
    return s;
}

CString ChartValueLabel(const BlockChartRange& range, int k)
{
    CString s;
    s.Format("%.1f", (range.minimum + k * (range.maximum - range.minimum) * 0.1) / ChartUnit(range));
    return s;
}

CString ChartCountLabel(int nScale, int t)
{
    char buffer[64];
    const double v = nScale * t * 0.25;
    if (t != 2) {
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.1f", nScale * 0.5);
    std::string s = buffer;
    // Only zeros after the point are removed, since the loop stops at the point: a scale of 20
    // goes from "10.0" to "10", and 23 keeps "11.5".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s.c_str();
}
