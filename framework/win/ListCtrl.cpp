/*
 * Drives the Windows list view and header controls, mostly by turning a method call into one
 * window message, so items, columns and colours live in the control and these objects keep no copy
 * of them. Convenience overloads fill a zeroed structure and pass it to the overload taking a
 * structure, which answers -1 or FALSE for a null pointer without sending anything. A few methods
 * add logic of their own: reading text of unknown length, walking the selection and filtering a
 * header hit. The object needs a window before the messages have a receiver.
 */
#include "framework/win/ListCtrl.h"

#include <cstring>

#include "framework/win/ImageList.h"

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)

namespace {

// The largest cell text read back; beyond it the text is cut.
const int kMaxItemText = 1 << 20;

}  // namespace

// ---- CListCtrl ----------------------------------------------------------------

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // The list view class belongs to the common controls library, and no window of that class can
    // be created until the library has registered it.
    AfxInitCommonControls();
    return CWnd::Create(WC_LISTVIEWA, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CListCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    AfxInitCommonControls();
    // WS_CHILD is added here, so a caller may leave it out; Create passes its style on unchanged.
    return CWnd::CreateEx(dwExStyle, WC_LISTVIEWA, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

int CListCtrl::GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT, 0, 0)); }
// For an ordinary list this only reserves room ahead of many insertions; for an LVS_OWNERDATA list
// it sets how many items the list claims to have.
BOOL CListCtrl::SetItemCount(int nItems) { return static_cast<BOOL>(SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(nItems), 0)); }

int CListCtrl::InsertItem(int nItem, LPCSTR lpszItem, int nImage)
{
    LVITEMA item = {};
    // The control reads just the members named in mask, so a negative nImage is never taken for an
    // image index.
    item.mask = LVIF_TEXT | (nImage >= 0 ? LVIF_IMAGE : 0);
    item.iItem = nItem;
    // The structure serves reading and writing alike and so has a non-const pointer; insertion
    // does not write through it. A null text becomes an empty label.
    item.pszText = const_cast<LPSTR>(lpszItem ? lpszItem : "");
    item.iImage = nImage;
    return InsertItem(&item);
}

int CListCtrl::InsertItem(const LVITEMA* pItem)
{
    // The result is the new item's index, or -1 on failure. Use it rather than nItem for later
    // calls: a list with a sorting style chooses the place itself.
    return pItem ? static_cast<int>(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(pItem))) : -1;
}

BOOL CListCtrl::DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(nItem), 0)); }
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS, 0, 0)); }

BOOL CListCtrl::GetItem(LVITEMA* pItem) const
{
    return pItem ? static_cast<BOOL>(SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(pItem))) : FALSE;
}

