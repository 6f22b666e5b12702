// The data source's buffer of 486-byte financial-statement records, with the
// key of the block query whose averages it may hold.
//
// The 12-byte layout lives inside the host's data source object. Records and
// the query record come from the allocator pair current when they are made
// (kind 0), or from the plain heap when none is installed, and go back to the
// allocator that made them even when the pair has been replaced since.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/CString.h"
#include "framework/core/Types.h"

// One statement record of a stock's statement file.
constexpr int kStatementRecordSize = 486;

#pragma pack(push, 1)

// The key of the block query whose result the array holds (48 bytes).
struct QueryKeyRecord {
    int32_t first;
    int32_t second;
    uint8_t reserved[8];
    char name[32];  // at most 31 characters and a zero
};

// The key values that mark an array holding one stock's own statements.
constexpr int32_t kStockQueryKey = -2;

class CStockRecordArray {
public:
    // All fields zero.
    void Init() noexcept;
    // Releases the records (data null, length 0) and resets the query key,
    // so that no cached block result outlives its records.
    void Free() noexcept;
    // Releases the query record and the records.
    void Destroy() noexcept;

    int GetCount() const noexcept { return data ? static_cast<int>(length / kStatementRecordSize) : 0; }
    // The record at byte i * 486, or null outside the records.
    BYTE* GetAt(int i) const noexcept;

    // n <= 0 releases the records. n equal to the length zero-fills them in
    // place. Otherwise new zeroed records of n bytes replace the old ones;
    // false (and no records) when the allocation fails.
    bool Resize(long long nBytes) noexcept;
    // Appends nBytes bytes; the records held stay as they are when the
    // allocation fails (false).
    bool Append(const void* pBytes, long long nBytes) noexcept;

    // Ascending by report date (offset 6, unsigned 32-bit).
    void Sort() noexcept;
    // -1 without records. A negative nFrom is 0, a negative (or too large)
    // nTo the record count (exclusive). bOwnSearch: the first record in
    // [nFrom, nTo) dated at or after the date (nTo when none). Else
    // bGenericSearch: a binary search for a record of exactly that date.
    // Else a linear scan for one. Both exact searches give -1 when none is.
    int FindByDate(int32_t date, int nFrom, int nTo, bool bOwnSearch, bool bGenericSearch) const noexcept;
    // The window [first, end) of the records for a date range: equal dates
    // -1 give the last record, another value of 0 or below all records, a
    // positive date the record of that date (first -1 when none); unequal
    // dates the records from the first dated at or after fromDate (the start
    // when fromDate <= 0) up to, when toDate > fromDate, the first dated at or
    // after toDate.
    void FindRange(int32_t fromDate, int32_t toDate, int& first, int& end) const noexcept;

    // Stores the key (the query record is made when missing; the name keeps
    // at most 31 characters). False when the record cannot be made.
    bool SetQueryKey(int32_t first, int32_t second, const char* pszName) noexcept;
    // The key stored equals the one given. A name the record could not hold
    // whole never matches.
    BOOL IsSameQuery(int32_t first, int32_t second, const char* pszName) const noexcept;
    // The array holds the averaged statements of a block query.
    bool HoldsBlockQuery() const noexcept;
    // The array must be read anew for the code: it has no records, a code is
    // given and differs from the first record's, or the first record is
    // dated before 19710101.
    BOOL IsStale(const CString& code) const noexcept;

    BYTE* data;
    uint32_t length;  // bytes; the record count is length / 486
    QueryKeyRecord* query;
};

#pragma pack(pop)

static_assert(sizeof(QueryKeyRecord) == 48, "query record is 48 bytes");
static_assert(sizeof(CStockRecordArray) == 12, "record array: data, length, query");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(QueryKeyRecord, name) == 16, "query record layout");
static_assert(offsetof(CStockRecordArray, length) == 4 && offsetof(CStockRecordArray, query) == 8,
              "record array layout");
#pragma GCC diagnostic pop

// A record array that initialises itself and destroys its records at the end
// of its scope.
class CScopedRecordArray : public CStockRecordArray {
public:
    CScopedRecordArray() noexcept { Init(); }
    ~CScopedRecordArray() { Destroy(); }
    CScopedRecordArray(const CScopedRecordArray&) = delete;
    CScopedRecordArray& operator=(const CScopedRecordArray&) = delete;
};
