/*
 * Carries a built-in routine from its raw callback arguments to its result. A routine checks the
 * argument list and data source, evaluates arguments into child contexts held by the call, then
 * writes its output series into the caller's context and returns a marker for it. The caller's
 * context is shared between number evaluation and output, so numbers must be evaluated before the
 * output is begun. Argument series stay in the child contexts, which lets a routine read them
 * while it writes its output.
 */
#include "builtins/BuiltinCall.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "builtins/DataSource.h"
#include "formula/EvaluatorSeries.h"
#include "formula/Expression.h"

int DataSourceBarCount(const CZRDataSource* pSource) noexcept
{
    if (!pSource)
        return 0;
    // The field is read by its place in the layout shared with the host: the
    // default data source is the host's object, built by the host's code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr size_t kOffset = offsetof(CZRDataSource, m_nBarCount);
#pragma GCC diagnostic pop
    // Copying the bytes reads the field without going through the class; a negative count is
    // reported as 0.
    int32_t n = 0;
    std::memcpy(&n, reinterpret_cast<const BYTE*>(pSource) + kOffset, sizeof n);
    return n > 0 ? n : 0;
}

BuiltinCall::BuiltinCall(BUILTIN_PARAMS) noexcept
    : m_pResult(pResult), m_pFormula(pFormula), m_pArgs(pArgs), m_pContext(pContext), m_pError(pError)
{
}

int BuiltinCall::ArgCount() const noexcept
{
    return m_pArgs ? m_pArgs->GetCount() : 0;
}

CExprNode* BuiltinCall::ArgNode(int i) const noexcept
{
    return m_pArgs ? m_pArgs->GetAt(i) : nullptr;
}

bool BuiltinCall::CheckArgs() noexcept
{
    // A missing list and an empty one both count as 0 arguments, so both take the invalid path.
    if (ArgCount() > 0)
        return true;
    ReturnInvalid();
    return false;
}

bool BuiltinCall::HasArgNodes(int n) const noexcept
{
    for (int i = 0; i < n; ++i)
        if (!ArgNode(i))
            return false;
    return true;
}

const BuiltinArg& BuiltinCall::Evaluate(int i)
{
    // An index out of range shares this one empty argument, so the reference returned stays valid
    // and no slot is touched.
    static const BuiltinArg s_missing;
    if (i < 0 || i >= kMaxBuiltinArgs)
        return s_missing;
    BuiltinArg& arg = m_args[i];
    if (m_nEvaluated & (1 << i))
        return arg;
    // The bit is set before the node is looked up, so a missing node is also settled once and
    // later calls return the same empty argument.
    m_nEvaluated |= 1 << i;
    CExprNode* pNode = ArgNode(i);
    if (!pNode || !m_pFormula)
        return arg;
    CalcContext& child = m_children[i];
    child.dataSource = m_pContext ? m_pContext->dataSource : nullptr;
    child.extra = m_pContext ? m_pContext->extra : nullptr;
    const double d = m_pFormula->CalcNode(pNode, &child);
    arg.present = true;
    if (HoldsSeries(&child)) {
        arg.data = child.data;
        arg.count = child.count;
        arg.number = kNoData;
    } else {
        arg.number = ScalarOf(d, &child);
    }
    return arg;
}

// Nothing is cached here: each call calculates the node again. It also empties the caller's
// context at the end, so a call made after BeginOutput or AllocOutput would discard the output.
double BuiltinCall::EvaluateNumber(int i)
{
    CExprNode* pNode = ArgNode(i);
    if (!pNode || !m_pFormula || !m_pContext)
        return kNoData;
    const double d = m_pFormula->CalcNode(pNode, m_pContext);
    double number = ScalarOf(d, m_pContext);
    if (HoldsSeries(m_pContext)) {
        const int bar = m_pContext->bar;
        // A whole-series calculation has no single bar to read, so a series there gives no-data.
        // In per-bar evaluation at bar 7, a series of 5 elements gives no-data as well.
        number = (OneBar() && bar >= 0 && bar < m_pContext->count) ? m_pContext->data[bar].value : kNoData;
    }
    // Whatever the argument left (its own series or one it borrowed) is not
    // this call's result.
    m_pContext->ReleaseSeries();
    // Left set, the flag would mark a series placed here later as one the context does not own.
    m_pContext->flags &= ~kCalcBorrowedData;
    return number;
}

int BuiltinCall::LongestSeries() const noexcept
{
    int n = 0;
    // Arguments not evaluated yet are passed over, so the result depends on which Evaluate calls
    // came before.
    for (int i = 0; i < kMaxBuiltinArgs; ++i)
        if ((m_nEvaluated & (1 << i)) && m_args[i].IsSeries() && m_args[i].count > n)
            n = m_args[i].count;
    return n;
}

bool BuiltinCall::DataAndPeriod(int iData, int iPeriod, const BuiltinArg*& rData, const BuiltinArg*& rPeriod)
{
    const BuiltinArg& x = Evaluate(iData);
    // Both arguments are evaluated even when the first is already a series, because LongestSeries
    // must see the two of them.
    const BuiltinArg& n = Evaluate(iPeriod);
    if (x.IsSeries()) {
        rData = &x;
        rPeriod = &n;
        return true;
    }
    if (n.IsSeries()) {
        rData = &n;
        rPeriod = &x;
        return true;
    }
    return false;
}

