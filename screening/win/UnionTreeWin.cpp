/*
 * Puts combined conditions into trees in two ways. For a plain CTreeCtrl it shows one condition as
 * groups with their lines, the items pointing at objects inside that condition. For a formula tree
 * it keeps whole conditions as children of one root item, loads them from and saves them to the
 * union file, and records in Owned() which conditions belong to which tree. A recorded condition
 * is freed when its item is removed, by FreeUnionConditions, or by the next load if no item holds
 * it any more.
 */
#include "screening/win/UnionTreeWin.h"

#include <algorithm>
#include <map>
#include <vector>

#include "framework/core/Exceptions.h"
#include "framework/win/ImageList.h"
#include "framework/win/TreeCtrl.h"
#include "manager/FormulaTabCore.h"
#include "manager/FormulaTreeCore.h"
#include "manager/FormulaTreeItem.h"
#include "manager/win/DlgFormulaMan.h"
#include "screening/UnionCondition.h"
#include "screening/win/DlgSelCondition.h"
#include "shell/win/GlobalDrawData.h"

namespace {

// The combined conditions each formula tree's items own, so that a refill
// that empties the tree does not lose them.
std::map<const CFormulaTreeCore*, std::vector<CUnionCondition*>>& Owned()
{
    // Entries are keyed by the tree's address, so FreeUnionConditions has to run before the tree
    // object goes away; otherwise a new tree at the same address would find the old entry.
    static std::map<const CFormulaTreeCore*, std::vector<CUnionCondition*>> owned;
    return owned;
}

void Own(const CFormulaTreeCore& tree, CUnionCondition* pCondition) { Owned()[&tree].push_back(pCondition); }

bool IsOwned(const CFormulaTreeCore& tree, const void* p)
{
    auto it = Owned().find(&tree);
    return it != Owned().end() && std::find(it->second.begin(), it->second.end(), p) != it->second.end();
}

// Deletes the conditions the tree owns that no child of the root holds.
void DropLost(CFormulaTreeCore& tree, HTREEITEM hRoot)
{
    auto it = Owned().find(&tree);
    if (it == Owned().end())
        return;
    CFormulaItemStore* pStore = tree.GetStore();
    std::vector<CUnionCondition*> kept;
    // With A, B and C owned and only B among the root's children, A and C are deleted and the list
    // becomes just B. Without a root or a store nothing counts as held, so all of them are
    // deleted.
    for (CUnionCondition* p : it->second) {
        bool bHeld = false;
        for (HTREEITEM h = pStore && hRoot ? pStore->GetChild(hRoot) : nullptr; h && !bHeld; h = pStore->GetNext(h))
            bHeld = pStore->GetData(h) == reinterpret_cast<DWORD_PTR>(p);
        if (bHeld)
            kept.push_back(p);
        else
            delete p;
    }
    it->second.swap(kept);
}

struct UnionSlotsOfTree : CUnionFileSlots {
    std::vector<const CUnionCondition*> slots;
    INT_PTR GetSlotCount() const override { return static_cast<INT_PTR>(slots.size()); }
    const CUnionCondition* GetSlot(INT_PTR i) const override { return slots[static_cast<size_t>(i)]; }
};

struct UnionSlotsIntoTree : CUnionFileSlots {
    CFormulaTreeCore* pTree;
    HTREEITEM hRoot;
    void Append(CUnionCondition* pCondition) override { InsertUnionItem(*pTree, hRoot, pCondition); }
};

}  // namespace

HIMAGELIST FormulaTreeImages() { return CDlgFormulaMan::TreeImages(); }

void SetTreeBackground(CTreeCtrl& tree)
{
    // The colour group the formula trees paint with.
    constexpr int kTreeColourGroup = 6;
    tree.SetBkColor(g_GlobalDrawData.m_groups[kTreeColourGroup].m_clrBack);
}

HTREEITEM InsertGroupItem(CTreeCtrl& tree, CConditionGroup* pGroup, bool bSelect)
{
    if (!pGroup)
        return nullptr;
    const int nImage = GroupImage(pGroup->m_bAnyOf);
    const HTREEITEM h = tree.InsertItem(pGroup->m_strName.Get(), nImage, nImage, TVI_ROOT, TVI_LAST);
    if (h) {
        tree.SetItemData(h, reinterpret_cast<DWORD_PTR>(pGroup));
        if (bSelect)
            tree.SelectItem(h);
    }
    return h;
}

