// Helpers of the compiler and evaluator tests: a small function map of test
// built-ins, a fixture that installs it with a counting allocator pair, and
// shortcuts to compile a text and read its errors and values.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CountingAllocator.h"
#include "ExprTestSupport.h"
#include "formula/CalcContext.h"
#include "formula/CompileError.h"
#include "formula/Evaluator.h"
#include "formula/Expression.h"
#include "formula/FunExpresion.h"
#include "formula/OutputLine.h"
#include "formula/Values.h"

namespace formulatest {

constexpr double ND = kNoData;

// The bars behind the test built-ins C and O (no-data marker allowed).
inline std::vector<double>& CloseBars()
{
    static std::vector<double> s_bars;
    return s_bars;
}
inline std::vector<double>& OpenBars()
{
    static std::vector<double> s_bars;
    return s_bars;
}
// How often the built-in COUNTED ran.
inline int& CountedCalls()
{
    static int s_n = 0;
    return s_n;
}

// A market field: one bar in per-bar mode, else the whole series.
inline SeriesValue* FieldOf(const std::vector<double>& bars, SeriesValue* pResult, CalcContext* pContext)
{
    if (pContext && pContext->TestFlag(kCalcOneBar)) {
        const int bar = pContext->bar;
        pResult->value = (bar >= 0 && bar < static_cast<int>(bars.size())) ? bars[bar] : ND;
        return pResult;
    }
    pResult->value = ND;
    if (!pContext || bars.empty())
        return pResult;
    pContext->AllocSeries(static_cast<int>(bars.size()), ND);
    if (!pContext->data)
        return pResult;
    for (size_t i = 0; i < bars.size(); ++i)
        pContext->data[i].value = bars[i];
    pResult->value = kSeries;
    return pResult;
}

inline SeriesValue* BuiltinClose(SeriesValue* r, CExpression*, ParamList*, CalcContext* c, int*)
{
    return FieldOf(CloseBars(), r, c);
}
inline SeriesValue* BuiltinOpen(SeriesValue* r, CExpression*, ParamList*, CalcContext* c, int*)
{
    return FieldOf(OpenBars(), r, c);
}
inline SeriesValue* BuiltinColorRed(SeriesValue* r, CExpression*, ParamList*, CalcContext*, int*)
{
    r->value = 255.0;
    return r;
}
inline SeriesValue* BuiltinLineThick2(SeriesValue* r, CExpression*, ParamList*, CalcContext*, int*)
{
    r->value = 2.0;
    return r;
}
// Fills a result but declares the call invalid.
inline SeriesValue* BuiltinInvalid(SeriesValue* r, CExpression*, ParamList*, CalcContext* c, int* pError)
{
    FieldOf(CloseBars(), r, c);
    *pError = 0;
    return r;
}
inline SeriesValue* BuiltinCounted(SeriesValue* r, CExpression*, ParamList*, CalcContext*, int*)
{
    ++CountedCalls();
    r->value = 1.0;
    return r;
}
// A single number without value.
inline SeriesValue* BuiltinNoData(SeriesValue* r, CExpression*, ParamList*, CalcContext*, int*)
{
    r->value = ND;
    return r;
}
// NEG(X): the negated argument, number or series.
inline SeriesValue* BuiltinNeg(SeriesValue* r, CExpression* f, ParamList* args, CalcContext* c, int* pError)
{
    CalcContext child(c);
    const double d = f->CalcNode(args ? args->GetAt(0) : nullptr, &child);
    if (!HoldsSeries(&child)) {
        r->value = IsNoData(d) ? ND : -d;
        return r;
    }
    c->AllocSeries(child.count, ND);
    for (int i = 0; i < child.count && c->data; ++i)
        if (!IsNoData(child.data[i].value))
            c->data[i].value = -child.data[i].value;
    r->value = kSeries;
    return r;
}
// SUM2(A, B): A + B of two numbers.
inline SeriesValue* BuiltinSum2(SeriesValue* r, CExpression* f, ParamList* args, CalcContext* c, int*)
{
    CalcContext a(c), b(c);
    const double x = f->CalcNode(args->GetAt(0), &a);
    const double y = f->CalcNode(args->GetAt(1), &b);
    r->value = (IsNoData(x) || IsNoData(y)) ? ND : x + y;
    return r;
}
// COUNTARGS(...): how many arguments it got (at least one).
inline SeriesValue* BuiltinCountArgs(SeriesValue* r, CExpression*, ParamList* args, CalcContext*, int*)
{
    r->value = args ? args->GetCount() : 0;
    return r;
}

// The fixture: no shared variables, a function map of the test built-ins,
// the counting allocator pair (every kind released as often as allocated),
// and an empty error list.
class FormulaTest : public CountingPairTest {
protected:
    void SetUp() override
    {
        InstallNameMapValueHooks();
        SetDefaultDataSource(nullptr, 0);
        ClearCompileErrors();
        CloseBars() = {10, 11, 12, 13, 14};
        OpenBars() = {1, 2, 3};
        CountedCalls() = 0;
        m_pFunctions = new CExprNameMap;
        AddFunction(210, "C", 0, BuiltinClose);
        AddFunction(216, "O", 0, BuiltinOpen);
        AddFunction(380, "COLORRED", 0, BuiltinColorRed);
        AddFunction(360, "LINETHICK2", 0, BuiltinLineThick2);
        AddFunction(1, "INVALID", 0, BuiltinInvalid);
        AddFunction(2, "COUNTED", 0, BuiltinCounted);
        AddFunction(3, "NEG", 1, BuiltinNeg)->SetHelpText("NEG(X)");
        AddFunction(4, "SUM2", 2, BuiltinSum2);
        CFunExpresion* pVariadic = AddFunction(5, "COUNTARGS", 1, BuiltinCountArgs);
        pVariadic->AddFlags(kFunctionVariableArgs);
        AddFunction(6, "NOIMPL", 0, nullptr);
        AddFunction(7, "NODATA", 0, BuiltinNoData);
        m_pVariables = new CExprNameMap;
        SetSharedNameMaps(nullptr, m_pVariables, m_pFunctions);
    }
    void TearDown() override
    {
        SetSharedNameMaps(nullptr, nullptr, nullptr);
        ClearCompileErrors();
        CExprNameMap::RemoveAll(m_pFunctions, TRUE);
        CExprNameMap::RemoveAll(m_pVariables, TRUE);
        CountingPairTest::TearDown();
    }

