// The formula chooser of the selection, alarm and trading-test dialogs: a
// tab strip with four views of the manager's formulas ("公式组", "所有",
// "常用", "自编") above a formula tree in mode 7. The tree tells the dialog
// that holds the control what was chosen (WM_TREE_ITEM_CHOSEN).
#pragma once

#include "manager/win/FormulaTree.h"
#include "shell/win/KivTabCtrl.h"

// The control id of the embedded tree.
constexpr UINT kFormulaTabTreeId = 1001;

class CFormulaTabCtrl : public CKivTabCtrl {
    DECLARE_DYNAMIC(CFormulaTabCtrl)
public:
    CFormulaTabCtrl();
    ~CFormulaTabCtrl() override;

    // The embedded tree, or null while its window does not exist.
    CFormulaTree* GetTree();
    // Refills the tree with the roots it has now, from the manager's pages
    // copied with the CopyItemsFrom flags; nothing without the tree window
    // or the formula manager.
    void Fill(DWORD flags);

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    void PreSubclassWindow() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDestroy() override;
    BOOL OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    bool MakeTabsAndTree();
    void PlaceTree();

    CFormulaTree m_tree;
};
