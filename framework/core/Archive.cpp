/*
 * Moves numbers, strings and object graphs between memory and a CFile through one buffer. When
 * loading, the bytes from m_lpBufCur to m_lpBufMax have been read ahead and not yet consumed; when
 * storing, those from m_lpBufStart to m_lpBufCur still wait to be written. Classes and objects
 * share one numbering that starts at 1, kept in m_storeMap by the writer and in m_loadArray by the
 * reader. Both sides must add entries in the same order, or later references resolve to the wrong
 * item. Close or Flush brings the file in step with the archive, and after Abort each checked
 * access throws.
 */
#include "framework/core/Archive.h"

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "framework/core/Cp936.h"

static_assert(std::endian::native == std::endian::little,
              "numbers are copied as they are in memory: the archive form is little-endian");

namespace {

// A tag is 16 bits wide. Object references are written as their plain index and class references
// with the top bit set; an index of 0x7FFF or more follows as 32 bits behind kBigObjectTag.
constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr DWORD kBigClassTag = 0x80000000u;
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr UINT kMaxClassName = 255;
constexpr UINT kMinBufSize = 64;

// Containers of the standard library report exhaustion with std::bad_alloc;
// the framework's callers catch CMemoryException*.
template <class F>
void WithFrameworkMemoryErrors(F&& f) {
    try {
        f();
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

}  // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize)
    : m_pFile(pFile), m_nMode(nMode), m_nObjectSchema(static_cast<UINT>(-1)) {
    if (pFile == nullptr) AfxThrowInvalidArgException();
    // The comparison is signed, so zero and negative sizes also end up at the minimum.
    m_nBufSize = nBufSize < static_cast<int>(kMinBufSize) ? kMinBufSize : static_cast<UINT>(nBufSize);
    m_lpBufStart = static_cast<BYTE*>(std::malloc(m_nBufSize));
    if (m_lpBufStart == nullptr) AfxThrowMemoryException();
    m_lpBufCur = m_lpBufStart;
    // A loading archive starts with an empty window, which makes the first read fill the buffer; a
    // storing one starts with the whole buffer as room.
    m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
    try {
        // The destructor does not run for an object whose constructor throws, so the buffer is
        // freed by hand.
        m_strFileName = pFile->GetFilePath();
    } catch (...) {
        std::free(m_lpBufStart);
        throw;
    }
}

CArchive::~CArchive() {
    // Framework exceptions from this last flush are swallowed because a destructor must not throw.
    // A caller that needs to learn of a failed write calls Close first.
    if (m_pFile != nullptr && IsStoring() && !(m_nMode & bNoFlushOnDelete)) {
        try {
            FlushStoreBuffer();
        } catch (CException* e) {
            e->Delete();
        }
    }
    std::free(m_lpBufStart);
}

void CArchive::ThrowArchive(int cause) const { AfxThrowArchiveException(cause, m_strFileName); }

void CArchive::CheckLoading() const {
    if (m_pFile == nullptr) ThrowArchive(CArchiveException::genericException);
    if (!IsLoading()) ThrowArchive(CArchiveException::writeOnly);
}

void CArchive::CheckStoring() const {
    if (m_pFile == nullptr) ThrowArchive(CArchiveException::genericException);
    if (!IsStoring()) ThrowArchive(CArchiveException::readOnly);
}

// ---------------------------------------------------------------------------
// Buffer

BOOL CArchive::FillBuffer(UINT n) {
    UINT avail = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
    if (avail >= n) return TRUE;
    // Unread bytes move to the front to make room behind them. With a 64-byte buffer, 3 bytes left
    // and 8 wanted, the 3 are moved and up to 61 more are requested.
    if (avail != 0 && m_lpBufCur != m_lpBufStart) std::memmove(m_lpBufStart, m_lpBufCur, avail);
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + avail;
    while (avail < n) {
        // One read may deliver less than asked, hence the loop; only a count of 0 ends it early.
        // The bytes that did arrive stay in the window even when the result is FALSE.
        UINT got = m_pFile->Read(m_lpBufMax, m_nBufSize - avail);
        if (got == 0) break;
        avail += got;
        m_lpBufMax += got;
    }
    return avail >= n;
}

void CArchive::FlushStoreBuffer() {
    if (m_lpBufCur == m_lpBufStart) return;
    UINT n = static_cast<UINT>(m_lpBufCur - m_lpBufStart);
    // The cursor is reset only after the write returns, so an exception leaves the bytes pending.
    m_pFile->Write(m_lpBufStart, n);
    m_lpBufCur = m_lpBufStart;
}

CArchive& CArchive::ReadRawSlow(void* p, UINT n) {
    CheckLoading();
    if (n > m_nBufSize) {  // not used for numbers; kept correct for any size
        if (Read(p, n) != n) ThrowArchive(CArchiveException::endOfFile);
        return *this;
    }
    // Nothing is consumed unless all n bytes are there; a number is never half read.
    if (!FillBuffer(n)) ThrowArchive(CArchiveException::endOfFile);
    std::memcpy(p, m_lpBufCur, n);
    m_lpBufCur += n;
    return *this;
}

CArchive& CArchive::WriteRawSlow(const void* p, UINT n) {
    CheckStoring();
    Write(p, n);
    return *this;
}

UINT CArchive::Read(void* lpBuf, UINT nMax) {
    CheckLoading();
    if (nMax == 0) return 0;
    if (lpBuf == nullptr) AfxThrowInvalidArgException();
    BYTE* dst = static_cast<BYTE*>(lpBuf);
    UINT total = 0;

    // Buffered bytes come first, since they precede the file's current position.
    UINT take = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
    if (take > nMax) take = nMax;
    std::memcpy(dst, m_lpBufCur, take);
    m_lpBufCur += take;
    total += take;

    UINT remaining = nMax - total;
    if (remaining >= m_nBufSize) {
        // Large reads go straight to the caller's memory.
        while (remaining > 0) {
            UINT got = m_pFile->Read(dst + total, remaining);
            if (got == 0) break;
            total += got;
            remaining -= got;
        }
    } else if (remaining > 0) {
        // The result is ignored on purpose: at the end of the file the window holds what was left,
        // and Read reports the shorter count instead of throwing.
        FillBuffer(remaining);
        take = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
        if (take > remaining) take = remaining;
        std::memcpy(dst + total, m_lpBufCur, take);
        m_lpBufCur += take;
        total += take;
    }
    return total;
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
    CheckStoring();
    if (nMax == 0) return;
    if (lpBuf == nullptr) AfxThrowInvalidArgException();
    const BYTE* src = static_cast<const BYTE*>(lpBuf);
    while (nMax > 0) {
        // The bypass needs an empty buffer, or these bytes would overtake the pending ones. With a
        // 64-byte buffer holding 10, a write of 200 first fills the 54 free bytes, flushes, and
        // then sends the remaining 146 directly.
        if (m_lpBufCur == m_lpBufStart && nMax >= m_nBufSize) {
            m_pFile->Write(src, nMax);  // large writes bypass the buffer
            return;
        }
        UINT room = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
        if (room == 0) {
            FlushStoreBuffer();
            continue;
        }
        UINT take = room < nMax ? room : nMax;
        std::memcpy(m_lpBufCur, src, take);
        m_lpBufCur += take;
        src += take;
        nMax -= take;
    }
}

void CArchive::Flush() {
    if (m_pFile == nullptr) return;
    if (IsStoring()) {
        FlushStoreBuffer();
    } else {
        UINT unread = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
        m_lpBufCur = m_lpBufMax = m_lpBufStart;
        // The file stands ahead of the reader by the unread bytes, so it is moved back: after 64
        // bytes fetched and 20 consumed, by 44. The cast comes before the minus sign because
        // negating a UINT would wrap.
        if (unread != 0) m_pFile->Seek(-static_cast<LONGLONG>(unread), CFile::current);
    }
}

void CArchive::Close() {
    // If flushing throws, the archive stays attached. The CFile itself is only detached, not
    // closed.
    Flush();
    Abort();
}

void CArchive::Abort() {
    // Pending output is dropped here, whereas the buffer memory lives on until the destructor.
    m_pFile = nullptr;
    // An empty window in both modes: every later access takes the slow path,
    // which reports the detached archive.
    m_lpBufCur = m_lpBufMax = m_lpBufStart;
}

ULONGLONG CArchive::GetBytesLeft() {
    CheckLoading();
    ULONGLONG buffered = static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur);
    ULONGLONG len = m_pFile->GetLength();
    ULONGLONG pos = m_pFile->GetPosition();
    // The file position already includes the bytes read ahead: length 1000, position 400 and 150
    // buffered leave 750. The comparison keeps the unsigned difference from wrapping when the
    // position lies past the end.
    return buffered + (len > pos ? len - pos : 0);
}

void CArchive::EnsureAvailable(ULONGLONG nBytes) {
    CheckLoading();
    // Requests that the buffer can satisfy avoid asking the file for its length and position.
    if (nBytes <= static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur)) return;
    if (GetBytesLeft() < nBytes) ThrowArchive(CArchiveException::endOfFile);
}

