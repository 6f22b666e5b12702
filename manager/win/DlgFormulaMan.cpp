/*
 * Runs the formula manager window: a tab control with one formula tree per type, its buttons, and
 * the launcher that opens the other dialogs on request codes. OnInitDialog installs the
 * allocators, performs the host handshake, prepares the shared image lists and creates the pages;
 * GetPage then gives the handlers their tree. The auxiliary dialogs, image lists and open mode are
 * globals of the module, while the pages, embedded trees and keyboard wizard belong to the manager
 * object. Closing has a fixed order: NotifyPagesClose stores the group files, then ReleaseData
 * empties the formula maps, then the window goes. CCallGuard and PostNcDestroy together delay the
 * object's deletion while a manager call is still running.
 */
#include "manager/win/DlgFormulaMan.h"

#include <commctrl.h>

#include <cstring>

#include "builtins/BuiltinTable.h"
#include "formula/Allocators.h"
#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/SystemSeam.h"
#include "framework/win/App.h"
#include "framework/win/TreeCtrl.h"
#include "manager/win/DlgFormulaEdit.h"
#include "manager/win/DlgInputName.h"
#include "manager/win/ManagerDialogs.h"
#include "module/ExpressRouting.h"
#include "shell/HostHandshake.h"
#include "shell/base/RunLog.h"
#include "shell/win/KeyWizardList.h"
#include "shell/win/WndKeyboard.h"

IMPLEMENT_DYNAMIC(CDlgFormulaMan, CKivBaseDialog)

const FormulaTabInfo kFormulaTabs[kFormulaTabCount] = {
    {"技术指标", 1},
    {"交易系统", 4},
    {"条件选股", 2},
    {"五彩Ｋ线", 8},
};

namespace {

CDlgFormulaMan* g_pFormulaMan = nullptr;
int g_nOpenMode = 0;

// The image lists live as long as the module.
CImageList* g_pTabImages = nullptr;
// Besides holding the images this pointer marks the first manager: OnInitDialog takes null to mean
// that no manager has been set up before.
CImageList* g_pStateImages = nullptr;
CImageList* g_pOwnTreeImages = nullptr;

// The host's allocator pair as the first handshake installed it: later
// managers install the defaults first and then this pair again, so that
// nothing is allocated with one pair and freed with the other.
PFN_ALLOC_BY_KIND g_pfnHostAlloc = nullptr;
PFN_FREE_BY_KIND g_pfnHostFree = nullptr;

// Calls of the manager that are running (they may run nested loops), and a
// manager whose window went meanwhile and that waits for the last of them.
int g_nCallDepth = 0;
// Set by PostNcDestroy and consumed by the last CCallGuard to end, which deletes the object.
CDlgFormulaMan* g_pPendingDelete = nullptr;

// The auxiliary dialogs and the launcher's singletons.
CKivBaseDialog* g_pUsageDialog = nullptr;
CKivBaseDialog* g_pParamDialog = nullptr;
CKivBaseDialog* g_pAlarmManager = nullptr;
CKivBaseDialog* g_pBlockAnalysis = nullptr;

// A launcher dialog run modal: in the request's slot while its loop runs,
// deleted afterwards (also when its loop throws).
INT_PTR RunLauncherModal(CKivBaseDialog* pDialog, void** ppSlot)
{
    // Null from a factory means that there is nothing to run. The result is 0 in both cases, so
    // the caller learns nothing of how the dialog was closed.
    if (!pDialog)
        return 0;
    struct SlotGuard {
        CKivBaseDialog* p;
        void** pp;
        ~SlotGuard()
        {
            // The slot is cleared before the delete, so whoever reads it never finds a pointer to
            // a deleted dialog.
            if (pp)
                *pp = nullptr;
            delete p;
        }
    } guard{pDialog, ppSlot};
    if (ppSlot)
        *ppSlot = pDialog;
    pDialog->DoModal();
    return 0;
}

// The slot of a request whose object word is the slot's address.
void** RequestSlot(const OpenExpressRequest* pRequest)
{
    // This reading of data2 fits only some request codes; for others the same word is a formula, a
    // window or a path, so call it just for requests that pass a slot.
    return pRequest ? static_cast<void**>(pRequest->data2) : nullptr;
}

void HideIfVisible(CKivBaseDialog* pDialog)
{
    if (pDialog && pDialog->GetSafeHwnd() && ::IsWindowVisible(pDialog->GetSafeHwnd()))
        pDialog->ShowDialog(0);
}

// Stops the dialog's loop, destroys its window and deletes it.
void DestroyAuxDialog(CKivBaseDialog*& rpDialog)
{
    // The global is cleared before the teardown starts, so code that runs from the window's last
    // messages sees no dialog instead of one half destroyed.
    CKivBaseDialog* p = rpDialog;
    rpDialog = nullptr;
    if (!p)
        return;
    if (p->GetSafeHwnd())
        p->StopModalLoop(0);
    // The handle is asked for again because stopping the loop may already have taken the window
    // away.
    if (p->GetSafeHwnd())
        p->DestroyWindow();
    delete p;
}

void ReportFailure(int nLine, LPCSTR lpszWhat) noexcept
{
    WriteFailureReport(kLogModuleManager, "DlgFormulaMan", nLine, lpszWhat);
}

HWND HostWindow() noexcept { return GetHostMainWindow(); }

}  // namespace

CDlgFormulaMan* GetFormulaManDialog() noexcept { return g_pFormulaMan; }
CDlgFormulaMan** FormulaManSlot() noexcept { return &g_pFormulaMan; }
int GetOpenMode() noexcept { return g_nOpenMode; }
void SetOpenMode(int nMode) noexcept { g_nOpenMode = nMode; }

int TabOfFormulaType(int nType) noexcept
{
    // This is the inverse of kFormulaTabs and must change with it: type 4 stands at index 1 and
    // type 2 at index 2. Only single type values match, so a combination such as 5 gives -1.
    switch (nType) {
    case 1: return 0;
    case 4: return 1;
    case 2: return 2;
    case 8: return 3;
    default: return -1;
    }
}

void ActivateManagerOrHost(CWnd* pCaller)
{
    CDlgFormulaMan* pMan = g_pFormulaMan;
    // The caller is left out so that a manager which is just hiding itself passes the activation
    // to the host and not back to itself.
    if (pMan && pMan != pCaller && pMan->GetSafeHwnd() && ::IsWindowVisible(pMan->GetSafeHwnd())) {
        ::SetActiveWindow(pMan->GetSafeHwnd());
        return;
    }
    if (HostWindow() && ::IsWindow(HostWindow()))
        ::SetActiveWindow(HostWindow());
}

