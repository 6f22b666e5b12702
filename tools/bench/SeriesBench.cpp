// Benchmark of the series built-ins: formulas of moving averages, window
// extremes and crossings compiled with the registered built-in table and
// calculated line by line as the host calculates them (every output line
// into a line of its own), beside a hand-written loop of the same
// computation on plain doubles in the same run. Two shapes of market: one
// stock of many bars, and many stocks of 1000 bars (each one a slice of
// the same long close series, so the run needs no more memory).
//
// The close series is fed by the benchmark itself (lent to the evaluator
// as a data source lends its arrays); a stand-in data source gives the
// routines their bar count.
#include "tools/bench/SeriesBench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "builtins/BuiltinTable.h"
#include "formula/CalcContext.h"
#include "formula/Evaluator.h"
#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/FunExpresion.h"
#include "formula/SeriesValue.h"
#include "formula/Values.h"
#include "tools/formula-calc/CalcEngine.h"

namespace {

constexpr double ND = kNoData;

// The close series of the run and the slice being calculated.
std::vector<SeriesValue> g_close;
std::vector<double> g_closeValues;
const SeriesValue* g_pStock = nullptr;
int g_nStockBars = 0;

SeriesValue* LendClose(SeriesValue* pResult, CExpression*, ParamList*, CalcContext* pContext, int*)
{
    if (pContext->TestFlag(kCalcOneBar)) {
        pResult->value = (pContext->bar >= 0 && pContext->bar < g_nStockBars) ? g_pStock[pContext->bar].value : ND;
        return pResult;
    }
    pContext->ReleaseSeries();
    pContext->data = const_cast<SeriesValue*>(g_pStock);
    pContext->count = g_nStockBars;
    pContext->SetFlag(kCalcBorrowedData);
    pResult->value = kSeries;
    return pResult;
}

// Stands in for the data source: the routines read only its bar count
// (at its place in the host's layout).
struct StandInSource {
    alignas(8) unsigned char bytes[512] = {};
    void SetBars(int32_t n) { std::memcpy(bytes + 92, &n, 4); }
    CZRDataSource* Get() { return reinterpret_cast<CZRDataSource*>(bytes); }
};
StandInSource g_source;

void SelectStock(size_t first, int bars)
{
    g_pStock = g_close.data() + first;
    g_nStockBars = bars;
    g_source.SetBars(bars);
}

void MakeClose(size_t n)
{
    g_close.assign(n, SeriesValue());
    g_closeValues.assign(n, ND);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i);
        const double v = 10.0 + 2.0 * std::sin(t * 0.001) + 0.3 * std::sin(t * 0.05) + 0.05 * std::cos(t * 0.37);
        g_close[i].value = v;
        g_closeValues[i] = v;
    }
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// --- the hand-written loops ------------------------------------------------------------------

inline bool Has(double v)
{
    return v != ND;
}

int FirstValid(const double* x, int n)
{
    int i = 0;
    while (i < n && !Has(x[i]))
        ++i;
    return i;
}

void HandMa(const double* x, int n, int p, double* out)
{
    const int i0 = FirstValid(x, n) + p - 1;
    for (int i = 0; i < n && i < i0; ++i)
        out[i] = ND;
    for (int i = i0; i < n; ++i) {
        double sum = 0.0;
        int valid = 0;
        for (int m = i - p + 1; m <= i; ++m) {
            if (Has(x[m])) {
                sum += x[m];
                ++valid;
            }
        }
        out[i] = valid ? sum / p : ND;
    }
}

void HandEma(const double* x, int n, int k, double* out)
{
    const int f = FirstValid(x, n);
    for (int i = 0; i <= f && i < n; ++i)
        out[i] = ND;
    if (f >= n)
        return;
    const double a = k - 1.0, b = k + 1.0;
    double y = (a * x[f] + 2.0 * x[f]) / b;
    for (int i = f + 1; i < n; ++i) {
        if (Has(x[i])) {
            y = (a * y + 2.0 * x[i]) / b;
            out[i] = y;
        } else {
            out[i] = ND;
        }
    }
}

void HandHhv(const double* x, int n, int p, double* out)
{
    const int f = FirstValid(x, n);
    for (int i = 0; i < f; ++i)
        out[i] = ND;
    for (int i = f; i < n; ++i) {
        double best = -2147483648.0;
        for (int m = p > i ? 0 : i - p + 1; m <= i; ++m)
            if (x[m] != -2147483648.0 && x[m] > best)
                best = x[m];
        out[i] = best != -2147483648.0 ? best : ND;
    }
}

