/*
 * Places a tab strip above an embedded formula tree and refills the tree when another tab is
 * picked. MakeTabsAndTree builds both parts, PlaceTree fits the tree below the tabs, and a tab
 * change is translated into copy flags for Fill, which rebuilds the tree from the formula manager.
 * The tree's nodes and window belong to this control and go with it.
 */
#include "manager/win/FormulaTabCtrl.h"

#include <commctrl.h>

#include "manager/FormulaManagerCore.h"
#include "manager/FormulaTabCore.h"

IMPLEMENT_DYNAMIC(CFormulaTabCtrl, CKivTabCtrl)

namespace {

// The tree image list of the manager: the one its pages show.
HIMAGELIST ManagerTreeImages(const CFormulaManagerBase& manager)
{
    // The first page that is a live tree control with an image list wins; the cast skips pages of
    // other kinds.
    for (int i = 0; i < manager.GetPageCount(); ++i) {
        auto* pPage = dynamic_cast<CTreeCtrl*>(manager.GetPageAt(i));
        if (pPage && pPage->GetSafeHwnd())
            if (HIMAGELIST h = reinterpret_cast<HIMAGELIST>(
                    ::SendMessageA(pPage->GetSafeHwnd(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0)))
                return h;
    }
    return nullptr;
}

}  // namespace

CFormulaTabCtrl::CFormulaTabCtrl() : m_tree("") {}

CFormulaTabCtrl::~CFormulaTabCtrl()
{
    if (m_tree.GetSafeHwnd())
        m_tree.DestroyWindow();
}

CFormulaTree* CFormulaTabCtrl::GetTree() { return m_tree.GetSafeHwnd() ? &m_tree : nullptr; }

bool CFormulaTabCtrl::MakeTabsAndTree()
{
    for (int i = 0; i < kFormulaTabViewCount; ++i)
        InsertItem(i, kTabTexts[i]);
    const DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                          TVS_SHOWSELALWAYS;
    // The rectangle is empty because PlaceTree sets the real one once the control's size is known.
    if (!m_tree.Create(dwStyle, RECT{0, 0, 0, 0}, this, kFormulaTabTreeId))
        return false;
    m_tree.m_mode = kTreeModeTab;
    return true;
}

int CFormulaTabCtrl::OnCreate(LPCREATESTRUCTA lpCreateStruct)
{
    if (CKivTabCtrl::OnCreate(lpCreateStruct) == -1)
        return -1;
    MakeTabsAndTree();
    return 0;
}

void CFormulaTabCtrl::PreSubclassWindow()
{
    CKivTabCtrl::PreSubclassWindow();
    // A window that exists already may get no further WM_SIZE, so the tree is placed at once;
    // after OnCreate the size message does it.
    if (MakeTabsAndTree())
        PlaceTree();
}

void CFormulaTabCtrl::PlaceTree()
{
    if (!m_tree.GetSafeHwnd())
        return;
    RECT client;
    GetClientRect(&client);
    RECT tab = {0, 0, 0, 0};
    GetItemRect(0, &tab);
    // The tree starts one pixel above the tab's bottom edge so that the two borders overlap. With
    // a tab bottom of 22 and a client height of 300 it lies at 21 and is 279 high.
    m_tree.MoveWindow(client.left, tab.bottom - 1, client.right - client.left, client.bottom - (tab.bottom - 1));
}

void CFormulaTabCtrl::OnSize(UINT nType, int cx, int cy)
{
    Default();
    // A zero size keeps the last placement.
    if (cx != 0 && cy != 0)
        PlaceTree();
}

void CFormulaTabCtrl::OnDestroy()
{
    // A parent gets WM_DESTROY before its children, so the tree still has its window here.
    m_tree.FreeNodes();
    CKivTabCtrl::OnDestroy();
}

BOOL CFormulaTabCtrl::OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult)
{
    if (pNMHDR->code != static_cast<UINT>(TCN_SELCHANGE))
        return CKivTabCtrl::OnReflectedNotify(pNMHDR, pResult);
    DWORD flags = 0;
    // A tab index without flags leaves the tree as it is.
    if (FormulaTabFillFlags(GetCurSel(), flags))
        Fill(flags);
    *pResult = 0;
    return TRUE;
}

BOOL CFormulaTabCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // What the tree did not take itself (clicks, keys, selection changing,
    // focus) stays here: the tab class would pass it on to the dialog.
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader && m_tree.GetSafeHwnd() && pHeader->hwndFrom == m_tree.GetSafeHwnd()) {
        *pResult = 0;
        return TRUE;
    }
    return CKivTabCtrl::OnNotify(wParam, lParam, pResult);
}

void CFormulaTabCtrl::Fill(DWORD flags)
{
    CFormulaManagerBase* pManager = GetFormulaManager();
    if (!m_tree.GetSafeHwnd() || !pManager)
        return;
    // Must be read before ClearTree removes the items that hold them.
    const FormulaTabRoots roots = TakeFormulaTabRoots(m_tree);
    m_tree.ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    // The image list is borrowed: a tree control does not destroy a list set this way.
    if (HIMAGELIST hImages = ManagerTreeImages(*pManager))
        ::SendMessageA(m_tree.GetSafeHwnd(), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(hImages));
    // Null when the manager is not a window; the tree's SendToOwner then returns 0.
    m_tree.m_owner = dynamic_cast<CWnd*>(pManager);
    m_tree.ClearTree();
    RebuildFormulaTabTree(m_tree, *pManager, roots, flags);
}