CFormulaTree* CreateFormulaPage(CDlgFormulaMan* pManager, CWnd* pParent, int nTab)
{
    // An index outside the table gives null. On success the caller owns the tree; CreatePages puts
    // it into m_pages, from which the destructor deletes it.
    if (nTab < 0 || nTab >= kFormulaTabCount)
        return nullptr;
    const FormulaTabInfo& tab = kFormulaTabs[nTab];
    auto* pTree = new CFormulaTree(tab.caption);
    pTree->m_mode = kTreeModeManager;
    const DWORD dwStyle = WS_CHILD | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                          TVS_EDITLABELS | TVS_SHOWSELALWAYS;
    // The page starts empty in size and without WS_VISIBLE; RecalcLayout gives it the display area
    // of the tab control and ShowPage makes it visible.
    RECT rc = {0, 0, 0, 0};
    if (!pTree->Create(dwStyle, rc, pParent, IDC_FM_FIRST_PAGE + nTab)) {
        delete pTree;
        return nullptr;
    }
    pTree->ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    // The images and the owner are set before Reload, so the tree is complete when its items
    // arrive.
    if (pManager)
        pManager->AttachTreeImages(pTree);
    pTree->Reload(tab.caption, tab.type);
    return pTree;
}

// ---- image lists ----------------------------------------------------------------------------

CImageList* CDlgFormulaMan::TabImages() { return g_pTabImages; }
CImageList* CDlgFormulaMan::StateImages() { return g_pStateImages; }
HIMAGELIST CDlgFormulaMan::TreeImages()
{
    // The host's list is asked for at each call and takes precedence; the module's own list serves
    // only when the host has none, and null is returned when neither exists.
    if (void* pHost = GetHostImageList())
        return static_cast<CImageList*>(pHost)->GetSafeHandle();
    return g_pOwnTreeImages ? g_pOwnTreeImages->GetSafeHandle() : nullptr;
}

void CDlgFormulaMan::AttachTreeImages(CFormulaTree* pTree)
{
    if (!pTree)
        return;
    // Images need a window to be sent to, but the owner is set even for a tree that has none yet.
    if (pTree->GetSafeHwnd()) {
        if (HIMAGELIST hImages = TreeImages())
            ::SendMessageA(pTree->GetSafeHwnd(), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(hImages));
        if (CImageList* pState = StateImages())
            ::SendMessageA(pTree->GetSafeHwnd(), TVM_SETIMAGELIST, TVSIL_STATE,
                           reinterpret_cast<LPARAM>(pState->GetSafeHandle()));
    }
    pTree->m_owner = this;
}

// ---- guarded calls --------------------------------------------------------------------------

CDlgFormulaMan::CCallGuard::CCallGuard(CDlgFormulaMan* p) noexcept : m_p(p) { ++g_nCallDepth; }

CDlgFormulaMan::CCallGuard::~CCallGuard()
{
    // Only the outermost guard deletes: with two nested calls the depth goes from 2 to 1 and
    // nothing happens, then from 1 to 0 and the waiting manager goes. After its guard has ended, a
    // caller must not use the manager any more.
    if (--g_nCallDepth == 0 && g_pPendingDelete) {
        CDlgFormulaMan* p = g_pPendingDelete;
        g_pPendingDelete = nullptr;
        delete p;
    }
}

// ---- the dialog -----------------------------------------------------------------------------

CDlgFormulaMan::CDlgFormulaMan(CWnd* pParent, CDlgFormulaMan** ppOwnerSlot)
    : CKivBaseDialog(IDD_FORMULA_MAN, pParent), m_flags(0), m_embeddedTrees(10), m_nCallDepth(0),
      m_bDeletePending(false), m_pKeyboard(nullptr)
{
    // The base class keeps the owner's pointer variable under its own type. PostNcDestroy clears
    // that variable when the deletion is delayed, so it has to outlive the window.
    m_ppOwnerSlot = reinterpret_cast<CKivBaseDialog**>(ppOwnerSlot);
    SetFormulaManager(this);
}

CDlgFormulaMan::~CDlgFormulaMan()
{
    try {
        // ReleaseData may have run before, from OnCancel or OnDestroy. A further call is harmless
        // to the dialogs, wizard and embedded trees, since their pointers were cleared or removed
        // the first time.
        ReleaseData();
        for (INT_PTR i = 0; i < m_pages.GetSize(); ++i) {
            CFormulaTree* pPage = GetPage(static_cast<int>(i));
            if (pPage && pPage->GetSafeHwnd())
                pPage->DestroyWindow();
            delete pPage;
        }
        m_pages.RemoveAll();
    } catch (...) {
        ReportFailure(__LINE__, "~CDlgFormulaMan 异常退出!");
    }
    // Both registrations are withdrawn only when they still name this object, so deleting an old
    // manager does not unregister a newer one.
    if (g_pFormulaMan == this)
        g_pFormulaMan = nullptr;
    if (GetFormulaManager() == this)
        SetFormulaManager(nullptr);
}

CExprNameMap* CDlgFormulaMan::AttachHost(HWND hWnd)
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::AttachHost(hWnd);
}

BOOL CDlgFormulaMan::CreatePopupOrChild(HWND hParent, bool bPopup)
{
    HINSTANCE hInst = AfxGetResourceHandle();
    HRSRC hRes = ::FindResourceA(hInst, MAKEINTRESOURCEA(IDD_FORMULA_MAN), reinterpret_cast<LPCSTR>(RT_DIALOG));
    HGLOBAL hData = hRes ? ::LoadResource(hInst, hRes) : nullptr;
    const void* pData = hData ? ::LockResource(hData) : nullptr;
    const DWORD nSize = hRes ? ::SizeofResource(hInst, hRes) : 0;
    // At least 16 bytes are needed because the style of an extended template occupies bytes 12 to
    // 15.
    if (!pData || nSize < 16)
        return FALSE;
    // The resource is read-only memory, so the style is changed in a copy. The copy has to live
    // until CreateIndirect returns.
    CByteArray copy;
    copy.SetSize(nSize);
    std::memcpy(copy.GetData(), pData, nSize);
    // An extended template has its style word at byte 12, a plain one at 0.
    const bool bExtended = reinterpret_cast<const WORD*>(pData)[1] == 0xFFFF;
    DWORD* pStyle = reinterpret_cast<DWORD*>(copy.GetData() + (bExtended ? 12 : 0));
    // The low 16 bits of the style are kept and the WS_ bits above them replaced. For example,
    // DS_SETFONT is 0x40: losing it would make the system read the template without its font
    // fields and misplace everything that follows.
    const DWORD dwDialogBits = *pStyle & 0xFFFF;  // DS_ bits: the font record depends on them
    *pStyle = (bPopup ? (WS_POPUP | WS_OVERLAPPEDWINDOW) : WS_CHILD) | dwDialogBits;
    return CreateIndirect(reinterpret_cast<LPCDLGTEMPLATEA>(copy.GetData()), hParent, hInst);
}

