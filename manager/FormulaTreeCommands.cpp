// What the user does to a formula tree: the right-click menu and its
// commands, deleting into the recycle bin and for good, renaming, moving by
// dragging, and drops from another tree. The window asks the questions and
// shows the menu; the decisions are made here, on the item store.
#include <algorithm>

#include "formula/Condition.h"
#include "formula/Expression.h"
#include "formula/ExprNameMap.h"
#include "formula/Values.h"
#include "framework/core/Cp936.h"
#include "manager/FormulaManagerCore.h"
#include "manager/FormulaTreeCore.h"
#include "shell/HostHandshake.h"
#include "shell/base/HostLink.h"

namespace {

constexpr UINT kWmCommand = 0x0111;

CExprNameMap* SharedMap() { return GetHostExprMap(); }

// A menu is described as a mask with bit n for popup position n. For example, kPosCommon is
// position 10 and gives 0x400.
constexpr DWORD Pos(int n) { return 1u << n; }

// Positions of the popup.
enum : int {
    // The order must match kTreeMenuCommands entry by entry, because a position is both the bit in
    // the mask and the index into that table.
    kPosNewGroup,
    kPosExpand,
    kPosCollapse,
    kPosSep1,
    kPosNewFormula,
    kPosEditFormula,
    kPosSep2,
    kPosDeleteFormula,
    kPosDeleteGroup,
    kPosSep3,
    kPosCommon,
    kPosDeleteUnion,
};

constexpr DWORD kExpandCollapse = Pos(kPosExpand) | Pos(kPosCollapse);

}  // namespace

// The zeros at positions 3, 6 and 9 belong to the separators, which have no command.
const UINT kTreeMenuCommands[kTreeMenuPositions] = {
    kCmdNewGroup,      kCmdExpand,      kCmdCollapse, 0, kCmdNewFormula,    kCmdEditFormula, 0,
    kCmdDeleteFormula, kCmdDeleteGroup, 0,            kCmdCommonFormula, kCmdDeleteUnion,
};

DWORD TreeMenuEntries(int mode, TreeMenuTarget target, bool bInTypeRoot)
{
    if (mode == kTreeModeManager) {
        switch (target) {
        case TreeMenuTarget::Formula:
            // Outside a type root, as in the recycle bin, a formula can only be deleted: creating,
            // editing and marking as common are offered only below a type root.
            return bInTypeRoot ? kExpandCollapse | Pos(kPosSep1) | Pos(kPosNewFormula) | Pos(kPosEditFormula) |
                                     Pos(kPosSep2) | Pos(kPosDeleteFormula) | Pos(kPosSep3) | Pos(kPosCommon)
                               : Pos(kPosDeleteFormula);
        case TreeMenuTarget::Group:
            return bInTypeRoot ? kExpandCollapse | Pos(kPosSep1) | Pos(kPosNewFormula) | Pos(kPosDeleteGroup)
                               : kExpandCollapse | Pos(kPosSep1) | Pos(kPosDeleteGroup);
        default:
            return bInTypeRoot ? Pos(kPosNewGroup) | kExpandCollapse : kExpandCollapse;
        }
    }
    // These trees show the manager's formulas without changing them, so a formula gets an empty
    // mask. Only a combined condition can be deleted, with the mask 0x806 (positions 1, 2 and 11).
    if (mode == kTreeModeHost || mode == kTreeModeTab) {
        switch (target) {
        case TreeMenuTarget::Union:
            return kExpandCollapse | Pos(kPosDeleteUnion);
        case TreeMenuTarget::Formula:
            return 0;
        default:
            return kExpandCollapse;
        }
    }
    return 0;
}

CString DeleteQuestionText(bool bGroup, LPCSTR itemText, bool bInBin)
{
    CString text;
    text.Format(bGroup ? "您真的确定删除公式组\"%s\"？(%s)" : "您真的确定删除公式\"%s\"？(%s)", itemText ? itemText : "",
                bInBin ? "公式回收站里的删除将是永久删除" : "将删除到公式回收站里");
    return text;
}

