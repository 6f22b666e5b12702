#include "formula/EvaluatorSeries.h"

#include "formula/Allocators.h"

namespace {

// The pair that made a series: it is only reused, and always freed, through
// that pair.
struct Maker {
    PFN_ALLOC_BY_KIND alloc;
    PFN_FREE_BY_KIND free;
    bool IsCurrent() const noexcept { return alloc == g_pfnAllocByKind && free == g_pfnFreeByKind; }
};

struct KeptSeries {
    SeriesValue* data;
    int count;
    Maker maker;
};

// A series handed out by AcquireSeries and not yet recycled. A series that
// left its context some other way (freed by ReleaseSeries after an
// AllocSeries, taken by the host) leaves a stale record here, which ages
// out; a recycled series whose record aged out is taken to be the current
// pair's.
struct LentSeries {
    SeriesValue* data;
    Maker maker;
};

// Enough kept series for the deepest evaluation of a usual formula; a kept
// series is as long as the bars of one stock, so few are kept.
constexpr int kMaxKept = 4;
constexpr int kMaxLent = 32;

// Plain data (no destructor): each thread evaluates with its own pool.
struct SeriesPool {
    KeptSeries kept[kMaxKept];  // oldest first
    int nKept;
    LentSeries lent[kMaxLent];  // oldest first
    int nLent;
};
thread_local SeriesPool t_pool;

void FreeThrough(const Maker& maker, SeriesValue* data) noexcept
{
    if (maker.free)
        maker.free(data, kAllocKindSeries);
}

void NoteLent(SeriesValue* data, const Maker& maker) noexcept
{
    SeriesPool& pool = t_pool;
    if (pool.nLent == kMaxLent) {
        for (int i = 1; i < kMaxLent; ++i)
            pool.lent[i - 1] = pool.lent[i];
        --pool.nLent;
    }
    pool.lent[pool.nLent++] = {data, maker};
}

// The maker of a lent series, its record removed; the current pair when no
// record is left.
Maker TakeLent(const SeriesValue* data) noexcept
{
    SeriesPool& pool = t_pool;
    for (int i = pool.nLent - 1; i >= 0; --i) {
        if (pool.lent[i].data != data)
            continue;
        const Maker maker = pool.lent[i].maker;
        for (int k = i + 1; k < pool.nLent; ++k)
            pool.lent[k - 1] = pool.lent[k];
        --pool.nLent;
        return maker;
    }
    return {g_pfnAllocByKind, g_pfnFreeByKind};
}

const LentSeries* FindLent(const SeriesValue* data) noexcept
{
    const SeriesPool& pool = t_pool;
    for (int i = pool.nLent - 1; i >= 0; --i)
        if (pool.lent[i].data == data)
            return &pool.lent[i];
    return nullptr;
}

void RemoveKept(int i) noexcept
{
    SeriesPool& pool = t_pool;
    for (int k = i + 1; k < pool.nKept; ++k)
        pool.kept[k - 1] = pool.kept[k];
    --pool.nKept;
}

}  // namespace

SeriesValue* AcquireSeries(CalcContext* pContext, int n)
{
    if (!pContext)
        return nullptr;
    // A recyclable series of that length in the context itself is reused.
    if (n > 0 && n == pContext->count && pContext->data && (pContext->flags & kCalcRecyclable) &&
        !(pContext->flags & kCalcBorrowedData))
        return pContext->data;
    pContext->ReleaseSeries();
    if (n <= 0)
        return nullptr;

    SeriesPool& pool = t_pool;
    SeriesValue* data = nullptr;
    const Maker current{g_pfnAllocByKind, g_pfnFreeByKind};
    for (int i = pool.nKept - 1; i >= 0; --i) {
        if (pool.kept[i].count == n && pool.kept[i].maker.IsCurrent()) {
            data = pool.kept[i].data;
            RemoveKept(i);
            break;
        }
    }
    if (!data) {
        data = static_cast<SeriesValue*>(HostAlloc(n, kAllocKindSeries));
        if (!data)
            return nullptr;
    }
    NoteLent(data, current);
    pContext->flags &= ~kCalcBorrowedData;
    pContext->flags |= kCalcRecyclable;
    pContext->data = data;
    pContext->count = n;
    return data;
}

bool RecycleSeries(CalcContext* pContext) noexcept
{
    if (!pContext || !(pContext->flags & kCalcRecyclable))
        return false;
    pContext->flags &= ~kCalcRecyclable;
    if (!pContext->data || pContext->count <= 0 || (pContext->flags & kCalcBorrowedData))
        return false;
    SeriesPool& pool = t_pool;
    const KeptSeries kept{pContext->data, pContext->count, TakeLent(pContext->data)};
    pContext->data = nullptr;
    pContext->count = 0;
    if (pool.nKept == kMaxKept) {
        FreeThrough(pool.kept[0].maker, pool.kept[0].data);
        RemoveKept(0);
    }
    pool.kept[pool.nKept++] = kept;
    return true;
}

bool TakeRecyclableSeries(CalcContext* pContext, SeriesValue** ppData, int* pCount) noexcept
{
    if (!pContext || !(pContext->flags & kCalcRecyclable) || !pContext->data || pContext->count <= 0 ||
        (pContext->flags & kCalcBorrowedData))
        return false;
    const LentSeries* pLent = FindLent(pContext->data);
    if (!pLent || !pLent->maker.IsCurrent())
        return false;
    TakeLent(pContext->data);
    *ppData = pContext->data;
    *pCount = pContext->count;
    pContext->flags &= ~kCalcRecyclable;
    pContext->data = nullptr;
    pContext->count = 0;
    return true;
}

void FlushSeriesPool() noexcept
{
    SeriesPool& pool = t_pool;
    for (int i = 0; i < pool.nKept; ++i)
        FreeThrough(pool.kept[i].maker, pool.kept[i].data);
    pool.nKept = 0;
}