// ---------------------------------------------------------------------------
// Counts and strings

void CArchive::WriteCount(DWORD dwCount) {
    // 0xFFFF is the marker for the long form, so that count itself needs six bytes, while 0xFFFE
    // still fits in two.
    if (dwCount < 0xFFFF) {
        *this << static_cast<WORD>(dwCount);
    } else {
        *this << static_cast<WORD>(0xFFFF) << dwCount;
    }
}

DWORD CArchive::ReadCount() {
    WORD w;
    *this >> w;
    if (w != 0xFFFF) return w;
    DWORD dw;
    *this >> dw;
    return dw;
}

void CArchive::WriteStringData(const char* pch, int nLength) {
    CheckStoring();
    if (pch == nullptr || nLength < 0) nLength = 0;
    DWORD n = static_cast<DWORD>(nLength);
    // The short forms stop before the values that the reader treats as markers. Length 254 takes
    // one byte of prefix, 255 takes three, and 0xFFFE, which in the word would mean wide text,
    // takes seven.
    if (n < 0xFF) {
        *this << static_cast<BYTE>(n);
    } else if (n < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(n);
    } else {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << n;
    }
    // A null pointer is acceptable here because its length was set to 0, and Write returns on 0
    // before it tests the pointer.
    Write(pch, n);
}

