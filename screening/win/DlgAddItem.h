// The block analysis's column editor (template 7011, "增加项目"): a column's
// title, display format, statistic and the technical indicator whose value
// the host computes per stock, made on the spot in the formula editor or
// picked in the condition pick dialog. Modal; the owner reads the result
// fields after OK.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/win/Controls.h"
#include "shell/win/KivBaseDialog.h"

class CDlgFormulaMan;

class CDlgAddItem : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgAddItem)
public:
    // An empty caption keeps the template's.
    CDlgAddItem(CWnd* pParent, int nFormat, int nStatistic, const CString& title, const CString& formula,
                const CString& caption);

    CString m_title;
    CString m_formula;
    CDlgFormulaMan* m_pManager;  // taken at construction; may be none
    // In: the column's values; out after OK: the chosen ones (-1: none chosen).
    CString m_resultTitle;
    CString m_resultFormula;
    CString m_caption;
    int m_nFormat;
    int m_nStatistic;

    void OnNewFormula();
    void OnPickFormula();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ReadControls();
    void FillControls();
    // OK once both title and formula are given; nothing disables it again.
    void UpdateOk();

    CComboBox m_formatCombo;
    CComboBox m_statisticCombo;
};
