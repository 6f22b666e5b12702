/*
 * Chooses the size of the open-file record by system family before the framework dialog is
 * constructed.
 */
#include "shell/win/KivFileDialogBase.h"

#include "shell/base/ShellUtil.h"

IMPLEMENT_DYNAMIC(CKivFileDialogBase, CFileDialog)

static_assert(sizeof(OPENFILENAMEA) == CKivFileDialogBase::kRecordSize, "the full open-file record");

// Static, because the constructor calls it before its base class exists.
DWORD CKivFileDialogBase::RecordSize() { return IsOsFamily(kOsFamilyWin9x) ? kRecordSizeOld : kRecordSize; }

CKivFileDialogBase::CKivFileDialogBase(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                                       LPCSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd, RecordSize())
{
}
