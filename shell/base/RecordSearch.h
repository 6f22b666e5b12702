// Sorting and searching arrays of fixed-size records (statement records,
// bars) by a key at a fixed offset inside each record, on raw memory.
#pragma once

#include <cstdint>

// Key types of CompareRecordKey: 1 and above is a text of at most that many
// bytes; 0 and below -8 compare every pair as equal.
enum : int16_t {
    kKeyDouble = -8,
    kKeyFloat = -7,
    kKeyUInt16 = -6,
    kKeyInt16 = -5,
    kKeyUInt32 = -4,
    kKeyInt32 = -3,
    kKeyUInt32b = -2,
    kKeyInt32b = -1,
};

#pragma pack(push, 1)
struct RecordSearchDesc {
    const void* base;     // the first record
    uint16_t recordSize;  // bytes per record
    uint16_t keyOffset;   // offset of the key inside a record
    int16_t keyType;
    int32_t lo;           // first index of the range
    int32_t hi;           // last index of the range (inclusive)
};
#pragma pack(pop)
static_assert(sizeof(RecordSearchDesc) == 18, "search descriptor is 18 bytes");

// -1, 0 or 1. Numbers: 1 when a > b, 0 when equal, -1 otherwise (a pair of
// floating-point keys that cannot be ordered gives -1). Texts: compared as
// unsigned bytes up to a's first zero byte, then b's, within n bytes (a zero
// at position 0 does not shorten), so a text equals any longer text that
// begins with it.
int CompareRecordKey(const void* a, const void* b, int16_t keyType) noexcept;

// The index of a record whose key equals pKey, or -1 (also for a null
// descriptor or key, an empty range, a negative lo or a record size of 0).
// bAscending: the records are in ascending key order, else descending.
int32_t BinarySearchRecords(const RecordSearchDesc* pDesc, const void* pKey, bool bAscending) noexcept;

// Sorts the records lo to hi in place, ascending by key. The descriptor's lo
// and hi are used as working storage. Nothing happens for a negative lo or a
// record size of 0. The stack stays shallow whatever the input.
void QuickSortRecords(RecordSearchDesc* pDesc) noexcept;
