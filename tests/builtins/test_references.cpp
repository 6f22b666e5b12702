// The reference and counting built-ins over the six-bar fixture, and the
// rules they share with every series built-in: argument checks, the data
// source, the argument order, per-bar and number periods, periods of every
// magnitude.
#include "BuiltinTestSupport.h"
#include "SeriesTestSupport.h"

using namespace seriestest;

namespace {

// 1e10, -1e10, INT_MIN and NaN (the arc cosine of 2) as periods.
const char* const kHuge = "10000000000";
const char* const kHugeNegative = "-10000000000";
const char* const kIntMin = "-2147483648";
const char* const kNaN = "ACOS(2)";

std::string Call(const char* name, const char* x, const char* n)
{
    return std::string(name) + "(" + x + "," + n + ")";
}

TEST_F(SeriesBuiltinTest, RefLooksBackOrAheadByTheTruncatedOffset)
{
    Check({
        {"REF(C,1)", {ND, 5, 7, 7, 6, 8}},
        {"REF(C,-1)", {7, 7, 6, 8, 4, ND}},
        {"REF(C,2.7)", {ND, ND, 5, 7, 7, 6}},
        {"REF(C,-2.7)", {7, 6, 8, 4, ND, ND}},
        {"REF(2,C)", {ND, ND, 5, 7, 7, 6}},
        {"REF(C,0)", {5, 7, 7, 6, 8, 4}},
        {"REF(C,6)", {ND, ND, ND, ND, ND, ND}},
        {"REF(G,1)", {ND, ND, ND, 3, ND, 5}},  // copied as it is
        // Per-bar offsets 2 2 - 3 1 0.
        {"REF(C,N)", {ND, ND, ND, 5, 6, 4}},
        {"REF(1,2)", {ND}, true},
    });
}

TEST_F(SeriesBuiltinTest, CountersOfConditions)
{
    Check({
        {"BARSLAST(T)", {0, 1, 2, 3, 1, 2}},
        {"BARSSINCE(T)", {ND, 0, 1, 2, 3, 4}},
        {"BARSCOUNT(G)", {ND, ND, 1, ND, 2, 3}},
        {"BARSLAST(G>2)", {ND, ND, 1, ND, 1, 2}},
        {"BARSSINCE(G>4)", {ND, ND, ND, ND, 0, 1}},
        {"BARSCOUNT(5)", {ND}, true},
        {"BARSLAST(1)", {ND}, true},
    });
}

TEST_F(SeriesBuiltinTest, BackSetMarksTheBarsEndingAtATrueBar)
{
    Check({
        {"BACKSET(BARSCOUNT(C)=5,3)", {0, 0, 1, 1, 1, 0}},
        // The window of bar 1 starts before bar 0: nothing is marked.
        {"BACKSET(BARSCOUNT(C)=2,3)", {0, ND, 0, 0, 0, 0}},
        {"BACKSET(T,2)", {1, 1, 0, 1, 1, 0}},
        {"BACKSET(T,0)", {0, ND, 0, 0, ND, 0}},
        {"BACKSET(G>4,2)", {ND, ND, 0, ND, 1, 0}},  // bar 3 has no value: never written
        {"BACKSET(T,N)", {1, 1, ND, 0, 1, 0}},  // bar 2 has no period: not written
    });
}

TEST_F(SeriesBuiltinTest, CountAndSumOverWindows)
{
    Check({
        {"COUNT(T,2)", {ND, 1, 1, ND, 1, 1}},  // a window without a true bar has no value
        {"COUNT(T,0)", {ND, 1, 1, 1, 2, 2}},
        {"COUNT(T,1)", {ND, 1, 1, 1, 2, 2}},
        {"COUNT(2,T)", {ND, 1, 1, ND, 1, 1}},
        {"SUM(C,3)", {ND, ND, 19, 20, 21, 18}},
        {"SUM(C,0)", {5, 12, 19, 25, 33, 37}},
        {"SUM(C,-4)", {5, 12, 19, 25, 33, 37}},
        {"SUM(C,2.5)", {ND, 12, 19, 20, 21, 18}},
        {"SUM(3,C)", {ND, ND, 19, 20, 21, 18}},
        {"SUM(G,2)", {ND, ND, ND, 3, 5, 6}},
        {"SUM(C,7)", {ND, ND, ND, ND, ND, ND}},
        // Per-bar periods 2 2 - 3 1 0: the current bar and the v before it;
        // without a period of at least 1, everything up to the bar.
        {"SUM(C,N)", {ND, ND, 19, 25, 14, 37}},
        {"COUNT(T,N)", {ND, ND, 1, 1, 1, 2}},
        {"SUM(C,BARSCOUNT(C)*0+3)", {ND, ND, ND, 25, 28, 25}},
    });
}

TEST_F(SeriesBuiltinTest, SumBarsCountsBackUntilTheThresholdIsReached)
{
    Check({
        {"SUMBARS(C,20)", {ND, ND, ND, 3, 3, 4}},
        {"SUMBARS(C,7)", {ND, 1, 1, 2, 1, 2}},
        {"SUMBARS(C,0)", {1, 1, 1, 1, 1, 1}},
        {"SUMBARS(G,0)", {ND, ND, 1, 0, 1, 1}},
        {"SUMBARS(C,100)", {ND, ND, ND, ND, ND, ND}},
        // Per-bar thresholds; bar 2 has none.
        {"SUMBARS(C,N*5)", {ND, 2, ND, 3, 1, 1}},
    });
}

TEST_F(SeriesBuiltinTest, HighestAndLowestOfAWindow)
{
    Check({
        {"HHV(C,3)", {5, 7, 7, 7, 8, 8}},  // shortened to the bars that exist
        {"LLV(C,3)", {5, 5, 5, 6, 6, 4}},
        {"HHV(C,0)", {5, 7, 7, 7, 8, 8}},
        {"HHV(C,-1)", {5, 7, 7, 7, 8, 8}},
        {"LLV(C,0)", {5, 5, 5, 5, 5, 4}},
        {"HHV(3,C)", {5, 7, 7, 7, 8, 8}},
        {"HHV(C,1)", {5, 7, 7, 6, 8, 4}},
        // A window reaching a bar without value has none (HHV); LLV passes
        // over such bars.
        {"HHV(G,2)", {ND, ND, ND, ND, ND, 5}},
        {"LLV(G,2)", {ND, ND, 3, 3, 5, 1}},
        {"HHV(C,N)", {5, 7, ND, 7, 8, 8}},
        {"LLV(C,N)", {5, 5, ND, 6, 8, 4}},
        {"HHV(C,2.5)", {5, 7, 7, 7, 8, 8}},
    });
}

TEST_F(SeriesBuiltinTest, WindowsOverALateStartingSeries)
{
    Bars()["C"] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const char* name : {"O", "G", "T", "N"})
        Bars()[name] = std::vector<double>(8, 1);
    Lend();
    m_source.SetBars(8);
    // MA(C,5) has values from bar 4: HHV's windows reach into the bars
    // before until bar 6, LLV passes over them.
    Check({
        {"HHV(MA(C,5),3)", {ND, ND, ND, ND, ND, ND, 5, 6}},
        {"LLV(MA(C,5),3)", {ND, ND, ND, ND, 3, 3, 3, 4}},
        {"HHVBARS(MA(C,5),3)", {ND, ND, ND, ND, 0, 0, 0, 0}},
        {"SUM(MA(C,5),2)", {ND, ND, ND, ND, ND, 7, 9, 11}},
        {"REF(MA(C,5),2)", {ND, ND, ND, ND, ND, ND, 3, 4}},
        {"BARSCOUNT(MA(C,5))", {ND, ND, ND, ND, 1, 2, 3, 4}},
    });
}

