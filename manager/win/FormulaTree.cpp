/*
 * Connects the formula tree's logic to a Win32 tree-view window. CTreeCtrlItemStore turns the
 * core's item requests into control calls, CFormulaTree turns messages, keys, menu commands and
 * drags into calls of CFormulaTreeCore, and CFormulaDropTarget takes OLE drops. m_mode steers much
 * of it: which keys are taken, whether labels can be edited and where a chosen or dragged item
 * goes. The store is attached in the constructor and the drop target registered in OnCreate;
 * OnDestroy and the destructor both revoke the target and free the nodes.
 */
#include "manager/win/FormulaTree.h"

#include "formula/Expression.h"
#include "formula/SystemSeam.h"
#include "framework/win/App.h"
#include "framework/win/MessageBox.h"
#include "manager/FormulaManagerCore.h"
#include "resources/ControlResourceIds.h"
#include "shell/base/HostLink.h"
#include "shell/win/GlobalDrawData.h"
#include "shell/win/KivMenu.h"

namespace {

// The casts to short keep the sign: with the mouse captured, a point left of or above the window
// is negative. A low word of 0xFFFB is -5, not 65531.
POINT PointOf(LPARAM lParam)
{
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// Colour group of the trees in the colour scheme.
constexpr int kTreeColourGroup = 6;

}  // namespace

// --- the item store over the control --------------------------------------------------------

HTREEITEM CTreeCtrlItemStore::Insert(HTREEITEM hParent, HTREEITEM hAfter, LPCSTR text, int nImage, int nSelectedImage,
                                     DWORD_PTR data)
{
    // The core may call the store while there is no window. Inserting then gives null, queries
    // give zero, null or empty values, and changes do nothing.
    if (!IsAlive())
        return nullptr;
    TVINSERTSTRUCTA tvis = {};
    tvis.hParent = hParent ? hParent : TVI_ROOT;
    // The two FT_ markers are the core's own and are mapped to the control's constants; any other
    // value is taken as the sibling to insert after.
    tvis.hInsertAfter = hAfter == FT_INSERT_FIRST ? TVI_FIRST : (hAfter == FT_INSERT_LAST ? TVI_LAST : hAfter);
    tvis.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    tvis.item.pszText = const_cast<LPSTR>(text ? text : "");
    tvis.item.iImage = nImage;
    tvis.item.iSelectedImage = nSelectedImage;
    tvis.item.lParam = static_cast<LPARAM>(data);
    return m_ctrl.InsertItem(&tvis);
}

void CTreeCtrlItemStore::Delete(HTREEITEM hItem)
{
    if (IsAlive() && hItem)
        m_ctrl.DeleteItem(hItem);
}

void CTreeCtrlItemStore::DeleteAll()
{
    if (IsAlive())
        m_ctrl.DeleteAllItems();
}

UINT CTreeCtrlItemStore::GetCount() const { return IsAlive() ? m_ctrl.GetCount() : 0; }
HTREEITEM CTreeCtrlItemStore::GetRoot() const { return IsAlive() ? m_ctrl.GetRootItem() : nullptr; }
HTREEITEM CTreeCtrlItemStore::GetChild(HTREEITEM h) const { return IsAlive() && h ? m_ctrl.GetChildItem(h) : nullptr; }
HTREEITEM CTreeCtrlItemStore::GetNext(HTREEITEM h) const { return IsAlive() && h ? m_ctrl.GetNextSiblingItem(h) : nullptr; }
HTREEITEM CTreeCtrlItemStore::GetPrev(HTREEITEM h) const { return IsAlive() && h ? m_ctrl.GetPrevSiblingItem(h) : nullptr; }
HTREEITEM CTreeCtrlItemStore::GetParent(HTREEITEM h) const { return IsAlive() && h ? m_ctrl.GetParentItem(h) : nullptr; }
CString CTreeCtrlItemStore::GetText(HTREEITEM h) const { return IsAlive() && h ? m_ctrl.GetItemText(h) : CString(); }

void CTreeCtrlItemStore::SetText(HTREEITEM h, LPCSTR text)
{
    if (IsAlive() && h)
        m_ctrl.SetItemText(h, text);
}

DWORD_PTR CTreeCtrlItemStore::GetData(HTREEITEM h) const { return IsAlive() && h ? m_ctrl.GetItemData(h) : 0; }

void CTreeCtrlItemStore::SetData(HTREEITEM h, DWORD_PTR data)
{
    if (IsAlive() && h)
        m_ctrl.SetItemData(h, data);
}

void CTreeCtrlItemStore::GetImages(HTREEITEM h, int& nImage, int& nSelectedImage) const
{
    // Set first, so that both outputs are defined even without a window or item.
    nImage = nSelectedImage = 0;
    if (IsAlive() && h)
        m_ctrl.GetItemImage(h, nImage, nSelectedImage);
}

UINT CTreeCtrlItemStore::GetState(HTREEITEM h, UINT nMask) const { return IsAlive() && h ? m_ctrl.GetItemState(h, nMask) : 0; }

void CTreeCtrlItemStore::SetState(HTREEITEM h, UINT nState, UINT nMask)
{
    if (IsAlive() && h)
        m_ctrl.SetItemState(h, nState, nMask);
}

bool CTreeCtrlItemStore::HasImageList() const { return IsAlive() && m_ctrl.GetImageList(TVSIL_NORMAL) != nullptr; }
HTREEITEM CTreeCtrlItemStore::GetSelected() const { return IsAlive() ? m_ctrl.GetSelectedItem() : nullptr; }

void CTreeCtrlItemStore::Select(HTREEITEM h)
{
    // Null is let through, unlike in most of the other calls: it clears the selection.
    if (IsAlive())
        m_ctrl.SelectItem(h);
}

void CTreeCtrlItemStore::SelectDropTarget(HTREEITEM h)
{
    // Null is let through here too and removes the drop highlight.
    if (IsAlive())
        m_ctrl.SelectDropTarget(h);
}

void CTreeCtrlItemStore::Expand(HTREEITEM h)
{
    if (IsAlive() && h)
        m_ctrl.Expand(h, TVE_EXPAND);
}

void CTreeCtrlItemStore::Collapse(HTREEITEM h)
{
    if (IsAlive() && h)
        m_ctrl.Expand(h, TVE_COLLAPSE);
}

bool CTreeCtrlItemStore::IsExpanded(HTREEITEM h) const
{
    // The result is masked again, so that the expanded bit alone decides.
    return IsAlive() && h && (m_ctrl.GetItemState(h, TVIS_EXPANDED) & TVIS_EXPANDED);
}

void CTreeCtrlItemStore::EnsureVisible(HTREEITEM h)
{
    if (IsAlive() && h)
        m_ctrl.EnsureVisible(h);
}

void CTreeCtrlItemStore::ScrollToTop(HTREEITEM h)
{
    if (IsAlive() && h)
        m_ctrl.Select(h, TVGN_FIRSTVISIBLE);
}

// --- the window ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFormulaTree, CTreeCtrl)

CFormulaTree::CFormulaTree(LPCSTR name) : CFormulaTreeCore(name), m_items(*this), m_dropTarget(*this)
{
    // Attached in the body because the core, as a base class, is constructed before m_items
    // exists.
    SetStore(&m_items);
}

CFormulaTree::~CFormulaTree()
{
    // Points to a flag on the stack of a running TrackDrag. Clearing it tells that loop that the
    // object is gone and its members must not be used again.
    if (m_pDragAlive)
        *m_pDragAlive = false;
    m_pDragAlive = nullptr;
    // OLE holds a pointer to m_dropTarget, so the registration has to end before the member is
    // destroyed.
    m_dropTarget.Revoke();
    FreeNodes();
}

int CFormulaTree::OnCreate(LPCREATESTRUCTA lpCreateStruct)
{
    if (CTreeCtrl::OnCreate(lpCreateStruct) == -1)
        return -1;
    // A parent of a wide class (a tab control) gets wide notifications by
    // default; the handlers here read the narrow ones.
    SendMessage(TVM_SETUNICODEFORMAT, FALSE, 0);
    // The style decides here, replacing a mode that was set before the window was created.
    if (GetStyle() & TVS_CHECKBOXES)
        m_mode = kTreeModeCheck;
    SetBkColor(g_GlobalDrawData.m_groups[kTreeColourGroup].m_clrBack);
    // The result is ignored: without OLE on the thread the tree still works, just not as an OLE
    // drop target.
    m_dropTarget.Register(m_hWnd);
    return 0;
}

void CFormulaTree::OnDestroy()
{
    if (m_pDragAlive)
        *m_pDragAlive = false;
    m_pDragAlive = nullptr;
    m_dropTarget.Revoke();
    CTreeCtrl::OnDestroy();
    // The destructor and the tab control call FreeNodes as well, so it must cope with nodes that
    // are already freed.
    FreeNodes();
}

BOOL CFormulaTree::OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult)
{
    switch (pNMHDR->code) {
    case TVN_SELCHANGEDA: {
        const auto* p = reinterpret_cast<const NMTREEVIEWA*>(pNMHDR);
        OnSelectionChanged(p->itemOld.hItem, p->itemNew.hItem);
        *pResult = 0;
        return TRUE;
    }
    case NM_DBLCLK:
        ChooseItem();
        *pResult = 0;
        return TRUE;
    case TVN_BEGINLABELEDITA: {
        const auto* p = reinterpret_cast<const NMTVDISPINFOA*>(pNMHDR);
        CString text;
        // In the other modes BeginLabelEdit is not even asked, and the edit is refused.
        const bool bEdit = (m_mode == kTreeModeManager || m_mode == kTreeModeHost || m_mode == kTreeModeCheck) &&
                           BeginLabelEdit(p->item.hItem, text);
        // The control's own edit becomes a CKivEdit for as long as it lives.
        if (m_labelEdit.GetSafeHwnd())
            m_labelEdit.UnsubclassWindow();
        // The text comes from BeginLabelEdit and replaces what the control put into its edit. A
        // refused edit is cancelled by the nonzero result below and needs neither step.
        if (bEdit) {
            if (HWND hEdit = GetEditControl()) {
                ::SetWindowTextA(hEdit, text);
                m_labelEdit.SubclassWindow(hEdit);
            }
        }
        *pResult = bEdit ? 0 : 1;
        return TRUE;
    }
    case TVN_ENDLABELEDITA: {
        const auto* p = reinterpret_cast<const NMTVDISPINFOA*>(pNMHDR);
        // Detached before the control destroys its edit window, so that m_labelEdit is free for
        // the next edit.
        if (m_labelEdit.GetSafeHwnd())
            m_labelEdit.UnsubclassWindow();
        // The text is null when the user cancelled the edit, and it is passed on like that.
        EndLabelEdit(p->item.hItem, p->item.pszText);
        // The texts are set by the rename itself, never by the control.
        *pResult = 0;
        return TRUE;
    }
    default:
        return FALSE;
    }
}

