#include "host/HostAllocator.h"

#include <atomic>

namespace {

// The trading engine's worker allocates through the pair too.
std::atomic<long> g_allocs[8];
std::atomic<long> g_frees[8];

unsigned Slot(UINT kind) noexcept
{
    return kind <= kAllocKindStringCopy ? kind : 7u;
}

}  // namespace

// The host's copy of the allocation rules is the module's own code linked
// into this program: it allocates from the host's heap, and it never throws.
void* FORMULA_CDECL SampleHostAllocByKind(INT_PTR value, UINT kind)
{
    void* p = AllocByKind(value, kind);
    if (p)
        ++g_allocs[Slot(kind)];
    return p;
}

void FORMULA_CDECL SampleHostFreeByKind(void* p, UINT kind)
{
    if (p)
        ++g_frees[Slot(kind)];
    FreeByKind(p, kind);
}

long HostAllocCounts::TotalAllocs() const noexcept
{
    long n = 0;
    for (long a : allocs)
        n += a;
    return n;
}

long HostAllocCounts::TotalFrees() const noexcept
{
    long n = 0;
    for (long f : frees)
        n += f;
    return n;
}

HostAllocCounts GetHostAllocCounts() noexcept
{
    HostAllocCounts c{};
    for (int i = 0; i < 8; ++i) {
        c.allocs[i] = g_allocs[i];
        c.frees[i] = g_frees[i];
    }
    return c;
}

void ResetHostAllocCounts() noexcept
{
    for (int i = 0; i < 8; ++i) {
        g_allocs[i] = 0;
        g_frees[i] = 0;
    }
}
