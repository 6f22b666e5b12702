// The open/save file dialog. Every file dialog of the module goes through
// this class, so tests (and the shell) can answer them without a window by
// installing a responder.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "framework/core/CString.h"
#include "framework/core/Object.h"

class CWnd;

// Answers a file dialog instead of the user: fills ofn.lpstrFile (at most
// ofn.nMaxFile bytes with the terminator) and returns IDOK, or returns
// IDCANCEL.
typedef int (*AfxFileDialogResponder)(OPENFILENAMEA& ofn, BOOL bOpenFileDialog, void* pContext);

void AfxSetFileDialogResponder(AfxFileDialogResponder pfnResponder, void* pContext,
                               AfxFileDialogResponder* ppfnPrevious = nullptr,
                               void** ppPreviousContext = nullptr);

class CFileDialog : public CObject {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // lpszFilter: pairs of description and pattern separated by '|' and
    // ended by "||" ("公式文件 (*.exp)|*.exp|所有文件 (*.*)|*.*||"); the
    // separators are found by whole characters, so a '|' that is the trail
    // byte of a two-byte character stays part of its text. dwStructSize is
    // the size written to m_ofn.lStructSize (0: the full record; 76 is the
    // record of the oldest systems).
    CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                CWnd* pParentWnd = nullptr, DWORD dwStructSize = 0);
    ~CFileDialog() override;
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // IDOK or IDCANCEL (also when the system dialog fails).
    virtual int DoModal();

    CString GetPathName() const;   // the chosen path
    CString GetFileName() const;   // without its folder
    CString GetFileExt() const;    // without the dot
    CString GetFileTitle() const;  // without folder and extension
    CString GetFolderPath() const; // up to the last separator, not included

    // The caller may change the record (filter, title, buffers, default
    // extension, flags) before DoModal; the owner defaults to the parent.
    OPENFILENAMEA m_ofn;
    BOOL m_bOpenFileDialog;

    // Turns a '|' filter into the system's NUL-separated, double-NUL
    // terminated form (code page 936 aware).
    static CString MakeSystemFilter(LPCSTR lpszFilter);

protected:
    CWnd* m_pParentWnd;
    CString m_strFilter;
    CString m_strDefExt;
    char m_szFileName[MAX_PATH * 2];
    char m_szFileTitle[MAX_PATH];
};