BOOL CFormulaTree::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The message id is obtained at run time, so it is compared here and cannot be a case label.
    if (message == GetHostMessageId(HostMessage::CompileDragData)) {
        *pResult = OnCompileDragData(wParam, lParam);
        return TRUE;
    }
    return CTreeCtrl::OnRegisteredMessage(message, wParam, lParam, pResult);
}

void CFormulaTree::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // The control's own handling raises NM_DBLCLK and so ChooseItem.
    Default();
    // The range test depends on the numeric order of the modes; a new mode value in between would
    // be included.
    if (m_mode < kTreeModeHost || m_mode > kTreeModeCheck)
        return;
    const HTREEITEM hItem = HitTest(point);
    if (!hItem)
        return;
    SelectItem(hItem);
    if (m_mode == kTreeModeHost)
        HandItemToHost(hItem);
}

void CFormulaTree::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // The keys listed here are not offered to the parent; they go straight to the second switch.
    switch (nChar) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_RETURN:
    case VK_DELETE:
        break;
    default:
        // The parent sees every other key first (the manager's own keys).
        if (const HWND hParent = ::GetParent(m_hWnd))
            ::SendMessageA(hParent, WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags));
        break;
    }
    // The parent's handler may have destroyed the tree, and the code below uses its window.
    if (!::IsWindow(m_hWnd))
        return;
    // The high bit of GetKeyState means that the key is down; the low bit is only the toggle
    // state.
    const bool bCtrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool bShift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    switch (nChar) {
    case VK_RETURN:
        if (m_mode == kTreeModeHost) {
            const HTREEITEM h = GetSelectedItem();
            // Enter hands a formula to the host; on any other item it opens or closes the branch.
            if (IsFormulaItem(h) && GetItemFormula(h)) {
                HandItemToHost(h);
            } else if (h) {
                Expand(h, TVE_TOGGLE);
                EnsureVisible(h);
            }
        } else {
            ChooseItem();
        }
        return;
    case VK_DELETE:
        // Only Ctrl+Shift+Delete in the manager is handled here. The false passed to DeleteItem
        // bypasses the recycle bin, hence the separate question; a No ends the key's handling as
        // well.
        if (bCtrl && bShift && m_mode == kTreeModeManager) {
            const HTREEITEM h = GetSelectedItem();
            if (h && AskYesNo(DeleteForGoodQuestionText(GetItemText(h))) == IDYES)
                CFormulaTreeCore::DeleteItem(h, false);
            return;
        }
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (bCtrl) {
            if (CFormulaManagerBase* pManager = GetFormulaManager())
                if (pManager->SwitchTab(nChar))
                    return;
        }
        break;
    case VK_SPACE:
        // The control's own toggle would check a protected formula unasked
        // and knows no third state.
        if (m_mode == kTreeModeCheck) {
            ToggleCheck(GetSelectedItem());
            return;
        }
        break;
    default:
        break;
    }
    // Reached by keys that no branch above has used up; those branches return before it.
    Default();
}

