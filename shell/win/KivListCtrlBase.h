// The control library's report list. A display mode (SetListType) decides
// its images, its extended style and how it reports to its parent: a picking
// list that sends the chosen item's data or text, a check list whose image
// index 0/1 is the check state, a drag source that tracks the mouse in a loop
// of its own, or a list embedded in another window that forwards its keys.
// Its colours are colour group 7 of the scheme.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>

#include "framework/core/Arrays.h"
#include "framework/win/ImageList.h"
#include "framework/win/ListCtrl.h"

class CKivListCtrlBase : public CListCtrl {
    DECLARE_DYNCREATE(CKivListCtrlBase)
public:
    CKivListCtrlBase();
    ~CKivListCtrlBase() override;

    void SetListType(int nMode);
    int GetListType() const noexcept { return m_nMode; }

    // A zeroed block of cb bytes that belongs to the list's items; every
    // block is freed when the window is destroyed. Null when out of memory.
    void* NewItemBlock(size_t cb);

    // The drag-tracking loop, started by a mouse move with the left button
    // down on a selected item: runs until the button goes up, the right
    // button goes down, Esc is pressed or the capture is lost, then decides
    // on the drop. Returns FALSE: the move that started it gets the default
    // processing afterwards.
    virtual BOOL DragTrack(UINT nFlags, CPoint point);

    // Owner-drawn rows (LVS_OWNERDRAWFIXED, report view).
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    // The id of "Compile Drag Data", through which checks and drags are
    // reported.
    static UINT DragDataMessage();

    CPtrArray m_itemBlocks;
    BYTE m_nMode;
    CImageList m_imageList;
    BOOL m_bDragEnabled;

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    void OnDestroy() override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnCaptureChanged(HWND hWndNewCapture) override;
    BOOL OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult) override;

private:
    void ApplyColors();
    void FreeItemBlocks() noexcept;
    HWND ParentHandle() const;
    HWND GrandParentHandle() const;
    // Check lists: sets the item's image and tells the parent.
    void SetCheckImage(int nItem, int nImage);
    void ToggleCheck(int nItem);
    int ItemImage(int nItem) const;

    // The button-down point (client coordinates) that a drag is measured from.
    CPoint m_ptDown;
    bool m_bTracking;
};
