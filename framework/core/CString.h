// The framework's string: code page 936 bytes, shared with the host by
// pointer.
//
// Layout (crosses the host boundary): the object is one pointer to the first
// character; a CStringData header sits immediately in front of the
// characters, and a NUL always follows the last one. Buffers are shared and
// copied on write. A buffer comes from malloc/free, the C runtime's heap that
// every binary of the process shares, so a string made in one binary may be
// released in another.
//
// The empty string points at a static buffer whose header carries the
// reference count kStaticRefs. Each binary has its own such buffer, so it is
// recognised by that count, never by its address; it is never written or
// freed. A locked buffer (LockBuffer) carries kLockedRefs: it has one owner
// and copies of its string get buffers of their own.
//
// The text may hold NUL bytes: GetLength counts them and searches, Replace,
// Remove and the case changes go over the whole length, while comparisons
// stop at the first NUL as C strings do. Searches and case changes follow
// the fixed byte rule of Cp936.h: a trail byte is never matched or changed
// and a single char above 0x7F, which cannot be a whole character, matches
// nothing. Positions and counts are in bytes; out-of-range arguments are
// clamped, reads past the end give NUL, writes past the end are ignored.
//
// Allocation failure (or a length beyond kMaxLength) throws the framework's
// memory exception through AfxThrowMemoryException; the string is then
// unchanged.
#pragma once

#include <cstdarg>
#include <cstring>
#include <type_traits>

#include "framework/core/Types.h"

// Declared here (with the attribute that must be on the first declaration)
// because Exceptions.h needs CString complete; defined with the exceptions.
[[noreturn]] void AfxThrowMemoryException();

struct CStringData {
    int nDataLength;   // bytes in use, embedded NULs included
    int nAllocLength;  // capacity in bytes, not counting the terminating NUL
    long nRefs;        // owners, updated atomically; or kStaticRefs / kLockedRefs

    char* data() noexcept { return reinterpret_cast<char*>(this + 1); }
};
static_assert(sizeof(CStringData) == 12, "string header layout is shared with the host");

class CString {
public:
    static constexpr long kStaticRefs = -1;
    static constexpr long kLockedRefs = -2;
    static constexpr int kMaxLength = 0x7FFFFFFF - 64;

    CString() noexcept : m_pchData(s_nil.chars) {}
    // Copying shares the buffer: one atomic increment (src holds a reference
    // meanwhile, so the count cannot reach zero under it).
    CString(const CString& src) : m_pchData(src.m_pchData)
    {
        CStringData* p = Data();
        if (__atomic_load_n(&p->nRefs, __ATOMIC_RELAXED) > 0)
            __atomic_add_fetch(&p->nRefs, 1, __ATOMIC_RELAXED);
        else
            CopyUnshared(src);
    }
    CString(CString&& src) noexcept : m_pchData(src.m_pchData) { src.m_pchData = s_nil.chars; }
    CString(const char* psz);            // null gives the empty string
    CString(const char* pch, int nLength);  // exactly nLength bytes, NULs included
    CString(char ch, int nRepeat = 1);
    ~CString() { Release(); }

    CString& operator=(const CString& src);
    CString& operator=(CString&& src) noexcept;
    CString& operator=(const char* psz);
    CString& operator=(char ch);

    int GetLength() const noexcept { return GetData()->nDataLength; }
    int GetAllocLength() const noexcept { return GetData()->nAllocLength; }
    bool IsEmpty() const noexcept { return GetData()->nDataLength == 0; }
    void Empty() noexcept;

    operator LPCSTR() const noexcept { return m_pchData; }
    LPCSTR GetString() const noexcept { return m_pchData; }

    // NUL for an index outside [0, GetLength()).
    char GetAt(int nIndex) const noexcept
    {
        return (nIndex >= 0 && nIndex < GetLength()) ? m_pchData[nIndex] : '\0';
    }
    char operator[](int nIndex) const noexcept { return GetAt(nIndex); }
    void SetAt(int nIndex, char ch);  // ignored outside [0, GetLength())

    CString& operator+=(const CString& src);
    CString& operator+=(const char* psz);
    CString& operator+=(char ch);  // '\0' appends one NUL byte

    // strcmp order (bytes unsigned), stopping at the first NUL of either side.
    int Compare(const char* psz) const noexcept;
    // As Compare with ASCII letters folded; trail bytes compare exactly.
    int CompareNoCase(const char* psz) const noexcept;

    CString Left(int nCount) const;
    CString Mid(int nFirst) const;
    CString Mid(int nFirst, int nCount) const;
    CString Right(int nCount) const;

    // Each returns the new length.
    int Insert(int nIndex, char ch);
    int Insert(int nIndex, const char* psz);
    int Delete(int nIndex, int nCount = 1);

    // Each returns the number of characters removed or replaced.
    int Remove(char ch);
    int Replace(char chOld, char chNew);  // a chNew above 0x7F is refused (0)
    int Replace(const char* pszOld, const char* pszNew);

    // -1 when not found. nStart is a byte offset; a match always starts on a
    // character boundary at or after it.
    int Find(char ch, int nStart = 0) const noexcept;
    int Find(const char* pszSub, int nStart = 0) const noexcept;
    int ReverseFind(char ch) const noexcept;
    int FindOneOf(const char* pszCharSet) const noexcept;  // whole characters of the set

    CString SpanIncluding(const char* pszCharSet) const;
    CString SpanExcluding(const char* pszCharSet) const;

    // Without an argument: ASCII white space (blank, tab, CR, LF, VT, FF).
    CString& Trim();
    CString& Trim(char chTarget);
    CString& Trim(const char* pszTargets);
    CString& TrimLeft();
    CString& TrimLeft(char chTarget);
    CString& TrimLeft(const char* pszTargets);
    CString& TrimRight();
    CString& TrimRight(char chTarget);
    CString& TrimRight(const char* pszTargets);

    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();  // by characters: two-byte characters keep their byte order

