// The window statistics and the regression line: values over small bar
// fixtures, where the windows start, periods of every size, and calls that
// have no value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "builtins/Statistics.h"
#include "test_statistics_fixture.h"

using namespace familytest;

namespace {

struct Case {
    const char* expr;
    std::vector<double> values;  // the series; empty: a single number without value
};

class StatisticsTest : public FamilyTest {
protected:
    void Check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            const Line r = Calc(c.expr);
            if (c.values.empty()) {
                EXPECT_FALSE(r.series) << c.expr;
                EXPECT_TRUE(IsNoData(r.number)) << c.expr << ": " << r.number;
                continue;
            }
            ASSERT_TRUE(r.series) << c.expr;
            EXPECT_TRUE(SameValues(r.Values(), c.values)) << c.expr;
            EXPECT_EQ(r.Attached(), 0) << c.expr;
            for (double v : r.Values())
                EXPECT_FALSE(std::isnan(v)) << c.expr;
        }
    }
};

TEST_F(StatisticsTest, WindowStatisticsOfOneToFive)
{
    SetClose({1, 2, 3, 4, 5});
    Check({
        {"STD(C, 5)", {ND, ND, ND, ND, std::sqrt(2.5)}},
        {"STDP(C, 5)", {ND, ND, ND, ND, std::sqrt(2.0)}},
        {"VAR(C, 5)", {ND, ND, ND, ND, 2.5}},
        {"VARP(C, 5)", {ND, ND, ND, ND, 2.0}},
        {"DEVSQ(C, 5)", {ND, ND, ND, ND, 10.0}},
        {"AVEDEV(C, 5)", {ND, ND, ND, ND, 1.2}},
        {"STD(C, 3)", {ND, ND, 1, 1, 1}},
        {"VARP(C, 2)", {ND, 0.25, 0.25, 0.25, 0.25}},
        {"DEVSQ(C, 2)", {ND, 0.5, 0.5, 0.5, 0.5}},
        {"AVEDEV(C, 2)", {ND, 0.5, 0.5, 0.5, 0.5}},
        {"STD(C, 2.9)", {ND, std::sqrt(0.5), std::sqrt(0.5), std::sqrt(0.5), std::sqrt(0.5)}},
        {"STD(C, 6)", {ND, ND, ND, ND, ND}},  // a period longer than the series
    });
}

TEST_F(StatisticsTest, WindowsWithoutSpreadOrSum)
{
    SetClose({4, 4, 4, 4, 4});
    Check({
        {"AVEDEV(C, 3)", {ND, ND, ND, ND, ND}},  // the deviation sum is 0
        {"DEVSQ(C, 3)", {ND, ND, 0, 0, 0}},
        {"STDP(C, 3)", {ND, ND, 0, 0, 0}},
    });
    SetClose({1, -1, 1, -1, 0});
    Check({
        {"STD(C, 5)", {ND, ND, ND, ND, ND}},  // the sum is 0
        {"VARP(C, 5)", {ND, ND, ND, ND, ND}},
        {"DEVSQ(C, 5)", {ND, ND, ND, ND, ND}},
        {"AVEDEV(C, 5)", {ND, ND, ND, ND, ND}},
    });
    SetClose({0, 0, 0, 0, 0});
    Check({{"VAR(C, 2)", {ND, ND, ND, ND, ND}}, {"STD(C, 2)", {ND, ND, ND, ND, ND}}});
}

TEST_F(StatisticsTest, EqualValuesHaveNoSpreadDespiteRounding)
{
    // Five sums of 0.7 squared come out a little below the square of their
    // sum: the root of that difference would be NaN.
    SetClose({0.7, 0.7, 0.7, 0.7, 0.7});
    Check({
        {"STD(C, 5)", {ND, ND, ND, ND, 0}},
        {"STDP(C, 5)", {ND, ND, ND, ND, 0}},
        {"VAR(C, 5)", {ND, ND, ND, ND, 0}},
        {"VARP(C, 5)", {ND, ND, ND, ND, 0}},
    });
}

TEST_F(StatisticsTest, LeadingGapsAreLeftOutOfTheSumsButNotTheDivisors)
{
    SetClose({ND, ND, ND, ND, 1, 2, 3, 4, 5, 6});
    const double q = std::sqrt(2.5);
    Check({
        // STD starts at the first value plus the period.
        {"STD(C, 5)", {ND, ND, ND, ND, ND, ND, ND, ND, q, q}},
        // The others start at the first whole window: a window of 1 alone
        // divides by 5 too.
        {"VAR(C, 5)", {ND, ND, ND, ND, 0.2, 0.8, 1.7, 2.5, 2.5, 2.5}},
        {"VARP(C, 5)", {ND, ND, ND, ND, 0.16, 0.64, 1.36, 2.0, 2.0, 2.0}},
        {"STDP(C, 5)", {ND, ND, ND, ND, 0.4, 0.8, std::sqrt(1.36), std::sqrt(2.0), std::sqrt(2.0), std::sqrt(2.0)}},
        // The mean of the window of bar 4 is 1/5.
        {"AVEDEV(C, 5)", {ND, ND, ND, ND, 0.16, 0.36, 0.56, 0.8, 1.2, 1.2}},
        {"DEVSQ(C, 5)", {ND, ND, ND, ND, 0.64, 2.12, 3.92, 6, 10, 10}},
    });
}

