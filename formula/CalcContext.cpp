/*
 * Manages the series that belongs to a calculation step, and the argument list of a call node. A
 * series is owned, borrowed or recyclable, and ReleaseSeries reads the flags to choose between
 * freeing it, leaving it alone and keeping it for reuse. AllocSeries builds on that: it releases
 * first, then allocates, then fills.
 */
#include "formula/CalcContext.h"

#include "formula/Allocators.h"
#include "formula/EvaluatorSeries.h"
#include "framework/core/Arrays.h"

CalcContext::CalcContext(int nFlags) noexcept
    : bar(0), scalar(0.0), flags(static_cast<uint32_t>(nFlags)), data(nullptr), count(0),
      dataSource(nullptr), extra(nullptr)
{
}

CalcContext::CalcContext(const CalcContext* pParent) noexcept
    : bar(0), scalar(0.0), flags(0), data(nullptr), count(0),
      dataSource(pParent ? pParent->dataSource : nullptr), extra(pParent ? pParent->extra : nullptr)
{
}

CalcContext::~CalcContext()
{
    ReleaseSeries();
}

SeriesValue* CalcContext::ReleaseSeries() noexcept
{
    // Good for comparing only: the memory behind it may be freed or kept for reuse by the time the
    // caller sees it.
    SeriesValue* old = data;
    if (RecycleSeries(this))
        return old;
    if (data && !(flags & kCalcBorrowedData))
        HostFree(data, kAllocKindSeries);
    data = nullptr;
    count = 0;
    return old;
}

void CalcContext::AllocSeries(int n, const SeriesValue& fill)
{
    if (n <= 0) {
        ReleaseSeries();
        return;
    }
    // Borrowed data is never written: the context takes an array of its own.
    if (n != count || !data || (flags & kCalcBorrowedData)) {
        ReleaseSeries();
        // Cleared after the release, which needs the flag to know that the old array must not be
        // freed.
        flags &= ~kCalcBorrowedData;
        data = static_cast<SeriesValue*>(HostAlloc(n, kAllocKindSeries));
        // A failed allocation leaves count 0, so the fill below covers no elements.
        count = data ? n : 0;
    }
    // The caller may give the elements attachments: never recycled.
    flags &= ~kCalcRecyclable;
    FillSeriesValues(data, count, fill.value);
}

ParamList::~ParamList()
{
    delete m_pArray;
}

CExprNode* ParamList::GetAt(int i) const noexcept
{
    if (!m_pArray || i < 0 || i >= m_pArray->GetSize())
        return nullptr;
    return static_cast<CExprNode*>(m_pArray->GetAt(i));
}

int ParamList::GetCount() const noexcept
{
    return m_pArray ? static_cast<int>(m_pArray->GetSize()) : 0;
}

void ParamList::Add(CExprNode* pNode)
{
    if (!pNode)
        return;
    if (!m_pArray)
        m_pArray = new CPtrArray;
    m_pArray->Add(pNode);
}

void ParamList::InsertAt(int i, CExprNode* pNode)
{
    if (!pNode)
        return;
    if (!m_pArray)
        m_pArray = new CPtrArray;
    const int n = static_cast<int>(m_pArray->GetSize());
    // With 3 arguments, i = 7 inserts at 3, the end, and i = -1 at 0.
    m_pArray->InsertAt(i < 0 ? 0 : (i > n ? n : i), pNode);
}
