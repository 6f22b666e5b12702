/*
 * Connects the formula trees with the registered manager, the shared expression map and the host
 * callback. A record from another tree becomes a value in the map, is announced to the host and is
 * then inserted on the page of its type. Trees embedded in host windows are filled by copying from
 * those pages, steered by mode bits worked out from the request. Deleting runs the other way:
 * first the password, then a search for other items showing the value, and only then removal from
 * the map and deletion.
 */
#include "manager/FormulaManagerCore.h"

#include "formula/Expression.h"
#include "formula/ExprNameMap.h"
#include "formula/TextUtil.h"
#include "formula/Values.h"
#include "manager/FormulaTreeCore.h"
#include "shell/HostHandshake.h"

namespace {

CFormulaManagerBase* g_pManager = nullptr;

// The host callback as the host defines it (standard C calling convention).
typedef int(FORMULA_CDECL* PFN_HOST_NOTIFY)(void* pValue, int nWhat, void* pFormula, int nCode);

PFN_HOST_NOTIFY HostNotify() { return reinterpret_cast<PFN_HOST_NOTIFY>(GetHostCallback()); }

// The page's root text of a record's type byte, and the type it stands for.
LPCSTR RecordTypeName(BYTE type, BYTE& rType)
{
    if (LPCSTR name = TypeRootName(type)) {
        rType = type;
        return name;
    }
    // An unknown type byte is rewritten together with its name, so the caller inserts the formula
    // as an indicator below the kGroupOther root instead of keeping a type no root stands for.
    rType = kTreeTypeIndicator;
    return kGroupOther;
}

}  // namespace

void SetFormulaManager(CFormulaManagerBase* pManager) noexcept { g_pManager = pManager; }
CFormulaManagerBase* GetFormulaManager() noexcept { return g_pManager; }

CFormulaTreeCore* CFormulaManagerBase::GetPageByName(LPCSTR name) const
{
    for (int i = 0; i < GetPageCount(); ++i) {
        CFormulaTreeCore* pPage = GetPageAt(i);
        if (pPage && pPage->IsNamed(name))
            return pPage;
    }
    return nullptr;
}

// Works in two stages: first it settles which map value stands for the record's formula, then it
// inserts that value on a page. A record without a formula, or a call without a map, skips the
// first stage and places only the root or group.
void CFormulaManagerBase::AddNodeFormula(const FormulaTreeRecord* pRecord, DWORD flags)
{
    if (!pRecord)
        return;
    CValue* pPlaced = nullptr;
    CExpression* pDropped = pRecord->m_pValue ? pRecord->m_pValue->GetFormula() : nullptr;
    CExprNameMap* pMap = GetHostExprMap();
    if (pDropped && pMap) {
        CString name = pDropped->GetName();
        const CString key = pDropped->GetKey();
        CObject* pFound = nullptr;
        CExpValue* pValue = nullptr;
        bool bNew = true;
        if (pMap->Lookup(key, pFound) && pFound == pRecord->m_pValue) {
            // The map's own value: it only needs its item.
            pPlaced = pRecord->m_pValue;
        } else {
            // Overwriting keeps the value object and replaces only its content, so the map entry
            // and the tree items that point to it stay valid. An object that is not a CExpValue
            // cannot be refilled this way and is treated as a name clash.
            if (pFound && (flags & kAddNodeOverwrite) && pFound->IsKindOf(RUNTIME_CLASS(CExpValue))) {
                pValue = static_cast<CExpValue*>(pFound);
                pValue->Reset();
                bNew = false;
            } else {
                if (pFound) {
                    const CString freeName = FormatNameList(key, name, pMap);
                    if (!freeName.IsEmpty())
                        name = freeName;
                }
                pValue = new CExpValue;
            }
            CExpression* pFormula = new CExpression(nullptr, nullptr, nullptr);
            pValue->SetData(pFormula);
            pFormula->SetName(name);
            pValue->AssignFrom(pDropped);
            // The key is read from the new formula only now, after its name and content were set.
            // An overwritten value already has its entry and skips this. If the key is taken, the
            // new value is deleted and nothing is placed or announced.
            if (bNew && !pMap->AddIfAbsent(pFormula->GetKey(), pValue)) {
                delete pValue;
                return;
            }
            NotifyHostFormula(pFormula, 43);
            pPlaced = pValue;
        }
    }
    const CString group = pRecord->m_text.IsEmpty() ? CString(kGroupOther) : pRecord->m_text;
    BYTE type = 0;
    const LPCSTR typeName = RecordTypeName(pRecord->m_type, type);
    CFormulaTreeCore* pPage = GetPageByName(typeName);
    // The indicator page stands in for a missing page, but InsertFormula still gets the original
    // typeName and type, so the formula is filed under its own root there.
    if (!pPage)
        pPage = GetPageByName(kRootIndicator);
    if (!pPage)
        return;
    // A root record only makes sure that the root exists.
    const bool bRoot = pRecord->m_level == kLevelRoot && !pPlaced;
    pPage->InsertFormula(typeName, type, bRoot ? "" : group.GetString(), pPlaced, nullptr, 0);
}

