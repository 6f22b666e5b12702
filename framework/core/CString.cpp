/*
 * Implements a copy-on-write string of code page 936 bytes whose header sits just in front of the
 * characters. Reads go straight to the shared buffer, while editing methods first make the buffer
 * the string's own through PrepareWrite, or fill a fresh one from AllocData and hand it over with
 * TakeBuffer. The reference count steers this: a positive count is shared and counted, the locked
 * mark ties a buffer to one owner, and the static mark stands for the empty text. Searches, trims
 * and character edits walk from the start of the text one character at a time, since a byte's role
 * as lead or trail byte follows from what precedes it. An edit that moves the text makes pointers
 * taken earlier stale.
 */
#include "framework/core/CString.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "framework/core/Cp936.h"

// The C99 formatter of each lane: MinGW's own (not the system DLL's, whose
// %e writes three exponent digits), so that both lanes format alike.
#ifdef __MINGW32__
#define CSTRING_VSNPRINTF __mingw_vsnprintf
#else
#define CSTRING_VSNPRINTF vsnprintf
#endif

// Constant initialisation makes this buffer ready before any dynamic initialiser runs, so global
// strings in other source files can point at it during start-up.
constinit CString::Nil CString::s_nil = {{0, 0, CString::kStaticRefs}, {0, 0, 0, 0}};

namespace {

// The acquire load pairs with the release half of the decrement in ReleaseData: an owner that sees
// a count of 1 also sees what former owners did to the buffer before letting go.
long LoadRefs(const CStringData* p) noexcept { return __atomic_load_n(&p->nRefs, __ATOMIC_ACQUIRE); }

int LengthOf(const char* psz) noexcept
{
    if (psz == nullptr)
        return 0;
    const size_t n = strlen(psz);
    // The limit is tested while the length is still a size_t, before narrowing to int could turn
    // it negative.
    if (n > static_cast<size_t>(CString::kMaxLength))
        AfxThrowMemoryException();
    return static_cast<int>(n);
}

bool IsSingleByteChar(char ch) noexcept { return !IsLeadByte936(static_cast<unsigned char>(ch)); }

// Whether the character [pch, pch + n) is one of the characters of the
// NUL-terminated set.
bool InCharSet(const char* pszSet, const char* pch, int n) noexcept
{
    // A null set holds no characters, so SpanIncluding yields an empty string, SpanExcluding the
    // whole text and FindOneOf -1.
    if (pszSet == nullptr)
        return false;
    const char* const end = pszSet + strlen(pszSet);
    for (const char* p = pszSet; p < end;) {
        // The set is stepped through by whole characters and the lengths must agree, so the trail
        // byte of a two-byte member cannot match a single-byte character of equal value.
        const int len = CharLength936(p, end);
        if (len == n && memcmp(p, pch, n) == 0)
            return true;
        p += len;
    }
    return false;
}

bool IsAsciiSpace(char ch) noexcept
{
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
}

// A predicate over one character (pointer, byte length) of the text.
struct SpaceTarget {
    bool operator()(const char* p, int n) const noexcept { return n == 1 && IsAsciiSpace(*p); }
};
struct CharTarget {
    char ch;
    bool operator()(const char* p, int n) const noexcept { return n == 1 && *p == ch && IsSingleByteChar(ch); }
};
struct SetTarget {
    const char* set;
    bool operator()(const char* p, int n) const noexcept { return InCharSet(set, p, n); }
};

// Gives the byte length of the leading run of matching characters. The result lies on a character
// boundary, and it equals len when all characters match.
template <class Pred>
int LeadingRun(const char* s, int len, Pred pred) noexcept
{
    const char* const end = s + len;
    const char* p = s;
    while (p < end) {
        const int n = CharLength936(p, end);
        if (!pred(p, n))
            break;
        p += n;
    }
    return static_cast<int>(p - s);
}

// The end of the text without its trailing run of matching characters; the
// walk starts at s because only there are the character boundaries known.
template <class Pred>
int EndWithoutTrailingRun(const char* s, int len, int from, Pred pred) noexcept
{
    const char* const end = s + len;
    const char* p = s + from;
    // If everything from here on matches, keep stays at from and the caller sees an empty range.
    // For " ab " with from 1, keep goes to 2 after a and 3 after b, and the last blank leaves it
    // at 3.
    int keep = from;
    while (p < end) {
        const int n = CharLength936(p, end);
        p += n;
        if (!pred(p - n, n))
            keep = static_cast<int>(p - s);
    }
    return keep;
}

// A pattern whose last byte is a lead byte with nothing after it must match
// at the very end of the text only: elsewhere that byte of the text leads a
// character with the byte that follows it.
bool EndsWithLoneLead(const char* psz, int n) noexcept
{
    if (n == 0)
        return false;
    const char* const end = psz + n;
    const char* p = psz;
    // A step is one or two bytes, so from three or more bytes left the walk cannot jump past the
    // end.
    while (end - p > 2)
        p = NextChar936(p, end);
    // p is now one or two bytes before the end, on a boundary.
    if (end - p == 2 && IsLeadByte936(static_cast<unsigned char>(*p)))
        return false;
    // The last byte starts a character here, because either it stands alone or the byte before it
    // is a complete one. If it is a lead byte, its trail byte is absent.
    return IsLeadByte936(static_cast<unsigned char>(end[-1]));
}

// The offset of the first match of sub[0, m) (m > 0) at a character boundary
// at or after `from`, which must itself be a boundary; -1 when none.
int FindChars(const char* s, int len, const char* sub, int m, int from, bool endOnly) noexcept
{
    const char* const end = s + len;
    // Requiring m bytes before the end keeps memcmp inside the text, and stepping by characters
    // keeps a match from starting on a trail byte.
    for (const char* p = s + from; end - p >= m; p = NextChar936(p, end)) {
        if (*p == *sub && memcmp(p, sub, static_cast<size_t>(m)) == 0 && (!endOnly || end - p == m))
            return static_cast<int>(p - s);
    }
    return -1;
}

}  // namespace

