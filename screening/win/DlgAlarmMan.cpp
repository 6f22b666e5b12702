/*
 * Puts a single alarm manager window in front of m_core, which holds the conditions, the hits and
 * the run state. The open functions make the window on first use and find it again through
 * g_pAlarmMan. List clicks store the current condition or hit in m_core, and commands then act on
 * that index, so a row number must equal the index in m_core. Host and dialog messages go to
 * m_core as well. Closing only hides the window, while DestroyAlarmManager ends it, and the
 * destructor saves the hits.
 */
#include "screening/win/DlgAlarmMan.h"

#include <commctrl.h>

#include "formula/SystemSeam.h"
#include "framework/win/App.h"
#include "framework/win/Menu.h"
#include "framework/win/MessageBox.h"
#include "screening/win/AlarmResource.h"
#include "screening/win/DlgAddStockToAlarm.h"
#include "screening/win/DlgAlarmAnalysis.h"
#include "screening/win/DlgAlarmParamSet.h"
#include "screening/win/DlgAlarmSet.h"
#include "shell/base/RunLog.h"

IMPLEMENT_DYNAMIC(CDlgAlarmMan, CKivBaseDialog)

namespace {

// The one manager, or null. The constructor sets it, and a failed creation, the destructor or
// DestroyAlarmManager clears it.
CDlgAlarmMan* g_pAlarmMan = nullptr;

HWND HostWindow() noexcept { return GetHostMainWindow(); }

void ReportFailure(int nLine, LPCSTR lpszWhat) noexcept
{
    WriteFailureReport(kLogModuleManager, "DlgAlarmMan", nLine, lpszWhat);
}

void AddColumns(CListCtrl& list, const char* const* captions, const int* widths, int n)
{
    for (int i = 0; i < n; ++i)
        list.InsertColumn(i, captions[i], LVCFMT_CENTER, widths[i]);
}

int SelectedRow(const CListCtrl& list) { return list.GetNextItem(-1, LVNI_SELECTED); }

void SelectRow(CListCtrl& list, int nRow)
{
    list.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    list.EnsureVisible(nRow, FALSE);
}

}  // namespace

CDlgAlarmMan* GetAlarmManDialog() noexcept { return g_pAlarmMan; }

// The constructor enters the new object in g_pAlarmMan itself, so nothing is assigned here. An
// object left without a window has already taken itself out again and is deleted.
CDlgAlarmMan* MakeAlarmManager(CWnd* pParent)
{
    if (!g_pAlarmMan) {
        auto* p = new CDlgAlarmMan(pParent);
        if (!p->GetSafeHwnd()) {
            delete p;
            return nullptr;
        }
    }
    return g_pAlarmMan;
}

INT_PTR OpenAlarmManager(CWnd* pParent)
{
    try {
        CDlgAlarmMan* pMan = MakeAlarmManager(pParent);
        if (!pMan)
            return 0;
        pMan->ShowDialog(SW_SHOWNORMAL);
        // The pointer is read again after ShowDialog. If the manager was destroyed in the
        // meantime, its destructor has cleared g_pAlarmMan and the caller gets 0, where pMan would
        // point to a dead object.
        return reinterpret_cast<INT_PTR>(g_pAlarmMan);
    } catch (...) {
        ReportFailure(__LINE__, "OpenAlarmManager 异常退出!");
        return 0;
    }
}

INT_PTR OpenAddStockToAlarm(CWnd* pParent)
{
    try {
        CDlgAlarmMan* pMan = MakeAlarmManager(pParent);
        if (!pMan)
            return 0;
        // The stock is asked for with -1 in place of a dialog, just to learn whether there is one.
        // CDlgAddStockToAlarm asks again with its own address to receive it.
        if (SendCompileDataToHost(CDC_GET_CURRENT_STOCK, -1) < 1) {
            AfxModuleMessageBox(pParent ? pParent->GetSafeHwnd() : nullptr, "没有加入！", "提示",
                                MB_OK | MB_ICONINFORMATION);
            return 0;
        }
        CDlgAddStockToAlarm dlg(pMan, HostWindow());
        return dlg.DoModal();
    } catch (...) {
        ReportFailure(__LINE__, "OpenAddStockToAlarm 异常退出!");
        return 0;
    }
}

