/*
 * Edits a tree of condition groups and their lines on a working copy, m_pWork. The item data of
 * the tree points at the groups and lines of that copy, so each change has to reach both the copy
 * and the tree. Most commands start from the selected item and find its group through GroupItemOf.
 * Lines come from the pick dialog in embedded mode, and day windows from the two day edits through
 * ReadDays. OnOK hands the copy over or writes it back into the caller's condition; until then the
 * caller's condition is not touched.
 */
#include "screening/win/DlgUnionCondition.h"

#include <commctrl.h>

#include <memory>

#include "framework/win/MessageBox.h"
#include "screening/UnionCondition.h"
#include "screening/win/DlgSelCondition.h"
#include "screening/win/UnionTreeWin.h"

IMPLEMENT_DYNAMIC(CDlgUnionCondition, CKivBaseDialog)

namespace {

// These captions also hold the fold state: Fold compares the button's text with kAdvancedOpen, so
// both places must use the same strings.
constexpr const char* kAdvancedFolded = "高级设定&G>>";
constexpr const char* kAdvancedOpen = "高级设定&G<<";

}  // namespace

CDlgUnionCondition::CDlgUnionCondition(CWnd* pParent) : CKivBaseDialog(IDD_UNION_CONDITION, pParent) {}

// After OK in new mode m_pWork is null and this does nothing. Otherwise it frees the copy,
// together with a cancelled new condition.
CDlgUnionCondition::~CDlgUnionCondition() { delete m_pWork; }

BOOL CDlgUnionCondition::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    m_tree.SubclassDlgItem(IDC_UC_TREE, this);
    m_tree.SetImageList(FormulaTreeImages(), TVSIL_NORMAL);
    SetTreeBackground(m_tree);
    m_pWork = new CUnionCondition;
    // A new condition starts with one group, because AddCondition needs a selected item that leads
    // to a group.
    if (m_isNew != 0) {
        auto pGroup = std::make_unique<CConditionGroup>();
        pGroup->m_strName.Set(kGroupAllOfText);
        pGroup->m_bAnyOf = kGroupAllOf;
        AddGroup(pGroup.release());
    } else {
        m_pWork->Copy(m_union);
        if (m_union)
            SetDlgItemText(IDC_UC_NAME, m_union->m_strName.Get());
        // Filled from the copy and not from m_union, so that the item data points at objects the
        // dialog may change.
        FillUnionTree(m_tree, m_pWork);
    }
    // A toggle: the button's caption in the template decides whether this first call folds or
    // unfolds.
    Fold();
    OnSelChanged();
    return TRUE;
}

// The working copy takes the group over first; the tree item only refers to it.
HTREEITEM CDlgUnionCondition::AddGroup(CConditionGroup* pGroup)
{
    m_pWork->Add(pGroup);
    return InsertGroupItem(m_tree, pGroup, true);
}

void CDlgUnionCondition::Fold()
{
    CWnd* pButton = GetDlgItem(IDC_UC_ADVANCED);
    HWND hFrame = GetDlgItemHandle(IDC_UC_WINDOW_FRAME);
    if (!pButton || !hFrame)
        return;
    RECT rcFrame, rcWindow;
    ::GetWindowRect(hFrame, &rcFrame);
    GetWindowRect(&rcWindow);
    const int nHeight = rcFrame.bottom - rcFrame.top;
    CString text;
    pButton->GetWindowText(text);
    // The caption tells the present state. With a window 500 high and a frame of 120, folding
    // gives 380 and the next call brings back 500. Only the height changes.
    const bool bOpen = text == kAdvancedOpen;
    MoveWindow(rcWindow.left, rcWindow.top, rcWindow.right - rcWindow.left,
               rcWindow.bottom - rcWindow.top + (bOpen ? -nHeight : nHeight));
    pButton->SetWindowText(bOpen ? kAdvancedFolded : kAdvancedOpen);
}

void CDlgUnionCondition::OnSelChanged()
{
    const HTREEITEM h = m_tree.GetSelectedItem();
    // Groups are root items, so an item with a parent is a line. Delete and Modify are enabled for
    // lines only.
    const BOOL bLine = h && m_tree.GetParentItem(h);
    for (UINT nId : {IDC_UC_DELETE, IDC_UC_MODIFY})
        if (HWND hButton = GetDlgItemHandle(static_cast<int>(nId)))
            ::EnableWindow(hButton, bLine);
    const HTREEITEM hGroup = GroupItemOf(m_tree, h);
    const auto* pGroup = hGroup ? reinterpret_cast<const CConditionGroup*>(m_tree.GetItemData(hGroup)) : nullptr;
    CString from, to;
    // A day of 0 is shown as an empty edit.
    if (pGroup && pGroup->m_nFirstDay)
        from.Format("%i", pGroup->m_nFirstDay);
    if (pGroup && pGroup->m_nSecondDay)
        to.Format("%i", pGroup->m_nSecondDay);
    SetDlgItemText(IDC_UC_FROM_DAY, from);
    SetDlgItemText(IDC_UC_TO_DAY, to);
}