// ---- buffers ----

CStringData* CString::AllocData(int nLength)
{
    // kMaxLength stays 64 below the largest int, so adding the 12-byte header and the NUL to an
    // accepted length cannot overflow.
    if (nLength < 0 || nLength > kMaxLength)
        AfxThrowMemoryException();
    auto* p = static_cast<CStringData*>(malloc(sizeof(CStringData) + static_cast<size_t>(nLength) + 1));
    if (p == nullptr)
        AfxThrowMemoryException();
    // The length is preset to the full request. A caller that fills less has to lower nDataLength
    // and write the NUL itself, as PrepareWrite and Append do.
    p->nDataLength = nLength;
    p->nAllocLength = nLength;
    p->nRefs = 1;
    p->data()[nLength] = '\0';
    return p;
}

void CString::ReleaseData(CStringData* pData) noexcept
{
    const long refs = LoadRefs(pData);
    // A locked buffer has a single owner and no running count, so it is freed outright.
    if (refs == kLockedRefs) {
        free(pData);
    } else if (refs > 0) {
        // The owner that brings the count to zero frees the block. With two sharers the first
        // release leaves 1 and the second reaches 0.
        if (__atomic_sub_fetch(&pData->nRefs, 1, __ATOMIC_ACQ_REL) == 0)
            free(pData);
    }
    // Any other count marks a static buffer (of this binary or another).
}

bool CString::IsUnique() const noexcept
{
    const long refs = LoadRefs(GetData());
    // The static buffer does not qualify, so writers leave it for a new one even when they need no
    // extra room.
    return refs == 1 || refs == kLockedRefs;
}

void CString::TakeBuffer(CStringData* pData) noexcept
{
    // The lock mark has to be read before Release, which may free the old header. A plain store is
    // enough for the new count because no other string can see that buffer yet.
    if (LoadRefs(Data()) == kLockedRefs)
        pData->nRefs = kLockedRefs;
    Release();
    m_pchData = pData->data();
}

void CString::PrepareWrite(int nMinAlloc)
{
    CStringData* old = Data();
    // A minimum of 0 asks merely for an unshared buffer, and then the test passes for any unique
    // one.
    if (IsUnique() && nMinAlloc <= old->nAllocLength)
        return;
    const int len = old->nDataLength;
    // The new buffer is exactly as large as needed, so spare capacity of a shared buffer is lost
    // on detaching. Allocating before anything changes leaves the string intact if this throws.
    CStringData* p = AllocData(nMinAlloc > len ? nMinAlloc : len);
    memcpy(p->data(), m_pchData, static_cast<size_t>(len));
    p->nDataLength = len;
    p->data()[len] = '\0';
    TakeBuffer(p);
}

void CString::AssignCopy(const char* pch, int nLength)
{
    CStringData* d = Data();
    if (IsUnique() && nLength <= d->nAllocLength) {
        memmove(m_pchData, pch, static_cast<size_t>(nLength));  // pch may lie in this buffer
        d->nDataLength = nLength;
        m_pchData[nLength] = '\0';
        return;
    }
    // A locked buffer is unique and has room for zero bytes, so it was handled above and its
    // owner's pointer stays good. Here a shared reference is dropped without allocating.
    if (nLength == 0) {
        Release();
        m_pchData = s_nil.chars;
        return;
    }
    CStringData* p = AllocData(nLength);
    memcpy(p->data(), pch, static_cast<size_t>(nLength));
    // The old buffer may hold pch, so it is given up after the copy.
    TakeBuffer(p);
}