CKivBaseDialog* NewAddStockToAlarm(CKivBaseDialog* pAlarmManager, HWND hHost)
{
    auto* pMan = dynamic_cast<CDlgAlarmMan*>(pAlarmManager);
    // The cast gives null for a null pointer and for a dialog of another class, and the caller
    // then gets null. Otherwise the new dialog is returned without a window.
    return pMan ? new CDlgAddStockToAlarm(pMan, hHost) : nullptr;
}

void DestroyAlarmManager() noexcept
{
    try {
        CDlgAlarmMan* p = g_pAlarmMan;
        if (!p)
            return;
        if (p->GetSafeHwnd())
            p->DestroyWindow();  // the object deletes itself with its window
        else
            delete p;
    } catch (...) {
        ReportFailure(__LINE__, "DestroyAlarmManager 异常退出!");
    }
    // Also reached after an exception, so a manager whose destruction failed is not handed out
    // again.
    g_pAlarmMan = nullptr;
}

CDlgAlarmMan::CDlgAlarmMan(CWnd* pParent) : CKivBaseDialog(IDD_ALARM_MAN, pParent), m_core(*this)
{
    m_ppOwnerSlot = reinterpret_cast<CKivBaseDialog**>(&g_pAlarmMan);
    // Set before Create, because Create already runs OnInitDialog, and code reached from there may
    // ask for the manager.
    g_pAlarmMan = this;
    m_core.SetManagerParam(reinterpret_cast<LPARAM>(this));
    // The overrides of this class are in force inside its constructor body, so Create reaches its
    // OnInitDialog. Those of a class derived from it would not be called yet.
    if (!Create(IDD_ALARM_MAN, pParent))
        g_pAlarmMan = nullptr;
}

CDlgAlarmMan::~CDlgAlarmMan()
{
    // Only the run log hears of a failure: the destruction goes on.
    m_core.SaveHits();
    // The test keeps the end of one object from clearing the pointer to another.
    if (g_pAlarmMan == this)
        g_pAlarmMan = nullptr;
}

BOOL CDlgAlarmMan::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    m_core.AnnounceToHost();
    InitLists();
    SetTimer(kCaptionTimer, 500);
    SelectConditionRow(0, TRUE);
    // FALSE tells Windows that the focus has already been placed. With TRUE it would move the
    // focus from the condition list to the first control.
    return FALSE;
}

void CDlgAlarmMan::InitLists()
{
    m_conditionList.SubclassDlgItem(IDC_AM_CONDITIONS, this);
    m_hitList.SubclassDlgItem(IDC_AM_HITS, this);
    m_images.Create(IDB_ALARM_IMAGES, 16, 4, RGB(255, 255, 255));
    static const char* const kConditionColumns[] = {"预警条件", "预警类型", "预警股票", "预警次数", "预警状态"};
    static const int kConditionWidths[] = {70, 70, 70, 70, 100};
    static const char* const kHitColumns[] = {"预警代码", "预警条件", "预警时间(月-日 时:分)", "现价/盈亏"};
    static const int kHitWidths[] = {70, 70, 140, 70};
    for (CListCtrl* pList : {&m_conditionList, &m_hitList}) {
        pList->SetExtendedStyle(pList->GetExtendedStyle() | LVS_EX_FLATSB | LVS_EX_FULLROWSELECT);
        pList->SetImageList(&m_images, LVSIL_SMALL);
    }
    AddColumns(m_conditionList, kConditionColumns, kConditionWidths, 5);
    AddColumns(m_hitList, kHitColumns, kHitWidths, 4);
    // The rows are built from what m_core holds, so both loads must come before the two fills.
    m_core.LoadConditions();
    m_core.LoadHits();
    FillConditionList();
    FillHitList(FALSE);
    EnableConditionButtons(FALSE);
    EnableItem(IDC_AM_DELETE_HIT, FALSE);
}

void CDlgAlarmMan::EnableItem(int nID, BOOL bEnable)
{
    if (HWND h = GetDlgItemHandle(nID))
        ::EnableWindow(h, bEnable);
}