HTREEITEM InsertLineItem(CTreeCtrl& tree, HTREEITEM hGroup, CLineCondition* pLine)
{
    if (!pLine || !hGroup)
        return nullptr;
    const int nImage = ConditionImage(pLine->m_nType);
    const HTREEITEM h = tree.InsertItem(DescribeLineCondition(pLine), nImage, nImage, hGroup, TVI_LAST);
    if (h)
        tree.SetItemData(h, reinterpret_cast<DWORD_PTR>(pLine));
    return h;
}

void RefreshLineItem(CTreeCtrl& tree, HTREEITEM hItem, const CLineCondition* pLine)
{
    if (hItem && pLine)
        tree.SetItemText(hItem, DescribeLineCondition(pLine));
}

void RefreshGroupItem(CTreeCtrl& tree, HTREEITEM hItem, const CConditionGroup* pGroup)
{
    if (!hItem || !pGroup)
        return;
    const int nImage = GroupImage(pGroup->m_bAnyOf);
    tree.SetItemImage(hItem, nImage, nImage);
    tree.SetItemText(hItem, pGroup->m_strName.Get());
}

void FillUnionTree(CTreeCtrl& tree, CUnionCondition* pCondition)
{
    // Items are appended, so a caller that wants to replace the content empties the tree first.
    // Each inserted group is selected in turn, which leaves the last one selected.
    if (!pCondition)
        return;
    for (INT_PTR i = 0; i < pCondition->GetCount(); ++i) {
        CConditionGroup* pGroup = pCondition->GetAt(i);
        const HTREEITEM hGroup = InsertGroupItem(tree, pGroup, true);
        if (!hGroup)
            continue;
        for (INT_PTR j = 0; j < pGroup->GetCount(); ++j)
            InsertLineItem(tree, hGroup, pGroup->GetAt(j));
        tree.Expand(hGroup, TVE_EXPAND);
    }
}

HTREEITEM GroupItemOf(const CTreeCtrl& tree, HTREEITEM hItem)
{
    if (!hItem)
        return nullptr;
    // The tree has two levels, so an item with a parent is a line and one without is itself the
    // group.
    const HTREEITEM hParent = tree.GetParentItem(hItem);
    return hParent ? hParent : hItem;
}

bool ModifyLineItem(CTreeCtrl& tree, HTREEITEM hItem, CWnd* pPickParent)
{
    if (!hItem || !tree.GetParentItem(hItem))
        return false;
    auto* pLine = reinterpret_cast<CLineCondition*>(tree.GetItemData(hItem));
    if (!pLine || !pPickParent)
        return false;
    CDlgSelCondition pick(pPickParent, nullptr);
    pick.m_embedded = 1;
    // The dialog edits a copy, so closing it without OK leaves the line as it was.
    pick.m_condition.Copy(pLine);
    if (pick.DoModal() != IDOK)
        return false;
    pLine->Copy(&pick.m_condition);
    ClearUnusedParts(*pLine);
    RefreshLineItem(tree, hItem, pLine);
    return true;
}

void SetSelectedGroupAllOf(CTreeCtrl& tree, BYTE nAllOf, bool bKeepWindow)
{
    const HTREEITEM hGroup = GroupItemOf(tree, tree.GetSelectedItem());
    auto* pGroup = hGroup ? reinterpret_cast<CConditionGroup*>(tree.GetItemData(hGroup)) : nullptr;
    if (!pGroup)
        return;
    pGroup->m_bAnyOf = nAllOf;
    // Without bKeepWindow the caption is built with both days 0, but the days stored in the group
    // are not changed.
    pGroup->m_strName.Set(bKeepWindow ? GroupCaption(nAllOf, pGroup->m_nFirstDay, pGroup->m_nSecondDay)
                                      : GroupCaption(nAllOf, 0, 0));
    RefreshGroupItem(tree, hGroup, pGroup);
}

HTREEITEM FindUnionRoot(const CFormulaTreeCore& tree) { return tree.FindRootItem(kUnionRootName); }