void CString::Append(const char* pch, int nLength)
{
    if (nLength <= 0)
        return;
    CStringData* d = Data();
    const int len = d->nDataLength;
    // Comparing against the remaining room avoids computing len + nLength, which could overflow an
    // int.
    if (nLength > kMaxLength - len)
        AfxThrowMemoryException();
    const int need = len + nLength;
    if (IsUnique() && need <= d->nAllocLength) {
        // The source may be this string's own text, as in s += s.
        memmove(m_pchData + len, pch, static_cast<size_t>(nLength));
        d->nDataLength = need;
        m_pchData[need] = '\0';
        return;
    }
    // Grow by half again so that a run of appends stays linear.
    int cap = need;
    // With 100 bytes in use, adding 1 needs 101 and allocates 150, while adding 80 allocates
    // exactly 180. The first test keeps one and a half times len within kMaxLength.
    if (len <= kMaxLength / 3 * 2 && len + len / 2 > need)
        cap = len + len / 2;
    CStringData* p = AllocData(cap);
    memcpy(p->data(), m_pchData, static_cast<size_t>(len));
    memcpy(p->data() + len, pch, static_cast<size_t>(nLength));  // the old buffer is still alive
    p->nDataLength = need;
    p->data()[need] = '\0';
    TakeBuffer(p);
}

// ---- construction and assignment ----

void CString::CopyUnshared(const CString& src)
{
    // A locked buffer has one owner, so the copy gets its own. A static
    // buffer may be another binary's, which can be unloaded while the copy
    // lives on: the copy takes this binary's empty buffer instead.
    m_pchData = s_nil.chars;
    const CStringData* d = src.GetData();
    // The constructor had copied src's pointer into m_pchData, so the reset above must come first.
    // Otherwise AssignCopy would take src's locked buffer for this string's own.
    if (LoadRefs(d) == kLockedRefs)
        AssignCopy(src.m_pchData, d->nDataLength);
}

CString::CString(const char* psz) : m_pchData(s_nil.chars)
{
    const int n = LengthOf(psz);
    // Null and empty text stay on the static buffer and allocate nothing.
    if (n > 0) {
        CStringData* p = AllocData(n);
        memcpy(p->data(), psz, static_cast<size_t>(n));
        m_pchData = p->data();
    }
}

CString::CString(const char* pch, int nLength) : m_pchData(s_nil.chars)
{
    if (pch != nullptr && nLength > 0) {
        CStringData* p = AllocData(nLength);
        memcpy(p->data(), pch, static_cast<size_t>(nLength));
        m_pchData = p->data();
    }
}

CString::CString(char ch, int nRepeat) : m_pchData(s_nil.chars)
{
    if (nRepeat > 0) {
        CStringData* p = AllocData(nRepeat);
        memset(p->data(), static_cast<unsigned char>(ch), static_cast<size_t>(nRepeat));
        m_pchData = p->data();
    }
}

CString& CString::operator=(const CString& src)
{
    // Covers self-assignment and two strings already sharing a buffer; the count is right as it
    // stands.
    if (m_pchData == src.m_pchData)
        return *this;
    CStringData* d = const_cast<CStringData*>(src.GetData());
    // The source's count picks the route: a positive one is shared unless this side is locked, a
    // locked one is copied by its length, and a static one counts as length 0.
    const long refs = LoadRefs(d);
    if (refs > 0 && LoadRefs(Data()) != kLockedRefs) {
        // Relaxed order is enough for the increment, since src holds a reference that keeps the
        // buffer alive meanwhile.
        __atomic_add_fetch(&d->nRefs, 1, __ATOMIC_RELAXED);
        Release();
        m_pchData = src.m_pchData;
    } else {
        // A locked side never shares: the text is copied.
        AssignCopy(src.m_pchData, refs > 0 || refs == kLockedRefs ? d->nDataLength : 0);
    }
    return *this;
}

CString& CString::operator=(CString&& src) noexcept
{
    // Without this test a self-move would release the text and leave the string empty.
    if (this == &src)
        return *this;
    // The capacity test also upholds noexcept: a locked buffer is unique, so AssignCopy writes in
    // place and does not allocate.
    if (LoadRefs(Data()) == kLockedRefs && src.GetLength() <= GetData()->nAllocLength) {
        // A locked buffer stays this string's (its owner holds the pointer)
        // while the text fits; a longer one replaces it as any growth does.
        AssignCopy(src.m_pchData, src.GetLength());
        return *this;
    }
    // The reference moves over without touching the count. If src was locked, the lock mark
    // travels with its buffer.
    Release();
    m_pchData = src.m_pchData;
    src.m_pchData = s_nil.chars;
    return *this;
}

