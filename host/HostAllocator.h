// The sample host's own allocator pair, lent to the module in handshake slots
// 8 and 9. Series, attachments and texts that the module hands over are made
// and released through it, so the host can keep them without copying.
//
// The pair counts every call by kind, so a test can tell whose pair the
// module is using and whether every block it was given came back.
#pragma once

#include "formula/Allocators.h"

void* FORMULA_CDECL SampleHostAllocByKind(INT_PTR value, UINT kind);
void FORMULA_CDECL SampleHostFreeByKind(void* p, UINT kind);

// Calls of the pair since the last reset, by kind (0 to 6; kinds above 6
// are counted in slot 7). Allocations count only when they gave a block,
// releases only for a non-null pointer.
struct HostAllocCounts {
    long allocs[8];
    long frees[8];
    long TotalAllocs() const noexcept;
    long TotalFrees() const noexcept;
};
HostAllocCounts GetHostAllocCounts() noexcept;
void ResetHostAllocCounts() noexcept;