void HandCross(const double* a, const double* b, int n, double* out)
{
    const int s = std::max(FirstValid(a, n), FirstValid(b, n));
    for (int i = 0; i <= s && i < n; ++i)
        out[i] = ND;
    for (int i = s + 1; i < n; ++i) {
        const bool ok = Has(a[i - 1]) && Has(a[i]) && Has(b[i - 1]) && Has(b[i]);
        out[i] = ok ? ((a[i - 1] < b[i - 1] && a[i] > b[i]) ? 1.0 : 0.0) : ND;
    }
}

// Every buffer the hand loops write, reused between calculations.
struct HandBuffers {
    std::vector<double> t[6];
    void Size(int n)
    {
        for (auto& v : t)
            v.resize(static_cast<size_t>(n));
    }
};

// --- the cases ---------------------------------------------------------------------------------

struct Case {
    const char* text;
    // Computes every line into b and returns the line compared with the
    // formula's last line.
    std::function<const double*(const double* c, int n, HandBuffers& b)> hand;
};

const Case kCases[] = {
    {"X: MA(C,5);",
     [](const double* c, int n, HandBuffers& b) {
         HandMa(c, n, 5, b.t[0].data());
         return b.t[0].data();
     }},
    {"X: EMA(C,12);",
     [](const double* c, int n, HandBuffers& b) {
         HandEma(c, n, 12, b.t[0].data());
         return b.t[0].data();
     }},
    {"X: HHV(C,10);",
     [](const double* c, int n, HandBuffers& b) {
         HandHhv(c, n, 10, b.t[0].data());
         return b.t[0].data();
     }},
    {"X: CROSS(MA(C,5),MA(C,10));",
     [](const double* c, int n, HandBuffers& b) {
         HandMa(c, n, 5, b.t[0].data());
         HandMa(c, n, 10, b.t[1].data());
         HandCross(b.t[0].data(), b.t[1].data(), n, b.t[2].data());
         return b.t[2].data();
     }},
    {"DIF: EMA(CLOSE,12)-EMA(CLOSE,26); DEA: EMA(DIF,9); MACD: 2*(DIF-DEA);",
     [](const double* c, int n, HandBuffers& b) {
         double* e12 = b.t[0].data();
         double* e26 = b.t[1].data();
         double* dif = b.t[2].data();
         double* dea = b.t[3].data();
         double* macd = b.t[4].data();
         HandEma(c, n, 12, e12);
         HandEma(c, n, 26, e26);
         for (int i = 0; i < n; ++i)
             dif[i] = Has(e12[i]) && Has(e26[i]) ? e12[i] - e26[i] : ND;
         HandEma(dif, n, 9, dea);
         for (int i = 0; i < n; ++i)
             macd[i] = Has(dif[i]) && Has(dea[i]) ? 2.0 * (dif[i] - dea[i]) : ND;
         return static_cast<const double*>(macd);
     }},
};

// The formula of the last line.
CExpression* LastLineFormula(const formula_calc::FormulaSession& session)
{
    const CExprNameMap* pMap = session.Formula() ? session.Formula()->GetVariableMap() : nullptr;
    if (!pMap || pMap->GetOrderCount() == 0)
        return nullptr;
    CObject* pLast = pMap->GetOrderAt(pMap->GetOrderCount() - 1);
    return pLast && pLast->IsKindOf(RUNTIME_CLASS(CValue)) ? static_cast<CValue*>(pLast)->GetFormula() : nullptr;
}

// The last line's series after a calculation: its formula evaluated once
// more (the earlier lines' results are in place).
std::vector<double> LastLine(const formula_calc::FormulaSession& session)
{
    std::vector<double> out;
    CExpression* pLine = LastLineFormula(session);
    if (!pLine)
        return out;
    CalcContext context(0);
    pLine->CalcNode(pLine->GetRoot(), &context);
    for (int i = 0; i < context.count; ++i)
        out.push_back(context.data[i].value);
    return out;
}