// The control toggles a check box on its own at a Space (down, character
// or up, by version); in the check-box tree only ToggleCheck does.
void CFormulaTree::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_mode == kTreeModeCheck && nChar == ' ')
        return;
    CTreeCtrl::OnChar(nChar, nRepCnt, nFlags);
}

void CFormulaTree::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_mode == kTreeModeCheck && nChar == VK_SPACE)
        return;
    CTreeCtrl::OnKeyUp(nChar, nRepCnt, nFlags);
}

UINT CFormulaTree::OnGetDlgCode()
{
    // Trees outside the module's dialogs (host windows, the editor's
    // popups) take Enter themselves; in a dialog, Escape and Enter stay the
    // dialog's (the manager hands Enter to its page itself).
    const UINT code = static_cast<UINT>(Default());
    return (m_mode >= kTreeModeHost && m_mode <= kTreeModeFormulas) ? code | DLGC_WANTALLKEYS : code;
}

void CFormulaTree::OnKillFocus(HWND hNewWnd)
{
    Default();
    // The editor's insert popups go away when the user clicks elsewhere.
    if ((m_mode == kTreeModeFunctions || m_mode == kTreeModeFormulas) && hNewWnd != m_hWnd)
        ShowWindow(SW_HIDE);
}

LRESULT CFormulaTree::SendToOwner(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Without a live owner window the answer is 0, the same as an owner that returns 0.
    return m_owner && m_owner->GetSafeHwnd() ? m_owner->SendMessage(msg, wParam, lParam) : 0;
}

