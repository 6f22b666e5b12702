/*
 * Keeps a tree of formulas in an abstract item store and gives its items a meaning through small
 * node records, whose pointers sit in the items' data. Formulas enter from a group file, from the
 * host's expression map or from another tree, and mostly pass through one sorted insert that sets
 * the item first and its record afterwards. The records belong to the tree, while the values they
 * point at belong to a map, so a record is checked against the known set, and in some modes its
 * value against the map, before it is used. Selection, check boxes and double choices are then
 * turned into messages for the parent, holder, owner or host window. Records and items must be
 * dropped together, because look-ups walk the record list as well as the store.
 */
#include "manager/FormulaTreeCore.h"

#include <algorithm>

#include "formula/Expression.h"
#include "framework/core/Cp936.h"
#include "formula/ExprNameMap.h"
#include "formula/FunExpresion.h"
#include "formula/Values.h"
#include "manager/FormulaManagerCore.h"
#include "shell/HostHandshake.h"
#include "shell/base/DataPath.h"
#include "shell/base/HostLink.h"

namespace {

// Both prompts are process-wide and start as null; until one is set, the question it stands for is
// answered with a refusal.
PFN_FORMULA_PASSWORD_PROMPT g_pfnPasswordPrompt = nullptr;
PFN_TREE_NAME_PROMPT g_pfnNamePrompt = nullptr;

// The expression map the trees place formulas from: the host's (second set).
CExprNameMap* SharedMap() { return GetHostExprMap(); }

// Strips spaces only; tabs and other white space stay and take part in the comparison.
CString Trimmed(const CString& text)
{
    CString t(text);
    t.Trim(' ');
    return t;
}

// Ignores case and treats a null text as an empty one.
bool SameText(const CString& a, LPCSTR b) { return a.CompareNoCase(b ? b : "") == 0; }

}  // namespace

void SetFormulaPasswordPrompt(PFN_FORMULA_PASSWORD_PROMPT pfnPrompt) noexcept { g_pfnPasswordPrompt = pfnPrompt; }

// The name given here is also the fallback root name: FindRootItem uses it whenever it is called
// with an empty name.
CFormulaTreeCore::CFormulaTreeCore(LPCSTR name, CFormulaItemStore* pStore) : m_name(name), m_pStore(pStore) {}

CFormulaTreeCore::~CFormulaTreeCore()
{
    // Only the node records are owned here. The values they point at and the item store are left
    // alone.
    for (CFormulaTreeItem* p : m_nodes)
        delete p;
}

// --- node records ------------------------------------------------------------------------

CFormulaTreeItem* CFormulaTreeCore::NewNode(BYTE kind, HTREEITEM hItem, DWORD_PTR value)
{
    auto* p = new CFormulaTreeItem;
    p->m_kind = kind;
    p->m_item = hItem;
    p->m_value = value;
    // The list keeps the records in order of creation for the searches, and the set answers
    // quickly whether a pointer is one of ours. Both must change together, or FreeNode would erase
    // a list position that does not exist.
    m_nodes.push_back(p);
    m_nodeSet.insert(p);
    return p;
}

void CFormulaTreeCore::FreeNode(CFormulaTreeItem* pNode)
{
    // Erasing from the set first doubles as the ownership test: an unknown or already freed
    // pointer gives 0 and is never dereferenced, so a second call does nothing.
    if (!pNode || !m_nodeSet.erase(pNode))
        return;
    m_nodes.erase(std::find(m_nodes.begin(), m_nodes.end(), pNode));
    delete pNode;
}

void CFormulaTreeCore::FreeNodes()
{
    // Items still in the store keep their old data after this, but with the set empty GetNode
    // rejects those pointers.
    for (CFormulaTreeItem* p : m_nodes)
        delete p;
    m_nodes.clear();
    m_nodeSet.clear();
}

CFormulaTreeItem* CFormulaTreeCore::GetNode(HTREEITEM hItem) const
{
    if (!hItem || !m_pStore || !m_pStore->IsAlive())
        return nullptr;
    // Item data may be 0 or something other than a record, such as a condition on a union page.
    // The pointer is therefore only looked up in the set, not read, before it is returned.
    auto* p = reinterpret_cast<CFormulaTreeItem*>(m_pStore->GetData(hItem));
    return (p && m_nodeSet.count(p)) ? p : nullptr;
}

// Null for an item without a record, for groups and roots, and for a formula whose value is no
// longer live.
CExpression* CFormulaTreeCore::GetItemFormula(HTREEITEM hItem) const { return NodeFormula(GetNode(hItem)); }

bool CFormulaTreeCore::IsValueLive(DWORD_PTR value) const
{
    // Only these three modes check the host map for the value; in the other modes the pointer is
    // taken as it is. The check searches by pointer, so it works even when the value has already
    // been deleted.
    if (m_mode != kTreeModeHost && m_mode != kTreeModeFormulas && m_mode != kTreeModeTab)
        return true;
    return MapHoldsValue(SharedMap(), reinterpret_cast<const void*>(value));
}

CValue* CFormulaTreeCore::NodeValue(const CFormulaTreeItem* pNode) const
{
    // A special root stores a code in m_value, not a pointer, so it has to be ruled out before the
    // number is treated as an address. Groups carry 0 and fall out the same way.
    if (!pNode || pNode->m_kind == kNodeSpecialRoot || !pNode->m_value || !IsValueLive(pNode->m_value))
        return nullptr;
    return pNode->GetValue();
}

CExpression* CFormulaTreeCore::NodeFormula(const CFormulaTreeItem* pNode) const
{
    // The live check must come first, because GetExpression reads through the value pointer.
    return NodeValue(pNode) ? pNode->GetExpression() : nullptr;
}

bool CFormulaTreeCore::IsFormulaItem(HTREEITEM hItem) const
{
    const CFormulaTreeItem* p = GetNode(hItem);
    return p && p->m_kind == kNodeFormula;
}

bool CFormulaTreeCore::IsGroupItem(HTREEITEM hItem) const
{
    const CFormulaTreeItem* p = GetNode(hItem);
    return p && p->m_kind == kNodeGroup;
}

void CFormulaTreeCore::DeleteItemWithNodes(HTREEITEM hItem)
{
    // Children go first, and the next sibling is fetched before the call, since the current handle
    // is gone afterwards.
    for (HTREEITEM c = m_pStore->GetChild(hItem); c;) {
        const HTREEITEM next = m_pStore->GetNext(c);
        DeleteItemWithNodes(c);
        c = next;
    }
    // The record is read while the item still exists, because its data cannot be asked for after
    // the delete, and is freed only once no item refers to it.
    CFormulaTreeItem* pNode = GetNode(hItem);
    m_pStore->Delete(hItem);
    FreeNode(pNode);
}

// --- inserting -----------------------------------------------------------------------------