CString& CString::operator=(const char* psz)
{
    AssignCopy(psz != nullptr ? psz : "", LengthOf(psz));
    return *this;
}

CString& CString::operator=(char ch)
{
    // A '\0' gives a string of length 1 that holds one NUL byte, not an empty string.
    AssignCopy(&ch, 1);
    return *this;
}

void CString::Empty() noexcept
{
    CStringData* d = Data();
    if (LoadRefs(d) == kLockedRefs) {
        // The owner still holds the pointer LockBuffer gave out.
        d->nDataLength = 0;
        m_pchData[0] = '\0';
        return;
    }
    // An unlocked string gives up its capacity here, so GetAllocLength is 0 afterwards.
    Release();
    m_pchData = s_nil.chars;
}

// ---- element access and concatenation ----

void CString::SetAt(int nIndex, char ch)
{
    if (nIndex < 0 || nIndex >= GetLength())
        return;
    // Detaching first keeps other strings that share the buffer unchanged. The index test comes
    // earlier so that an ignored write costs no copy.
    PrepareWrite(0);
    m_pchData[nIndex] = ch;
}

CString& CString::operator+=(const CString& src)
{
    // A locked empty string must keep its buffer, so it takes the Append route instead of sharing.
    if (IsEmpty() && LoadRefs(Data()) != kLockedRefs) {
        *this = src;  // shares the buffer
        return *this;
    }
    Append(src.m_pchData, src.GetLength());
    return *this;
}

CString& CString::operator+=(const char* psz)
{
    // A null psz has length 0, and Append returns before reading the pointer.
    Append(psz, LengthOf(psz));
    return *this;
}

CString& CString::operator+=(char ch)
{
    CStringData* d = Data();
    const int len = d->nDataLength;
    // The capacity leaves out the NUL, so one free byte is enough. With capacity 150 and length
    // 149, ch goes to index 149 and the NUL to index 150, the last byte of the block.
    if (len < d->nAllocLength && IsUnique()) {
        m_pchData[len] = ch;
        m_pchData[len + 1] = '\0';
        d->nDataLength = len + 1;
        return *this;
    }
    Append(&ch, 1);
    return *this;
}

CString CString::Concat(const char* a, int na, const char* b, int nb)
{
    CString r;
    // Both lengths are non-negative, so the subtraction cannot overflow where the sum could.
    if (na > kMaxLength - nb)
        AfxThrowMemoryException();
    if (na + nb == 0)
        return r;
    CStringData* p = AllocData(na + nb);
    // Callers replace a null operand with "", because memcpy must not be given a null pointer even
    // for zero bytes.
    memcpy(p->data(), a, static_cast<size_t>(na));
    memcpy(p->data() + na, b, static_cast<size_t>(nb));
    r.m_pchData = p->data();
    return r;
}

CString operator+(const CString& a, const CString& b)
{
    // When one side is empty the result can share the other side's buffer instead of building a
    // new one.
    if (b.IsEmpty())
        return a;
    if (a.IsEmpty())
        return b;
    return CString::Concat(a.m_pchData, a.GetLength(), b.m_pchData, b.GetLength());
}

CString operator+(const CString& a, const char* b)
{
    return CString::Concat(a.m_pchData, a.GetLength(), b != nullptr ? b : "", LengthOf(b));
}

CString operator+(const char* a, const CString& b)
{
    return CString::Concat(a != nullptr ? a : "", LengthOf(a), b.m_pchData, b.GetLength());
}

CString operator+(const CString& a, char b) { return CString::Concat(a.m_pchData, a.GetLength(), &b, 1); }

CString operator+(char a, const CString& b) { return CString::Concat(&a, 1, b.m_pchData, b.GetLength()); }

// ---- comparison ----

int CString::Compare(const char* psz) const noexcept { return strcmp(m_pchData, psz != nullptr ? psz : ""); }

int CString::CompareNoCase(const char* psz) const noexcept
{
    const auto* a = reinterpret_cast<const unsigned char*>(m_pchData);
    const auto* b = reinterpret_cast<const unsigned char*>(psz != nullptr ? psz : "");
    // While the texts agree their character boundaries agree too (folding
    // keeps a byte below 0x80), so one flag tells trail bytes on both sides.
    bool trail = false;
    for (;; ++a, ++b) {
        unsigned char ca = *a;
        unsigned char cb = *b;
        if (!trail) {
            ca = static_cast<unsigned char>(ToLowerAscii(static_cast<char>(ca)));
            cb = static_cast<unsigned char>(ToLowerAscii(static_cast<char>(cb)));
        }
        // Bytes compare unsigned, so those above 0x7F sort after ASCII.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
        // A lead byte exempts the next byte from folding, and the flag then drops again. After
        // equal lead bytes, trail bytes 'A' and 'a' differ and give -1, while the plain letters
        // compare equal.
        trail = !trail && IsLeadByte936(ca);
    }
}