BOOL CListCtrl::SetItem(const LVITEMA* pItem)
{
    return pItem ? static_cast<BOOL>(SendMessage(LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(pItem))) : FALSE;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    CString str;
    // The row is checked against the current count, and a bad one returns before any buffer is
    // taken.
    if (nItem < 0 || nItem >= GetItemCount())
        return str;
    // The control cuts the text to the buffer without saying so, and what it
    // returns counts characters on some systems and bytes on others: measure
    // what arrived and grow until there is room to spare (a cut two-byte
    // character may cost one byte).
    for (int nLen = 256;; nLen *= 4) {
        LVITEMA item = {};
        item.iSubItem = nSubItem;
        item.cchTextMax = nLen;
        item.pszText = str.GetBuffer(nLen);
        // Terminating the buffer first makes the measured length 0 if the control writes nothing.
        item.pszText[0] = '\0';
        SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item));
        // The bound keeps the scan inside the buffer even when no terminator arrived.
        int nGot = static_cast<int>(strnlen(item.pszText, static_cast<size_t>(nLen)));
        // With 256 bytes, a result of up to 253 is accepted, while 254 or 255 may have been cut
        // and leads to a retry with 1024. Growing by four reaches kMaxItemText exactly on the
        // seventh pass, which takes whatever came and so ends the loop.
        if (nGot < nLen - 2 || nLen >= kMaxItemText) {
            str.ReleaseBuffer(nGot < nLen ? nGot : nLen - 1);
            return str;
        }
        // Drops the possibly cut attempt before a larger buffer is requested.
        str.ReleaseBuffer(0);
    }
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPSTR lpszText, int nLen) const
{
    if (!lpszText || nLen <= 0)
        return 0;
    // Leaves the caller an empty string if the control writes nothing.
    lpszText[0] = '\0';
    LVITEMA item = {};
    item.iSubItem = nSubItem;
    item.cchTextMax = nLen;
    item.pszText = lpszText;
    // The row travels in wParam, so iItem stays 0. The count returned is the control's own, with
    // the uncertainty described in the other overload.
    return static_cast<int>(SendMessage(LVM_GETITEMTEXTA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCSTR lpszText)
{
    LVITEMA item = {};
    item.iSubItem = nSubItem;
    item.pszText = const_cast<LPSTR>(lpszText ? lpszText : "");
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTA, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    // Zero also stands for a failed read, so a caller that stores 0 cannot tell the two apart.
    return GetItem(&item) ? static_cast<DWORD_PTR>(item.lParam) : 0;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = nItem;
    item.lParam = static_cast<LPARAM>(dwData);
    return SetItem(&item);
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    // Only the bits named in nMask are meaningful in the result.
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), nMask));
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    LVITEMA item = {};
    item.state = nState;
    // Bits outside the mask keep their value: state 0 with mask LVIS_SELECTED deselects the item
    // but leaves its focus alone. An nItem of -1 applies the change to all items.
    item.stateMask = nMask;
    return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&item)));
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    // The search starts after nItem and does not test nItem itself, which is why -1 covers the
    // list from the first item. It gives -1 when nothing matches.
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0)));
}

int CListCtrl::GetSelectionMark() const { return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK, 0, 0)); }
int CListCtrl::SetSelectionMark(int iIndex) { return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, iIndex)); }
UINT CListCtrl::GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT, 0, 0)); }

POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    int nItem = GetNextItem(-1, LVNI_SELECTED);
    // The added one keeps item 0 distinct from the null position that means the end.
    return nItem < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<INT_PTR>(nItem + 1));
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    if (!pos)
        return -1;
    int nItem = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
    // The next item is looked up before the current one is returned. With items 2 and 5 selected,
    // pos 3 returns 2 and becomes 6, then 6 returns 5 and becomes null. Deselecting the returned
    // item is therefore harmless to the walk, but deleting it shifts later rows: item 5 becomes 4
    // while pos still means 5.
    int nNext = GetNextItem(nItem, LVNI_SELECTED);
    pos = nNext < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<INT_PTR>(nNext + 1));
    return nItem;
}

int CListCtrl::GetHotItem() const { return static_cast<int>(SendMessage(LVM_GETHOTITEM, 0, 0)); }
int CListCtrl::GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX, 0, 0)); }
// Counts fully visible rows in list and report view; in the icon views the control answers with
// the total number of items.
int CListCtrl::GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE, 0, 0)); }

BOOL CListCtrl::EnsureVisible(int nItem, BOOL bPartialOK)
{
    // With bPartialOK nonzero, an item that is already partly in view causes no scrolling.
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), bPartialOK));
}

BOOL CListCtrl::RedrawItems(int nFirst, int nLast)
{
    // This only marks the rows for repainting; they are drawn with the next WM_PAINT, or at once
    // if the caller updates the window.
    return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(nFirst), nLast));
}

BOOL CListCtrl::Update(int nItem) { return static_cast<BOOL>(SendMessage(LVM_UPDATE, static_cast<WPARAM>(nItem), 0)); }
BOOL CListCtrl::Scroll(CSize size) { return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy)); }

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const
{
    if (!lpRect)
        return FALSE;
    // The message reads its LVIR_ code from the left member of the rectangle it then overwrites
    // with the answer.
    lpRect->left = static_cast<LONG>(nCode);
    return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, RECT& ref) const
{
    // The rectangle carries the request in: top holds the sub-item and left the LVIR_ area.
    // Whatever the caller had in it is lost.
    ref.top = iSubItem;
    ref.left = nArea;
    return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(iItem), reinterpret_cast<LPARAM>(&ref)));
}

