// The formula manager's side of the formula editor: the one editor, new
// formulas, the group combo and where saved formulas are filed.
#include "formula/Expression.h"
#include "manager/win/DlgFormulaEdit.h"
#include "manager/win/DlgFormulaMan.h"

namespace {

CDlgFormulaEdit* g_pEditor = nullptr;

constexpr char kOwnGroup[] = "自定义";

}  // namespace

CDlgFormulaEdit* CDlgFormulaMan::GetEditorDialog()
{
    if (!g_pEditor) {
        g_pEditor = new CDlgFormulaEdit(this);
        if (!g_pEditor->GetSafeHwnd()) {
            delete g_pEditor;
            g_pEditor = nullptr;
            return nullptr;
        }
    }
    g_pEditor->m_editMode = kEditHandedOut;
    return g_pEditor;
}

void CDlgFormulaMan::ReleaseEditor()
{
    CDlgFormulaEdit* pEditor = g_pEditor;
    if (!pEditor)
        return;
    g_pEditor = nullptr;
    pEditor->StopModalLoop(0);
    pEditor->ReleaseData();
    if (pEditor->GetSafeHwnd())
        pEditor->DestroyWindow();
    delete pEditor;
}

INT_PTR CDlgFormulaMan::NewFormula(int nType, int nEditorMode)
{
    CDlgFormulaEdit* pEditor = GetEditorDialog();
    if (!pEditor)
        return 0;
    pEditor->SetTitle(nType, "新建");
    pEditor->m_nType = nType;
    pEditor->PrepareNewFormula();
    pEditor->m_editMode = static_cast<uint16_t>(nEditorMode);
    UpdateButtons(FALSE);
    if (CWnd* pPage = GetPage(TabOfFormulaType(nType)))
        ShowPage(pPage, TRUE);
    FillEditorGroups(pEditor, nullptr);
    return reinterpret_cast<INT_PTR>(pEditor);
}

void CDlgFormulaMan::OnNew()
{
    CDlgFormulaEdit* pEditor = GetEditorDialog();
    if (!pEditor)
        return;
    const int nTab = GetCurrentTab();
    if (GetPage() && nTab >= 0 && nTab < kFormulaTabCount) {
        pEditor->SetTitle(kFormulaTabs[nTab].type, "新建");
        pEditor->m_nType = kFormulaTabs[nTab].type;
    }
    pEditor->PrepareNewFormula();
    UpdateButtons(FALSE);
    FillEditorGroups(pEditor, nullptr);
}

void CDlgFormulaMan::FillEditorGroups(CDlgFormulaEdit* pEditor, CExpression*)
{
    if (!pEditor)
        return;
    CComboBox& combo = pEditor->m_group;
    if (combo.GetSafeHwnd()) {
        combo.ResetContent();
        const int n = combo.AddString(kOwnGroup);
        combo.SetItemData(n, 0);
        combo.SetCurSel(n);
    }
    pEditor->ShowEditor(1);
}

void CDlgFormulaMan::AddEditedFormula(CValue*) {}

void CDlgFormulaMan::MoveEditedFormula(CExpression*, const CString&, DWORD_PTR) {}
