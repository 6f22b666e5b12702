// Evaluator benchmark: formulas of arithmetic, comparison, logical and
// mathematical operators over long series, evaluated by the module's tree
// evaluator and by a hand-written loop computing the same elements in the
// same run, in turns (the rates are those of the fastest of up to 50
// rounds of each). Prints the elements per second of both and their ratio, checks
// that both computed the same values, and prints the most bytes of series
// alive during one calculation (allocated through the allocator pair and
// not yet released, the recycled ones included) beside the bytes of one
// series.
//
//   formula-bench                      5,000 elements (2,000 repeats), then
//                                      1,000,000 elements (30 repeats)
//   formula-bench ELEMENTS [REPEATS]   one size (default repeats: 10)
//   formula-bench --series [REPEATS]   the series built-ins only (SeriesBench.cpp;
//                                      the run without arguments ends with them)
//
// The series built-ins lend their input arrays to the evaluator (as the
// variable caches do), so the figures are those of the operator tree, not of
// a data source.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formula/Allocators.h"
#include "tools/bench/SeriesBench.h"
#include "formula/CalcContext.h"
#include "formula/Evaluator.h"
#include "formula/EvaluatorSeries.h"
#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/FunExpresion.h"
#include "formula/SeriesValue.h"
#include "formula/Values.h"
#include "tools/formula-calc/CalcEngine.h"

namespace {

constexpr double ND = kNoData;

// The four input series: close has a gap every 97th bar, the others none.
std::vector<SeriesValue> g_series[4];

template <int Series>
SeriesValue* LendSeries(SeriesValue* pResult, CExpression*, ParamList*, CalcContext* pContext, int*)
{
    const std::vector<SeriesValue>& s = g_series[Series];
    if (pContext->TestFlag(kCalcOneBar)) {
        pResult->value = (pContext->bar >= 0 && pContext->bar < static_cast<int>(s.size()))
                             ? s[static_cast<size_t>(pContext->bar)].value
                             : ND;
        return pResult;
    }
    pContext->ReleaseSeries();
    pContext->data = const_cast<SeriesValue*>(s.data());
    pContext->count = static_cast<int32_t>(s.size());
    pContext->SetFlag(kCalcBorrowedData);
    pResult->value = kSeries;
    return pResult;
}

void MakeSeries(size_t n)
{
    for (auto& s : g_series)
        s.assign(n, SeriesValue());
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i);
        const double base = 10.0 + 2.0 * std::sin(t * 0.001) + 0.001 * static_cast<double>(i % 1000);
        g_series[0][i].value = (i % 97 == 5) ? ND : base + 0.05 * std::cos(t * 0.37);  // close
        g_series[1][i].value = base - 0.03 * std::sin(t * 0.23);                       // open
        g_series[2][i].value = base + 0.5 + 0.1 * std::fabs(std::sin(t * 0.11));       // high
        g_series[3][i].value = base - 0.5 - 0.1 * std::fabs(std::cos(t * 0.13));       // low
    }
}

inline bool Has(double v) { return v != ND; }

// The allocator pair of the run: the module's own, counting the bytes of
// series alive and the most of them since the last reset.
struct SeriesBytes {
    long long alive = 0;
    long long peak = 0;
} g_bytes;

long long SeriesBlockBytes(long long n) { return 4 + 12 * n; }

void* FORMULA_CDECL CountingAlloc(INT_PTR value, UINT kind)
{
    void* p = AllocByKind(value, kind);
    if (p && kind == kAllocKindSeries) {
        g_bytes.alive += SeriesBlockBytes(value);
        g_bytes.peak = std::max(g_bytes.peak, g_bytes.alive);
    }
    return p;
}

void FORMULA_CDECL CountingFree(void* p, UINT kind)
{
    if (p && kind == kAllocKindSeries) {
        int32_t n;
        std::memcpy(&n, static_cast<char*>(p) - sizeof n, sizeof n);
        g_bytes.alive -= SeriesBlockBytes(n);
    }
    FreeByKind(p, kind);
}

