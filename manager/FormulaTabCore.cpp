/*
 * Refills the formula tab's tree from the manager's pages for one of its views. The roots present
 * must be recorded with TakeFormulaTabRoots before the tree is cleared, because
 * RebuildFormulaTabTree brings back only those. The view number is turned into copy flags, which
 * the rebuild hands on to each page copy. The loader for combined conditions is kept in one
 * pointer shared by all trees.
 */
#include "manager/FormulaTabCore.h"

#include "formula/Expression.h"
#include "manager/FormulaManagerCore.h"
#include "manager/FormulaTreeCore.h"

namespace {

PFN_UNION_CONDITION_LOADER g_pfnUnionLoader = nullptr;

// Images of the special roots in the tree image list.
constexpr int kImageCurrentPick = 3;
constexpr int kImageUnion = 27;

}  // namespace

bool FormulaTabFillFlags(int nTab, DWORD& rFlags) noexcept
{
    static const DWORD kFlags[kFormulaTabViewCount] = {0, kCopyFlat, DWORD(kCopyFlat) | kFormulaCommon,
                                                        DWORD(kCopyFlat) | kFormulaOwnMade};
    // rFlags is left as it was for a tab outside the range, so the caller must check the result
    // before using it.
    if (nTab < 0 || nTab >= kFormulaTabViewCount)
        return false;
    rFlags = kFlags[nTab];
    return true;
}

CFormulaTreeCore* GetManagerPageByType(const CFormulaManagerBase& manager, BYTE type)
{
    for (int i = 0; i < manager.GetPageCount(); ++i) {
        CFormulaTreeCore* pPage = manager.GetPageAt(i);
        if (pPage && pPage->GetTreeType() == type)
            return pPage;
    }
    return nullptr;
}

FormulaTabRoots TakeFormulaTabRoots(const CFormulaTreeCore& tree)
{
    FormulaTabRoots roots;
    roots.types = tree.GetRootFlags(roots.current, roots.combined);
    return roots;
}

void SetUnionConditionLoader(PFN_UNION_CONDITION_LOADER pfnLoader) noexcept { g_pfnUnionLoader = pfnLoader; }
PFN_UNION_CONDITION_LOADER GetUnionConditionLoader() noexcept { return g_pfnUnionLoader; }

void RebuildFormulaTabTree(CFormulaTreeCore& tree, const CFormulaManagerBase& manager, const FormulaTabRoots& roots,
                           DWORD flags)
{
    CFormulaItemStore* pStore = tree.GetStore();
    if (!pStore)
        return;
    if (roots.current)
        tree.AddSpecialRoot(kRootCurrentPick, kTreeTypeDataField, kImageCurrentPick);
    if (roots.combined) {
        const HTREEITEM hUnion = tree.AddSpecialRoot(kRootUnion, kTreeTypeUnion, kImageUnion);
        if (hUnion && g_pfnUnionLoader)
            g_pfnUnionLoader(tree, hUnion);
    }
    // A type whose root was missing before the clearing stays missing, even when the manager has a
    // page for it. A recorded type without a page is skipped.
    for (BYTE type : {kTreeTypeIndicator, kTreeTypeCondition, kTreeTypeTrading, kTreeTypeColourK}) {
        if (!(roots.types & type))
            continue;
        if (CFormulaTreeCore* pPage = GetManagerPageByType(manager, type))
            tree.CopyItemsFrom(pPage, flags, 0);
    }
    // A tree that got no roots has nothing to select.
    if (const HTREEITEM hFirst = pStore->GetRoot()) {
        pStore->Expand(hFirst);
        pStore->Select(hFirst);
    }
}
