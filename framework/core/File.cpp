/*
 * Gives file objects two implementations, one on Win32 handles and one on POSIX descriptors, with
 * _WIN32 choosing between them, and then a memory-backed file with the same interface. A
 * successful Open stores the handle and sets the flag that lets the destructor close it; reading,
 * writing, seeking and resizing then work on that handle, and the stored name goes into the
 * exceptions they throw. A closed file is one whose handle equals NullHandle(), and Close and
 * Abort both return to that state. The memory file leaves the handle null and works on a block
 * with separate counters for position, length and capacity, where a write or resize secures the
 * capacity first.
 */
#ifndef _WIN32
// Has to stand before every include: the C library reads it with its first header, and off_t keeps
// its size from then on.
#define _FILE_OFFSET_BITS 64  // 64-bit off_t in the 32-bit native build
#endif

#include "framework/core/File.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/Cp936.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CMemFile, CFile)

HANDLE const CFile::hFileNull = CFile::NullHandle();

namespace {

#ifndef _WIN32
// Open calls this after ENOENT to tell a missing folder from a missing file. For "a/b.txt" it
// checks "a"; "/b.txt" gives an empty folder and "b.txt" has no slash, and both count as present.
bool ParentFolderExists(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return true;  // the current folder
    CString folder(path, static_cast<int>(slash - path));
    if (folder.IsEmpty()) return true;  // the root
    struct stat st;
    return ::stat(folder, &st) == 0 && S_ISDIR(st.st_mode);
}

// The descriptor number itself is stored in the HANDLE, not a pointer to it. Going through
// intptr_t keeps the sign, so -1 matches NullHandle().
int Fd(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }
HANDLE FromFd(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }
#endif

// A null buffer is accepted with a count of zero, so an empty transfer needs no storage.
void CheckBuffer(const void* p, UINT nCount) {
    if (p == nullptr && nCount != 0) AfxThrowInvalidArgException();
}

}  // namespace

CFile::CFile() : m_hFile(NullHandle()), m_bCloseOnDelete(FALSE) {}

// Open fills a local exception object that ends with this constructor, so its fields are passed on
// to a newly thrown one. No destructor runs for a constructor that throws, but a failed Open has
// stored no handle to release.
CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) : m_hFile(NullHandle()), m_bCloseOnDelete(FALSE) {
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error)) {
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
    }
}

// Uses Abort rather than Close because an exception leaving a destructor ends the program. A
// handle assigned to m_hFile directly leaves the flag FALSE and is not closed here.
CFile::~CFile() {
    if (IsOpen() && m_bCloseOnDelete) Abort();
}

CString CFile::GetFileName() const {
    // Separators are looked for on character boundaries only: 0x5C ('\\')
    // is also a trail byte of code page 936.
    const char* s = m_strFileName.GetString();
    const char* end = s + m_strFileName.GetLength();
    const char* nameStart = s;
    for (const char* p = s; p < end; p = NextChar936(p, end)) {
        // Separators are single bytes, so the name starts right after one. "C:\dir\a.txt" and
        // "C:a.txt" both give "a.txt"; a path ending in a separator gives an empty name.
        if (*p == '\\' || *p == '/' || *p == ':') nameStart = p + 1;
    }
    return CString(nameStart, static_cast<int>(end - nameStart));
}

