/*
 * A list control whose behaviour depends on one mode number, m_nMode, set by SetListType. The
 * input handlers ask the listctl rules what the mode wants, then change check images, forward the
 * message to another window or send a notification. A drag starts in OnMouseMove, runs its own
 * message loop in DragTrack and reports to the parent through the registered drag message.
 * DrawItem paints a row from the plan that PlanRow works out. Several messages carry pointers to
 * local variables, so a receiver must copy what it wants to keep before it returns.
 */
#include "shell/win/KivListCtrlBase.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/Cp936.h"
#include "framework/win/App.h"
#include "framework/win/Gdi.h"
#include "framework/win/View.h"
#include "shell/base/HostLink.h"
#include "shell/ctlcore/ListCellLayout.h"
#include "shell/ctlcore/ListCtrlRules.h"
#include "shell/win/GlobalDrawData.h"

IMPLEMENT_DYNCREATE(CKivListCtrlBase, CListCtrl)

namespace {

constexpr int kListColorGroup = 7;
constexpr int kImageWidth = 16;
// Column 0 is read into a buffer of this many bytes, terminator included.
constexpr int kFirstColumnBuffer = 260;
const COLORREF kSelectionFrame = RGB(218, 218, 218);

// The high bit says that the key is down; the low bit is only the toggle state.
bool KeyDown(int vk) { return (::GetKeyState(vk) & 0x8000) != 0; }

// The list answers CLR_DEFAULT (or CLR_NONE) for a colour nobody set.
COLORREF Resolved(COLORREF clr, int nSysColor)
{
    // A real colour is 0x00BBGGRR with an empty top byte, while CLR_DEFAULT (0xFF000000) and
    // CLR_NONE (0xFFFFFFFF) have it filled.
    return (clr & 0xFF000000) ? ::GetSysColor(nSysColor) : clr;
}

// LoadCursor hands out a shared cursor, so calling this on each mouse move leaves nothing to
// destroy.
HCURSOR ModuleCursor(UINT nId) { return ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nId)); }

}  // namespace

UINT CKivListCtrlBase::DragDataMessage()
{
    // Registering the same text gives the same number throughout the session, so sender and
    // receiver need to share only the text.
    static const UINT s_nId = ::RegisterWindowMessageA(HostMessageText(HostMessage::CompileDragData));
    return s_nId;
}

CKivListCtrlBase::CKivListCtrlBase() : m_nMode(0), m_bDragEnabled(TRUE), m_ptDown(0, 0), m_bTracking(false) {}

CKivListCtrlBase::~CKivListCtrlBase() { FreeItemBlocks(); }

void* CKivListCtrlBase::NewItemBlock(size_t cb)
{
    // The block is zero-filled, and a size of 0 still gets one byte. It belongs to the list until
    // FreeItemBlocks, so callers must not free it.
    void* p = std::calloc(1, cb ? cb : 1);
    if (!p)
        return nullptr;
    try {
        m_itemBlocks.Add(p);
    } catch (CException* e) {
        // If the array cannot grow, the block has no owner yet; it is freed and the caller sees
        // null, as for a failed allocation.
        e->Delete();
        std::free(p);
        return nullptr;
    }
    return p;
}

void CKivListCtrlBase::FreeItemBlocks() noexcept
{
    for (INT_PTR i = 0; i < m_itemBlocks.GetSize(); ++i)
        std::free(m_itemBlocks[i]);
    // Emptied so that the blocks are not freed twice: OnDestroy calls this, and the destructor
    // calls it again.
    m_itemBlocks.RemoveAll();
}

HWND CKivListCtrlBase::ParentHandle() const { return m_hWnd ? ::GetParent(m_hWnd) : nullptr; }

HWND CKivListCtrlBase::GrandParentHandle() const
{
    HWND hParent = ParentHandle();
    return hParent ? ::GetParent(hParent) : nullptr;
}

void CKivListCtrlBase::ApplyColors()
{
    const COLORREF clrBack = g_GlobalDrawData.Group(kListColorGroup).m_clrBack;
    SetBkColor(clrBack);
    SetTextBkColor(clrBack);
}

int CKivListCtrlBase::OnCreate(LPCREATESTRUCTA)
{
    // The control's own creation runs first, since the calls below need a working list; -1 makes
    // the creation fail.
    if (Default() == -1)
        return -1;
    // Made now, attached only when a check mode is chosen. The check images
    // are masked with white, as everywhere they are loaded.
    m_imageList.Create(listctl::kBitmapCheckImages, kImageWidth, 0, listctl::kMaskCheckImages);
    ApplyColors();
    SetExtendedStyle(listctl::kExHeaderDragDrop);
    return 0;
}

