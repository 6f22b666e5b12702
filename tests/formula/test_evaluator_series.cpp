// How the evaluator handles its series: numbers that equal the series
// marker, results recycled between calculations through the allocator pair
// that made them, repeated calculations over series of changing length, and
// forgetting later lines' results once per line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FormulaTestSupport.h"
#include "formula/EvaluatorSeries.h"

using namespace formulatest;

namespace {

constexpr double kMarker = 1610612735.0;

// A built-in that announces a series and leaves none.
SeriesValue* BuiltinEmptySeries(SeriesValue* r, CExpression*, ParamList*, CalcContext* c, int*)
{
    if (c)
        c->ReleaseSeries();
    r->value = kSeries;
    return r;
}

class EvaluatorSeriesTest : public FormulaTest {
protected:
    void SetUp() override
    {
        FormulaTest::SetUp();
        AddFunction(8, "EMPTY", 0, BuiltinEmptySeries);
    }
};

// The value of the formula's unnamed line.
double UnnamedValue(CExpression& f)
{
    const std::vector<LineResult> lines = CalculateLines(f);
    for (const LineResult& l : lines)
        if (l.name.empty())
            return l.result.series ? ND : l.result.number;
    ADD_FAILURE() << "no unnamed line";
    return ND;
}

TEST_F(EvaluatorSeriesTest, ANumberEqualToTheSeriesMarkerIsANumber)
{
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"1610612734+1;", kMarker},
        {"1610612735=1610612735;", 1.0},
        {"1610612735;", kMarker},
        {"1610612736-1>1610612734;", 1.0},
        {"K:=1610612735; K+0;", kMarker},
        {"K:=1610612734+1; K;", kMarker},
        {"(1610612735, 5);", kMarker},
        {"P*1;", kMarker},
        {"P=1610612735;", 1.0},
        // A built-in that announced a series and left none has no value.
        {"EMPTY+1;", ND},
        {"EMPTY=EMPTY;", 0.0},
    };
    for (const auto& c : cases) {
        CExpression f;
        ASSERT_TRUE(f.AddParameter("P", exprtest::NewNumber(kMarker, 0, 2e9)));
        ASSERT_EQ(f.Compile(c.text), 0) << c.text << ": " << ::testing::PrintToString(Errors());
        EXPECT_EQ(UnnamedValue(f), c.expected) << c.text;
    }

    // A line whose single number is the marker's value keeps it.
    CExpression f;
    ASSERT_EQ(f.Compile("A:1610612735; B:A+1;"), 0);
    const std::vector<LineResult> lines = CalculateLines(f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].result.number, kMarker);
    EXPECT_EQ(lines[1].result.number, kMarker + 1);
}

// Two counting pairs told apart by N.
template <int N>
struct PairCounts {
    static int& Allocs()
    {
        static int n = 0;
        return n;
    }
    static int& Frees()
    {
        static int n = 0;
        return n;
    }
    static void* FORMULA_CDECL Alloc(INT_PTR value, UINT kind)
    {
        void* p = AllocByKind(value, kind);
        if (p && kind == kAllocKindSeries)
            ++Allocs();
        return p;
    }
    static void FORMULA_CDECL Free(void* p, UINT kind)
    {
        if (p && kind == kAllocKindSeries)
            ++Frees();
        FreeByKind(p, kind);
    }
    static void Reset() { Allocs() = Frees() = 0; }
};
using PairA = PairCounts<1>;
using PairB = PairCounts<2>;

std::vector<double> RootValues(CExpression& f)
{
    const Result r = EvaluateRoot(f);
    return r.values;
}