    // printf formatting (the C99 forms, identical in both build lanes). Pass
    // a CString argument as (LPCSTR)str or str.GetString(): passing the object
    // itself is rejected at compile time. A bad format leaves the string empty.
    void Format(const char* pszFormat, ...) __attribute__((format(gnu_printf, 2, 3)));
    void FormatV(const char* pszFormat, va_list args);
    void AppendFormat(const char* pszFormat, ...) __attribute__((format(gnu_printf, 2, 3)));
    void AppendFormatV(const char* pszFormat, va_list args);

    template <class... A>
        requires(std::is_same_v<std::remove_cvref_t<A>, CString> || ...)
    void Format(const char*, A&&...) = delete;
    template <class... A>
        requires(std::is_same_v<std::remove_cvref_t<A>, CString> || ...)
    void AppendFormat(const char*, A&&...) = delete;

    // A buffer of its own with room for at least nMinBufLength bytes and a
    // NUL; the text is kept. ReleaseBuffer(-1) takes the length up to the
    // first NUL (never beyond the capacity); a longer nNewLength is clamped
    // to the capacity.
    char* GetBuffer(int nMinBufLength = 0);
    char* GetBufferSetLength(int nNewLength);
    void ReleaseBuffer(int nNewLength = -1);
    char* LockBuffer();
    void UnlockBuffer() noexcept;

    // The header of any string, this binary's or another's.
    const CStringData* GetData() const noexcept
    {
        return reinterpret_cast<const CStringData*>(m_pchData) - 1;
    }

private:
    struct Nil {
        CStringData data;
        char chars[4];
    };
    static Nil s_nil;

    CStringData* Data() noexcept { return reinterpret_cast<CStringData*>(m_pchData) - 1; }
    static CStringData* AllocData(int nLength);
    static void ReleaseData(CStringData* pData) noexcept;
    void Release() noexcept
    {
        CStringData* p = Data();
        if (p->nRefs != kStaticRefs)
            ReleaseData(p);
    }
    bool IsUnique() const noexcept;
    void CopyUnshared(const CString& src);
    // Makes the buffer this string's own with at least nMinAlloc capacity,
    // keeping the text.
    void PrepareWrite(int nMinAlloc);
    void AssignCopy(const char* pch, int nLength);
    void Append(const char* pch, int nLength);
    void InsertChars(int nIndex, const char* pch, int nLength);
    // Keeps the bytes [nFirst, nEnd) of the text.
    void KeepRange(int nFirst, int nEnd);
    // Makes pData (a fresh buffer) this string's, keeping the lock of the old one.
    void TakeBuffer(CStringData* pData) noexcept;

    friend CString operator+(const CString&, const CString&);
    friend CString operator+(const CString&, const char*);
    friend CString operator+(const char*, const CString&);
    friend CString operator+(const CString&, char);
    friend CString operator+(char, const CString&);
    static CString Concat(const char* a, int na, const char* b, int nb);

    char* m_pchData;
};
static_assert(sizeof(CString) == sizeof(char*) && sizeof(CString) == 4,
              "a string is one pointer: the host shares this layout");

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
CString operator+(const CString& a, char b);
CString operator+(char a, const CString& b);

inline bool operator==(const CString& a, const CString& b) noexcept
{
    return a.GetString() == b.GetString() || a.Compare(b.GetString()) == 0;
}
inline bool operator==(const CString& a, const char* b) noexcept { return a.Compare(b) == 0; }
inline bool operator==(const char* a, const CString& b) noexcept { return b.Compare(a) == 0; }
inline bool operator==(const CString& a, char b) noexcept
{
    const char s[2] = {b, '\0'};
    return a.Compare(s) == 0;
}
inline bool operator==(char a, const CString& b) noexcept { return b == a; }

inline bool operator!=(const CString& a, const CString& b) noexcept { return !(a == b); }
inline bool operator!=(const CString& a, const char* b) noexcept { return !(a == b); }
inline bool operator!=(const char* a, const CString& b) noexcept { return !(a == b); }
inline bool operator!=(const CString& a, char b) noexcept { return !(a == b); }
inline bool operator!=(char a, const CString& b) noexcept { return !(a == b); }

// Ordering through Compare: x < y when x.Compare(y) < 0, etc.
#define CSTRING_ORDER_OPERATORS(op)                                                       \
    inline bool operator op(const CString& a, const CString& b) noexcept                 \
    {                                                                                     \
        return a.Compare(b.GetString()) op 0;                                            \
    }                                                                                     \
    inline bool operator op(const CString& a, const char* b) noexcept                    \
    {                                                                                     \
        return a.Compare(b) op 0;                                                        \
    }                                                                                     \
    inline bool operator op(const char* a, const CString& b) noexcept                    \
    {                                                                                     \
        return 0 op b.Compare(a);                                                        \
    }                                                                                     \
    inline bool operator op(const CString& a, char b) noexcept                           \
    {                                                                                     \
        const char s[2] = {b, '\0'};                                                     \
        return a.Compare(s) op 0;                                                        \
    }                                                                                     \
    inline bool operator op(char a, const CString& b) noexcept                           \
    {                                                                                     \
        const char s[2] = {a, '\0'};                                                     \
        return 0 op b.Compare(s);                                                        \
    }
CSTRING_ORDER_OPERATORS(<)
CSTRING_ORDER_OPERATORS(>)
CSTRING_ORDER_OPERATORS(<=)
CSTRING_ORDER_OPERATORS(>=)
#undef CSTRING_ORDER_OPERATORS
