// Combined conditions in tree controls: the two-level tree of the editor and
// the panel (groups, then their line conditions), and the stored combined
// conditions below the "组合条件" root of a formula tree, whose items carry
// the conditions as item data and own them.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "formula/Condition.h"

class CTreeCtrl;
class CWnd;
class CFormulaTreeCore;

// The image list of the formula trees (the host's, else the module's own).
HIMAGELIST FormulaTreeImages();
// The formula trees' background colour of the colour scheme.
void SetTreeBackground(CTreeCtrl& tree);

// --- the two-level tree ---
HTREEITEM InsertGroupItem(CTreeCtrl& tree, CConditionGroup* pGroup, bool bSelect);
// Appended as the group's last child, with its type's image and text.
HTREEITEM InsertLineItem(CTreeCtrl& tree, HTREEITEM hGroup, CLineCondition* pLine);
// The item text of a line condition (the description with captions).
void RefreshLineItem(CTreeCtrl& tree, HTREEITEM hItem, const CLineCondition* pLine);
// The group's image and text after its flag or days changed.
void RefreshGroupItem(CTreeCtrl& tree, HTREEITEM hItem, const CConditionGroup* pGroup);
// Every group (selected when inserted, expanded after its children) and
// line condition of a combined condition.
void FillUnionTree(CTreeCtrl& tree, CUnionCondition* pCondition);
// Changes the line condition of a child item in the condition pick dialog
// (embedded, on a copy, parented to pPickParent); true after OK.
bool ModifyLineItem(CTreeCtrl& tree, HTREEITEM hItem, CWnd* pPickParent);
// The group of the selected item becomes all of (1) or any of (0): its
// flag, image and caption (with its day window when bKeepWindow).
void SetSelectedGroupAllOf(CTreeCtrl& tree, BYTE nAllOf, bool bKeepWindow);
// The group of an item: the item's own for a root item, else its parent's.
HTREEITEM GroupItemOf(const CTreeCtrl& tree, HTREEITEM hItem);

// --- the "组合条件" root of a formula tree ---
HTREEITEM FindUnionRoot(const CFormulaTreeCore& tree);
// Loads "Union.exp" below the root: one item per record, sorted, image 9,
// the condition as item data (owned by the item).
void LoadUnionConditions(CFormulaTreeCore& tree, HTREEITEM hRoot);
// Inserts a combined condition (taken over) below the root, sorted.
HTREEITEM InsertUnionItem(CFormulaTreeCore& tree, HTREEITEM hRoot, CUnionCondition* pCondition);
// Saves "Union.exp" from the root's children in tree order (nothing without
// the root); the result of SerializeUnionFile.
int SaveUnionConditions(const CFormulaTreeCore& tree);
// Deletes the conditions of the root's children and clears their item data.
void FreeUnionConditions(CFormulaTreeCore& tree);
// Deletes a child of the root with its condition.
void RemoveUnionItem(CFormulaTreeCore& tree, HTREEITEM hItem);
// The condition of a child of the root; null for any other item.
CUnionCondition* UnionOfItem(const CFormulaTreeCore& tree, HTREEITEM hItem);

// Installs LoadUnionConditions as the loader of the formula tab control's
// refill, which frees the conditions of the tree it empties first.
void InstallUnionConditionLoader();