// ---- extraction ----

CString CString::Left(int nCount) const
{
    if (nCount >= GetLength())
        return *this;
    // A negative nCount gives the empty string through the constructor's length test. The cut is
    // by bytes and can separate a lead byte from its trail byte.
    return CString(m_pchData, nCount);
}

CString CString::Mid(int nFirst) const
{
    if (nFirst < 0)
        nFirst = 0;
    if (nFirst >= GetLength())
        return CString();
    return Mid(nFirst, GetLength() - nFirst);
}

CString CString::Mid(int nFirst, int nCount) const
{
    const int len = GetLength();
    if (nFirst < 0)
        nFirst = 0;
    if (nFirst > len)
        nFirst = len;
    if (nCount < 0)
        nCount = 0;
    // Compared with the bytes left rather than added to nFirst, so a huge nCount cannot overflow.
    // For 5 bytes of text, Mid(3, 100) gets nCount 2.
    if (nCount > len - nFirst)
        nCount = len - nFirst;
    // A request for the whole text returns a copy of the string, which can share the buffer.
    if (nFirst == 0 && nCount == len)
        return *this;
    return CString(m_pchData + nFirst, nCount);
}

CString CString::Right(int nCount) const
{
    const int len = GetLength();
    if (nCount >= len)
        return *this;
    if (nCount <= 0)
        return CString();
    return CString(m_pchData + len - nCount, nCount);
}

CString CString::SpanIncluding(const char* pszCharSet) const
{
    // LeadingRun stops on a character boundary, so Left does not split a two-byte character here.
    return Left(LeadingRun(m_pchData, GetLength(), SetTarget{pszCharSet}));
}

CString CString::SpanExcluding(const char* pszCharSet) const
{
    const SetTarget in{pszCharSet};
    return Left(LeadingRun(m_pchData, GetLength(), [&](const char* p, int n) { return !in(p, n); }));
}

// ---- editing ----

void CString::InsertChars(int nIndex, const char* pch, int nLength)
{
    const int len = GetLength();
    if (nLength <= 0)
        return;
    const auto at = reinterpret_cast<uintptr_t>(pch);
    const auto base = reinterpret_cast<uintptr_t>(m_pchData);
    // The addresses are compared as integers because ordering pointers into unrelated blocks has
    // no defined result.
    if (at >= base && at <= base + static_cast<uintptr_t>(GetData()->nAllocLength)) {
        // The text to insert lies in this buffer, which may move or shift.
        const CString copy(pch, nLength);
        // The copy owns a separate buffer, so the nested call passes the overlap test and goes no
        // deeper.
        InsertChars(nIndex, copy.m_pchData, nLength);
        return;
    }
    if (nLength > kMaxLength - len)
        AfxThrowMemoryException();
    if (nIndex < 0)
        nIndex = 0;
    if (nIndex > len)
        nIndex = len;
    PrepareWrite(len + nLength);
    // The extra byte carries the NUL along. Inserting "XY" at 1 into "abcd" moves "bcd" and its
    // NUL from 1 to 3, then fills 1 and 2 to give "aXYbcd".
    memmove(m_pchData + nIndex + nLength, m_pchData + nIndex, static_cast<size_t>(len - nIndex) + 1);
    memcpy(m_pchData + nIndex, pch, static_cast<size_t>(nLength));
    Data()->nDataLength = len + nLength;
}

int CString::Insert(int nIndex, char ch)
{
    InsertChars(nIndex, &ch, 1);
    return GetLength();
}

int CString::Insert(int nIndex, const char* psz)
{
    InsertChars(nIndex, psz, LengthOf(psz));
    return GetLength();
}

int CString::Delete(int nIndex, int nCount)
{
    const int len = GetLength();
    if (nIndex < 0)
        nIndex = 0;
    // Nothing to delete returns before PrepareWrite, so a shared buffer stays shared. A negative
    // nIndex was raised to 0 without shortening nCount: Delete(-2, 3) removes the first three
    // bytes.
    if (nCount <= 0 || nIndex >= len)
        return len;
    if (nCount > len - nIndex)
        nCount = len - nIndex;
    PrepareWrite(0);
    // Deleting 2 bytes at 1 from "abcdef" moves "def" and the NUL, 4 bytes, from 3 to 1 and leaves
    // "adef".
    memmove(m_pchData + nIndex, m_pchData + nIndex + nCount, static_cast<size_t>(len - nIndex - nCount) + 1);
    Data()->nDataLength = len - nCount;
    return len - nCount;
}

