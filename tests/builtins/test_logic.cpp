// The logic and arithmetic built-ins over the six-bar fixture: every
// combination of series and numbers, the per-bar answers of IF, ABS, MAX,
// MIN and MOD, and the integer and logarithm corner cases.
#include <cmath>

#include "SeriesTestSupport.h"
#include "builtins/DataSource.h"

using namespace seriestest;

namespace {

// Compares formulas over six short series with hand-worked answers, first as whole lines and then
// bar by bar. Check takes rows of formula, expected values and a flag that marks a plain number
// instead of a series; PerBar collects one answer for each bar. The two modes can differ for the
// same text, as ABS(-5) shows. The last test replaces the default data source with one of its own
// and must take it away again, because that source is a local object.
TEST_F(SeriesBuiltinTest, IfChoosesPerElement)
{
    // The inputs can be read off the rows: C is 5 7 7 6 8 4 and O is 6 6 7 5 9 3, while G has
    // values only at bars 2, 4 and 5, namely 3, 5 and 1. When both branches are series, a bar
    // needs a value in each, even in the one not chosen; a number in a branch makes no such
    // demand.
    Check({
        {"IF(C>O,1,0)", {0, 1, 0, 1, 0, 1}},
        {"IF(1,C,O)", {5, 7, 7, 6, 8, 4}},
        {"IF(0,C,O)", {6, 6, 7, 5, 9, 3}},
        {"IF(C>O,C,5)", {5, 7, 5, 6, 5, 4}},
        {"IF(C>O,5,O)", {6, 5, 7, 5, 9, 5}},
        {"IF(G,C,O)", {ND, ND, 7, ND, 8, 4}},  // no condition, no choice
        {"IF(G>2,G,C)", {ND, ND, 3, ND, 5, 4}},
        {"IF(1,G,O)", {ND, ND, 3, ND, 5, 1}},  // both series need a value
        {"IF(0,5,C)", {5, 7, 7, 6, 8, 4}},
        {"IF(1,5,C)", {5, 5, 5, 5, 5, 5}},
        {"IF(C>O,G,NONE)", {ND, ND, ND, ND, ND, 1}},  // a number is taken as it is
        {"IF(NONE,C,O)", {ND, ND, ND, ND, ND, ND}},
        {"IF(1,2,3)", {2}, true},
        {"IF(0,2,3)", {3}, true},
        {"IF(NONE,2,3)", {ND}, true},
    });
}

TEST_F(SeriesBuiltinTest, CrossIsAStrictRiseThrough)
{
    // Counting bars from 0, a cross needs the first operand strictly below at the previous bar and
    // strictly above at this one. C - O is -1 1 0 1 -1 1, so bars 1 and 5 count, but bar 3 starts
    // from equality. CROSS(6,C) is 0 at bar 3 because C only comes down to 6 there. Bar 0 has no
    // previous bar, and a gap in G blocks its own bar and the next.
    Check({
        {"CROSS(C,O)", {ND, 1, 0, 0, 0, 1}},  // bar 3 touches at bar 2
        {"CROSS(C,6.5)", {ND, 1, 0, 0, 1, 0}},
        {"CROSS(6.5,C)", {ND, 0, 0, 1, 0, 1}},
        {"CROSS(6,C)", {ND, 0, 0, 0, 0, 1}},
        {"CROSS(G,2)", {ND, ND, ND, ND, ND, 0}},
        {"CROSS(C,G)", {ND, ND, ND, ND, ND, 0}},
        {"CROSS(1,2)", {ND}, true},
    });
}

TEST_F(SeriesBuiltinTest, ArithmeticOfSeriesAndNumbers)
{
    // The divisor behind LN, computed here so that the expected values carry the same small
    // deviation from a natural logarithm.
    const double L = std::log(2.71828);
    // ABS, NOT and SGN have no value for a plain number in this mode, whereas MAX and MIN accept
    // two numbers. POW cuts its exponent to an integer: 1.9 acts as 1 and returns C, 0.5 acts as 0
    // and returns 1 everywhere.
    Check({
        {"ABS(C-O)", {1, 1, 0, 1, 1, 1}},
        {"ABS(G-4)", {ND, ND, 1, ND, 1, 3}},
        {"ABS(-5)", {ND}, true},
        {"MAX(C,O)", {6, 7, 7, 6, 9, 4}},
        {"MIN(C,O)", {5, 6, 7, 5, 8, 3}},
        {"MAX(C,6)", {6, 7, 7, 6, 8, 6}},
        {"MAX(6,C)", {6, 7, 7, 6, 8, 6}},
        {"MIN(G,2)", {ND, ND, 2, ND, 2, 1}},
        {"MAX(C,G)", {ND, ND, 7, ND, 8, 4}},
        {"MAX(3,5)", {5}, true},
        {"MIN(3,5)", {3}, true},
        {"MAX(NONE,3)", {ND}, true},
        {"NOT(C>O)", {1, 0, 1, 0, 1, 0}},
        {"NOT(G)", {ND, ND, 0, ND, 0, 0}},
        {"REVERSE(G)", {ND, ND, -3, ND, -5, -1}},
        {"SGN(C-O)", {-1, 1, 0, 1, -1, 1}},
        {"NOT(5)", {ND}, true},
        {"SGN(-3)", {ND}, true},
        {"LOG(100)", {2}, true},
        {"LN(1)", {0}, true},
        {"LN(2.71828)", {1}, true},  // the base of LN
        {"LN(0)", {ND}, true},
        {"LOG(-1)", {ND}, true},
        {"LN(NONE)", {ND}, true},
        {"LN(C-5)", {ND, std::log(2.0) / L, std::log(2.0) / L, 0, std::log(3.0) / L, ND}},
        {"LOG(G*10)", {ND, ND, std::log(30.0) / std::log(10.0), ND, std::log(50.0) / std::log(10.0), 1}},
        {"POW(C,2)", {25, 49, 49, 36, 64, 16}},
        {"POW(C,1.9)", {5, 7, 7, 6, 8, 4}},
        {"POW(C,0.5)", {1, 1, 1, 1, 1, 1}},
        {"POW(G,2)", {ND, ND, 9, ND, 25, 1}},
        {"POW(2,-1)", {0.5}, true},
        {"POW(-2,3)", {-8}, true},
        {"POW(2,10)", {1024}, true},
        {"POW(2,-2147483648)", {0}, true},
        {"POW(NONE,2)", {ND}, true},
        {"POW(2,C)", {ND}, true},  // the exponent is a number
    });
    // LN divides by ln 2.71828, not by ln e.
    const formulatest::Result e = Line("LN(EXP(1))");
    EXPECT_NEAR(e.number, 1.0 / L, 1e-15);
    // 1 / ln 2.71828 is about 1.00000067, so this bound fails if LN ever switches to the exact
    // base.
    EXPECT_GT(e.number, 1.0000006);
}

TEST_F(SeriesBuiltinTest, ModTruncatesBothOperands)
{
    // Operands are cut to 32-bit integers and held at the limits of that range. 7.9 and 2.5 become
    // 7 % 2 = 1, and a divisor of 0.5 becomes 0, which has no remainder. The smallest integer with
    // divisor -1 needs separate care, since that remainder overflows in C++; the expected answer
    // is 0. The sign follows the first operand.
    Check({
        {"MOD(10,3)", {1}, true},
        {"MOD(-10,3)", {-1}, true},
        {"MOD(-7,3)", {-1}, true},
        {"MOD(7.9,2.5)", {1}, true},
        {"MOD(10,0)", {ND}, true},
        {"MOD(10,0.5)", {ND}, true},
        {"MOD(NONE,3)", {ND}, true},
        {"MOD(-2147483648,-1)", {0}, true},
        {"MOD(-10000000000,-1)", {0}, true},
        {"MOD(10000000000,7)", {1}, true},    // 2147483647 % 7
        {"MOD(-10000000000,7)", {-2}, true},  // -2147483648 % 7
        {"MOD(C,4)", {1, 3, 3, 2, 0, 0}},
        {"MOD(C,O)", {5, 1, 0, 1, 8, 1}},
        {"MOD(20,C)", {0, 6, 6, 2, 4, 0}},
        {"MOD(C,G)", {ND, ND, 1, ND, 3, 0}},
        {"MOD(C,0.9)", {ND, ND, ND, ND, ND, ND}},
        {"MOD(C,-1)", {0, 0, 0, 0, 0, 0}},
        {"MOD(NONE,C)", {ND, ND, ND, ND, ND, ND}},
        {"MOD(C-6,-1)", {0, 0, 0, 0, 0, 0}},
    });
}

TEST_F(SeriesBuiltinTest, PerBarAnswersOfIfAbsMaxMinMod)
{
    // kSeries in a row means that the name left a whole series behind instead of answering for the
    // bar.
    const struct {
        const char* expr;
        std::vector<double> bars;
    } kCases[] = {
        {"IF(C>O,C,O)", {6, 7, 7, 6, 9, 4}},
        {"IF(G,C,O)", {ND, ND, 7, ND, 8, 4}},
        {"ABS(C-O)", {1, 1, 0, 1, 1, 1}},
        {"ABS(-5)", {5, 5, 5, 5, 5, 5}},
        {"MAX(C,O)", {6, 7, 7, 6, 9, 4}},
        {"MIN(G,O)", {ND, ND, 3, ND, 5, 1}},
        {"MOD(C,O)", {5, 1, 0, 1, 8, 1}},
        {"MOD(G,2)", {ND, ND, 1, ND, 1, 1}},
        // An argument that leaves a whole series is read at the bar.
        {"IF(1,MA(C,2),0)", {ND, 6, 7, 6.5, 7, 6}},
        {"MAX(MA(C,2),6.5)", {ND, 6.5, 7, 6.5, 7, 6.5}},
        {"ABS(REVERSE(C))", {5, 7, 7, 6, 8, 4}},
        // The other names compute whole series whatever the mode.
        {"NOT(C>O)", std::vector<double>(6, kSeries)},
        {"CROSS(C,O)", std::vector<double>(6, kSeries)},
    };
    for (const auto& c : kCases) {
        const std::vector<double> got = PerBar(c.expr);
        // Stops on a length mismatch, so the loop below cannot index past the expected values.
        ASSERT_EQ(got.size(), c.bars.size()) << c.expr;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(formulatest::SameNumber(got[i], c.bars[i])) << c.expr << " bar " << i << ": " << got[i];
    }
}

}  // namespace