DWORD CArchive::ReadStringLength(bool& bWide) {
    bWide = false;
    BYTE b;
    *this >> b;
    if (b < 0xFF) return b;
    WORD w;
    *this >> w;
    // The bytes FF, FE FF, 05 announce five UTF-16 units, that is ten bytes of data. A second wide
    // marker inside the second prefix is rejected.
    if (w == 0xFFFE) {
        // Wide marker: a second prefix follows, counting UTF-16 units.
        bWide = true;
        *this >> b;
        if (b < 0xFF) return b;
        *this >> w;
        if (w == 0xFFFE) ThrowArchive(CArchiveException::genericException);
    }
    if (w < 0xFFFF) return w;
    DWORD dw;
    *this >> dw;
    return dw;
}

void CArchive::ReadStringData(CString& str) {
    CheckLoading();
    bool bWide;
    DWORD n = ReadStringLength(bWide);
    // Computed in 64 bits, since doubling a 32-bit count could wrap and pass the checks below with
    // a small size.
    ULONGLONG nBytes = bWide ? 2ull * n : static_cast<ULONGLONG>(n);
    EnsureAvailable(nBytes);  // before any allocation sized by n
    if (nBytes > static_cast<ULONGLONG>(CString::kMaxLength)) AfxThrowMemoryException();

    if (!bWide) {
        // The text is built in a local string, so str keeps its old content if reading fails.
        CString text;
        if (n != 0) {
            char* buf = text.GetBufferSetLength(static_cast<int>(n));
            if (Read(buf, n) != n) {
                text.ReleaseBuffer(0);
                ThrowArchive(CArchiveException::endOfFile);
            }
            // The string ends at its first NUL, although all n bytes are consumed: five bytes
            // "AB", NUL, "CD" give "AB", and the archive continues after the "D".
            const void* nul = std::memchr(buf, 0, n);
            text.ReleaseBuffer(nul != nullptr ? static_cast<int>(static_cast<const char*>(nul) - buf)
                                              : static_cast<int>(n));
        }
        str = std::move(text);
        return;
    }

    // An empty text still requests two bytes, because malloc may return null for size 0 and that
    // would look like exhaustion.
    std::unique_ptr<uint16_t, FreeDeleter> units(
        static_cast<uint16_t*>(std::malloc(n != 0 ? static_cast<size_t>(nBytes) : 2)));
    if (!units) AfxThrowMemoryException();
    if (Read(units.get(), static_cast<UINT>(nBytes)) != nBytes) ThrowArchive(CArchiveException::endOfFile);
    size_t len = 0;
    while (len < n && units.get()[len] != 0) ++len;
    CString text;
    // Characters without a code page 936 form come back as '?'; the text is
    // kept rather than failing the whole archive over them.
    WideToCp936(units.get(), len, text);
    str = std::move(text);
}

