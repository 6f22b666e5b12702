// The same-name choice of an import: overwrite the system's formula, import
// under a free name, or go back. The choice goes into the low three bits of
// the flag word it is given (the import dialog's).
#pragma once

#include <windows.h>

#include "shell/win/KivBaseDialog.h"

enum : UINT {
    IDD_IMPORT_CONFLICT = 7002,
    IDC_CONFLICT_OVERWRITE = 7008,
    IDC_CONFLICT_AUTO_NAME = 7009,
    IDC_CONFLICT_RETURN = 7010,
};

class CDlgImportConflict : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgImportConflict)
public:
    // pFlags: the word that receives the choice (1 overwrite, 2 automatic
    // name, 4 return); may be null.
    CDlgImportConflict(CWnd* pParent, WORD* pFlags);

    int m_choice = 1;  // 0, 1, 2 as the radio buttons

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    WORD* m_pFlags;
};