// Rebuilds the list so that row i shows condition i. The handlers rely on this when they store a
// clicked row as m_nCurrentCondition without translating it.
void CDlgAlarmMan::FillConditionList()
{
    if (!m_conditionList.GetSafeHwnd())
        return;
    m_conditionList.DeleteAllItems();
    for (INT_PTR i = 0; i < m_core.GetConditionCount(); ++i) {
        const AlarmConditionRow row = m_core.DescribeCondition(i);
        const int nRow = m_conditionList.InsertItem(static_cast<int>(i), row.cells[0], row.nImage);
        if (nRow < 0)
            continue;
        m_conditionList.SetItemData(nRow, static_cast<DWORD_PTR>(i));
        for (int c = 1; c < 5; ++c)
            m_conditionList.SetItemText(nRow, c, row.cells[c]);
    }
}

// Appending starts at the number of rows already there: with 5 rows and 7 hits, hits 5 and 6 are
// added. This holds only while the existing rows still match the first hits, so after a deletion
// the list must be refilled with FALSE.
void CDlgAlarmMan::FillHitList(BOOL bAppend)
{
    if (!m_hitList.GetSafeHwnd())
        return;
    if (!bAppend)
        m_hitList.DeleteAllItems();
    for (INT_PTR i = bAppend ? m_hitList.GetItemCount() : 0; i < m_core.GetHitCount(); ++i) {
        const AlarmHitRow row = m_core.DescribeHit(i);
        const int nRow = m_hitList.InsertItem(static_cast<int>(i), row.cells[0], row.nImage);
        if (nRow < 0)
            continue;
        m_hitList.SetItemData(nRow, static_cast<DWORD_PTR>(i));
        for (int c = 1; c < 4; ++c)
            m_hitList.SetItemText(nRow, c, row.cells[c]);
    }
}

// TRUE is only a request. Delete and modify stay off while the alarm runs or when no row is
// selected, so callers can ask without checking either.
void CDlgAlarmMan::EnableConditionButtons(BOOL bEnable)
{
    const BOOL b = (IsAlarmRunning() || SelectedRow(m_conditionList) < 0) ? FALSE : bEnable;
    EnableItem(IDC_AM_DELETE, b);
    EnableItem(IDC_AM_MODIFY, b);
}

void CDlgAlarmMan::EnableHitDelete() { EnableItem(IDC_AM_DELETE_HIT, SelectedRow(m_hitList) >= 0); }

// Moves the highlight only and leaves m_core.m_nCurrentCondition as it is. A row outside the list,
// such as -1, becomes row 0, and an empty list is left alone.
void CDlgAlarmMan::SelectConditionRow(int nRow, BOOL bFocus)
{
    const int nCount = m_conditionList.GetItemCount();
    if (nCount <= 0)
        return;
    if (nRow < 0 || nRow >= nCount)
        nRow = 0;
    if (bFocus) {
        SetFocus();
        // The focus raises NM_SETFOCUS, and OnNotify then sets the buttons by the selection as it
        // is before the new row is selected. This is why callers that need them enabled call
        // EnableConditionButtons afterwards.
        m_conditionList.SetFocus();
    }
    SelectRow(m_conditionList, nRow);
}

// Gives the hit list the room of the condition pane or takes it back. With conditions at 0 to 100
// and hits at 108 to 308, nShift is 108: hiding moves the hits to top 0 with height 308, and
// showing returns them to top 108 with height 200. Each call works from the present size, so
// hiding and showing must alternate, or the list grows or shrinks twice.
void CDlgAlarmMan::ShowConditionPane(BOOL bShow)
{
    for (int nID : {IDC_AM_CONDITIONS, IDC_AM_NEW, IDC_AM_DELETE, IDC_AM_MODIFY})
        if (HWND h = GetDlgItemHandle(nID))
            ::ShowWindow(h, bShow ? SW_SHOW : SW_HIDE);
    RECT rcConditions, rcHits;
    // A hidden window keeps its rectangle, so the condition list can be measured whether the pane
    // is shown or not.
    m_conditionList.GetWindowRect(&rcConditions);
    m_hitList.GetWindowRect(&rcHits);
    ScreenToClient(&rcConditions);
    ScreenToClient(&rcHits);
    const int nShift = (rcConditions.bottom - rcConditions.top) + 8;
    const int nWidth = rcHits.right - rcHits.left;
    int nTop, nHeight;
    if (bShow) {
        nTop = rcConditions.bottom + 8;
        nHeight = (rcHits.bottom - rcHits.top) - nShift;
    } else {
        nTop = rcConditions.top;
        nHeight = (rcHits.bottom - rcHits.top) + nShift;
    }
    if (nHeight < 0)
        nHeight = 0;
    m_hitList.MoveWindow(rcConditions.left, nTop, nWidth, nHeight, TRUE);
}