TEST_F(SeriesBuiltinTest, BarsSinceTheHighestAndLowest)
{
    Check({
        // Equal values: the earliest bar stays the extreme.
        {"HHVBARS(C,3)", {ND, ND, 1, 2, 0, 1}},
        {"LLVBARS(C,3)", {ND, ND, 2, 0, 1, 0}},
        {"HHVBARS(C,0)", {0, 0, 1, 2, 0, 1}},
        {"LLVBARS(C,-2)", {0, 1, 2, 3, 4, 0}},
        {"HHVBARS(3,C)", {ND, ND, 1, 2, 0, 1}},
        {"HHVBARS(C,7)", {ND, ND, ND, ND, ND, ND}},  // no shortened window here
        {"LLVBARS(G,2)", {ND, ND, 0, 1, 0, 0}},
        {"HHVBARS(C,N)", {ND, 0, ND, 2, 0, 1}},
    });
    // The spec's example of equal highs.
    Bars()["C"] = {5, 7, 7, 6};
    Bars()["O"] = {1, 1, 1, 1};
    Bars()["G"] = {1, 1, 1, 1};
    Bars()["T"] = {1, 1, 1, 1};
    Bars()["N"] = {1, 1, 1, 1};
    Lend();
    m_source.SetBars(4);
    Check({{"HHVBARS(C,3)", {ND, ND, 1, 2}}});
}