LRESULT CFormulaTree::SendToParent(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const HWND hParent = ::GetParent(m_hWnd);
    return hParent ? ::SendMessageA(hParent, msg, wParam, lParam) : 0;
}

LRESULT CFormulaTree::SendToHolder(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The tree lies in a tab control, which lies in the dialog.
    const HWND hTab = ::GetParent(m_hWnd);
    const HWND hHolder = hTab ? ::GetParent(hTab) : nullptr;
    return hHolder ? ::SendMessageA(hHolder, msg, wParam, lParam) : 0;
}

void CFormulaTree::SendToHost(WPARAM kind, LPARAM lParam)
{
    if (const HWND hHost = GetHostMainWindow())
        ::SendMessageA(hHost, GetHostMessageId(HostMessage::CompileDragData), kind, lParam);
}

void CFormulaTree::FocusHost()
{
    if (const HWND hHost = GetHostMainWindow())
        ::SetFocus(hHost);
}

void CFormulaTree::ShowGroupExists(LPCSTR name)
{
    CString text;
    text.Format("\"%s\"组名已经存在...", name ? name : "");
    AfxMessageBox(text, MB_OK);
}

// --- commands -----------------------------------------------------------------------------

int CFormulaTree::AskYesNo(const CString& text)
{
    // No is the default button, so an Enter pressed by habit deletes nothing.
    return AfxModuleMessageBox(m_hWnd, text, "提示：", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
}

void CFormulaTree::OnRButtonDown(UINT nFlags, CPoint point)
{
    Default();
    // The control's handling of the right button can let other messages run, so the window may be
    // gone by now.
    if (!::IsWindow(m_hWnd))
        return;
    const HTREEITEM hItem = HitTest(point);
    if (!hItem)
        return;
    // The menu's delete commands act on the selected item, so the clicked one has to be selected
    // first.
    SelectItem(hItem);
    ShowItemMenu(hItem);
}

void CFormulaTree::ShowItemMenu(HTREEITEM hItem)
{
    bool bCommon = false;
    // Bit i keeps the menu entry at position i: a value of 0x5 keeps positions 0 and 2 and deletes
    // the others. Zero means there is no menu for the item.
    const DWORD entries = GetMenuEntries(hItem, bCommon);
    if (!entries)
        return;
    CKivMenu menu;
    if (!menu.LoadMenu(kTreeMenuId))
        return;
    CMenu* pPopup = menu.GetSubMenu(0);
    if (!pPopup)
        return;
    // From the bottom, so that the positions above stay where they are.
    for (int i = kTreeMenuPositions - 1; i >= 0; --i) {
        if (!(entries & (1u << i)))
            pPopup->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
    }
    // The range consists of the one command, so it gets the radio mark without affecting other
    // entries.
    if (bCommon)
        pPopup->CheckMenuRadioItem(kCmdCommonFormula, kCmdCommonFormula, kCmdCommonFormula, MF_BYCOMMAND);
    POINT pt = {};
    ::GetCursorPos(&pt);
    CKivMenu::TrackMenu(*pPopup, TPM_RIGHTBUTTON, pt.x, pt.y, m_hWnd);
}

BOOL CFormulaTree::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nId = LOWORD(wParam);
    switch (nId) {
    case kCmdNewGroup:
        AskAndNewGroup();
        return TRUE;
    case kCmdDeleteFormula:
    case kCmdDeleteGroup:
        AskAndDelete(nId);
        return TRUE;
    case kCmdDeleteUnion: {
        // Only with the tab control and the dialog that holds it.
        const HWND hTab = ::GetParent(m_hWnd);
        if (hTab && ::GetParent(hTab))
            DeleteUnion(GetSelectedItem());
        return TRUE;
    }
    default:
        // The core gets the remaining commands; what it does not know goes to the base class.
        if (RunCommand(nId))
            return TRUE;
        return CTreeCtrl::OnCommand(wParam, lParam);
    }
}

