// The formula tab control without its window: the four views of the
// manager's formulas ("公式组", "所有", "常用", "自编") and the refill of its
// mode-7 tree for a view, over any tree core and manager.
#pragma once

#include "framework/core/Types.h"
#include "manager/FormulaTreeItem.h"

class CFormulaTreeCore;
class CFormulaManagerBase;

constexpr int kFormulaTabViewCount = 4;
// The formula flag of an own-made formula (set when a new formula is first
// saved), which the "自编" view lists.
constexpr DWORD kFormulaOwnMade = 0x20;

// The CopyItemsFrom flags of a view: every root with its groups (0), flat
// with every formula (0x80000), flat with the common indicators (0x80001),
// flat with the own-made formulas (0x80020). False for a tab outside 0 to 3.
bool FormulaTabFillFlags(int nTab, DWORD& rFlags) noexcept;

// The first page of the manager whose tree type equals the type byte.
CFormulaTreeCore* GetManagerPageByType(const CFormulaManagerBase& manager, BYTE type);

// What a refill brings back: the tree's roots before anything is removed.
struct FormulaTabRoots {
    DWORD types = 0;   // bits 1, 2, 4, 8 of the type roots that exist
    int current = 0;   // 18 when "当前<基本面/行情>选股" exists
    int combined = 0;  // 17 when "组合条件" exists
};
FormulaTabRoots TakeFormulaTabRoots(const CFormulaTreeCore& tree);

// Puts the stored combined conditions below the "组合条件" root of a tree
// (each item carrying its combined condition as item data). Installed by
// the combined-condition list; while none is installed the root stays empty.
typedef void (*PFN_UNION_CONDITION_LOADER)(CFormulaTreeCore& tree, HTREEITEM hRoot);
void SetUnionConditionLoader(PFN_UNION_CONDITION_LOADER pfnLoader) noexcept;
PFN_UNION_CONDITION_LOADER GetUnionConditionLoader() noexcept;

// The refill after the tree was cleared: the two special roots that
// existed (the combined conditions loaded again), the manager's page of
// each type root that existed copied with the flags, then the first root
// expanded and selected.
void RebuildFormulaTabTree(CFormulaTreeCore& tree, const CFormulaManagerBase& manager, const FormulaTabRoots& roots,
                           DWORD flags);
