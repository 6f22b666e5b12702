// A buffered binary archive over a CFile, for loading or for storing.
//
// Byte form (little-endian, no padding):
// - numbers as their bytes: BYTE/char 1, WORD/short 2, int/LONG/DWORD/UINT/
//   float 4, double/LONGLONG/ULONGLONG 8;
// - strings: a length prefix and the code page 936 bytes, no terminator. The
//   prefix is one byte when the length is below 255; else 0xFF and a WORD
//   length below 0xFFFE; else 0xFF, 0xFFFF and a DWORD length. Reading also
//   takes 0xFF, 0xFFFE and then such a prefix counting UTF-16 units that
//   follow (converted to code page 936). A string read ends at its first
//   zero byte: the stored length is consumed, the rest is dropped;
// - counts (WriteCount): a WORD below 0xFFFF, else 0xFFFF and a DWORD;
// - object pointers: WORD 0 for null; for an object already in the archive
//   its index (a WORD below 0x7FFF, else 0x7FFF and a DWORD); otherwise its
//   class, then the object's Serialize. A class is new (WORD 0xFFFF, WORD
//   schema, WORD name length, the name's bytes) or a reference to one already
//   written (its index | 0x8000 as a WORD, or 0x7FFF and a DWORD index |
//   0x80000000). Classes and objects share one index sequence starting at 1.
//
// Reading never goes past the data: a number, string, count or name that
// does not fit in the bytes left (buffered bytes plus, for a file below,
// length minus position) throws CArchiveException* endOfFile before
// anything is allocated for it.
#pragma once

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "framework/core/CString.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "framework/core/Object.h"
#include "framework/core/Types.h"

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

    // pFile stays the caller's; the archive never closes it. nBufSize below
    // 64 is raised to 64.
    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096);
    // Flushes a storing archive unless bNoFlushOnDelete (errors are dropped:
    // call Close to see them).
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsBufferEmpty() const { return m_lpBufCur == m_lpBufMax; }
    CFile* GetFile() const { return m_pFile; }

    // Up to nMax bytes; fewer only at the end of the data.
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);

    // Storing: writes the buffer to the file. Loading: gives the unread
    // buffered bytes back to the file (seeks back) so that the file position
    // is the archive's.
    void Flush();
    // Flush, then detach from the file.
    void Close();
    // Detach from the file without writing the buffer.
    void Abort();

    // Bytes that can still be read (loading only).
    ULONGLONG GetBytesLeft();
    // Throws CArchiveException* endOfFile unless nBytes can still be read.
    // Loaders call it with count * minimum element size before sizing a
    // container from a count read from the archive.
    void EnsureAvailable(ULONGLONG nBytes);

    void WriteCount(DWORD dwCount);
    DWORD ReadCount();

    // The string form described above (operator<< / >> of CString use
    // these). On failure the target string is unchanged.
    void WriteStringData(const char* pch, int nLength);
    void ReadStringData(CString& str);

    // Object pointers.
    void WriteObject(const CObject* pOb);
    // Checks that the object read is pClassRefRequested or derived from it
    // (badClass otherwise); null pClassRefRequested accepts any class.
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
    void WriteClass(const CRuntimeClass* pClassRef);
    CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr,
                             UINT* pSchema = nullptr, DWORD* pObTag = nullptr);
    // The schema stored with the object being loaded, for a class declared
    // with VERSIONABLE_SCHEMA; (UINT)-1 once taken or when there is none.
    UINT GetObjectSchema();
    void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

    CArchive& operator<<(BYTE by) { return WriteRaw(&by, 1); }
    CArchive& operator<<(char ch) { return WriteRaw(&ch, 1); }
    CArchive& operator<<(signed char ch) { return WriteRaw(&ch, 1); }
    CArchive& operator<<(WORD w) { return WriteRaw(&w, 2); }
    CArchive& operator<<(short n) { return WriteRaw(&n, 2); }
    CArchive& operator<<(int i) { return WriteRaw(&i, 4); }
    CArchive& operator<<(UINT u) { return WriteRaw(&u, 4); }
    CArchive& operator<<(LONG l) { return WriteRaw(&l, 4); }
    CArchive& operator<<(DWORD dw) { return WriteRaw(&dw, 4); }
    CArchive& operator<<(float f) { return WriteRaw(&f, 4); }
    CArchive& operator<<(double d) { return WriteRaw(&d, 8); }
    CArchive& operator<<(LONGLONG ll) { return WriteRaw(&ll, 8); }
    CArchive& operator<<(ULONGLONG ull) { return WriteRaw(&ull, 8); }

    // No form for bool: say which width is meant (BYTE or BOOL).
    CArchive& operator<<(bool) = delete;
    CArchive& operator>>(bool&) = delete;

    CArchive& operator>>(BYTE& by) { return ReadRaw(&by, 1); }
    CArchive& operator>>(char& ch) { return ReadRaw(&ch, 1); }
    CArchive& operator>>(signed char& ch) { return ReadRaw(&ch, 1); }
    CArchive& operator>>(WORD& w) { return ReadRaw(&w, 2); }
    CArchive& operator>>(short& n) { return ReadRaw(&n, 2); }
    CArchive& operator>>(int& i) { return ReadRaw(&i, 4); }
    CArchive& operator>>(UINT& u) { return ReadRaw(&u, 4); }
    CArchive& operator>>(LONG& l) { return ReadRaw(&l, 4); }
    CArchive& operator>>(DWORD& dw) { return ReadRaw(&dw, 4); }
    CArchive& operator>>(float& f) { return ReadRaw(&f, 4); }
    CArchive& operator>>(double& d) { return ReadRaw(&d, 8); }
    CArchive& operator>>(LONGLONG& ll) { return ReadRaw(&ll, 8); }
    CArchive& operator>>(ULONGLONG& ull) { return ReadRaw(&ull, 8); }

    // The file's path, for the exceptions thrown.
    CString m_strFileName;