HTREEITEM CFormulaTreeCore::InsertSorted(HTREEITEM hParent, LPCSTR text, int nImage, int nSelectedImage,
                                         DWORD_PTR data)
{
    // Before the first sibling that sorts after the text, so equal texts keep
    // their order of arrival.
    HTREEITEM hAfter = FT_INSERT_FIRST;
    // Assumes the siblings are already in order, as the walk stops at the first larger text. With
    // A, C and D present, B stops at C and goes after A; a text smaller than A never moves hAfter
    // and becomes the first item.
    for (HTREEITEM c = hParent ? m_pStore->GetChild(hParent) : m_pStore->GetRoot(); c; c = m_pStore->GetNext(c)) {
        if (CompareTreeText(m_pStore->GetText(c), text) > 0)
            break;
        hAfter = c;
    }
    return m_pStore->Insert(hParent, hAfter, text, nImage, nSelectedImage, data);
}

HTREEITEM CFormulaTreeCore::AppendItem(HTREEITEM hParent, LPCSTR text, int nImage, int nSelectedImage,
                                       DWORD_PTR data)
{
    // Keeps the caller's order, which suits the top-level roots that are not meant to be sorted.
    return m_pStore->Insert(hParent, FT_INSERT_LAST, text, nImage, nSelectedImage, data);
}

void CFormulaTreeCore::Reload(LPCSTR name, int type, LPCSTR lpszPath)
{
    if (!m_pStore || !SharedMap())
        return;
    // The records go before the items, so anything that asks for a node while the store is being
    // emptied gets null and not a freed record.
    FreeNodes();
    m_pStore->DeleteAll();
    m_fileName = name;
    // An empty path means the tree's own group file, which is why m_fileName is set just before.
    const CString file = (lpszPath && *lpszPath) ? CString(lpszPath) : GetGroupFilePath();
    m_badFile.Empty();
    if (!LoadSaveGroupFile(TRUE, file, 0)) {
        // A file that is there but does not load is kept aside before the
        // page first writes over it.
        if (PathExists(file))
            m_badFile = file;
        // Without a usable file the page is filled from the host map, with every formula of this
        // type straight below one root and no groups.
        AddTypeRoot(name, type, 0);
    }
    // Checked after both ways of filling, so the root is added only when neither the file nor the
    // fallback made it.
    if (!FindRootItem(name))
        AppendItem(nullptr, name, 0, 0, 0);
    if (!FindRootItem(kRootRecycle))
        AppendItem(nullptr, kRootRecycle, 0, 0, 0);
    // Selects the first root so that the tree does not start without a selection.
    if (HTREEITEM hFirst = m_pStore->GetRoot())
        m_pStore->Select(hFirst);
}

HTREEITEM CFormulaTreeCore::AddTypeRoot(LPCSTR name, int type, int image)
{
    if (!m_pStore)
        return nullptr;
    const HTREEITEM hRoot = AppendItem(nullptr, name, image, image, 0);
    CExprNameMap* pMap = SharedMap();
    // Without a map the bare root is still returned, so the caller gets a place to insert into.
    if (!hRoot || !pMap)
        return hRoot;
    POSITION pos = pMap->GetStartPosition();
    while (pos) {
        CString key;
        CObject* pObject = nullptr;
        pMap->GetNextAssoc(pos, key, pObject);
        // The map stores plain CObject pointers, so the class is tested before the cast.
        if (!pObject || !pObject->IsKindOf(RUNTIME_CLASS(CValue)))
            continue;
        CValue* pValue = static_cast<CValue*>(pObject);
        const CExpression* pFormula = pValue->GetFormula();
        // The type is narrowed to a byte to match what the formula stores.
        if (!pFormula || pFormula->GetType() != static_cast<BYTE>(type))
            continue;
        // The item reads as the map key, followed by the separator and the description when there
        // is one.
        CString text(key);
        if (!pFormula->GetDescription().IsEmpty())
            text.AppendFormat("%s%s", kTextSepMap, pFormula->GetDescription().GetString());
        // The kind flag is used directly as the image index.
        const int nImage = pFormula->GetKindFlag();
        if (HTREEITEM h = InsertSorted(hRoot, text, nImage, nImage, 0)) {
            // Inserted with data 0 and completed here, because the record needs the item's handle,
            // which exists only after the insert.
            m_pStore->SetData(h, reinterpret_cast<DWORD_PTR>(NewNode(kNodeFormula, h, reinterpret_cast<DWORD_PTR>(pValue))));
            if (pFormula->GetFlags() & kFormulaCommon)
                m_pStore->SetState(h, kItemBold, kItemBold);
        }
    }
    return hRoot;
}

HTREEITEM CFormulaTreeCore::InsertFormula(LPCSTR rootName, int type, LPCSTR groupName, CValue* pValue, HTREEITEM hRoot,
                                          DWORD flags)
{
    if (!m_pStore)
        return nullptr;
    // A given parent wins over the root name. The name is used only to find or create a root when
    // no parent is passed.
    HTREEITEM hParent = hRoot ? hRoot : FindRootItem(rootName);
    if (!hParent) {
        hParent = AppendItem(nullptr, rootName, 27, 27, 0);
        if (!hParent)
            return nullptr;
        m_pStore->SetState(hParent, kItemBold, kItemBold);
    }
    if (groupName && *groupName) {
        // Only the direct children of this parent are searched, so groups of the same name may
        // exist under different roots.
        HTREEITEM hGroup = FindGroupInRoot(groupName, hParent);
        if (!hGroup) {
            hGroup = InsertSorted(hParent, groupName, 28, 28, 0);
            if (!hGroup)
                return nullptr;
            // A group record carries value 0; its kind is what lets IsGroupItem tell it from a
            // formula.
            m_pStore->SetData(hGroup, reinterpret_cast<DWORD_PTR>(NewNode(kNodeGroup, hGroup, 0)));
        }
        hParent = hGroup;
    }
    const CExpression* pFormula = pValue ? pValue->GetFormula() : nullptr;
    // No value means that the caller wanted only the container, so the deepest one found or
    // created is returned: the group if a name was given, else the root.
    if (!pValue)
        return hParent;
    const CString text = pFormula ? FormulaItemText(pFormula, kTextSepFile) : CString();
    const int nImage = FormulaTypeToImage(type);
    const HTREEITEM hItem = InsertSorted(hParent, text, nImage, nImage, 0);
    if (!hItem)
        return nullptr;
    m_pStore->SetData(hItem, reinterpret_cast<DWORD_PTR>(NewNode(kNodeFormula, hItem, reinterpret_cast<DWORD_PTR>(pValue))));
    bool bBold = false;
    // In check mode, or when asked to, an item is shown bold if the host map already has a formula
    // under the same key. This is how a list of foreign formulas shows which ones are known.
    if (pFormula && (m_mode == kTreeModeCheck || (flags & kInsertMarkKnown))) {
        CObject* pFound = nullptr;
        CExprNameMap* pMap = SharedMap();
        bBold = pMap && pMap->Lookup(pFormula->GetKey(), pFound);
    }
    // Common formulas are bold whatever the key search found.
    if (pFormula && (pFormula->GetFlags() & kFormulaCommon))
        bBold = true;
    if (bBold)
        m_pStore->SetState(hItem, kItemBold, kItemBold);
    return hItem;
}