CWnd* CDlgUnionCondition::PickParent()
{
    CWnd* pParent = GetParent();
    CWnd* pGrand = pParent ? pParent->GetParent() : nullptr;
    // Prefers the parent's parent as owner for the pick dialog and falls back to the parent, which
    // may be null.
    return pGrand ? pGrand : pParent;
}

void CDlgUnionCondition::AddCondition()
{
    const HTREEITEM hSelected = m_tree.GetSelectedItem();
    if (!hSelected)
        return;
    // A null request with m_embedded set to 1 puts the pick dialog in embedded mode, where its
    // result is left in m_condition.
    CDlgSelCondition pick(PickParent(), nullptr);
    pick.m_embedded = 1;
    if (pick.DoModal() != IDOK)
        return;
    // The new line goes to the group of the item that was selected before the pick dialog opened,
    // whether that item is the group or one of its lines.
    const HTREEITEM hGroup = GroupItemOf(m_tree, hSelected);
    auto* pGroup = reinterpret_cast<CConditionGroup*>(m_tree.GetItemData(hGroup));
    if (!pGroup)
        return;
    // The picked condition belongs to the local dialog object and goes with it, so the group gets
    // a copy on the heap.
    auto pLine = std::make_unique<CLineCondition>();
    pLine->Copy(&pick.m_condition);
    ClearUnusedParts(*pLine);
    // The group takes ownership in Add. The plain pointer is kept because the tree item needs it
    // too.
    CLineCondition* p = pLine.release();
    pGroup->Add(p);
    InsertLineItem(m_tree, hGroup, p);
    m_tree.Expand(hGroup, TVE_EXPAND);
}

void CDlgUnionCondition::ModifyCondition() { ModifyLineItem(m_tree, m_tree.GetSelectedItem(), PickParent()); }

void CDlgUnionCondition::DeleteCondition()
{
    const HTREEITEM h = m_tree.GetSelectedItem();
    if (!h)
        return;
    void* pObject = reinterpret_cast<void*>(m_tree.GetItemData(h));
    // A group with both days 0 is the base group and is kept. One with a window, say days 0 to 5,
    // can be removed.
    if (!m_tree.GetParentItem(h)) {
        const auto* pGroup = static_cast<const CConditionGroup*>(pObject);
        if (!pGroup || (pGroup->m_nFirstDay == 0 && pGroup->m_nSecondDay == 0))
            return;
    }
    // The object leaves the copy first, and the item goes only if something was removed, so tree
    // and copy stay in step. The tree control deletes a group's child items along with it.
    if (RemoveFromUnion(m_pWork, pObject) > 0)
        m_tree.DeleteItem(h);
    OnSelChanged();
}

void CDlgUnionCondition::SetAllOf(BYTE nAllOf) { SetSelectedGroupAllOf(m_tree, nAllOf, true); }

bool CDlgUnionCondition::ReadDays(int& rFrom, int& rTo)
{
    CString from, to;
    GetDlgItemText(IDC_UC_FROM_DAY, from);
    GetDlgItemText(IDC_UC_TO_DAY, to);
    from.Trim();
    to.Trim();
    if (from.IsEmpty() || to.IsEmpty()) {
        AfxModuleMessageBox(m_hWnd, "请输入天数.", "提示", MB_OK | MB_ICONINFORMATION);
        // With both edits empty the focus goes to the from-day.
        if (HWND h = GetDlgItemHandle(from.IsEmpty() ? IDC_UC_FROM_DAY : IDC_UC_TO_DAY))
            ::SetFocus(h);
        return false;
    }
    rFrom = std::atoi(from.GetString());
    rTo = std::atoi(to.GetString());
    // Days 3 to 10 pass and so do 5 to 5; 10 to 3 is refused. The upper limit is that of int16_t,
    // in which the groups store the days, and since the from-day is not larger it fits as well.
    if (rTo < rFrom || rFrom < 0 || rTo > 32767) {
        AfxModuleMessageBox(m_hWnd, "请输入天数不合法.", "提示", MB_OK | MB_ICONINFORMATION);
        if (HWND h = GetDlgItemHandle(IDC_UC_TO_DAY))
            ::SetFocus(h);
        return false;
    }
    return true;
}

