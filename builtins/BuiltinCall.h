// The callback contract of the built-in functions, as one small layer that
// every routine is written on.
//
// A routine has the BuiltinCallback signature (formula/FunExpresion.h) and
// is reached only through CFunExpresion::Calc, which passes a fresh result
// element and an error word of -1. The routine either returns one number in
// the element (a constant, a per-bar value, a finance figure) or leaves a
// whole series in the caller's context and returns the series marker. It
// sets the error word to 0 or more only to declare the call invalid: the
// evaluator then takes the no-data marker whatever the element holds.
//
// A routine starts by making a BuiltinCall from its own arguments and then
// asks it for what it needs:
//
//     SeriesValue* BuiltinNot(BUILTIN_PARAMS)
//     {
//         BuiltinCall call(BUILTIN_ARGS);
//         if (!call.CheckArgs() || !call.RequireSource(true) || !call.HasArgNodes(1))
//             return call.ReturnNoData();      // CheckArgs already made it invalid
//         const BuiltinArg& x = call.Evaluate(0);
//         if (!x.IsSeries())
//             return call.ReturnNoData();
//         SeriesValue* out = call.AllocOutput(x.count);
//         ...
//         return call.ReturnSeries();
//     }
//
// The argument contexts live in the BuiltinCall and are released with it,
// before the routine returns. Periods and offsets become integers with
// TruncateToInt (formula/Expression.h): toward zero, saturating, NaN 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "formula/CalcContext.h"
#include "formula/Evaluator.h"
#include "formula/Expression.h"
#include "formula/FunExpresion.h"
#include "formula/SeriesValue.h"
#include "framework/core/Types.h"

class CExpression;
class CExprNode;
class CZRDataSource;
class ParamList;

// The parameter list of every routine, and the same names passed on.
#define BUILTIN_PARAMS \
    SeriesValue *pResult, CExpression *pFormula, ParamList *pArgs, CalcContext *pContext, int *pError
#define BUILTIN_ARGS pResult, pFormula, pArgs, pContext, pError

// The most arguments a built-in of the table takes (DRAWLINE, STICKLINE).
constexpr int kMaxBuiltinArgs = 5;

// One argument after evaluation into its own child context: a number, or a
// series left in that context (valid until the BuiltinCall goes).
struct BuiltinArg {
    bool present = false;        // the node exists and was evaluated
    double number = kNoData;     // the scalar result; no-data when it produced a series
    const SeriesValue* data = nullptr;
    int count = 0;

    bool IsSeries() const noexcept { return data != nullptr && count > 0; }
    // Element i of the series, or the number for every i (a number stands
    // for every bar); no-data outside the series.
    double At(int i) const noexcept
    {
        if (!IsSeries())
            return number;
        return (i >= 0 && i < count) ? data[i].value : kNoData;
    }
};

// Whether an element value is a value (not the no-data marker).
inline bool HasData(double v) noexcept
{
    return v != kNoData;
}

// The sum of the elements of x[j..i] that have a value, and their number
// in rValid; a window with j below 0 (its bars are not there yet) is empty.
// j is at most i + 1.
inline double WindowSum(const SeriesValue* x, int64_t j, int i, int& rValid) noexcept
{
    double sum = 0.0;
    int valid = 0;
    for (int m = j < 0 ? i + 1 : static_cast<int>(j); m <= i; ++m) {
        const double v = x[m].value;
        if (HasData(v)) {
            sum += v;
            ++valid;
        }
    }
    rValid = valid;
    return sum;
}

// The window of a number period P of MA, SUM and COUNT: a P of 1 or less
// (NaN too) counts as 1. The first bar with a window is the first valid
// index f plus P - 1, truncated; bar i's window runs from i - (P - 1),
// truncated, to i (P elements for a whole P). From the first bar on, that
// start is i - lag with lag = P - 1 rounded up (or 0 where that is below
// 0), so the bars need no truncation of their own.
struct NumberWindow {
    double period;
    double h;     // P - 1
    int64_t lag;  // h rounded up

    explicit NumberWindow(double p) noexcept
        : period(p > 1.0 ? p : 1.0), h(period - 1.0), lag(TruncateToInt(std::ceil(h)))
    {
    }
    int64_t FirstBar(int f) const noexcept { return TruncateToInt(static_cast<double>(f) + h); }
    // For bars from FirstBar on.
    int64_t Start(int64_t i) const noexcept { return i > lag ? i - lag : 0; }
};

// What a routine of a data series and a period works on, by position
// (MA(5, C) computes as MA(C, 5)): with two series the second is the period
// of each bar; with one series the other argument's number is the period.
// Both series are n elements long (a shorter one reads as no-data past its
// end).
struct SeriesPeriod {
    const SeriesValue* x = nullptr;       // the data
    const SeriesValue* period = nullptr;  // the per-bar period; null for a number period
    double number = 0.0;                  // the number period (has a value)
    int n = 0;

    bool PerBar() const noexcept { return period != nullptr; }
};

// The number of bars of a data source (the host's bar count of its last
// bar request); 0 for none.
int DataSourceBarCount(const CZRDataSource* pSource) noexcept;

class BuiltinCall {
public:
    BuiltinCall(BUILTIN_PARAMS) noexcept;
    ~BuiltinCall() = default;
    BuiltinCall(const BuiltinCall&) = delete;
    BuiltinCall& operator=(const BuiltinCall&) = delete;