int CString::Remove(char ch)
{
    const int len = GetLength();
    int count = 0;
    if (IsSingleByteChar(ch)) {
        const char* const end = m_pchData + len;
        // Counting first avoids detaching a shared buffer when ch does not occur.
        for (const char* p = m_pchData; p < end; p = NextChar936(p, end))
            count += (*p == ch);
    }
    if (count == 0)
        return 0;
    PrepareWrite(0);
    // The end is computed again because PrepareWrite may have moved the text.
    const char* const end = m_pchData + len;
    char* dst = m_pchData;
    for (const char* p = m_pchData; p < end;) {
        const int n = CharLength936(p, end);
        if (!(n == 1 && *p == ch)) {
            // The text is compacted in place, with dst at or behind p. When dst is one byte
            // behind, dst[1] is the same byte as p[0], so the lead byte must be copied first.
            dst[0] = p[0];
            if (n == 2)
                dst[1] = p[1];
            dst += n;
        }
        p += n;
    }
    *dst = '\0';
    Data()->nDataLength = static_cast<int>(dst - m_pchData);
    return count;
}

int CString::Replace(char chOld, char chNew)
{
    // A byte above 0x7F would lead a character together with the byte after it.
    if (!IsSingleByteChar(chOld) || !IsSingleByteChar(chNew))
        return 0;
    const int len = GetLength();
    int count = 0;
    const char* const cend = m_pchData + len;
    for (const char* p = m_pchData; p < cend; p = NextChar936(p, cend))
        count += (*p == chOld);
    // Replacing a character with itself still reports the count but writes nothing.
    if (count == 0 || chOld == chNew)
        return count;
    PrepareWrite(0);
    char* const end = m_pchData + len;
    for (char* p = m_pchData; p < end;) {
        const int n = CharLength936(p, end);
        if (n == 1 && *p == chOld)
            *p = chNew;
        p += n;
    }
    return count;
}

int CString::Replace(const char* pszOld, const char* pszNew)
{
    const int nOld = LengthOf(pszOld);
    if (nOld == 0)
        return 0;
    if (pszNew == nullptr)
        pszNew = "";
    const int nNew = LengthOf(pszNew);
    const int len = GetLength();

    // A match is whole characters, so the text after it starts on a boundary.
    const bool endOnly = EndsWithLoneLead(pszOld, nOld);
    int count = 0;
    // A first pass counts the matches so that the new buffer can be allocated at its final size.
    // Each search resumes after the previous match, so "aa" is found once in "aaa".
    for (int at = FindChars(m_pchData, len, pszOld, nOld, 0, endOnly); at >= 0;
         at = FindChars(m_pchData, len, pszOld, nOld, at + nOld, endOnly))
        ++count;
    if (count == 0)
        return 0;

    // Computed in 64 bits because many matches with a longer replacement can exceed an int.
    // Replacing "-" with "::" in "a-b-c" gives 5 + 2 * (2 - 1) = 7.
    const long long newLen = len + static_cast<long long>(count) * (nNew - nOld);
    if (newLen > kMaxLength)
        AfxThrowMemoryException();
    if (newLen == 0) {
        Empty();
        return count;
    }
    // Built into a new buffer: pszOld and pszNew may point into this one.
    CStringData* p = AllocData(static_cast<int>(newLen));
    char* dst = p->data();
    int from = 0;
    for (int at = FindChars(m_pchData, len, pszOld, nOld, 0, endOnly); at >= 0;
         at = FindChars(m_pchData, len, pszOld, nOld, at + nOld, endOnly)) {
        // Each round copies the gap since the last match, then the replacement. For "a-b-c" the
        // gaps are a and b, and c is the tail copied after the loop.
        memcpy(dst, m_pchData + from, static_cast<size_t>(at - from));
        dst += at - from;
        memcpy(dst, pszNew, static_cast<size_t>(nNew));
        dst += nNew;
        from = at + nOld;
    }
    memcpy(dst, m_pchData + from, static_cast<size_t>(len - from));
    // AllocData already set the length and the NUL for newLen, so the filled buffer can be taken
    // as it is.
    TakeBuffer(p);
    return count;
}

// ---- searching ----

int CString::Find(char ch, int nStart) const noexcept
{
    if (!IsSingleByteChar(ch))
        return -1;
    const int len = GetLength();
    if (nStart < 0)
        nStart = 0;
    const char* const end = m_pchData + len;
    // The walk begins at the start of the text even for a later nStart, because a scan begun at
    // nStart could take a trail byte for a character.
    for (const char* p = m_pchData; p < end; p = NextChar936(p, end))
        if (*p == ch && p - m_pchData >= nStart)
            return static_cast<int>(p - m_pchData);
    return -1;
}

