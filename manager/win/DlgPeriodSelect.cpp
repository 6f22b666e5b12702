/*
 * Lets the user disable periods and pick a default among the rest, in a modeless window that is
 * hidden instead of closed. The check boxes feed m_checks, m_checks gives a mask, and the mask
 * decides which names the combo offers. A change of the checks is therefore followed by a refill,
 * with the selection index computed from the same name list.
 */
#include "manager/win/DlgPeriodSelect.h"

#include "framework/win/DataExchange.h"
#include "framework/win/MessageBox.h"
#include "resources/EditorPaneIds.h"

IMPLEMENT_DYNAMIC(CDlgPeriodSelect, CKivBaseDialog)

using namespace periodrules;

CDlgPeriodSelect::CDlgPeriodSelect(CWnd* pView) : CKivBaseDialog(IDD, pView)
{
    CreatePeriods(AfxGetSafeHwnd(pView));
}

CDlgPeriodSelect::CDlgPeriodSelect(HWND hView) : CKivBaseDialog(IDD, nullptr)
{
    CreatePeriods(hView);
}

void CDlgPeriodSelect::CreatePeriods(HWND hView)
{
    // Must come before Create: OnInitDialog runs inside it and already reads m_checks.
    for (int& c : m_checks)
        c = 0;
    SetParentHandle(hView);
    Create(IDD, hView);
}

CDlgPeriodSelect::~CDlgPeriodSelect()
{
    if (m_hWnd)
        DestroyWindow();
}

void CDlgPeriodSelect::DoDataExchange(CDataExchange* pDX)
{
    CKivBaseDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DEFAULT_PERIOD, m_combo);
    for (int i = 0; i < kPeriodCount; ++i)
        DDX_Check(pDX, Periods()[i].nCheckId, m_checks[i]);
}

BOOL CDlgPeriodSelect::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    // The base call comes first because FillCombo returns at once while m_combo has no window.
    FillCombo(MaskOfChecks(m_checks), SelectAfterRefill(DefaultNames(MaskOfChecks(m_checks)), nullptr));
    return TRUE;
}

void CDlgPeriodSelect::FillCombo(uint16_t disabledMask, int nSelect)
{
    if (!m_combo.m_hWnd)
        return;
    m_combo.ResetContent();
    for (const CString& name : DefaultNames(disabledMask))
        m_combo.AddString(name);
    // With -1 nothing is selected; GetDefaultPeriod then returns 0 and OnOK refuses.
    m_combo.SetCurSel(nSelect);
}

void CDlgPeriodSelect::ReadChecks()
{
    if (m_hWnd)
        UpdateData(TRUE);
}

void CDlgPeriodSelect::Reset()
{
    for (int& c : m_checks)
        c = 0;
    m_bShown = false;
    if (!m_hWnd)
        return;
    UpdateData(FALSE);
    FillCombo(0, SelectAfterRefill(DefaultNames(0), nullptr));
}

void CDlgPeriodSelect::SetPeriods(uint16_t disabledMask, uint16_t defaultPeriod)
{
    ChecksOfMask(disabledMask, m_checks);
    if (!m_hWnd)
        return;
    UpdateData(FALSE);
    const uint16_t mask = MaskOfChecks(m_checks);
    const std::vector<CString> names = DefaultNames(mask);
    // A default that is itself disabled is not in the list, so it is not looked up. Mask 0x0006
    // with default 0x0004 gives a nonzero AND, and SelectAfterRefill picks the entry instead.
    const char* pszDefault = (defaultPeriod & mask) ? nullptr : NameOfPeriod(defaultPeriod);
    int nSelect = -1;
    if (pszDefault)
        for (size_t i = 0; i < names.size() && nSelect < 0; ++i)
            if (names[i] == pszDefault)
                nSelect = static_cast<int>(i);
    if (nSelect < 0)
        nSelect = SelectAfterRefill(names, nullptr);
    FillCombo(mask, nSelect);
}

void CDlgPeriodSelect::ShowPeriods()
{
    if (!m_hWnd)
        return;
    m_bShown = true;
    AnimateShow(SW_SHOW);
}

uint16_t CDlgPeriodSelect::GetDisabledMask()
{
    ReadChecks();
    return MaskOfChecks(m_checks);
}

uint16_t CDlgPeriodSelect::GetDefaultPeriod()
{
    ReadChecks();
    if (!m_combo.m_hWnd)
        return 0;
    const int nSel = m_combo.GetCurSel();
    // The index depends on which periods are disabled, so the period is found by the entry's text.
    return nSel < 0 ? 0 : PeriodOfName(m_combo.GetLBText(nSel));
}

void CDlgPeriodSelect::RefillDefaults()
{
    if (!m_combo.m_hWnd)
        return;
    // The selected text must be read before FillCombo empties the list.
    const int nSel = m_combo.GetCurSel();
    CString kept = nSel < 0 ? CString() : m_combo.GetLBText(nSel);
    kept.Trim();
    ReadChecks();
    const uint16_t mask = MaskOfChecks(m_checks);
    FillCombo(mask, SelectAfterRefill(DefaultNames(mask), kept));
}

BOOL CDlgPeriodSelect::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int nId = LOWORD(wParam);
    // A nonzero lParam means a control sent the command, not a menu. The range test needs the
    // check box ids to be consecutive.
    if (lParam && HIWORD(wParam) == BN_CLICKED && nId >= IDC_PERIOD_TICK && nId <= IDC_PERIOD_MULTIDAY) {
        RefillDefaults();
        return TRUE;
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}

void CDlgPeriodSelect::OnOK()
{
    ReadChecks();
    if (GetDefaultPeriod() == 0) {
        AfxModuleMessageBox(m_hWnd, "请选择默认周期，谢谢！", "禁用周期", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The window must survive for the next ShowPeriods, so it is hidden and not ended.
    ShowWindow(SW_HIDE);
}

void CDlgPeriodSelect::OnCancel()
{
    ShowWindow(SW_HIDE);
}