TEST_F(EvaluatorSeriesTest, RecycledSeriesComeFromAndGoBackToTheirOwnAllocator)
{
    PairA::Reset();
    PairB::Reset();
    const std::vector<double> expected = {21, 24, 27, ND, ND};  // C*2+O, O has 3 bars
    {
        CExpression f;
        ASSERT_EQ(f.Compile("C*2+O"), 0);
        {
            ScopedAllocatorPair a(&PairA::Alloc, &PairA::Free);
            EXPECT_EQ(RootValues(f), expected);
            EXPECT_GT(PairA::Allocs(), 2);
            // The same formula over the same bars again: only the two test
            // built-ins allocate (they make a series of their own each time).
            for (int i = 0; i < 3; ++i) {
                const int nBefore = PairA::Allocs();
                EXPECT_EQ(RootValues(f), expected);
                EXPECT_EQ(PairA::Allocs() - nBefore, 2);
            }
        }
        {
            // Another pair never gets the first pair's series.
            ScopedAllocatorPair b(&PairB::Alloc, &PairB::Free);
            EXPECT_EQ(RootValues(f), expected);
            EXPECT_GT(PairB::Allocs(), 2);
            const int nA = PairA::Allocs();
            EXPECT_EQ(RootValues(f), expected);
            EXPECT_EQ(PairA::Allocs(), nA);
        }
        // The formula goes with the pairs uninstalled: each kept series is
        // freed through the pair that made it.
        ScopedAllocatorPair none(&CountingAlloc, &CountingFree);
    }
    EXPECT_EQ(PairA::Allocs(), PairA::Frees());
    EXPECT_EQ(PairB::Allocs(), PairB::Frees());

    // A context that got its series by AcquireSeries and was then given
    // attachments through AllocSeries frees it instead of keeping it.
    {
        CalcContext context(0);
        ASSERT_TRUE(AcquireSeries(&context, 4));
        EXPECT_TRUE(context.TestFlag(kCalcRecyclable));
        context.AllocSeries(4, ND);
        EXPECT_FALSE(context.TestFlag(kCalcRecyclable));
        context.data[1].SetAttachment(nullptr, TRUE);
    }
    FlushSeriesPool();
}

// The formula calculated as the host does, over bars of changing length;
// each line compared with the same rule applied by hand.
TEST_F(EvaluatorSeriesTest, RepeatedCalculationsOverChangingLengthsAreRight)
{
    CExpression f;
    ASSERT_EQ(f.Compile("X: (C*2+O)/C-O; Y: X+C>12 AND !(O=3); Z: -SQRT(|X|);"), 0)
        << ::testing::PrintToString(Errors());
    const size_t lengths[] = {5, 1000, 3, 0, 1000, 1000, 1, 7, 4096 + 5, 2, 0, 4096 + 5};
    for (size_t n : lengths) {
        std::vector<double> close(n), open(n > 2 ? n - 2 : n);
        for (size_t i = 0; i < n; ++i)
            close[i] = (i % 11 == 3) ? ND : 10.0 + static_cast<double>(i % 7);
        for (size_t i = 0; i < open.size(); ++i)
            open[i] = (i % 13 == 5) ? ND : static_cast<double>(i % 5);
        CloseBars() = close;
        OpenBars() = open;

        const std::vector<LineResult> lines = CalculateLines(f);
        ASSERT_EQ(lines.size(), 3u);
        auto at = [](const std::vector<double>& v, size_t i) { return i < v.size() ? v[i] : ND; };
        std::vector<double> x(n), y(n), z(n);
        for (size_t i = 0; i < n; ++i) {
            const double c = at(close, i), o = at(open, i);
            x[i] = (c == ND || o == ND || c == 0) ? ND : (c * 2 + o) / c - o;
            y[i] = (x[i] == ND || c == ND || o == ND) ? ND : ((x[i] + c > 12) && !(o == 3) ? 1 : 0);
            z[i] = x[i] == ND ? ND : -std::sqrt(std::fabs(x[i]));
        }
        const std::vector<double>* expected[] = {&x, &y, &z};
        for (size_t k = 0; k < 3; ++k) {
            const Result& r = lines[k].result;
            if (n == 0) {
                // No bars: single numbers without value (a comparison of
                // such numbers is false).
                EXPECT_FALSE(r.series) << lines[k].name;
                EXPECT_EQ(r.number, k == 1 ? 0.0 : ND) << lines[k].name;
                continue;
            }
            ASSERT_TRUE(r.series) << lines[k].name << " n=" << n;
            ASSERT_EQ(r.values.size(), n) << lines[k].name;
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE(SameNumber(r.values[i], (*expected[k])[i]))
                    << lines[k].name << " n=" << n << " [" << i << "] = " << r.values[i];
        }
    }
}

