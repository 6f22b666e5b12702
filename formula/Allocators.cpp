/*
 * Allocates and releases the blocks that pass between the module and its host, with the layout
 * chosen by a kind number. AllocByKind turns each failure into null, and FreeByKind undoes the
 * layout of the kind it is given, so a block must come back with the kind it was made with. A
 * series keeps its element count in front of the returned pointer, and kinds 1 and 2 are also
 * appended to the caller's array. SetAllocatorPair only swaps the two globals and does not touch
 * blocks already handed out.
 */
#include "formula/Allocators.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "formula/SeriesValue.h"
#include "framework/core/CString.h"
#include "framework/core/Exceptions.h"

PFN_ALLOC_BY_KIND g_pfnAllocByKind = nullptr;
PFN_FREE_BY_KIND g_pfnFreeByKind = nullptr;

void SetAllocatorPair(PFN_ALLOC_BY_KIND pfnAlloc, PFN_FREE_BY_KIND pfnFree) noexcept
{
    g_pfnAllocByKind = pfnAlloc;
    g_pfnFreeByKind = pfnFree;
}

COwningPtrArray::~COwningPtrArray()
{
    // Elements are freed as raw malloc blocks without a destructor call, so nothing that needs one
    // may be stored here.
    for (INT_PTR i = 0; i < GetSize(); ++i)
        std::free(GetAt(i));
}

namespace {

// Every block of the pair comes from malloc: the host frees what it keeps
// with its own pair, on the C runtime's shared heap.

void* AllocSeriesBlock(INT_PTR value)
{
    const int32_t count = static_cast<int32_t>(value);
    if (count < 1)
        return nullptr;
    // A SeriesValue is 12 bytes, so 3 elements take 4 + 36 = 40 bytes. The sum is done in 64 bits
    // so that a huge count is refused instead of wrapping round to a small block.
    const uint64_t bytes = sizeof(int32_t) + static_cast<uint64_t>(count) * sizeof(SeriesValue);
    if (bytes > 0xFFFFFFFFu)
        return nullptr;
    void* block = std::malloc(static_cast<size_t>(bytes));
    if (!block)
        return nullptr;
    std::memcpy(block, &count, sizeof count);
    SeriesValue* data = reinterpret_cast<SeriesValue*>(static_cast<char*>(block) + sizeof(int32_t));
    for (int32_t i = 0; i < count; ++i)
        ::new (static_cast<void*>(data + i)) SeriesValue();
    return data;
}

void FreeSeriesBlock(void* p)
{
    // p is the first element, four bytes into the malloc block; free needs the start of the block
    // itself.
    char* block = static_cast<char*>(p) - sizeof(int32_t);
    int32_t count;
    std::memcpy(&count, block, sizeof count);
    SeriesValue* data = static_cast<SeriesValue*>(p);
    for (int32_t i = 0; i < count; ++i)
        data[i].~SeriesValue();
    std::free(block);
}

void* AllocAttachment(INT_PTR value)
{
    // Zeroed because no constructor runs before CopyFrom works on it.
    void* block = std::calloc(1, sizeof(SeriesAttachment));
    if (!block)
        return nullptr;
    SeriesAttachment* att = static_cast<SeriesAttachment*>(block);
    att->CopyFrom(reinterpret_cast<const SeriesAttachment*>(value));
    return att;
}

void* AllocString(const CString* pSource)
{
    void* block = std::malloc(sizeof(CString));
    if (!block)
        return nullptr;
    try {
        return pSource ? ::new (block) CString(*pSource) : ::new (block) CString();
    } catch (...) {
        // A placement new that throws does not release the storage it was given.
        std::free(block);
        throw;
    }
}

void* AllocInto(CPtrArray* pArray, UINT kind)
{
    if (!pArray)
        return nullptr;
    void* block = nullptr;
    if (kind == kAllocKindBlock256) {
        block = std::malloc(256);
    } else if (void* raw = std::malloc(sizeof(PtrArrayRecord))) {
        PtrArrayRecord* rec = static_cast<PtrArrayRecord*>(raw);
        ::new (static_cast<void*>(&rec->items)) COwningPtrArray();
        rec->tail = 0;
        block = rec;
    }
    if (!block)
        return nullptr;
    try {
        pArray->Add(block);
    } catch (...) {
        // The array did not take the block, so it is undone by its own kind, which also destroys
        // the items of a record.
        FreeByKind(block, kind);
        throw;
    }
    return block;
}

}  // namespace

void* FORMULA_CDECL AllocByKind(INT_PTR value, UINT kind)
{
    // Nothing may escape to the host: every failure becomes null.
    try {
        switch (kind) {
        case kAllocKindBytes:
            return value < 1 ? nullptr : std::calloc(1, static_cast<size_t>(value));
        case kAllocKindBlock256:
        case kAllocKindPtrRecord:
            return AllocInto(reinterpret_cast<CPtrArray*>(value), kind);
        case kAllocKindAttachment:
            return AllocAttachment(value);
        case kAllocKindSeries:
            return AllocSeriesBlock(value);
        case kAllocKindString:
            return AllocString(nullptr);
        case kAllocKindStringCopy:
            return AllocString(reinterpret_cast<const CString*>(value));
        default:
            return nullptr;
        }
    } catch (CException* e) {
        // Framework exceptions are thrown by pointer, and whoever swallows one has to delete it.
        e->Delete();
    } catch (...) {
    }
    return nullptr;
}

void FORMULA_CDECL FreeByKind(void* p, UINT kind)
{
    switch (kind) {
    case kAllocKindBytes:
    case kAllocKindBlock256:
        std::free(p);
        break;
    case kAllocKindPtrRecord:
        if (p) {
            PtrArrayRecord* rec = static_cast<PtrArrayRecord*>(p);
            // Frees the blocks held by the array; the record itself came from malloc and goes
            // separately.
            rec->items.~COwningPtrArray();
            std::free(rec);
        }
        break;
    case kAllocKindAttachment:
        if (p) {
            static_cast<SeriesAttachment*>(p)->ReleaseText();
            std::free(p);
        }
        break;
    case kAllocKindSeries:
        if (p)
            FreeSeriesBlock(p);
        break;
    case kAllocKindString:
    case kAllocKindStringCopy:
        if (p) {
            static_cast<CString*>(p)->~CString();
            std::free(p);
        }
        break;
    default:
        break;
    }
}
