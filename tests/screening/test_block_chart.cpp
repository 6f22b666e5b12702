// The block-analysis chart without windows: range, bins, counts and their
// scales, the list texts, the labels and unit texts and where bars go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screening/BlockChartCore.h"
#include "tests/screening/BlockTestSupport.h"

namespace {

using block_test::ClassBuilder;

TEST(BlockChartRange, TheTopLiesAboveTheLargestValueWhateverItsSign)
{
    struct Case {
        std::vector<double> values;
        double minimum, maximum;
    };
    // The top is raised by one percent of the largest value's magnitude: 10 gives 10.1 and -2
    // gives -1.98. Multiplying by 1.01 would push a negative top below the data. A largest value
    // of 0 has no percentage to add, so the top becomes 1.
    const Case cases[] = {
        {{1, 5, 10}, 1, 10.1},
        {{-10, -5, -2}, -10, -1.98},
        {{-3, 0}, -3, 1},
        {{4, 4}, 4, 4.04},
        {{200000, 300000}, 200000, 303000},  // the range starts at the data, not at a preset bound
        {{}, 0, 1},
    };
    for (const Case& c : cases) {
        const BlockChartRange r = ComputeChartRange(c.values);
        EXPECT_DOUBLE_EQ(r.minimum, c.minimum);
        EXPECT_DOUBLE_EQ(r.maximum, c.maximum);
        // Every value lies in a bin, the largest in the last ones.
        for (double v : c.values)
            EXPECT_GE(ChartBin(r, v), 0) << v;
    }
}

TEST(BlockChartRange, Bins)
{
    const BlockChartRange r{0, 100};
    struct Case {
        double v;
        int bin;
    };
    // Each bin here is 1 wide and includes its lower edge but not its upper one, so 100 falls
    // outside. 1e300 has to be refused before any conversion to int, where it would overflow.
    const Case cases[] = {{0, 0}, {0.999, 0}, {1, 1}, {50.5, 50}, {99.99, 99}, {100, -1}, {-0.01, -1}, {1e300, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(ChartBin(r, c.v), c.bin) << c.v;
    EXPECT_EQ(ChartBin(BlockChartRange{5, 5}, 5), -1) << "an empty range has no bins";
    // Bin edges that the quotient misses by a rounding step.
    const BlockChartRange odd{0.1, 0.7};
    for (int j = 0; j < kChartBins; ++j) {
        const double w = (odd.maximum - odd.minimum) * 0.01;
        EXPECT_EQ(ChartBin(odd, odd.minimum + j * w), j) << j;
    }
}

TEST(BlockChart, CountsListAndScales)
{
    ClassBuilder b;
    const int a = b.Stock(0x1101, "600000", "浦发银行", 1, {10, 0});
    const int c = b.Stock(0x1101, "600001", "邯钢", 1, {20, 0});
    // This stock shares its code with the 0x8101 stock, which has the value 30. A lookup by code
    // alone would count that 30 in the block.
    const int d = b.Stock(0x1201, "000001", "平安", 1, {});  // no values
    b.Stock(0x8101, "000001", "港股", 1, {30, 0});          // same code, other market
    const int e = b.Stock(0x1201, "000002", "万科", 1, {20, 0});
    BlockRecord& block = b.Block("银行", {a, c, d, e});
    block.stocks.Add(const_cast<CStockInfo*>(b.Foreign(0x1201, "000003", "外来")));
    // The top is 30 * 1.01 = 30.3, so a bin is 0.203 wide. The value 20 gives 10 / 0.203 = 49.26,
    // bin 49, and 30 gives 98.5, bin 98.
    const BlockChartData data = BuildBlockChart(b.Class(), b.Index(), 0, 0, 2);
    EXPECT_DOUBLE_EQ(data.range.minimum, 10);
    EXPECT_DOUBLE_EQ(data.range.maximum, 30.3);
    const int bin20 = ChartBin(data.range, 20);
    EXPECT_EQ(bin20, 49);
    EXPECT_EQ(data.classCounts[0], 1);
    EXPECT_EQ(data.classCounts[static_cast<size_t>(bin20)], 2);
    EXPECT_EQ(data.classCounts[98], 1) << "the largest value, inside the last bins";
    EXPECT_EQ(data.blockCounts[static_cast<size_t>(bin20)], 2);
    EXPECT_EQ(data.blockCounts[98], 0) << "the other market's 000001 is not the block's";
    EXPECT_EQ(data.classMaximum, 3) << "2 / 10 + 2 + 1";
    EXPECT_EQ(data.blockMaximum, 3);
    std::vector<std::string> texts;
    for (const BlockChartItem& item : data.items)
        texts.push_back(item.text.GetString());
    EXPECT_EQ(texts, (std::vector<std::string>{"浦发银行 (10.000)", "邯钢 (20.000)", "平安 (-)", "万科 (20.000)"}))
        << "the stock outside the class is left out";
    // A stock without values stays in the list with bin -1, so the bin must be checked before it
    // is used as an index.
    EXPECT_EQ(data.items[2].bin, -1);
    EXPECT_EQ(data.items[2].position, d);
    EXPECT_EQ(data.items[3].position, e);

    // The second value column is 0 everywhere: every stock in bin 0.
    const BlockChartData zero = BuildBlockChart(b.Class(), b.Index(), 0, 1, 2);
    // Four of the five stocks have values. The block holds three of them, which is the count
    // passed to the scale below.
    EXPECT_EQ(zero.classCounts[0], 4);
    EXPECT_EQ(zero.blockMaximum, ScaleChartCount(3));
    // A value index beyond the columns: empty histograms with scale 1 (no
    // division by zero when drawing); a block that is none: no list.
    const BlockChartData none = BuildBlockChart(b.Class(), b.Index(), 0, 2, 2);
    EXPECT_EQ(none.classMaximum, 1);
    EXPECT_EQ(none.blockMaximum, 1);
    // Block and class are counted independently, so an invalid block index still leaves the class
    // histogram with its scale of 3.
    const BlockChartData noBlock = BuildBlockChart(b.Class(), b.Index(), 5, 0, 2);
    EXPECT_TRUE(noBlock.items.empty());
    EXPECT_EQ(noBlock.blockMaximum, 1);
    EXPECT_EQ(noBlock.classMaximum, 3);
}

TEST(BlockChartLabels, UnitTexts)
{
    struct Case {
        double minimum, maximum;
        int exponent;
        const char* unit;
        const char* top;
    };
    // The exponent follows the larger magnitude of both ends and brings it below 100: for -150 to
    // 50 it is 150 that decides, giving 15 with X10. Label 10 is the top of the range divided by
    // the unit, and 99999 / 1000 rounds to 100.0.
    const Case cases[] = {
        {0, 50, 0, "X1", "50.0"},
        {-150, 50, 1, "X10", "5.0"},
        {0, 500, 1, "X10", "50.0"},
        {0, 5000, 2, "X1百", "50.0"},
        {10000, 99999, 3, "X1千", "100.0"},
        {0, 120000, 4, "X1万", "12.0"},
        {0, 3e7, 6, "X1百万", "30.0"},
        {0, 3e9, 8, "X1亿", "30.0"},
        {0, 3e10, 9, "X10亿", "30.0"},
        {-5e5, 0, 4, "X1万", "0.0"},
    };
    for (const Case& c : cases) {
        const BlockChartRange r{c.minimum, c.maximum};
        EXPECT_EQ(ChartUnitExponent(r), c.exponent) << c.maximum;
        EXPECT_STREQ(ChartUnitText(ChartUnit(r)).GetString(), c.unit) << c.maximum;
        EXPECT_STREQ(ChartValueLabel(r, 10).GetString(), c.top) << c.maximum;
    }
    // Labels run in tenths of the range: 0 + 50 * 3 / 10 = 15.
    EXPECT_STREQ(ChartValueLabel(BlockChartRange{0, 50}, 3).GetString(), "15.0");
}

TEST(BlockChartLabels, CountLabels)
{
    struct Case {
        int scale, t;
        const char* text;
    };
    // The label is scale * t / 4, so 7 at t = 2 gives 3.5. Whole results are shown without
    // decimals.
    const Case cases[] = {{1, 0, "0"}, {1, 2, "0.5"}, {1, 4, "1"}, {3, 2, "1.5"},
                          {4, 2, "2"}, {12, 4, "12"}, {7, 2, "3.5"}};
    for (const Case& c : cases)
        EXPECT_STREQ(ChartCountLabel(c.scale, c.t).GetString(), c.text) << c.scale << " " << c.t;
}

TEST(BlockChartGeometry, WhereBarsAndLinesGo)
{
    // Inside the margins 400 x 180 remain for bars, which gives 4.0 per percent across and 1.8 per
    // bin down.
    const BlockChartGeometry g(10, 20, 445, 240);  // plot area 435 x 220
    EXPECT_DOUBLE_EQ(g.YScale(), 1.8);
    EXPECT_DOUBLE_EQ(g.XScale(), 4.0);
    EXPECT_EQ(g.GridDx(), 100);
    EXPECT_EQ(g.GridDy(), 18);
    EXPECT_EQ(g.BarY(0), 220);
    EXPECT_EQ(g.BarY(49), 131) << "220 - 88.2 truncated";
    // The bar length is 400 * 2 / 3 = 266.67, truncated to 266 and added to the left edge at 45.
    EXPECT_EQ(g.BarEnd(2, 3), 45 + 266);
    EXPECT_EQ(g.BarEnd(1, 0), 45 + 400) << "a scale of 0 taken as 1";
    EXPECT_EQ(g.ValueLabelY(10), 40);
}

}  // namespace
