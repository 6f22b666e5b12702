// The combined-condition editor "条件组合" (template 385): the groups of a
// combined condition as root items and their line conditions as children,
// made and changed with the condition pick dialog. It edits a copy: OK
// makes the copy the result (a new condition the caller takes from m_union,
// or the changes written into the condition given), Cancel leaves the
// given condition as it was.
#pragma once

#include <windows.h>

#include "formula/Condition.h"
#include "framework/win/TreeCtrl.h"
#include "shell/win/KivBaseDialog.h"

enum : UINT {
    IDD_UNION_CONDITION = 385,
    IDC_UC_NAME = 1321,
    IDC_UC_TREE = 1802,
    IDC_UC_ALL_OF = 1301,
    IDC_UC_ANY_OF = 1302,
    IDC_UC_MODIFY = 1073,
    IDC_UC_ADD = 1069,
    IDC_UC_DELETE = 1016,
    IDC_UC_ADVANCED = 1156,
    IDC_UC_FROM_DAY = 1019,
    IDC_UC_TO_DAY = 1020,
    IDC_UC_NEW_WINDOW = 1797,
    IDC_UC_RESET_WINDOW = 1798,
    IDC_UC_WINDOW_FRAME = 7014,
};

class CDlgUnionCondition : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgUnionCondition)
public:
    explicit CDlgUnionCondition(CWnd* pParent);
    ~CDlgUnionCondition() override;

    // The condition to change (m_isNew 0), not owned; after OK in new mode
    // the new condition, which the caller then owns.
    CUnionCondition* m_union = nullptr;
    // -1 after construction; 0 changes m_union, any other value makes a new one.
    int m_isNew = -1;

    // The working copy (for tests and the pick dialog's caller).
    CUnionCondition* GetWorking() const noexcept { return m_pWork; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    HTREEITEM AddGroup(CConditionGroup* pGroup);
    void Fold();
    void OnSelChanged();
    void AddCondition();
    void ModifyCondition();
    void DeleteCondition();
    void SetAllOf(BYTE nAllOf);
    void NewWindow();
    void ResetWindow();
    // Both day edits filled and the to-day not before the from-day.
    bool ReadDays(int& rFrom, int& rTo);
    CWnd* PickParent();

    CTreeCtrl m_tree;
    CUnionCondition* m_pWork = nullptr;  // owned until OK hands it over
};
