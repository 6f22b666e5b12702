// The formula tree window: the framework's tree control with the formula
// tree's algorithms (manager/FormulaTreeCore.h) on it, in all six modes.
// The control never sorts: every insertion place comes from the core, so
// the order is the module's own in every system locale.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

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

class CFormulaTree;

// The OLE drop target every tree has. It is registered only where the
// thread has OLE already (the module never initialises OLE in the host's
// thread). The trees drag among themselves with TrackDrag, never through
// OLE, so no source tree is ever recorded and a drop changes nothing.
class CFormulaDropTarget : public IDropTarget {
public:
    explicit CFormulaDropTarget(CFormulaTree& tree) : m_tree(tree) {}
    CFormulaDropTarget(const CFormulaDropTarget&) = delete;
    CFormulaDropTarget& operator=(const CFormulaDropTarget&) = delete;

    // True when the window now has the target.
    bool Register(HWND hWnd);
    void Revoke();
    bool IsRegistered() const { return m_hRegistered != nullptr; }

    CFormulaTree* m_pSourceTree = nullptr;  // the tree a drop comes from
    HTREEITEM m_hLastDropped = nullptr;     // the item made by the last drop

    // IUnknown: the object lives as long as its tree, so the counts are
    // only kept for the system's bookkeeping.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRefs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_nRefs; }
    // IDropTarget
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* pData, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* pData, DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) override;

private:
    CFormulaTree& m_tree;
    HWND m_hRegistered = nullptr;
    ULONG m_nRefs = 1;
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

    // The drag from the item at a client point, with its own message loop
    // while the tree holds the mouse: 1 when it ended outside the tree,
    // else 0 (a drop on a group inside has moved the item then); -1 when
    // the tree was destroyed meanwhile (then nothing of it was touched after).
    // The loop ends on Escape, the left button going up, the right button,
    // a WM_QUIT (posted again) and the tree's destruction.
    int TrackDrag(CPoint point);
    // The drag cursor outside the tree (cursor resource 28548).
    static HCURSOR DragCursor();
    CFormulaDropTarget& GetDropTarget() { return m_dropTarget; }

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    void OnDestroy() override;
    BOOL OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    UINT OnGetDlgCode() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnKillFocus(HWND hNewWnd) override;

    LRESULT SendToOwner(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT SendToParent(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT SendToHolder(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void SendToHost(WPARAM kind, LPARAM lParam) override;
    void FocusHost() override;
    void ShowGroupExists(LPCSTR name) override;
    bool HasOwner() const override { return m_owner != nullptr; }

private:
    void ShowItemMenu(HTREEITEM hItem);
    void AskAndDelete(UINT nId);
    void AskAndNewGroup();
    int AskYesNo(const CString& text);

    CTreeCtrlItemStore m_items;
    CKivEdit m_labelEdit;
    CFormulaDropTarget m_dropTarget;
    bool* m_pDragAlive = nullptr;  // cleared when the window or the object goes during a drag
    POINT m_ptDragEnd = {};        // where the last drag ended (screen)
};