bool CDlgFormulaMan::CreatePages()
{
    for (int i = 0; i < kFormulaTabCount; ++i) {
        // The tab index is also the image index, the index in m_pages and the offset of the page's
        // control id, so the order of kFormulaTabs fixes all of them.
        m_tab.InsertItem(i, kFormulaTabs[i].caption, i);
        CFormulaTree* pPage = CreateFormulaPage(this, &m_tab, i);
        // Pages made before the failure stay in m_pages and are deleted by the destructor.
        if (!pPage)
            return false;
        m_pages.Add(pPage);
    }
    m_tab.SetCurSel(0);
    return true;
}

BOOL CDlgFormulaMan::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    // The defaults go in before AttachHost, so that the comparison after the handshake can tell
    // whether the host has installed a pair of its own.
    SetAllocatorPair(&AllocByKind, &FreeByKind);
    SetFormulaPasswordPrompt(&PromptFormulaPassword);
    SetTreeNamePrompt(&PromptTreeName);
    SetWindowText("公式管理");
    m_tab.SubclassDlgItem(IDC_FM_TAB, this);

    // This must be read before the list is created two lines on; the later first-time steps all
    // rely on the saved answer.
    const bool bFirst = g_pStateImages == nullptr;
    if (bFirst) {
        g_pStateImages = new CImageList;
        g_pStateImages->Create(IDB_FM_STATE_IMAGES, 16, 1, RGB(255, 0, 0));
    }
    // The handshake runs again when an earlier manager of mode 1 deleted the
    // maps; the built-ins come back into a function map that was emptied.
    AttachHost(nullptr);
    if (bFirst) {
        // A pointer that still equals the default is stored as null. Later managers restore the
        // pair only when both halves came from the host, so the two are never mixed.
        g_pfnHostAlloc = (g_pfnAllocByKind != &AllocByKind) ? g_pfnAllocByKind : nullptr;
        g_pfnHostFree = (g_pfnFreeByKind != &FreeByKind) ? g_pfnFreeByKind : nullptr;
    } else if (g_pfnHostAlloc && g_pfnHostFree) {
        SetAllocatorPair(g_pfnHostAlloc, g_pfnHostFree);
    }
    // An empty map is filled again because ReleaseData empties it together with the other two; a
    // map that still has entries is left alone.
    if (CExprNameMap* pFunc = GetHostFuncMap(); pFunc && pFunc->IsEmpty())
        RegisterBuiltinFunctions(&pFunc);
    if (bFirst && !GetHostImageList()) {
        g_pOwnTreeImages = new CImageList;
        g_pOwnTreeImages->Create(IDB_FM_TREE_IMAGES, 16, 1, RGB(0x00, 0x80, 0x80));
    }
    if (bFirst) {
        g_pTabImages = new CImageList;
        g_pTabImages->Create(IDB_FM_TAB_IMAGES, 16, 1, RGB(255, 0, 0));
    }
    // The images are attached before CreatePages inserts the tabs that refer to them by index.
    m_tab.SetImageList(g_pTabImages);
    if (!CreatePages())
        return FALSE;
    RecalcLayout();
    if (!GetPage())
        ::SetFocus(nullptr);
    return TRUE;
}

CFormulaTree* CDlgFormulaMan::GetPage(int nTab) const
{
    // A negative index means the current tab, so GetPage(-1) can return a real page. Without a tab
    // window GetCurrentTab gives -1 as well, and the range check below then returns null.
    if (nTab < 0)
        nTab = GetCurrentTab();
    if (nTab < 0 || nTab >= m_pages.GetSize())
        return nullptr;
    return static_cast<CFormulaTree*>(m_pages.GetAt(nTab));
}

CFormulaTreeCore* CDlgFormulaMan::GetPageAt(int nIndex) const
{
    // Here a negative index is an error and gives null, unlike in GetPage, where it selects the
    // current page.
    return nIndex < 0 ? nullptr : GetPage(nIndex);
}

CFormulaTree* CDlgFormulaMan::GetPageByType(BYTE type) const
{
    for (int i = 0; i < GetPageCount(); ++i) {
        CFormulaTree* pPage = GetPage(i);
        // The types are compared whole, so a value with more than one bit set finds no page.
        if (pPage && pPage->GetTreeType() == type)
            return pPage;
    }
    return nullptr;
}

CFormulaTree* CDlgFormulaMan::GetPageByFormula(const CExpression* pFormula) const
{
    return pFormula ? GetPageByType(pFormula->GetType()) : nullptr;
}

CFormulaTree* CDlgFormulaMan::GetPageByName(LPCSTR name) const
{
    return static_cast<CFormulaTree*>(CFormulaManagerBase::GetPageByName(name));
}

void CDlgFormulaMan::ForEachPage(CFormulaTreeCore* pTarget, DWORD mask) const
{
    if (pTarget)
        CopyFromEveryPage(*this, *pTarget, mask);
}

int CDlgFormulaMan::GetCurrentTab() const
{
    // The -1 covers calls made before the tab control is subclassed or after its window is gone.
    return m_tab.GetSafeHwnd() ? m_tab.GetCurSel() : -1;
}

