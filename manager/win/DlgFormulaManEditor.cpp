// The formula manager's side of the formula editor: the one editor, new
// formulas, the group combo and where saved formulas are filed.
#include "formula/Expression.h"
#include "formula/Values.h"
#include "manager/FormulaTreeItem.h"
#include "manager/win/DlgFormulaEdit.h"
#include "manager/win/DlgFormulaMan.h"

namespace {

// Null means no editor exists. GetEditorDialog fills the slot and ReleaseEditor empties it, so
// every caller in between shares one object.
CDlgFormulaEdit* g_pEditor = nullptr;

constexpr char kOwnGroup[] = "自定义";

}  // namespace

// The first call makes the editor with this manager as parent; later calls give back the same
// object. Callers must test for null, the answer when the window could not be made.
CDlgFormulaEdit* CDlgFormulaMan::GetEditorDialog()
{
    if (!g_pEditor) {
        g_pEditor = new CDlgFormulaEdit(this);
        // The constructor has no return value, so a missing window handle is the sign of failure.
        // The slot is reset so that the next call tries again.
        if (!g_pEditor->GetSafeHwnd()) {
            delete g_pEditor;
            g_pEditor = nullptr;
            return nullptr;
        }
    }
    // Set on each call, not only on creation. NewFormula writes its own mode afterwards, so that
    // order matters.
    g_pEditor->m_editMode = kEditHandedOut;
    return g_pEditor;
}

void CDlgFormulaMan::ReleaseEditor()
{
    CDlgFormulaEdit* pEditor = g_pEditor;
    if (!pEditor)
        return;
    // The slot is emptied first, so a nested call during the teardown returns at once instead of
    // deleting the editor twice.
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
    // FillEditorGroups gets no formula below and takes its groups from GetPage(), so the page of
    // this type is shown first.
    if (CWnd* pPage = GetPage(TabOfFormulaType(nType)))
        ShowPage(pPage, TRUE);
    FillEditorGroups(pEditor, nullptr);
    return reinterpret_cast<INT_PTR>(pEditor);
}

// Lists the groups directly below the page's root, each with its tree handle as item data. Only
// the combo depends on a page and a root: the editor is shown in either case.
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
            // Called before the walk, so that this group is among the listed children. It is the
            // preselected one unless the formula already has a place in the tree.
            HTREEITEM hWanted = pPage->AddGroup(kOwnGroup);
            if (pFormula)
                if (CFormulaTreeItem* pNode = pPage->FindNodeByExpression(pFormula, 0))
                    if (pNode->m_item)
                        hWanted = pPage->GetParentItem(pNode->m_item);
            for (HTREEITEM h = pPage->GetChildItem(hRoot); h; h = pPage->GetNextSiblingItem(h)) {
                if (!pPage->IsGroupItem(h))
                    continue;
                const int n = combo.AddString(pPage->GetItemText(h));
                // The index comes from AddString and not from a counter, because a sorted combo
                // may insert the text anywhere.
                combo.SetItemData(n, reinterpret_cast<DWORD_PTR>(h));
                if (h == hWanted)
                    combo.SetCurSel(n);
            }
        }
    }
    pEditor->ShowEditor(1);
}

namespace {

// Whether hItem is a group directly below the page's own root (a combo's
// item data may be older than the page's items).
bool IsOwnGroup(CFormulaTree& page, HTREEITEM hItem)
{
    const HTREEITEM hRoot = page.FindRootItem("");
    // Only handle values are compared until one matches, so a handle the page no longer has is
    // simply not found. A null handle gives false too.
    for (HTREEITEM h = hRoot ? page.GetChildItem(hRoot) : nullptr; h; h = page.GetNextSiblingItem(h))
        if (h == hItem)
            return page.IsGroupItem(h);
    return false;
}

}  // namespace

void CDlgFormulaMan::AddEditedFormula(CValue* pValue)
{
    CExpression* pFormula = pValue ? pValue->GetFormula() : nullptr;
    // A formula that already has a node is left alone, so saving it again does not add a second
    // item.
    CFormulaTree* pPage = pFormula ? GetPageByFormula(pFormula) : nullptr;
    if (!pPage || pPage->FindNodeByExpression(pFormula, 0))
        return;
    // Under the page's selected group, else its own root; never into the
    // recycle bin or another root the selection may lie in.
    const HTREEITEM hRoot = pPage->FindRootItem("");
    HTREEITEM hTarget = pPage->GetSelectedItem();
    while (hTarget && pPage->IsFormulaItem(hTarget))
        hTarget = pPage->GetParentItem(hTarget);
    // With a formula inside an own group selected, the climb ends at that group and the selection
    // stays. With nothing selected the target is null, which is no own group, so the root is
    // selected. The selection matters because AddFormulaNearSelection is given no target.
    if (hTarget != hRoot && !IsOwnGroup(*pPage, hTarget) && hRoot)
        pPage->SelectItem(hRoot);
    pPage->AddFormulaNearSelection(pFormula->GetName(), pValue);
}

void CDlgFormulaMan::MoveEditedFormula(CExpression* pFormula, const CString& group, DWORD_PTR groupItem)
{
    CFormulaTree* pPage = pFormula ? GetPageByFormula(pFormula) : nullptr;
    const CFormulaTreeItem* pNode = pPage ? pPage->FindNodeByExpression(pFormula, 0) : nullptr;
    if (!pNode || !pNode->m_item)
        return;
    HTREEITEM hGroup = reinterpret_cast<HTREEITEM>(groupItem);
    // A handle that is not one of this page's groups is dropped, and the group name passed along
    // is then all that tells the target.
    if (hGroup && !IsOwnGroup(*pPage, hGroup))
        hGroup = nullptr;
    pPage->MoveFormulaToGroup(pNode->m_item, hGroup, group);
}
