// The control library's file dialog: the framework file dialog with the
// open-file record size that the running system family understands.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "framework/win/FileDialog.h"

class CKivFileDialogBase : public CFileDialog {
    DECLARE_DYNAMIC(CKivFileDialogBase)
public:
    CKivFileDialogBase(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                       CWnd* pParentWnd = nullptr);

    // 76 bytes (the record without the fields that later systems added) on
    // the Windows 95/98 family, else 88.
    static DWORD RecordSize();
    static constexpr DWORD kRecordSizeOld = 76;
    static constexpr DWORD kRecordSize = 88;
};