HTREEITEM CFormulaTreeCore::InsertRecord(HTREEITEM hParent, FormulaTreeRecord& record, DWORD flags)
{
    CValue* pValue = record.m_pValue;
    // The value is taken over from the record here. From now on it ends up in the map or is
    // deleted, and the caller must not use the record's pointer again.
    record.m_pValue = nullptr;
    // Check mode files its values in the tree's own map, so looking through a list does not change
    // the host's formulas.
    CExprNameMap* pMap = m_mode == kTreeModeCheck ? m_ownMap : SharedMap();
    if (pValue) {
        CExpression* pFormula = pValue->GetFormula();
        CObject* pFound = nullptr;
        if (!pMap || !pFormula || pFormula->GetName().IsEmpty()) {
            // No map to live in, or nothing to file it under.
            delete pValue;
            pValue = nullptr;
        } else if (pMap->Lookup(pFormula->GetKey(), pFound) && pFound == pValue) {
            // Already the map's own value.
        } else if (pFound && pFound->IsKindOf(RUNTIME_CLASS(CExpValue))) {
            // The map's value stays the one every holder points at: it takes
            // the loaded formula in place.
            CExpValue* pKept = static_cast<CExpValue*>(pFound);
            pKept->Reset();
            pKept->AssignFrom(pFormula);
            delete pValue;
            // Reached when the key is held by another kind of object, or is free but cannot be
            // added. Nobody would own the value then, so it is deleted and not shown.
            pValue = pKept;
        } else if (pFound || !pMap->AddIfAbsent(pFormula->GetKey(), pValue)) {
            delete pValue;
            pValue = nullptr;
        }
    }
    // At most one of the two names is filled. For a formula record both are empty, so without a
    // parent it lands below the root named after the tree.
    const CString rootName = record.m_level == kLevelRoot ? record.m_text : CString();
    const CString groupName = record.m_level == kLevelGroup ? record.m_text : CString();
    if (record.m_level != kLevelRoot && record.m_level != kLevelGroup && !pValue)
        return nullptr;  // nothing to show: a temporary formula, or a dropped one
    return InsertFormula(rootName, record.m_type, groupName, pValue, hParent,
                         m_mode == kTreeModeCheck ? kInsertMarkKnown : 0);
}

HTREEITEM CFormulaTreeCore::AddGroup(LPCSTR groupName)
{
    if (!m_pStore)
        return nullptr;
    // The empty name stands for the root that bears the tree's own name.
    const HTREEITEM hRoot = FindRootItem("");
    if (!hRoot)
        return nullptr;
    // Searches the whole tree except the recycle root, so a match under another root is returned
    // and no second group is made.
    if (HTREEITEM hFound = FindGroup(groupName, FALSE, nullptr))
        return hFound;
    const HTREEITEM h = InsertSorted(hRoot, groupName, 2, 2, 0);
    if (h)
        m_pStore->SetData(h, reinterpret_cast<DWORD_PTR>(NewNode(kNodeGroup, h, 0)));
    return h;
}

HTREEITEM CFormulaTreeCore::AddSpecialRoot(LPCSTR text, BYTE code, int image)
{
    if (!m_pStore)
        return nullptr;
    const HTREEITEM h = InsertSorted(nullptr, text, image, image, 0);
    // The record gets no item handle and holds the code in place of a value pointer, so the
    // look-ups by formula pass over it.
    if (h)
        m_pStore->SetData(h, reinterpret_cast<DWORD_PTR>(NewNode(kNodeSpecialRoot, nullptr, code)));
    return h;
}

int CFormulaTreeCore::AddFormulaNearSelection(LPCSTR name, CValue* pValue)
{
    if (!m_pStore || !SharedMap())
        return 0;
    HTREEITEM hTarget = m_pStore->GetSelected();
    // A formula cannot be a parent, so the climb goes from the selected formula to its group or
    // root. With no selection there is nowhere to insert and 0 is returned.
    while (hTarget && IsFormulaItem(hTarget))
        hTarget = m_pStore->GetParent(hTarget);
    if (!hTarget)
        return 0;
    CString text(name);
    if (const CExpression* pFormula = pValue ? pValue->GetFormula() : nullptr)
        text = FormulaItemText(pFormula, kTextSepMap);
    // Inserted among the siblings by text, so the new item may appear well away from the selected
    // one.
    const HTREEITEM h = InsertSorted(hTarget, text, 1, 1, 0);
    if (!h)
        return 0;
    m_pStore->SetData(h, reinterpret_cast<DWORD_PTR>(NewNode(kNodeFormula, h, reinterpret_cast<DWORD_PTR>(pValue))));
    m_pStore->Select(h);
    m_pStore->Expand(hTarget);
    // Trees embedded elsewhere show copies of this page and have to be filled again after a
    // change.
    if (CFormulaManagerBase* pManager = GetFormulaManager())
        pManager->RefreshEmbeddedTrees(kCopyFromPage);
    return 1;
}

HTREEITEM CFormulaTreeCore::UpdateFormulaItem(LPCSTR name, int type, HTREEITEM hItem, CExprNameMap* pMap)
{
    if (!m_pStore || !SharedMap() || !pMap)
        return nullptr;
    HTREEITEM hTarget = hItem;
    // A formula item stands for the container it lies in. If hItem is null the search and the
    // insert both work on the top level.
    while (hTarget && IsFormulaItem(hTarget))
        hTarget = m_pStore->GetParent(hTarget);
    CObject* pObject = nullptr;
    if (!pMap->Lookup(name, pObject) || !pObject || !pObject->IsKindOf(RUNTIME_CLASS(CValue)))
        return nullptr;
    CValue* pValue = static_cast<CValue*>(pObject);
    CExpression* pFormula = pValue->GetFormula();
    const CString text = pFormula ? FormulaItemText(pFormula, kTextSepMap) : CString(name);
    // Searches only the direct children of the target, so a formula of the same name in another
    // group is not updated.
    HTREEITEM hFound = FindFormulaByName(pFormula ? pFormula->GetName().GetString() : name, hTarget);
    if (hFound) {
        // An existing item keeps its record and place; the text is written only if it differs by
        // more than case.
        if (m_pStore->GetText(hFound).CompareNoCase(text) != 0)
            m_pStore->SetText(hFound, text);
    } else {
        hFound = InsertSorted(hTarget, text, 1, 1, 0);
        if (!hFound)
            return nullptr;
        m_pStore->SetData(hFound,
                          reinterpret_cast<DWORD_PTR>(NewNode(kNodeFormula, hFound, reinterpret_cast<DWORD_PTR>(pValue))));
    }
    // Changes the formula in the map itself, so every tree that shows this value sees the new
    // type.
    if (pFormula)
        pFormula->SetType(static_cast<BYTE>(type));
    if (hTarget)
        m_pStore->Expand(hTarget);
    if (CFormulaManagerBase* pManager = GetFormulaManager())
        pManager->RefreshEmbeddedTrees(kCopyFromPage);
    return hFound;
}