CString DeleteForGoodQuestionText(LPCSTR itemText)
{
    CString text;
    text.Format("您真的确定删除\"%s\"？(y/n)", itemText ? itemText : "");
    return text;
}

CString CutItemText(const CString& text)
{
    // The limit counts bytes, not characters: 64 double-byte characters make 128 bytes and are
    // already too long. Byte 127 then lies inside the last character, so the cut goes through
    // CharStart936 instead of falling at 127 directly.
    if (text.GetLength() <= 127)
        return text;
    return text.Left(CharStart936(text, text.GetLength(), 127));
}

// --- the tree's part -------------------------------------------------------------------------

bool CFormulaTreeCore::IsInRecycleBin(HTREEITEM hItem) const
{
    if (!m_pStore)
        return false;
    // Only the text of the topmost ancestor decides, so the bin's root itself also counts as being
    // in the bin.
    for (HTREEITEM h = hItem; h; h = m_pStore->GetParent(h)) {
        if (!m_pStore->GetParent(h))
            return GetGroupType(m_pStore->GetText(h)) == kTreeTypeRecycle;
    }
    return false;
}

bool CFormulaTreeCore::IsBelow(HTREEITEM hItem, HTREEITEM hAncestor) const
{
    // The walk starts at the parent, so an item is not below itself; callers that mean "the item
    // or below" test equality separately.
    for (HTREEITEM h = hItem ? m_pStore->GetParent(hItem) : nullptr; h; h = m_pStore->GetParent(h)) {
        if (h == hAncestor)
            return true;
    }
    return false;
}

bool CFormulaTreeCore::IsValueShownOutside(const CValue* pValue, HTREEITEM hItem) const
{
    if (!pValue || !m_pStore || !m_pStore->IsAlive())
        return false;
    for (const CFormulaTreeItem* p : m_nodes) {
        if (p->m_kind != kNodeFormula || p->m_value != reinterpret_cast<DWORD_PTR>(pValue) || !p->m_item)
            continue;
        // Items in the excluded subtree are about to go themselves, so they do not count as
        // another place. With a null hItem nothing is excluded.
        if (hItem && (p->m_item == hItem || IsBelow(p->m_item, hItem)))
            continue;
        return true;
    }
    return false;
}

void CFormulaTreeCore::ExpandAll(HTREEITEM hItem, bool bExpand)
{
    if (!m_pStore || !hItem)
        return;
    if (bExpand)
        m_pStore->Expand(hItem);
    else
        m_pStore->Collapse(hItem);
    for (HTREEITEM c = m_pStore->GetChild(hItem); c; c = m_pStore->GetNext(c))
        ExpandAll(c, bExpand);
}

DWORD CFormulaTreeCore::GetMenuEntries(HTREEITEM hItem, bool& rbCommon) const
{
    rbCommon = false;
    if (!m_pStore || !hItem)
        return 0;
    TreeMenuTarget target = TreeMenuTarget::Other;
    const HTREEITEM hParent = m_pStore->GetParent(hItem);
    // This is tested before the formula case because the children of the combined-condition root
    // carry a condition as item data, not a record of this tree.
    if ((m_mode == kTreeModeHost || m_mode == kTreeModeTab) && hParent && !m_pStore->GetParent(hParent) &&
        GetGroupType(m_pStore->GetText(hParent)) == kTreeTypeUnion) {
        target = TreeMenuTarget::Union;
    } else if (IsFormulaItem(hItem)) {
        target = TreeMenuTarget::Formula;
        const CExpression* pFormula = GetItemFormula(hItem);
        rbCommon = pFormula && (pFormula->GetFlags() & kFormulaCommon);
    } else if (IsGroupItem(hItem)) {
        target = TreeMenuTarget::Group;
    }
    return TreeMenuEntries(m_mode, target, IsInTypeRoot(hItem));
}