void CDlgFormulaMan::ShowPage(CWnd* pPage, BOOL bShow)
{
    // The other pages are hidden before the wanted one is shown, so that two trees never overlap
    // in the tab. A pPage that is not in the list hides every page.
    for (INT_PTR i = 0; i < m_pages.GetSize(); ++i) {
        CFormulaTree* p = GetPage(static_cast<int>(i));
        if (!p || !p->GetSafeHwnd())
            continue;
        if (p == pPage) {
            // TCM_SETCURSEL sends no TCN_SELCHANGE, so this does not lead back into
            // OnTabSelChange.
            if (m_tab.GetCurSel() != i)
                m_tab.SetCurSel(static_cast<int>(i));
        } else if (::IsWindowVisible(p->GetSafeHwnd())) {
            p->ShowWindow(SW_HIDE);
        }
    }
    if (bShow && pPage && pPage->GetSafeHwnd() && !::IsWindowVisible(pPage->GetSafeHwnd()))
        pPage->ShowWindow(SW_SHOW);
}

namespace {

SIZE ButtonSize(const CWnd* pDlg, int nID)
{
    // A missing button counts as 0 by 0, and the layout closes up around it.
    RECT rc = {0, 0, 0, 0};
    if (HWND h = pDlg->GetDlgItemHandle(nID))
        ::GetWindowRect(h, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

void PlaceButton(const CWnd* pDlg, int nID, int x, int y, SIZE size)
{
    if (HWND h = pDlg->GetDlgItemHandle(nID))
        ::SetWindowPos(h, nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

void CDlgFormulaMan::RecalcLayout()
{
    // WM_SIZE can arrive while the window is being created, before the tab control is subclassed.
    if (!m_hWnd || !m_tab.GetSafeHwnd())
        return;
    RECT rcClient;
    GetClientRect(&rcClient);
    const SIZE s1 = ButtonSize(this, IDC_FM_EXPORT);
    const SIZE s2 = ButtonSize(this, IDC_FM_FIND);
    // The tab takes what the buttons leave, with gaps of 10 on each side. A client area 500 wide
    // with buttons 80 wide puts the right edge at 500 - 80 - 20 = 400, the button column at 410
    // and its end at 490.
    RECT rcTab = {10, 10, rcClient.right - s2.cx - 20, rcClient.bottom - s1.cy - 20};
    // In a very small window the edges would cross, so the tab shrinks to nothing instead of
    // getting a negative size.
    if (rcTab.right < rcTab.left)
        rcTab.right = rcTab.left;
    if (rcTab.bottom < rcTab.top)
        rcTab.bottom = rcTab.top;
    m_tab.MoveWindow(&rcTab);

    static const int kColumn[] = {IDC_FM_FIND, IDC_FM_NEW, IDC_FM_MODIFY, IDC_FM_DELETE, IDC_FM_NOTES, IDC_FM_PARAMS};
    // Six buttons are stacked so that the last one ends level with the tab. With a height of 20
    // and a bottom at 300 the first starts at 300 - 125 - 20 = 155 and the sixth at 280. A change
    // to the list needs the 5 changed too.
    int y = rcTab.bottom - 5 * (s2.cy + 5) - s2.cy;
    for (int id : kColumn) {
        PlaceButton(this, id, rcTab.right + 10, y, s2);
        y += s2.cy + 5;
    }
    static const int kRow[] = {IDC_FM_EXPORT, IDC_FM_IMPORT, IDC_FM_TEMP_IMPORT, IDCANCEL};
    // The four buttons of the row end at the tab's right edge in the same way, so the 3 follows
    // from the length of kRow. With a width of 70 and an edge at 400 they start at 105 and the
    // last one at 330.
    int x = rcTab.right - 3 * (s1.cx + 5) - s1.cx;
    for (int id : kRow) {
        PlaceButton(this, id, x, rcTab.bottom + 10, s1);
        x += s1.cx + 5;
    }

    if (CWnd* pPage = GetPage()) {
        RECT rcDisplay;
        // AdjustRect with FALSE turns the control's whole area into the part below the tabs. These
        // are the tab's own client coordinates, which suits the pages because they are its
        // children.
        m_tab.GetClientRect(&rcDisplay);
        m_tab.AdjustRect(FALSE, &rcDisplay);
        rcDisplay.top += 1;
        pPage->MoveWindow(&rcDisplay);
        ShowPage(pPage, TRUE);
    }
    Invalidate();
}

void CDlgFormulaMan::SelectTab(int nTab)
{
    if (nTab < 0 || nTab >= m_tab.GetItemCount())
        return;
    m_tab.SetCurSel(nTab);
    // Setting the selection by message sends no notification, so the change is handled here by
    // hand.
    OnTabSelChange();
}

int CDlgFormulaMan::SwitchTab(UINT nKey)
{
    // GetKeyState returns a negative value while the key is down; 0 tells PreTranslateMessage that
    // the key was not used.
    if (::GetKeyState(VK_CONTROL) >= 0)
        return 0;
    const int nCount = m_tab.GetItemCount();
    if (nCount <= 0)
        return 1;
    int nTab = m_tab.GetCurSel();
    // The ends wrap around: with four tabs, left from 0 goes to 3 and right from 3 goes to 0.
    if (nKey == VK_LEFT)
        nTab = nTab <= 0 ? nCount - 1 : nTab - 1;
    else if (nKey == VK_RIGHT)
        nTab = nTab >= nCount - 1 ? 0 : nTab + 1;
    SelectTab(nTab);
    return 1;
}

void CDlgFormulaMan::OnTabSelChange()
{
    CFormulaTree* pPage = GetPage();
    // A change that arrives before the pages exist is ignored.
    if (!GetPage(0) || !pPage)
        return;
    RecalcLayout();
    ShowPage(pPage, TRUE);
    const int nTab = GetCurrentTab();
    // Only an empty page is loaded again, so switching tabs does not disturb the expansion and
    // selection of a filled one.
    if (pPage->GetCount() == 0 && nTab >= 0 && nTab < kFormulaTabCount) {
        pPage->Reload(kFormulaTabs[nTab].caption, kFormulaTabs[nTab].type);
        pPage->ExpandAll();
    }
}

void CDlgFormulaMan::EnableFormulaButtons(BOOL bEnable)
{
    for (int id : {IDC_FM_MODIFY, IDC_FM_DELETE, IDC_FM_NOTES, IDC_FM_PARAMS})
        if (HWND h = GetDlgItemHandle(id))
            ::EnableWindow(h, bEnable);
}

void CDlgFormulaMan::UpdateButtons(BOOL bEnable, const OpenExpressRequest* pRequest)
{
    // The second hex digit from the right is the type: for 0x910, a shift by 4 gives 0x91 and the
    // mask leaves 1. Without a request 255 is used, which no digit can equal.
    const int nTypeNibble = pRequest ? ((pRequest->code >> 4) & 0xF) : 255;
    if (HWND h = GetDlgItemHandle(IDC_FM_NEW))
        ::EnableWindow(h, bEnable);
    if (bEnable) {
        if (CWnd* pPage = GetPage()) {
            pPage->SetFocus();
            pPage->Invalidate();
        }
    }
    EnableFormulaButtons(bEnable);
    if (nTypeNibble == 1) {
        // For type digit 1 the first page is brought up and stays usable even when the rest is
        // disabled. The selection comes before the tab control is switched off.
        SelectTab(0);
        m_tab.EnableWindow(bEnable);
        for (INT_PTR i = 0; i < m_pages.GetSize(); ++i)
            if (CFormulaTree* p = GetPage(static_cast<int>(i)))
                p->EnableWindow(i == 0 ? TRUE : bEnable);
    } else {
        m_tab.EnableWindow(bEnable);
        for (INT_PTR i = 0; i < m_pages.GetSize(); ++i)
            if (CFormulaTree* p = GetPage(static_cast<int>(i)))
                p->EnableWindow(bEnable);
    }
    for (int id : {IDC_FM_IMPORT, IDC_FM_EXPORT, IDC_FM_TEMP_IMPORT})
        if (HWND h = GetDlgItemHandle(id))
            ::EnableWindow(h, bEnable);
    // The cancel button stays enabled in every state, so the window can be left while an edit has
    // locked the others.
    if (HWND h = GetDlgItemHandle(IDCANCEL))
        ::EnableWindow(h, TRUE);
    // These two calls are made for their effect: they create the dialogs at the first pass, and
    // then both are hidden.
    GetUsageDialog();
    GetParamDialog();
    HideAuxDialogs();
}

void CDlgFormulaMan::HideAuxDialogs()
{
    HideIfVisible(g_pUsageDialog);
    HideIfVisible(g_pParamDialog);
}

// ---- the auxiliary dialogs ------------------------------------------------------------------

CKivBaseDialog* CDlgFormulaMan::GetUsageDialog()
{
    // The dialog is created at first use and kept in the global until ReleaseData destroys it. The
    // result can be null when creation fails, so callers test it.
    if (!g_pUsageDialog)
        g_pUsageDialog = CreateFormulaParamDialog(this, 0);
    return g_pUsageDialog;
}

CKivBaseDialog* CDlgFormulaMan::GetParamDialog()
{
    if (!g_pParamDialog)
        g_pParamDialog = CreateFormulaParamDialog(this, 2);
    return g_pParamDialog;
}

CExpression* CDlgFormulaMan::GetSelectedFormula() const
{
    CFormulaTree* pPage = GetPage();
    if (!pPage || !pPage->GetSafeHwnd())
        return nullptr;
    const CFormulaTreeItem* pNode = pPage->GetItemData(pPage->GetSelectedItem());
    return pNode && pNode->m_kind == kNodeFormula ? pNode->GetExpression() : nullptr;
}

CWndKeyboard* CDlgFormulaMan::GetKeyboardWizard()
{
    // This does nothing when the wizard exists already, and without a host window the result stays
    // null.
    CreateKeyboardWizard();
    return m_pKeyboard;
}

// ---- buttons --------------------------------------------------------------------------------

void CDlgFormulaMan::OnNew()
{
    CDlgFormulaEdit* pEditor = GetEditorDialog();
    if (!pEditor)
        return;
    // Title and type follow the current page, so the new formula gets the type of the tab that is
    // showing. Without a page the editor keeps what it had.
    if (CFormulaTree* pPage = GetPage()) {
        pEditor->SetTitle(pPage->GetTreeType(), "新建");
        pEditor->m_nType = pPage->GetTreeType();
    }
    pEditor->PrepareNewFormula();
    UpdateButtons(FALSE);
    FillEditorGroups(pEditor, nullptr);
}

void CDlgFormulaMan::OnModify()
{
    CExpression* pFormula = GetSelectedFormula();
    CDlgFormulaEdit* pEditor = pFormula ? GetEditorDialog() : nullptr;
    // The buttons are locked only when the editor answers with a non-zero value; otherwise the
    // manager stays usable.
    if (pEditor && pEditor->GetSafeHwnd() &&
        pEditor->SendMessage(0x468, 1, reinterpret_cast<LPARAM>(pFormula)) != 0)
        UpdateButtons(FALSE);
}

void CDlgFormulaMan::OnNotes()
{
    CExpression* pFormula = GetSelectedFormula();
    if (CKivBaseDialog* pDialog = pFormula ? GetUsageDialog() : nullptr) {
        ShowFormulaUsage(pDialog, pFormula);
        pDialog->ShowDialog(1);
    }
}

void CDlgFormulaMan::ShowUsageText(LPCSTR lpszText, LPCSTR lpszTitle)
{
    if (CKivBaseDialog* pDialog = GetUsageDialog()) {
        ShowUsageTextIn(pDialog, lpszText, lpszTitle);
        pDialog->ShowDialog(1);
    }
}

void CDlgFormulaMan::OnParams()
{
    CExpression* pFormula = GetSelectedFormula();
    if (CKivBaseDialog* pDialog = pFormula ? GetParamDialog() : nullptr) {
        ShowFormulaParams(pDialog, pFormula);
        pDialog->ShowDialog(1);
    }
}

int CDlgFormulaMan::NotifyPagesClose()
{
    // The group files are written from the formulas the trees point to, so this has to run before
    // ReleaseData empties the maps.
    for (int i = 0; i < GetPageCount(); ++i)
        if (CFormulaTree* pPage = GetPage(i))
            pPage->SaveGroupFile();
    return GetPageCount();
}

CExpression* CDlgFormulaMan::ShowExpression(LPCSTR lpszName)
{
    CExpression* pFormula = FindExpressionByName(lpszName);
    if (!pFormula)
        return nullptr;
    const int nTab = TabOfFormulaType(pFormula->GetType() & 0x0F);
    if (CFormulaTree* pPage = GetPage(nTab)) {
        pPage->SelectExpressionItem(pFormula);
        m_tab.SetCurSel(nTab);
        RecalcLayout();
        ShowPage(pPage, TRUE);
    }
    return pFormula;
}

// ---- sub-commands: the usage and parameter dialogs ------------------------------------------------

int CDlgFormulaMan::EditUsage(int, OpenExpressRequest* pRequest)
{
    auto* pFormula = pRequest ? static_cast<CExpression*>(pRequest->data2) : nullptr;
    if (!pFormula)
        return 0;
    if (CKivBaseDialog* pDialog = GetUsageDialog()) {
        ShowFormulaUsage(pDialog, pFormula);
        pDialog->ShowDialog(1);
    }
    // The 1 says only that the request carried a formula; it is returned even when no dialog could
    // be made.
    return 1;
}

int CDlgFormulaMan::EditParams(int, OpenExpressRequest* pRequest)
{
    auto* pFormula = pRequest ? static_cast<CExpression*>(pRequest->data2) : nullptr;
    if (!pFormula)
        return 0;
    if (CKivBaseDialog* pDialog = GetParamDialog()) {
        ShowFormulaParams(pDialog, pFormula);
        pDialog->ShowDialog(1);
    }
    return 1;
}

INT_PTR CDlgFormulaMan::CreateEmbeddedTree(OpenExpressRequest* pRequest)
{
    auto* pHolder = pRequest ? static_cast<CWnd*>(pRequest->data2) : nullptr;
    const HWND hHolder = pHolder ? pHolder->GetSafeHwnd() : nullptr;
    if (!hHolder || !::IsWindow(hHolder))
        return 0;
    RECT rc = {0, 0, 0, 0};
    ::GetClientRect(hHolder, &rc);
    auto* pTree = new CFormulaTree("");
    // The holder is the host's window object: the module knows its handle only.
    if (!pTree->CWnd::Create(WC_TREEVIEWA, nullptr, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES |
                             TVS_SHOWSELALWAYS, rc, hHolder, IDC_FM_FIRST_PAGE)) {
        delete pTree;
        return 0;
    }
    auto* pInfo = new EmbeddedTreeInfo(MakeEmbeddedTreeInfo(pRequest->code, pRequest->flags));
    // From here on the manager owns both the tree and its description. The host gets the tree's
    // address as the result but must not delete it, because ReleaseData does.
    m_embeddedTrees.SetAt(pTree, pInfo);
    AttachTreeImages(pTree);
    pTree->m_mode = kTreeModeHost;
    FillEmbeddedTree(*this, *pTree, *pInfo);
    return reinterpret_cast<INT_PTR>(pTree);
}

void CDlgFormulaMan::RefreshEmbeddedTrees(DWORD)
{
    POSITION pos = m_embeddedTrees.GetStartPosition();
    while (pos) {
        void* pKey = nullptr;
        void* pValue = nullptr;
        m_embeddedTrees.GetNextAssoc(pos, pKey, pValue);
        auto* pTree = static_cast<CFormulaTree*>(pKey);
        // An entry whose window is gone already is passed over; it stays in the map until
        // ReleaseData removes it.
        if (pTree && pValue && pTree->GetSafeHwnd())
            FillEmbeddedTree(*this, *pTree, *static_cast<EmbeddedTreeInfo*>(pValue));
    }
}

void CDlgFormulaMan::CreateKeyboardWizard()
{
    const HWND hHost = HostWindow();
    // One wizard per manager: a second call leaves the existing one alone, and a missing host
    // window means that none is made.
    if (m_pKeyboard || !hHost || !::IsWindow(hHost))
        return;
    auto* pWizard = new CWndKeyboard;
    pWizard->m_dwFlags |= CWndKeyboard::kWizardLayout | CWndKeyboard::kNoDocking;
    if (!pWizard->Create(hHost, 0, 0, 0, 0)) {
        delete pWizard;
        return;
    }
    pWizard->ShowWizard(0);
    // The member is set only after the window was made, so a failed attempt leaves it null and the
    // next call tries again.
    m_pKeyboard = pWizard;
}

int CDlgFormulaMan::SetKeyboardList(int nSub, OpenExpressRequest* pRequest)
{
    if (m_pKeyboard && m_pKeyboard->GetList())
        m_pKeyboard->SetItemList(nSub, pRequest);
    return 0;
}

INT_PTR CDlgFormulaMan::ShowKeyboardWizard(int nShow, OpenExpressRequest* pRequest)
{
    if (!m_pKeyboard || !m_pKeyboard->GetSafeHwnd())
        return 0;
    return reinterpret_cast<INT_PTR>(m_pKeyboard->ShowRequest(nShow, pRequest));
}

INT_PTR CDlgFormulaMan::OpenDialogByCommand(OpenExpressRequest* pRequest)
{
    if (!pRequest)
        return 0;
    switch (RouteLauncherCode(pRequest->code)) {
    case LauncherDialog::None:
        return 0;
    case LauncherDialog::PickCondition:
        // No slot is passed here, so data2 of the request is not written.
        return RunLauncherModal(NewConditionPickDialog(this, pRequest), nullptr);
    case LauncherDialog::CondSelect:
        return RunLauncherModal(NewConditionSelectDialog(this, pRequest, 0), RequestSlot(pRequest));
    case LauncherDialog::ImportFile: {
        // For this code data2 is the address of a CString with the path; a null address gives 0
        // and nothing is imported.
        const auto* pPath = static_cast<const CString*>(pRequest->data2);
        return pPath ? ImportFormulaFile(this, *pPath) : 0;
    }
    case LauncherDialog::IndicatorSelect:
        return RunLauncherModal(NewIndicatorSelectDialog(this, pRequest), RequestSlot(pRequest));
    case LauncherDialog::SmartSelect:
        return RunLauncherModal(NewSmartSelectDialog(this, pRequest), RequestSlot(pRequest));
    case LauncherDialog::TradeTest:
        try {
            return RunLauncherModal(NewTradeTestSheet(this), nullptr);
        } catch (...) {
            ReportFailure(2516, DescribeOtherFailure("交易系统 "));
            return 0;
        }
    case LauncherDialog::TradeOptimize:
        return RunLauncherModal(NewTradeOptimizeDialog(this), nullptr);
    case LauncherDialog::CondSelectEx:
        return RunLauncherModal(NewConditionSelectDialog(this, pRequest, 1), RequestSlot(pRequest));
    case LauncherDialog::BlockAnalysis:
        // The dialog is kept in a global and shown again by later requests, while the linkage
        // analysis below makes a new one for each request.
        if (!g_pBlockAnalysis)
            g_pBlockAnalysis = CreateBlockAnalysisDialog(this, &g_pBlockAnalysis);
        if (g_pBlockAnalysis)
            g_pBlockAnalysis->ShowDialog(5);
        return 0;
    case LauncherDialog::LinkageAnalysis:
        if (CKivBaseDialog* pDialog = CreateLinkageAnalysisDialog(this))
            pDialog->ShowDialog(5);
        return 0;
    case LauncherDialog::FindFormula:
        // Without a window of its own the search dialog takes the host window as the receiver of
        // its hits; the find button passes the manager instead.
        OpenFormulaFindDialog(0xFFFF, nullptr);
        return 0;
    case LauncherDialog::AlarmManager:
        if (!g_pAlarmManager)
            g_pAlarmManager = CreateAlarmManagerDialog(this);
        if (g_pAlarmManager)
            g_pAlarmManager->ShowDialog(1);
        // Here the result is the dialog's address, or 0 when it could not be made, and not a plain
        // status.
        return reinterpret_cast<INT_PTR>(g_pAlarmManager);
    case LauncherDialog::AddStockToAlarm: {
        if (!g_pAlarmManager)
            g_pAlarmManager = CreateAlarmManagerDialog(this);
        // Without an alarm manager there is nothing to add the stock to.
        if (!g_pAlarmManager || !HostWindow())
            return 0;
        // The host is asked for its current stock first; an answer below 1 means there is none to
        // add, and the user is told so.
        if (SendCompileData(HostWindow(), CDC_GET_CURRENT_STOCK, -1) < 1) {
            ::MessageBoxA(m_hWnd, "没有加入！", "提示", MB_OK | MB_ICONINFORMATION);
            return 0;
        }
        return RunLauncherModal(NewAddStockToAlarmDialog(g_pAlarmManager, HostWindow()), nullptr);
    }
    }
    return 0;
}

// ---- handlers -------------------------------------------------------------------------------

LRESULT CDlgFormulaMan::NotifyHost()
{
    if (!HostWindow())
        return 0;
    return SendCompileData(HostWindow(), CDC_MANAGER_NOTIFY, reinterpret_cast<LPARAM>(this));
}

LRESULT CDlgFormulaMan::OnDragData(WPARAM nKind, LPARAM lParam)
{
    auto* pFormula = reinterpret_cast<CExpression*>(lParam);
    if (nKind == CDD_FORMULA) {
        if (!pFormula)
            return 0;
        const int nTab = TabOfFormulaType(pFormula->GetType());
        // An unknown type is stopped here because GetPage would take the -1 as the current tab and
        // return the wrong page.
        CFormulaTree* pPage = nTab < 0 ? nullptr : GetPage(nTab);
        if (!pPage)
            return 0;
        m_tab.SetCurSel(nTab);
        RecalcLayout();
        ShowPage(pPage, TRUE);
        CFormulaTreeItem* pNode = pPage->FindNodeByExpression(pFormula, 2);
        // The answer is 1 only when the formula's item has really become the selected one, not
        // merely because a node was found.
        return pNode && pNode->m_item && pPage->GetSelectedItem() == pNode->m_item ? 1 : 0;
    }
    if (nKind == CDD_REFRESH_FORMULA) {
        // Bit 0 of the formula's flags makes the item bold. The mask 0x18 is TVIS_BOLD (0x10) with
        // TVIS_DROPHILITED (0x08), so a drop highlight is cleared at the same time. A null formula
        // finds no page, and the answer is still 1.
        if (CFormulaTree* pPage = GetPageByFormula(pFormula))
            if (CFormulaTreeItem* pNode = pPage->FindNodeByExpression(pFormula, 0); pNode && pNode->m_item)
                pPage->SetItemState(pNode->m_item, (pFormula->GetFlags() & 1) ? TVIS_BOLD : 0, 0x18);
        return 1;
    }
    return 0;
}

LRESULT CDlgFormulaMan::OnFormulaChosen(WPARAM wParam, LPARAM lParam)
{
    // No formula is chosen, as when a group is selected, so the four buttons that need one are
    // disabled.
    if (!lParam) {
        EnableFormulaButtons(FALSE);
        return 0;
    }
    EnableFormulaButtons(TRUE);
    // The value 2 asks for the editor, and the rest is locked only when the editor accepts the
    // formula. Other values are a mere change of selection, which hides dialogs that would still
    // show the former formula.
    if (wParam == 2) {
        CDlgFormulaEdit* pEditor = GetEditorDialog();
        if (pEditor && pEditor->SendMessage(0x468, 2, lParam))
            UpdateButtons(FALSE);
    } else {
        HideAuxDialogs();
    }
    return 0;
}

BOOL CDlgFormulaMan::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The ids are obtained at run time, so they cannot be case labels and are compared one by one.
    if (message == GetHostMessageId(HostMessage::CompileDragData)) {
        *pResult = OnDragData(wParam, lParam);
        return TRUE;
    }
    if (message == GetHostMessageId(HostMessage::CompileData)) {
        *pResult = NotifyHost();
        return TRUE;
    }
    if (message == GetHostMessageId(HostMessage::AllMsgData)) {
        CWinApp* pApp = AfxGetApp();
        *pResult = pApp ? pApp->Run() : 0;
        return TRUE;
    }
    return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
}

BOOL CDlgFormulaMan::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == 0x468) {
        *pResult = OnFormulaChosen(wParam, lParam);
        return TRUE;
    }
    return CKivBaseDialog::OnUserMessage(message, wParam, lParam, pResult);
}

BOOL CDlgFormulaMan::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    if (pHdr && pHdr->idFrom == IDC_FM_TAB && pHdr->code == TCN_SELCHANGE) {
        OnTabSelChange();
        *pResult = 0;
        return TRUE;
    }
    return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CDlgFormulaMan::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_FM_DELETE:
        // The page does the deletion itself on its own command 32780, so this button and the tree
        // share one path.
        if (CWnd* pPage = GetPage())
            pPage->SendMessage(WM_COMMAND, 32780, 0);
        return TRUE;
    case IDC_FM_NEW:
        OnNew();
        return TRUE;
    case IDC_FM_MODIFY:
        OnModify();
        return TRUE;
    case IDC_FM_NOTES:
        OnNotes();
        return TRUE;
    case IDC_FM_PARAMS:
        OnParams();
        return TRUE;
    case IDC_FM_EXPORT:
        RunFormulaExport(this);
        return TRUE;
    case IDC_FM_IMPORT:
        RunFormulaImport(this, false);
        return TRUE;
    case IDC_FM_TEMP_IMPORT:
        RunFormulaImport(this, true);
        return TRUE;
    case IDC_FM_FIND:
        OpenFormulaFindDialog(0xFFFF, this);
        return TRUE;
    default:
        return CKivBaseDialog::OnCommand(wParam, lParam);
    }
}