void CFormulaTree::AskAndNewGroup()
{
    CString name("新组");
    if (AskTreeName("新建公式组", "请输入公式组名", name))
        NewGroup(name);
}

void CFormulaTree::AskAndDelete(UINT nId)
{
    const HTREEITEM hItem = GetSelectedItem();
    if (!hItem)
        return;
    // Decides both the wording of the question and the kind of deletion: an item in the bin is
    // deleted with false, that is for good, any other with true.
    const bool bInBin = IsInRecycleBin(hItem);
    if (AskYesNo(DeleteQuestionText(nId == kCmdDeleteGroup, GetItemText(hItem), bInBin)) != IDYES)
        return;
    // The embedded trees show copies of the manager's items, so they are refreshed after a
    // deletion that succeeded.
    if (CFormulaTreeCore::DeleteItem(hItem, !bInBin)) {
        if (CFormulaManagerBase* pManager = GetFormulaManager())
            pManager->RefreshEmbeddedTrees(kCopyFromPage);
    }
}

// --- mouse and dragging -------------------------------------------------------------------

void CFormulaTree::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (m_mode == kTreeModeCheck) {
        UINT nHit = 0;
        const HTREEITEM hItem = HitTest(point, &nHit);
        RECT rc = {};
        // The check box is taken to lie 32 to 16 pixels left of the text, whose rectangle is
        // measured without the icon. With the text at 60, x from 28 to 43 toggles the check; 44 to
        // 59 does not.
        if (hItem && GetItemRect(hItem, &rc, TRUE) && point.y >= rc.top && point.y < rc.bottom &&
            point.x >= rc.left - 32 && point.x < rc.left - 16) {
            ToggleCheck(hItem);
            return;
        }
        // The control never toggles a check by itself.
        if (nHit & TVHT_ONITEMSTATEICON)
            return;
    }
    Default();
    if (m_mode == kTreeModeCheck || !::IsWindow(m_hWnd))
        return;
    // In check mode the method has returned by now, so that tree starts no drags.
    const HTREEITEM hDragged = HitTest(point);
    if (!hDragged)
        return;
    // -1: the tree went during the drag, and nothing of it is touched.
    if (TrackDrag(point) != 1 || !::WindowFromPoint(m_ptDragEnd))
        return;
    // The drag ended outside the tree with a window under the mouse. The editor's popups treat
    // that like choosing the item; the other modes give it to the host.
    if (m_mode == kTreeModeFunctions || m_mode == kTreeModeFormulas) {
        SelectItem(hDragged);
        ChooseItem();
    } else {
        HandDraggedToHost(hDragged);
    }
}

