/*
 * Builds the exceptions the framework throws by pointer and works out whether each one may be
 * freed. operator new notes the new block in a per-thread table, the CException constructor takes
 * its own address out again, and Delete() frees only an object that was found there and has
 * auto-delete on. The message methods turn a cause into English text, add the file name if there
 * is one, and copy the result into the caller's buffer. System error codes and errno values are
 * mapped to a cause before they are thrown, and the original number travels with the exception.
 */
#include "framework/core/Exceptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

// Blocks handed out by CException::operator new whose constructor has not
// run yet. A constructor that finds its own address here knows it lives on
// the heap, so Delete() may free it; stack and static exceptions are never
// freed. Several slots because `new A(new B)` allocates A before B exists.
constexpr int kPendingSlots = 8;
// Allocation and construction in one new expression run on the same thread, so a table per thread
// needs no lock. A null slot is free, and all slots start out null.
thread_local void* t_pendingNew[kPendingSlots];

void NotePendingNew(void* p) {
    for (void*& slot : t_pendingNew) {
        if (slot == nullptr) {
            slot = p;
            return;
        }
    }
    // All slots busy (deep nesting): the object is treated as not deletable,
    // which leaks it rather than risking a free of a non-heap object.
}

// Searches by address, not by order, because nested allocations are constructed inner first.
// Clearing the slot makes a claim count once and frees the slot for the next allocation.
bool TakePendingNew(void* p) {
    for (void*& slot : t_pendingNew) {
        if (slot == p) {
            slot = nullptr;
            return true;
        }
    }
    // Reached for objects on the stack, static objects, objects built by placement new, and blocks
    // that found no free slot.
    return false;
}

// Copies text into a caller buffer of nMax bytes, cut on a character
// boundary of code page 936 (a byte above 0x7F leads a two-byte character),
// always terminated.
void CopyMessage(LPSTR lpszError, UINT nMax, const char* text) {
    if (lpszError == nullptr || nMax == 0) return;
    size_t len = std::strlen(text);
    // One byte is reserved for the terminator; nMax is at least 1 here, so the subtraction cannot
    // wrap.
    size_t room = nMax - 1;
    size_t n = 0;
    while (n < len) {
        size_t step = (static_cast<unsigned char>(text[n]) > 0x7F && n + 1 < len) ? 2 : 1;
        // A character that does not fit whole is left out. With nMax 4 and the text 41 42 B0 A1,
        // room is 3, n stops at 2, and the buffer receives "AB" and the terminator.
        if (n + step > room) break;
        n += step;
    }
    std::memcpy(lpszError, text, n);
    lpszError[n] = '\0';
}

// The result is a string literal, so it needs no memory and must not be freed.
const char* FileCauseText(int cause) {
    switch (cause) {
        case CFileException::none: return "no error";
        case CFileException::genericException: return "unspecified file error";
        case CFileException::fileNotFound: return "file not found";
        case CFileException::badPath: return "invalid path";
        case CFileException::tooManyOpenFiles: return "too many open files";
        case CFileException::accessDenied: return "access denied";
        case CFileException::invalidFile: return "invalid file handle";
        case CFileException::removeCurrentDir: return "cannot remove the current directory";
        case CFileException::directoryFull: return "directory full";
        case CFileException::badSeek: return "seek failed";
        case CFileException::hardIO: return "hardware I/O error";
        case CFileException::sharingViolation: return "sharing violation";
        case CFileException::lockViolation: return "lock violation";
        case CFileException::diskFull: return "disk full";
        case CFileException::endOfFile: return "end of file reached";
        // m_cause is a public int that can hold a value outside the enum, so this case still gives
        // a usable text.
        default: return "unknown file error";
    }
}

// Needs its own table because the two enums reuse the same numbers: 3 is the end of an archive
// here but an invalid path for CFileException.
const char* ArchiveCauseText(int cause) {
    switch (cause) {
        case CArchiveException::none: return "no error";
        case CArchiveException::genericException: return "invalid archive data";
        case CArchiveException::readOnly: return "archive opened for loading was written";
        case CArchiveException::endOfFile: return "unexpected end of archive";
        case CArchiveException::writeOnly: return "archive opened for storing was read";
        case CArchiveException::badIndex: return "invalid object reference in archive";
        case CArchiveException::badClass: return "unexpected or unknown class in archive";
        case CArchiveException::badSchema: return "unsupported class version in archive";
        default: return "unknown archive error";
    }
}