int CString::Find(const char* pszSub, int nStart) const noexcept
{
    if (pszSub == nullptr)
        return -1;
    const int len = GetLength();
    if (nStart < 0)
        nStart = 0;
    // A start equal to the length is allowed, so an empty pszSub is found there.
    if (nStart > len)
        return -1;
    // Uses strlen because LengthOf can throw and this method is noexcept. The test against len
    // makes the later cast to int exact.
    const size_t m = strlen(pszSub);
    if (m > static_cast<size_t>(len))
        return -1;
    // If nStart falls on a trail byte, the search begins at the next character.
    const int from = CharBoundaryAtOrAfter936(m_pchData, len, nStart);
    if (m == 0)
        return from;
    return FindChars(m_pchData, len, pszSub, static_cast<int>(m), from,
                     EndsWithLoneLead(pszSub, static_cast<int>(m)));
}

int CString::ReverseFind(char ch) const noexcept
{
    if (!IsSingleByteChar(ch))
        return -1;
    // The scan runs forward and remembers the latest hit, since stepping backwards cannot tell
    // trail bytes from whole characters.
    int last = -1;
    const char* const end = m_pchData + GetLength();
    for (const char* p = m_pchData; p < end; p = NextChar936(p, end))
        if (*p == ch)
            last = static_cast<int>(p - m_pchData);
    return last;
}

int CString::FindOneOf(const char* pszCharSet) const noexcept
{
    // Measures the run of characters outside the set; where it ends, the first member of the set
    // stands. A run as long as the text means there is none.
    const int at = LeadingRun(m_pchData, GetLength(), [&](const char* p, int n) {
        return !InCharSet(pszCharSet, p, n);
    });
    return at < GetLength() ? at : -1;
}

// ---- trimming ----

void CString::KeepRange(int nFirst, int nEnd)
{
    const int len = GetLength();
    // With nothing to trim, the buffer stays shared and is not copied.
    if (nFirst == 0 && nEnd == len)
        return;
    // Everything was trimmed. Empty keeps a locked buffer in place and otherwise returns to the
    // static one.
    if (nFirst >= nEnd) {
        Empty();
        return;
    }
    PrepareWrite(0);
    // The ranges can overlap, hence memmove. Trimming " ab " arrives here with 1 and 3, moves two
    // bytes to the front and sets the length to 2.
    memmove(m_pchData, m_pchData + nFirst, static_cast<size_t>(nEnd - nFirst));
    m_pchData[nEnd - nFirst] = '\0';
    Data()->nDataLength = nEnd - nFirst;
}

// Defines the three trims for one kind of target; the variable arguments are the parameter list,
// which Target may name. Scans finish before KeepRange writes, so a set that lies in the string's
// own text is still read unchanged. Trim starts the trailing scan at first, which keeps the end
// from falling before the beginning.
#define CSTRING_TRIMS(Target, ...)                                                        \
    CString& CString::TrimLeft(__VA_ARGS__)                                               \
    {                                                                                     \
        KeepRange(LeadingRun(m_pchData, GetLength(), Target), GetLength());               \
        return *this;                                                                     \
    }                                                                                     \
    CString& CString::TrimRight(__VA_ARGS__)                                              \
    {                                                                                     \
        KeepRange(0, EndWithoutTrailingRun(m_pchData, GetLength(), 0, Target));           \
        return *this;                                                                     \
    }                                                                                     \
    CString& CString::Trim(__VA_ARGS__)                                                   \
    {                                                                                     \
        const int first = LeadingRun(m_pchData, GetLength(), Target);                     \
        KeepRange(first, EndWithoutTrailingRun(m_pchData, GetLength(), first, Target));   \
        return *this;                                                                     \
    }

CSTRING_TRIMS(SpaceTarget{})
CSTRING_TRIMS(CharTarget{chTarget}, char chTarget)
CSTRING_TRIMS(SetTarget{pszTargets}, const char* pszTargets)
#undef CSTRING_TRIMS

// ---- case and order ----

CString& CString::MakeUpper()
{
    // An empty string is skipped so that it does not trade the static buffer for an allocated one.
    if (!IsEmpty()) {
        PrepareWrite(0);
        MakeUpper936(m_pchData, GetLength());
    }
    return *this;
}

CString& CString::MakeLower()
{
    if (!IsEmpty()) {
        PrepareWrite(0);
        MakeLower936(m_pchData, GetLength());
    }
    return *this;
}

CString& CString::MakeReverse()
{
    const int len = GetLength();
    if (len < 2)
        return *this;
    PrepareWrite(0);
    // Swap the bytes of every two-byte character, then reverse all bytes: the
    // characters come out reversed with their own bytes in order.
    char* const end = m_pchData + len;
    for (char* p = m_pchData; p < end;) {
        const int n = CharLength936(p, end);
        if (n == 2) {
            const char t = p[0];
            p[0] = p[1];
            p[1] = t;
        }
        p += n;
    }
    // For 'A' followed by a two-byte character with bytes L and T, the swap gives A T L, and this
    // pass turns it into L T A.
    for (char *a = m_pchData, *b = end - 1; a < b; ++a, --b) {
        const char t = *a;
        *a = *b;
        *b = t;
    }
    return *this;
}