// False tells the caller that the command is still to be handled. New group, delete formula and
// delete group end there; they are carried out through NewGroup and DeleteItem, which need a name
// or a choice of the kind of delete.
bool CFormulaTreeCore::RunCommand(UINT nId)
{
    if (!m_pStore)
        return false;
    const HTREEITEM hItem = m_pStore->GetSelected();
    switch (nId) {
    case kCmdExpand:
    case kCmdCollapse:
        ExpandAll(hItem, nId == kCmdExpand);
        return true;
    case kCmdNewFormula:
        SendToOwner(kWmCommand, kCmdOwnerNewFormula, 0);
        return true;
    case kCmdEditFormula:
        if (m_mode == kTreeModeManager)
            ChooseItem();
        return true;
    case kCmdCommonFormula:
        ToggleCommon(hItem);
        return true;
    case kCmdDeleteUnion:
        DeleteUnion(hItem);
        return true;
    default:
        return false;
    }
}

HTREEITEM CFormulaTreeCore::NewGroup(LPCSTR name)
{
    if (!m_pStore || !name || !*name)
        return nullptr;
    HTREEITEM hRoot = m_pStore->GetSelected();
    // Climbs from the selected item to its root, so the new group lands directly below a root
    // wherever the selection is. Without a selection hRoot stays null and no group is made.
    while (HTREEITEM hParent = hRoot ? m_pStore->GetParent(hRoot) : nullptr)
        hRoot = hParent;
    if (!hRoot || FindGroup(name, TRUE, nullptr))
        return nullptr;
    const HTREEITEM h = InsertSorted(hRoot, name, 2, 2, 0);
    if (!h)
        return nullptr;
    // The record needs the item's handle and the item needs the record's address, so the item is
    // inserted with data 0 first and linked afterwards.
    m_pStore->SetData(h, reinterpret_cast<DWORD_PTR>(NewNode(kNodeGroup, h, 0)));
    m_pStore->Expand(hRoot);
    if (CFormulaManagerBase* pManager = GetFormulaManager())
        pManager->RefreshEmbeddedTrees(kCopyFromPage);
    return h;
}

void CFormulaTreeCore::ToggleCommon(HTREEITEM hItem)
{
    CExpression* pFormula = IsFormulaItem(hItem) ? GetItemFormula(hItem) : nullptr;
    if (!pFormula)
        return;
    const bool bSet = !(pFormula->GetFlags() & kFormulaCommon);
    pFormula->SetFlags(bSet ? (pFormula->GetFlags() | kFormulaCommon) : (pFormula->GetFlags() & ~kFormulaCommon));
    m_pStore->SetState(hItem, bSet ? static_cast<UINT>(kItemBold) : 0u, kItemBold);
    // The host is told after the flag has changed. NotifyHostFormula looks the formula up by key,
    // so one that the shared map does not hold changes here without a call to the host.
    NotifyHostFormula(pFormula, bSet ? '+' : '-');
}

bool CFormulaTreeCore::DeleteUnion(HTREEITEM hItem)
{
    // An item with a record is refused, because its data points to a CFormulaTreeItem and must not
    // be read as a condition below.
    if (m_mode != kTreeModeTab || !m_pStore || !hItem || GetNode(hItem))
        return false;
    const DWORD_PTR data = m_pStore->GetData(hItem);
    const HTREEITEM hParent = m_pStore->GetParent(hItem);
    if (!data || !hParent || GetGroupType(m_pStore->GetText(hParent)) != kTreeTypeUnion)
        return false;
    auto* pCondition = reinterpret_cast<CUnionCondition*>(data);
    // The name is copied before the item is deleted, since it is the key for the map lookup that
    // follows.
    const CString name = m_pStore->GetText(hItem);
    m_pStore->SetData(hItem, 0);
    m_pStore->Delete(hItem);
    CExprNameMap* pMap = SharedMap();
    CObject* pFound = nullptr;
    bool bHeldByValue = false;
    if (pMap && pMap->LookupFormula(name, kTreeTypeUnion, pFound) && pFound) {
        pMap->RemoveFormula(name, kTreeTypeUnion);
        // The map keeps its order apart from its entries, so the value has to leave both before it
        // is deleted.
        pMap->RemoveFromOrder(pFound);
        // The map's values are all of the value family, also those the host
        // made (whose run-time class is the host's own).
        bHeldByValue = static_cast<CValue*>(pFound)->GetData() == pCondition;
        delete pFound;
    }
    // The item's own condition goes unless the map's value held that very one.
    if (!bHeldByValue)
        delete pCondition;
    return true;
}

