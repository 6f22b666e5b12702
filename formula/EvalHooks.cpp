// Where the formula record and the value classes meet the compiler
// (Parser.h) and the evaluator (Evaluator.h).
#include "formula/CompileError.h"
#include "formula/Evaluator.h"
#include "formula/Expression.h"
#include "formula/OutputLine.h"
#include "formula/Parser.h"
#include "formula/Values.h"

// --- compiler ---

int CExpression::Compile(LPCSTR text)
{
    ClearCompileErrors();
    SetSourceText(text);
    Parse();
    return GetCompileErrorCount();
}

int CExpression::Recompile()
{
    ClearCompileErrors();
    Parse();
    return GetCompileErrorCount();
}

int CExpression::Parse()
{
    CFormulaParser parser(*this);
    return parser.Run();
}

// --- evaluator ---

int CExpression::CalcRoot(double* pValue, CalcContext* pContext)
{
    if (!m_pRoot)
        return -1;
    const double d = CalcNode(m_pRoot, pContext);
    if (pValue)
        *pValue = d;
    return 0;
}

double CExpValue::GetValue(CalcContext* pContext)
{
    if (IsConditionValue())
        return -1.0;
    double d = kNoData;
    if (CExpression* pFormula = GetCompiledExpression())
        pFormula->CalcRoot(&d, pContext);
    return d;
}

namespace {

void ForgetResult(CExpValue* pValue)
{
    pValue->GetCalcCache()->Clear();
    SetScalarResult(pValue, false, 0.0);
}

// The host calculates a formula's lines in source order, and a name in quotes
// can reach any line, also this one or a later one. So that a line never
// reads what it or a later line left from the previous calculation (a
// different answer every time, and a series the host may have freed), the
// results from this line on are forgotten before it is calculated.
void ForgetFromLine(CExpValue* pLine, CExpression* pFormula)
{
    const CExpression* pParent = pFormula->GetParent();
    const CExprNameMap* pMap = pParent ? pParent->GetVariableMap() : nullptr;
    bool bFound = false;
    for (INT_PTR i = 0, n = pMap ? pMap->GetOrderCount() : 0; i < n; ++i) {
        CObject* pObject = pMap->GetOrderAt(i);
        bFound = bFound || pObject == pLine;
        if (bFound && pObject && pObject->IsKindOf(RUNTIME_CLASS(CExpValue)))
            ForgetResult(static_cast<CExpValue*>(pObject));
    }
    if (!bFound)
        ForgetResult(pLine);
}

}  // namespace

int CExpValue::Calc(OutputLine** ppLine, int nStart, int nEnd, CalcContext* pContext)
{
    CExpression* pFormula = IsConditionValue() ? nullptr : GetFormula();
    if (!pFormula)
        return 0;
    ForgetFromLine(this, pFormula);
    m_cache.m_nStart = nStart;
    m_cache.m_nEnd = nEnd;
    bool bScalar = false;
    double d = kNoData;
    const int nResult = CalcRangeOf(pFormula, ppLine, nStart, nEnd, pContext, &m_cache, &bScalar, &d);
    if (ppLine && *ppLine) {
        const OutputLine* pLine = *ppLine;
        m_cache.m_pSeries = pLine->data;
        // Readers of the cache take its end as the series' length: never
        // more than the line holds.
        if (m_cache.m_nEnd > pLine->count)
            m_cache.m_nEnd = pLine->data ? pLine->count : 0;
    }
    SetScalarResult(this, nResult != 0 && bScalar && !IsNoData(d), d);
    return nResult;
}

int CExpValue::Parse()
{
    CExpression* pFormula = IsConditionValue() ? nullptr : GetFormula();
    return pFormula ? pFormula->Parse() : 0;
}

// An attribute item is a number (a colour, a style); one without value, or a
// series, contributes its bar-0 value or nothing rather than a marker.
double EvaluateLineAttribute(CValue* pItem)
{
    if (!pItem)
        return 0.0;
    CalcContext context(static_cast<int>(kCalcOneBar));
    context.bar = 0;
    double d = pItem->GetValue(&context);
    if (HoldsSeries(&context))
        d = context.data[0].value;
    else
        d = ScalarOf(d, &context);
    return IsNoData(d) ? 0.0 : d;
}