int CFormulaTreeCore::MoveFormulaToGroup(HTREEITEM hItem, HTREEITEM hGroup, LPCSTR groupName)
{
    if (!m_pStore || !IsFormulaItem(hItem))
        return 0;
    if (hGroup) {
        if (!IsGroupItem(hGroup))
            return 0;
        // Already in place counts as success, and avoids building the item again.
        if (m_pStore->GetParent(hItem) == hGroup)
            return 1;
    } else {
        if (!groupName || !*groupName)
            return 0;
        // Returns an existing group of that name or makes one, so the parent has to be compared
        // again afterwards.
        hGroup = AddGroup(groupName);
        if (!hGroup)
            return 0;
        if (m_pStore->GetParent(hItem) == hGroup)
            return 1;
    }
    CFormulaTreeItem* pNode = GetNode(hItem);
    const CString text = CutItemText(m_pStore->GetText(hItem));
    int nImage = 0, nSelected = 0;
    m_pStore->GetImages(hItem, nImage, nSelected);
    // Bold and the check box live in the item state and would be lost, since moving means
    // inserting a new item and deleting the old one.
    const UINT state = m_pStore->GetState(hItem, kItemBold | kItemStateImageMask);
    // The same record is handed to the new item, not a copy, so pointers to it stay valid across
    // the move.
    const HTREEITEM hNew = InsertSorted(hGroup, text, nImage, nSelected, reinterpret_cast<DWORD_PTR>(pNode));
    if (!hNew)
        return 0;
    m_pStore->SetState(hNew, state, kItemBold | kItemStateImageMask);
    // The searches by formula select through m_item, so it must follow the record before the old
    // handle is deleted.
    pNode->m_item = hNew;
    // Until now two items carried the record. The old one lets go of it before its deletion, and
    // plain Delete is used because DeleteItemWithNodes is meant to free a record along with its
    // item.
    m_pStore->SetData(hItem, 0);
    // Selecting the new item first keeps the selection from falling on a neighbour when the old
    // one disappears.
    m_pStore->Select(hNew);
    m_pStore->Delete(hItem);
    return 1;
}

HTREEITEM CFormulaTreeCore::InsertFunction(LPCSTR rootName, LPCSTR groupName, CFunExpresion* pFunction)
{
    if (!m_pStore || !pFunction)
        return nullptr;
    HTREEITEM hParent = FindRootItem(rootName);
    if (!hParent) {
        // Functions get no node records at all, so GetNode gives null for these items and
        // ChooseItem passes on their text.
        hParent = InsertSorted(nullptr, rootName, 0, 0, 0);
        if (!hParent)
            return nullptr;
        m_pStore->SetState(hParent, kItemBold, kItemBold);
    }
    if (groupName && *groupName) {
        const HTREEITEM hGroup = InsertSorted(hParent, groupName, 2, 2, 0);
        if (!hGroup)
            return nullptr;
        m_pStore->SetState(hGroup, kItemBold, kItemBold);
        hParent = hGroup;
    }
    // A function ABC with usage XYZ is shown as ABC-XYZ; without a usage the name stands alone.
    CString text(pFunction->GetName());
    const CString usage = pFunction->GetUsage();
    if (!usage.IsEmpty())
        text.AppendFormat("-%s", usage.GetString());
    return InsertSorted(hParent, text, 4, 4, 0);
}

// --- copies --------------------------------------------------------------------------------

void CFormulaTreeCore::CopyItemsFrom(const CFormulaTreeCore* pSource, DWORD flags, DWORD mask2)
{
    // Copying a tree onto itself is refused, because clearing first would destroy the source.
    if (!pSource || !m_pStore || !pSource->m_pStore || pSource == this)
        return;
    // Page copies are taken only from a manager tree; the test comes before the clearing, so a
    // refused copy leaves this tree as it was.
    if ((flags & (kCopyFromPage | kCopyClearFirst)) && pSource->m_mode != kTreeModeManager)
        return;
    if (flags & kCopyClearFirst)
        ClearTree();
    const CFormulaItemStore& src = *pSource->m_pStore;
    for (HTREEITEM hRoot = src.GetRoot(); hRoot; hRoot = src.GetNext(hRoot)) {
        FormulaTreeRecord record;
        record.m_text = src.GetText(hRoot);
        record.m_level = kLevelRoot;
        src.GetImages(hRoot, record.m_image, record.m_selectedImage);
        // The type comes from the root's text and is passed down to every item below it.
        record.m_type = GetGroupType(record.m_text);
        if (record.m_type == kTreeTypeRecycle)
            continue;
        HTREEITEM hParent = nullptr;
        // A skipped type root leaves the parent null. In a plain copy its children then become
        // top-level items; in a copy by record they go below the root named after this tree.
        if (!((flags & kCopySkipTypeRoots) && record.m_type != 0)) {
            hParent = (flags & kCopyByRecord) ? InsertRecord(nullptr, record, 0x10000)
                                              : InsertFromRecord(nullptr, record, flags, mask2);
            if (!hParent)
                continue;
        }
        CopyChildrenFrom(pSource, hRoot, hParent, record.m_type, flags, mask2);
    }
    // Remembers the map's change count at the time of filling, so that a later change can be
    // noticed by comparing.
    m_dwFilledAt = GetExprMapChangeCount();
}