// A cause of fileNotFound with the name a.txt gives "file not found: a.txt". The parts are joined
// before copying, so a short buffer loses the end of the name first. The result is TRUE even if
// the text was cut or there was no buffer.
BOOL FormatWithName(LPSTR lpszError, UINT nMax, const char* text, const CString& name) {
    if (name.IsEmpty()) {
        CopyMessage(lpszError, nMax, text);
    } else {
        CString msg(text);
        msg += ": ";
        msg += name;
        CopyMessage(lpszError, nMax, static_cast<LPCSTR>(msg));
    }
    return TRUE;
}

}  // namespace

// ---------------------------------------------------------------------------

void* CException::operator new(size_t nSize) {
    void* p = CObject::operator new(nSize);
    // Must come before the constructor runs, since that is where the address is looked up. The
    // placement form in the header does not note anything, so Delete() never frees an object built
    // that way.
    NotePendingNew(p);
    return p;
}

void CException::operator delete(void* p) noexcept {
    // If evaluating the constructor's arguments throws, the block is still noted at this point. A
    // slot left behind would stay occupied and could later match an unrelated object at the same
    // address. In an ordinary delete the address was already taken out and nothing is found.
    TakePendingNew(p);  // a constructor that threw never claimed its block
    CObject::operator delete(p);
}

// The lookup runs even when bAutoDelete is FALSE, so the slot is released either way. It compares
// this with the start of the block, so the CException part must lie at the start of a derived
// object; at any other offset Delete() would do nothing.
CException::CException(BOOL bAutoDelete)
    : m_bAutoDelete(bAutoDelete), m_bHeapObject(TakePendingNew(this) ? TRUE : FALSE) {}

// A copy looks up its own address: one made with new claims its own block, while one on the stack
// is marked as not on the heap even if the source was.
CException::CException(const CException& other)
    : CObject(other),
      m_bAutoDelete(other.m_bAutoDelete),
      m_bHeapObject(TakePendingNew(this) ? TRUE : FALSE) {}

CException& CException::operator=(const CException& other) {
    m_bAutoDelete = other.m_bAutoDelete;
    return *this;
}

CException::~CException() = default;

void CException::Delete() {
    // Both flags must be set. The destructor is virtual, so a derived object is destroyed whole,
    // including its strings; the caller must not use the pointer afterwards.
    if (m_bAutoDelete && m_bHeapObject) delete this;
}

// The base class has no text, so it clears the buffer and returns FALSE. The derived classes here
// override it and return TRUE.
BOOL CException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    if (lpszError != nullptr && nMaxError > 0) lpszError[0] = '\0';
    return FALSE;
}

BOOL CMemoryException::GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                                       UINT* pnHelpContext) const {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    // The text is a literal copied straight into the caller's buffer, so reporting the failure
    // takes no further memory.
    CopyMessage(lpszError, nMaxError, "out of memory");
    return TRUE;
}

BOOL CNotSupportedException::GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                                             UINT* pnHelpContext) const {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    CopyMessage(lpszError, nMaxError, "operation not supported");
    return TRUE;
}

BOOL CInvalidArgException::GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                                           UINT* pnHelpContext) const {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    CopyMessage(lpszError, nMaxError, "invalid argument");
    return TRUE;
}

// ---------------------------------------------------------------------------

CFileException::CFileException(int cause, LONG lOsError, LPCSTR lpszFileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName) {}

BOOL CFileException::GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                                     UINT* pnHelpContext) const {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    return FormatWithName(lpszError, nMaxError, FileCauseText(m_cause), m_strFileName);
}