TEST_F(StatisticsTest, AveDevNeedsTheBarItselfDevSqDoesNot)
{
    SetClose({1, 2, 3, ND, 5});
    // Window 1..3 of DEVSQ: mean 5/3, the gap left out.
    const double m = 5.0 / 3.0;
    const double devsq = (2 - m) * (2 - m) + (3 - m) * (3 - m);
    const double m4 = 8.0 / 3.0;
    Check({
        {"DEVSQ(C, 3)", {ND, ND, 2.0, devsq, (3 - m4) * (3 - m4) + (5 - m4) * (5 - m4)}},
        {"AVEDEV(C, 3)", {ND, ND, 2.0 / 3.0, ND, (std::fabs(3 - m4) + std::fabs(5 - m4)) / 3.0}},
    });
}

TEST_F(StatisticsTest, SamplesOfOneAndPeriodsOfEveryMagnitude)
{
    SetClose({1, 2, 3, 4, 5});
    const std::vector<double> none(5, ND);
    Check({
        {"STD(C, 1)", none},  // N * (N - 1) is 0: no value, never NaN
        {"VAR(C, 1)", none},
        {"AVEDEV(C, 1)", none},
        {"STDP(C, 1)", {0, 0, 0, 0, 0}},
        {"VARP(C, 1.5)", {0, 0, 0, 0, 0}},
        {"DEVSQ(C, 1)", {0, 0, 0, 0, 0}},
        {"STD(C, 10000000000)", none},
        {"VAR(C, 2147483647)", none},
        {"STDP(C, 0)", {}},
        {"STD(C, 0.9)", {}},
        {"VAR(C, -1)", {}},
        {"VARP(C, -10000000000)", {}},
        {"DEVSQ(C, -2147483648)", {}},
        {"AVEDEV(C, SQRT(-1))", none},  // a period without value: longer than any series
        // A series where a number is wanted has no value: the period is
        // then the no-data marker, longer than any series.
        {"STD(C, C)", none},
        // Only the first argument is the data.
        {"STD(5, C)", {}},
        {"VAR(3, 2)", {}},
    });
}