void CKivListCtrlBase::SetListType(int nMode)
{
    // Without a window only the number is kept. OnCreate does not apply the look of the mode, so
    // images and styles need a call made after creation. The number must fit in a byte.
    m_nMode = static_cast<BYTE>(nMode);
    if (!m_hWnd)
        return;
    ApplyColors();
    const listctl::ModeLook look = listctl::LookOfMode(m_nMode);
    // The new list goes in before the old one is destroyed, so the control
    // never holds a destroyed list.
    CImageList images;
    const BOOL bLoaded = images.Create(look.nBitmap, kImageWidth, 0, look.mask);
    if (!look.bKeepExStyle)
        SetExtendedStyle(look.dwExStyle);
    if (look.bDirectSmallImages)
        SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images.GetSafeHandle()));
    else if (bLoaded || look.bSetEvenWithoutBitmap)
        SetImageList(images.GetSafeHandle(), LVSIL_SMALL);
    m_imageList.DeleteImageList();
    // Detach hands the handle to m_imageList; otherwise the local object would destroy the list as
    // it goes out of scope.
    m_imageList.Attach(images.Detach());
}

void CKivListCtrlBase::OnDestroy()
{
    FreeItemBlocks();
    // The image list is ours: the control must not destroy it with itself.
    SetImageList(static_cast<HIMAGELIST>(nullptr), LVSIL_SMALL);
    CListCtrl::OnDestroy();
}

int CKivListCtrlBase::ItemImage(int nItem) const
{
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = nItem;
    // The image index doubles as the check state. An item that cannot be read counts as 0, the
    // image that OnKeyDown gives to unchecked items.
    return GetItem(&item) ? item.iImage : 0;
}

void CKivListCtrlBase::SetCheckImage(int nItem, int nImage)
{
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = nItem;
    item.iImage = nImage;
    SetItem(&item);
    // The parent hears of each change after it is made, also when the same image is set again. The
    // record lives on this stack frame, so it is valid only during the message.
    HWND hParent = ParentHandle();
    if (hParent)
        ::SendMessageA(hParent, DragDataMessage(), reinterpret_cast<WPARAM>(CWnd::FromHandle(hParent)),
                       reinterpret_cast<LPARAM>(&item));
}

void CKivListCtrlBase::ToggleCheck(int nItem) { SetCheckImage(nItem, listctl::ToggledImage(ItemImage(nItem))); }

void CKivListCtrlBase::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (listctl::IsCheckMode(m_nMode)) {
        switch (listctl::CheckKeyOf(m_nMode, nChar, KeyDown(VK_CONTROL), KeyDown(VK_SHIFT))) {
        case listctl::CheckKeyAction::ToggleMark: {
            // The mark is -1 when there is none, so it is checked before use.
            const int nMark = GetSelectionMark();
            if (nMark >= 0 && nMark < GetItemCount())
                ToggleCheck(nMark);
            break;
        }
        case listctl::CheckKeyAction::CheckAll:
        case listctl::CheckKeyAction::UncheckAll: {
            // Both cases share this code, and the Ctrl key alone picks the image: 1 while it is
            // down, else 0. The parent gets one message per item.
            const int nImage = KeyDown(VK_CONTROL) ? 1 : 0;
            const int nCount = GetItemCount();
            for (int i = 0; i < nCount; ++i)
                SetCheckImage(i, nImage);
            break;
        }
        case listctl::CheckKeyAction::None:
            break;
        }
    } else if (m_nMode == 20) {
        // In mode 20 the grandparent gets the key in place of the list; without a grandparent the
        // list handles it itself.
        HWND hGrandParent = GrandParentHandle();
        if (hGrandParent) {
            ::SendMessageA(hGrandParent, WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags));
            return;
        }
    } else if (m_nMode == 21) {
        // In mode 21 the view gets the key in addition: the list still runs its default handling
        // below. MAKELPARAM puts the repeat count in the low word and the flags in the high word,
        // as in the original message.
        CWnd* pParent = GetParent();
        if (pParent && pParent->IsKindOf(RUNTIME_CLASS(CView)) && listctl::ForwardsKeyToView(nChar))
            pParent->SendMessage(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags));
    }
    Default();
}

void CKivListCtrlBase::OnChar(UINT nChar, UINT, UINT)
{
    if (m_nMode == 20) {
        CWnd* pMain = AfxGetMainWnd();
        if (pMain && pMain->m_hWnd) {
            // lParam carries this object's pointer, not the usual key data, so the main window
            // must read it that way.
            pMain->SendMessage(WM_CHAR, nChar, reinterpret_cast<LPARAM>(this));
            return;
        }
    }
    Default();
}

