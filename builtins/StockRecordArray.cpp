/*
 * Keeps a growable byte buffer of fixed-size statement records, sorts and searches it by report
 * date, and remembers which block query filled it. Memory passes through AllocBlock and FreeBlock,
 * which share a locked list that pairs a block with its release function. FindRange builds on
 * FindByDate, whose binary searches need the records in ascending date order, so Sort must come
 * first when the source is unordered. Init has to run before any other method, because the rest
 * treat the pointers as valid or null.
 */
#include "builtins/StockRecordArray.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "formula/Allocators.h"
#include "shell/base/RecordSearch.h"

namespace {

constexpr size_t kDateOffset = 6;

// Which release function belongs to each block this unit allocated: the
// pair may change between allocation and release (the handshake replaces
// the module's own pair), and a block must go back to the allocator that
// made it. A block not listed here came from elsewhere and is released
// through the current pair, as it would have been without the list.
struct BlockOwner {
    void* block;
    PFN_FREE_BY_KIND pfnFree;  // null: the plain heap
};

// A local static is built on first use, so the lock and the list are ready even if another unit's
// static object allocates during start-up.
std::mutex& OwnersLock()
{
    static std::mutex s_lock;
    return s_lock;
}

std::vector<BlockOwner>& Owners()
{
    static std::vector<BlockOwner> s_owners;
    return s_owners;
}

void* AllocBlock(size_t nBytes) noexcept
{
    // The upper limit keeps sizes within a signed 32-bit int, which the record arithmetic relies
    // on.
    if (nBytes == 0 || nBytes > 0x7FFFFFFFu)
        return nullptr;
    PFN_FREE_BY_KIND pfnFree = nullptr;
    void* p = nullptr;
    // Both functions must be present: a block from the host's allocator without a matching release
    // function could not be given back.
    if (g_pfnAllocByKind && g_pfnFreeByKind) {
        p = g_pfnAllocByKind(static_cast<INT_PTR>(nBytes), kAllocKindBytes);
        pfnFree = g_pfnFreeByKind;
    } else {
        p = std::malloc(nBytes);
    }
    if (!p)
        return nullptr;
    // The host's kind 0 need not zero its bytes.
    std::memset(p, 0, nBytes);
    // Growing the list can throw, and this function is noexcept. The block is then released at
    // once, so no block leaves here without a listed owner.
    try {
        std::lock_guard<std::mutex> lock(OwnersLock());
        Owners().push_back({p, pfnFree});
    } catch (...) {
        if (pfnFree)
            pfnFree(p, kAllocKindBytes);
        else
            std::free(p);
        return nullptr;
    }
    return p;
}

void FreeBlock(void* p) noexcept
{
    if (!p)
        return;
    bool known = false;
    PFN_FREE_BY_KIND pfnFree = nullptr;
    {
        std::lock_guard<std::mutex> lock(OwnersLock());
        std::vector<BlockOwner>& owners = Owners();
        // The search runs from the newest entry. The order of the list carries no meaning, so the
        // gap is filled with the last entry instead of shifting the rest.
        for (size_t i = owners.size(); i-- > 0;) {
            if (owners[i].block == p) {
                known = true;
                pfnFree = owners[i].pfnFree;
                owners[i] = owners.back();
                owners.pop_back();
                break;
            }
        }
    }
    // The release happens after the entry is gone and the lock is dropped. Once freed, the address
    // may be handed out again and listed by another thread, and a stale entry would then name the
    // wrong owner.
    if (!known)
        pfnFree = g_pfnFreeByKind;
    if (pfnFree)
        pfnFree(p, kAllocKindBytes);
    else
        std::free(p);
}

uint32_t DateAt(const BYTE* pRecord) noexcept
{
    uint32_t d;
    std::memcpy(&d, pRecord + kDateOffset, sizeof d);
    return d;
}

}  // namespace

// Meant for raw storage: it releases nothing, so calling it on an array that holds blocks would
// lose them.
void CStockRecordArray::Init() noexcept
{
    data = nullptr;
    length = 0;
    query = nullptr;
}

void CStockRecordArray::Free() noexcept
{
    FreeBlock(data);
    data = nullptr;
    length = 0;
    // The query block itself is kept and only marked as a stock's own, so a later SetQueryKey can
    // reuse it without allocating.
    if (query) {
        query->first = kStockQueryKey;
        query->second = kStockQueryKey;
        std::memset(query->name, 0, sizeof query->name);
    }
}

void CStockRecordArray::Destroy() noexcept
{
    FreeBlock(query);
    query = nullptr;
    FreeBlock(data);
    data = nullptr;
    length = 0;
}

BYTE* CStockRecordArray::GetAt(int i) const noexcept
{
    // Computed in 64 bits so that a large index cannot wrap into range. A partial record at the
    // end is refused: with a length of 1000, index 1 ends at 972 and is valid, index 2 would end
    // at 1458.
    const long long off = static_cast<long long>(i) * kStatementRecordSize;
    if (!data || off < 0 || off + kStatementRecordSize > static_cast<long long>(length))
        return nullptr;
    return data + off;
}

bool CStockRecordArray::Resize(long long nBytes) noexcept
{
    if (nBytes <= 0) {
        FreeBlock(data);
        data = nullptr;
        length = 0;
        return true;
    }
    if (data && nBytes == static_cast<long long>(length)) {
        std::memset(data, 0, length);
        return true;
    }
    // The old records go before the new block is requested, so both are never held at once, but a
    // failure leaves the array empty. Append makes the opposite choice.
    FreeBlock(data);
    data = nullptr;
    length = 0;
    if (nBytes > 0x7FFFFFFF)
        return false;
    data = static_cast<BYTE*>(AllocBlock(static_cast<size_t>(nBytes)));
    if (!data)
        return false;
    length = static_cast<uint32_t>(nBytes);
    return true;
}