#ifdef _WIN32

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    if (IsOpen()) Abort();
    // The name is replaced before the outcome is known, so after a failed Open GetFilePath returns
    // the name that was tried.
    m_strFileName = lpszFileName;

    DWORD access = 0;
    // modeRead is zero and cannot be tested as a bit, so the two low bits are compared as a
    // number; the value 3 is no mode and is refused.
    switch (nOpenFlags & 3) {
        case modeRead: access = GENERIC_READ; break;
        case modeWrite: access = GENERIC_WRITE; break;
        case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
        default:
            if (pError != nullptr) {
                pError->m_cause = CFileException::genericException;
                pError->m_lOsError = ERROR_INVALID_PARAMETER;
                pError->m_strFileName = lpszFileName;
            }
            return FALSE;
    }
    DWORD share = 0;
    // The open flags name what others are denied, while Windows takes what they are allowed:
    // shareDenyWrite (0x20) therefore becomes FILE_SHARE_READ.
    switch (nOpenFlags & 0x70) {
        case shareDenyWrite: share = FILE_SHARE_READ; break;
        case shareDenyRead: share = FILE_SHARE_WRITE; break;
        case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
        default: share = 0; break;  // shareCompat, shareExclusive
    }
    DWORD creation = OPEN_EXISTING;
    // modeCreate alone empties an existing file; with modeNoTruncate it keeps the contents and
    // creates the file only if missing. modeNoTruncate without modeCreate changes nothing.
    if (nOpenFlags & modeCreate) creation = (nOpenFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;

    SECURITY_ATTRIBUTES sa;
    sa.nLength = sizeof(sa);
    sa.lpSecurityDescriptor = nullptr;
    // The structure is passed for this inheritance setting only; the null descriptor above leaves
    // the default security in force.
    sa.bInheritHandle = (nOpenFlags & modeNoInherit) ? FALSE : TRUE;

    HANDLE h = (lpszFileName != nullptr)
                   ? ::CreateFileA(lpszFileName, access, share, &sa, creation,
                                   FILE_ATTRIBUTE_NORMAL, nullptr)
                   : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE) {
        // The error code is read before the exception is filled, since later calls may overwrite
        // it.
        LONG err = lpszFileName != nullptr ? static_cast<LONG>(::GetLastError())
                                           : static_cast<LONG>(ERROR_INVALID_NAME);
        if (pError != nullptr) {
            pError->m_cause = CFileException::OsErrorToException(err);
            pError->m_lOsError = err;
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    }
    m_hFile = h;
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

// Must be called directly after the failing system call, because another call in between may
// replace the thread's last error.
void CFile::ThrowLastError() const {
    CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), m_strFileName);
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
    CheckBuffer(lpBuf, nCount);
    if (nCount == 0) return 0;
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    DWORD nRead = 0;
    if (!::ReadFile(m_hFile, lpBuf, nCount, &nRead, nullptr)) {
        // A pipe whose writing end was closed counts as end of file, not as a failure.
        if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
        ThrowLastError();
    }
    return static_cast<UINT>(nRead);
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    CheckBuffer(lpBuf, nCount);
    if (nCount == 0) return;
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    DWORD nWritten = 0;
    if (!::WriteFile(m_hFile, lpBuf, nCount, &nWritten, nullptr)) ThrowLastError();
    // A write that succeeds but is short is reported as a full disk, with -1 because there is no
    // system code. The bytes that did go out stay written.
    if (nWritten != nCount) AfxThrowFileException(CFileException::diskFull, -1, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    DWORD method;
    switch (nFrom) {
        case begin: method = FILE_BEGIN; break;
        case current: method = FILE_CURRENT; break;
        case end: method = FILE_END; break;
        default: AfxThrowInvalidArgException();
    }
    LARGE_INTEGER li, newPos;
    li.QuadPart = lOff;
    if (!::SetFilePointerEx(m_hFile, li, &newPos, method)) ThrowLastError();
    return static_cast<ULONGLONG>(newPos.QuadPart);
}

ULONGLONG CFile::GetPosition() const {
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    LARGE_INTEGER zero, pos;
    zero.QuadPart = 0;
    // Moving by zero bytes from the current place reports the position without changing it.
    if (!::SetFilePointerEx(m_hFile, zero, &pos, FILE_CURRENT)) ThrowLastError();
    return static_cast<ULONGLONG>(pos.QuadPart);
}

