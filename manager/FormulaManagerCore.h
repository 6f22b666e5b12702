// What the formula trees need of the formula manager, without its window:
// its pages, the placing of a formula node that arrives from another tree
// (AddNodeFormula), the host notice of a formula, and the mode bits of the
// trees it embeds in host windows.
#pragma once

#include <cstdint>

#include "framework/core/Types.h"
#include "manager/FormulaTreeItem.h"

class CExpression;
class CFormulaTreeCore;
class CValue;

class CFormulaManagerBase {
public:
    virtual ~CFormulaManagerBase() = default;

    // The pages in tab order.
    virtual int GetPageCount() const = 0;
    virtual CFormulaTreeCore* GetPageAt(int nIndex) const = 0;
    // Refills the trees embedded in host windows (after a formula was placed).
    virtual void RefreshEmbeddedTrees(DWORD mask) {}
    // Ctrl+Left/Right from a page's key handler: 1 when a tab was switched.
    virtual int SwitchTab(UINT nKey) { return 0; }
    // Shows a text in the usage dialog, the title before "指标用法" in its
    // caption (the alarm editor's notes); nothing without that dialog.
    virtual void ShowUsageText(LPCSTR lpszText, LPCSTR lpszTitle) {}

    // The first page whose tree name equals the text (case-insensitively).
    CFormulaTreeCore* GetPageByName(LPCSTR name) const;
    // Places a record's formula (its value, group text and type byte) on
    // the page of its type; see FormulaManagerCore.cpp.
    virtual void AddNodeFormula(const FormulaTreeRecord* pRecord, DWORD flags);
};

// The manager the trees talk to (null while there is none); the manager
// sets itself when it is made and clears it when it goes.
void SetFormulaManager(CFormulaManagerBase* pManager) noexcept;
CFormulaManagerBase* GetFormulaManager() noexcept;

// Bit of AddNodeFormula's flags: a formula of the same key is overwritten
// (else the node's formula takes the first free name "name(n)").
constexpr DWORD kAddNodeOverwrite = 1;

// The host callback with a formula's value: without a callback 0; without a
// formula (none, 1, none, code); with a formula whose key the expression map
// holds (that value, 1, none, code). 1 otherwise.
int NotifyHostFormula(const CExpression* pFormula, int nCode);
// The host callback as a group-file load calls it for a common indicator:
// (value, 0, none, code).
void NotifyHostLoadedFormula(CValue* pValue, int nCode);

// The record of a tree the manager made inside a host window.
struct EmbeddedTreeInfo {
    int32_t m_modeBits = 0;
    int32_t m_requestFlags = 0;
    int32_t m_requestCode = 0;
};
// The CopyItemsFrom flags of a tree made for request code and flags:
// 0x90008 when the code has one of the bits 0x700 and its bits 0xF0 are
// 0x10, else 0x10000; flags above 0xFFFFFF clear 0x80000 and set 0x220000.
DWORD EmbeddedTreeModeBits(int32_t nCode, int32_t nRequestFlags) noexcept;
// The record kept for the tree: {bits, flags, code} when the code's low four
// bits name types to copy from, else {bits, 0, 0} (the tree copies every page).
EmbeddedTreeInfo MakeEmbeddedTreeInfo(int32_t nCode, int32_t nRequestFlags) noexcept;
// Fills an embedded tree as the record says: from the page of each type bit
// 1, 2, 4, 8 of the code, or from every page (the first clearing the tree);
// with mode bit 0x200000 empty groups are dropped afterwards.
void FillEmbeddedTree(CFormulaManagerBase& manager, CFormulaTreeCore& tree, const EmbeddedTreeInfo& info);
// The manager's fill of a tree from all its pages: 0x20000 for the first
// page and 0x10000 for the others when mask is 0x10000, else mask for each.
void CopyFromEveryPage(const CFormulaManagerBase& manager, CFormulaTreeCore& tree, DWORD mask);

// --- deleting formulas ---
// What every tree, and the editor's script view, runs before a formula
// leaves it: the password check and the removal from the shared expression
// map live here only, so they happen whether or not the editor exists.

// Kinds of a delete (the wParam of WM_TREE_DELETE_QUERY).
enum : int { kDeleteIntoBin = 0, kDeleteForGood = 1 };
// The answer that refuses a delete.
constexpr LRESULT kDeleteRefused = 2;

// Whether the value's formula may go: it has no password, or the user gave
// it. A value without a formula may always go.
bool UnlockFormulaForDelete(CValue* pValue);
// Whether an item of a manager page, or of the given tree, other than hItem
// and the items below it, shows the value (compared by pointer).
bool IsValueShownElsewhere(const CValue* pValue, const CFormulaTreeCore* pTree, HTREEITEM hItem);
// Takes the value out of the shared expression map (every key that holds
// it, and the map's order) and deletes it. A value the map does not hold is
// not the module's to delete and is left alone. True when deleted.
bool DeleteSharedFormula(CValue* pValue);
// The whole check for one formula, as the script view answers
// WM_TREE_DELETE_QUERY: into the bin the password; for good the password,
// then the formula leaves the map and is deleted (unless another item shows
// it). kDeleteRefused or 0.
LRESULT QueryFormulaDelete(CValue* pValue, int nKind, const CFormulaTreeCore* pTree = nullptr,
                           HTREEITEM hItem = nullptr);