void CDlgFormulaMan::OnOK()
{
    // The base class is deliberately not called: IDOK gives the focus to the host and leaves the
    // manager open.
    if (HostWindow() && ::IsWindow(HostWindow()))
        ::SetFocus(HostWindow());
}

void CDlgFormulaMan::OnCancel()
{
    if (g_nOpenMode == 1) {
        ShowDialog(0);
        // The window goes for good: the pages store their group files while
        // the formulas they point to are still in the maps.
        NotifyPagesClose();
        // The release runs again from OnDestroy, which finds the pointers cleared. After
        // DestroyWindow no member may be used, since the object may be gone.
        ReleaseData();
        DestroyWindow();
        ::PostQuitMessage(0);
        return;
    }
    // In the other open modes the window is only hidden; the object, its pages and the maps stay
    // for the next opening.
    ShowDialog(0);
    NotifyPagesClose();
    ActivateManagerOrHost(this);
}

void CDlgFormulaMan::OnDestroy()
{
    ReleaseData();
    CKivBaseDialog::OnDestroy();
}

void CDlgFormulaMan::OnSize(UINT nType, int cx, int cy)
{
    CKivBaseDialog::OnSize(nType, cx, cy);
    // Minimizing reports 0 by 0, and a layout for that size would be wasted.
    if (cx != 0 || cy != 0)
        RecalcLayout();
}