ULONGLONG CFile::GetLength() const {
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(m_hFile, &size)) ThrowLastError();
    return static_cast<ULONGLONG>(size.QuadPart);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
    // Seek takes a signed offset, so a larger length would turn negative in the casts below.
    if (dwNewLen > static_cast<ULONGLONG>(LLONG_MAX))
        AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
    // Also rejects a closed file, before anything has been changed.
    ULONGLONG pos = GetPosition();
    // SetEndOfFile cuts or extends at the current position, so the position has to move there
    // first and be put back afterwards. From position 100, a new length of 40 ends at 40 and one
    // of 200 returns to 100.
    Seek(static_cast<LONGLONG>(dwNewLen), begin);
    if (!::SetEndOfFile(m_hFile)) ThrowLastError();
    Seek(static_cast<LONGLONG>(pos < dwNewLen ? pos : dwNewLen), begin);
}

void CFile::Flush() {
    if (!IsOpen()) return;
    if (!::FlushFileBuffers(m_hFile)) ThrowLastError();
}

void CFile::Close() {
    if (!IsOpen()) return;
    HANDLE h = m_hFile;
    // The object is marked closed before CloseHandle, so if that fails and throws, the destructor
    // does not close the same handle again.
    m_hFile = NullHandle();
    m_bCloseOnDelete = FALSE;
    if (!::CloseHandle(h)) ThrowLastError();
}

void CFile::Abort() {
    if (!IsOpen()) return;
    ::CloseHandle(m_hFile);
    m_hFile = NullHandle();
    m_bCloseOnDelete = FALSE;
}

void CFile::Remove(LPCSTR lpszFileName) {
    if (lpszFileName == nullptr) AfxThrowInvalidArgException();
    if (!::DeleteFileA(lpszFileName))
        CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), lpszFileName);
}

void CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName) {
    if (lpszOldName == nullptr || lpszNewName == nullptr) AfxThrowInvalidArgException();
    // MoveFileA itself refuses an existing target.
    if (!::MoveFileA(lpszOldName, lpszNewName))
        CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), lpszOldName);
}

void CFile::Replace(LPCSTR lpszSource, LPCSTR lpszTarget) {
    if (lpszSource == nullptr || lpszTarget == nullptr) AfxThrowInvalidArgException();
    // Write-through makes the call return only once the move has reached the disk. Copying is not
    // allowed by these flags, so a file cannot be moved to another volume this way.
    if (!::MoveFileExA(lpszSource, lpszTarget, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), lpszSource);
}

#else  // POSIX

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
    if (IsOpen()) Abort();
    m_strFileName = lpszFileName;

    // Fills the caller's exception object, if there is one, and yields FALSE, so a failure path
    // can end in a single return.
    auto fail = [&](int err) {
        if (pError != nullptr) {
            pError->m_cause = CFileException::ErrnoToException(err);
            pError->m_lOsError = err;
            pError->m_strFileName = lpszFileName;
        }
        return FALSE;
    };

    // The descriptor is closed in programs started through exec, whether or not modeNoInherit is
    // given.
    int flags = O_CLOEXEC;
    switch (nOpenFlags & 3) {
        case modeRead: flags |= O_RDONLY; break;
        case modeWrite: flags |= O_WRONLY; break;
        case modeReadWrite: flags |= O_RDWR; break;
        default: return fail(EINVAL);
    }
    if (nOpenFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(nOpenFlags & modeNoTruncate)) flags |= O_TRUNC;
    }
    if (lpszFileName == nullptr) return fail(ENOENT);

    int fd;
    // A signal can interrupt open() before it has done anything; the call is then simply repeated.
    do {
        fd = ::open(lpszFileName, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved at once, because the calls that follow may change errno.
        int err = errno;
        // Has to run before the folder test below, which overwrites the cause set here.
        BOOL result = fail(err);
        // ENOENT covers a missing folder too; tell it apart as Windows does
        // (path not found).
        if (err == ENOENT && pError != nullptr && !ParentFolderExists(lpszFileName))
            pError->m_cause = CFileException::badPath;
        return result;
    }

    // open() accepts a directory for reading; Windows refuses it as access
    // denied, and so do we.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        // The descriptor was closed without being stored, so the object stays closed. Opening a
        // directory for writing already fails in open() itself.
        return fail(EISDIR);
    }
    m_hFile = FromFd(fd);
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

