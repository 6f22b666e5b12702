/*
 * Edits one combined condition as a tree of groups and their lines, and keeps a list of named
 * ones. Tree items carry raw addresses of groups and lines in m_pCurrent, so the condition and the
 * tree have to change together. Adding fetches a line from the owner window through a message,
 * saving puts a named copy into m_stored, and loading copies a stored condition back. The stored
 * list is read when the dialog starts and written when the object is destroyed; m_pCurrent goes
 * earlier, with the window.
 */
#include "screening/win/DlgUnionList.h"

#include <commctrl.h>

#include <memory>

#include "framework/win/MessageBox.h"
#include "manager/FormulaTreeItem.h"
#include "screening/UnionCondition.h"
#include "screening/win/DlgUnionDialogs.h"
#include "screening/win/UnionTreeWin.h"

IMPLEMENT_DYNAMIC(CDlgUnionList, CKivBaseDialog)

CDlgUnionList::CDlgUnionList() : CKivBaseDialog(IDD_UNION_LIST, nullptr) {}

CDlgUnionList::~CDlgUnionList()
{
    // The slots object works on m_stored, so the file is written before the conditions are
    // deleted. m_pCurrent is already null if OnDialogDestroyed has run, and deleting null does
    // nothing.
    CUnionListSlots slots(m_stored);
    SerializeUnionFile(0, "", slots);
    DeleteUnionList(m_stored);
    delete m_pCurrent;
}

BOOL CDlgUnionList::Create(CWnd* pOwner) { return CKivBaseDialog::Create(IDD_UNION_LIST, pOwner); }

BOOL CDlgUnionList::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    m_tree.SubclassDlgItem(IDC_UL_TREE, this);
    m_tree.SetImageList(FormulaTreeImages(), TVSIL_NORMAL);
    SetTreeBackground(m_tree);
    delete m_pCurrent;
    m_pCurrent = new CUnionCondition;
    auto pGroup = std::make_unique<CConditionGroup>();
    pGroup->m_strName.Set(kGroupAllOfText);
    pGroup->m_bAnyOf = kGroupAllOf;
    // AddGroup needs both m_pCurrent and the subclassed tree. It selects the new group, so the
    // first line added has a group to go into.
    AddGroup(pGroup.release());
    CUnionListSlots slots(m_stored);
    SerializeUnionFile(1, "", slots);
    OnSelChanged();
    return TRUE;
}

void CDlgUnionList::OnDialogDestroyed()
{
    delete m_pCurrent;
    // CopyUnionFrom, AddGroup and OnAddCondition test for null, and the destructor deletes the
    // pointer again.
    m_pCurrent = nullptr;
}

BOOL CDlgUnionList::PreTranslateMessage(MSG*)
{
    // The owner dialog takes the keys.
    return FALSE;
}

void CDlgUnionList::CopyUnionFrom(const CUnionCondition* pSource)
{
    if (m_pCurrent)
        m_pCurrent->Copy(pSource);
}

void CDlgUnionList::EnableButton(int nWhich, BOOL bEnable)
{
    static const UINT kButtons[] = {IDC_UL_ADD, IDC_UL_MODIFY, IDC_UL_DELETE};
    if (nWhich < 0 || nWhich > 2)
        return;
    if (HWND h = GetDlgItemHandle(static_cast<int>(kButtons[nWhich])))
        ::EnableWindow(h, bEnable);
}

void CDlgUnionList::FillTree(CTreeCtrl& tree, CUnionCondition* pCondition) { FillUnionTree(tree, pCondition); }

// The caller gives up pGroup: without a current condition it is deleted here, otherwise it joins
// m_pCurrent and gets a selected item.
HTREEITEM CDlgUnionList::AddGroup(CConditionGroup* pGroup)
{
    if (!pGroup || !m_pCurrent) {
        delete pGroup;
        return nullptr;
    }
    m_pCurrent->Add(pGroup);
    return InsertGroupItem(m_tree, pGroup, true);
}

void CDlgUnionList::OnAddCondition()
{
    CWnd* pOwner = GetParent();
    if (!pOwner || !m_pCurrent)
        return;
    // The owner calls SetLineCondition while this message is handled, so m_pLine is read only
    // afterwards; if it is still null, nothing is added.
    pOwner->SendMessage(WM_TREE_ITEM_CHOSEN, kUnionListWantsCondition, reinterpret_cast<LPARAM>(this));
    const HTREEITEM hSelected = m_tree.GetSelectedItem();
    if (!hSelected || !m_pLine)
        return;
    CLineCondition candidate;
    candidate.Copy(m_pLine);
    ClearUnusedParts(candidate);
    if (HasLineConditions(m_pCurrent)) {
        // From the selected condition (a group: its first one) on, within
        // its group.
        HTREEITEM hFirst = hSelected;
        if (const HTREEITEM hChild = m_tree.GetChildItem(hSelected))
            hFirst = hChild;
        const HTREEITEM hGroup = m_tree.GetParentItem(hFirst);
        if (hGroup) {
            auto* pGroup = reinterpret_cast<const CConditionGroup*>(m_tree.GetItemData(hGroup));
            INT_PTR nIndex = 0;
            // Counts the siblings before hFirst: the third line of a group gives nIndex 2, and a
            // selected group with lines gives 0. For an empty group hFirst is the group itself,
            // which has no parent, so the check is skipped.
            for (HTREEITEM h = m_tree.GetChildItem(hGroup); h && h != hFirst; h = m_tree.GetNextSiblingItem(h))
                ++nIndex;
            if (IsDuplicateCondition(pGroup, nIndex, candidate)) {
                AfxModuleMessageBox(m_hWnd, "条件重复，请重新选择！", "提示", MB_OK | MB_ICONINFORMATION);
                return;
            }
        }
    }
    const HTREEITEM hGroup = GroupItemOf(m_tree, hSelected);
    auto* pGroup = reinterpret_cast<CConditionGroup*>(m_tree.GetItemData(hGroup));
    if (!pGroup)
        return;
    auto pLine = std::make_unique<CLineCondition>();
    pLine->Copy(&candidate);
    CLineCondition* p = pLine.release();
    pGroup->Add(p);
    InsertLineItem(m_tree, hGroup, p);
    m_tree.Expand(hGroup, TVE_EXPAND);
}