// Runs its own message loop from the button press to the end of the drag. Returns 1 when the drag
// ended outside the tree's window, 0 for a plain click, a cancelled drag or a drop inside, which
// is carried out here, and -1 when the tree was destroyed meanwhile. After -1 the caller must not
// touch any member.
int CFormulaTree::TrackDrag(CPoint point)
{
    const HTREEITEM hDragged = HitTest(point);
    if (!hDragged)
        return 0;
    RECT rcText = {};
    GetItemRect(hDragged, &rcText, TRUE);
    const bool bMoves = m_mode == kTreeModeManager || m_mode == kTreeModeHost;
    // Where items can be moved, the press has to be on the text itself, and an item that carries
    // data but is not a formula cannot be dragged.
    if (bMoves && ((!IsFormulaItem(hDragged) && GetItemData(hDragged)) || !::PtInRect(&rcText, point)))
        return 0;
    HIMAGELIST hImage = bMoves ? CreateDragImage(hDragged) : nullptr;
    RECT rcWindow = {};
    GetWindowRect(&rcWindow);

    // Copied because m_hWnd cannot be read any more once the tree is destroyed inside the loop.
    const HWND hWnd = m_hWnd;
    bool bAlive = true;
    // A dispatched message can start another TrackDrag on the same tree. The outer flag is kept,
    // to be put back afterwards or cleared together with this one.
    bool* const pOuter = m_pDragAlive;
    m_pDragAlive = &bAlive;
    ::SetCapture(hWnd);
    bool bMoved = false, bOutside = false, bCancelled = false, bImageShown = false;
    HTREEITEM hHover = nullptr;
    POINT ptLast = point;
    m_ptDragEnd = point;
    ::ClientToScreen(hWnd, &m_ptDragEnd);
    MSG msg = {};
    // The loop also ends when another window takes the mouse capture.
    for (bool bLoop = true; bLoop && ::GetCapture() == hWnd;) {
        const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The quit belongs to whoever runs the outer loop; nothing is dropped.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            bCancelled = true;
            break;
        }
        if (got == -1)
            break;
        switch (msg.message) {
        case WM_KEYDOWN:
            if (msg.wParam == VK_ESCAPE) {
                // Only Escape is used here; other keys are dispatched as usual.
                bCancelled = true;
                bLoop = false;
            } else {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
            break;
        case WM_MOUSEMOVE: {
            if (msg.hwnd != hWnd) {
                ::DispatchMessageA(&msg);
                break;
            }
            // A button released without its message ends the drag.
            if (!(msg.wParam & MK_LBUTTON)) {
                bLoop = false;
                break;
            }
            const POINT pt = PointOf(msg.lParam);
            // Until the mouse has left the text this is still a click. Once bMoved is set, coming
            // back over the text does not undo it.
            if (!bMoved && ::PtInRect(&rcText, pt))
                break;
            bMoved = true;
            POINT ptScreen = pt;
            ::ClientToScreen(hWnd, &ptScreen);
            m_ptDragEnd = ptScreen;
            // Compared in screen coordinates with the window rectangle taken when the drag began.
            bOutside = !::PtInRect(&rcWindow, ptScreen);
            // The image appears with the first real movement, so a plain click shows none.
            if (hImage && !bImageShown) {
                ::ImageList_BeginDrag(hImage, 0, 0, 0);
                ::ImageList_DragEnter(hWnd, pt.x, pt.y);
                bImageShown = true;
            }
            ::SetCursor(bOutside ? DragCursor() : ::LoadCursor(nullptr, IDC_ARROW));
            if (!bOutside && bMoves) {
                if (bImageShown)
                    ::ImageList_DragMove(pt.x, pt.y);
                const HTREEITEM hUnder = HitTest(CPoint(pt.x, pt.y));
                // The drag image is hidden while the highlight changes and the tree scrolls,
                // because painting beneath a visible image leaves traces. It is shown again below.
                if (bImageShown)
                    ::ImageList_DragShowNolock(FALSE);
                hHover = hUnder;
                // Only a group is highlighted, yet hHover keeps whatever item is under the mouse,
                // and that is what DropDraggedItem receives.
                SelectDropTarget(IsGroupItem(hUnder) ? hUnder : nullptr);
                if (hUnder) {
                    // When the mouse moves down, the item after the one under it is brought into
                    // view, so the tree scrolls ahead of the mouse.
                    const HTREEITEM hNext = pt.y > ptLast.y ? GetNextVisibleItem(hUnder) : nullptr;
                    EnsureVisible(hNext ? hNext : GetFirstVisibleItem());
                }
                if (bImageShown)
                    ::ImageList_DragShowNolock(TRUE);
            }
            ptLast = pt;
            break;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
            // A right press ends the drag the way a release does: bCancelled stays false, so a
            // drop can still follow.
            bLoop = false;
            break;
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
            // A press while the tree holds the mouse (a click that never
            // became a drag) ends the drag with nothing done.
            bCancelled = true;
            bLoop = false;
            break;
        default:
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
            break;
        }
        // Tested after each dispatched message, before the loop condition or a new pass can use
        // the tree again.
        if (!bAlive)
            break;
    }
    // Only locals and global calls are used in this branch, since the object no longer exists. The
    // outer flag is cleared because an enclosing TrackDrag runs on the same tree.
    if (!bAlive) {
        // The tree was destroyed by a message the loop dispatched.
        if (pOuter)
            *pOuter = false;
        if (::GetCapture() == hWnd)
            ::ReleaseCapture();
        if (bImageShown)
            ::ImageList_EndDrag();
        if (hImage)
            ::ImageList_Destroy(hImage);
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        return -1;
    }
    m_pDragAlive = pOuter;
    if (::GetCapture() == hWnd)
        ::ReleaseCapture();
    // Leaving comes before ending: DragLeave unlocks the window that DragEnter locked for drawing.
    if (bImageShown) {
        ::ImageList_DragLeave(hWnd);
        ::ImageList_EndDrag();
    }
    if (hImage)
        ::ImageList_Destroy(hImage);
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    SelectDropTarget(nullptr);
    if (bCancelled || !bMoved)
        return 0;
    if (bOutside)
        return 1;
    // hHover is the last item seen inside the tree and is null over empty space. Of the possible
    // results only Refused gives a sound.
    if (bMoves && DropDraggedItem(hDragged, hHover) == TreeDropResult::Refused)
        ::MessageBeep(MB_OK);
    return 0;
}

void CFormulaTree::OnMouseMove(UINT nFlags, CPoint point)
{
    Default();
    if (m_mode == kTreeModeHost && IsWindowVisible())
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

HCURSOR CFormulaTree::DragCursor()
{
    // Loaded once and kept; a cursor from LoadCursor is shared and needs no destroying. If the
    // resource is not found, the system's "no" cursor stands in and the next call tries again.
    static HCURSOR hCursor = nullptr;
    if (!hCursor)
        hCursor = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDC_DRAG_OUTSIDE));
    return hCursor ? hCursor : ::LoadCursor(nullptr, IDC_NO);
}