CArchive& operator<<(CArchive& ar, const CString& str) {
    ar.WriteStringData(str.GetString(), str.GetLength());
    return ar;
}

CArchive& operator<<(CArchive& ar, LPCSTR psz) {
    ar.WriteStringData(psz, psz != nullptr ? static_cast<int>(std::strlen(psz)) : 0);
    return ar;
}

CArchive& operator>>(CArchive& ar, CString& str) {
    ar.ReadStringData(str);
    return ar;
}

// ---------------------------------------------------------------------------
// Classes and objects

UINT CArchive::GetObjectSchema() {
    // The schema can be fetched once per object: ReadObject sets it just before Serialize, and
    // this call resets it to -1.
    UINT n = m_nObjectSchema;
    m_nObjectSchema = static_cast<UINT>(-1);
    return n;
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
    CheckStoring();
    if (pClassRef == nullptr) AfxThrowInvalidArgException();
    if (pClassRef->m_wSchema == CRUNTIMECLASS_NO_SCHEMA) AfxThrowNotSupportedException();

    auto it = m_storeMap.find(pClassRef);
    if (it != m_storeMap.end()) {
        DWORD index = it->second;
        // The largest short index, 0x7FFE, becomes 0xFFFE, so a class reference never collides
        // with the new-class tag 0xFFFF.
        if (index < kBigObjectTag) {
            *this << static_cast<WORD>(kClassTag | index);
        } else {
            *this << kBigObjectTag << (kBigClassTag | index);
        }
        return;
    }
    size_t nameLen = std::strlen(pClassRef->m_lpszClassName);
    // The reader refuses the same lengths, so a name outside them is stopped before anything is
    // written.
    if (nameLen == 0 || nameLen > kMaxClassName) AfxThrowNotSupportedException();
    *this << kNewClassTag << static_cast<WORD>(pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA)
          << static_cast<WORD>(nameLen);
    Write(pClassRef->m_lpszClassName, static_cast<UINT>(nameLen));
    WithFrameworkMemoryErrors([&] {
        // Numbering starts at 1 because 0 stands for null. For the first object written, its class
        // gets 1 and the object 2; a second object of that class is preceded by 0x8001 and gets 3.
        DWORD index = static_cast<DWORD>(m_storeMap.size() + 1);
        m_storeMap.emplace(pClassRef, index);
    });
}