void CKivListCtrlBase::OnLButtonDown(UINT, CPoint point)
{
    // Kept for DragTrack, which passes the press position to EndOfDrag.
    m_ptDown = point;
    if (listctl::IsCheckMode(m_nMode)) {
        LVHITTESTINFO hit = {};
        hit.pt = point;
        const int nItem = CListCtrl::HitTest(&hit);
        bool bToggle = nItem >= 0;
        // Mode 19 toggles only on the icon; the other check modes toggle wherever the hit test
        // finds an item.
        if (bToggle && m_nMode == 19) {
            RECT rcIcon;
            bToggle = GetItemRect(nItem, &rcIcon, LVIR_ICON) && ::PtInRect(&rcIcon, point);
        }
        if (bToggle)
            ToggleCheck(nItem);
    }
    Default();
}

void CKivListCtrlBase::OnRButtonDown(UINT, CPoint)
{
    if (m_nMode == 20) {
        HWND hGrandParent = GrandParentHandle();
        // The press is passed on as a release with position 0, 0, so the receiver cannot take the
        // place from it.
        if (hGrandParent) {
            ::SendMessageA(hGrandParent, WM_RBUTTONUP, 0, 0);
            return;
        }
    }
    Default();
}

void CKivListCtrlBase::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // The list handles the double click first, so the mark read next is the one it leaves behind.
    Default();
    const int nMark = GetSelectionMark();
    if (nMark < 0 || nMark >= GetItemCount())
        return;
    const listctl::Notification n = listctl::DoubleClickNotification(m_nMode);
    HWND hTarget = n.target == listctl::Target::GrandParent ? GrandParentHandle()
                   : n.target == listctl::Target::Parent    ? ParentHandle()
                                                            : nullptr;
    if (!hTarget)
        return;
    const UINT nMessage = n.channel == listctl::Channel::DragData ? DragDataMessage() : listctl::kNotifyMessage;
    // Declared outside the switch because lParam may point to them until SendMessage returns.
    CString text;
    LVITEMA item = {};
    LPARAM lParam = 0;
    switch (n.payload) {
    case listctl::Payload::Constant:
        lParam = n.lConstant;
        break;
    case listctl::Payload::ItemData:
        lParam = static_cast<LPARAM>(GetItemData(nMark));
        break;
    case listctl::Payload::ItemText:
        text = GetItemText(nMark, 0);
        lParam = reinterpret_cast<LPARAM>(&text);
        break;
    case listctl::Payload::ItemRecord:
        item.mask = LVIF_IMAGE;
        item.iItem = nMark;
        item.iImage = ItemImage(nMark);
        lParam = reinterpret_cast<LPARAM>(&item);
        break;
    case listctl::Payload::None:
        break;
    }
    ::SendMessageA(hTarget, nMessage, n.wParam, lParam);
    // The receiver may close windows, so the target is checked again. From here on only locals and
    // parameters are used, none of the list's members.
    if (n.bForwardDoubleClick && ::IsWindow(hTarget))
        ::SendMessageA(hTarget, WM_LBUTTONDBLCLK, nFlags, MAKELPARAM(point.x, point.y));
}

BOOL CKivListCtrlBase::OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult)
{
    if (pNMHDR->code != LVN_ITEMCHANGED)
        return FALSE;
    const NMLISTVIEW* pView = reinterpret_cast<const NMLISTVIEW*>(pNMHDR);
    const int nItem = pView->iItem;
    // A change to all items at once is reported with item -1, which has no data to read.
    const bool bValid = nItem >= 0 && nItem < GetItemCount();
    const listctl::Notification n =
        listctl::SelectionNotification(m_nMode, pView->uNewState, bValid, bValid ? GetItemData(nItem) : 0);
    *pResult = 0;
    HWND hTarget = n.target == listctl::Target::GrandParent ? GrandParentHandle()
                   : n.target == listctl::Target::Parent    ? ParentHandle()
                                                            : nullptr;
    if (!hTarget)
        return TRUE;
    CString text;
    LPARAM lParam = 0;
    if (n.payload == listctl::Payload::ItemData) {
        lParam = static_cast<LPARAM>(GetItemData(nItem));
    } else {
        text = GetItemText(nItem, 0);
        lParam = reinterpret_cast<LPARAM>(&text);
    }
    ::SendMessageA(hTarget, listctl::kNotifyMessage, n.wParam, lParam);
    return TRUE;
}