// Cuts the items of a subtree off from their records without freeing them. It runs before an item
// is deleted whose records have moved to new items or are freed separately. The store must exist.
void CFormulaTreeCore::ClearItemData(HTREEITEM hItem)
{
    m_pStore->SetData(hItem, 0);
    for (HTREEITEM c = m_pStore->GetChild(hItem); c; c = m_pStore->GetNext(c))
        ClearItemData(c);
}

void CFormulaTreeCore::CollectNodes(HTREEITEM hItem, std::vector<CFormulaTreeItem*>& rNodes) const
{
    if (CFormulaTreeItem* p = GetNode(hItem))
        rNodes.push_back(p);
    for (HTREEITEM c = m_pStore->GetChild(hItem); c; c = m_pStore->GetNext(c))
        CollectNodes(c, rNodes);
}

// Rebuilds the subtree below hParent and hands each record over to its new item. The old items
// stay, with data still pointing to the moved records, so the caller must run ClearItemData on
// hSource and then delete it. Null means that the top item could not be inserted and nothing was
// moved.
HTREEITEM CFormulaTreeCore::MoveSubtree(CFormulaTreeCore& source, HTREEITEM hSource, HTREEITEM hParent, bool bSorted)
{
    const CFormulaItemStore& src = *source.m_pStore;
    const CString text = bSorted ? CutItemText(src.GetText(hSource)) : src.GetText(hSource);
    int nImage = 0, nSelected = 0;
    src.GetImages(hSource, nImage, nSelected);
    const UINT state = src.GetState(hSource, kItemBold | kItemStateImageMask);
    const HTREEITEM hNew = bSorted ? InsertSorted(hParent, text, nImage, nSelected, 0)
                                   : AppendItem(hParent, text, nImage, nSelected, 0);
    if (!hNew)
        return nullptr;
    m_pStore->SetState(hNew, state, kItemBold | kItemStateImageMask);
    if (CFormulaTreeItem* pNode = source.GetNode(hSource)) {
        if (&source != this) {
            // The record changes owner with its item.
            source.m_nodeSet.erase(pNode);
            source.m_nodes.erase(std::find(source.m_nodes.begin(), source.m_nodes.end(), pNode));
            m_nodes.push_back(pNode);
            m_nodeSet.insert(pNode);
        }
        // From here on the record names its new place, so IsValueShownOutside no longer finds it
        // at the old item.
        pNode->m_item = hNew;
        m_pStore->SetData(hNew, reinterpret_cast<DWORD_PTR>(pNode));
    }
    // hParent must not lie inside hSource when both trees are the same, or this walk would run
    // into the items it has just added. The callers rule that out beforehand.
    for (HTREEITEM c = src.GetChild(hSource); c; c = src.GetNext(c))
        MoveSubtree(source, c, hNew, bSorted);
    return hNew;
}

