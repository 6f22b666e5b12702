// Tree view wrapper.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "framework/core/CString.h"
#include "framework/win/Wnd.h"

class CImageList;

// Typed front end for the common-controls tree view. Items are named by HTREEITEM handles that the
// control hands out; a handle stops being valid once its item or one of its ancestors is deleted,
// so code that stores handles has to drop them then.
class CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    HTREEITEM InsertItem(const TVINSERTSTRUCTA* lpInsertStruct);
    // With the default arguments the new item goes to the end of the top level; pass a parent
    // handle to nest it.
    HTREEITEM InsertItem(LPCSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(LPCSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    BOOL DeleteItem(HTREEITEM hItem);
    BOOL DeleteAllItems();
    UINT GetCount() const;
    UINT GetVisibleCount() const;

    HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetParentItem(HTREEITEM hItem) const;
    HTREEITEM GetFirstVisibleItem() const;
    HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const;
    HTREEITEM GetSelectedItem() const;
    HTREEITEM GetDropHilightItem() const;
    BOOL ItemHasChildren(HTREEITEM hItem) const;

    BOOL Select(HTREEITEM hItem, UINT nCode);
    BOOL SelectItem(HTREEITEM hItem);
    BOOL SelectDropTarget(HTREEITEM hItem);
    BOOL Expand(HTREEITEM hItem, UINT nCode);
    BOOL EnsureVisible(HTREEITEM hItem);

    // The mask field of TVITEMA tells the control which other fields count, so it must be filled
    // in before the call, together with hItem.
    BOOL GetItem(TVITEMA* pItem) const;
    BOOL SetItem(const TVITEMA* pItem);
    // The whole label, however long; empty for a null item.
    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, LPCSTR lpszItem);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
    BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
    // State bits outside nStateMask carry no meaning in the result.
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
    BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
    BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;

    // The point is in client coordinates, so a screen position needs ScreenToClient first.
    HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const;
    HWND EditLabel(HTREEITEM hItem);
    // The edit control exists only while a label is being edited.
    HWND GetEditControl() const;
    BOOL SortChildren(HTREEITEM hItem);
    BOOL SortChildrenCB(const TVSORTCB* pSort);

    // The list type separates the normal item images from the state images; each has its own list.
    HIMAGELIST SetImageList(CImageList* pImageList, int nImageListType);
    HIMAGELIST SetImageList(HIMAGELIST hImageList, int nImageListType);
    HIMAGELIST GetImageList(int nImageListType) const;
    HIMAGELIST CreateDragImage(HTREEITEM hItem);
    COLORREF SetBkColor(COLORREF clr);
    COLORREF GetBkColor() const;
    COLORREF SetTextColor(COLORREF clr);
    COLORREF GetTextColor() const;
    void SetIndent(UINT nIndent);
    UINT GetIndent() const;
};