void CKivListCtrlBase::OnMouseMove(UINT nFlags, CPoint point)
{
    // The loop in DragTrack dispatches messages that can lead back here; the flag stops a second
    // drag inside the first.
    if (!m_bTracking) {
        const int nMark = GetSelectionMark();
        const bool bMarkSelected =
            nMark >= 0 && nMark < GetItemCount() && (GetItemState(nMark, LVIS_SELECTED) & LVIS_SELECTED) != 0;
        if (listctl::StartsDrag(m_nMode, m_bDragEnabled != FALSE, (nFlags & MK_LBUTTON) != 0, bMarkSelected)) {
            // Copied first, because m_hWnd may no longer be readable after the drag.
            HWND hSelf = m_hWnd;
            DragTrack(nFlags, point);
            if (!::IsWindow(hSelf))
                return;  // the list went while it tracked: no default processing
        }
    }
    Default();
}

void CKivListCtrlBase::OnCaptureChanged(HWND hWndNewCapture)
{
    // The tracking loop waits for a message: wake it so that it sees the
    // capture is gone.
    if (m_bTracking)
        PostMessage(WM_NULL);
    CListCtrl::OnCaptureChanged(hWndNewCapture);
}

BOOL CKivListCtrlBase::DragTrack(UINT, CPoint point)
{
    if (!m_hWnd)
        return FALSE;
    m_bTracking = true;
    HWND hSelf = m_hWnd;
    SetCapture();
    const UINT nDragMessage = DragDataMessage();
    // Where the pointer is: the last mouse move the loop saw, starting with
    // the move that began the drag.
    POINT ptLast = point;
    POINT ptScreen = point;
    ::ClientToScreen(hSelf, &ptScreen);
    bool bCancelled = false;
    MSG msg;
    for (;;) {
        // Checked before each wait, so a capture lost while the last message was dispatched ends
        // the drag.
        if (::GetCapture() != hSelf) {
            bCancelled = true;
            break;
        }
        const BOOL bGot = ::GetMessageA(&msg, nullptr, 0, 0);
        // 0 is WM_QUIT and -1 an error; both cancel the drag.
        if (bGot <= 0) {
            if (bGot == 0)
                ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
            bCancelled = true;
            break;
        }
        if (msg.message == WM_KEYDOWN) {
            if (msg.wParam == VK_ESCAPE) {
                bCancelled = true;
                break;
            }
            continue;  // other keys are dropped while dragging
        }
        // A right press ends the drag like a release and is not a cancel: EndOfDrag still decides
        // about the drop. Neither message is dispatched.
        if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONDOWN)
            break;
        // The short casts keep positions left of or above the list negative: a word of 0xFFF6 is
        // -10, not 65526.
        if (msg.message == WM_MOUSEMOVE) {
            // Moves come to the capturing list in its client coordinates.
            POINT pt = {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
            ::ClientToScreen(msg.hwnd, &pt);
            ptScreen = pt;
            ptLast = pt;
            ::ScreenToClient(hSelf, &ptLast);
            RECT rcWindow;
            ::GetWindowRect(hSelf, &rcWindow);
            if (::PtInRect(&rcWindow, ptScreen)) {
                ::SetCursor(ModuleCursor(listctl::kCursorDragInside));
            } else {
                ::SetCursor(ModuleCursor(listctl::kCursorDragOutside));
                // A move is reported with wParam 0 and the drop after the loop with 1; both pass
                // the screen position by pointer.
                HWND hParent = ParentHandle();
                if (listctl::ReportsDragMoves(m_nMode) && hParent)
                    ::SendMessageA(hParent, nDragMessage, 0, reinterpret_cast<LPARAM>(&ptScreen));
            }
            continue;
        }
        ::DispatchMessageA(&msg);
        if (!::IsWindow(hSelf))
            return FALSE;  // destroyed while it tracked: nothing of it is left to touch
    }
    if (::GetCapture() == hSelf)
        ::ReleaseCapture();
    // Cleared only after the release, so OnCaptureChanged may post one more WM_NULL, which does
    // nothing.
    m_bTracking = false;
    RECT rcWindow;
    ::GetWindowRect(hSelf, &rcWindow);
    const bool bInside = ::PtInRect(&rcWindow, ptScreen) != FALSE;
    HWND hParent = ParentHandle();
    // Esc, a lost capture or the end of the program cancel: no drop.
    const listctl::DragEnd end = bCancelled ? listctl::DragEnd{true, false}
                                            : listctl::EndOfDrag(m_nMode, bInside, m_ptDown.x, m_ptDown.y,
                                                                 ptLast.x, ptLast.y, hParent != nullptr);
    if (end.bArrowCursor)
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    // EndOfDrag was told whether there is a parent, and a cancelled drag has bDrop false.
    if (end.bDrop)
        ::SendMessageA(hParent, nDragMessage, 1, reinterpret_cast<LPARAM>(&ptScreen));
    return FALSE;
}