TEST_F(StatisticsTest, ANaNPeriodFitsNoWindow)
{
    SetClose({1, 2, 3, 4, 5});
    CExpression f;
    ASSERT_EQ(f.Compile("C"), 0);
    CExprNode period;
    period.m_nCode = kNodeNumber;
    period.SetConstant(std::nan(""));
    const struct {
        BuiltinCallback pfn;
        bool series;  // a series without values, else no value at all
    } kCases[] = {
        {BuiltinAveDev, false}, {BuiltinDevSq, false}, {BuiltinStd, false},    {BuiltinStdP, false},
        {BuiltinVar, false},    {BuiltinVarP, false},  {BuiltinForcast, true}, {BuiltinSlope, true},
    };
    for (const auto& c : kCases) {
        ParamList args;
        args.Add(f.GetRoot());
        args.Add(&period);
        CalcContext context(0);
        SeriesValue element;
        int nError = -1;
        c.pfn(&element, &f, &args, &context, &nError);
        EXPECT_EQ(nError, -1);
        if (!c.series) {
            EXPECT_TRUE(IsNoData(element.value));
            EXPECT_EQ(context.data, nullptr);
            continue;
        }
        EXPECT_EQ(element.value, kSeries);
        ASSERT_EQ(context.count, 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(IsNoData(context.data[i].value)) << i;
    }
}

TEST_F(StatisticsTest, APeriodFromAVariableLeavesNothingBehind)
{
    SetClose({1, 2, 3, 4, 5});
    CExpression f;
    ASSERT_EQ(f.Compile("P := C; Q := 5; X: VAR(C, P); Y: VAR(C, Q);"), 0);
    const std::vector<formulatest::LineResult> lines = formulatest::CalculateLines(f);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(SameValues(lines[2].result.values, {ND, ND, ND, ND, ND}));
    EXPECT_TRUE(SameValues(lines[3].result.values, {ND, ND, ND, ND, 2.5}));
}

TEST_F(StatisticsTest, RegressionOverTheWindow)
{
    SetClose({10, 11, 12, 13, 14});
    Check({
        {"SLOPE(C, 5)", {ND, ND, ND, ND, 1}},
        {"FORCAST(C, 5)", {ND, ND, ND, ND, 14}},  // a straight line: the close itself
        {"SLOPE(C, 3)", {ND, ND, 1, 1, 1}},
        {"FORCAST(C, 2)", {ND, 11, 12, 13, 14}},
        {"SLOPE(5, C)", {ND, ND, ND, ND, 1}},  // either order
        {"FORCAST(3, C)", {ND, ND, 12, 13, 14}},
        {"SLOPE(C, 2.9)", {ND, 1, 1, 1, 1}},  // a fractional period is truncated
        {"SLOPE(C * C, 2)", {ND, 21, 23, 25, 27}},
        {"SLOPE(1, 2)", {}},
    });
    SetClose({1, 3, 2, 5, 4});
    Check({
        {"SLOPE(C, 5)", {ND, ND, ND, ND, 0.8}},
        {"FORCAST(C, 5)", {ND, ND, ND, ND, 4.6}},
    });
    // The x of an element is its index in the series, the window starts
    // after the leading gaps.
    SetClose({ND, ND, 1, 2, 3, 4});
    Check({
        {"SLOPE(C, 3)", {ND, ND, ND, ND, 1, 1}},
        {"FORCAST(C, 3)", {ND, ND, ND, ND, 3, 4}},
    });
}

TEST_F(StatisticsTest, RegressionWithAPeriodPerBar)
{
    SetClose({10, 11, 12, 13, 14});
    OpenBars() = {5, 5, 5, 5, 5};
    Check({
        {"SLOPE(C, O)", {ND, ND, ND, ND, 1}},
        {"FORCAST(C, O)", {ND, ND, ND, ND, 14}},
    });
    // Bar 0: the window would start before the series; bar 1: no period;
    // bar 2: 1 fits no line; bar 3: three bars; bar 4: 0 fits no line.
    OpenBars() = {2, ND, 1, 3, 0};
    Check({{"SLOPE(C, O)", {ND, ND, ND, 1, ND}}, {"FORCAST(C, O)", {ND, ND, ND, 13, ND}}});
    OpenBars() = {ND, ND, 2, 2, 2};
    Check({{"SLOPE(C, O)", {ND, ND, 1, 1, 1}}});
    OpenBars() = {1E10, -1E10, -2147483648.0, std::nan(""), 2.5};
    Check({{"FORCAST(C, O)", {ND, ND, ND, ND, 14}}});
    // A shorter period series: the output is as long as the longer one,
    // and bars past the period's end have no period.
    OpenBars() = {2, 2, 2};
    Check({{"SLOPE(C, O)", {ND, 1, 1, ND, ND}}});
}

TEST_F(StatisticsTest, RegressionPeriodsThatFitNoLine)
{
    SetClose({10, 11, 12, 13, 14});
    const std::vector<double> none(5, ND);
    for (const char* period : {"1", "0", "-1", "0.5", "SQRT(-1)", "10000000000", "-10000000000", "2147483647", "-2147483648"}) {
        for (const char* name : {"SLOPE", "FORCAST"}) {
            const std::string expr = std::string(name) + "(C, " + period + ")";
            Check({{expr.c_str(), none}});
        }
    }
    // One value at index 0 in the window: the fit's denominator is 0.
    SetClose({5, ND, ND, ND, ND});
    OpenBars() = {3, 3, 3, 3, 3};
    Check({{"SLOPE(C, 3)", none}, {"FORCAST(C, O)", none}});
}

TEST_F(StatisticsTest, CallsWithoutValue)
{
    // An empty argument list makes the call invalid.
    for (BuiltinCallback pfn : {BuiltinAveDev, BuiltinDevSq, BuiltinStd, BuiltinStdP, BuiltinVar, BuiltinVarP,
                                BuiltinForcast, BuiltinSlope}) {
        for (bool bList : {false, true}) {
            ParamList empty;
            CalcContext context(0);
            SeriesValue element(1.0);
            int nError = -1;
            pfn(&element, nullptr, bList ? &empty : nullptr, &context, &nError);
            EXPECT_EQ(nError, 0);
            EXPECT_TRUE(IsNoData(element.value));
            EXPECT_EQ(context.data, nullptr);
        }
    }
    // No bars, or no data source at all: no value.
    SetClose({1, 2, 3, 4, 5});
    m_source.SetBars(0);
    Check({{"STD(C, 2)", {}}, {"SLOPE(C, 2)", {}}});
    SetDefaultDataSource(nullptr, 0);
    Check({{"VARP(C, 2)", {}}, {"FORCAST(C, 2)", {}}});
}

TEST_F(StatisticsTest, PerBarEvaluationStillGivesTheWholeSeries)
{
    SetClose({1, 2, 3, 4, 5});
    CExpression f;
    ASSERT_EQ(f.Compile("VAR(C, 5)"), 0);
    CalcContext context(kCalcOneBar);
    context.bar = 4;
    EXPECT_EQ(f.CalcNode(f.GetRoot(), &context), kSeries);
    ASSERT_EQ(context.count, 5);
    EXPECT_EQ(context.data[4].value, 2.5);
}

}  // namespace