    CExpression* Formula() const noexcept { return m_pFormula; }
    CalcContext* Context() const noexcept { return m_pContext; }
    ParamList* Args() const noexcept { return m_pArgs; }
    SeriesValue* Result() const noexcept { return m_pResult; }
    int* ErrorWord() const noexcept { return m_pError; }

    // Per-bar evaluation (context flag 4) and its bar index.
    bool OneBar() const noexcept { return m_pContext && m_pContext->TestFlag(kCalcOneBar); }
    int Bar() const noexcept { return m_pContext ? m_pContext->bar : 0; }

    // --- arguments ---
    // Entries of the argument list; 0 without one.
    int ArgCount() const noexcept;
    // Argument node i, or null.
    CExprNode* ArgNode(int i) const noexcept;
    // The argument check every routine with arguments starts with: false,
    // with the no-data marker as result and the error word at 0 (the call
    // is invalid), when the list is missing or empty.
    bool CheckArgs() noexcept;
    // Whether argument nodes 0 to n-1 are all present (a shorter list leaves
    // the error word as it is).
    bool HasArgNodes(int n) const noexcept;
    // Evaluates argument i into its own child context (the caller's data
    // source and extra word, never its flags: a whole series) once; later
    // calls give the same result. Not present for a missing node, an index
    // of kMaxBuiltinArgs or more, or without a formula.
    const BuiltinArg& Evaluate(int i);
    // Evaluates argument i as a number directly in the caller's context. In
    // per-bar evaluation a series left there is read at the bar (no-data
    // outside it); in any case the caller's context holds no series
    // afterwards. No-data for a missing node or without a formula.
    double EvaluateNumber(int i);
    // The longest series among the arguments evaluated so far; 0 when none
    // produced one.
    int LongestSeries() const noexcept;
    // Data and period of a routine of the form (X, N), from arguments
    // iData and iPeriod (evaluated here when they were not yet): with both
    // series, X is the data and N the per-bar period; with exactly one
    // series, that one is the data and the other argument's number the
    // period, whichever position each has (MA(5, C) computes as MA(C, 5)).
    // False (nothing set) when neither produced a series.
    bool DataAndPeriod(int iData, int iPeriod, const BuiltinArg*& rData, const BuiltinArg*& rPeriod);

    // --- the common rules of the series built-ins ---
    // Argument i's series as n elements (n at least its count): its own
    // elements, or a copy whose elements past its end have no value. Null
    // when the argument produced no series.
    const SeriesValue* SeriesOf(int i, int n);
    // The one series argument of NOT, BARSCOUNT and their kin: the argument
    // check, a data source with bars (bRequireBars) or any (else), the node,
    // a series. False when the routine has no value; the result is then set.
    bool SingleSeries(const SeriesValue*& rData, int& rCount, bool bRequireBars = true);
    // The data series and period of a two-argument routine: the argument
    // check, a data source with bars, both nodes, at least one series. A
    // number period without value gives a series without values. False when
    // the routine is done; the result is then set.
    bool SeriesWithPeriod(SeriesPeriod& rArgs);
    // The caller's context series of n elements for a routine that writes
    // every element from nEmpty on itself (values only; the elements before
    // nEmpty are set to no-data here). The series is recycled between
    // calculations. Null for n below 1 or when nothing could be allocated.
    SeriesValue* BeginOutput(int n, int64_t nEmpty);
    // A series of n elements without any value, as the call's result.
    SeriesValue* ReturnEmptySeries(int n);

    // --- data source ---
    // The call's data source: the context's, else the formula's other-stock
    // source, else the default one (GetCalcDataSource).
    CZRDataSource* Source() const noexcept;
    // The formula's own data source only (the interval and block names).
    CZRDataSource* OwnSource() const noexcept;
    // Bar count of Source(); 0 without one.
    int BarCount() const noexcept { return DataSourceBarCount(Source()); }
    // The data-source check: a source must exist and, with bRequireBars, a
    // formula and a bar count above 0 too. Nothing else is changed.
    bool RequireSource(bool bRequireBars) const noexcept;

    // --- result ---
    // The caller's context series of n elements, every value the no-data
    // marker (owned by the context, host kind 4); null for n below 1 or
    // when nothing could be allocated (the routine then returns no-data).
    SeriesValue* AllocOutput(int n);
    // Points the caller's context at a series it does not own (flag 0x10000:
    // never written or released there) and returns the series marker; no-data
    // for null data or a count below 1.
    SeriesValue* ReturnBorrowed(SeriesValue* pData, int nCount) noexcept;
    // A single number without attachment.
    SeriesValue* ReturnNumber(double d) noexcept;
    SeriesValue* ReturnNoData() noexcept { return ReturnNumber(kNoData); }
    // The series marker for the series left in the caller's context; no-data
    // when the context holds none.
    SeriesValue* ReturnSeries() noexcept;
    // The call is invalid: no-data and the error word at 0.
    SeriesValue* ReturnInvalid() noexcept;

private:
    SeriesValue* m_pResult;
    CExpression* m_pFormula;
    ParamList* m_pArgs;
    CalcContext* m_pContext;
    int* m_pError;
    int m_nEvaluated = 0;  // bit i: argument i was evaluated
    BuiltinArg m_args[kMaxBuiltinArgs];
    CalcContext m_children[kMaxBuiltinArgs];
    std::vector<SeriesValue> m_padded[kMaxBuiltinArgs];  // SeriesOf of a shorter series
};

// The body of every routine whose family is not built yet: the call gives
// no-data with the error word at 0.
SeriesValue* BuiltinNotBuilt(SeriesValue* pResult, int* pError) noexcept;
