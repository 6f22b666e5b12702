/*
 * Wraps the system tree view: items live in the control and are named by HTREEITEM handles, and
 * the methods pack their arguments into the control's messages. The insert overloads end in the
 * one that takes a TVINSERTSTRUCTA, the navigation methods in GetNextItem, and the text, data and
 * image accessors in GetItem and SetItem, whose mask says which fields count. Many methods answer
 * a null item handle themselves with null, FALSE or zero, without asking the control. A handle is
 * no longer valid once its item is deleted.
 */
#include "framework/win/TreeCtrl.h"

#include <cstring>

#include "framework/win/ImageList.h"

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // The tree view class must be registered before a window of it can be created.
    AfxInitCommonControls();
    return CWnd::Create(WC_TREEVIEWA, nullptr, dwStyle, rect, pParentWnd, nID);
}

HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCTA* lpInsertStruct)
{
    if (!lpInsertStruct)
        return nullptr;
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(lpInsertStruct)));
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    TVINSERTSTRUCTA tvis = {};
    tvis.hParent = hParent;
    tvis.hInsertAfter = hInsertAfter;
    tvis.item.mask = TVIF_TEXT;
    // The structure's text field is not const, but the control only reads it on insertion. Null
    // text gives an empty label.
    tvis.item.pszText = const_cast<LPSTR>(lpszItem ? lpszItem : "");
    return InsertItem(&tvis);
}

HTREEITEM CTreeCtrl::InsertItem(LPCSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter)
{
    TVINSERTSTRUCTA tvis = {};
    tvis.hParent = hParent;
    tvis.hInsertAfter = hInsertAfter;
    tvis.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tvis.item.pszText = const_cast<LPSTR>(lpszItem ? lpszItem : "");
    tvis.item.iImage = nImage;
    tvis.item.iSelectedImage = nSelectedImage;
    return InsertItem(&tvis);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem)
{
    // TVI_ROOT would delete everything: only DeleteAllItems may do that.
    if (!hItem || hItem == TVI_ROOT)
        return FALSE;
    return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(hItem)));
}

BOOL CTreeCtrl::DeleteAllItems()
{
    return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
}

UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT, 0, 0)); }
UINT CTreeCtrl::GetVisibleCount() const { return static_cast<UINT>(SendMessage(TVM_GETVISIBLECOUNT, 0, 0)); }

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT nCode) const
{
    // nCode picks the relation to hItem; for codes such as TVGN_ROOT and TVGN_CARET the answer
    // does not depend on an item, so callers pass null.
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
}

HTREEITEM CTreeCtrl::GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const { return hItem ? GetNextItem(hItem, TVGN_NEXT) : nullptr; }
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const { return hItem ? GetNextItem(hItem, TVGN_PREVIOUS) : nullptr; }
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const { return hItem ? GetNextItem(hItem, TVGN_PARENT) : nullptr; }
HTREEITEM CTreeCtrl::GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM hItem) const { return hItem ? GetNextItem(hItem, TVGN_NEXTVISIBLE) : nullptr; }
HTREEITEM CTreeCtrl::GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
HTREEITEM CTreeCtrl::GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const
{
    if (!hItem)
        return FALSE;
    TVITEMA item = {};
    item.mask = TVIF_CHILDREN | TVIF_HANDLE;
    item.hItem = hItem;
    // Reads the item's child flag instead of looking for a child, so an item marked to show a
    // button before its children are inserted counts as having some. A failed query gives FALSE.
    return GetItem(&item) && item.cChildren != 0;
}

// One message serves both callers: TVGN_CARET moves the selection and TVGN_DROPHILITE only the
// drop highlight. A null item clears it.
BOOL CTreeCtrl::Select(HTREEITEM hItem, UINT nCode)
{
    return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
}

BOOL CTreeCtrl::SelectItem(HTREEITEM hItem) { return Select(hItem, TVGN_CARET); }
BOOL CTreeCtrl::SelectDropTarget(HTREEITEM hItem) { return Select(hItem, TVGN_DROPHILITE); }

BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode)
{
    return hItem ? static_cast<BOOL>(SendMessage(TVM_EXPAND, nCode, reinterpret_cast<LPARAM>(hItem))) : FALSE;
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM hItem)
{
    return hItem ? static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hItem))) : FALSE;
}

BOOL CTreeCtrl::GetItem(TVITEMA* pItem) const
{
    return pItem ? static_cast<BOOL>(SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(pItem))) : FALSE;
}