int NotifyHostFormula(const CExpression* pFormula, int nCode)
{
    const PFN_HOST_NOTIFY pfn = HostNotify();
    if (!pfn)
        return 0;
    if (!pFormula) {
        pfn(nullptr, 1, nullptr, nCode);
        return 1;
    }
    CExprNameMap* pMap = GetHostExprMap();
    CObject* pFound = nullptr;
    // The host receives the value found under the formula's key, not the formula passed in. A
    // formula the map does not hold causes no call, yet the result is still 1.
    if (pMap && pMap->Lookup(pFormula->GetKey(), pFound) && pFound)
        pfn(pFound, 1, nullptr, nCode);
    return 1;
}

void NotifyHostLoadedFormula(CValue* pValue, int nCode)
{
    if (const PFN_HOST_NOTIFY pfn = HostNotify())
        pfn(pValue, 0, nullptr, nCode);
}

// For example, code 0x112 has bit 0x100 and its bits 0xF0 are 0x10, which gives 0x90008. With
// request flags 0x1000000 the flat bit goes (0x10008) and 0x220000 is added, giving 0x230008. The
// flags are compared unsigned, so a negative value counts as above 0xFFFFFF.
DWORD EmbeddedTreeModeBits(int32_t nCode, int32_t nRequestFlags) noexcept
{
    DWORD bits = ((nCode & 0x700) && (nCode & 0xF0) == 0x10) ? 0x90008u : 0x10000u;
    if (static_cast<uint32_t>(nRequestFlags) > 0xFFFFFFu)
        bits = (bits & ~static_cast<DWORD>(kCopyFlat)) | 0x220000u;
    return bits;
}

EmbeddedTreeInfo MakeEmbeddedTreeInfo(int32_t nCode, int32_t nRequestFlags) noexcept
{
    EmbeddedTreeInfo info;
    info.m_modeBits = static_cast<int32_t>(EmbeddedTreeModeBits(nCode, nRequestFlags));
    // Without a type bit the flags and code stay 0, and that zero code is what sends
    // FillEmbeddedTree to its copy of every page.
    if (nCode & 0xF) {
        info.m_requestFlags = nRequestFlags;
        info.m_requestCode = nCode;
    }
    return info;
}

void CopyFromEveryPage(const CFormulaManagerBase& manager, CFormulaTreeCore& tree, DWORD mask)
{
    for (int i = 0; i < manager.GetPageCount(); ++i) {
        const DWORD flags = mask == kCopyFromPage ? (i == 0 ? kCopyClearFirst : kCopyFromPage) : mask;
        tree.CopyItemsFrom(manager.GetPageAt(i), flags, 0);
    }
}

