/*
 * Lets the user edit the sound file, the period and two switches held by m_core, which does the
 * reading, checking and storing while the dialog only moves values between it and the controls.
 * OnInitDialog loads the core before showing its values, spin clicks change the period in the core
 * and redraw it, and OnOK hands the control texts to Apply. The dialog closes with IDOK only when
 * Apply accepts them.
 */
#include "screening/win/DlgAlarmParamSet.h"

#include <commctrl.h>

#include "framework/win/MessageBox.h"
#include "screening/win/AlarmResource.h"
#include "shell/win/KivFileDialogBase.h"

IMPLEMENT_DYNAMIC(CDlgAlarmParamSet, CKivBaseDialog)

CDlgAlarmParamSet::CDlgAlarmParamSet(void* pFirst, int nIndex, uint16_t nManagerFlags, CWnd* pParent)
    : CKivBaseDialog(IDD_ALARM_PARAM_SET, pParent), m_core(pFirst, nIndex, nManagerFlags)
{
}

BOOL CDlgAlarmParamSet::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    CheckDlgButton(IDC_AP_SHARE, m_core.m_bShareSound ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_AP_KEEP, m_core.m_bKeepHits ? BST_CHECKED : BST_UNCHECKED);
    // When LoadValues returns false, the sound and period boxes are left as the template made
    // them. The two switches can be changed only when m_bSeveral is set.
    const bool bShown = m_core.LoadValues();
    for (int nID : {IDC_AP_SHARE, IDC_AP_KEEP})
        if (HWND h = GetDlgItemHandle(nID))
            ::EnableWindow(h, m_core.m_bSeveral);
    if (bShown) {
        SetDlgItemText(IDC_AP_SOUND, m_core.m_strSoundFile);
        ShowPeriod();
    }
    return TRUE;
}

void CDlgAlarmParamSet::ShowPeriod()
{
    CString text;
    text.Format("%d", static_cast<int>(m_core.m_nPeriod));
    SetDlgItemText(IDC_AP_PERIOD, text);
}

// A cancelled file dialog leaves both the core and the text box as they were.
void CDlgAlarmParamSet::OnBrowseSound()
{
    CKivFileDialogBase dlg(TRUE, "wav", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           "声音文件(*.wav)|*.wav|所有文件|*.*||", nullptr);
    if (dlg.DoModal() != IDOK)
        return;
    // The whole path: a bare name from another folder could not be found.
    m_core.m_strSoundFile = dlg.GetPathName();
    SetDlgItemText(IDC_AP_SOUND, m_core.m_strSoundFile);
}

void CDlgAlarmParamSet::OnOK()
{
    CString sound, period;
    GetDlgItemText(IDC_AP_SOUND, sound);
    GetDlgItemText(IDC_AP_PERIOD, period);
    const BOOL bShare = IsDlgButtonChecked(IDC_AP_SHARE) == BST_CHECKED;
    const BOOL bKeep = IsDlgButtonChecked(IDC_AP_KEEP) == BST_CHECKED;
    HWND hKeep = GetDlgItemHandle(IDC_AP_KEEP);
    // Apply is also told whether the keep box is enabled, so it can tell a box the user could
    // change from a greyed one. On refusal the dialog stays open with the whole period text
    // selected, ready to be typed over.
    if (!m_core.Apply(sound, period, bShare, bKeep, hKeep && ::IsWindowEnabled(hKeep))) {
        AfxModuleMessageBox(GetSafeHwnd(), kAlarmPeriodRangeMessage, "提示...", MB_OK | MB_ICONINFORMATION);
        if (HWND h = GetDlgItemHandle(IDC_AP_PERIOD)) {
            ::SetFocus(h);
            ::SendMessageA(h, EM_SETSEL, 0, -1);
        }
        return;
    }
    EndDialog(IDOK);
}

BOOL CDlgAlarmParamSet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_AP_BROWSE && HIWORD(wParam) == BN_CLICKED) {
        try {
            OnBrowseSound();
        } catch (...) {
        }
        return TRUE;
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}

BOOL CDlgAlarmParamSet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    if (pHdr && pHdr->idFrom == IDC_AP_SPIN && pHdr->code == UDN_DELTAPOS) {
        // The step goes to the core first and the box is then rewritten from m_nPeriod, so it
        // shows what the core made of the step.
        m_core.Spin(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
        ShowPeriod();
        *pResult = 0;
        return TRUE;
    }
    return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
}