void CDlgAlarmMan::OnToggleConditionPane()
{
    CString text;
    GetDlgItemText(IDC_AM_TOGGLE, text);
    // The caption is the only record of the pane's state: it names the next action, so the "show"
    // text means the pane is hidden. The texts compared and set here must stay identical, or each
    // press would hide again.
    if (text.Compare("显示条件") == 0) {
        SetDlgItemText(IDC_AM_TOGGLE, "隐藏条件");
        ShowConditionPane(TRUE);
    } else {
        SetDlgItemText(IDC_AM_TOGGLE, "显示条件");
        ShowConditionPane(FALSE);
    }
}

void CDlgAlarmMan::OnStartStop()
{
    CString text;
    GetDlgItemText(IDC_AM_START, text);
    // The button's text is the run state: a new manager starts "stopped".
    if (text.Compare(kAlarmStartCaption) != 0)
        m_core.OnStopAlarm();
    else
        m_core.OnStartRun();
    // The caption is taken from m_core after the call and not simply swapped, so the button
    // follows the state m_core really reached.
    SetDlgItemText(IDC_AM_START, m_core.StartStopCaption());
    EnableItem(IDC_AM_SETTINGS, !m_core.IsRunButton());
    EnableConditionButtons(FALSE);
    EnableItem(IDC_AM_DELETE_HIT, FALSE);
}

// Makes a condition and lets the user fill it in, starting from the preset stock if one is given.
// After an accepted dialog the object is handed to m_core. After a cancel or an exception
// bAccepted is still false and the object is deleted here.
void CDlgAlarmMan::NewCondition(CStockInfo* pPreset)
{
    auto* pCondition = new CAlarmCondition;
    bool bAccepted = false;
    try {
        CDlgAlarmSet dlg(this, pCondition, pPreset, GetSafeHwnd());
        dlg.m_nMode = 0;
        bAccepted = dlg.DoModal() == IDOK;
    } catch (...) {
        ReportFailure(__LINE__, "NewCondition 异常退出!");
    }
    // The add-stock dialog can bring this call about while the manager is hidden. No row is
    // selected then, so the focus is not pulled into an invisible window.
    const bool bVisible = m_hWnd && ::IsWindowVisible(m_hWnd);
    if (bAccepted) {
        m_core.AddCondition(pCondition);
        // The new condition is expected at the end: with 3 conditions before, the count is now 4
        // and row 3 is selected.
        if (bVisible)
            SelectConditionRow(static_cast<int>(m_core.GetConditionCount()) - 1, TRUE);
    } else {
        delete pCondition;
        if (bVisible)
            SelectConditionRow(m_core.m_nCurrentCondition, TRUE);
    }
    EnableConditionButtons(TRUE);
}

void CDlgAlarmMan::ModifyCondition()
{
    if (!m_core.CanModifyCurrent())
        return;
    bool bAccepted = false;
    try {
        CDlgAlarmSet dlg(this, m_core.GetCondition(m_core.m_nCurrentCondition), nullptr, GetSafeHwnd());
        dlg.m_nMode = 1;
        bAccepted = dlg.DoModal() == IDOK;
    } catch (...) {
        ReportFailure(__LINE__, "ModifyCondition 异常退出!");
    }
    // m_core is told of the change only after OK. The row is selected again in both cases, since
    // the modal dialog took the focus.
    if (bAccepted)
        m_core.ConditionModified();
    SelectConditionRow(m_core.m_nCurrentCondition, TRUE);
    EnableConditionButtons(TRUE);
}

void CDlgAlarmMan::DeleteCondition()
{
    if (!m_core.DeleteCurrentCondition())
        return;
    // If the stored index now lies past the last row, SelectConditionRow falls back to row 0.
    if (m_conditionList.GetItemCount() > 0)
        SelectConditionRow(m_core.m_nCurrentCondition, TRUE);
    EnableHitDelete();
    EnableConditionButtons(TRUE);
}

