// A test allocator pair: the module's own pair, with every allocation and
// release counted by kind. Installing it also restores the previous pair at
// the end of the scope.
#pragma once

#include <gtest/gtest.h>

#include "formula/Allocators.h"

struct AllocCounts {
    int allocs[8] = {};
    int frees[8] = {};  // non-null pointers only
};

inline AllocCounts& Counts()
{
    static AllocCounts s_counts;
    return s_counts;
}

inline void* FORMULA_CDECL CountingAlloc(INT_PTR value, UINT kind)
{
    void* p = AllocByKind(value, kind);
    if (p && kind < 8)
        ++Counts().allocs[kind];
    return p;
}

inline void FORMULA_CDECL CountingFree(void* p, UINT kind)
{
    if (p && kind < 8)
        ++Counts().frees[kind];
    FreeByKind(p, kind);
}

class ScopedAllocatorPair {
public:
    ScopedAllocatorPair(PFN_ALLOC_BY_KIND pfnAlloc, PFN_FREE_BY_KIND pfnFree)
        : m_oldAlloc(g_pfnAllocByKind), m_oldFree(g_pfnFreeByKind)
    {
        Counts() = AllocCounts();
        SetAllocatorPair(pfnAlloc, pfnFree);
    }
    ~ScopedAllocatorPair() { SetAllocatorPair(m_oldAlloc, m_oldFree); }
    ScopedAllocatorPair(const ScopedAllocatorPair&) = delete;
    ScopedAllocatorPair& operator=(const ScopedAllocatorPair&) = delete;

private:
    PFN_ALLOC_BY_KIND m_oldAlloc;
    PFN_FREE_BY_KIND m_oldFree;
};

// Fixture with the counting pair installed; checks at the end that every
// kind released as much as it allocated.
class CountingPairTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(Counts().allocs[k], Counts().frees[k]) << "kind " << k << " leaked or over-released";
    }
    ScopedAllocatorPair m_pair{&CountingAlloc, &CountingFree};
};