bool CStockRecordArray::Append(const void* pBytes, long long nBytes) noexcept
{
    if (!pBytes || nBytes <= 0)
        return true;
    const long long nOld = data ? static_cast<long long>(length) : 0;
    if (nOld + nBytes > 0x7FFFFFFF)
        return false;
    BYTE* p = static_cast<BYTE*>(AllocBlock(static_cast<size_t>(nOld + nBytes)));
    if (!p)
        return false;
    if (nOld > 0)
        std::memcpy(p, data, static_cast<size_t>(nOld));
    std::memcpy(p + nOld, pBytes, static_cast<size_t>(nBytes));
    // The old block is released only after both copies, so a failed allocation loses nothing and
    // pBytes may even point into the array's own records.
    FreeBlock(data);
    data = p;
    length = static_cast<uint32_t>(nOld + nBytes);
    return true;
}

void CStockRecordArray::Sort() noexcept
{
    const int n = GetCount();
    if (n < 2)
        return;
    // The bounds given to the sort are inclusive, hence n - 1.
    RecordSearchDesc desc = {data, kStatementRecordSize, kDateOffset, kKeyUInt32, 0, n - 1};
    QuickSortRecords(&desc);
}

int CStockRecordArray::FindByDate(int32_t date, int nFrom, int nTo, bool bOwnSearch, bool bGenericSearch) const noexcept
{
    const int n = GetCount();
    if (n <= 0)
        return -1;
    if (nFrom < 0)
        nFrom = 0;
    if (nTo < 0 || nTo > n)
        nTo = n;
    // Dates are compared unsigned, as Sort orders them, so a negative date ranks after all
    // positive ones.
    const uint32_t key = static_cast<uint32_t>(date);
    if (bOwnSearch) {
        // The first record at or after the key, so that a window never
        // starts before its first date nor ends after its last.
        int lo = nFrom < nTo ? nFrom : nTo;
        int hi = nTo;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (DateAt(GetAt(mid)) < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    if (bGenericSearch) {
        if (nFrom >= nTo)
            return -1;
        // nTo is exclusive here but the search takes an inclusive last index. The empty range was
        // answered above, so the last index is not below the first.
        RecordSearchDesc desc = {data, kStatementRecordSize, kDateOffset, kKeyUInt32, nFrom, nTo - 1};
        return BinarySearchRecords(&desc, &key, true);
    }
    for (int i = nFrom; i < nTo; ++i)
        if (DateAt(GetAt(i)) == key)
            return i;
    return -1;
}

void CStockRecordArray::FindRange(int32_t fromDate, int32_t toDate, int& first, int& end) const noexcept
{
    const int n = GetCount();
    first = 0;
    end = n;
    if (fromDate == toDate) {
        if (fromDate == -1) {
            first = n - 1;
        } else if (fromDate > 0) {
            // When no record has the date, first is -1 and end becomes 0, so callers must test
            // first before using it as an index.
            first = FindByDate(fromDate, 0, n, false, true);
            end = first + 1;
        }
        return;
    }
    if (fromDate > 0)
        first = FindByDate(fromDate, 0, n, true, false);
    // The search starts at first, so end cannot fall before it when there are records. The record
    // dated toDate is left out: 20200331 to 20200930 over those two dates and 20200630 gives [0,
    // 2). A toDate below fromDate leaves the window open to the last record.
    if (toDate > fromDate)
        end = FindByDate(toDate, first, n, true, false);
}

bool CStockRecordArray::SetQueryKey(int32_t first, int32_t second, const char* pszName) noexcept
{
    if (!query) {
        query = static_cast<QueryKeyRecord*>(AllocBlock(sizeof(QueryKeyRecord)));
        if (!query)
            return false;
    }
    query->first = first;
    query->second = second;
    std::memset(query->name, 0, sizeof query->name);
    // Copying at most 31 characters into the cleared field keeps the final zero in place.
    if (pszName)
        std::strncpy(query->name, pszName, sizeof query->name - 1);
    return true;
}

BOOL CStockRecordArray::IsSameQuery(int32_t first, int32_t second, const char* pszName) const noexcept
{
    if (!query || query->first != first || query->second != second)
        return FALSE;
    // A null name counts as the empty one, which matches how SetQueryKey stores null.
    const char* name = pszName ? pszName : "";
    if (std::strlen(name) >= sizeof query->name)
        return FALSE;
    return std::strncmp(query->name, name, sizeof query->name) == 0;
}

bool CStockRecordArray::HoldsBlockQuery() const noexcept
{
    return query && query->name[0] != '\0';
}

BOOL CStockRecordArray::IsStale(const CString& code) const noexcept
{
    const BYTE* pFirst = GetAt(0);
    if (!pFirst)
        return TRUE;
    if (!code.IsEmpty()) {
        // The seventh byte stays zero and terminates the code, which fills six bytes in the
        // record. A given code longer than six characters therefore cannot match.
        char own[7] = {};
        std::memcpy(own, pFirst, 6);
        if (std::strcmp(own, code.GetString()) != 0)
            return TRUE;
    }
    int32_t date;
    std::memcpy(&date, pFirst + kDateOffset, sizeof date);
    // Read as signed here, unlike in DateAt, so a date with its top bit set is negative and counts
    // as stale. 19710101 itself is accepted.
    return date < 19710101 ? TRUE : FALSE;
}