void FillEmbeddedTree(CFormulaManagerBase& manager, CFormulaTreeCore& tree, const EmbeddedTreeInfo& info)
{
    // A refill starts from an empty tree, or every refresh would add the
    // pages' items once more.
    tree.ClearTree();
    if (info.m_requestCode & 0xF) {
        static const BYTE kTypes[] = {kTreeTypeIndicator, kTreeTypeCondition, kTreeTypeTrading, kTreeTypeColourK};
        // The bits of flag-filtered trees hold "empty first": only the first
        // page copied may empty the tree, or each page would wipe the last.
        DWORD bits = static_cast<DWORD>(info.m_modeBits);
        // The types are served in this fixed order, so the order of the copied roots does not
        // depend on the order of the pages.
        for (BYTE type : kTypes) {
            if (!(info.m_requestCode & type))
                continue;
            for (int i = 0; i < manager.GetPageCount(); ++i) {
                CFormulaTreeCore* pPage = manager.GetPageAt(i);
                if (pPage && pPage->GetTreeType() == type) {
                    tree.CopyItemsFrom(pPage, bits, static_cast<DWORD>(info.m_requestFlags));
                    // The bit is dropped only after a page was really copied, so a type without a
                    // page leaves the emptying to the next one. For example, 0x230008 becomes
                    // 0x210008 for the remaining types.
                    if (bits & kCopyClearFirst)
                        bits = (bits & ~static_cast<DWORD>(kCopyClearFirst)) | kCopyFromPage;
                    break;
                }
            }
        }
    } else {
        CopyFromEveryPage(manager, tree, kCopyFromPage);
    }
    // Pruning waits until all copies are done, because a group may look empty until its page has
    // been copied.
    if (static_cast<DWORD>(info.m_modeBits) & kCopyPruneEmpty)
        tree.PruneEmptyItems(nullptr);
}

bool UnlockFormulaForDelete(CValue* pValue)
{
    CExpression* pFormula = pValue ? pValue->GetFormula() : nullptr;
    return !pFormula || AskFormulaPassword(pFormula);
}

bool IsValueShownElsewhere(const CValue* pValue, const CFormulaTreeCore* pTree, HTREEITEM hItem)
{
    if (!pValue)
        return false;
    if (pTree && pTree->IsValueShownOutside(pValue, hItem))
        return true;
    if (const CFormulaManagerBase* pManager = GetFormulaManager()) {
        for (int i = 0; i < pManager->GetPageCount(); ++i) {
            const CFormulaTreeCore* pPage = pManager->GetPageAt(i);
            // hItem is a handle of pTree and means nothing in another tree, so the other pages are
            // searched without an exclusion. pTree itself is skipped here, or the item being
            // deleted would count as another place.
            if (pPage && pPage != pTree && pPage->IsValueShownOutside(pValue, nullptr))
                return true;
        }
    }
    return false;
}

// After true every pointer to the value is dangling, so a caller must first clear the items and
// records that hold it, as CFormulaTreeCore::DeleteItem does. After false the value is untouched.
bool DeleteSharedFormula(CValue* pValue)
{
    CExprNameMap* pMap = GetHostExprMap();
    if (!pValue || !MapHoldsValue(pMap, pValue))
        return false;
    // Every key that holds it goes, so that no entry is left on a deleted value.
    pMap->RemoveValue(pValue);
    delete pValue;
    return true;
}

LRESULT QueryFormulaDelete(CValue* pValue, int nKind, const CFormulaTreeCore* pTree, HTREEITEM hItem)
{
    if (!UnlockFormulaForDelete(pValue))
        return kDeleteRefused;
    // A value that another item still shows stays in the map, and the answer is still 0: the
    // caller may remove its own item, just not the formula. The bin kind stops after the password,
    // so its formula remains in the map.
    if (nKind == kDeleteForGood && !IsValueShownElsewhere(pValue, pTree, hItem))
        DeleteSharedFormula(pValue);
    return 0;
}