TEST_F(SeriesBuiltinTest, PeriodsOfEveryMagnitudeStayInsideTheSeries)
{
    const std::vector<double> none(6, ND);
    const std::vector<double> c = {5, 7, 7, 6, 8, 4};
    const std::vector<double> running = {5, 12, 19, 25, 33, 37};
    const std::vector<double> highest = {5, 7, 7, 7, 8, 8};
    const std::vector<double> zeros = {0, ND, 0, 0, ND, 0};
    const struct {
        const char* name;
        const char* period;
        std::vector<double> expected;
    } kCases[] = {
        {"REF", kHuge, none},
        {"REF", kHugeNegative, none},
        {"REF", kIntMin, none},
        {"REF", kNaN, c},
        {"SUM", kHuge, none},
        {"SUM", kHugeNegative, running},
        {"SUM", kIntMin, running},
        {"SUM", kNaN, running},
        {"COUNT", kHuge, none},
        {"HHV", kHuge, highest},  // the bars that exist
        {"HHV", kHugeNegative, highest},
        {"HHV", kIntMin, highest},
        {"HHV", kNaN, highest},
        {"HHVBARS", kHuge, none},
        {"HHVBARS", kIntMin, {0, 0, 1, 2, 0, 1}},
        {"SUMBARS", kHuge, none},
        {"SUMBARS", kIntMin, {1, 1, 1, 1, 1, 1}},
        {"MA", kHuge, none},
        {"MA", kHugeNegative, c},
        {"MA", kIntMin, c},
        {"MA", kNaN, c},
        {"DMA", kNaN, none},  // the NaN weight makes every average NaN
    };
    for (const auto& k : kCases) {
        const std::string expr = Call(k.name, "C", k.period);
        const formulatest::Result r = Line(expr);
        if (std::string(k.name) == "DMA") {
            ASSERT_TRUE(r.series) << expr;
            for (double v : r.values)
                EXPECT_TRUE(std::isnan(v)) << expr;
            continue;
        }
        EXPECT_TRUE(SameSeries(r, k.expected)) << expr;
    }
    for (const char* p : {kHuge, kHugeNegative, kIntMin})
        EXPECT_TRUE(SameSeries(Line(Call("BACKSET", "T", p)), zeros)) << p;
    // Per-bar offsets of every magnitude.
    Bars()["N"] = {1e10, -1e10, -2147483648.0, 2147483647.5, 1e300, -1e300};
    Lend();
    EXPECT_TRUE(SameSeries(Line("REF(C,N)"), none));
    EXPECT_TRUE(SameSeries(Line("MA(C,N)"), {ND, 7, 7, ND, ND, 4}));
    EXPECT_TRUE(SameSeries(Line("SUM(C,N)"), {ND, 12, 19, ND, ND, 37}));
    EXPECT_TRUE(SameSeries(Line("HHVBARS(C,N)"), {ND, 0, 1, ND, ND, 1}));
}

