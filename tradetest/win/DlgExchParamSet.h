// The optimisation range dialog ("参数优选设置"): which parameters of the
// tested formula an optimisation run varies, from which first to which last
// value in which step. Four rows for the first four parameters; the dialog
// works on a copy and writes it back on 确定 only while the combinations
// stay below the limit.
#pragma once

#include <windows.h>

#include "framework/win/Controls.h"
#include "shell/win/KivBaseDialog.h"
#include "tradetest/ExchDialogRules.h"
#include "tradetest/ExchSettings.h"

class CDlgExchParamSet : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgExchParamSet)
public:
    CDlgExchParamSet(CExchParamSet* pParamSet, CWnd* pParentWnd);

    // The dialog's own copy (what 确定 would write back).
    const CExchParamSet& GetCopy() const { return m_copy; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void EnableRow(int row, BOOL bEnable);
    void ShowRow(int row, BOOL bShow);
    void ReadRow(int row);
    void RefreshCount();
    void Accept();

    CButton m_checks[kExchParamRows];
    CExchParamSet* m_pParamSet;
    CExchParamSet m_copy;
};
