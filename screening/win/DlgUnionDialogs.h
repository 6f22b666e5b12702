// The two small dialogs of the combined-condition panel: the name under
// which the current combined condition is stored (template 223) and the
// choice of a stored one (template 7123).
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/win/Controls.h"
#include "shell/win/KivBaseDialog.h"

class CDlgUnionList;

enum : UINT {
    IDD_SAVE_UNION_NAME = 223,
    IDC_SUN_NAME = 1177,
    IDD_SEL_UNION = 7123,
    IDC_SU_LIST = 10211,
    IDC_SU_DELETE = 10212,
};

class CDlgSaveUnionName : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgSaveUnionName)
public:
    explicit CDlgSaveUnionName(CWnd* pParent);
    CString m_name;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

class CSelUnionDlg : public CKivBaseDialog {
    DECLARE_DYNCREATE(CSelUnionDlg)
public:
    // The parent must be the panel.
    explicit CSelUnionDlg(CWnd* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CDlgUnionList* Panel() const;
    void OnDelete();

    CListBox m_list;
    CWnd* m_pOwnerPanel;
};