TEST_F(EvaluatorSeriesTest, CalculatingEveryLineInOrderForgetsEachLineOnce)
{
    const int n = 3000;
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "A" + std::to_string(i) + ":" + (i == 1 ? std::string("C") : "A" + std::to_string(i - 1) + "+1") + ";";
    CExpression f;
    ASSERT_EQ(f.Compile(text.c_str()), 0);
    for (int pass = 0; pass < 2; ++pass) {
        const uint64_t before = ForgottenLineCount();
        const std::vector<LineResult> lines = CalculateLines(f);
        EXPECT_LE(ForgottenLineCount() - before, static_cast<uint64_t>(n)) << pass;
        ASSERT_EQ(lines.size(), static_cast<size_t>(n));
        ASSERT_TRUE(lines.back().result.series);
        EXPECT_EQ(lines.back().result.values, (std::vector<double>{n + 9.0, n + 10.0, n + 11.0, n + 12.0, n + 13.0}));
    }

    // Calculated out of order, a line still never reads what a later line
    // left: B reads A's result of this calculation, not the last one.
    CExpression g;
    ASSERT_EQ(g.Compile("A:C; B:A*2;"), 0);
    CalculateLines(g);
    const std::vector<LineResult> again = CalculateLines(g);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].result.values, (std::vector<double>{20, 22, 24, 26, 28}));
}

// Random element-wise trees: evaluated by blocks (no error reports) and node
// by node (reporting errors), every result must be the same, element for
// element, over series longer than a block, shorter ones, gaps and zeros.
TEST_F(EvaluatorSeriesTest, BlockEvaluationGivesTheResultsOfNodeByNodeEvaluation)
{
    std::vector<double> close(2500), open(1700);
    for (size_t i = 0; i < close.size(); ++i)
        close[i] = (i % 97 == 5) ? ND : (i % 50 == 7) ? 0.0 : 10.0 + static_cast<double>(i % 13) * 0.5;
    for (size_t i = 0; i < open.size(); ++i)
        open[i] = (i % 89 == 3) ? ND : static_cast<double>(i % 7) - 3.0;
    CloseBars() = close;
    OpenBars() = open;

    uint32_t state = 12345;
    auto next = [&state](uint32_t n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % n;
    };
    const char* const binary[] = {"+", "-", "*", "/", "^", "<", ">", "=", ">=", "<=", "<>", " AND ", " OR "};
    const char* const unary[] = {"!", "|", "SIN", "COS", "EXP", "SQRT", "LOGX", "TG", "CTG", "ASIN", "ACOS", "ATG"};
    const char* const leaves[] = {"C", "O", "2", "0", "0.5", "NODATA", "1610612735", "K", "NEG(C)", "(C,O)"};
    std::function<std::string(int)> make = [&](int depth) -> std::string {
        const uint32_t pick = depth <= 0 ? 0 : next(5);
        if (pick == 0)
            return leaves[next(sizeof leaves / sizeof *leaves)];
        if (pick == 1) {
            const std::string op = unary[next(sizeof unary / sizeof *unary)];
            return op == "|" ? "(|(" + make(depth - 1) + ")|)" : op + "(" + make(depth - 1) + ")";
        }
        return "(" + make(depth - 1) + binary[next(sizeof binary / sizeof *binary)] + make(depth - 1) + ")";
    };
    int nSeries = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string text = "K:=3; X:" + make(1 + static_cast<int>(next(5))) + ";";
        CExpression f;
        ASSERT_EQ(f.Compile(text.c_str()), 0) << text << ": " << ::testing::PrintToString(Errors());
        CExpValue* pX = DYNAMIC_DOWNCAST(CExpValue, Variable(f, "X"));
        ASSERT_TRUE(pX) << text;
        CExpression* pLine = pX->GetFormula();
        ClearCompileErrors();
        CalcContext byBlocks(0);
        const Result a = Evaluate(*pLine, pLine->GetRoot(), byBlocks);
        CalcContext byNodes(static_cast<int>(kCalcReportErrors));
        const Result b = Evaluate(*pLine, pLine->GetRoot(), byNodes);
        ClearCompileErrors();
        ASSERT_EQ(a.series, b.series) << text;
        if (!a.series) {
            EXPECT_TRUE(a.number == b.number || (std::isnan(a.number) && std::isnan(b.number))) << text;
            continue;
        }
        ++nSeries;
        ASSERT_EQ(a.values.size(), b.values.size()) << text;
        for (size_t i = 0; i < a.values.size(); ++i)
            ASSERT_TRUE(a.values[i] == b.values[i] || (std::isnan(a.values[i]) && std::isnan(b.values[i])))
                << text << " [" << i << "] " << a.values[i] << " vs " << b.values[i];
    }
    EXPECT_GT(nSeries, 100);
}

}  // namespace
