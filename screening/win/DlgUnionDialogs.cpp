/*
 * Two modal dialogs work on the combined-condition panel's data: one edits a name and hands it
 * back in m_name, the other lists the panel's stored conditions. The list keeps each condition's
 * address as item data, while the conditions stay owned by the panel's Stored() array. Choosing
 * one copies it into the panel's current condition and refills the panel's tree; deleting one
 * frees it and takes it out of the array and the list.
 */
#include "screening/win/DlgUnionDialogs.h"

#include "screening/UnionCondition.h"
#include "screening/win/DlgUnionList.h"
#include "screening/win/UnionTreeWin.h"

IMPLEMENT_DYNAMIC(CDlgSaveUnionName, CKivBaseDialog)
IMPLEMENT_DYNCREATE(CSelUnionDlg, CKivBaseDialog)

CDlgSaveUnionName::CDlgSaveUnionName(CWnd* pParent) : CKivBaseDialog(IDD_SAVE_UNION_NAME, pParent) {}

BOOL CDlgSaveUnionName::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    SetDlgItemText(IDC_SUN_NAME, m_name);
    return TRUE;
}

void CDlgSaveUnionName::OnOK()
{
    GetDlgItemText(IDC_SUN_NAME, m_name);
    EndDialog(IDOK);
}

CSelUnionDlg::CSelUnionDlg(CWnd* pParent) : CKivBaseDialog(IDD_SEL_UNION, pParent), m_pOwnerPanel(pParent) {}

CDlgUnionList* CSelUnionDlg::Panel() const
{
    // The parent window serves when no owner was passed. IsKindOf must agree before the
    // static_cast; otherwise the callers get null and do nothing.
    CWnd* p = m_pOwnerPanel ? m_pOwnerPanel : GetParent();
    return p && p->IsKindOf(RUNTIME_CLASS(CDlgUnionList)) ? static_cast<CDlgUnionList*>(p) : nullptr;
}

BOOL CSelUnionDlg::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_SU_LIST, this);
    if (CDlgUnionList* pPanel = Panel()) {
        CPtrArray& stored = pPanel->Stored();
        for (INT_PTR i = 0; i < stored.GetSize(); ++i) {
            auto* p = static_cast<CUnionCondition*>(stored.GetAt(i));
            if (!p)
                continue;
            const int n = m_list.AddString(p->m_strName.Get());
            m_list.SetItemData(n, reinterpret_cast<DWORD_PTR>(p));
        }
    }
    if (m_list.GetCount() > 0)
        m_list.SetCurSel(0);
    return TRUE;
}

void CSelUnionDlg::OnOK()
{
    CDlgUnionList* pPanel = Panel();
    const int n = m_list.GetCurSel();
    if (!pPanel || n < 0)
        return;
    auto* pChosen = reinterpret_cast<const CUnionCondition*>(m_list.GetItemData(n));
    pPanel->CopyUnionFrom(pChosen);
    // The items still describe the previous content, so the tree is emptied and refilled from the
    // current condition after the copy.
    pPanel->Tree().DeleteAllItems();
    pPanel->FillTree(pPanel->Tree(), pPanel->GetUnion());
    EndDialog(IDOK);
}

void CSelUnionDlg::OnDelete()
{
    CDlgUnionList* pPanel = Panel();
    const int n = m_list.GetCurSel();
    if (!pPanel || n < 0)
        return;
    void* pChosen = reinterpret_cast<void*>(m_list.GetItemData(n));
    CPtrArray& stored = pPanel->Stored();
    // The array is searched by address because the list skips null entries, so a list row and an
    // array index can differ.
    for (INT_PTR i = 0; i < stored.GetSize(); ++i) {
        if (stored.GetAt(i) != pChosen)
            continue;
        delete static_cast<CUnionCondition*>(pChosen);
        stored.RemoveAt(i);
        m_list.DeleteString(static_cast<UINT>(n));
        return;
    }
}

BOOL CSelUnionDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SU_DELETE) {
        OnDelete();
        return TRUE;
    }
    if (LOWORD(wParam) == IDC_SU_LIST && HIWORD(wParam) == LBN_DBLCLK) {
        OnOK();
        return TRUE;
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}