void CFormulaTreeCore::CopyChildrenFrom(const CFormulaTreeCore* pSource, HTREEITEM hSourceItem, HTREEITEM hParent,
                                        BYTE type, DWORD flags, DWORD mask2)
{
    const CFormulaItemStore& src = *pSource->m_pStore;
    for (HTREEITEM c = src.GetChild(hSourceItem); c; c = src.GetNext(c)) {
        FormulaTreeRecord record;
        record.m_type = type;
        src.GetImages(c, record.m_image, record.m_selectedImage);
        const CFormulaTreeItem* pNode = pSource->GetNode(c);
        // The source tree is asked, because its own mode decides whether the value has to be
        // checked against the map.
        CExpression* pFormula = pNode && pNode->m_kind == kNodeFormula ? pSource->NodeFormula(pNode) : nullptr;
        if (pFormula) {
            record.m_level = kLevelFormula;
            record.m_text = pFormula->GetName();
            record.m_state = static_cast<int32_t>(src.GetState(c, kItemBold));
            // A formula copied below a type root is of that root's type.
            if (type)
                pFormula->SetType(type);
            if (flags & kCopyByRecord) {
                // The target map's own value goes as it is; any other map
                // gets a copy (no value is owned by two maps).
                CExprNameMap* pMap = m_mode == kTreeModeCheck ? m_ownMap : SharedMap();
                CObject* pFound = nullptr;
                CValue* pSourceValue = pNode->GetValue();
                if (pMap && pMap->Lookup(pFormula->GetKey(), pFound) && pFound == pSourceValue) {
                    record.m_pValue = pSourceValue;
                } else {
                    CExpValue* pCopy = new CExpValue;
                    pCopy->AssignFrom(pFormula);
                    record.m_pValue = pCopy;
                }
                InsertRecord(hParent, record, 0);
            } else {
                InsertFromRecord(hParent, record, flags, mask2);
            }
            continue;
        }
        record.m_level = kLevelGroup;
        record.m_text = src.GetText(c);
        HTREEITEM hGroup = hParent;
        // A flat copy drops the group but not its contents: the children are attached to the
        // parent that the group would have had.
        if (!(flags & kCopyFlat)) {
            hGroup = (flags & kCopyByRecord) ? InsertRecord(hParent, record, 0)
                                             : InsertFromRecord(hParent, record, flags, mask2);
            if (!hGroup)
                continue;
        }
        // Goes down one level at a time, so nested groups keep their nesting.
        CopyChildrenFrom(pSource, c, hGroup, type, flags, mask2);
    }
}

HTREEITEM CFormulaTreeCore::InsertFromRecord(HTREEITEM hParent, FormulaTreeRecord& record, DWORD flags, DWORD mask2)
{
    // These levels need no map, so the containers appear even if every formula below them is
    // filtered out; PruneEmptyItems can remove the empty ones afterwards.
    if (record.m_level != kLevelFormula) {
        // Roots and groups are made whatever formula keys the map holds.
        const BYTE kind = record.m_level == kLevelRoot ? kNodeCopiedRoot : kNodeGroup;
        const HTREEITEM h = InsertSorted(hParent, record.m_text, record.m_image, record.m_selectedImage, 0);
        if (h)
            m_pStore->SetData(h, reinterpret_cast<DWORD_PTR>(NewNode(kind, h, 0)));
        return h;
    }
    CExprNameMap* pMap = SharedMap();
    CObject* pObject = nullptr;
    // The formula is looked up again by name and type, so the new record points at the host map's
    // value, whatever value the source tree held.
    if (!pMap || !pMap->LookupFormula(record.m_text, record.m_type, pObject) || !pObject ||
        !pObject->IsKindOf(RUNTIME_CLASS(CValue)))
        return nullptr;
    CValue* pValue = static_cast<CValue*>(pObject);
    const CExpression* pFormula = pValue->GetFormula();
    if (!pFormula)
        return nullptr;
    const DWORD formulaFlags = pFormula->GetFlags();
    // The low 16 bits of the flags filter by formula flags, and one shared bit is enough: a filter
    // of 3 lets a formula with flag 2 through and stops one with only 4. A filter of 0 lets
    // everything through.
    if ((flags & 0xFFFF) && !(formulaFlags & (flags & 0xFFFF)))
        return nullptr;
    // A second, separate filter. A formula has to pass both, and 0 again means no restriction.
    if (mask2 && !(formulaFlags & mask2))
        return nullptr;
    int nImage = FormulaTypeToImage(record.m_type);
    int nSelected = nImage;
    // Image 0 means the type has no picture of its own, so the source item's images are kept.
    if (nImage == 0) {
        nImage = record.m_image;
        nSelected = record.m_selectedImage;
    }
    const HTREEITEM h = InsertSorted(hParent, FormulaItemText(pFormula, kTextSepMap), nImage, nSelected, 0);
    if (!h)
        return nullptr;
    m_pStore->SetData(h, reinterpret_cast<DWORD_PTR>(NewNode(kNodeFormula, h, reinterpret_cast<DWORD_PTR>(pValue))));
    if (record.m_state & kItemBold)
        m_pStore->SetState(h, kItemBold, kItemBold);
    return h;
}

void CFormulaTreeCore::ClearTree()
{
    if (!m_pStore)
        return;
    // Other trees are emptied as a whole, again with the records before the items.
    if (m_mode != kTreeModeHost) {
        FreeNodes();
        m_pStore->DeleteAll();
        return;
    }
    // A host tree keeps its other roots; their node records stay with them.
    for (HTREEITEM h = m_pStore->GetRoot(); h;) {
        // Taken before the delete, which makes h unusable.
        const HTREEITEM next = m_pStore->GetNext(h);
        // Only roots whose text maps to a type are removed; type 0 marks the ones to keep.
        if (GetGroupType(m_pStore->GetText(h)) != 0)
            DeleteItemWithNodes(h);
        h = next;
    }
}

void CFormulaTreeCore::PruneEmptyItems(HTREEITEM hFirst)
{
    if (!m_pStore)
        return;
    // The level to prune: from the given item, else below every root as
    // deep as copied roots lead (roots without node record: the roots).
    std::vector<HTREEITEM> starts;
    if (hFirst) {
        starts.push_back(hFirst);
    } else {
        for (HTREEITEM hRoot = m_pStore->GetRoot(); hRoot; hRoot = m_pStore->GetNext(hRoot)) {
            HTREEITEM h = hRoot;
            // Follows first children through items that have a record and are not groups, and
            // stops at the first group, at an item without a record or at one without children.
            for (;;) {
                const CFormulaTreeItem* p = GetNode(h);
                if (!p || p->m_kind == kNodeGroup)
                    break;
                const HTREEITEM c = m_pStore->GetChild(h);
                if (!c)
                    break;
                h = c;
            }
            starts.push_back(h);
            // One pass over the root level covers every root, so there is no need to look at the
            // others.
            if (h == hRoot)
                break;  // the roots themselves are the level
        }
    }
    for (HTREEITEM hStart : starts) {
        HTREEITEM h = hStart;
        // The start may be any item of its level; going back to the first sibling makes the pass
        // cover the whole level.
        while (HTREEITEM prev = m_pStore->GetPrev(h))
            h = prev;
        while (h) {
            const HTREEITEM next = m_pStore->GetNext(h);
            // A formula is never an empty item.
            if (!m_pStore->GetChild(h) && !IsFormulaItem(h))
                DeleteItemWithNodes(h);
            h = next;
        }
    }
    // The roots may have changed above, so the first one is read anew.
    if (HTREEITEM hRoot = m_pStore->GetRoot())
        m_pStore->Expand(hRoot);
}