BOOL CListCtrl::GetItemPosition(int nItem, LPPOINT lpPoint) const
{
    return lpPoint ? static_cast<BOOL>(SendMessage(LVM_GETITEMPOSITION, static_cast<WPARAM>(nItem),
                                                   reinterpret_cast<LPARAM>(lpPoint)))
                   : FALSE;
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    LVHITTESTINFO info = {};
    info.pt = pt;
    // The flags are filled in even when the result is -1, and then tell on which side of the items
    // the point lies.
    int nItem = HitTest(&info);
    if (pFlags)
        *pFlags = info.flags;
    return nItem;
}

int CListCtrl::HitTest(LVHITTESTINFO* pHitTestInfo) const
{
    return pHitTestInfo ? static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo))) : -1;
}

int CListCtrl::SubItemHitTest(LVHITTESTINFO* pInfo)
{
    // Unlike LVM_HITTEST, this message also fills in iSubItem, so it can tell the columns of a
    // report row apart.
    return pInfo ? static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(pInfo))) : -1;
}

int CListCtrl::InsertColumn(int nCol, LPCSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem)
{
    LVCOLUMNA column = {};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.pszText = const_cast<LPSTR>(lpszColumnHeading ? lpszColumnHeading : "");
    column.fmt = nFormat;
    // For width and sub-item, -1 means not given: the mask bit stays off and the control applies
    // its default instead of reading -1 as a value.
    if (nWidth != -1) {
        column.mask |= LVCF_WIDTH;
        column.cx = nWidth;
    }
    if (nSubItem != -1) {
        column.mask |= LVCF_SUBITEM;
        column.iSubItem = nSubItem;
    }
    return InsertColumn(nCol, &column);
}

int CListCtrl::InsertColumn(int nCol, const LVCOLUMNA* pColumn)
{
    return pColumn ? static_cast<int>(SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)))
                   : -1;
}

BOOL CListCtrl::DeleteColumn(int nCol) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol), 0)); }

BOOL CListCtrl::GetColumn(int nCol, LVCOLUMNA* pColumn) const
{
    // The caller sets mask beforehand, and for the heading text a buffer and its size as well.
    return pColumn ? static_cast<BOOL>(SendMessage(LVM_GETCOLUMNA, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)))
                   : FALSE;
}

BOOL CListCtrl::SetColumn(int nCol, const LVCOLUMNA* pColumn)
{
    return pColumn ? static_cast<BOOL>(SendMessage(LVM_SETCOLUMNA, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(pColumn)))
                   : FALSE;
}

int CListCtrl::GetColumnWidth(int nCol) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol), 0)); }

BOOL CListCtrl::SetColumnWidth(int nCol, int cx)
{
    // The width is packed into 16 bits. The special values LVSCW_AUTOSIZE (-1) and
    // LVSCW_AUTOSIZE_USEHEADER (-2) survive this, as the control reads the word as signed.
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(cx, 0)));
}

int CListCtrl::GetStringWidth(LPCSTR lpsz) const
{
    // The width is for the text alone in the control's font; a column set to just this width can
    // still cut the text, so add some padding.
    return static_cast<int>(SendMessage(LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(lpsz ? lpsz : "")));
}

// The header window belongs to the list view and is destroyed with it, so the handle must not be
// destroyed by the caller.
HWND CListCtrl::GetHeaderCtrl() const { return reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER, 0, 0)); }
DWORD CListCtrl::GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)); }

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle)
{
    // A zero wParam means no mask, so the whole extended style is replaced. To add one flag,
    // combine it with GetExtendedStyle first, or the others are switched off.
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(dwNewStyle)));
}