bool CFormulaTreeCore::DeleteItem(HTREEITEM hItem, bool bIntoBin)
{
    // An item whose text is the name of a type root or of the recycle bin is refused, which keeps
    // the roots in place.
    if (!m_pStore || !hItem || GetGroupType(m_pStore->GetText(hItem)) != 0)
        return false;
    CFormulaTreeItem* pNode = GetNode(hItem);
    if (bIntoBin) {
        if (IsInRecycleBin(hItem))
            return false;
        if (pNode && pNode->m_kind == kNodeFormula && QueryFormulaDelete(NodeValue(pNode), kDeleteIntoBin) != 0)
            return false;
        HTREEITEM hBin = FindRootItem(kRootRecycle);
        // The bin's root is made on first use.
        if (!hBin)
            hBin = AppendItem(nullptr, kRootRecycle, 0, 0, 0);
        const HTREEITEM hNew = hBin ? MoveSubtree(*this, hItem, hBin, false) : nullptr;
        if (!hNew)
            return false;
        // The records now belong to the items in the bin, so the old items must let go of them
        // before they are deleted.
        ClearItemData(hItem);
        m_pStore->Delete(hItem);
        return true;
    }
    // For good: the formulas that no other item shows leave the shared map,
    // but only once every one of them was unlocked.
    std::vector<CFormulaTreeItem*> nodes;
    CollectNodes(hItem, nodes);
    std::vector<CValue*> values;
    for (const CFormulaTreeItem* p : nodes) {
        CValue* pValue = p->m_kind == kNodeFormula ? NodeValue(p) : nullptr;
        // A value shown twice below hItem is taken once, or it would be unlocked twice and its
        // pointer used again after the first deletion. A value also shown outside hItem is left
        // out, so only its items and records go.
        if (!pValue || std::find(values.begin(), values.end(), pValue) != values.end() ||
            IsValueShownElsewhere(pValue, this, hItem))
            continue;
        values.push_back(pValue);
    }
    // All passwords are asked before anything is changed, so one refusal leaves the tree and the
    // map as they were.
    for (CValue* pValue : values) {
        if (!UnlockFormulaForDelete(pValue))
            return false;
    }
    // The order matters: the items lose their data, the records are freed, the item goes, and the
    // values are deleted last, so no item or record is left pointing to a deleted value.
    ClearItemData(hItem);
    for (CFormulaTreeItem* p : nodes)
        FreeNode(p);
    m_pStore->Delete(hItem);
    for (CValue* pValue : values)
        DeleteSharedFormula(pValue);
    return true;
}

bool CFormulaTreeCore::BeginLabelEdit(HTREEITEM hItem, CString& rEditText) const
{
    if (!m_pStore || !hItem)
        return false;
    const CFormulaTreeItem* pNode = GetNode(hItem);
    // In these modes an item without a record, such as a root, cannot be renamed.
    if ((m_mode == kTreeModeManager || m_mode == kTreeModeCheck) && !pNode)
        return false;
    rEditText = m_pStore->GetText(hItem);
    if (pNode && pNode->m_kind == kNodeFormula) {
        // A check tree renames through its own map in EndLabelEdit, so without one the edit is not
        // started.
        if (m_mode == kTreeModeCheck && !m_ownMap)
            return false;
        // The edit starts from the bare name, because the item text is composed by FormulaItemText
        // and may hold more than the name.
        if (const CExpression* pFormula = NodeFormula(pNode))
            rEditText = pFormula->GetName();
    }
    return true;
}

int CFormulaTreeCore::EndLabelEdit(HTREEITEM hItem, LPCSTR text)
{
    if (!m_pStore || !hItem || !text ||
        (m_mode != kTreeModeManager && m_mode != kTreeModeHost && m_mode != kTreeModeCheck))
        return 0;
    CString upper(text);
    upper.MakeUpper();
    if (upper.IsEmpty())
        return 0;
    const CFormulaTreeItem* pNode = GetNode(hItem);
    // A group exists only as an item, so changing its text is the whole rename and no map is
    // involved.
    if (pNode && pNode->m_kind == kNodeGroup) {
        m_pStore->SetText(hItem, upper);
        return 1;
    }
    CValue* pValue = pNode && pNode->m_kind == kNodeFormula ? NodeValue(pNode) : nullptr;
    if (!pValue || !pValue->IsKindOf(RUNTIME_CLASS(CExpValue)))
        return 0;
    const int nResult =
        static_cast<CExpValue*>(pValue)->Rename(upper, m_mode == kTreeModeManager ? SharedMap() : m_ownMap);
    // Only results 3 and 5 change the item. Any other result is handed back with the old text
    // still showing.
    if (nResult == 3 || nResult == 5) {
        const CExpression* pFormula = pValue->GetFormula();
        m_pStore->SetText(hItem, FormulaItemText(pFormula, kTextSepFile));
        // Bold for "replaces a formula of the host" goes; bold for a common
        // indicator stays.
        if (nResult == 5 && !(pFormula && (pFormula->GetFlags() & kFormulaCommon)))
            m_pStore->SetState(hItem, 0, kItemBold);
    }
    return nResult;
}