TEST_F(SeriesBuiltinTest, ANumberPeriodWithoutValueGivesNoValues)
{
    // NONE is a single number that has no value; whatever the routine would
    // make of the marker's magnitude, the result has no values.
    for (const char* name : {"REF", "SUM", "COUNT", "HHV", "LLV", "HHVBARS", "SUMBARS", "BACKSET", "MA", "DMA"}) {
        EXPECT_TRUE(SameSeries(Line(Call(name, "C", "NONE")), std::vector<double>(6, ND))) << name;
        EXPECT_TRUE(SameSeries(Line(Call(name, "NONE", "C")), std::vector<double>(6, ND))) << name;
    }
}

TEST_F(SeriesBuiltinTest, SeriesOfDifferentLengthsReadAsNoDataPastTheShorterEnd)
{
    // N is shorter than the bars: its missing bars have no period.
    Bars()["N"] = {1, 1, 1};
    Lend();
    EXPECT_TRUE(SameSeries(Line("REF(C,N)"), {ND, 5, 7, ND, ND, ND}));
    EXPECT_TRUE(SameSeries(Line("REF(N,C)"), {ND, ND, ND, ND, ND, 1}));
    EXPECT_TRUE(SameSeries(Line("SUM(N,C*0+2)"), {ND, ND, 3, 2, 1, ND}));
}

// Every routine of the reference, average and logic families: an empty
// argument list makes the call invalid (error word 0); a missing node, no
// data source or no bars give no value with the error word at -1.
TEST_F(SeriesBuiltinTest, ArgumentsAndDataSourceChecks)
{
    struct Name {
        const char* name;
        int args;
        bool needsBars;
    };
    const Name kNames[] = {
        {"REF", 2, true},     {"BACKSET", 2, true}, {"BARSCOUNT", 1, true}, {"BARSLAST", 1, true},
        {"BARSSINCE", 1, true}, {"COUNT", 2, true},  {"SUM", 2, true},       {"SUMBARS", 2, true},
        {"HHV", 2, true},     {"LLV", 2, true},     {"HHVBARS", 2, true},   {"LLVBARS", 2, true},
        {"MA", 2, true},      {"EMA", 2, true},     {"SMA", 3, true},       {"DMA", 2, true},
        {"IF", 3, false},     {"CROSS", 2, true},   {"ABS", 1, false},      {"MAX", 2, false},
        {"MIN", 2, false},    {"MOD", 2, false},    {"NOT", 1, true},       {"REVERSE", 1, true},
        {"SGN", 1, true},     {"LN", 1, true},      {"LOG", 1, true},       {"POW", 2, true},
    };
    CExpression f;
    ASSERT_EQ(f.Compile("C"), 0);
    for (const Name& k : kNames) {
        CFunExpresion* pFun = builtintest::FunctionIn(*m_pFunctions, k.name);
        ASSERT_NE(pFun, nullptr) << k.name;
        ParamList empty;
        for (ParamList* pList : {static_cast<ParamList*>(nullptr), &empty}) {
            CalcContext context(0);
            double result = 1.0;
            EXPECT_EQ(pFun->Calc(&f, pList, &context, &result), 0) << k.name;
            EXPECT_TRUE(IsNoData(result)) << k.name;
            EXPECT_EQ(context.data, nullptr) << k.name;
        }
        // One node short.
        ParamList shortList;
        for (int i = 0; i + 1 < k.args; ++i)
            shortList.Add(f.GetRoot());
        if (k.args > 1) {
            CalcContext context(0);
            double result = 1.0;
            EXPECT_EQ(pFun->Calc(&f, &shortList, &context, &result), -1) << k.name;
            EXPECT_TRUE(IsNoData(result)) << k.name;
            EXPECT_EQ(context.data, nullptr) << k.name;
        }
    }
    // Whole calls without a data source, and with one that has no bars.
    for (int nBars : {-1, 0}) {
        m_source.SetBars(0);
        SetDefaultDataSource(nBars < 0 ? nullptr : m_source.Get(), 0);
        for (const Name& k : kNames) {
            std::string expr = std::string(k.name) + "(C";
            for (int i = 1; i < k.args; ++i)
                expr += ",2";
            expr += ")";
            const formulatest::Result r = Line(expr);
            const bool bValue = nBars == 0 && !k.needsBars;
            EXPECT_EQ(r.series, bValue) << expr << " with " << nBars << " bars";
        }
    }
}

}  // namespace