void CFormulaTreeCore::ExpandAll()
{
    if (!m_pStore)
        return;
    // An explicit stack replaces recursion, so deep trees cost no call depth. Items without
    // children are not expanded.
    std::vector<HTREEITEM> stack;
    for (HTREEITEM h = m_pStore->GetRoot(); h; h = m_pStore->GetNext(h))
        stack.push_back(h);
    while (!stack.empty()) {
        const HTREEITEM h = stack.back();
        stack.pop_back();
        if (HTREEITEM c = m_pStore->GetChild(h)) {
            m_pStore->Expand(h);
            for (; c; c = m_pStore->GetNext(c))
                stack.push_back(c);
        }
    }
}

// --- look-ups ------------------------------------------------------------------------------

HTREEITEM CFormulaTreeCore::FindRootItem(LPCSTR name) const
{
    if (!m_pStore)
        return nullptr;
    // An empty or null name stands for the tree's own name.
    const CString wanted = (name && *name) ? CString(name) : m_name;
    for (HTREEITEM h = m_pStore->GetRoot(); h; h = m_pStore->GetNext(h)) {
        // Only the item's text is trimmed, so the name asked for must come without outer spaces.
        if (SameText(Trimmed(m_pStore->GetText(h)), wanted))
            return h;
    }
    return nullptr;
}

HTREEITEM CFormulaTreeCore::FindGroupInLevel(LPCSTR name, BOOL bWarn, HTREEITEM hFirst, bool bTop)
{
    // The whole level is compared before any item is entered, so a shallow match wins over a
    // deeper one. Only the text counts here, not the kind of the item.
    for (HTREEITEM h = hFirst; h; h = m_pStore->GetNext(h)) {
        const CString text = m_pStore->GetText(h);
        // The recycle root is passed over by name, and only at the top level, so deleted groups do
        // not count as existing.
        if (bTop && SameText(text, kRootRecycle))
            continue;
        if (SameText(text, name)) {
            if (bWarn)
                ShowGroupExists(name);
            return h;
        }
    }
    for (HTREEITEM h = hFirst; h; h = m_pStore->GetNext(h)) {
        if (bTop && SameText(m_pStore->GetText(h), kRootRecycle))
            continue;
        // Entered below an item that holds a group anywhere among its
        // children: formulas sort among the groups, so the first child
        // alone would hide the groups of most pages.
        const HTREEITEM c = m_pStore->GetChild(h);
        bool bHasGroup = false;
        for (HTREEITEM k = c; k && !bHasGroup; k = m_pStore->GetNext(k))
            bHasGroup = IsGroupItem(k);
        if (bHasGroup) {
            // Deeper levels are no longer the top, so an item there that happens to be named like
            // the recycle root is searched normally.
            if (HTREEITEM found = FindGroupInLevel(name, bWarn, c, false))
                return found;
        }
    }
    return nullptr;
}

HTREEITEM CFormulaTreeCore::FindGroup(LPCSTR name, BOOL bWarn, HTREEITEM hStart)
{
    if (!m_pStore)
        return nullptr;
    // hStart is the first sibling of the level to search, not its parent, and items before it are
    // not seen.
    return hStart ? FindGroupInLevel(name, bWarn, hStart, false)
                  : FindGroupInLevel(name, bWarn, m_pStore->GetRoot(), true);
}

HTREEITEM CFormulaTreeCore::FindGroupInRoot(LPCSTR name, HTREEITEM hRoot) const
{
    if (!m_pStore)
        return nullptr;
    // Stricter than FindGroup: it looks one level down only and accepts nothing but real groups,
    // so a formula or root with the same text does not match.
    auto below = [&](HTREEITEM hParent) -> HTREEITEM {
        for (HTREEITEM c = m_pStore->GetChild(hParent); c; c = m_pStore->GetNext(c)) {
            if (IsGroupItem(c) && SameText(m_pStore->GetText(c), name))
                return c;
        }
        return nullptr;
    };
    if (hRoot)
        return below(hRoot);
    for (HTREEITEM h = m_pStore->GetRoot(); h; h = m_pStore->GetNext(h)) {
        if (SameText(m_pStore->GetText(h), kRootRecycle))
            continue;
        if (HTREEITEM found = below(h))
            return found;
    }
    return nullptr;
}

HTREEITEM CFormulaTreeCore::FindFormulaByName(LPCSTR name, HTREEITEM hItem) const
{
    if (!m_pStore)
        return nullptr;
    // A formula item starts the search at itself and goes on to its later siblings; a container
    // searches its children; null searches the roots. It never goes deeper than that one level.
    HTREEITEM h = IsFormulaItem(hItem) ? hItem : (hItem ? m_pStore->GetChild(hItem) : m_pStore->GetRoot());
    for (; h; h = m_pStore->GetNext(h)) {
        const CExpression* pFormula = GetItemFormula(h);
        if (pFormula && pFormula->GetName().CompareNoCase(name ? name : "") == 0)
            return h;
    }
    return nullptr;
}

CFormulaTreeItem* CFormulaTreeCore::FindNodeByExpression(const CExpression* pFormula, DWORD flags)
{
    for (CFormulaTreeItem* p : m_nodes) {
        // A null formula matches nothing. Values that are no longer live give null as well, so
        // they cannot match either.
        if (!pFormula || NodeFormula(p) != pFormula)
            continue;
        // Flag 2 also shows the item: the parent is opened first, then the item is scrolled into
        // view and selected.
        if ((flags & 2) && m_pStore && p->m_item) {
            if (HTREEITEM hParent = m_pStore->GetParent(p->m_item))
                m_pStore->Expand(hParent);
            m_pStore->EnsureVisible(p->m_item);
            m_pStore->Select(p->m_item);
        }
        return p;
    }
    return nullptr;
}

void CFormulaTreeCore::SelectExpressionItem(const CExpression* pFormula)
{
    for (CFormulaTreeItem* p : m_nodes) {
        const CExpression* pHeld = NodeFormula(p);
        // A null argument means any formula, so the first record that still has a live one is
        // selected, in order of creation and not of display.
        if (!pHeld || (pFormula && pHeld != pFormula))
            continue;
        if (m_pStore && p->m_item) {
            if (HTREEITEM hParent = m_pStore->GetParent(p->m_item))
                m_pStore->Expand(hParent);
            m_pStore->EnsureVisible(p->m_item);
            m_pStore->Select(p->m_item);
        }
        return;
    }
}

HTREEITEM CFormulaTreeCore::FindListedFormula(HTREEITEM hFirst, DWORD flags)
{
    CExprNameMap* pMap = SharedMap();
    for (HTREEITEM h = hFirst; h; h = m_pStore->GetNext(h)) {
        const CExpression* pFormula = GetItemFormula(h);
        // Bit 0x10 accepts unchecked items too; otherwise the item has to be checked.
        if (pFormula && IsFormulaItem(h) && ((flags & 0x10) || GetCheckState(h) == kCheckOn)) {
            CObject* pFound = nullptr;
            // The key must also exist in the host map, so a formula known only to this tree's own
            // map is passed over.
            if (pMap && pMap->Lookup(pFormula->GetKey(), pFound))
                return h;
        }
        // Searches the children before the next sibling, so the result is the first match in
        // display order from the top.
        if (HTREEITEM found = FindListedFormula(m_pStore->GetChild(h), flags))
            return found;
    }
    return nullptr;
}