// Several codes share one cause, so the mapping cannot be reversed; 3, 15 and 123 all give
// badPath. Code that needs the exact error has to read m_lOsError.
int CFileException::OsErrorToException(LONG lOsError) {
    // Windows system error codes, by number: this file is built without
    // <windows.h>.
    switch (lOsError) {
        case 0: return none;
        case 2: return fileNotFound;        // ERROR_FILE_NOT_FOUND
        case 3: return badPath;             // ERROR_PATH_NOT_FOUND
        case 4: return tooManyOpenFiles;    // ERROR_TOO_MANY_OPEN_FILES
        case 5: return accessDenied;        // ERROR_ACCESS_DENIED
        case 6: return invalidFile;         // ERROR_INVALID_HANDLE
        case 15: return badPath;            // ERROR_INVALID_DRIVE
        case 16: return removeCurrentDir;   // ERROR_CURRENT_DIRECTORY
        case 17: return badPath;            // ERROR_NOT_SAME_DEVICE
        case 18: return fileNotFound;       // ERROR_NO_MORE_FILES
        case 19: return accessDenied;       // ERROR_WRITE_PROTECT
        case 20: return hardIO;             // ERROR_BAD_UNIT
        case 21: return hardIO;             // ERROR_NOT_READY
        case 23: return hardIO;             // ERROR_CRC
        case 25: return badSeek;            // ERROR_SEEK
        case 29: return hardIO;             // ERROR_WRITE_FAULT
        case 30: return hardIO;             // ERROR_READ_FAULT
        case 31: return hardIO;             // ERROR_GEN_FAILURE
        case 32: return sharingViolation;   // ERROR_SHARING_VIOLATION
        case 33: return lockViolation;      // ERROR_LOCK_VIOLATION
        case 36: return sharingViolation;   // ERROR_SHARING_BUFFER_EXCEEDED
        case 38: return endOfFile;          // ERROR_HANDLE_EOF
        case 39: return diskFull;           // ERROR_HANDLE_DISK_FULL
        case 53: return badPath;            // ERROR_BAD_NETPATH
        // The enum has no cause for a name that already exists, so 80 and 183 are reported as
        // accessDenied, like EEXIST in the errno table.
        case 80: return accessDenied;       // ERROR_FILE_EXISTS
        case 82: return directoryFull;      // ERROR_CANNOT_MAKE
        case 112: return diskFull;          // ERROR_DISK_FULL
        case 123: return badPath;           // ERROR_INVALID_NAME
        case 131: return badSeek;           // ERROR_NEGATIVE_SEEK
        case 132: return badSeek;           // ERROR_SEEK_ON_DEVICE
        case 145: return accessDenied;      // ERROR_DIR_NOT_EMPTY
        case 161: return badPath;           // ERROR_BAD_PATHNAME
        case 183: return accessDenied;      // ERROR_ALREADY_EXISTS
        case 206: return badPath;           // ERROR_FILENAME_EXCED_RANGE
        case 267: return badPath;           // ERROR_DIRECTORY
        // Codes not listed keep their number in m_lOsError when thrown through ThrowOsError, so
        // the detail is not lost.
        default: return genericException;
    }
}

// Must not be given Windows codes, as the numberings differ: 5 is EIO on Linux and gives hardIO,
// while Windows code 5 means access denied.
int CFileException::ErrnoToException(int nErrno) {
    switch (nErrno) {
        case 0: return none;
        case ENOENT: return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
#ifdef ELOOP
        // Not every platform defines this name, so the label is conditional; the labels above
        // reach the same return with or without it.
        case ELOOP:
#endif
            return badPath;
        case EMFILE:
        case ENFILE: return tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EEXIST:
        case EISDIR:
        case ENOTEMPTY: return accessDenied;
        case EBADF: return invalidFile;
        case EBUSY: return sharingViolation;
        case ESPIPE: return badSeek;
        case EIO: return hardIO;
        case ENOSPC:
        // A file that grows past the size limit is reported as diskFull too, although the disk may
        // have room left.
        case EFBIG:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return diskFull;
        default: return genericException;
    }
}

void CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName) {
    AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

void CFileException::ThrowErrno(int nErrno, LPCSTR lpszFileName) {
    // The errno value goes into the same field as a Windows code would, and nothing in the object
    // records which numbering it uses.
    AfxThrowFileException(ErrnoToException(nErrno), nErrno, lpszFileName);
}

// ---------------------------------------------------------------------------

CArchiveException::CArchiveException(int cause, LPCSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName) {}

BOOL CArchiveException::GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                                        UINT* pnHelpContext) const {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    return FormatWithName(lpszError, nMaxError, ArchiveCauseText(m_cause), m_strFileName);
}

// ---------------------------------------------------------------------------

void AfxThrowMemoryException() {
    // Never allocated: there may be no memory left to make one.
    static CMemoryException s_memoryException(FALSE);
    // Every throw hands out this same object, so a catcher must not keep details of one failure in
    // it. Both the FALSE argument and its static storage stop Delete() from freeing it.
    throw &s_memoryException;
}

void AfxThrowFileException(int cause, LONG lOsError, LPCSTR lpszFileName) {
    // The three values are stored as given, with no check that the cause matches lOsError;
    // ThrowOsError and ThrowErrno derive one from the other before calling this.
    throw new CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName) {
    throw new CArchiveException(cause, lpszArchiveName);
}

// Unlike the memory exception, each throw makes a new object. The default bAutoDelete of TRUE lets
// the catcher's Delete() free it.
void AfxThrowInvalidArgException() { throw new CInvalidArgException(); }

void AfxThrowNotSupportedException() { throw new CNotSupportedException(); }
