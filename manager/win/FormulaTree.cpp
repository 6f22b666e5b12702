#include "manager/win/FormulaTree.h"

#include "formula/SystemSeam.h"
#include "framework/win/MessageBox.h"
#include "manager/FormulaManagerCore.h"
#include "shell/base/HostLink.h"
#include "shell/win/GlobalDrawData.h"

namespace {

// Colour group of the trees in the colour scheme.
constexpr int kTreeColourGroup = 6;

}  // namespace

// --- the item store over the control --------------------------------------------------------

HTREEITEM CTreeCtrlItemStore::Insert(HTREEITEM hParent, HTREEITEM hAfter, LPCSTR text, int nImage, int nSelectedImage,
                                     DWORD_PTR data)
{
    if (!IsAlive())
        return nullptr;
    TVINSERTSTRUCTA tvis = {};
    tvis.hParent = hParent ? hParent : TVI_ROOT;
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
    if (IsAlive())
        m_ctrl.SelectItem(h);
}

void CTreeCtrlItemStore::SelectDropTarget(HTREEITEM h)
{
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

CFormulaTree::CFormulaTree(LPCSTR name) : CFormulaTreeCore(name), m_items(*this) { SetStore(&m_items); }

CFormulaTree::~CFormulaTree() { FreeNodes(); }

int CFormulaTree::OnCreate(LPCREATESTRUCTA lpCreateStruct)
{
    if (CTreeCtrl::OnCreate(lpCreateStruct) == -1)
        return -1;
    // A parent of a wide class (a tab control) gets wide notifications by
    // default; the handlers here read the narrow ones.
    SendMessage(TVM_SETUNICODEFORMAT, FALSE, 0);
    if (GetStyle() & TVS_CHECKBOXES)
        m_mode = kTreeModeCheck;
    SetBkColor(g_GlobalDrawData.m_groups[kTreeColourGroup].m_clrBack);
    return 0;
}

void CFormulaTree::OnDestroy()
{
    CTreeCtrl::OnDestroy();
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
    case TVN_BEGINLABELEDITA:
        // The control's own edit becomes a CKivEdit for as long as it lives.
        if (m_labelEdit.GetSafeHwnd())
            m_labelEdit.UnsubclassWindow();
        if (HWND hEdit = GetEditControl())
            m_labelEdit.SubclassWindow(hEdit);
        *pResult = m_mode == kTreeModeManager ? 0 : 1;
        return TRUE;
    case TVN_ENDLABELEDITA:
        if (m_labelEdit.GetSafeHwnd())
            m_labelEdit.UnsubclassWindow();
        *pResult = 0;
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CFormulaTree::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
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
    if ((nChar == VK_LEFT || nChar == VK_RIGHT) && (::GetKeyState(VK_CONTROL) & 0x8000)) {
        if (CFormulaManagerBase* pManager = GetFormulaManager())
            if (pManager->SwitchTab(nChar))
                return;
    }
    if (nChar == VK_RETURN) {
        if (m_mode == kTreeModeHost)
            HandItemToHost(GetSelectedItem());
        else
            ChooseItem();
        return;
    }
    Default();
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