void CDlgFormulaMan::PostNcDestroy()
{
    // The delay applies only while a guarded call is running, the dialog is not in a modal loop of
    // its own and the owner's variable still names a dialog. That variable is cleared at once, so
    // the owner sees no manager although the object lives a little longer.
    if (g_nCallDepth > 0 && !InOwnLoop() && m_ppOwnerSlot && *m_ppOwnerSlot) {
        // A call of the manager is still running: the object goes when it
        // has returned.
        OnDialogDestroyed();
        *m_ppOwnerSlot = nullptr;
        g_pPendingDelete = this;
        return;
    }
    CKivBaseDialog::PostNcDestroy();
}

void CDlgFormulaMan::CloseAndRelease()
{
    StopModalLoop(0);
    // The pages are stored before the window is destroyed, because OnDestroy empties the maps they
    // point into.
    NotifyPagesClose();
    if (m_hWnd)
        DestroyWindow();
}

void CDlgFormulaMan::ReleaseData()
{
    try {
        // No search may run while the maps are emptied.
        StopAllFormulaSearches();
        // The alarm manager goes while the formulas still exist, and its global is cleared before
        // the delete so that nothing finds it half gone.
        if (g_pAlarmManager) {
            CKivBaseDialog* p = g_pAlarmManager;
            g_pAlarmManager = nullptr;
            if (p->GetSafeHwnd())
                p->StopModalLoop(0);
            delete p;
        }
        // The editor and both auxiliary dialogs are handed formula pointers, so they go before the
        // maps are emptied.
        ReleaseEditor();
        DestroyAuxDialog(g_pUsageDialog);
        DestroyAuxDialog(g_pParamDialog);
        const bool bDeleteMaps = g_nOpenMode == 1;
        // All three maps are emptied in every open mode; the mode decides only whether the module
        // also lets go of them afterwards.
        CExprNameMap* maps[] = {GetHostExprMap(), GetHostVarMap(), GetHostFuncMap()};
        for (CExprNameMap* pMap : maps)
            if (pMap)
                CExprNameMap::RemoveAll(pMap, FALSE);
        // The maps are gone for the module in open mode 1: the next manager
        // asks the host again. Maps the module made itself are deleted; the
        // host's own map objects stay the host's.
        if (bDeleteMaps)
            DetachHost();
        if (CWndKeyboard* pWizard = m_pKeyboard) {
            m_pKeyboard = nullptr;
            if (pWizard->GetSafeHwnd())
                pWizard->DestroyWindow();
            delete pWizard;
        }
        POSITION pos = m_embeddedTrees.GetStartPosition();
        while (pos) {
            void* pKey = nullptr;
            void* pValue = nullptr;
            m_embeddedTrees.GetNextAssoc(pos, pKey, pValue);
            delete static_cast<EmbeddedTreeInfo*>(pValue);
            auto* pTree = static_cast<CFormulaTree*>(pKey);
            if (pTree->GetSafeHwnd())
                pTree->DestroyWindow();
            delete pTree;
        }
        // The map holds bare pointers that are now deleted. Emptying it keeps the next
        // ReleaseData, from OnDestroy or the destructor, from deleting the trees twice.
        m_embeddedTrees.RemoveAll();
    } catch (...) {
        ReportFailure(548, "Delete 异常退出!");
    }
}