TreeDropResult CFormulaTreeCore::DropDraggedItem(HTREEITEM hDragged, HTREEITEM hTarget)
{
    // Only formulas move by dragging inside a tree: roots and the recycle
    // bin stay where they are.
    if (!m_pStore || !IsFormulaItem(hDragged) || !IsGroupItem(hTarget))
        return TreeDropResult::None;
    // Refused covers a drop that would put the formula on itself, into its own subtree or where it
    // already is; None means that the two items do not make a move at all.
    if (hTarget == hDragged || IsBelow(hTarget, hDragged) || m_pStore->GetParent(hDragged) == hTarget)
        return TreeDropResult::Refused;
    const HTREEITEM hNew = MoveSubtree(*this, hDragged, hTarget, true);
    if (!hNew)
        return TreeDropResult::None;
    ClearItemData(hDragged);
    // The new item is selected while the old one still exists, so deleting the old one does not
    // push the selection to some neighbour.
    m_pStore->Select(hNew);
    m_pStore->Delete(hDragged);
    return TreeDropResult::Moved;
}

bool CFormulaTreeCore::DropFromTree(CFormulaTreeCore* pSource, HTREEITEM hTarget)
{
    if (!pSource || !pSource->m_pStore || !m_pStore || m_mode != kTreeModeManager)
        return false;
    const HTREEITEM hDragged = pSource->m_pStore->GetSelected();
    if (!pSource->IsFormulaItem(hDragged))
        return false;
    if (hTarget) {
        const CFormulaTreeItem* pTarget = GetNode(hTarget);
        // A handle has meaning only within its own tree, so the parent and subtree tests apply
        // only when source and target are the same tree. Without a target the formula is appended
        // at the top level.
        if ((pTarget && pTarget->m_kind != kNodeGroup) || hTarget == hDragged ||
            (pSource == this && (pSource->m_pStore->GetParent(hDragged) == hTarget || IsBelow(hTarget, hDragged))))
            return false;
    }
    if (!MoveSubtree(*pSource, hDragged, hTarget, false))
        return false;
    pSource->ClearItemData(hDragged);
    pSource->m_pStore->Delete(hDragged);
    m_pStore->SelectDropTarget(nullptr);
    return true;
}

void CFormulaTreeCore::HandDraggedToHost(HTREEITEM hItem)
{
    if (!m_pStore || !hItem)
        return;
    CExpression* pFormula = IsFormulaItem(hItem) ? GetItemFormula(hItem) : nullptr;
    // A formula flagged kFormulaProtectedSource is not handed over as an object; the host gets
    // only the item's text, as it does for groups and roots.
    if (pFormula && !(pFormula->GetFlags() & kFormulaProtectedSource)) {
        SendToHost(CDD_FORMULA_DROPPED, reinterpret_cast<LPARAM>(pFormula));
    } else {
        CString text = m_pStore->GetText(hItem);
        // The host gets the address of a local string, so it must be done with it when the call
        // returns.
        SendToHost(CDD_TREE_TEXT, reinterpret_cast<LPARAM>(&text));
    }
    FocusHost();
}

bool CFormulaTreeCore::DropStaleContent()
{
    // The tree is stale when the map's change count differs from the one noted at the last
    // clearing. Only the formulas mode follows it.
    if (m_mode != kTreeModeFormulas || !m_pStore || m_dwFilledAt == GetExprMapChangeCount())
        return false;
    ClearTree();
    // Noting the count at once keeps the next call from clearing again. True tells the caller that
    // the tree is now empty and has to be filled.
    m_dwFilledAt = GetExprMapChangeCount();
    return true;
}