const SeriesValue* BuiltinCall::SeriesOf(int i, int n)
{
    const BuiltinArg& arg = Evaluate(i);
    if (!arg.IsSeries())
        return nullptr;
    if (arg.count >= n)
        return arg.data;
    // Reaching this point means Evaluate returned a series, so i is a valid index. The copy lives
    // in the call, and asking again for the same argument may move it.
    std::vector<SeriesValue>& padded = m_padded[i];
    padded.assign(static_cast<size_t>(n), SeriesValue());
    // Only values are copied. With a count of 3 and n of 5, elements 0 to 2 are filled and 3 and 4
    // keep the default without value.
    for (int k = 0; k < arg.count; ++k)
        padded[static_cast<size_t>(k)].value = arg.data[k].value;
    return padded.data();
}

bool BuiltinCall::SingleSeries(const SeriesValue*& rData, int& rCount, bool bRequireBars)
{
    if (!CheckArgs())
        return false;
    // These checks come before Evaluate, so no argument is calculated when the call cannot give a
    // series anyway.
    if (!RequireSource(bRequireBars) || !HasArgNodes(1)) {
        ReturnNoData();
        return false;
    }
    const BuiltinArg& x = Evaluate(0);
    if (!x.IsSeries()) {
        ReturnNoData();
        return false;
    }
    rData = x.data;
    rCount = x.count;
    return true;
}

bool BuiltinCall::SeriesWithPeriod(SeriesPeriod& rArgs)
{
    if (!CheckArgs())
        return false;
    if (!RequireSource(true) || !HasArgNodes(2)) {
        ReturnNoData();
        return false;
    }
    const BuiltinArg* pData = nullptr;
    const BuiltinArg* pPeriod = nullptr;
    if (!DataAndPeriod(0, 1, pData, pPeriod)) {
        ReturnNoData();
        return false;
    }
    const int n = LongestSeries();
    rArgs.n = n;
    // The period is a series only when both arguments are, and then the order is by position. With
    // 100 data elements and 80 periods, n is 100 and the period is padded by 20 elements.
    if (pPeriod->IsSeries()) {
        rArgs.x = SeriesOf(0, n);
        rArgs.period = SeriesOf(1, n);
        return true;
    }
    // The only series also set n, so its data needs no padding.
    rArgs.x = pData->data;
    rArgs.period = nullptr;
    rArgs.number = pPeriod->number;
    if (IsNoData(rArgs.number)) {
        // As a per-bar period without value on every bar.
        ReturnEmptySeries(n);
        return false;
    }
    return true;
}

SeriesValue* BuiltinCall::BeginOutput(int n, int64_t nEmpty)
{
    if (!m_pContext || n < 1)
        return nullptr;
    SeriesValue* out = AcquireSeries(m_pContext, n);
    if (!out)
        return nullptr;
    // nEmpty may lie past the end: a routine whose first value would be at 11 in a series of 10
    // gets lead 10. Elements from lead on may hold old values, since the series is recycled, so
    // the routine must write each of them.
    const int lead = nEmpty <= 0 ? 0 : (nEmpty >= n ? n : static_cast<int>(nEmpty));
    for (int i = 0; i < lead; ++i)
        out[i].value = kNoData;
    return out;
}

SeriesValue* BuiltinCall::ReturnEmptySeries(int n)
{
    // The returned pointer is not needed, because ReturnSeries looks at what the context holds.
    BeginOutput(n, n);
    return ReturnSeries();
}

CZRDataSource* BuiltinCall::Source() const noexcept
{
    return GetCalcDataSource(m_pContext, m_pFormula);
}

CZRDataSource* BuiltinCall::OwnSource() const noexcept
{
    return m_pFormula ? m_pFormula->GetDataSource() : nullptr;
}

bool BuiltinCall::RequireSource(bool bRequireBars) const noexcept
{
    CZRDataSource* pSource = Source();
    if (!pSource)
        return false;
    // The formula is demanded only together with bars; otherwise a source alone is enough.
    return !bRequireBars || (m_pFormula && DataSourceBarCount(pSource) > 0);
}

SeriesValue* BuiltinCall::AllocOutput(int n)
{
    if (!m_pContext || n < 1)
        return nullptr;
    m_pContext->AllocSeries(n, kNoData);
    // The count tells whether the allocation succeeded, as AllocSeries's own outcome is not looked
    // at.
    return m_pContext->count == n ? m_pContext->data : nullptr;
}

SeriesValue* BuiltinCall::ReturnBorrowed(SeriesValue* pData, int nCount) noexcept
{
    if (!m_pContext || !pData || nCount < 1)
        return ReturnNoData();
    // The context's previous series has to go first: afterwards its pointer is overwritten and the
    // flag describes the borrowed data.
    m_pContext->ReleaseSeries();
    m_pContext->SetFlag(kCalcBorrowedData);
    m_pContext->data = pData;
    m_pContext->count = nCount;
    return ReturnNumber(kSeries);
}

SeriesValue* BuiltinCall::ReturnNumber(double d) noexcept
{
    if (!m_pResult)
        return nullptr;
    m_pResult->FreeAttachment();
    m_pResult->value = d;
    return m_pResult;
}

SeriesValue* BuiltinCall::ReturnSeries() noexcept
{
    // The marker alone carries no data; the caller finds the elements in the context, so it is
    // returned only when a series is there.
    return ReturnNumber(HoldsSeries(m_pContext) ? kSeries : kNoData);
}

SeriesValue* BuiltinCall::ReturnInvalid() noexcept
{
    if (m_pError)
        *m_pError = 0;
    return ReturnNoData();
}

// Gives the same outcome as ReturnInvalid, for a routine that makes no BuiltinCall. Either pointer
// may be null.
SeriesValue* BuiltinNotBuilt(SeriesValue* pResult, int* pError) noexcept
{
    if (pError)
        *pError = 0;
    if (pResult) {
        pResult->FreeAttachment();
        pResult->value = kNoData;
    }
    return pResult;
}