HIMAGELIST CListCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    return SetImageList(pImageList ? pImageList->m_hImageList : nullptr, nImageListType);
}

HIMAGELIST CListCtrl::SetImageList(HIMAGELIST hImageList, int nImageListType)
{
    // Unless the list has the LVS_SHAREIMAGELISTS style, the control destroys its image lists
    // along with itself, so the caller must not destroy them a second time.
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType), reinterpret_cast<LPARAM>(hImageList)));
}

HIMAGELIST CListCtrl::GetImageList(int nImageListType) const
{
    return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(nImageListType), 0));
}

COLORREF CListCtrl::GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR, 0, 0)); }
BOOL CListCtrl::SetBkColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(cr))); }
COLORREF CListCtrl::GetTextColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTCOLOR, 0, 0)); }
BOOL CListCtrl::SetTextColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(cr))); }
COLORREF CListCtrl::GetTextBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETTEXTBKCOLOR, 0, 0)); }
// CLR_NONE makes the text background transparent.
BOOL CListCtrl::SetTextBkColor(COLORREF cr) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(cr))); }

BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData)
{
    if (!pfnCompare)
        return FALSE;
    // The callback gets the two items' data values, as set by SetItemData, not their indices, and
    // dwData as its third argument. Rows have new indices afterwards.
    return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(dwData), reinterpret_cast<LPARAM>(pfnCompare)));
}

void CListCtrl::DrawItem(LPDRAWITEMSTRUCT) {}
void CListCtrl::MeasureItem(LPMEASUREITEMSTRUCT) {}

BOOL CListCtrl::OnReflectedDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    DrawItem(lpDrawItemStruct);
    // DrawItem has no result, so the answer is TRUE even when the default drew nothing.
    return TRUE;
}

BOOL CListCtrl::OnReflectedMeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    MeasureItem(lpMeasureItemStruct);
    return TRUE;
}

// ---- CHeaderCtrl --------------------------------------------------------------

BOOL CHeaderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    AfxInitCommonControls();
    return CWnd::Create(WC_HEADERA, nullptr, dwStyle, rect, pParentWnd, nID);
}

int CHeaderCtrl::GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT, 0, 0)); }

int CHeaderCtrl::InsertItem(int nPos, const HDITEMA* phdi)
{
    // A position at or beyond the current count appends the item at the end.
    return phdi ? static_cast<int>(SendMessage(HDM_INSERTITEMA, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(phdi))) : -1;
}

BOOL CHeaderCtrl::DeleteItem(int nPos) { return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(nPos), 0)); }

BOOL CHeaderCtrl::GetItem(int nPos, HDITEMA* pHeaderItem) const
{
    return pHeaderItem ? static_cast<BOOL>(SendMessage(HDM_GETITEMA, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)))
                       : FALSE;
}

BOOL CHeaderCtrl::SetItem(int nPos, const HDITEMA* pHeaderItem)
{
    return pHeaderItem ? static_cast<BOOL>(SendMessage(HDM_SETITEMA, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)))
                       : FALSE;
}

BOOL CHeaderCtrl::GetItemRect(int nIndex, LPRECT lpRect) const
{
    return lpRect ? static_cast<BOOL>(SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)))
                  : FALSE;
}

int CHeaderCtrl::OrderToIndex(int nOrder) const
{
    // Order is the place from left to right, index the item's fixed number. If item 2 of three is
    // dragged to the front, order 0 gives index 2.
    return static_cast<int>(SendMessage(HDM_ORDERTOINDEX, static_cast<WPARAM>(nOrder), 0));
}

int CHeaderCtrl::HitTest(CPoint pt) const
{
    HDHITTESTINFO info = {};
    info.pt = pt;
    int nItem = static_cast<int>(SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    // Only a hit on an item or its divider counts; above, below or beside the header the flags
    // hold none of these bits and the result is -1.
    return (info.flags & (HHT_ONHEADER | HHT_ONDIVIDER | HHT_ONDIVOPEN)) ? nItem : -1;
}
