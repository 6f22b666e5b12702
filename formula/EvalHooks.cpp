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
    const CCompileScope scope;
    ClearCompileErrors();
    SetSourceText(text);
    Parse();
    return GetCompileErrorCount();
}

int CExpression::Recompile()
{
    const CCompileScope scope;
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
//
// Done naively that walks all later lines for every line. Instead each
// formula whose lines are calculated keeps a mark: no line at or after it
// holds a result. Calculating line k forgets the lines from k up to the
// mark and moves the mark to k + 1, so calculating all lines in order
// forgets nothing twice. Only CExpValue::Calc gives a line a result, so the
// mark stays true as long as the order of the lines stays as it was; when
// the order changes the mark goes back to its end. The line's own position
// is looked for next to the previous one first.
struct LineOrderMark {
    const CExprNameMap* map;
    INT_PTR count;               // the order's length when the mark was set
    const CObject* first;        // its first and last entries then
    const CObject* last;
    INT_PTR cursor;              // the position of the line calculated last
    INT_PTR mark;                // no line at or after it holds a result
};

// Plain data: a few formulas per thread (a line may calculate the lines of
// another formula it refers to), most recently used last.
constexpr int kMaxMarks = 8;
struct LineOrderMarks {
    LineOrderMark marks[kMaxMarks];
    int n;
};
thread_local LineOrderMarks t_marks;
thread_local uint64_t t_nForgotten = 0;

LineOrderMark& MarkFor(const CExprNameMap* pMap)
{
    LineOrderMarks& m = t_marks;
    const INT_PTR count = pMap->GetOrderCount();
    const CObject* first = count ? pMap->GetOrderAt(0) : nullptr;
    const CObject* last = count ? pMap->GetOrderAt(count - 1) : nullptr;
    int found = -1;
    for (int i = m.n - 1; i >= 0 && found < 0; --i)
        if (m.marks[i].map == pMap)
            found = i;
    LineOrderMark mark{pMap, count, first, last, 0, count};
    if (found >= 0) {
        const LineOrderMark& old = m.marks[found];
        if (old.count == count && old.first == first && old.last == last)
            mark = old;
        for (int i = found + 1; i < m.n; ++i)
            m.marks[i - 1] = m.marks[i];
        --m.n;
    } else if (m.n == kMaxMarks) {
        for (int i = 1; i < m.n; ++i)
            m.marks[i - 1] = m.marks[i];
        --m.n;
    }
    m.marks[m.n] = mark;
    return m.marks[m.n++];
}

INT_PTR FindLine(const CExprNameMap* pMap, const LineOrderMark& mark, const CObject* pLine)
{
    const INT_PTR n = pMap->GetOrderCount();
    for (INT_PTR i : {mark.cursor + 1, mark.cursor})
        if (i >= 0 && i < n && pMap->GetOrderAt(i) == pLine)
            return i;
    for (INT_PTR i = 0; i < n; ++i)
        if (pMap->GetOrderAt(i) == pLine)
            return i;
    return -1;
}

void ForgetFromLine(CExpValue* pLine, CExpression* pFormula)
{
    const CExpression* pParent = pFormula->GetParent();
    const CExprNameMap* pMap = pParent ? pParent->GetVariableMap() : nullptr;
    if (!pMap || pMap->GetOrderCount() == 0) {
        ForgetResult(pLine);
        return;
    }
    LineOrderMark& mark = MarkFor(pMap);
    const INT_PTR k = FindLine(pMap, mark, pLine);
    if (k < 0) {
        ForgetResult(pLine);
        return;
    }
    const INT_PTR end = mark.mark;
    mark.cursor = k;
    mark.mark = k;
    for (INT_PTR i = k; i < end && i < pMap->GetOrderCount(); ++i) {
        CObject* pObject = pMap->GetOrderAt(i);
        if (pObject && pObject->IsKindOf(RUNTIME_CLASS(CExpValue))) {
            ForgetResult(static_cast<CExpValue*>(pObject));
            ++t_nForgotten;
        }
    }
}

// After the line's calculation: it may hold a result now (a line it reached
// through a reference too, which has noted itself).
void NoteCalculated(CExpValue* pLine, CExpression* pFormula)
{
    const CExpression* pParent = pFormula->GetParent();
    const CExprNameMap* pMap = pParent ? pParent->GetVariableMap() : nullptr;
    if (!pMap || pMap->GetOrderCount() == 0)
        return;
    LineOrderMark& mark = MarkFor(pMap);
    const INT_PTR k = FindLine(pMap, mark, pLine);
    if (k < 0)
        return;
    mark.cursor = k;
    if (mark.mark < k + 1)
        mark.mark = k + 1;
}

}  // namespace

uint64_t ForgottenLineCount() noexcept
{
    return t_nForgotten;
}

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
    NoteCalculated(this, pFormula);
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
    return IsNoData(d) ? 0.0 : d;
}
