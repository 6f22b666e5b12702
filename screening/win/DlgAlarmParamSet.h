// The alarm settings (template 7092): the calculation period and the sound
// file of one condition or of all of them, and the manager's two switches.
// The manager opens it with its condition list and current index; the
// condition editor's 高级 with its one record (index -1).
#pragma once

#include <windows.h>

#include "screening/AlarmDialogRules.h"
#include "shell/win/KivBaseDialog.h"

class CDlgAlarmParamSet : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgAlarmParamSet)
public:
    // pFirst: the manager's condition array, or the record when nIndex is -1.
    CDlgAlarmParamSet(void* pFirst, int nIndex, uint16_t nManagerFlags, CWnd* pParent);

    // After OK its share and keep fields hold the two boxes' states.
    CAlarmSettingsCore m_core;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void ShowPeriod();
    void OnBrowseSound();
};
