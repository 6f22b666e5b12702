/*
 * Shows three radio buttons with m_choice preselected, and on OK stores the pick in m_choice and
 * in the caller's flag word, if there is one.
 */
#include "manager/win/DlgImportConflict.h"

#include "manager/FormulaImport.h"

IMPLEMENT_DYNAMIC(CDlgImportConflict, CKivBaseDialog)

namespace {

// Both arrays are indexed by m_choice, so their order must match.
const int kChoiceButtons[] = {IDC_CONFLICT_OVERWRITE, IDC_CONFLICT_AUTO_NAME, IDC_CONFLICT_RETURN};
const WORD kChoiceBits[] = {kImportOverwrite, kImportAutoName, kImportReturn};

}  // namespace

CDlgImportConflict::CDlgImportConflict(CWnd* pParent, WORD* pFlags)
    : CKivBaseDialog(IDD_IMPORT_CONFLICT, pParent), m_pFlags(pFlags)
{
}

BOOL CDlgImportConflict::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    for (int i = 0; i < 3; ++i)
        CheckDlgButton(kChoiceButtons[i], i == m_choice ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CDlgImportConflict::OnOK()
{
    int choice = -1;
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(kChoiceButtons[i]) == BST_CHECKED)
            choice = i;
    if (choice < 0)
        return;  // nothing chosen: the dialog stays
    m_choice = choice;
    // Other bits are kept: 0x12 with choice 0 becomes 0x10, then 0x11.
    if (m_pFlags)
        *m_pFlags = static_cast<WORD>((*m_pFlags & ~kImportChoiceMask) | kChoiceBits[choice]);
    EndDialog(IDOK);
}