HTREEITEM InsertUnionItem(CFormulaTreeCore& tree, HTREEITEM hRoot, CUnionCondition* pCondition)
{
    CFormulaItemStore* pStore = tree.GetStore();
    if (!pCondition)
        return nullptr;
    // The condition belongs to this function once passed in: with no place to put it, it is
    // deleted and null is returned, so the caller must not use it again.
    if (!pStore || !hRoot) {
        delete pCondition;
        return nullptr;
    }
    const CString text = pCondition->m_strName.Get();
    HTREEITEM hAfter = TVI_FIRST;
    // Keeps the children in text order: with A and C present, B stops at C and goes after A. Equal
    // texts go behind those already there, and if the first child is greater, hAfter stays
    // TVI_FIRST.
    for (HTREEITEM h = pStore->GetChild(hRoot); h; h = pStore->GetNext(h)) {
        if (CompareTreeText(pStore->GetText(h), text) > 0)
            break;
        hAfter = h;
    }
    const HTREEITEM h = pStore->Insert(hRoot, hAfter, text, kImageUnionCondition, kImageUnionCondition,
                                       reinterpret_cast<DWORD_PTR>(pCondition));
    if (!h) {
        delete pCondition;
        return nullptr;
    }
    // Recording the owner can fail for lack of memory. The item is then taken out and the
    // condition deleted before the exception goes on, so no item is left pointing at freed memory.
    try {
        Own(tree, pCondition);
    } catch (...) {
        pStore->Delete(h);
        delete pCondition;
        throw;
    }
    return h;
}

void LoadUnionConditions(CFormulaTreeCore& tree, HTREEITEM hRoot)
{
    // Comes before the test of hRoot, so a load without a root still frees the tree's conditions.
    DropLost(tree, hRoot);
    if (!hRoot)
        return;
    UnionSlotsIntoTree slots;
    slots.pTree = &tree;
    slots.hRoot = hRoot;
    SerializeUnionFile(1, "", slots);
}

int SaveUnionConditions(const CFormulaTreeCore& tree)
{
    const HTREEITEM hRoot = FindUnionRoot(tree);
    CFormulaItemStore* pStore = tree.GetStore();
    if (!hRoot || !pStore)
        return 0;
    UnionSlotsOfTree slots;
    for (HTREEITEM h = pStore->GetChild(hRoot); h; h = pStore->GetNext(h))
        if (const CUnionCondition* p = UnionOfItem(tree, h))
            slots.slots.push_back(p);
    return SerializeUnionFile(0, "", slots);
}

void FreeUnionConditions(CFormulaTreeCore& tree)
{
    CFormulaItemStore* pStore = tree.GetStore();
    const HTREEITEM hRoot = pStore && pStore->IsAlive() ? FindUnionRoot(tree) : nullptr;
    // Item data is cleared before the conditions are deleted, so items that remain hold no
    // dangling addresses. A store that is no longer alive is not walked, but the conditions are
    // still deleted.
    for (HTREEITEM h = hRoot ? pStore->GetChild(hRoot) : nullptr; h; h = pStore->GetNext(h))
        pStore->SetData(h, 0);
    auto it = Owned().find(&tree);
    if (it == Owned().end())
        return;
    for (CUnionCondition* p : it->second)
        delete p;
    Owned().erase(it);
}

CUnionCondition* UnionOfItem(const CFormulaTreeCore& tree, HTREEITEM hItem)
{
    CFormulaItemStore* pStore = tree.GetStore();
    if (!pStore || !hItem)
        return nullptr;
    const HTREEITEM hParent = pStore->GetParent(hItem);
    if (!hParent || hParent != FindUnionRoot(tree))
        return nullptr;
    void* p = reinterpret_cast<void*>(pStore->GetData(hItem));
    // The address is treated as a CUnionCondition only if this tree has recorded it; other
    // children of the root give null.
    return p && IsOwned(tree, p) ? static_cast<CUnionCondition*>(p) : nullptr;
}

void RemoveUnionItem(CFormulaTreeCore& tree, HTREEITEM hItem)
{
    // Looked up before the deletion, which takes away the item data and parent that UnionOfItem
    // needs. An item without an owned condition is still deleted, and nothing more happens.
    CUnionCondition* p = UnionOfItem(tree, hItem);
    if (CFormulaItemStore* pStore = tree.GetStore())
        pStore->Delete(hItem);
    if (!p)
        return;
    auto& list = Owned()[&tree];
    list.erase(std::remove(list.begin(), list.end(), p), list.end());
    delete p;
}

void InstallUnionConditionLoader() { SetUnionConditionLoader(&LoadUnionConditions); }