bool SameValues(const std::vector<double>& a, const double* b, int n)
{
    if (static_cast<int>(a.size()) != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (!(a[static_cast<size_t>(i)] == b[i] || (std::isnan(a[static_cast<size_t>(i)]) && std::isnan(b[i]))))
            return false;
    return true;
}

// One market shape: `stocks` slices of `bars` bars, `stride` apart,
// calculated `repeats` times by the formula and by hand.
int RunShape(const char* label, int stocks, int bars, size_t stride, long repeats)
{
    std::printf("\n%s: %d stock(s) of %d bars, fastest of %ld round(s)\n", label, stocks, bars, repeats);
    std::printf("%-72s %9s %9s %9s %6s %6s  %s\n", "formula", "calc Mb/s", "tree Mb/s", "hand Mb/s", "calc", "tree",
                "check");
    int failures = 0;
    HandBuffers buffers;
    buffers.Size(bars);
    for (const Case& c : kCases) {
        formula_calc::FormulaSession session;
        if (session.Compile(c.text) != 0) {
            std::printf("%-72s does not compile (error %d)\n", c.text, session.Errors().front().code);
            ++failures;
            continue;
        }
        // In turns, the formula as the host calculates it (every line of
        // each stock) and the hand loop over plain doubles; the fastest
        // round of each counts.
        // The tree alone: the line's formula evaluated into a fresh context
        // (its result series recycled, nothing handed to a line); for a
        // formula of one line only.
        CExpression* pTree = session.Formula() && session.Formula()->GetVariableMap() &&
                                     session.Formula()->GetVariableMap()->GetOrderCount() == 1
                                 ? LastLineFormula(session)
                                 : nullptr;
        double formulaSeconds = 0.0, treeSeconds = 0.0, handSeconds = 0.0;
        volatile double sink = 0.0;
        for (long r = 0; r < repeats; ++r) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int s = 0; s < stocks; ++s) {
                SelectStock(static_cast<size_t>(s) * stride, bars);
                session.CalculateAll();
            }
            const double f = Seconds(std::chrono::steady_clock::now() - t0);
            const auto t1 = std::chrono::steady_clock::now();
            for (int s = 0; s < stocks; ++s) {
                const double* last = c.hand(g_closeValues.data() + static_cast<size_t>(s) * stride, bars, buffers);
                sink = sink + last[bars - 1];
            }
            const double h = Seconds(std::chrono::steady_clock::now() - t1);
            const auto t2 = std::chrono::steady_clock::now();
            for (int s = 0; pTree && s < stocks; ++s) {
                SelectStock(static_cast<size_t>(s) * stride, bars);
                CalcContext context(0);
                pTree->CalcNode(pTree->GetRoot(), &context);
            }
            const double t = Seconds(std::chrono::steady_clock::now() - t2);
            formulaSeconds = r == 0 ? f : std::min(formulaSeconds, f);
            handSeconds = r == 0 ? h : std::min(handSeconds, h);
            treeSeconds = r == 0 ? t : std::min(treeSeconds, t);
        }

        // The same values for the last stock of both.
        const int lastStock = stocks - 1;
        SelectStock(static_cast<size_t>(lastStock) * stride, bars);
        session.CalculateAll();
        const double* expected = c.hand(g_closeValues.data() + static_cast<size_t>(lastStock) * stride, bars, buffers);
        const bool same = SameValues(LastLine(session), expected, bars);

        const double total = static_cast<double>(bars) * stocks;
        auto rate = [&](double seconds) { return seconds > 0.0 ? total / seconds / 1e6 : 0.0; };
        const double handRate = rate(handSeconds);
        auto ratio = [&](double r) { return handRate > 0.0 ? r / handRate : 0.0; };
        if (pTree)
            std::printf("%-72s %9.1f %9.1f %9.1f %6.2f %6.2f  %s\n", c.text, rate(formulaSeconds), rate(treeSeconds),
                        handRate, ratio(rate(formulaSeconds)), ratio(rate(treeSeconds)),
                        same ? "same values" : "VALUES DIFFER");
        else
            std::printf("%-72s %9.1f %9s %9.1f %6.2f %6s  %s\n", c.text, rate(formulaSeconds), "-", handRate,
                        ratio(rate(formulaSeconds)), "-", same ? "same values" : "VALUES DIFFER");
        if (!same)
            ++failures;
    }
    return failures;
}

}  // namespace

int RunSeriesBenchmarks(long repeats)
{
    formula_calc::InitFormulaModule();
    formula_calc::SharedMaps maps;
    CExprNameMap* pFunctions = &maps.Functions();
    RegisterBuiltinFunctions(&pFunctions);
    // The close fields read the benchmark's series.
    for (const char* name : {"C", "CLOSE"}) {
        pFunctions->RemoveAndDelete(name);
        maps.AddFunction(new CFunExpresion(210, name, 0, LendClose));
    }
    constexpr int kLongBars = 1000000;
    constexpr int kStocks = 5000;
    constexpr int kStockBars = 1000;
    constexpr size_t kStride = (kLongBars - kStockBars) / (kStocks - 1);
    MakeClose(kLongBars);
    SetDefaultDataSource(g_source.Get(), 0);
    int failures = RunShape("one stock", 1, kLongBars, 0, repeats);
    failures += RunShape("many stocks", kStocks, kStockBars, kStride, repeats);
    SetDefaultDataSource(nullptr, 0);
    return failures;
}