// --- the OLE drop target ------------------------------------------------------------------

namespace {

// Whether the thread already lives in a single-threaded apartment, asked
// without starting one (the host's thread is the host's to set up).
bool ThreadHasApartment()
{
    typedef HRESULT(WINAPI * PFN_GET_APARTMENT)(APTTYPE*, APTTYPEQUALIFIER*);
    // GetModuleHandle does not load anything: if ole32 is not in the process, the thread cannot
    // have an apartment and the answer is false.
    const HMODULE hOle = ::GetModuleHandleA("ole32.dll");
    const auto pfn =
        hOle ? reinterpret_cast<PFN_GET_APARTMENT>(reinterpret_cast<void*>(::GetProcAddress(hOle, "CoGetApartmentType"))) : nullptr;
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    // Only single-threaded apartments count, because OLE drag and drop requires one; a
    // multithreaded one gives false.
    return pfn && SUCCEEDED(pfn(&type, &qualifier)) && (type == APTTYPE_STA || type == APTTYPE_MAINSTA);
}

}  // namespace

bool CFormulaDropTarget::Register(HWND hWnd)
{
    // Only where the thread has OLE already; the registration itself fails
    // where only COM was started.
    if (m_hRegistered || !hWnd || !ThreadHasApartment() || FAILED(::RegisterDragDrop(hWnd, this)))
        return false;
    // Revoke works with this stored handle and clears it, so its second call, from the destructor
    // after OnDestroy, does nothing.
    m_hRegistered = hWnd;
    return true;
}