bool SameElement(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The measured line's formula: the last value of the variable map.
CExpression* MeasuredLine(const formula_calc::FormulaSession& session)
{
    const CExprNameMap* pMap = session.Formula() ? session.Formula()->GetVariableMap() : nullptr;
    if (!pMap || pMap->GetOrderCount() == 0)
        return nullptr;
    CObject* pLast = pMap->GetOrderAt(pMap->GetOrderCount() - 1);
    return pLast && pLast->IsKindOf(RUNTIME_CLASS(CValue)) ? static_cast<CValue*>(pLast)->GetFormula() : nullptr;
}

struct Totals {
    int failures = 0;
};

// Times the formula's measured line over the whole series, then the same
// elements computed by `element` in a plain loop, and compares the two.
template <class Element>
void RunCase(const char* text, Element element, long elements, long repeats, Totals& totals)
{
    formula_calc::FormulaSession session;
    if (session.Compile(text) != 0) {
        std::printf("%-24s does not compile (error %d)\n", text, session.Errors().front().code);
        ++totals.failures;
        return;
    }
    session.CalculateAll();  // earlier variables get their results
    CExpression* pLine = MeasuredLine(session);
    if (!pLine || !pLine->GetRoot()) {
        std::printf("%-24s has no line to measure\n", text);
        ++totals.failures;
        return;
    }

    // The tree: a whole-series evaluation into a fresh context each time,
    // after one that makes the series the others reuse (as the hand loop's
    // array is made before it is timed).
    {
        CalcContext warm(0);
        pLine->CalcNode(pLine->GetRoot(), &warm);
    }
    // The same elements by hand, into one reused array.
    std::vector<double> expected(static_cast<size_t>(elements));
    const SeriesValue* c = g_series[0].data();
    const SeriesValue* o = g_series[1].data();
    const SeriesValue* h = g_series[2].data();
    const SeriesValue* l = g_series[3].data();

    // The repeats in rounds, tree and loop in turn, and the fastest round of
    // each: the machine's other work falls on both alike and the least on
    // the best round.
    const long rounds = std::min(repeats, 50L);
    const long perRound = repeats / rounds;
    double treeSeconds = 1e30, loopSeconds = 1e30;
    for (long round = 0; round < rounds; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (long r = 0; r < perRound; ++r) {
            CalcContext context(0);
            pLine->CalcNode(pLine->GetRoot(), &context);
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (long r = 0; r < perRound; ++r) {
            double* out = expected.data();
            for (long i = 0; i < elements; ++i)
                out[i] = element(c[i].value, o[i].value, h[i].value, l[i].value);
            volatile double sink = out[r % elements];
            (void)sink;
        }
        const auto t2 = std::chrono::steady_clock::now();
        treeSeconds = std::min(treeSeconds, Seconds(t1 - t0));
        loopSeconds = std::min(loopSeconds, Seconds(t2 - t1));
    }

    // One more calculation, from no recycled series: the most series bytes
    // it has alive at once (the lines of the session are not counted).
    FlushSeriesPool();
    const long long before = g_bytes.alive;
    g_bytes.peak = before;
    CalcContext check(0);
    pLine->CalcNode(pLine->GetRoot(), &check);
    const long long peak = g_bytes.peak - before;
    size_t mismatches = check.count == elements ? 0 : static_cast<size_t>(elements);
    for (long i = 0; i < elements && i < check.count; ++i)
        if (!SameElement(expected[static_cast<size_t>(i)], check.data[i].value))
            ++mismatches;

    const double total = static_cast<double>(elements) * static_cast<double>(perRound);
    const double treeRate = treeSeconds > 0.0 ? total / treeSeconds / 1e6 : 0.0;
    const double loopRate = loopSeconds > 0.0 ? total / loopSeconds / 1e6 : 0.0;
    const double series = static_cast<double>(SeriesBlockBytes(elements));
    std::printf("%-24s %12.1f %12.1f %6.2fx %12lld %6.2f  ", text, treeRate, loopRate,
                treeRate > 0.0 ? loopRate / treeRate : 0.0, peak, static_cast<double>(peak) / series);
    if (mismatches) {
        std::printf("%zu elements differ\n", mismatches);
        ++totals.failures;
    } else {
        std::printf("same values\n");
    }
}

void RunSize(long elements, long repeats, Totals& totals)
{
    MakeSeries(static_cast<size_t>(elements));
    std::printf("%ld elements, %ld repeats; one series is %lld bytes\n", elements, repeats,
                SeriesBlockBytes(elements));
    std::printf("%-24s %12s %12s %7s %12s %6s  %s\n", "formula", "tree Melem/s", "loop Melem/s", "ratio",
                "peak bytes", "series", "check");
    RunCase("X: C+O;", [](double c, double o, double, double) { return Has(c) && Has(o) ? c + o : ND; },
            elements, repeats, totals);
    RunCase("X: (C*2+O)/H-L;",
            [](double c, double o, double h, double l) {
                return Has(c) && Has(o) && Has(h) && Has(l) && h != 0.0 ? (c * 2.0 + o) / h - l : ND;
            },
            elements, repeats, totals);
    RunCase("X: (C+O+H+L)/4;",
            [](double c, double o, double h, double l) {
                return Has(c) && Has(o) && Has(h) && Has(l) ? (c + o + h + l) / 4.0 : ND;
            },
            elements, repeats, totals);
    RunCase("X: C>O;", [](double c, double o, double, double) { return Has(c) && Has(o) ? (c > o ? 1.0 : 0.0) : ND; },
            elements, repeats, totals);
    RunCase("X: C>O && H-L>1.1;",
            [](double c, double o, double h, double l) {
                if (!Has(c) || !Has(o) || !Has(h) || !Has(l))
                    return ND;
                return (c > o && h - l > 1.1) ? 1.0 : 0.0;
            },
            elements, repeats, totals);
    RunCase("X: SQRT(H*L)-C;",
            [](double c, double, double h, double l) {
                if (!Has(h) || !Has(l) || h * l < 0.0 || !Has(c))
                    return ND;
                return std::sqrt(h * l) - c;
            },
            elements, repeats, totals);
    // A single-number variable inside a series expression.
    RunCase("K:=3; X: C*K-O;",
            [](double c, double o, double, double) { return Has(c) && Has(o) ? c * 3.0 - o : ND; }, elements,
            repeats, totals);
}

}  // namespace

int main(int argc, char** argv)
{
    // The series built-ins alone.
    if (argc > 1 && std::strcmp(argv[1], "--series") == 0)
        return RunSeriesBenchmarks(argc > 2 ? std::max(1L, std::atol(argv[2])) : 3L) ? 1 : 0;
    const long elements = argc > 1 ? std::atol(argv[1]) : 0;
    const long repeats = argc > 2 ? std::atol(argv[2]) : 10L;
    if (argc > 3 || (argc > 1 && (elements < 1 || elements > 20000000L)) || repeats < 1 || repeats > 100000L) {
        std::fprintf(stderr, "usage: formula-bench [ELEMENTS 1-20000000 [REPEATS 1-100000]]\n");
        return 2;
    }

    formula_calc::InitFormulaModule();
    SetAllocatorPair(CountingAlloc, CountingFree);
    formula_calc::SharedMaps maps;
    maps.AddFunction(new CFunExpresion(1, "C", 0, LendSeries<0>));
    maps.AddFunction(new CFunExpresion(2, "O", 0, LendSeries<1>));
    maps.AddFunction(new CFunExpresion(3, "H", 0, LendSeries<2>));
    maps.AddFunction(new CFunExpresion(4, "L", 0, LendSeries<3>));

    Totals totals;
    if (argc > 1) {
        RunSize(elements, repeats, totals);
    } else {
        RunSize(5000, 2000, totals);
        std::printf("\n");
        RunSize(1000000, 30, totals);
        totals.failures += RunSeriesBenchmarks(3);
    }
    return totals.failures ? 1 : 0;
}
