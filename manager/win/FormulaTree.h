// The formula tree window: the framework's tree control with the formula
// tree's algorithms (manager/FormulaTreeCore.h) on it, in all six modes.
// The control never sorts: every insertion place comes from the core, so
// the order is the module's own in every system locale.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "framework/win/TreeCtrl.h"
#include "manager/FormulaTreeCore.h"
#include "shell/win/KivEdit.h"

// The item store over a tree control.
class CTreeCtrlItemStore : public CFormulaItemStore {
public:
    explicit CTreeCtrlItemStore(CTreeCtrl& ctrl) : m_ctrl(ctrl) {}

    bool IsAlive() const override { return m_ctrl.GetSafeHwnd() != nullptr; }
    HTREEITEM Insert(HTREEITEM hParent, HTREEITEM hAfter, LPCSTR text, int nImage, int nSelectedImage,
                     DWORD_PTR data) override;
    void Delete(HTREEITEM hItem) override;
    void DeleteAll() override;
    UINT GetCount() const override;
    HTREEITEM GetRoot() const override;
    HTREEITEM GetChild(HTREEITEM hItem) const override;
    HTREEITEM GetNext(HTREEITEM hItem) const override;
    HTREEITEM GetPrev(HTREEITEM hItem) const override;
    HTREEITEM GetParent(HTREEITEM hItem) const override;
    CString GetText(HTREEITEM hItem) const override;
    void SetText(HTREEITEM hItem, LPCSTR text) override;
    DWORD_PTR GetData(HTREEITEM hItem) const override;
    void SetData(HTREEITEM hItem, DWORD_PTR data) override;
    void GetImages(HTREEITEM hItem, int& nImage, int& nSelectedImage) const override;
    UINT GetState(HTREEITEM hItem, UINT nMask) const override;
    void SetState(HTREEITEM hItem, UINT nState, UINT nMask) override;
    bool HasImageList() const override;
    HTREEITEM GetSelected() const override;
    void Select(HTREEITEM hItem) override;
    void SelectDropTarget(HTREEITEM hItem) override;
    void Expand(HTREEITEM hItem) override;
    void Collapse(HTREEITEM hItem) override;
    bool IsExpanded(HTREEITEM hItem) const override;
    void EnsureVisible(HTREEITEM hItem) override;
    void ScrollToTop(HTREEITEM hItem) override;

private:
    CTreeCtrl& m_ctrl;
};

class CFormulaTree : public CTreeCtrl, public CFormulaTreeCore {
    DECLARE_DYNAMIC(CFormulaTree)
public:
    explicit CFormulaTree(LPCSTR name = "");
    // Frees the node records; the formula values are never touched.
    ~CFormulaTree() override;

    // The window that receives commands and chosen-item notices in modes 2
    // and 3 (the manager).
    CWnd* m_owner = nullptr;

    // The node record of an item (null also when the window is gone).
    CFormulaTreeItem* GetItemData(HTREEITEM hItem) const { return GetNode(hItem); }
    // The label editor while a label is edited (a CKivEdit, so that the
    // manager's Enter rule finds it), else null.
    CKivEdit* GetLabelEdit() { return m_labelEdit.GetSafeHwnd() ? &m_labelEdit : nullptr; }

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    void OnDestroy() override;
    BOOL OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    UINT OnGetDlgCode() override;
    void OnKillFocus(HWND hNewWnd) override;

    LRESULT SendToOwner(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT SendToParent(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT SendToHolder(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void SendToHost(WPARAM kind, LPARAM lParam) override;
    void FocusHost() override;
    void ShowGroupExists(LPCSTR name) override;
    bool HasOwner() const override { return m_owner != nullptr; }

private:
    CTreeCtrlItemStore m_items;
    CKivEdit m_labelEdit;
};