private:
    // Fast paths inline; the slow paths refill or flush the buffer and do
    // every check (mode, detached archive, end of data).
    CArchive& WriteRaw(const void* p, UINT n) {
        if (!(m_nMode & load) && static_cast<UINT>(m_lpBufMax - m_lpBufCur) >= n) {
            std::memcpy(m_lpBufCur, p, n);
            m_lpBufCur += n;
            return *this;
        }
        return WriteRawSlow(p, n);
    }
    CArchive& ReadRaw(void* p, UINT n) {
        if ((m_nMode & load) && static_cast<UINT>(m_lpBufMax - m_lpBufCur) >= n) {
            std::memcpy(p, m_lpBufCur, n);
            m_lpBufCur += n;
            return *this;
        }
        return ReadRawSlow(p, n);
    }
    CArchive& WriteRawSlow(const void* p, UINT n);
    CArchive& ReadRawSlow(void* p, UINT n);
    // Loading: makes at least n (<= buffer size) bytes buffered, or returns
    // FALSE at the end of the data.
    BOOL FillBuffer(UINT n);
    void FlushStoreBuffer();
    DWORD ReadStringLength(bool& bWide);
    [[noreturn]] void ThrowArchive(int cause) const;
    void CheckLoading() const;
    void CheckStoring() const;

    struct LoadEntry {
        void* p;       // CRuntimeClass* or CObject*; null for an object whose load failed
        bool isClass;
        UINT nSchema;  // classes: the schema stored with the class
    };

    CFile* m_pFile;
    UINT m_nMode;
    UINT m_nBufSize;
    BYTE* m_lpBufStart;
    BYTE* m_lpBufCur;
    BYTE* m_lpBufMax;  // loading: end of buffered data; storing: end of buffer
    UINT m_nObjectSchema;

    // Index sequence of classes and objects (index 0 is the null tag).
    std::unordered_map<const void*, DWORD> m_storeMap;
    std::vector<LoadEntry> m_loadArray;
};

// Strings (see the byte form above). A null LPCSTR is stored as empty.
CArchive& operator<<(CArchive& ar, const CString& str);
CArchive& operator<<(CArchive& ar, LPCSTR psz);
CArchive& operator>>(CArchive& ar, CString& str);

// Objects; a class declared with DECLARE_SERIAL also gets a typed >>.
CArchive& operator<<(CArchive& ar, const CObject* pOb);
CArchive& operator>>(CArchive& ar, CObject*& pOb);
CArchive& operator>>(CArchive& ar, const CObject*& pOb);
