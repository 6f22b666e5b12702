/*
 * Runs a one-line modal prompt that, depending on m_mode, takes a name or checks a password. The
 * two free functions fill the dialog's fields, run it and turn the outcome into a bool;
 * OnInitDialog copies the texts into the controls, and OnOK decides whether the entry is accepted.
 * Caption, prompt and proposal must therefore be set before DoModal.
 */
#include "manager/win/DlgInputName.h"

#include "formula/Expression.h"
#include "framework/win/MessageBox.h"

IMPLEMENT_DYNAMIC(CDlgInputName, CKivBaseDialog)

CDlgInputName::CDlgInputName(CWnd* pParent, LPCSTR lpszCaption, LPCSTR lpszPrompt, BYTE nMode)
    : CKivBaseDialog(IDD_INPUT_NAME, pParent), m_caption(lpszCaption ? lpszCaption : ""),
      m_prompt(lpszPrompt ? lpszPrompt : ""), m_mode(nMode)
{
}

CDlgInputName::~CDlgInputName()
{
    // The entry may be a password: its bytes do not stay behind in freed memory.
    if (!m_entry.IsEmpty())
        SecureZeroMemory(m_entry.GetBuffer(), static_cast<SIZE_T>(m_entry.GetLength()));
}

BOOL CDlgInputName::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    // Character 0 switches masking off, so a name can be read while it is typed.
    if (m_mode == kModeName)
        SendDlgItemMessage(IDC_INPUT_NAME_EDIT, EM_SETPASSWORDCHAR, 0, 0);
    SetWindowText(m_caption);
    SetDlgItemText(IDC_INPUT_NAME_PROMPT, m_prompt);
    if (m_mode == kModeName && !m_entry.IsEmpty())
        SetDlgItemText(IDC_INPUT_NAME_EDIT, m_entry);
    if (HWND hEdit = GetDlgItemHandle(IDC_INPUT_NAME_EDIT)) {
        ::SetFocus(hEdit);
        // FALSE tells the dialog manager that the focus is already set; TRUE would let it move the
        // focus to its own choice.
        return FALSE;
    }
    return TRUE;
}

void CDlgInputName::Refuse(LPCSTR lpszText, LPCSTR lpszCaption)
{
    AfxModuleMessageBox(m_hWnd, lpszText, lpszCaption, MB_OK | MB_ICONINFORMATION);
    if (HWND hEdit = GetDlgItemHandle(IDC_INPUT_NAME_EDIT)) {
        ::SetFocus(hEdit);
        ::SendMessageA(hEdit, EM_SETSEL, 0, -1);
    }
}

void CDlgInputName::OnOK()
{
    CString entry;
    GetDlgItemText(IDC_INPUT_NAME_EDIT, entry);
    if (m_mode == kModeName) {
        if (entry.IsEmpty()) {
            Refuse(" 名称不能为空，请重新输入... ", " 提示 ");
            return;
        }
    } else if (!m_confirm.IsEmpty()) {
        // A non-empty m_confirm takes precedence: the formula, if there is one, is not asked.
        if (entry != m_confirm) {
            Refuse(" 确认密码输入错误，请重新输入... ", " 提示 ");
            return;
        }
    } else if (!m_pFormula || !m_pFormula->CheckPassword(entry)) {
        // Without a formula no entry can pass, so the user can only cancel.
        Refuse(" 密码输入不对，请重新输入... ", " 提示 ");
        return;
    }
    // Written only once accepted; a refused entry leaves the earlier value in place.
    m_entry = entry;
    EndDialog(IDOK);
}

bool PromptFormulaPassword(LPCSTR lpszPrompt, CExpression* pFormula)
{
    if (!pFormula)
        return false;
    CDlgInputName dlg(nullptr, lpszPrompt, pFormula->GetName(), CDlgInputName::kModePassword);
    dlg.SetParentHandle(::GetActiveWindow());
    dlg.m_pFormula = pFormula;
    return dlg.DoModal() == IDOK;
}

bool PromptTreeName(LPCSTR lpszCaption, LPCSTR lpszPrompt, CString& rName)
{
    CDlgInputName dlg(nullptr, lpszCaption, lpszPrompt, CDlgInputName::kModeName);
    dlg.SetParentHandle(::GetActiveWindow());
    dlg.m_entry = rName;
    if (dlg.DoModal() != IDOK)
        return false;
    rName = dlg.m_entry;
    return true;
}