namespace {

// Only open and close vary; date, high and low are fixed fillers.
BarRecord ShapeBar(int32_t open, int32_t close)
{
    BarRecord b = {};
    b.date = 20240102;
    b.open = open;
    b.high = 100;
    b.low = 1;
    b.close = close;
    return b;
}

TEST_F(SeriesBuiltinTest, BarShapesReadTheDataSourcesOpenAndClose)
{
    // The last close is 2147483647, which counts as no value, so that bar has no shape under any
    // of the three names.
    const BarRecord bars[] = {ShapeBar(6, 5), ShapeBar(6, 7), ShapeBar(7, 7), ShapeBar(5, 6),
                              ShapeBar(5, 2147483647)};
    CZRDataSource source(nullptr, kSourceDayBars);
    ASSERT_EQ(source.SetBars(bars, 5, 1, 1, 0, 1, 0), 1);
    SetDefaultDataSource(&source, 0);
    const struct {
        const char* name;
        std::vector<double> bars;
    } kCases[] = {
        {"ISUP", {0, 1, 0, 1, ND}},
        {"ISDOWN", {1, 0, 0, 0, ND}},
        {"ISEQUAL", {0, 0, 1, 0, ND}},
    };
    for (const auto& c : kCases) {
        EXPECT_TRUE(SameSeries(Line(c.name), c.bars)) << c.name;
        std::vector<double> perBar = c.bars;
        perBar.push_back(ND);  // past the last bar
        // Asks for six bars from a source of five, to show that the one past the end is answered
        // with ND.
        const std::vector<double> got = PerBar(c.name, 6);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(formulatest::SameNumber(got[i], perBar[i])) << c.name << " bar " << i;
    }
    // The result keeps the six bars of C. Bar 4 has no shape and bar 5 lies beyond the source, so
    // the condition is missing at both.
    EXPECT_TRUE(SameSeries(Line("IF(ISUP,C,0)"), {0, 7, 0, 6, ND, ND}));
    // Without bars there is no shape.
    CZRDataSource empty(nullptr, kSourceDayBars);
    SetDefaultDataSource(&empty, 0);
    for (const auto& c : kCases)
        EXPECT_FALSE(Line(c.name).series) << c.name;
    // Also drops the pointer to the local source before it goes out of scope.
    SetDefaultDataSource(nullptr, 0);
    for (const auto& c : kCases)
        EXPECT_FALSE(Line(c.name).series) << c.name;
}

}  // namespace
