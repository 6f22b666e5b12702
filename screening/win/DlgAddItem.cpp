/*
 * Runs the modal editor for one analysis column. OnInitDialog copies the column's values into the
 * working fields m_title and m_formula and puts them in the controls. While the dialog is open,
 * ReadControls brings the edits back into those fields, and the formula commands may replace
 * m_formula before FillControls writes both out again. OnOK copies the working fields and the
 * combo choices into the result fields that the owner reads.
 */
#include "screening/win/DlgAddItem.h"

#include "formula/Expression.h"
#include "framework/win/MessageBox.h"
#include "manager/win/DlgFormulaEdit.h"
#include "manager/win/DlgFormulaMan.h"
#include "screening/win/BlockAnalysisResource.h"
#include "shell/base/HostLink.h"

IMPLEMENT_DYNAMIC(CDlgAddItem, CKivBaseDialog)

namespace {

const char* const kFormats[] = {"123", "123.45", "123.456", "1.2345E+2"};
const char* const kStatistics[] = {"算术平均", "流通盘加权平均", "全部累加"};

// Gives an empty string for a missing control as well as for an empty one, so callers need no test
// of their own.
CString ItemText(HWND hDialog, int nID)
{
    CString text;
    HWND h = ::GetDlgItem(hDialog, nID);
    const int n = h ? ::GetWindowTextLengthA(h) : 0;
    if (n > 0) {
        // The length leaves out the terminating null, hence the extra character.
        char* p = text.GetBuffer(n + 1);
        ::GetWindowTextA(h, p, n + 1);
        text.ReleaseBuffer();
    }
    return text;
}

}  // namespace

CDlgAddItem::CDlgAddItem(CWnd* pParent, int nFormat, int nStatistic, const CString& title, const CString& formula,
                         const CString& caption)
    : CKivBaseDialog(IDD_BLOCK_ADD_ITEM, pParent), m_pManager(GetFormulaManDialog()), m_resultTitle(title),
      m_resultFormula(formula), m_caption(caption), m_nFormat(nFormat), m_nStatistic(nStatistic)
{
}

BOOL CDlgAddItem::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    m_formatCombo.SubclassDlgItem(IDC_AI_FORMAT, this);
    m_statisticCombo.SubclassDlgItem(IDC_AI_STATISTIC, this);
    for (const char* p : kFormats)
        m_formatCombo.AddString(p);
    for (const char* p : kStatistics)
        m_statisticCombo.AddString(p);
    // A value outside the list leaves no selection.
    m_formatCombo.SetCurSel(m_nFormat >= 0 && m_nFormat < 4 ? m_nFormat : -1);
    m_statisticCombo.SetCurSel(m_nStatistic >= 0 && m_nStatistic < 3 ? m_nStatistic : -1);
    m_title = m_resultTitle;
    m_formula = m_resultFormula;
    if (!m_caption.IsEmpty())
        SetWindowText(m_caption);
    // OK must be turned off before FillControls. Setting the title raises its change notice, which
    // runs UpdateOk, so a column that comes with both title and formula gets the button back at
    // once.
    if (HWND hOk = GetDlgItemHandle(IDOK))
        ::EnableWindow(hOk, FALSE);
    FillControls();
    return TRUE;
}

void CDlgAddItem::ReadControls()
{
    m_title = ItemText(m_hWnd, IDC_AI_TITLE);
    m_formula = ItemText(m_hWnd, IDC_AI_FORMULA);
}

void CDlgAddItem::FillControls()
{
    // The title's change notice reads both controls back: the formula goes first.
    ::SetDlgItemTextA(m_hWnd, IDC_AI_FORMULA, m_formula);
    ::SetDlgItemTextA(m_hWnd, IDC_AI_TITLE, m_title);
}

void CDlgAddItem::UpdateOk()
{
    if (!m_title.IsEmpty() && !m_formula.IsEmpty())
        if (HWND hOk = GetDlgItemHandle(IDOK))
            ::EnableWindow(hOk, TRUE);
}

void CDlgAddItem::OnNewFormula()
{
    if (!m_pManager)
        return;
    // OnCommand handles no change notice of the formula control, so text typed there may not have
    // reached m_formula yet. Without this read FillControls would put the older text back.
    ReadControls();
    // The editor runs its own loop while it shows; its saved word tells
    // whether a formula was stored.
    auto* pEditor = reinterpret_cast<CDlgFormulaEdit*>(m_pManager->NewFormula(1, kEditNew));
    // The name is taken from the editor's own window, so that window must still exist. In the
    // other cases m_formula keeps what ReadControls found.
    if (pEditor && pEditor->m_savedFlag == 1 && pEditor->GetSafeHwnd())
        m_formula = ItemText(pEditor->GetSafeHwnd(), IDC_FE_NAME);
    FillControls();
    UpdateOk();
}

void CDlgAddItem::OnPickFormula()
{
    if (!m_pManager)
        return;
    ReadControls();
    CString prompt("选择指标!");
    OpenExpressRequest request(0x801);
    request.data = &prompt;
    m_pManager->OpenDialogByCommand(&request);
    // A null data2 means that no formula came back, and the fields and controls then stay as they
    // are.
    if (const auto* pFormula = static_cast<const CExpression*>(request.data2)) {
        m_formula = pFormula->GetName();
        FillControls();
        UpdateOk();
    }
}

void CDlgAddItem::OnOK()
{
    ReadControls();
    // The result fields are written before the title is tested, so they count only once the dialog
    // has ended with IDOK.
    m_nFormat = m_formatCombo.GetCurSel();
    m_nStatistic = m_statisticCombo.GetCurSel();
    m_resultTitle = m_title;
    m_resultFormula = m_formula;
    if (m_title.IsEmpty()) {
        AfxMessageBox("名称不能为空", MB_OK);
        return;
    }
    EndDialog(IDOK);
}

BOOL CDlgAddItem::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nID = LOWORD(wParam), nCode = HIWORD(wParam);
    // A combo change touches neither text, but it picks up a formula typed since the last read and
    // so can enable OK.
    if ((nID == IDC_AI_FORMAT || nID == IDC_AI_STATISTIC) && nCode == CBN_SELCHANGE) {
        ReadControls();
        UpdateOk();
        return TRUE;
    }
    if (nID == IDC_AI_TITLE && nCode == EN_CHANGE) {
        ReadControls();
        UpdateOk();
        return TRUE;
    }
    // Buttons and menu items arrive with code 0. An accelerator arrives with code 1 but with a
    // zero lParam, so the second test lets it through.
    if (nCode == BN_CLICKED || lParam == 0) {
        switch (nID) {
        case IDC_AI_NEW: OnNewFormula(); return TRUE;
        case IDC_AI_PICK: OnPickFormula(); return TRUE;
        case IDC_AI_CANCEL: OnCancel(); return TRUE;
        default: break;
        }
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}