void CDlgAlarmMan::OnSettings()
{
    // Both tests are needed: the index in m_core can outlive the highlight, and a highlighted row
    // does not set the index.
    if (!m_core.IsCurrentConditionValid() || SelectedRow(m_conditionList) < 0) {
        AfxModuleMessageBox(GetSafeHwnd(), "请先选择一个预警条件!", "提示...", MB_OK | MB_ICONINFORMATION);
        return;
    }
    CDlgAlarmParamSet dlg(&m_core.m_conditions, m_core.m_nCurrentCondition, m_core.m_nManagerFlags, this);
    if (dlg.DoModal() == IDOK)
        m_core.ApplySettings(dlg.m_core.m_bShareSound, dlg.m_core.m_bKeepHits);
    SelectConditionRow(m_core.m_nCurrentCondition, TRUE);
}

void CDlgAlarmMan::OnAnalysis(LPCSTR lpszConditionText)
{
    EnableConditionButtons(FALSE);
    EnableItem(IDC_AM_DELETE_HIT, FALSE);
    // The analysis works on the live hit array and not on a copy. The call is modal, so m_core
    // stays in place while it reads.
    CDlgAlarmAnalysis dlg(&m_core.m_hits, HostWindow(), lpszConditionText);
    dlg.DoModal();
}

void CDlgAlarmMan::DeleteHits(int nWhich)
{
    if (nWhich == 2) {
        // The row is kept before m_core deletes the hit, because the deletion may change
        // m_nCurrentHit.
        const int nRow = m_core.m_nCurrentHit;
        const INT_PTR nBefore = m_core.GetHitCount();
        m_core.DeleteHits(2);
        // The smaller count shows that m_core really dropped the hit. If it refused, the row stays
        // as well.
        if (m_core.GetHitCount() < nBefore)
            m_hitList.DeleteItem(nRow);
    } else {
        m_core.DeleteHits(1);
        m_hitList.DeleteAllItems();
    }
    // The rows after a deleted one name the hits by their new places.
    FillHitList(FALSE);
}

void CDlgAlarmMan::OnHitDblClk(int nRow)
{
    // Stored before the range test, so a double click beside the rows leaves -1 as the current
    // hit.
    m_core.m_nCurrentHit = nRow;
    if (nRow < 0 || nRow >= m_core.GetHitCount())
        return;
    EnableConditionButtons(FALSE);
    EnableHitDelete();
    DragData data;
    data.kind = -1;
    const StockCode key = m_core.GetHit(nRow)->m_stock;
    data.SetPair(&key);
    const UINT nMsg = GetHostMessageId(HostMessage::CompileDragData);
    // Nothing is sent without a host window, or when the message id is 0 and so names no message.
    if (HostWindow() && nMsg)
        SeamSendMessage(HostWindow(), nMsg, nMsg, reinterpret_cast<LPARAM>(&data));
}

// Shows submenu 0 for a condition and 1 for a hit. The chosen command comes back through OnCommand
// and works on the current index in m_core, so the caller must store the clicked row before
// calling.
void CDlgAlarmMan::ShowPopup(int nMenu, int nRow)
{
    CMenu menu;
    if (!menu.LoadMenu(IDR_ALARM_MENUS))
        return;
    CMenu* pPopup = menu.GetSubMenu(nMenu);
    if (!pPopup)
        return;
    if (nMenu == 0) {
        // During a run the conditions must not change, so start, modify, new and delete are greyed
        // and only stop is open. Without a run it is the other way round.
        const UINT nRunning = IsAlarmRunning() ? MF_GRAYED : MF_ENABLED;
        for (UINT nID : {ID_AM_START_ALARM, ID_AM_MODIFY, ID_AM_NEW, ID_AM_DELETE})
            pPopup->EnableMenuItem(nID, MF_BYCOMMAND | nRunning);
        pPopup->EnableMenuItem(ID_AM_STOP_ALARM, MF_BYCOMMAND | (IsAlarmRunning() ? MF_ENABLED : MF_GRAYED));
    }
    (void)nRow;
    POINT pt;
    ::GetCursorPos(&pt);
    pPopup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, pt.x, pt.y, this);
}