// ---- formatting ----

void CString::FormatV(const char* pszFormat, va_list args)
{
    if (pszFormat == nullptr) {
        Empty();
        return;
    }
    va_list probe;
    // Measuring consumes an argument list, so it works on a copy and args stays fresh for the real
    // pass.
    va_copy(probe, args);
    const int n = CSTRING_VSNPRINTF(nullptr, 0, pszFormat, probe);
    va_end(probe);
    // A format error, an empty result and one that is too long all leave the string empty.
    if (n <= 0 || n > kMaxLength) {
        Empty();
        return;
    }
    // A fresh buffer: an argument may point into the current one.
    CStringData* p = AllocData(n);
    const int written = CSTRING_VSNPRINTF(p->data(), static_cast<size_t>(n) + 1, pszFormat, args);
    // Takes the smaller count if the second pass yields less than was measured, so the length does
    // not go past what was written.
    p->nDataLength = (written >= 0 && written < n) ? written : n;
    p->data()[p->nDataLength] = '\0';
    TakeBuffer(p);
}

void CString::Format(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    // FormatV can throw on allocation failure. Catching and rethrowing lets va_end run on that
    // path too.
    try {
        FormatV(pszFormat, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

void CString::AppendFormatV(const char* pszFormat, va_list args)
{
    if (pszFormat == nullptr)
        return;
    char small[256];
    va_list probe;
    va_copy(probe, args);
    const int n = CSTRING_VSNPRINTF(small, sizeof small, pszFormat, probe);
    va_end(probe);
    if (n <= 0)
        return;
    // The formatter returns the full length without the NUL, so 255 bytes fit in the local buffer,
    // while 256 or more were cut short and need another pass.
    if (n < static_cast<int>(sizeof small)) {
        Append(small, n);
        return;
    }
    CString text;
    // Formatting into a separate string leaves this one unchanged while the arguments, which may
    // point into it, are being read.
    text.FormatV(pszFormat, args);
    Append(text.m_pchData, text.GetLength());
}

void CString::AppendFormat(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    try {
        AppendFormatV(pszFormat, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}

// ---- buffer access ----

char* CString::GetBuffer(int nMinBufLength)
{
    // The recorded length stays as it was until ReleaseBuffer sets it. A copy made while the
    // caller still writes through the pointer would share the buffer and see those writes;
    // LockBuffer prevents that sharing.
    PrepareWrite(nMinBufLength > 0 ? nMinBufLength : 0);
    return m_pchData;
}

char* CString::GetBufferSetLength(int nNewLength)
{
    if (nNewLength < 0)
        nNewLength = 0;
    PrepareWrite(nNewLength);
    CStringData* d = Data();
    // Bytes past the old text are not initialised by PrepareWrite, so growth fills them with
    // zeros. Going from 3 to 8 clears five bytes.
    if (nNewLength > d->nDataLength)
        memset(m_pchData + d->nDataLength, 0, static_cast<size_t>(nNewLength - d->nDataLength));
    d->nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
    return m_pchData;
}

void CString::ReleaseBuffer(int nNewLength)
{
    if (LoadRefs(Data()) == kStaticRefs)
        return;  // no buffer was handed out
    // If a copy was made since GetBuffer, this detaches from it before the NUL is written. The
    // header must be fetched afterwards because the buffer may have changed.
    PrepareWrite(0);
    CStringData* d = Data();
    // The scan for a NUL is bounded by the capacity, so a completely filled buffer without one
    // gives the full capacity as its length. Other negative lengths count as 0.
    if (nNewLength == -1)
        nNewLength = static_cast<int>(strnlen(m_pchData, static_cast<size_t>(d->nAllocLength)));
    else if (nNewLength < 0)
        nNewLength = 0;
    else if (nNewLength > d->nAllocLength)
        nNewLength = d->nAllocLength;
    d->nDataLength = nNewLength;
    m_pchData[nNewLength] = '\0';
}

char* CString::LockBuffer()
{
    // The lock mark replaces the count, so the buffer must first have a single owner. This also
    // moves an empty string off the static buffer.
    PrepareWrite(0);
    Data()->nRefs = kLockedRefs;
    return m_pchData;
}

void CString::UnlockBuffer() noexcept
{
    CStringData* d = Data();
    // Restores an ordinary count of one owner. Unlocked strings keep their count, since setting 1
    // on a shared or static buffer would corrupt its bookkeeping.
    if (LoadRefs(d) == kLockedRefs)
        d->nRefs = 1;
}