void CDlgUnionCondition::NewWindow()
{
    int nFrom = 0, nTo = 0;
    // ReadDays has already told the user what is wrong, so a failure just ends the command.
    if (!ReadDays(nFrom, nTo))
        return;
    auto pGroup = std::make_unique<CConditionGroup>();
    pGroup->m_nFirstDay = static_cast<int16_t>(nFrom);
    pGroup->m_nSecondDay = static_cast<int16_t>(nTo);
    pGroup->m_bAnyOf = kGroupAllOf;
    // The group's name is its caption, made from the mode and the days.
    pGroup->m_strName.Set(GroupCaption(kGroupAllOf, nFrom, nTo));
    AddGroup(pGroup.release());
}

void CDlgUnionCondition::ResetWindow()
{
    const HTREEITEM hGroup = GroupItemOf(m_tree, m_tree.GetSelectedItem());
    auto* pGroup = hGroup ? reinterpret_cast<CConditionGroup*>(m_tree.GetItemData(hGroup)) : nullptr;
    // The base conditions have no window to change, so the edits are cleared and the group stays
    // as it is.
    if (!pGroup || !GroupHasWindow(*pGroup)) {
        AfxModuleMessageBox(m_hWnd, "基础条件不能设置.", "提示", MB_OK | MB_ICONINFORMATION);
        SetDlgItemText(IDC_UC_FROM_DAY, "");
        SetDlgItemText(IDC_UC_TO_DAY, "");
        return;
    }
    int nFrom = 0, nTo = 0;
    if (!ReadDays(nFrom, nTo))
        return;
    pGroup->m_nFirstDay = static_cast<int16_t>(nFrom);
    pGroup->m_nSecondDay = static_cast<int16_t>(nTo);
    // The caption contains the days, so the name is made anew with the group's own mode, and the
    // tree item is refreshed to show it.
    pGroup->m_strName.Set(GroupCaption(pGroup->m_bAnyOf, nFrom, nTo));
    RefreshGroupItem(m_tree, hGroup, pGroup);
}

void CDlgUnionCondition::OnOK()
{
    CString name;
    GetDlgItemText(IDC_UC_NAME, name);
    if (name.IsEmpty()) {
        AfxModuleMessageBox(m_hWnd, "名称不能为空！", "提示", MB_OK | MB_ICONINFORMATION);
        if (HWND h = GetDlgItemHandle(IDC_UC_NAME))
            ::SetFocus(h);
        return;
    }
    // Asked only when no group has a line, with No as the default button. Yes goes on and returns
    // the condition without lines; nothing is deleted here.
    if (!HasLineConditions(m_pWork) &&
        AfxModuleMessageBox(m_hWnd, "组合条件为空，确认是否删除？", "提示", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
            IDYES)
        return;
    // Set before the split below, so the name reaches the caller on both paths.
    m_pWork->m_strName.Set(name);
    if (m_isNew != 0 || !m_union) {
        m_union = m_pWork;
        // The caller owns the object from here on; clearing the pointer keeps the destructor from
        // deleting it.
        m_pWork = nullptr;
    } else {
        // The contents are copied into the caller's object, so pointers to it stay good. The
        // destructor frees the working copy.
        m_union->Copy(m_pWork);
    }
    EndDialog(IDOK);
}

void CDlgUnionCondition::OnCancel()
{
    // In new mode a null m_union tells the caller that nothing was made.
    if (m_isNew != 0)
        m_union = nullptr;
    CKivBaseDialog::OnCancel();
}

BOOL CDlgUnionCondition::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_UC_ALL_OF:
        SetAllOf(kGroupAllOf);
        return TRUE;
    case IDC_UC_ANY_OF:
        SetAllOf(kGroupAnyOf);
        return TRUE;
    case IDC_UC_MODIFY:
        ModifyCondition();
        return TRUE;
    case IDC_UC_ADD:
        AddCondition();
        return TRUE;
    case IDC_UC_DELETE:
        DeleteCondition();
        return TRUE;
    case IDC_UC_ADVANCED:
        Fold();
        return TRUE;
    case IDC_UC_NEW_WINDOW:
        NewWindow();
        return TRUE;
    case IDC_UC_RESET_WINDOW:
        ResetWindow();
        return TRUE;
    default:
        return CKivBaseDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlgUnionCondition::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader && pHeader->idFrom == IDC_UC_TREE) {
        // The control sends the A or the W code depending on its notification format, so both are
        // accepted.
        if (pHeader->code == TVN_SELCHANGEDA || pHeader->code == TVN_SELCHANGEDW) {
            OnSelChanged();
            *pResult = 0;
            return TRUE;
        }
        // The result of 1 set here stops the tree's own response to a double click, which would
        // expand or collapse the item.
        if (pHeader->code == NM_DBLCLK) {
            ModifyCondition();
            *pResult = 1;
            return TRUE;
        }
    }
    return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
}
