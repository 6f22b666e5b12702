// The allocator pair through which series, attachments and texts cross to the
// host, which keeps them without copying and may free them with its own pair.
//
// Two module globals hold the current pair; both are null at load, and every
// user skips its allocation or release while the matching one is null. The
// module's own pair (AllocByKind/FreeByKind) is installed by the formula
// manager; the host handshake may replace it with the host's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/Arrays.h"
#include "framework/core/Types.h"

// The pair uses the standard C calling convention on both sides of the host
// boundary.
#if defined(_WIN32)
#define FORMULA_CDECL __cdecl
#else
#define FORMULA_CDECL __attribute__((cdecl))
#endif

// Kinds of the pair. A kind above kAllocKindStringCopy allocates and releases
// nothing.
enum : UINT {
    kAllocKindBytes = 0,       // value: byte count; zeroed bytes
    kAllocKindBlock256 = 1,    // value: CPtrArray*; a 256-byte block appended to it
    kAllocKindPtrRecord = 2,   // value: CPtrArray*; a PtrArrayRecord appended to it
    kAllocKindAttachment = 3,  // value: SeriesAttachment* pattern (or null)
    kAllocKindSeries = 4,      // value: element count; SeriesValue array, count in front
    kAllocKindString = 5,      // a new empty CString object
    kAllocKindStringCopy = 6,  // value: CString* (or null); a new CString copying it
};

// value is a count or a pointer, by kind (a 32-bit word on the wire).
typedef void* (FORMULA_CDECL* PFN_ALLOC_BY_KIND)(INT_PTR value, UINT kind);
typedef void(FORMULA_CDECL* PFN_FREE_BY_KIND)(void* p, UINT kind);

// The current pair (null until installed).
extern PFN_ALLOC_BY_KIND g_pfnAllocByKind;
extern PFN_FREE_BY_KIND g_pfnFreeByKind;

// Installs a pair; either function may be null.
void SetAllocatorPair(PFN_ALLOC_BY_KIND pfnAlloc, PFN_FREE_BY_KIND pfnFree) noexcept;

// The module's default pair. Neither ever throws (the host may call them):
// any failure gives null. Kind 4 refuses counts below 1 and counts whose
// block would not fit in 32 bits; kind 0 refuses sizes below 1.
void* FORMULA_CDECL AllocByKind(INT_PTR value, UINT kind);
void FORMULA_CDECL FreeByKind(void* p, UINT kind);

// Allocation and release through the current pair; null / nothing when the
// matching function is not installed.
inline void* HostAlloc(INT_PTR value, UINT kind)
{
    return g_pfnAllocByKind ? g_pfnAllocByKind(value, kind) : nullptr;
}
inline void* HostAlloc(const void* pattern, UINT kind)
{
    return HostAlloc(reinterpret_cast<INT_PTR>(pattern), kind);
}
inline void HostFree(void* p, UINT kind)
{
    if (g_pfnFreeByKind)
        g_pfnFreeByKind(p, kind);
}

// A pointer array that owns its elements: blocks of the C runtime heap, freed
// with the array.
class COwningPtrArray : public CPtrArray {
public:
    COwningPtrArray() = default;
    ~COwningPtrArray() override;
};
static_assert(sizeof(COwningPtrArray) == sizeof(CPtrArray), "same layout as the framework array");

#pragma pack(push, 1)
// The 28-byte record of kind 2.
struct PtrArrayRecord {
    int32_t lead;  // left unset by the allocator
    COwningPtrArray items;
    int32_t tail;  // 0
};
#pragma pack(pop)
static_assert(sizeof(PtrArrayRecord) == 28, "kind-2 record is 28 bytes");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(PtrArrayRecord, items) == 4 && offsetof(PtrArrayRecord, tail) == 24,
              "kind-2 record layout");
#pragma GCC diagnostic pop
