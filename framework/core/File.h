// Binary files: CFile over the system's file handles, CMemFile over a memory
// block. Positions and lengths are 64-bit. Failures throw CFileException*
// (except Open, which reports through its optional argument).
//
// Paths are code page 936 bytes. Under _WIN32 they go to the ANSI file
// functions (the process code page is 936); natively to POSIX open() as they
// are. Share modes are honoured under _WIN32 only: POSIX has no mandatory
// sharing, and the native lane only runs tests.
#pragma once

#include "framework/core/CString.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Object.h"
#include "framework/core/Types.h"

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,    // accepted and ignored: every file is binary
        typeBinary = 0x8000
    };
    enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };

    // The handle of a closed file: INVALID_HANDLE_VALUE under _WIN32, -1 as a
    // descriptor natively. The class itself tests NullHandle(), which needs no
    // initialisation: a CFile made by another static initialiser runs before
    // hFileNull may have been set.
    static HANDLE const hFileNull;
    static HANDLE NullHandle() noexcept { return reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-1)); }

    CFile();
    // Opens or throws CFileException*.
    CFile(LPCSTR lpszFileName, UINT nOpenFlags);
    ~CFile() override;  // closes an open file, ignoring errors
    CFile(const CFile&) = delete;  // one owner per handle
    CFile& operator=(const CFile&) = delete;

    // FALSE on failure, with the cause in *pError when given. An open file is
    // closed first.
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

    // Reads up to nCount bytes; fewer only at the end of the file.
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    // New position. A position before the start throws (badSeek); one past
    // the end is allowed and a write there extends the file.
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    // Truncates or extends (with zero bytes). The position is kept, or moved
    // back to the new end when it was beyond it.
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual ULONGLONG GetPosition() const;
    // Commits written data to the device.
    virtual void Flush();
    // Closes the file; throws if the system reports an error. Nothing to do
    // on a closed file.
    virtual void Close();
    // Closes without ever throwing.
    virtual void Abort();

    BOOL IsOpen() const { return m_hFile != NullHandle(); }
    // The name as given to Open, and the part after the last path separator.
    virtual CString GetFilePath() const { return m_strFileName; }
    virtual CString GetFileName() const;

    static void Remove(LPCSTR lpszFileName);
    // Fails if lpszNewName exists (in both lanes).
    static void Rename(LPCSTR lpszOldName, LPCSTR lpszNewName);
    // Moves lpszSource over lpszTarget in one step, replacing a target that
    // exists: the writers that finish a temporary file and then put it in
    // place of the real one.
    static void Replace(LPCSTR lpszSource, LPCSTR lpszTarget);

    HANDLE m_hFile;

protected:
    // The exception of a failed call of this file's system function.
    [[noreturn]] void ThrowLastError() const;

    BOOL m_bCloseOnDelete;
    CString m_strFileName;
};

// A file in one memory block from malloc. Either growable (nGrowBytes > 0:
// the block is reallocated in steps of at least nGrowBytes) or fixed over a
// caller's buffer (nGrowBytes == 0: writing past its end throws
// CMemoryException*). A caller's buffer is never reallocated or freed: a
// growable file that outgrows it moves to a block of its own, which Detach
// hands to the caller (free it with free()).
class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT nGrowBytes = 1024);
    CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    ~CMemFile() override;

    // Replaces the contents with the caller's buffer. With nGrowBytes == 0
    // the file is the whole buffer (length nBufferSize); otherwise it starts
    // empty and the buffer is only its first storage.
    void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    // Gives up the storage (the caller owns it now) and leaves an empty file.
    BYTE* Detach();

    // CMemFile has no name: Open is not supported.
    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetLength() const override { return m_nFileSize; }
    void SetLength(ULONGLONG dwNewLen) override;
    ULONGLONG GetPosition() const override { return m_nPosition; }
    void Flush() override {}
    void Close() override;
    void Abort() override { Close(); }

    // The storage; valid until the next write or resize.
    const BYTE* GetBuffer() const { return m_lpBuffer; }
    UINT GetBufferSize() const { return m_nBufferSize; }

private:
    void GrowFile(UINT nNewSize);
    void FreeStorage();

    UINT m_nGrowBytes;
    UINT m_nPosition;
    UINT m_nBufferSize;
    UINT m_nFileSize;
    BYTE* m_lpBuffer;
    BOOL m_bOwnsBuffer;  // the block came from this file's allocations
};