int CFormulaTreeCore::SelectFirstListedFormula(DWORD flags, HTREEITEM hStart)
{
    // Three results are told apart: -1 for no flags at all, 0 for not applicable or nothing found,
    // and 8 for a selected item.
    if (flags == 0)
        return -1;
    if (!(flags & 8) || m_mode != kTreeModeCheck || !m_pStore)
        return 0;
    // Here hStart is the parent whose children are searched, unlike in FindGroup.
    const HTREEITEM h = FindListedFormula(hStart ? m_pStore->GetChild(hStart) : m_pStore->GetRoot(), flags);
    if (!h)
        return 0;
    if (HTREEITEM hParent = m_pStore->GetParent(h))
        m_pStore->Expand(hParent);
    m_pStore->Select(h);
    m_pStore->ScrollToTop(h);
    return 8;
}

DWORD CFormulaTreeCore::GetRootFlags(int& rCurrent, int& rCombined) const
{
    rCurrent = 0;
    rCombined = 0;
    DWORD bits = 0;
    if (!m_pStore)
        return 0;
    for (HTREEITEM h = m_pStore->GetRoot(); h; h = m_pStore->GetNext(h)) {
        const CString text = m_pStore->GetText(h);
        if (SameText(text, kRootCurrentPick))
            rCurrent = kTreeTypeDataField;
        const BYTE type = GetGroupType(text);
        // The union type is tested first and reported through rCombined, so it never enters the
        // returned bits.
        if (type == kTreeTypeUnion)
            rCombined = kTreeTypeUnion;
        else if (type >= 1 && type <= 8)
            bits |= type;
    }
    return bits;
}

bool CFormulaTreeCore::IsInTypeRoot(HTREEITEM hItem) const
{
    // No item counts as inside, so callers need no extra test for an empty selection.
    if (!m_pStore || !hItem)
        return true;
    HTREEITEM hRoot = hItem;
    if (IsFormulaItem(hItem)) {
        const HTREEITEM hParent = m_pStore->GetParent(hItem);
        // A formula is either in a group below a root or directly below the root. In the first
        // case the grandparent is the root; in the second there is none and the parent is taken.
        const HTREEITEM hGrand = hParent ? m_pStore->GetParent(hParent) : nullptr;
        hRoot = hGrand ? hGrand : hParent;
    } else if (IsGroupItem(hItem)) {
        hRoot = m_pStore->GetParent(hItem);
    }
    if (!hRoot)
        return true;
    const BYTE type = GetGroupType(m_pStore->GetText(hRoot));
    return type >= 1 && type <= 8;
}

bool CFormulaTreeCore::IsNamed(LPCSTR text) const { return SameText(m_name, text); }

BYTE CFormulaTreeCore::GetTreeType() const { return GetGroupType(m_name); }

// --- check boxes ---------------------------------------------------------------------------

int CFormulaTreeCore::GetCheckState(HTREEITEM hItem) const
{
    if (!m_pStore || !hItem)
        return kCheckNone;
    // The state image index sits in bits 12 to 15 of a tree item's state, so 0x2000 gives 2.
    return static_cast<int>(m_pStore->GetState(hItem, kItemStateImageMask) >> 12);
}

void CFormulaTreeCore::SetCheckState(HTREEITEM hItem, int nState)
{
    if (m_pStore && hItem)
        m_pStore->SetState(hItem, CheckStateBits(nState), kItemStateImageMask);
}

void CFormulaTreeCore::ToggleCheck(HTREEITEM hItem)
{
    if (!m_pStore || !hItem)
        return;
    const int now = GetCheckState(hItem);
    // A partly checked item becomes fully checked, not cleared.
    const int next = now == kCheckOn ? kCheckOff : kCheckOn;
    // The subtree is set first, because the parents are then worked out from the new states of
    // their children.
    SetCheckRecursive(hItem, next);
    HTREEITEM hFirst = hItem;
    while (HTREEITEM prev = m_pStore->GetPrev(hFirst))
        hFirst = prev;
    UpdateParentCheck(hFirst);
}

void CFormulaTreeCore::SetCheckRecursive(HTREEITEM hItem, int nState)
{
    if (!m_pStore)
        return;
    // Null means the whole tree. The roots are set directly, without a password question, and
    // everything below them goes through the normal path.
    if (!hItem) {
        for (HTREEITEM h = m_pStore->GetRoot(); h; h = m_pStore->GetNext(h)) {
            SetCheckState(h, nState);
            for (HTREEITEM c = m_pStore->GetChild(h); c; c = m_pStore->GetNext(c))
                SetCheckRecursive(c, nState);
        }
        return;
    }
    // Clearing never asks. Setting asks for each protected formula, and a refusal leaves just that
    // item as it was; the walk over the others goes on.
    if (nState == kCheckOff || AskPassword(hItem))
        SetCheckState(hItem, nState);
    for (HTREEITEM c = m_pStore->GetChild(hItem); c; c = m_pStore->GetNext(c))
        SetCheckRecursive(c, nState);
}

void CFormulaTreeCore::UpdateParentCheck(HTREEITEM hFirstSibling)
{
    if (!m_pStore)
        return;
    HTREEITEM hFirst = hFirstSibling;
    while (hFirst) {
        const HTREEITEM hParent = m_pStore->GetParent(hFirst);
        if (!hParent)
            return;
        int total = 0, on = 0, partly = 0;
        // Counts from the parent's first child, so all siblings are included.
        for (HTREEITEM h = m_pStore->GetChild(hParent); h; h = m_pStore->GetNext(h)) {
            ++total;
            const int s = GetCheckState(h);
            on += s == kCheckOn;
            partly += s == kCheckPartly;
        }
        // With three children, three on gives on, one on gives partly, and none on gives off
        // unless some child is itself partly checked. The total is at least 1, since the climb
        // came from a child.
        SetCheckState(hParent, on == total ? kCheckOn : (on == 0 && partly == 0 ? kCheckOff : kCheckPartly));
        // The parent's new state can change its own parent, so the climb goes on until a root has
        // been set.
        hFirst = hParent;
        while (HTREEITEM prev = m_pStore->GetPrev(hFirst))
            hFirst = prev;
    }
}

bool CFormulaTreeCore::HasCheckedItem(HTREEITEM hItem) const
{
    if (!m_pStore || !hItem)
        return false;
    // A partly checked item is enough, without looking below it.
    if (GetCheckState(hItem) != kCheckOff)
        return true;
    for (HTREEITEM c = m_pStore->GetChild(hItem); c; c = m_pStore->GetNext(c)) {
        if (HasCheckedItem(c))
            return true;
    }
    return false;
}