void CArchive::WriteObject(const CObject* pOb) {
    CheckStoring();
    if (pOb == nullptr) {
        *this << kNullTag;
        return;
    }
    // Objects are recognised by address. Each one must stay alive while the archive is in use, or
    // a new object at a reused address would be written as a reference to the old one.
    auto it = m_storeMap.find(pOb);
    if (it != m_storeMap.end()) {
        DWORD index = it->second;
        if (index < kBigObjectTag) {
            *this << static_cast<WORD>(index);
        } else {
            *this << kBigObjectTag << index;
        }
        return;
    }
    WriteClass(pOb->GetRuntimeClass());
    // Registered before Serialize, so that the object's members may refer
    // back to it.
    WithFrameworkMemoryErrors([&] {
        DWORD index = static_cast<DWORD>(m_storeMap.size() + 1);
        m_storeMap.emplace(pOb, index);
    });
    // Serialize serves both directions and is therefore not const; the cast lets const objects be
    // stored.
    const_cast<CObject*>(pOb)->Serialize(*this);
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema,
                                   DWORD* pObTag) {
    CheckLoading();
    WORD wTag;
    *this >> wTag;
    DWORD obTag;
    if (wTag == kBigObjectTag) {
        *this >> obTag;
    } else {
        // Widens the short tag to the 32-bit form by moving the class bit to the top: 0x8003
        // becomes 0x80000003, and 0x0002 stays 2.
        obTag = (static_cast<DWORD>(wTag & kClassTag) << 16) | (wTag & ~kClassTag & 0xFFFF);
    }
    // Set before the early return, so that ReadObject can tell null, which is 0, from an object
    // reference.
    if (pObTag != nullptr) *pObTag = obTag;
    if (!(obTag & kBigClassTag)) return nullptr;  // null or an object reference

    CRuntimeClass* pClass;
    UINT nSchema;
    // The test uses the raw tag because obTag is ambiguous: the new-class tag widens to
    // 0x80007FFF, which is also the long form of class index 0x7FFF.
    if (wTag == kNewClassTag) {
        WORD wSchema, nLen;
        *this >> wSchema >> nLen;
        EnsureAvailable(nLen);
        // The limit also keeps the name and its terminator within the 256-byte array below.
        if (nLen == 0 || nLen > kMaxClassName) ThrowArchive(CArchiveException::badClass);
        char name[kMaxClassName + 1];
        if (Read(name, nLen) != nLen) ThrowArchive(CArchiveException::endOfFile);
        name[nLen] = '\0';
        pClass = CRuntimeClass::FromName(name);
        if (pClass == nullptr || pClass->m_wSchema == CRUNTIMECLASS_NO_SCHEMA)
            ThrowArchive(CArchiveException::badClass);
        // A class without the versionable bit must match the stored schema exactly; a versionable
        // one accepts any number and can ask for it through GetObjectSchema.
        if (!(pClass->m_wSchema & VERSIONABLE_SCHEMA) &&
            static_cast<UINT>(wSchema) != (pClass->m_wSchema & 0xFFFF))
            ThrowArchive(CArchiveException::badSchema);
        nSchema = wSchema;
        WithFrameworkMemoryErrors([&] { m_loadArray.push_back({pClass, true, nSchema}); });
    } else {
        DWORD index = obTag & ~kBigClassTag;
        // Classes and objects share the table, so an index in range may still name an object and
        // is then refused.
        if (index == 0 || index > m_loadArray.size() || !m_loadArray[index - 1].isClass)
            ThrowArchive(CArchiveException::badIndex);
        pClass = static_cast<CRuntimeClass*>(m_loadArray[index - 1].p);
        nSchema = m_loadArray[index - 1].nSchema;
    }
    if (pClassRefRequested != nullptr && !pClass->IsDerivedFrom(pClassRefRequested))
        ThrowArchive(CArchiveException::badClass);
    if (pSchema != nullptr) *pSchema = nSchema;
    return pClass;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
    UINT nSchema = 0;
    DWORD obTag = 0;
    CRuntimeClass* pClass = ReadClass(pClassRefRequested, &nSchema, &obTag);
    if (pClass == nullptr) {
        if (obTag == 0) return nullptr;
        if (obTag > m_loadArray.size()) ThrowArchive(CArchiveException::badIndex);
        const LoadEntry& entry = m_loadArray[obTag - 1];
        if (entry.isClass || entry.p == nullptr) ThrowArchive(CArchiveException::badIndex);
        CObject* pOb = static_cast<CObject*>(entry.p);
        // ReadClass returns before its own class check when the tag is a reference, so the
        // requested class is checked here.
        if (pClassRefRequested != nullptr && !pOb->IsKindOf(pClassRefRequested))
            ThrowArchive(CArchiveException::badClass);
        // The pointer handed out for the first occurrence is returned again, so two reads may
        // share one object and must not both delete it.
        return pOb;
    }
    if (pClass->m_pfnCreateObject == nullptr) ThrowArchive(CArchiveException::badClass);
    CObject* pOb = pClass->CreateObject();
    if (pOb == nullptr) AfxThrowMemoryException();
    // Kept as an index because nested reads inside Serialize append entries and may move the
    // table.
    size_t slot = m_loadArray.size();
    try {
        // Entered before Serialize, as on the writing side, so that numbers agree and members can
        // refer back to the object being read.
        WithFrameworkMemoryErrors([&] { m_loadArray.push_back({pOb, false, 0}); });
    } catch (...) {
        delete pOb;
        throw;
    }
    m_nObjectSchema = nSchema;
    try {
        pOb->Serialize(*this);
    } catch (...) {
        // The caller never receives a half-read object; later references to
        // it are bad indexes.
        m_loadArray[slot].p = nullptr;
        delete pOb;
        throw;
    }
    return pOb;
}

CObject* AfxReadObjectFromArchive(CArchive& ar, const CRuntimeClass* pClassRequested) {
    return ar.ReadObject(pClassRequested);
}

CArchive& operator<<(CArchive& ar, const CObject* pOb) {
    ar.WriteObject(pOb);
    return ar;
}

CArchive& operator>>(CArchive& ar, CObject*& pOb) {
    // No class is requested, so an object of any registered class is accepted and the caller has
    // to check the type.
    pOb = ar.ReadObject(nullptr);
    return ar;
}

CArchive& operator>>(CArchive& ar, const CObject*& pOb) {
    pOb = ar.ReadObject(nullptr);
    return ar;
}