BOOL CDlgFormulaMan::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
            // Escape hides the window at once and passes the activation on, and the key then still
            // reaches the base class.
            ShowDialog(0);
            ActivateManagerOrHost(this);
            return CKivBaseDialog::PreTranslateMessage(pMsg);
        }
        // SwitchTab answers 0 without the control key, so plain arrow keys go on to the tree.
        if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_LEFT || pMsg->wParam == VK_RIGHT) &&
            ::GetKeyState(VK_CONTROL) < 0 && SwitchTab(static_cast<UINT>(pMsg->wParam)))
            return TRUE;
        if (CFormulaTree* pPage = GetPage()) {
            if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
                HWND hFocus = ::GetFocus();
                CKivEdit* pLabelEdit = pPage->GetLabelEdit();
                if (hFocus && pLabelEdit && hFocus == pLabelEdit->GetSafeHwnd() &&
                    ::IsChild(pPage->GetSafeHwnd(), hFocus)) {
                    // The label editor: hiding it ends the edit as the tree
                    // ends it when the editor loses the focus.
                    pLabelEdit->ShowWindow(SW_HIDE);
                } else if (hFocus && hFocus == pPage->GetSafeHwnd()) {
                    // The tree gets Enter directly and the message ends here, so the dialog does
                    // not also treat it as its default button.
                    pPage->SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
                    return TRUE;
                }
            }
            pPage->PreTranslateMessage(pMsg);
        }
    }
    return CKivBaseDialog::PreTranslateMessage(pMsg);
}