void CFile::ThrowLastError() const {
    int err = errno;
    // The descriptor is known to be open, so EBADF means the file was not
    // opened for this direction: access denied, as Windows says.
    if (err == EBADF) AfxThrowFileException(CFileException::accessDenied, err, m_strFileName);
    CFileException::ThrowErrno(err, m_strFileName);
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
    CheckBuffer(lpBuf, nCount);
    if (nCount == 0) return 0;
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    char* p = static_cast<char*>(lpBuf);
    UINT total = 0;
    // read() may return less than asked before the end of the file, so the loop goes on until the
    // count is met or a read gives 0. With 10 bytes wanted and 6 left, the passes give 6 and 0,
    // and the result is 6.
    while (total < nCount) {
        size_t want = nCount - total;
        // Keeps a single request within the range of a 32-bit ssize_t. A count of 0xC0000000 takes
        // at least three passes.
        if (want > 0x40000000u) want = 0x40000000u;
        ssize_t n = ::read(Fd(m_hFile), p + total, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowLastError();
        }
        if (n == 0) break;
        total += static_cast<UINT>(n);
    }
    return total;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    CheckBuffer(lpBuf, nCount);
    if (nCount == 0) return;
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    const char* p = static_cast<const char*>(lpBuf);
    UINT total = 0;
    while (total < nCount) {
        size_t want = nCount - total;
        if (want > 0x40000000u) want = 0x40000000u;
        // A partial write continues from the first byte not yet taken. An error after some passes
        // throws, with the earlier bytes already in the file.
        ssize_t n = ::write(Fd(m_hFile), p + total, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowLastError();
        }
        // Without this a write that accepts nothing would repeat forever.
        if (n == 0) AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
        total += static_cast<UINT>(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    int whence;
    switch (nFrom) {
        case begin: whence = SEEK_SET; break;
        case current: whence = SEEK_CUR; break;
        case end: whence = SEEK_END; break;
        default: AfxThrowInvalidArgException();
    }
    off_t pos = ::lseek(Fd(m_hFile), static_cast<off_t>(lOff), whence);
    if (pos < 0) {
        int err = errno;
        // The direction was checked by the switch, so EINVAL here means that the resulting
        // position would be negative.
        AfxThrowFileException(err == EINVAL ? CFileException::badSeek
                                            : CFileException::ErrnoToException(err),
                              err, m_strFileName);
    }
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetPosition() const {
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    off_t pos = ::lseek(Fd(m_hFile), 0, SEEK_CUR);
    if (pos < 0) ThrowLastError();
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const {
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    struct stat st;
    if (::fstat(Fd(m_hFile), &st) != 0) ThrowLastError();
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
    if (!IsOpen()) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    if (dwNewLen > static_cast<ULONGLONG>(LLONG_MAX))
        AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
    // ftruncate neither uses nor moves the position, so it needs correcting only when it lies
    // beyond the new end: 100 becomes 40 for a length of 40, while 30 stays.
    ULONGLONG pos = GetPosition();
    int rc;
    do {
        rc = ::ftruncate(Fd(m_hFile), static_cast<off_t>(dwNewLen));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) ThrowLastError();
    if (pos > dwNewLen) Seek(static_cast<LONGLONG>(dwNewLen), begin);
}

void CFile::Flush() {
    if (!IsOpen()) return;
    // Devices and pipes cannot be synchronised; that is not a failure.
    if (::fsync(Fd(m_hFile)) != 0 && errno != EINVAL && errno != EROFS) ThrowLastError();
}

void CFile::Close() {
    if (!IsOpen()) return;
    int fd = Fd(m_hFile);
    // Cleared before close(), so an error thrown below leaves an object that is already closed.
    m_hFile = NullHandle();
    m_bCloseOnDelete = FALSE;
    // After close() fails the descriptor is released all the same: never retry.
    if (::close(fd) != 0 && errno != EINTR) ThrowLastError();
}

void CFile::Abort() {
    if (!IsOpen()) return;
    ::close(Fd(m_hFile));
    m_hFile = NullHandle();
    m_bCloseOnDelete = FALSE;
}

void CFile::Remove(LPCSTR lpszFileName) {
    if (lpszFileName == nullptr) AfxThrowInvalidArgException();
    // unlink() removes the name; a file that is still open somewhere keeps its data until the last
    // descriptor is closed.
    if (::unlink(lpszFileName) != 0) CFileException::ThrowErrno(errno, lpszFileName);
}

void CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName) {
    if (lpszOldName == nullptr || lpszNewName == nullptr) AfxThrowInvalidArgException();
    // rename() would replace an existing target; Windows
    // refuses to, and callers rely on that.
    struct stat st;
    // lstat does not follow links, so a symbolic link counts as an existing target even when it
    // points nowhere.
    if (::lstat(lpszNewName, &st) == 0) CFileException::ThrowErrno(EEXIST, lpszOldName);
    if (::rename(lpszOldName, lpszNewName) != 0) CFileException::ThrowErrno(errno, lpszOldName);
}

void CFile::Replace(LPCSTR lpszSource, LPCSTR lpszTarget) {
    if (lpszSource == nullptr || lpszTarget == nullptr) AfxThrowInvalidArgException();
    // rename() swaps the target in one step, but only within one file system; across two it fails
    // with EXDEV.
    if (::rename(lpszSource, lpszTarget) != 0) CFileException::ThrowErrno(errno, lpszSource);
}

#endif

// ---------------------------------------------------------------------------

CMemFile::CMemFile(UINT nGrowBytes)
    : m_nGrowBytes(nGrowBytes),
      m_nPosition(0),
      m_nBufferSize(0),
      m_nFileSize(0),
      m_lpBuffer(nullptr),
      m_bOwnsBuffer(FALSE) {}

// The delegated constructor sets every field first, because Attach begins by releasing the current
// storage and reads the pointer and the ownership flag to do so.
CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : CMemFile(nGrowBytes) {
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile() { FreeStorage(); }

// Keeps m_nGrowBytes, so a growable file can be written again after Close and starts with a new
// block.
void CMemFile::FreeStorage() {
    if (m_bOwnsBuffer) std::free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_bOwnsBuffer = FALSE;
    m_nBufferSize = 0;
    m_nFileSize = 0;
    m_nPosition = 0;
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) {
    // Checked before the old storage is released, so a refused call leaves the contents as they
    // were.
    if (lpBuffer == nullptr && nBufferSize != 0) AfxThrowInvalidArgException();
    FreeStorage();
    m_lpBuffer = lpBuffer;
    m_nBufferSize = nBufferSize;
    m_nFileSize = (nGrowBytes == 0) ? nBufferSize : 0;
    m_nGrowBytes = nGrowBytes;
}

// Read the length before calling this, as it is 0 afterwards. The result is null for a file
// without storage, and is the attached buffer itself if the file never outgrew it.
BYTE* CMemFile::Detach() {
    BYTE* p = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_bOwnsBuffer = FALSE;
    m_nBufferSize = 0;
    m_nFileSize = 0;
    m_nPosition = 0;
    return p;
}

// Unlike the base class, a call here does not close anything: the contents, position and storage
// stay as they are.
BOOL CMemFile::Open(LPCSTR lpszFileName, UINT, CFileException* pError) {
    if (pError != nullptr) {
        pError->m_cause = CFileException::genericException;
        pError->m_lOsError = -1;
        pError->m_strFileName = lpszFileName;
    }
    return FALSE;
}

// Secures capacity only; the length and position are left to the caller. On failure it throws
// before any field has changed.
void CMemFile::GrowFile(UINT nNewSize) {
    if (nNewSize <= m_nBufferSize) return;
    if (m_nGrowBytes == 0) AfxThrowMemoryException();
    // Steps of nGrowBytes, but at least half again the current size, so that
    // a file written in small pieces is not copied once per step.
    ULONGLONG cap = (static_cast<ULONGLONG>(nNewSize) + m_nGrowBytes - 1) / m_nGrowBytes * m_nGrowBytes;
    // With steps of 1024 and a full block of 10240, one more byte rounds up to 11264, but half
    // again gives 15360 and wins. A first write of 5 bytes gets 1024. The sums are 64-bit so that
    // they cannot wrap.
    ULONGLONG geometric = static_cast<ULONGLONG>(m_nBufferSize) + m_nBufferSize / 2;
    if (cap < geometric) cap = geometric;
    // The clamp still leaves enough room, since nNewSize is itself a UINT.
    if (cap > UINT_MAX) cap = UINT_MAX;
    BYTE* p;
    if (m_bOwnsBuffer) {
        p = static_cast<BYTE*>(std::realloc(m_lpBuffer, static_cast<size_t>(cap)));
        // A failed realloc leaves the old block valid, and the pointer to it has not been
        // overwritten, so the file stays usable.
        if (p == nullptr) AfxThrowMemoryException();
    } else {
        // Reached for a file without storage or one over a caller's buffer, which must not go to
        // realloc. Only the bytes up to the file length are carried over.
        p = static_cast<BYTE*>(std::malloc(static_cast<size_t>(cap)));
        if (p == nullptr) AfxThrowMemoryException();
        if (m_nFileSize != 0) std::memcpy(p, m_lpBuffer, m_nFileSize);
    }
    m_lpBuffer = p;
    m_bOwnsBuffer = TRUE;
    m_nBufferSize = static_cast<UINT>(cap);
}

UINT CMemFile::Read(void* lpBuf, UINT nCount) {
    CheckBuffer(lpBuf, nCount);
    // Seek can leave the position past the end, and the subtraction below would wrap without this
    // test. With length 10 and position 8, a request for 5 bytes returns 2.
    if (m_nPosition >= m_nFileSize || nCount == 0) return 0;
    UINT n = m_nFileSize - m_nPosition;
    if (n > nCount) n = nCount;
    std::memcpy(lpBuf, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return n;
}

void CMemFile::Write(const void* lpBuf, UINT nCount) {
    CheckBuffer(lpBuf, nCount);
    if (nCount == 0) return;
    // Added in 64 bits so that a sum above UINT_MAX is noticed rather than wrapped to a small
    // size.
    ULONGLONG endPos = static_cast<ULONGLONG>(m_nPosition) + nCount;
    if (endPos > UINT_MAX) AfxThrowMemoryException();
    GrowFile(static_cast<UINT>(endPos));
    // The gap after a seek past the end may hold leftovers of the block. With length 10 and
    // position 15, writing 5 bytes clears 10 to 14, fills 15 to 19 and makes the length 20.
    if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memcpy(m_lpBuffer + m_nPosition, lpBuf, nCount);
    m_nPosition = static_cast<UINT>(endPos);
    // Overwriting inside the file leaves the length alone.
    if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom) {
    // Signed, so that a result before the start shows as negative. With length 10, an offset of -3
    // from the end gives 7, while -11 gives -1 and throws.
    LONGLONG base;
    switch (nFrom) {
        case begin: base = 0; break;
        case current: base = m_nPosition; break;
        case end: base = m_nFileSize; break;
        default: AfxThrowInvalidArgException();
    }
    // Both terms are within 64-bit range limits here: base < 2^32.
    if ((lOff > 0 && lOff > static_cast<LONGLONG>(UINT_MAX) - base) || base + lOff < 0)
        AfxThrowFileException(CFileException::badSeek);
    // Only the position changes; storage grows at the next write, not here.
    m_nPosition = static_cast<UINT>(base + lOff);
    return m_nPosition;
}

void CMemFile::SetLength(ULONGLONG dwNewLen) {
    if (dwNewLen > UINT_MAX) AfxThrowMemoryException();
    UINT n = static_cast<UINT>(dwNewLen);
    GrowFile(n);
    // Shrinking keeps the block and its old bytes, so they have to be cleared when the file is
    // lengthened over them again.
    if (n > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, n - m_nFileSize);
    m_nFileSize = n;
    if (m_nPosition > n) m_nPosition = n;
}

// The contents are lost here: call Detach first to keep the block. A caller's buffer is only let
// go, not freed.
void CMemFile::Close() { FreeStorage(); }