    CFunExpresion* AddFunction(uint16_t id, const char* name, int16_t args, BuiltinCallback pfn)
    {
        CFunExpresion* p = new CFunExpresion(id, name, args, pfn);
        m_pFunctions->SetAt(p->GetName(), p);
        return p;
    }

    CExprNameMap* m_pFunctions = nullptr;
    CExprNameMap* m_pVariables = nullptr;
};

struct ErrorRecord {
    int code;
    int start;
    int end;
    std::string token;
    bool operator==(const ErrorRecord& o) const
    {
        return code == o.code && start == o.start && end == o.end && token == o.token;
    }
};
inline std::ostream& operator<<(std::ostream& os, const ErrorRecord& e)
{
    return os << "{" << e.code << ", " << e.start << ", " << e.end << ", \"" << e.token << "\"}";
}

inline std::vector<ErrorRecord> Errors()
{
    std::vector<ErrorRecord> out;
    for (int i = 0; i < GetCompileErrorCount(); ++i) {
        const CExprError* e = GetCompileError(i);
        out.push_back({e->m_nCode, e->m_nStart, e->m_nEnd, e->GetTokenText().GetString()});
    }
    return out;
}

inline std::vector<int> ErrorCodes()
{
    std::vector<int> out;
    for (const ErrorRecord& e : Errors())
        out.push_back(e.code);
    return out;
}

// What a node evaluated to: a number, or the values of its series.
struct Result {
    bool series = false;
    double number = ND;
    std::vector<double> values;
};

inline Result Evaluate(CExpression& f, CExprNode* pNode, CalcContext& context)
{
    Result r;
    const double d = f.CalcNode(pNode, &context);
    if (HoldsSeries(&context)) {
        r.series = true;
        for (int i = 0; i < context.count; ++i)
            r.values.push_back(context.data[i].value);
    } else {
        r.number = d;
    }
    return r;
}

// The root of a compiled formula over the whole series.
inline Result EvaluateRoot(CExpression& f)
{
    CalcContext context(0);
    return Evaluate(f, f.GetRoot(), context);
}

// Compiles a text that must compile and returns its root's value.
inline Result Value(const char* text)
{
    CExpression f;
    const int n = f.Compile(text);
    EXPECT_EQ(n, 0) << text;
    return EvaluateRoot(f);
}

inline bool SameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < 1e-12 * std::fmax(1.0, std::fabs(b));
}

inline CValue* Variable(const CExpression& f, const char* name)
{
    CObject* p = nullptr;
    return (f.GetVariableMap() && f.GetVariableMap()->Lookup(name, p)) ? static_cast<CValue*>(p) : nullptr;
}

// The names of a formula's variables in definition order.
inline std::vector<std::string> VariableNames(const CExpression& f)
{
    std::vector<std::string> out;
    const CExprNameMap* pMap = f.GetVariableMap();
    for (INT_PTR i = 0; pMap && i < pMap->GetOrderCount(); ++i)
        out.push_back(pMap->FindName(pMap->GetOrderAt(i)).GetString());
    return out;
}

// One calculated line: its series (if any) or single number.
struct LineResult {
    std::string name;
    Result result;
};

// Calculates every line of a compiled formula in source order, as the host
// does (each line kept until all are calculated, since later lines read the
// series of earlier ones), and reads each line's series or single number.
// The caches are emptied before the lines go.
inline std::vector<LineResult> CalculateLines(const CExpression& f)
{
    std::vector<LineResult> out;
    const CExprNameMap* pMap = f.GetVariableMap();
    const INT_PTR n = pMap ? pMap->GetOrderCount() : 0;
    std::vector<OutputLine> lines(static_cast<size_t>(n));
    for (INT_PTR i = 0; i < n; ++i) {
        CValue* pValue = static_cast<CValue*>(pMap->GetOrderAt(i));
        OutputLine& line = lines[static_cast<size_t>(i)];
        OutputLine* pLine = &line;
        pValue->Calc(&pLine, 0, 0, nullptr);
        LineResult lr;
        lr.name = pMap->FindName(pValue).GetString();
        if (line.data) {
            lr.result.series = true;
            for (int k = 0; k < line.count; ++k)
                lr.result.values.push_back(line.data[k].value);
        } else {
            GetScalarResult(pValue, lr.result.number);
        }
        out.push_back(lr);
    }
    for (INT_PTR i = 0; i < n; ++i)
        if (CExpValue* pValue = DYNAMIC_DOWNCAST(CExpValue, pMap->GetOrderAt(i)))
            pValue->GetCalcCache()->Clear();
    return out;
}

}  // namespace formulatest
