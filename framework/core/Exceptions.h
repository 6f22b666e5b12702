// Exceptions of the framework. They are thrown by pointer (`throw new ...` or
// the AfxThrow helpers) and the catcher releases them with Delete():
//
//     try { ... } catch (CException* e) { ...; e->Delete(); }
//
// An exception never crosses a binary boundary (each binary has its own static
// runtime); catch everything before returning to the host.
//
// CString.h must not include this header (this one needs CString complete);
// it declares AfxThrowMemoryException itself.
#pragma once

#include "framework/core/CString.h"
#include "framework/core/Object.h"
#include "framework/core/Types.h"

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    // bAutoDelete: Delete() frees the object. An exception that was not made
    // by operator new (on the stack, static) is never freed by Delete(),
    // whatever bAutoDelete says.
    explicit CException(BOOL bAutoDelete = TRUE);
    // Whether an object is on the heap belongs to the object, not to its
    // value: copies and assignments never take it over.
    CException(const CException& other);
    CException& operator=(const CException& other);
    ~CException() override;

    void Delete();

    // Copies a readable message (code page 936) into lpszError, always
    // terminated when nMaxError > 0. FALSE when there is no message.
    virtual BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                                 UINT* pnHelpContext = nullptr) const;

    static void* operator new(size_t nSize);
    static void* operator new(size_t, void* p) noexcept { return p; }
    static void operator delete(void* p) noexcept;
    static void operator delete(void*, void*) noexcept {}

protected:
    BOOL m_bAutoDelete;
    BOOL m_bHeapObject;
};

class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    explicit CMemoryException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                         UINT* pnHelpContext = nullptr) const override;
};

class CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    explicit CNotSupportedException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                         UINT* pnHelpContext = nullptr) const override;
};

class CInvalidArgException : public CException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    explicit CInvalidArgException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                         UINT* pnHelpContext = nullptr) const override;
};

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
        generic = genericException
    };

    explicit CFileException(int cause = none, LONG lOsError = -1,
                            LPCSTR lpszFileName = nullptr);

    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                         UINT* pnHelpContext = nullptr) const override;

    // Cause for a Windows system error code (GetLastError) / a C errno value.
    static int OsErrorToException(LONG lOsError);
    static int ErrnoToException(int nErrno);
    [[noreturn]] static void ThrowOsError(LONG lOsError, LPCSTR lpszFileName = nullptr);
    [[noreturn]] static void ThrowErrno(int nErrno, LPCSTR lpszFileName = nullptr);

    int m_cause;
    LONG m_lOsError;     // -1 when unknown
    CString m_strFileName;
};

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    enum {
        none,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
        generic = genericException
    };

    explicit CArchiveException(int cause = none, LPCSTR lpszArchiveName = nullptr);

    BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError,
                         UINT* pnHelpContext = nullptr) const override;

    int m_cause;
    CString m_strFileName;
};

// The memory exception is one preallocated object (throwing must not need
// memory); its Delete() does nothing. Not marked [[noreturn]] here because
// CString.h declares it first on its own, and the attribute must be on the
// first declaration.
void AfxThrowMemoryException();
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1,
                                        LPCSTR lpszFileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, LPCSTR lpszArchiveName = nullptr);
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowNotSupportedException();