// Items without a live formula, such as groups and roots, pass without a question.
bool CFormulaTreeCore::AskPassword(HTREEITEM hItem) { return AskFormulaPassword(GetItemFormula(hItem)); }

bool AskFormulaPassword(CExpression* pFormula)
{
    if (!pFormula || pFormula->GetPassword().IsEmpty())
        return true;
    const PFN_FORMULA_PASSWORD_PROMPT pfn = g_pfnPasswordPrompt;
    // With no prompt installed a protected formula stays locked.
    if (!pfn)
        return false;
    // An exception from the prompt counts as a refusal and does not reach the tree's event code.
    try {
        return pfn("请输入公式密码", pFormula);
    } catch (...) {
        return false;
    }
}

void SetTreeNamePrompt(PFN_TREE_NAME_PROMPT pfnPrompt) noexcept { g_pfnNamePrompt = pfnPrompt; }

// True only if a prompt is installed and accepts; a missing prompt or an exception counts as
// cancelled.
bool AskTreeName(LPCSTR lpszCaption, LPCSTR lpszPrompt, CString& rName)
{
    const PFN_TREE_NAME_PROMPT pfn = g_pfnNamePrompt;
    if (!pfn)
        return false;
    try {
        return pfn(lpszCaption, lpszPrompt, rName);
    } catch (...) {
        return false;
    }
}

// --- events --------------------------------------------------------------------------------

void CFormulaTreeCore::OnSelectionChanged(HTREEITEM hOld, HTREEITEM hNew)
{
    if (!m_pStore || m_bInSelChange)
        return;
    // Selecting an item from here can raise the selection event again. The flag turns such nested
    // calls into no-ops, and there is no early return before it is cleared at the end.
    m_bInSelChange = true;
    m_pStore->Select(hNew);
    m_pStore->SelectDropTarget(hNew);
    CFormulaTreeItem* pNode = GetNode(hNew);
    if (m_mode == kTreeModeCheck) {
        // If the password is refused the selection goes back to the old item and the parent is
        // told nothing.
        if (!AskPassword(hNew)) {
            m_pStore->Select(hOld);
            m_pStore->SelectDropTarget(hOld);
        } else {
            SendToParent(WM_TREE_ITEM_PICKED, 0, reinterpret_cast<LPARAM>(pNode));
        }
    } else if (m_mode == kTreeModeTab) {
        const HTREEITEM hParent = hNew ? m_pStore->GetParent(hNew) : nullptr;
        // Below the union root the items carry a condition in their data and have no record, so
        // the raw data is sent on.
        if (hParent && GetGroupType(m_pStore->GetText(hParent)) == kTreeTypeUnion && !pNode) {
            SendToHolder(WM_TREE_ITEM_CHOSEN, kValueCondition, static_cast<LPARAM>(m_pStore->GetData(hNew)));
        } else if (pNode && pNode->m_kind == kNodeFormula && NodeFormula(pNode)) {
            SendToHolder(WM_TREE_ITEM_CHOSEN, kValueFormula, reinterpret_cast<LPARAM>(NodeFormula(pNode)));
        } else {
            // Everything else, such as a group or a formula that is no longer live, is reported
            // with code 7 and the record, which may be null.
            SendToHolder(WM_TREE_ITEM_CHOSEN, 7, reinterpret_cast<LPARAM>(pNode));
        }
    } else if (HasOwner()) {
        // A formula outside the type roots, for example in the recycle root, is reported as null,
        // so the owner sees that nothing usable is selected.
        CExpression* pFormula = (pNode && pNode->m_kind == kNodeFormula && IsInTypeRoot(hNew))
                                    ? NodeFormula(pNode)
                                    : nullptr;
        SendToOwner(WM_TREE_ITEM_CHOSEN, 0, reinterpret_cast<LPARAM>(pFormula));
    }
    m_bInSelChange = false;
}

void CFormulaTreeCore::ChooseItem()
{
    if (!m_pStore)
        return;
    const HTREEITEM h = m_pStore->GetSelected();
    CFormulaTreeItem* pNode = GetNode(h);
    switch (m_mode) {
    case kTreeModeManager:
        if (pNode && pNode->m_kind == kNodeFormula && NodeFormula(pNode) && IsInTypeRoot(h))
            SendToOwner(WM_TREE_ITEM_CHOSEN, 2, reinterpret_cast<LPARAM>(NodeFormula(pNode)));
        break;
    case kTreeModeFunctions: {
        // The text is a local and is passed by address, so the receiver must copy what it needs
        // before the call returns.
        CString text = m_pStore->GetText(h);
        if (h && !text.IsEmpty())
            SendToParent(WM_TREE_ITEM_PICKED, 4, reinterpret_cast<LPARAM>(&text));
        break;
    }
    case kTreeModeFormulas:
        // A formula the module removed since the popup was filled is never
        // handed out.
        if (pNode && pNode->m_kind == kNodeFormula && NodeValue(pNode))
            SendToParent(WM_TREE_ITEM_PICKED, 5, static_cast<LPARAM>(pNode->m_value));
        break;
    case kTreeModeCheck:
        // Only items without a record are reported here, and without any data, since picking one
        // with a record is already reported by OnSelectionChanged.
        if (!pNode)
            SendToParent(WM_TREE_ITEM_PICKED, 0, 0);
        break;
    default:
        break;
    }
}

void CFormulaTreeCore::HandItemToHost(HTREEITEM hItem)
{
    if (!m_pStore || !hItem)
        return;
    // A formula that is no longer live also gives null and is then handed over as plain text.
    CExpression* pFormula = IsFormulaItem(hItem) ? GetItemFormula(hItem) : nullptr;
    if (pFormula) {
        // The host is told that a formula is coming before it receives the pointer, so the order
        // of the two messages matters.
        SendToHost(CDD_FORMULA_PRE, 0);
        SendToHost(CDD_FORMULA, reinterpret_cast<LPARAM>(pFormula));
    } else {
        CString text = m_pStore->GetText(hItem);
        SendToHost(CDD_TREE_TEXT, reinterpret_cast<LPARAM>(&text));
    }
    // Done for both kinds of item, so that typing goes on in the host window.
    FocusHost();
}

LRESULT CFormulaTreeCore::OnCompileDragData(WPARAM kind, LPARAM lParam)
{
    // The incoming pointer is only compared with the formulas held here, never read, so one from
    // another tree simply finds nothing. Flag 2 makes a match visible and selected.
    if (kind == static_cast<WPARAM>(CDD_FORMULA) && lParam)
        FindNodeByExpression(reinterpret_cast<const CExpression*>(lParam), 2);
    return 0;
}