void CDlgUnionList::OnModifyCondition()
{
    CWnd* pOwner = GetParent();
    // The pick dialog's parent is the owner's parent; when there is none, ModifyLineItem changes
    // nothing.
    ModifyLineItem(m_tree, m_tree.GetSelectedItem(), pOwner ? pOwner->GetParent() : nullptr);
}

void CDlgUnionList::OnDeleteCondition()
{
    const HTREEITEM h = m_tree.GetSelectedItem();
    if (!h || !m_tree.GetParentItem(h))
        return;
    // The item goes only when RemoveFromUnion returns 3; on another result the tree keeps showing
    // the line. Groups have no parent item and were turned away above.
    if (RemoveFromUnion(m_pCurrent, reinterpret_cast<void*>(m_tree.GetItemData(h))) == 3)
        m_tree.DeleteItem(h);
    OnSelChanged();
}

void CDlgUnionList::OnSetAllOf(BYTE nAllOf) { SetSelectedGroupAllOf(m_tree, nAllOf, false); }

void CDlgUnionList::OnSelChanged()
{
    const HTREEITEM h = m_tree.GetSelectedItem();
    const BOOL bLine = h && m_tree.GetParentItem(h);
    EnableButton(1, bLine);
    EnableButton(2, bLine);
}

void CDlgUnionList::OnSaveCondition()
{
    if (!HasLineConditions(m_pCurrent)) {
        AfxModuleMessageBox(m_hWnd, "条件为空，请输入条件再保存,谢谢！", "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    CDlgSaveUnionName ask(this);
    ask.m_name = ProposeName(m_pCurrent);
    if (ask.DoModal() == IDCANCEL)
        return;
    for (INT_PTR i = 0; i < m_stored.GetSize(); ++i) {
        auto* p = static_cast<CUnionCondition*>(m_stored.GetAt(i));
        // Names are compared without case, so "abc" meets "ABC". Unless the user answers yes, the
        // save ends with the stored entry untouched; yes deletes it, and the new copy goes in at
        // the end.
        if (!p || ask.m_name.CompareNoCase(p->m_strName.Get()) != 0)
            continue;
        if (AfxModuleMessageBox(m_hWnd, "有重名,请确认是否覆盖?", "提示：", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        delete p;
        m_stored.RemoveAt(i);
        break;
    }
    auto pCopy = std::make_unique<CUnionCondition>();
    pCopy->Copy(m_pCurrent);
    pCopy->m_strName.Set(ask.m_name);
    // The pointer is released only after Add has returned, so the unique_ptr still frees the copy
    // if Add throws. The file is not written here but in the destructor.
    m_stored.Add(pCopy.get());
    pCopy.release();
}

void CDlgUnionList::OnLoadCondition()
{
    CSelUnionDlg choose(this);
    choose.DoModal();
}

BOOL CDlgUnionList::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_UL_ADD:
        OnAddCondition();
        return TRUE;
    case IDC_UL_MODIFY:
        OnModifyCondition();
        return TRUE;
    case IDC_UL_DELETE:
        OnDeleteCondition();
        return TRUE;
    case IDC_UL_SAVE:
        OnSaveCondition();
        return TRUE;
    case IDC_UL_LOAD:
        OnLoadCondition();
        return TRUE;
    case IDC_UL_ALL_OF:
        OnSetAllOf(kGroupAllOf);
        return TRUE;
    case IDC_UL_ANY_OF:
        OnSetAllOf(kGroupAnyOf);
        return TRUE;
    default:
        return CKivBaseDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlgUnionList::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader && pHeader->idFrom == IDC_UL_TREE) {
        if (pHeader->code == TVN_SELCHANGEDA || pHeader->code == TVN_SELCHANGEDW) {
            OnSelChanged();
            *pResult = 0;
            return TRUE;
        }
        if (pHeader->code == TVN_KEYDOWN) {
            if (reinterpret_cast<const NMTVKEYDOWN*>(lParam)->wVKey == VK_DELETE)
                OnDeleteCondition();
            *pResult = 0;
            return TRUE;
        }
    }
    return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
}