BOOL CTreeCtrl::SetItem(const TVITEMA* pItem)
{
    return pItem ? static_cast<BOOL>(SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(pItem))) : FALSE;
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const
{
    CString str;
    if (!hItem)
        return str;
    // The control cuts the label to the buffer silently: grow until there
    // is room to spare.
    for (int nLen = 256;; nLen *= 4) {
        // The request is rebuilt on each pass because GetBuffer may move the string's storage as
        // the size grows: 256, 1024, 4096 and so on.
        TVITEMA item = {};
        item.mask = TVIF_TEXT | TVIF_HANDLE;
        item.hItem = hItem;
        item.cchTextMax = nLen;
        item.pszText = str.GetBuffer(nLen);
        item.pszText[0] = '\0';
        if (!GetItem(&item)) {
            str.ReleaseBuffer(0);
            return str;
        }
        // The search for the terminator is bounded by the buffer, so a text filling it completely
        // is not read past the end.
        int nGot = static_cast<int>(strnlen(item.pszText, static_cast<size_t>(nLen)));
        // A cut label can stop one byte early to avoid splitting a two-byte character, so only a
        // length below nLen - 2 proves it is whole: with 256, 253 bytes are accepted and 254 cause
        // a retry at 1024. At 1048576 bytes the loop stops and takes what fits.
        if (nGot < nLen - 2 || nLen >= (1 << 20)) {
            str.ReleaseBuffer(nGot < nLen ? nGot : nLen - 1);
            return str;
        }
        str.ReleaseBuffer(0);
    }
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCSTR lpszItem)
{
    TVITEMA item = {};
    item.mask = TVIF_TEXT | TVIF_HANDLE;
    item.hItem = hItem;
    item.pszText = const_cast<LPSTR>(lpszItem ? lpszItem : "");
    return hItem ? SetItem(&item) : FALSE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const
{
    TVITEMA item = {};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = hItem;
    // Zero is returned for a null handle or a failed query, so it cannot be told from a stored
    // zero.
    return (hItem && GetItem(&item)) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData)
{
    TVITEMA item = {};
    item.mask = TVIF_PARAM | TVIF_HANDLE;
    item.hItem = hItem;
    item.lParam = static_cast<LPARAM>(dwData);
    return hItem ? SetItem(&item) : FALSE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const
{
    TVITEMA item = {};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    item.hItem = hItem;
    // On failure both out parameters keep the caller's values.
    if (!hItem || !GetItem(&item))
        return FALSE;
    nImage = item.iImage;
    nSelectedImage = item.iSelectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage)
{
    TVITEMA item = {};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
    item.hItem = hItem;
    item.iImage = nImage;
    item.iSelectedImage = nSelectedImage;
    return hItem ? SetItem(&item) : FALSE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const
{
    return hItem ? static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(hItem), nStateMask)) : 0;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask)
{
    TVITEMA item = {};
    item.mask = TVIF_STATE | TVIF_HANDLE;
    item.hItem = hItem;
    // Only bits in stateMask change: nState 0 with TVIS_BOLD as the mask clears bold and leaves
    // the rest.
    item.state = nState;
    item.stateMask = nStateMask;
    return hItem ? SetItem(&item) : FALSE;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const
{
    if (!hItem || !lpRect)
        return FALSE;
    // TVM_GETITEMRECT takes the item handle in the rectangle's first bytes.
    *reinterpret_cast<HTREEITEM*>(lpRect) = hItem;
    // The control overwrites the handle with the item's rectangle, in client coordinates. It
    // returns FALSE for an item that is not visible, and lpRect then holds no usable rectangle.
    return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, bTextOnly, reinterpret_cast<LPARAM>(lpRect)));
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    TVHITTESTINFO info = {};
    info.pt = pt;
    HTREEITEM hItem = HitTest(&info);
    // Flags are written even when no item is hit; they then tell where the point lies, for example
    // below the items.
    if (pFlags)
        *pFlags = info.flags;
    return hItem;
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* pHitTestInfo) const
{
    return pHitTestInfo ? reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)))
                        : nullptr;
}

// Returns the control's edit window, or null on failure. The tree view needs the focus first.
HWND CTreeCtrl::EditLabel(HTREEITEM hItem)
{
    return reinterpret_cast<HWND>(SendMessage(TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(hItem)));
}

HWND CTreeCtrl::GetEditControl() const { return reinterpret_cast<HWND>(SendMessage(TVM_GETEDITCONTROL, 0, 0)); }
BOOL CTreeCtrl::SortChildren(HTREEITEM hItem) { return static_cast<BOOL>(SendMessage(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(hItem))); }

BOOL CTreeCtrl::SortChildrenCB(const TVSORTCB* pSort)
{
    return pSort ? static_cast<BOOL>(SendMessage(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(pSort))) : FALSE;
}

HIMAGELIST CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    return SetImageList(pImageList ? pImageList->m_hImageList : nullptr, nImageListType);
}

// The previous list is returned, not destroyed, and the control does not destroy its current list
// either, so freeing them is left to their owner. A null handle removes the list.
HIMAGELIST CTreeCtrl::SetImageList(HIMAGELIST hImageList, int nImageListType)
{
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType), reinterpret_cast<LPARAM>(hImageList)));
}

HIMAGELIST CTreeCtrl::GetImageList(int nImageListType) const
{
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, static_cast<WPARAM>(nImageListType), 0));
}

// The caller owns the returned image list and must destroy it.
HIMAGELIST CTreeCtrl::CreateDragImage(HTREEITEM hItem)
{
    return hItem ? reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, 0, reinterpret_cast<LPARAM>(hItem))) : nullptr;
}

// A color of -1 returns the control to the system color; the old color is returned.
COLORREF CTreeCtrl::SetBkColor(COLORREF clr) { return static_cast<COLORREF>(SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(clr))); }
COLORREF CTreeCtrl::GetBkColor() const { return static_cast<COLORREF>(SendMessage(TVM_GETBKCOLOR, 0, 0)); }
COLORREF CTreeCtrl::SetTextColor(COLORREF clr) { return static_cast<COLORREF>(SendMessage(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(clr))); }
COLORREF CTreeCtrl::GetTextColor() const { return static_cast<COLORREF>(SendMessage(TVM_GETTEXTCOLOR, 0, 0)); }
// A value below the control's minimum is raised to that minimum.
void CTreeCtrl::SetIndent(UINT nIndent) { SendMessage(TVM_SETINDENT, nIndent, 0); }
UINT CTreeCtrl::GetIndent() const { return static_cast<UINT>(SendMessage(TVM_GETINDENT, 0, 0)); }
