/*
 * Sets up a report list and manages the optional wrapper around its header. A list created by code
 * is initialised in OnCreate, while one bound to a template control relies on its dialog calling
 * InitList. The header wrapper is allocated in SubclassHeader, owned by the list, and released in
 * OnDestroy while the header window still exists.
 */
#include "shell/win/ReportListCtrl.h"

#include <commctrl.h>

#include "resources/ReportListIds.h"
#include "shell/win/GlobalDrawData.h"
#include "shell/win/LinkHeaderCtrl.h"

IMPLEMENT_DYNAMIC(CReportListCtrl, CListCtrl)

namespace {

// The colour group of lists in the scheme.
constexpr int kListColourGroup = 7;

}  // namespace

CReportListCtrl::CReportListCtrl() noexcept : m_pHeader(nullptr) {}

CReportListCtrl::~CReportListCtrl()
{
    delete m_pHeader;
    m_pHeader = nullptr;
}

void CReportListCtrl::InitList()
{
    // The image list handle doubles as the "done" mark; if loading the bitmap fails, a later call
    // tries again.
    if (m_images.GetSafeHandle() || !GetSafeHwnd())
        return;
    if (m_images.Create(IDB_REPORT_LIST_IMAGES, 16, 0, RGB(0x00, 0x80, 0x80)))
        SetImageList(&m_images, LVSIL_SMALL);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
}

BOOL CReportListCtrl::SubclassHeader(CWnd* pOwner)
{
    if (m_pHeader || !GetSafeHwnd())
        return FALSE;
    const HWND hHeader = GetHeaderCtrl();
    if (!hHeader)
        return FALSE;
    // pOwner only selects the menu mode and is not stored.
    auto* pHeader = new CLinkHeaderCtrl(pOwner ? CLinkHeaderCtrl::kModeLinkage : CLinkHeaderCtrl::kModeColumnMenu);
    if (!pHeader->SubclassWindow(hHeader)) {
        // The native header stays in use, and a later call may try again.
        delete pHeader;
        return FALSE;
    }
    m_pHeader = pHeader;
    return TRUE;
}

int CReportListCtrl::OnCreate(LPCREATESTRUCTA lpCreateStruct)
{
    if (CListCtrl::OnCreate(lpCreateStruct) == -1)
        return -1;
    InitList();
    SetBkColor(g_GlobalDrawData.Group(kListColourGroup).m_clrBack);
    return 0;
}

void CReportListCtrl::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // The mark is -1 when no row has it, and then the parent is not told.
    const int nRow = GetSelectionMark();
    const HWND hParent = ::GetParent(m_hWnd);
    if (nRow >= 0 && hParent)
        ::SendMessageA(hParent, WM_REPORT_ITEM_ACTIVATED, 0, static_cast<LPARAM>(GetItemData(nRow)));
    // The parent may have destroyed the list.
    if (GetSafeHwnd())
        CListCtrl::OnLButtonDblClk(nFlags, point);
}

void CReportListCtrl::OnDestroy()
{
    CListCtrl::OnDestroy();
    if (m_pHeader) {
        // The header is a child and outlives its parent's WM_DESTROY for a moment. It must get its
        // own window procedure back before the wrapper is deleted, or its last messages would
        // reach a freed object.
        if (m_pHeader->GetSafeHwnd())
            m_pHeader->UnsubclassWindow();
        delete m_pHeader;
        m_pHeader = nullptr;
    }
}
