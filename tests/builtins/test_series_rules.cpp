// The common rules of the series built-ins in the helper layer: number
// windows, the output with its empty leading part, and
// series of different lengths.
#include <cmath>
#include <limits>

#include "SeriesTestSupport.h"

using namespace seriestest;

namespace {

TEST(SeriesRules, NumberWindowsStartAtTheTruncatedBar)
{
    const NumberWindow w(2.5);
    EXPECT_EQ(w.period, 2.5);
    EXPECT_EQ(w.FirstBar(0), 1);
    EXPECT_EQ(w.FirstBar(3), 4);
    EXPECT_EQ(w.Start(5), 3);
    for (double small : {1.0, 0.0, -3.0, std::nan("")}) {
        const NumberWindow one(small);
        EXPECT_EQ(one.period, 1.0) << small;
        EXPECT_EQ(one.h, 0.0) << small;
    }
    const NumberWindow huge(1e10);
    EXPECT_EQ(huge.FirstBar(0), INT32_MAX);
    // From the first bar on, the start is the truncated i - (P - 1).
    for (double p : {2.0, 2.5, 3.0, 5.0, 7.9, 10.0, 1.5}) {
        const NumberWindow pw(p);
        for (int f : {0, 3}) {
            for (int64_t i = pw.FirstBar(f); i < pw.FirstBar(f) + 20; ++i)
                EXPECT_EQ(pw.Start(i), TruncateToInt(static_cast<double>(i) - pw.h)) << p << " " << i;
        }
    }
}

TEST_F(SeriesBuiltinTest, TheOutputIsRecycledAndItsLeadingPartIsEmpty)
{
    CalcContext context(0);
    SeriesValue element;
    int nError = -1;
    BuiltinCall call(&element, nullptr, nullptr, &context, &nError);
    SeriesValue* out = call.BeginOutput(5, 2);
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 5; ++i) {
        out[i].value = 1.0;
        EXPECT_EQ(out[i].attachment, nullptr);
    }
    // The same length again in the same context: the same array, its
    // leading part emptied again.
    EXPECT_EQ(call.BeginOutput(5, 3), out);
    EXPECT_TRUE(IsNoData(out[0].value) && IsNoData(out[2].value));
    EXPECT_EQ(out[3].value, 1.0);
    EXPECT_NE(call.BeginOutput(4, 100), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(IsNoData(context.data[i].value));
    EXPECT_EQ(call.BeginOutput(0, 0), nullptr);
    EXPECT_EQ(call.ReturnEmptySeries(3)->value, kSeries);
    EXPECT_EQ(context.count, 3);
    EXPECT_EQ(nError, -1);
}

TEST_F(SeriesBuiltinTest, AShorterSeriesIsPaddedWithNoData)
{
    Bars()["N"] = {1, 2};
    Lend();
    CalcContext context(0);
    SeriesValue element;
    int nError = -1;
    ParamList args;
    CExpression c, n;
    ASSERT_EQ(c.Compile("C"), 0);
    ASSERT_EQ(n.Compile("N"), 0);
    args.Add(c.GetRoot());
    args.Add(n.GetRoot());
    BuiltinCall call(&element, &c, &args, &context, &nError);
    SeriesPeriod a;
    ASSERT_TRUE(call.SeriesWithPeriod(a));
    EXPECT_EQ(a.n, 6);
    ASSERT_TRUE(a.PerBar());
    EXPECT_EQ(a.x, Lent()["C"].data()) << "the longest series is read in place";
    EXPECT_EQ(a.period[0].value, 1.0);
    EXPECT_EQ(a.period[1].value, 2.0);
    for (int i = 2; i < 6; ++i)
        EXPECT_TRUE(IsNoData(a.period[i].value)) << i;
    EXPECT_EQ(context.data, nullptr) << "nothing in the caller's context yet";
}

}  // namespace