// The IDC_ values come from the buttons and the ID_ values from the popup menus. Both lead to the
// same methods, but several buttons also turn off the delete and modify buttons around the action.
BOOL CDlgAlarmMan::OnCommand(WPARAM wParam, LPARAM lParam)
{
    try {
        switch (LOWORD(wParam)) {
        case IDC_AM_NEW:
            EnableItem(IDC_AM_DELETE, FALSE);
            EnableItem(IDC_AM_MODIFY, FALSE);
            EnableItem(IDC_AM_DELETE_HIT, FALSE);
            NewCondition(nullptr);
            return TRUE;
        case ID_AM_NEW:
            NewCondition(nullptr);
            return TRUE;
        case IDC_AM_MODIFY:
        case ID_AM_MODIFY:
            ModifyCondition();
            return TRUE;
        case IDC_AM_DELETE:
            DeleteCondition();
            // DeleteCondition ends by enabling the buttons for the newly selected row, so they
            // have to be turned off after it and not before.
            EnableItem(IDC_AM_DELETE, FALSE);
            EnableItem(IDC_AM_MODIFY, FALSE);
            EnableItem(IDC_AM_DELETE_HIT, FALSE);
            return TRUE;
        case ID_AM_DELETE:
            DeleteCondition();
            return TRUE;
        case IDC_AM_START:
            OnStartStop();
            return TRUE;
        case ID_AM_START_ALARM:
            m_core.OnStartAlarm();
            SetDlgItemText(IDC_AM_START, m_core.StartStopCaption());
            EnableItem(IDC_AM_SETTINGS, FALSE);
            return TRUE;
        case ID_AM_STOP_ALARM:
            m_core.OnStopAlarm();
            SetDlgItemText(IDC_AM_START, m_core.StartStopCaption());
            EnableItem(IDC_AM_SETTINGS, TRUE);
            return TRUE;
        case ID_AM_ACTIVATE_ALL:
        case ID_AM_MASK_ALL:
            // One call serves both commands: the comparison gives TRUE for activate and FALSE for
            // mask. The index -1 stands for all conditions, while the next pair passes the current
            // one.
            m_core.SetConditionsActive(LOWORD(wParam) == ID_AM_ACTIVATE_ALL, -1, FALSE);
            return TRUE;
        case ID_AM_ACTIVATE_CURRENT:
        case ID_AM_MASK_CURRENT:
            m_core.SetConditionsActive(LOWORD(wParam) == ID_AM_ACTIVATE_CURRENT, m_core.m_nCurrentCondition, FALSE);
            return TRUE;
        case IDC_AM_DELETE_HIT:
            EnableItem(IDC_AM_DELETE, FALSE);
            EnableItem(IDC_AM_MODIFY, FALSE);
            EnableItem(IDC_AM_DELETE_HIT, FALSE);
            DeleteHits(2);
            return TRUE;
        case ID_AM_DELETE_HIT:
            DeleteHits(2);
            return TRUE;
        case ID_AM_DELETE_ALL_HITS:
            DeleteHits(1);
            return TRUE;
        case ID_AM_CLOSE:
        case ID_AM_CLOSE2:
            OnCancel();
            return TRUE;
        case IDC_AM_TOGGLE:
            OnToggleConditionPane();
            return TRUE;
        case IDC_AM_ANALYSIS:
            OnAnalysis(nullptr);
            return TRUE;
        case IDC_AM_SETTINGS:
            OnSettings();
            return TRUE;
        default:
            break;
        }
    } catch (...) {
        ReportFailure(__LINE__, "OnCommand 异常退出!");
        return TRUE;
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}

BOOL CDlgAlarmMan::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!pHdr || (pHdr->idFrom != IDC_AM_CONDITIONS && pHdr->idFrom != IDC_AM_HITS))
        return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
    try {
        const bool bConditions = pHdr->idFrom == IDC_AM_CONDITIONS;
        // Only the three click codes are read as NMITEMACTIVATE, since other notices may carry a
        // smaller structure. A click beside the rows also gives -1, which is then stored as no
        // current row.
        const int nRow = (pHdr->code == NM_CLICK || pHdr->code == NM_RCLICK || pHdr->code == NM_DBLCLK)
                             ? reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem
                             : -1;
        switch (pHdr->code) {
        case NM_CLICK:
            if (bConditions) {
                m_core.m_nCurrentCondition = nRow;
                EnableConditionButtons(TRUE);
                EnableItem(IDC_AM_DELETE_HIT, FALSE);
            } else {
                m_core.m_nCurrentHit = nRow;
                EnableHitDelete();
                EnableConditionButtons(FALSE);
            }
            break;
        case NM_SETFOCUS:
            // The two lists share the buttons by focus: the one that has it may enable its own,
            // and those of the other are turned off.
            if (bConditions) {
                EnableConditionButtons(TRUE);
                EnableItem(IDC_AM_DELETE_HIT, FALSE);
            } else {
                EnableHitDelete();
                EnableConditionButtons(FALSE);
            }
            break;
        case NM_RCLICK:
            if (bConditions && nRow >= 0 && nRow < m_conditionList.GetItemCount()) {
                // The menu commands carry no row, so the clicked one must be current before the
                // popup opens. A right click beside the rows opens nothing.
                m_core.m_nCurrentCondition = nRow;
                ShowPopup(0, nRow);
            } else if (!bConditions && nRow >= 0 && nRow < m_hitList.GetItemCount()) {
                m_core.m_nCurrentHit = nRow;
                ShowPopup(1, nRow);
            }
            break;
        case NM_DBLCLK:
            if (bConditions) {
                m_core.m_nCurrentCondition = nRow;
                ModifyCondition();
            } else {
                OnHitDblClk(nRow);
            }
            break;
        default:
            return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
        }
    } catch (...) {
        ReportFailure(__LINE__, "OnNotify 异常退出!");
    }
    *pResult = 0;
    return TRUE;
}

