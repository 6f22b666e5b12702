/*
 * Sorts and searches fixed-size records in raw memory, described by a base address, a record size,
 * and the offset and type of the key. Sorting and searching both order keys through
 * CompareRecordKey, so a range sorted here can be searched with bAscending true and the same key
 * settings. The sort changes the descriptor's lo, which has to be set again before a search.
 * Indexes and the key offset are not checked against the real size of the memory; the caller
 * answers for them.
 */
#include "shell/base/RecordSearch.h"

#include <cstring>
#include <vector>

namespace {

template <class T>
int CompareNumbers(const void* a, const void* b) noexcept
{
    T x, y;
    // Copied out because a key may lie at any offset and need not be aligned for T.
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x == y)
        return 0;
    return x > y ? 1 : -1;
}

int CompareTexts(const unsigned char* a, const unsigned char* b, int n) noexcept
{
    int len = n;
    if (const void* z = std::memchr(a, 0, static_cast<size_t>(n))) {
        const int k = static_cast<int>(static_cast<const unsigned char*>(z) - a);
        // A zero in the first position does not shorten the length, otherwise an empty text would
        // equal every other one. As it is, its zero byte sorts before "AB".
        if (k > 0)
            len = k;
    }
    if (const void* z = std::memchr(b, 0, static_cast<size_t>(n))) {
        const int m = static_cast<int>(static_cast<const unsigned char*>(z) - b);
        if (m > 0 && m < len)
            len = m;
    }
    // With n = 4, "AB" padded by zeros against "ABCD" gives len 2, so the two count as equal.
    for (int i = 0; i < len; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

const unsigned char* KeyAt(const RecordSearchDesc& d, int32_t i) noexcept
{
    // The index is widened before the product, which could overflow 32-bit signed arithmetic.
    // Record 3 of size 40 with key offset 8 has its key at byte 128.
    return static_cast<const unsigned char*>(d.base) + static_cast<size_t>(i) * d.recordSize + d.keyOffset;
}

unsigned char* RecordAt(const RecordSearchDesc& d, int32_t i) noexcept
{
    // The descriptor holds a const pointer because searching shares it; for a sort the memory must
    // be writable.
    return const_cast<unsigned char*>(static_cast<const unsigned char*>(d.base)) +
           static_cast<size_t>(i) * d.recordSize;
}

void SwapRecords(const RecordSearchDesc& d, int32_t i, int32_t j, unsigned char* scratch) noexcept
{
    // Besides saving work, this keeps memcpy from getting the same block as source and target,
    // which it does not allow.
    if (i == j)
        return;
    unsigned char* a = RecordAt(d, i);
    unsigned char* b = RecordAt(d, j);
    std::memcpy(scratch, a, d.recordSize);
    std::memcpy(a, b, d.recordSize);
    std::memcpy(b, scratch, d.recordSize);
}

// Puts the pivot (the record at hi) in its place and returns its index:
// records before it are not greater, records after it not less. Each scan
// resumes where it stopped: the records it passed keep their side.
int32_t Partition(const RecordSearchDesc& d, int32_t lo, int32_t hi, unsigned char* scratch) noexcept
{
    // Keys 3 1 4 2 with pivot 2: i stops at 3, j walks back to 1, and the swap gives 1 3 4 2. Then
    // i stops at index 1, where j already is, and the final swap gives 1 2 4 3 with result 1.
    int32_t i = lo;
    int32_t j = hi - 1;
    for (;;) {
        while (i < hi && CompareRecordKey(KeyAt(d, i), KeyAt(d, hi), d.keyType) <= 0)
            ++i;
        if (i >= hi)
            break;  // no key greater than the pivot's
        while (j > i && CompareRecordKey(KeyAt(d, j), KeyAt(d, hi), d.keyType) >= 0)
            --j;
        if (j <= i)
            break;
        SwapRecords(d, i, j, scratch);
    }
    // Here i is either hi itself, which makes the swap a no-op, or a record greater than the
    // pivot, which may go to the end. Records with equal keys can change their order.
    SwapRecords(d, i, hi, scratch);
    return i;
}

// Sorts lo..hi: the shorter part by a call, the longer one by the loop, so
// that the depth stays logarithmic.
void SortRange(const RecordSearchDesc& d, int32_t lo, int32_t hi, unsigned char* scratch) noexcept
{
    while (lo < hi) {
        if (hi == lo + 1) {
            if (CompareRecordKey(KeyAt(d, lo), KeyAt(d, hi), d.keyType) > 0)
                SwapRecords(d, lo, hi, scratch);
            return;
        }
        const int32_t p = Partition(d, lo, hi, scratch);
        // For lo 0, hi 9 and p 2 the call sorts 0 to 1 and the loop goes on with 3 to 9. The
        // called part never holds more than half of the range.
        if (p - lo <= hi - p) {
            SortRange(d, lo, p - 1, scratch);
            lo = p + 1;
        } else {
            SortRange(d, p + 1, hi, scratch);
            hi = p - 1;
        }
    }
}

}  // namespace

int CompareRecordKey(const void* a, const void* b, int16_t keyType) noexcept
{
    switch (keyType) {
    case kKeyDouble: return CompareNumbers<double>(a, b);
    case kKeyFloat: return CompareNumbers<float>(a, b);
    case kKeyUInt16: return CompareNumbers<uint16_t>(a, b);
    case kKeyInt16: return CompareNumbers<int16_t>(a, b);
    case kKeyUInt32:
    case kKeyUInt32b: return CompareNumbers<uint32_t>(a, b);
    case kKeyInt32:
    case kKeyInt32b: return CompareNumbers<int32_t>(a, b);
    default: break;
    }
    // A positive type is the text's maximum length. Any other value left here compares as equal,
    // so a search returns its first probe.
    if (keyType >= 1)
        return CompareTexts(static_cast<const unsigned char*>(a), static_cast<const unsigned char*>(b), keyType);
    return 0;
}

int32_t BinarySearchRecords(const RecordSearchDesc* pDesc, const void* pKey, bool bAscending) noexcept
{
    if (!pDesc || !pKey || !pDesc->base || pDesc->hi < pDesc->lo || pDesc->lo < 0 || pDesc->recordSize == 0)
        return -1;
    int32_t lo = pDesc->lo;
    int32_t hi = pDesc->hi;
    while (lo <= hi) {
        // Summed in 64 bits, since lo + hi can exceed the int32 range.
        const int32_t mid = static_cast<int32_t>((static_cast<int64_t>(lo) + hi) / 2);
        const int c = CompareRecordKey(KeyAt(*pDesc, mid), pKey, pDesc->keyType);
        // Among records with equal keys this returns the one probed first, not the first in order:
        // five equal keys at 0 to 4 give index 2.
        if (c == 0)
            return mid;
        // In descending order a record below the sought key means that the match lies earlier, so
        // the same test then moves hi.
        if ((c < 0) == bAscending)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

void QuickSortRecords(RecordSearchDesc* pDesc) noexcept
{
    if (!pDesc || !pDesc->base || pDesc->lo < 0 || pDesc->lo >= pDesc->hi || pDesc->recordSize == 0)
        return;
    // One record's worth of swap space, allocated once and shared by all levels of the recursion.
    std::vector<unsigned char> scratch;
    try {
        scratch.resize(pDesc->recordSize);
    } catch (...) {
        // Without memory the records stay as they were, and lo is left unchanged.
        return;
    }
    SortRange(*pDesc, pDesc->lo, pDesc->hi, scratch.data());
    // The range is now a single record; a search with this descriptor would look only at the last
    // one unless lo is set again.
    pDesc->lo = pDesc->hi;
}
