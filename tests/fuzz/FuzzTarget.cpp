/*
 * Runs one text through compile and calculation, using a few deterministic built-ins, and reports
 * the first property that breaks. A built-in puts a single number in the result's value; a series
 * goes into the calling context's data, with kSeries as the value. A refused call writes 0 through
 * pError and leaves the result untouched. CheckFormulaText installs the built-ins first, then
 * compares two compiles and two calculations. With FM_LIBFUZZER defined, a reported problem
 * becomes an abort.
 */
#include "tests/fuzz/FuzzTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formula/CalcContext.h"
#include "formula/CompileError.h"
#include "formula/Evaluator.h"
#include "formula/ExprNode.h"
#include "formula/Expression.h"
#include "formula/FunExpresion.h"
#include "formula/SeriesValue.h"
#include "tools/formula-calc/CalcEngine.h"

namespace fuzz {
namespace {

using formula_calc::CompileErrorInfo;
using formula_calc::FormulaSession;
using formula_calc::LineResult;

// Values depend only on the series and the bar, so repeated calculations can be compared bit by
// bit. For volume the zero test comes first: bar 35 gives 0, bar 7 no value, bar 8 gives 800.
double BarValue(int series, int i)
{
    switch (series) {
    case 0:  // close: a gap every eleventh bar
        return (i % 11 == 3) ? kNoData : 10.0 + 0.5 * i;
    case 1:
        return 9.0 + 0.25 * i;
    case 2:
        return (i == 0) ? kNoData : 12.0 + i;
    default:  // volume: zeros for the divisions
        return (i % 5 == 0) ? 0.0 : (i % 7 == 0 ? kNoData : 100.0 * i);
    }
}

template <int Series>
SeriesValue* SeriesBuiltin(SeriesValue* pResult, CExpression*, ParamList*, CalcContext* pContext, int*)
{
    if (pContext->TestFlag(kCalcOneBar)) {
        pResult->value = (pContext->bar >= 0 && pContext->bar < kFuzzBars) ? BarValue(Series, pContext->bar) : kNoData;
        return pResult;
    }
    pContext->AllocSeries(kFuzzBars, kNoData);
    // Bounded by the count the context holds after allocating, not by kFuzzBars, so a shorter
    // array is not overrun.
    for (int i = 0; i < pContext->count; ++i)
        pContext->data[i].value = BarValue(Series, i);
    pResult->value = kSeries;
    return pResult;
}

// MA(X, N): the mean of the last N elements of X (N from 1 to 100).
SeriesValue* MovingAverage(SeriesValue* pResult, CExpression* pFormula, ParamList* pArgs, CalcContext* pContext,
                           int* pError)
{
    if (!pFormula || !pArgs || pArgs->GetCount() < 2) {
        *pError = 0;
        return pResult;
    }
    // Each argument gets its own context, so X's series stays readable while the result is
    // allocated in pContext. x must outlive the loop below, because src points to its data.
    CalcContext x(pContext);
    const double dx = pFormula->CalcNode(pArgs->GetAt(0), &x);
    CalcContext n(pContext);
    const double dn = ScalarOf(pFormula->CalcNode(pArgs->GetAt(1), &n), &n);
    // A series or a missing value as N becomes 0 and so fails the range check; a fraction is cut,
    // so 5.9 means 5.
    const int period = HoldsSeries(&n) || IsNoData(dn) ? 0 : TruncateToInt(dn);
    if (period < 1 || period > 100) {
        *pError = 0;
        return pResult;
    }
    if (!HoldsSeries(&x)) {
        pResult->value = ScalarOf(dx, &x);
        return pResult;
    }
    const int count = x.count;
    const SeriesValue* src = x.data;
    pContext->AllocSeries(count, kNoData);
    // The loop below writes up to X's count, so an allocation of another size has to be refused
    // here.
    if (pContext->count != count) {
        *pError = 0;
        return pResult;
    }
    // The first period - 1 elements have no full window and keep kNoData, as does an element whose
    // window holds a gap. In MA(C, 5) bar 3 of C is a gap, so the first value is at bar 8: the
    // mean of 12, 12.5, 13, 13.5 and 14, which is 13.
    for (int i = period - 1; i < count; ++i) {
        double sum = 0.0;
        bool ok = true;
        for (int k = i - period + 1; k <= i && ok; ++k) {
            ok = src[k].HasValue();
            sum += src[k].value;
        }
        if (ok)
            pContext->data[i].value = sum / period;
    }
    pResult->value = kSeries;
    return pResult;
}

// NEG(X): the negated operand, element by element.
SeriesValue* Negate(SeriesValue* pResult, CExpression* pFormula, ParamList* pArgs, CalcContext* pContext, int* pError)
{
    if (!pFormula || !pArgs || pArgs->GetCount() < 1) {
        *pError = 0;
        return pResult;
    }
    CalcContext x(pContext);
    const double dx = ScalarOf(pFormula->CalcNode(pArgs->GetAt(0), &x), &x);
    if (!HoldsSeries(&x)) {
        // The no-value marker is passed on as it is, not negated.
        pResult->value = IsNoData(dx) ? kNoData : -dx;
        return pResult;
    }
    const int count = x.count;
    const SeriesValue* src = x.data;
    pContext->AllocSeries(count, kNoData);
    for (int i = 0; i < pContext->count && i < count; ++i)
        if (src[i].HasValue())
            pContext->data[i].value = -src[i].value;
    pResult->value = kSeries;
    return pResult;
}

// SUMOF(X, ...): the sum of its single-number arguments; no value when one
// of them is a series or has none.
SeriesValue* SumOf(SeriesValue* pResult, CExpression* pFormula, ParamList* pArgs, CalcContext* pContext, int* pError)
{
    if (!pFormula || !pArgs) {
        *pError = 0;
        return pResult;
    }
    double sum = 0.0;
    for (int i = 0; i < pArgs->GetCount(); ++i) {
        // A fresh context per argument keeps an earlier result out of the HoldsSeries test. The
        // first series or missing value ends the call, leaving later arguments unevaluated.
        CalcContext a(pContext);
        const double d = ScalarOf(pFormula->CalcNode(pArgs->GetAt(i), &a), &a);
        if (HoldsSeries(&a) || IsNoData(d)) {
            *pError = 0;
            return pResult;
        }
        sum += d;
    }
    pResult->value = sum;
    return pResult;
}

formula_calc::SharedMaps* g_pMaps = nullptr;

bool SameValue(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Also the key by which the errors of two compiles are compared. Only the three numbers go through
// the buffer; the token is appended outside it, so its length is not limited.
std::string Describe(const CompileErrorInfo& e)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d %d %d ", e.code, e.start, e.end);
    return buffer + e.token;
}

}  // namespace

void InitFuzzEnvironment()
{
    if (g_pMaps)
        return;
    formula_calc::InitFormulaModule();
    g_pMaps = new formula_calc::SharedMaps;  // lives until exit: the module's maps
    g_pMaps->AddFunction(new CFunExpresion(101, "C", 0, SeriesBuiltin<0>));
    g_pMaps->AddFunction(new CFunExpresion(102, "O", 0, SeriesBuiltin<1>));
    g_pMaps->AddFunction(new CFunExpresion(103, "H", 0, SeriesBuiltin<2>));
    g_pMaps->AddFunction(new CFunExpresion(104, "V", 0, SeriesBuiltin<3>));
    g_pMaps->AddFunction(new CFunExpresion(201, "MA", 2, MovingAverage));
    g_pMaps->AddFunction(new CFunExpresion(202, "NEG", 1, Negate));
    auto* pSum = new CFunExpresion(203, "SUMOF", 1, SumOf);
    pSum->AddFlags(kFunctionVariableArgs);
    g_pMaps->AddFunction(pSum);
}

std::string CheckFormulaText(const std::string& text, std::vector<int>* pCodes)
{
    InitFuzzEnvironment();
    // Counts to the first zero byte, unlike text.size(): for the bytes A, B, 0, C positions may
    // reach 2.
    const int length = static_cast<int>(std::strlen(text.c_str()));

    FormulaSession first;
    const int nErrors = first.Compile(text);
    const std::vector<CompileErrorInfo> errors = first.Errors();
    // Filled before the checks, so the caller has the codes even when a property fails.
    if (pCodes) {
        pCodes->clear();
        for (const CompileErrorInfo& e : errors)
            pCodes->push_back(e.code);
    }
    if (nErrors != static_cast<int>(errors.size()))
        return "Compile returned " + std::to_string(nErrors) + " with " + std::to_string(errors.size()) +
               " errors listed";
    for (const CompileErrorInfo& e : errors) {
        // Codes run downward from kCompileErrorNoCode, so kCompileErrorLast is the lower bound.
        if (e.code > kCompileErrorNoCode || e.code < kCompileErrorLast)
            return "unknown error code: " + Describe(e);
        if (e.start < -1 || e.start > length || e.end < -1 || e.end > length)
            return "error position outside the text: " + Describe(e);
    }
    if (errors.empty() && !first.IsCompiled())
        return "no error, but the formula is not compiled";

    {
        // A fresh session, made while the first still exists: a difference means the outcome
        // depends on more than the text.
        FormulaSession second;
        second.Compile(text);
        const std::vector<CompileErrorInfo>& again = second.Errors();
        if (again.size() != errors.size())
            return "a second compile reports " + std::to_string(again.size()) + " errors, the first " +
                   std::to_string(errors.size());
        for (size_t i = 0; i < errors.size(); ++i)
            if (Describe(errors[i]) != Describe(again[i]))
                return "a second compile reports " + Describe(again[i]) + " for " + Describe(errors[i]);
    }

    first.CalculateAll();
    // Copied, because the next CalculateAll runs on the same session. Texts with compile errors
    // are calculated too.
    const std::vector<LineResult> results = first.Results();
    first.CalculateAll();
    const std::vector<LineResult> repeat = first.Results();
    if (results.size() != repeat.size())
        return "a repeated calculation changed the number of lines";
    for (size_t i = 0; i < results.size(); ++i) {
        const LineResult& a = results[i];
        const LineResult& b = repeat[i];
        if (a.count < 0 || a.count > kFuzzBars)
            return "line " + a.name + " has " + std::to_string(a.count) + " elements";
        if (a.name != b.name || a.count != b.count || !SameValue(a.value, b.value))
            return "a repeated calculation changed line " + a.name;
    }
    return std::string();
}

}  // namespace fuzz

#ifdef FM_LIBFUZZER
// libFuzzer entry point (built with clang -fsanitize=fuzzer, see
// cmake/tools.cmake): the input bytes are the formula text.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    // The size is passed because libFuzzer's input is not zero-terminated and may contain zero
    // bytes.
    const std::string problem = fuzz::CheckFormulaText(std::string(reinterpret_cast<const char*>(data), size));
    if (!problem.empty()) {
        std::fprintf(stderr, "formula fuzz: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
#endif
