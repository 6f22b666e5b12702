// The formula manager's side of the formula editor: the one editor, new
// formulas, the group combo and where saved formulas are filed.
#include "formula/Expression.h"
#include "formula/Values.h"
#include "manager/FormulaTreeItem.h"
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

void CDlgFormulaMan::FillEditorGroups(CDlgFormulaEdit* pEditor, CExpression* pFormula)
{
    if (!pEditor)
        return;
    CComboBox& combo = pEditor->m_group;
    if (combo.GetSafeHwnd()) {
        combo.ResetContent();
        CFormulaTree* pPage = pFormula ? GetPageByFormula(pFormula) : GetPage();
        const HTREEITEM hRoot = pPage ? pPage->FindRootItem("") : nullptr;
        if (hRoot) {
            HTREEITEM hWanted = pPage->AddGroup(kOwnGroup);
            if (pFormula)
                if (CFormulaTreeItem* pNode = pPage->FindNodeByExpression(pFormula, 0))
                    if (pNode->m_item)
                        hWanted = pPage->GetParentItem(pNode->m_item);
            for (HTREEITEM h = pPage->GetChildItem(hRoot); h; h = pPage->GetNextSiblingItem(h)) {
                if (!pPage->IsGroupItem(h))
                    continue;
                const int n = combo.AddString(pPage->GetItemText(h));
                combo.SetItemData(n, reinterpret_cast<DWORD_PTR>(h));
                if (h == hWanted)
                    combo.SetCurSel(n);
            }
        }
    }
    pEditor->ShowEditor(1);
}

void CDlgFormulaMan::AddEditedFormula(CValue* pValue)
{
    auto* pFormula = pValue ? pValue->GetFormula() : nullptr;
    CFormulaTree* pPage = pFormula ? GetPageByFormula(pFormula) : nullptr;
    if (!pPage)
        return;
    if (!pPage->AddFormulaNearSelection(pFormula->GetName(), pValue))
        pPage->InsertFormula(nullptr, pFormula->GetType(), nullptr, pValue, pPage->FindRootItem(""), 0);
}

void CDlgFormulaMan::MoveEditedFormula(CExpression* pFormula, const CString& group, DWORD_PTR groupItem)
{
    CFormulaTree* pPage = GetPageByFormula(pFormula);
    CFormulaTreeItem* pNode = pPage ? pPage->FindNodeByExpression(pFormula, 0) : nullptr;
    if (!pNode || !pNode->m_item)
        return;
    pPage->MoveFormulaToGroup(pNode->m_item, reinterpret_cast<HTREEITEM>(groupItem), group);
}