void CFormulaDropTarget::Revoke()
{
    if (m_hRegistered)
        ::RevokeDragDrop(m_hRegistered);
    m_hRegistered = nullptr;
}

HRESULT CFormulaDropTarget::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
        *ppv = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT CFormulaDropTarget::DragEnter(IDataObject*, DWORD grfKeyState, POINTL, DWORD* pdwEffect)
{
    // The effect shown depends on Shift alone; the data object is not examined.
    if (pdwEffect)
        *pdwEffect = (grfKeyState & MK_SHIFT) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    return S_OK;
}

HRESULT CFormulaDropTarget::DragOver(DWORD grfKeyState, POINTL ptl, DWORD* pdwEffect)
{
    if (pdwEffect)
        *pdwEffect = (grfKeyState & MK_SHIFT) ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
    if (!m_tree.GetSafeHwnd())
        return S_OK;
    POINT pt = {ptl.x, ptl.y};
    ::ScreenToClient(m_tree.GetSafeHwnd(), &pt);
    // The item under the mouse is opened and highlighted, and Drop later takes the highlighted
    // item as its target. Over empty space the previous highlight stays.
    if (const HTREEITEM hItem = m_tree.HitTest(CPoint(pt.x, pt.y))) {
        m_tree.Expand(hItem, TVE_EXPAND);
        m_tree.SelectDropTarget(hItem);
    }
    RECT rc = {};
    ::GetClientRect(m_tree.GetSafeHwnd(), &rc);
    constexpr int kEdge = 10;
    // The mouse within 10 pixels of an edge scrolls one line per call: in a client area 200 high,
    // y from 190 on scrolls down and y below 10 scrolls up. The horizontal test is separate, so a
    // corner scrolls both ways.
    if (pt.y >= rc.bottom - kEdge)
        m_tree.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    else if (pt.y < rc.top + kEdge)
        m_tree.SendMessage(WM_VSCROLL, SB_LINEUP, 0);
    if (pt.x >= rc.right - kEdge)
        m_tree.SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
    else if (pt.x < rc.left + kEdge)
        m_tree.SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
    return S_OK;
}

HRESULT CFormulaDropTarget::DragLeave()
{
    // The drag has left without a drop, so the highlight from DragOver has to be removed here.
    if (m_tree.GetSafeHwnd())
        m_tree.SelectDropTarget(nullptr);
    return S_OK;
}

HRESULT CFormulaDropTarget::Drop(IDataObject*, DWORD, POINTL, DWORD* pdwEffect)
{
    // The dragged data itself is never read: only a drag from a formula
    // tree could be taken, and none is ever recorded as the source.
    bool bDone = false;
    if (m_tree.GetSafeHwnd()) {
        // The target is the item highlighted by the last DragOver, so the highlight may be cleared
        // only after this call.
        bDone = m_tree.DropFromTree(m_pSourceTree, m_tree.GetDropHilightItem());
        if (bDone)
            m_hLastDropped = m_tree.GetSelectedItem();
        m_tree.SelectDropTarget(nullptr);
    }
    // Tells the drag's source what was done; a drop that was not carried out is reported as no
    // effect.
    if (pdwEffect)
        *pdwEffect = bDone ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
    return S_OK;
}