void CKivListCtrlBase::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    if (!lpDIS || !lpDIS->hDC)
        return;
    const int nItem = static_cast<int>(lpDIS->itemID);
    CDC dc;
    dc.Attach(lpDIS->hDC);
    // Font, text colour and background mode set below are all undone by the one RestoreDC at the
    // end.
    const int nSaved = dc.SaveDC();
    dc.SetBkMode(TRANSPARENT);
    HFONT hFont = GetFont();
    if (hFont)
        dc.SelectObject(hFont);
    const RECT rcRow = lpDIS->rcItem;
    RECT rcIcon = {};
    GetItemRect(nItem, &rcIcon, LVIR_ICON);
    // Measured from the row's start, so that a row that does not begin at
    // x = 0 (a scrolled list, or a list that indents its rows) stays under
    // its header.
    const int nIconEdge = rcIcon.right - rcRow.left;

    // Selected rows get the same fill; the selection shows only as a frame.
    dc.FillSolidRect(&rcRow, Resolved(GetBkColor(), COLOR_WINDOW));
    HIMAGELIST hImages = GetImageList(LVSIL_SMALL);
    const int nImage = ItemImage(nItem);
    // The drawing is part of the condition: bImage is true only if an image was really drawn, and
    // the plan relies on that.
    const bool bImage = hImages && nImage >= 0 &&
                        ::ImageList_Draw(hImages, nImage, dc, rcRow.left, rcRow.top, ILD_TRANSPARENT);

    const listctl::TextWidthFn width = [&dc](const char* s, int n) {
        return n > 0 ? static_cast<int>(dc.GetTextExtent(s, n).cx) : 0;
    };
    std::vector<int> widths;
    // The count is -1 if the header cannot be asked; then no widths are collected and cellText
    // refuses every column.
    const int nColumns = Header_GetItemCount(GetHeaderCtrl());
    for (int c = 0; c < nColumns; ++c)
        widths.push_back(GetColumnWidth(c));
    const listctl::CellTextFn cellText = [&](int nColumn, std::string& text) {
        if (nColumn >= nColumns)
            return false;
        CString s = GetItemText(nItem, nColumn);
        int nLen = s.GetLength();
        // Only column 0 is limited, to 259 bytes and a terminator: a text of 259 bytes stays
        // whole, while one of 300 is cut where CharStart936 says.
        if (nColumn == 0 && nLen > kFirstColumnBuffer - 1)
            nLen = CharStart936(s.GetString(), nLen, kFirstColumnBuffer - 1);
        text.assign(s.GetString(), static_cast<size_t>(nLen));
        return true;
    };
    const listctl::RowPlan plan = listctl::PlanRow(rcRow.left, nIconEdge, bImage, widths, cellText, width);

    if (lpDIS->itemState & ODS_SELECTED) {
        RECT rcFrame = {plan.nFrameLeft, rcRow.top, plan.nFrameRight, rcRow.bottom};
        CBrush frame(kSelectionFrame);
        dc.FrameRect(&rcFrame, &frame);
        // Drawn a second time so that the image lies over the frame, not under it.
        if (bImage)
            ::ImageList_Draw(hImages, nImage, dc, rcRow.left, rcRow.top, ILD_TRANSPARENT);
    }

    // The colour the DC arrived with is kept for the hot row.
    const COLORREF clrPrevious = dc.SetTextColor(Resolved(GetTextColor(), COLOR_WINDOWTEXT));
    const bool bHot = GetHotItem() == nItem;
    for (const listctl::CellPlan& cell : plan.cells) {
        // The cell of column 1, and those planned after it, take the DC's earlier colour.
        if (bHot && cell.nColumn == 1)
            dc.SetTextColor(clrPrevious);
        // The clip keeps a long text inside its own cell.
        RECT rcClip = {cell.nClipLeft, rcRow.top, cell.nClipRight, rcRow.bottom};
        ::ExtTextOutA(dc, cell.nTextX, rcRow.top + 2, ETO_CLIPPED, &rcClip, cell.text.data(),
                      static_cast<UINT>(cell.text.size()), nullptr);
    }
    // Must precede Detach, which takes the handle away from dc; the handle itself stays the
    // caller's.
    dc.RestoreDC(nSaved);
    dc.Detach();
}