BOOL CDlgAlarmMan::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The codes that CDlgAddStockToAlarm sends arrive here, and *pResult is the value its
    // SendToManager returns. An exception gives -1, which that dialog reports as a stock not
    // added.
    if (message == GetHostMessageId(HostMessage::CompileData)) {
        try {
            *pResult = m_core.OnCompileData(static_cast<int32_t>(wParam), lParam);
            // Code 6 starts the run without the start button being pressed, so its caption and the
            // settings button are brought in line here.
            if (wParam == 6 && m_hWnd) {
                SetDlgItemText(IDC_AM_START, m_core.StartStopCaption());
                EnableItem(IDC_AM_SETTINGS, FALSE);
            }
        } catch (...) {
            ReportFailure(__LINE__, "OnCompileData 异常退出!");
            *pResult = -1;
        }
        return TRUE;
    }
    return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
}

void CDlgAlarmMan::OnTimer(UINT_PTR nIDEvent)
{
    // The caption is renewed every 500 ms, but only when there are tasks and someone can see the
    // window.
    if (nIDEvent == kCaptionTimer && m_core.GetTaskCount() > 0 && ::IsWindowVisible(m_hWnd))
        SetWindowText(m_core.CaptionText());
    CKivBaseDialog::OnTimer(nIDEvent);
}

void CDlgAlarmMan::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CKivBaseDialog::OnShowWindow(bShow, nStatus);
    try {
        if (!bShow) {
            m_core.ClearNewHitMarks(-1);
            return;
        }
        // The lists are rebuilt at each showing, since conditions and hits can change while the
        // window is hidden.
        FillConditionList();
        FillHitList(FALSE);
        if (m_conditionList.GetItemCount() > 0)
            SelectConditionRow(0, TRUE);
    } catch (...) {
        ReportFailure(__LINE__, "OnShowWindow 异常退出!");
    }
}

void CDlgAlarmMan::OnOK()
{
    // Enter in a list does not close the manager.
}

void CDlgAlarmMan::OnCancel()
{
    // When Close reports failure the window stays open and the user is told which file was not
    // saved, so the conditions can still be saved by closing again.
    if (!m_core.Close()) {
        CString text;
        text.Format("文件%s保存失败!", CAlarmStore::GetConditionFilePath().GetString());
        AfxModuleMessageBox(GetSafeHwnd(), text, "提示...", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The host gets the focus while the manager is still visible. Once the active window is
    // hidden, Windows picks the next one itself, and that could belong to another program.
    if (HostWindow() && ::IsWindow(HostWindow()))
        ::SetFocus(HostWindow());
    // Hidden the framework's way: a loop that runs while the manager is
    // shown ends with it.
    ShowDialog(SW_HIDE);
}
