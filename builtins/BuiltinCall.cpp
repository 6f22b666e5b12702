#include "builtins/BuiltinCall.h"

#include <cstring>

#include "formula/Expression.h"

namespace {

// The bar count's place in the data source's host layout (a byte-exact
// record shared with the host).
constexpr size_t kDataSourceBarCountOffset = 92;

}  // namespace

int DataSourceBarCount(const CZRDataSource* pSource) noexcept
{
    if (!pSource)
        return 0;
    int32_t n = 0;
    std::memcpy(&n, reinterpret_cast<const BYTE*>(pSource) + kDataSourceBarCountOffset, sizeof n);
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
    static const BuiltinArg s_missing;
    if (i < 0 || i >= kMaxBuiltinArgs)
        return s_missing;
    BuiltinArg& arg = m_args[i];
    if (m_nEvaluated & (1 << i))
        return arg;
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

double BuiltinCall::EvaluateNumber(int i)
{
    CExprNode* pNode = ArgNode(i);
    if (!pNode || !m_pFormula || !m_pContext)
        return kNoData;
    const double d = m_pFormula->CalcNode(pNode, m_pContext);
    double number = ScalarOf(d, m_pContext);
    if (HoldsSeries(m_pContext)) {
        const int bar = m_pContext->bar;
        number = (OneBar() && bar >= 0 && bar < m_pContext->count) ? m_pContext->data[bar].value : kNoData;
    }
    // Whatever the argument left (its own series or one it borrowed) is not
    // this call's result.
    m_pContext->ReleaseSeries();
    m_pContext->flags &= ~kCalcBorrowedData;
    return number;
}

int BuiltinCall::LongestSeries() const noexcept
{
    int n = 0;
    for (int i = 0; i < kMaxBuiltinArgs; ++i)
        if ((m_nEvaluated & (1 << i)) && m_args[i].IsSeries() && m_args[i].count > n)
            n = m_args[i].count;
    return n;
}

bool BuiltinCall::DataAndPeriod(int iData, int iPeriod, const BuiltinArg*& rData, const BuiltinArg*& rPeriod)
{
    const BuiltinArg& x = Evaluate(iData);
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
    return !bRequireBars || (m_pFormula && DataSourceBarCount(pSource) > 0);
}

SeriesValue* BuiltinCall::AllocOutput(int n)
{
    if (!m_pContext || n < 1)
        return nullptr;
    m_pContext->AllocSeries(n, kNoData);
    return m_pContext->count == n ? m_pContext->data : nullptr;
}

SeriesValue* BuiltinCall::ReturnBorrowed(SeriesValue* pData, int nCount) noexcept
{
    if (!m_pContext || !pData || nCount < 1)
        return ReturnNoData();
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
    return ReturnNumber(HoldsSeries(m_pContext) ? kSeries : kNoData);
}

SeriesValue* BuiltinCall::ReturnInvalid() noexcept
{
    if (m_pError)
        *m_pError = 0;
    return ReturnNoData();
}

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
