// The combined-condition panel (template 7077, a child dialog): the
// combined condition being edited as a two-level tree; line conditions are
// added from the owner's current condition, modified with the condition
// pick dialog and deleted; groups switch between all of and any of; named
// combined conditions are saved to and loaded from the stored list, which
// lives in "Union.exp".
//
// Owner contract: before adding, the panel sends its parent 0x468 with
// wParam 153 and lParam the panel; the owner puts its controls into its
// current line condition and hands it over with SetLineCondition. The owner
// enables the add button (EnableButton 0) when a formula is chosen.
#pragma once

#include <windows.h>

#include "formula/Condition.h"
#include "framework/core/Arrays.h"
#include "framework/win/TreeCtrl.h"
#include "shell/win/KivBaseDialog.h"

enum : UINT {
    IDD_UNION_LIST = 7077,
    IDC_UL_TREE = 1802,
    IDC_UL_ADD = 1069,
    IDC_UL_MODIFY = 1073,
    IDC_UL_DELETE = 1016,
    IDC_UL_SAVE = 1017,
    IDC_UL_LOAD = 1018,
    IDC_UL_ALL_OF = 1301,
    IDC_UL_ANY_OF = 1302,
};
// wParam of the panel's 0x468 to its owner.
constexpr WPARAM kUnionListWantsCondition = 153;

class CDlgUnionList : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgUnionList)
public:
    CDlgUnionList();
    // Writes the stored list to "Union.exp", then deletes it.
    ~CDlgUnionList() override;

    // Made as a child window of the owner.
    BOOL Create(CWnd* pOwner);

    CUnionCondition* GetUnion() const noexcept { return m_pCurrent; }
    void CopyUnionFrom(const CUnionCondition* pSource);
    void SetLineCondition(CLineCondition* pLine) noexcept { m_pLine = pLine; }
    // 0 add, 1 modify, 2 delete; other values do nothing.
    void EnableButton(int nWhich, BOOL bEnable);
    void FillTree(CTreeCtrl& tree, CUnionCondition* pCondition);
    HTREEITEM AddGroup(CConditionGroup* pGroup);

    CTreeCtrl& Tree() noexcept { return m_tree; }
    CPtrArray& Stored() noexcept { return m_stored; }

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    BOOL OnInitDialog() override;
    void OnDialogDestroyed() override;
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void OnAddCondition();
    void OnModifyCondition();
    void OnDeleteCondition();
    void OnSetAllOf(BYTE nAllOf);
    void OnSelChanged();
    void OnSaveCondition();
    void OnLoadCondition();

    CTreeCtrl m_tree;
    CLineCondition* m_pLine = nullptr;      // the owner's, not owned
    CUnionCondition* m_pCurrent = nullptr;  // owned; deleted once the window is gone
    CPtrArray m_stored;                     // owned CUnionCondition*, entries may be null
};
