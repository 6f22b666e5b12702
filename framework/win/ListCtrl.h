// List view and header control wrappers.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "framework/core/CString.h"
#include "framework/win/Wnd.h"

// A declaration is enough for the pointer parameter here; only the source file reads the image
// list's handle.
class CImageList;

// Rows and columns are addressed by zero-based index, and a row index holds only until an
// insertion, deletion or sort moves the rows. Sub-item 0 is the item's own label; higher numbers
// are the further columns of report view.
class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetItemCount() const;
    BOOL SetItemCount(int nItems);
    int InsertItem(int nItem, LPCSTR lpszItem, int nImage = -1);
    int InsertItem(const LVITEMA* pItem);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    // The caller fills in mask, iItem and iSubItem first, since mask decides which members are
    // fetched; text also needs a buffer and its size.
    BOOL GetItem(LVITEMA* pItem) const;
    BOOL SetItem(const LVITEMA* pItem);
    // The whole text of a cell, however long; empty for a cell that does
    // not exist.
    CString GetItemText(int nItem, int nSubItem) const;
    // Cuts the text to nLen bytes, terminator included. Returns 0 for a null buffer or a size
    // below 1.
    int GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const;
    BOOL SetItemText(int nItem, int nSubItem, LPCSTR lpszText);
    DWORD_PTR GetItemData(int nItem) const;
    // The control merely stores the value. If it is a pointer, deleting the item does not free
    // what it points to.
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    UINT GetItemState(int nItem, UINT nMask) const;
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    int GetNextItem(int nItem, int nFlags) const;
    int GetSelectionMark() const;
    int SetSelectionMark(int iIndex);
    UINT GetSelectedCount() const;
    // Walks the selected items: the position is the item index plus one,
    // null at the end.
    POSITION GetFirstSelectedItemPosition() const;
    // Returns the item pos stands for and moves pos to the next selected one; a null pos gives -1.
    // Start with GetFirstSelectedItemPosition and loop while pos is not null.
    int GetNextSelectedItem(POSITION& pos) const;
    int GetHotItem() const;
    int GetTopIndex() const;
    int GetCountPerPage() const;
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    BOOL RedrawItems(int nFirst, int nLast);
    BOOL Update(int nItem);
    BOOL Scroll(CSize size);
    // nCode is one of the LVIR_ values, such as LVIR_BOUNDS for the whole item or LVIR_LABEL for
    // its text.
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, RECT& ref) const;
    BOOL GetItemPosition(int nItem, LPPOINT lpPoint) const;
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    int HitTest(LVHITTESTINFO* pHitTestInfo) const;
    int SubItemHitTest(LVHITTESTINFO* pInfo);

    int InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    int InsertColumn(int nCol, const LVCOLUMNA* pColumn);
    BOOL DeleteColumn(int nCol);
    BOOL GetColumn(int nCol, LVCOLUMNA* pColumn) const;
    BOOL SetColumn(int nCol, const LVCOLUMNA* pColumn);
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);
    int GetStringWidth(LPCSTR lpsz) const;
    HWND GetHeaderCtrl() const;

    DWORD GetExtendedStyle() const;
    DWORD SetExtendedStyle(DWORD dwNewStyle);
    // LVSIL_NORMAL, LVSIL_SMALL or LVSIL_STATE; returns the previous list.
    HIMAGELIST SetImageList(CImageList* pImageList, int nImageListType);
    // A null handle removes the current list. The list handed back is no longer used by the
    // control, and its destruction is up to its owner.
    HIMAGELIST SetImageList(HIMAGELIST hImageList, int nImageListType);
    HIMAGELIST GetImageList(int nImageListType) const;
    COLORREF GetBkColor() const;
    BOOL SetBkColor(COLORREF cr);
    COLORREF GetTextColor() const;
    BOOL SetTextColor(COLORREF cr);
    COLORREF GetTextBkColor() const;
    BOOL SetTextBkColor(COLORREF cr);
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);

    // Owner-drawn report lists (LVS_OWNERDRAWFIXED): the parent's drawing
    // messages for this list arrive here. The defaults draw nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);

protected:
    // These pass the reflected messages on to the virtual methods above, so a derived list
    // overrides DrawItem and MeasureItem instead.
    BOOL OnReflectedDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    BOOL OnReflectedMeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
};

class CHeaderCtrl : public CWnd {
    DECLARE_DYNAMIC(CHeaderCtrl)
public:
    // For a header that stands alone; a list view in report view makes its own, reached through
    // CListCtrl::GetHeaderCtrl.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetItemCount() const;
    int InsertItem(int nPos, const HDITEMA* phdi);
    BOOL DeleteItem(int nPos);
    BOOL GetItem(int nPos, HDITEMA* pHeaderItem) const;
    BOOL SetItem(int nPos, const HDITEMA* pHeaderItem);
    BOOL GetItemRect(int nIndex, LPRECT lpRect) const;
    int OrderToIndex(int nOrder) const;
    // The item under a point in client coordinates, -1 for none.
    int HitTest(CPoint pt) const;
};
