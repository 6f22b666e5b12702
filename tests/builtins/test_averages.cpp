// The moving averages over the six-bar fixture: windows with their first
// bars, gaps and per-bar periods, the recursive averages with their
// unwritten first element, and periods evaluated as numbers.
#include "SeriesTestSupport.h"

using namespace seriestest;

namespace {

TEST_F(SeriesBuiltinTest, MaAveragesAWindowAndDividesByThePeriod)
{
    Check({
        {"MA(C,3)", {ND, ND, 19.0 / 3, 20.0 / 3, 7, 6}},
        {"MA(3,C)", {ND, ND, 19.0 / 3, 20.0 / 3, 7, 6}},
        {"MA(C,1)", {5, 7, 7, 6, 8, 4}},
        {"MA(C,0)", {5, 7, 7, 6, 8, 4}},
        {"MA(C,-3)", {5, 7, 7, 6, 8, 4}},
        // Window start truncated, divisor 2.5.
        {"MA(C,2.5)", {ND, 12 / 2.5, 19 / 2.5, 20 / 2.5, 21 / 2.5, 18 / 2.5}},
        {"MA(C,7)", {ND, ND, ND, ND, ND, ND}},
        // Bars without value add nothing; the divisor stays 2.
        {"MA(G,2)", {ND, ND, ND, 1.5, 2.5, 3}},
        {"MA(G,1)", {ND, ND, 3, ND, 5, 1}},
        // Per-bar periods 2 2 - 3 1 0 (none or 1 and less: the bar itself).
        {"MA(C,N)", {ND, 6, 7, 20.0 / 3, 8, 4}},
        {"MA(C,BARSCOUNT(C)*0+3)", {ND, ND, 19.0 / 3, 20.0 / 3, 7, 6}},
        {"MA(1,2)", {ND}, true},
    });
}

TEST_F(SeriesBuiltinTest, EmaStartsFromTheFirstValueWithoutWritingIt)
{
    Check({
        {"EMA(C,3)", {ND, 6, 6.5, 6.25, 7.125, 5.5625}},
        {"EMA(C,3.9)", {ND, 6, 6.5, 6.25, 7.125, 5.5625}},
        {"EMA(C,1)", {ND, 7, 7, 6, 8, 4}},
        {"EMA(G,3)", {ND, ND, ND, ND, 4, 2.5}},
        {"EMA(C,0)", {ND}, true},
        {"EMA(C,0.5)", {ND}, true},
        {"EMA(C,-10000000000)", {ND}, true},
        {"EMA(5,3)", {ND}, true},
        // The length is a number: a series there has no value.
        {"EMA(C,N)", {ND}, true},
        {"EMA(C,NONE)", {ND}, true},
    });
    // A huge length saturates: the average hardly moves from the start.
    const formulatest::Result r = Line("EMA(C,10000000000)");
    ASSERT_TRUE(r.series);
    EXPECT_TRUE(IsNoData(r.values[0]));
    for (size_t i = 1; i < r.values.size(); ++i)
        EXPECT_NEAR(r.values[i], 5.0, 1e-6) << i;
}

TEST_F(SeriesBuiltinTest, SmaWeighsTheNewValueByMOfN)
{
    Check({
        {"SMA(C,3,1)", {ND, 17.0 / 3, 55.0 / 9, 164.0 / 27, 544.0 / 81, 1412.0 / 243}},
        {"SMA(C,2,2)", {ND, 7, 7, 6, 8, 4}},
        {"SMA(G,2,1)", {ND, ND, ND, ND, 4, 2.5}},
        {"SMA(C,2,3)", {ND}, true},
        {"SMA(C,3,0)", {ND}, true},
        {"SMA(C,0,0)", {ND}, true},
        {"SMA(C,N,1)", {ND}, true},
        {"SMA(C,3,NONE)", {ND}, true},
    });
}

TEST_F(SeriesBuiltinTest, DmaUsesAWeightPerBar)
{
    Check({
        {"DMA(C,0.5)", {5, 6, 6.5, 6.25, 7.125, 5.5625}},
        {"DMA(0.5,C)", {5, 6, 6.5, 6.25, 7.125, 5.5625}},
        {"DMA(C,1)", {5, 7, 7, 6, 8, 4}},
        {"DMA(G,0.5)", {ND, ND, 3, ND, 4, 2.5}},
        // Weights 0.5 0.5 - 0.75 0.25 0; bar 2 takes no part.
        {"DMA(C,N/4)", {5, 6, ND, 6, 6.5, 6.5}},
        // Not limited to 0..1.
        {"DMA(C,2)", {5, 9, 5, 7, 9, -1}},
    });
}

// EMA, SMA and POW evaluate their numbers in the caller's context: a series
// there (C lends the data source's own array) is released again, never
// written, and the call's own result is a fresh series. The fixture checks
// that every lent array is unchanged.
TEST_F(SeriesBuiltinTest, NumbersInTheCallersContextLeaveNoBorrowedSeries)
{
    for (const char* expr : {"EMA(C,C)", "SMA(C,C,C)", "POW(C,C)", "SMA(C,O,1)"}) {
        const formulatest::Result r = Line(expr);
        EXPECT_FALSE(r.series) << expr;
    }
    for (int flags : {0, static_cast<int>(kCalcOneBar)}) {
        for (const char* expr : {"EMA(C,3)", "SMA(C,3,1)", "POW(C,2)", "EMA(C,C)"}) {
            CExpression f;
            ASSERT_EQ(f.Compile(expr), 0) << expr;
            CalcContext context(flags);
            context.bar = 4;
            f.CalcNode(f.GetRoot(), &context);
            EXPECT_FALSE(context.TestFlag(kCalcBorrowedData)) << expr;
            if (HoldsSeries(&context)) {
                EXPECT_NE(context.data, Lent()["C"].data()) << expr;
                context.data[0].value = -1.0;  // the result is the call's own
            }
        }
    }
    // Per bar, a length that leaves a series (MA computes whole series
    // whatever the mode) is read at the bar: 4 at bar 3 here.
    Bars()["N"] = {1, 1, 1, 4, 1, 1};
    Lend();
    CExpression f;
    ASSERT_EQ(f.Compile("EMA(C,MA(N,1))"), 0);
    CalcContext context(kCalcOneBar);
    context.bar = 3;
    EXPECT_EQ(f.CalcNode(f.GetRoot(), &context), kSeries);
    ASSERT_TRUE(HoldsSeries(&context));
    EXPECT_DOUBLE_EQ(context.data[1].value, (3 * 5 + 2 * 7) / 5.0);
}

}  // namespace
