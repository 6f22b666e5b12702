/*
 * Searches the formulas for a keyword on a worker thread and lists the hits in a modeless dialog.
 * OnSearch packs a snapshot, keyword and scope into one shared record and starts the thread; the
 * sink sends each visited key and hit back with SendMessage, so OnUserMessage touches the controls
 * on the dialog's own thread. The run flag in that record is how the dialog asks the worker to
 * end. StopAndWait has to run before a new search replaces the record and before the window goes.
 * Activating a row looks its key up again and hands the formula to the parent window. The dialog
 * deletes itself after its window is destroyed.
 */
#include "manager/win/DlgFormulaFind.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>

#include "formula/ExprNameMap.h"
#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "framework/win/DataExchange.h"
#include "framework/win/MessageBox.h"
#include "manager/FormulaFindCore.h"
#include "manager/win/ManagerDialogs.h"
#include "shell/HostHandshake.h"
#include "shell/base/HostLink.h"
#include "shell/win/ModuleWindows.h"
#include "shell/win/SentMessageWait.h"

IMPLEMENT_DYNCREATE(CDlgFormulaFind, CKivBaseDialog)

// What the dialog and its worker share. The worker holds its own
// reference, so the dialog may go while the worker ends (module unload).
struct FormulaFindSearch {
    std::atomic<int> running{0};   // the run flag: 1 while the search may go on
    std::atomic<int> finished{0};  // 1 once the worker is done with the dialog
    // Set before the thread starts and left alone afterwards, so the worker reads it without a
    // lock.
    HWND hDialog = nullptr;
    CFormulaFindSnapshot snapshot;  // taken on the user-interface thread
    CString keyword;
    WORD scope = 0;
    int typeMask = 0;
    HANDLE hThread = nullptr;  // the user-interface thread's only
};

namespace {

// Every find dialog that has a window (user-interface thread only).
std::vector<CDlgFormulaFind*> g_findDialogs;
bool g_bShutdownAdded = false;
// Set once by the unload step and not reset; it switches StopAndWait from joining the thread to
// polling the finished flag.
bool g_bUnloading = false;

// Carries the search's callbacks to the dialog. SendMessage blocks the worker until the dialog has
// answered, so the addresses of key and hit stay valid while the handler reads them; a posted
// message would not give that guarantee.
class CWorkerSink : public CFormulaFindSink {
public:
    explicit CWorkerSink(FormulaFindSearch& s) : m_s(s) {}
    bool Running() override { return m_s.running.load() == 1; }
    void OnVisit(const CString& key) override
    {
        ::SendMessageA(m_s.hDialog, CDlgFormulaFind::kMsgVisit, 0, reinterpret_cast<LPARAM>(&key));
    }
    void OnHit(const FormulaFindHit& hit) override
    {
        ::SendMessageA(m_s.hDialog, CDlgFormulaFind::kMsgHit, 0, reinterpret_cast<LPARAM>(&hit));
    }

private:
    FormulaFindSearch& m_s;
};

// The argument is a heap-allocated shared_ptr made by OnSearch. The thread moves the reference
// into a local and deletes the holder, so the record lives until the thread returns even if the
// dialog has dropped it.
DWORD WINAPI FindThreadStart(LPVOID pArg)
{
    auto* pHeld = static_cast<std::shared_ptr<FormulaFindSearch>*>(pArg);
    std::shared_ptr<FormulaFindSearch> s = std::move(*pHeld);
    delete pHeld;
    int nFound = 0;
    // An exception must not leave the thread function. It ends the search with a count of 0, and
    // the end message below still goes out so that the buttons are restored.
    try {
        CWorkerSink sink(*s);
        nFound = RunFormulaFind(s->snapshot, s->keyword, s->scope, s->typeMask, sink);
    } catch (...) {
    }
    ::SendMessageA(s->hDialog, CDlgFormulaFind::kMsgEnd, static_cast<WPARAM>(nFound), 0);
    // Set after the last message, because a dialog that polls this flag takes it to mean that the
    // worker will not call on it again.
    s->finished = 1;
    return 0;
}

// The unload step: no waiting (the loader lock may be held); the windows go,
// so the workers' messages fail at once and they end before the next formula.
void ShutdownFindDialogs()
{
    g_bUnloading = true;
    // Works on a copy: destroying a window removes its dialog from g_findDialogs and deletes the
    // object.
    const std::vector<CDlgFormulaFind*> dialogs = g_findDialogs;
    for (CDlgFormulaFind* p : dialogs)
        if (p->GetSafeHwnd())
            p->DestroyWindow();
}

bool IsLiveFindDialog(const CDlgFormulaFind* p)
{
    return std::find(g_findDialogs.begin(), g_findDialogs.end(), p) != g_findDialogs.end();
}

}  // namespace

CDlgFormulaFind::CDlgFormulaFind() : CKivBaseDialog(IDD_FORMULA_FIND, nullptr) {}

// Creates and shows the window at once. Only a dialog that got its window enters the registry, so
// callers test GetSafeHwnd afterwards. The unload step is registered a single time, with the first
// dialog.
CDlgFormulaFind::CDlgFormulaFind(int nTypeMask, HWND hParent)
    : CKivBaseDialog(IDD_FORMULA_FIND, nullptr), m_typeMask(nTypeMask), m_hParent(hParent)
{
    if (!g_bShutdownAdded) {
        g_bShutdownAdded = true;
        AddModuleWindowShutdown(&ShutdownFindDialogs);
    }
    if (Create(IDD_FORMULA_FIND, hParent)) {
        g_findDialogs.push_back(this);
        ShowWindow(SW_SHOW);
    }
}

// Repeats the cleanup of OnDestroy for an object that never had a window. After OnDestroy both
// steps find nothing left to do.
CDlgFormulaFind::~CDlgFormulaFind()
{
    StopAndWait();
    g_findDialogs.erase(std::remove(g_findDialogs.begin(), g_findDialogs.end(), this), g_findDialogs.end());
}

void CDlgFormulaFind::DoDataExchange(CDataExchange* pDX)
{
    CKivBaseDialog::DoDataExchange(pDX);
    // The controls are attached on the first exchange only; later exchanges stop here.
    if (m_bAttached)
        return;
    DDX_KivControl(pDX, IDC_FF_ANIMATE, m_animate);
    DDX_KivControl(pDX, IDC_FF_KEYWORD, m_keyword);
    DDX_KivControl(pDX, IDC_FF_LIST, m_list);
    m_bAttached = true;
}

BOOL CDlgFormulaFind::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    CenterWindow(m_hParent);
    // Without its picture the dialog searches all the same.
    m_animate.Open(IDR_FORMULA_FIND_AVI);
    m_keyword.SetEditSel(-1, 0);
    // Two-click activation is what makes the list send LVN_ITEMACTIVATE, which OnNotify waits for;
    // the hot underline also depends on it.
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES |
                            LVS_EX_UNDERLINEHOT | LVS_EX_TWOCLICKACTIVATE);
    static const struct {
        const char* text;
        int width;
    } kColumns[] = {{"序", 25}, {"名称", 65}, {"描述", 130}, {"位置", 60}};
    for (int i = 0; i < 4; ++i)
        m_list.InsertColumn(i, kColumns[i].text, LVCFMT_CENTER, kColumns[i].width);
    SetStatus("０个对象");
    ::EnableWindow(GetDlgItemHandle(IDC_FF_SEARCH), TRUE);
    ::EnableWindow(GetDlgItemHandle(IDC_FF_STOP), FALSE);
    CheckDlgButton(IDC_FF_ALL, BST_CHECKED);
    m_keyword.SetFocus();
    // FALSE keeps the focus set above; TRUE would let the dialog manager choose the control.
    return FALSE;
}

// Reads the check boxes afresh and keeps the result in m_scope, which OnSearch copies into the
// search record. OnSearch takes 0 to mean that no scope was chosen.
WORD CDlgFormulaFind::GetScope()
{
    m_checkName = IsDlgButtonChecked(IDC_FF_NAME) == BST_CHECKED;
    m_checkDescription = IsDlgButtonChecked(IDC_FF_DESCRIPTION) == BST_CHECKED;
    m_checkNotes = IsDlgButtonChecked(IDC_FF_NOTES) == BST_CHECKED;
    m_checkWizard = IsDlgButtonChecked(IDC_FF_WIZARD) == BST_CHECKED;
    m_checkSource = IsDlgButtonChecked(IDC_FF_SOURCE) == BST_CHECKED;
    m_checkAll = IsDlgButtonChecked(IDC_FF_ALL) == BST_CHECKED;
    m_scope = BuildFindScope(m_checkName, m_checkDescription, m_checkNotes, m_checkWizard, m_checkSource,
                             m_checkAll);
    return m_scope;
}

// Turns false as soon as a stop is requested, though the worker may still be finishing its current
// formula.
bool CDlgFormulaFind::IsSearching() const { return m_search && m_search->running.load() == 1; }

// Starts a search unless one is running. The Enter key comes here without passing through the
// search button, so the button's disabled state is not enough and the check is made here.
void CDlgFormulaFind::OnSearch()
{
    if (!m_hWnd || IsSearching())
        return;
    CString keyword;
    m_keyword.GetWindowText(keyword);
    if (keyword.IsEmpty()) {
        AfxModuleMessageBox(m_hWnd, "请输入要查找的关键字，谢谢！", "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (GetScope() == 0) {
        AfxModuleMessageBox(m_hWnd, "请选择搜索范围，谢谢！", "提示", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A keyword goes to the top of the drop-down list only if it is not there yet, which keeps the
    // history free of duplicates.
    if (m_keyword.FindStringExact(-1, keyword) == CB_ERR)
        m_keyword.InsertString(0, keyword);
    // The old worker must be gone before m_search is replaced: its late end message would make
    // EndOfSearch clear the run flag of the new search.
    StopAndWait();  // a worker that ended by itself

    auto s = std::make_shared<FormulaFindSearch>();
    s->hDialog = m_hWnd;
    // The worker is given this snapshot and not the host's map, so the search does not read the
    // map from a second thread.
    s->snapshot.Take(GetHostExprMap());
    s->keyword = keyword;
    s->scope = m_scope;
    s->typeMask = m_typeMask;
    // Must be 1 before the thread starts, since the sink reports any other value as a stop.
    s->running = 1;
    m_search = s;

    ::EnableWindow(GetDlgItemHandle(IDC_FF_SEARCH), FALSE);
    ::EnableWindow(GetDlgItemHandle(IDC_FF_STOP), TRUE);
    m_animate.ShowWindow(SW_SHOWNA);
    m_animate.Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1));
    m_list.DeleteAllItems();
    m_rowKeys.clear();

    // The thread frees this holder. If the thread cannot be created, the branch below frees it and
    // ends the search as if it had found nothing.
    auto* pArg = new std::shared_ptr<FormulaFindSearch>(s);
    s->hThread = ::CreateThread(nullptr, 0, FindThreadStart, pArg, 0, nullptr);
    if (!s->hThread) {
        delete pArg;
        s->finished = 1;
        EndOfSearch(0);
    }
}

void CDlgFormulaFind::OnStop()
{
    if (m_search)
        m_search->running = 0;
}

// Clears the run flag, waits for the worker and closes its handle. The handle is then null, so a
// second call returns without waiting. While the module unloads the wait is bounded: steps of 20
// ms up to 2000 ms, or 100 sleeps at most.
void CDlgFormulaFind::StopAndWait()
{
    if (!m_search)
        return;
    FormulaFindSearch& s = *m_search;
    s.running = 0;
    if (s.hThread) {
        if (g_bUnloading) {
            // No join while the module unloads: a thread's end needs the
            // loader lock.
            for (int waited = 0; waited < 2000 && !s.finished.load(); waited += 20)
                ::Sleep(20);
        } else {
            // The worker may be inside a SendMessage to this thread.
            WaitAnsweringSentMessages(s.hThread);
        }
        ::CloseHandle(s.hThread);
        s.hThread = nullptr;
    }
}

// The item data is an index into m_rowKeys, not the key itself. A row or index out of range gives
// an empty key, which OnItemActivate ignores.
CString CDlgFormulaFind::GetRowKey(int nRow) const
{
    if (!m_list.GetSafeHwnd() || nRow < 0 || nRow >= m_list.GetItemCount())
        return CString();
    const DWORD_PTR index = m_list.GetItemData(nRow);
    return index < m_rowKeys.size() ? m_rowKeys[index] : CString();
}

void CDlgFormulaFind::SetStatus(LPCSTR text) { ::SetWindowTextA(GetDlgItemHandle(IDC_FF_STATUS), text); }

void CDlgFormulaFind::AddRow(const FormulaFindHit& hit)
{
    if (!m_list.GetSafeHwnd())
        return;
    const int n = m_list.GetItemCount();
    CString number;
    number.Format("%d", n + 1);
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    item.iItem = n;
    item.pszText = const_cast<LPSTR>(number.GetString());
    // The index that the key will have once it is pushed below. The push happens only after a
    // successful insert, so a failed row leaves no stray key: with 3 keys stored, the new row
    // carries 3 and its key becomes m_rowKeys[3].
    item.lParam = static_cast<LPARAM>(m_rowKeys.size());
    // With single selection the selection follows the latest even row.
    item.stateMask = LVIS_SELECTED;
    item.state = (n % 2 == 0) ? LVIS_SELECTED : 0;
    const int nRow = m_list.InsertItem(&item);
    if (nRow < 0)
        return;
    // The hit is only lent for the duration of the message, so the row stores a key of its own,
    // built from the characters and length.
    m_rowKeys.push_back(CString(hit.key.GetString(), hit.key.GetLength()));
    m_list.SetItemText(nRow, 1, hit.name);
    if (!hit.description.IsEmpty())
        m_list.SetItemText(nRow, 2, hit.description);
    m_list.SetItemText(nRow, 3, hit.place);
}

// Reached from the worker's end message and from a failed thread start. The count passed in is
// ignored; the status text counts the rows actually in the list.
void CDlgFormulaFind::EndOfSearch(int)
{
    if (m_search)
        m_search->running = 0;
    CString text;
    text.Format("找到 %d 个对象", m_list.GetSafeHwnd() ? m_list.GetItemCount() : 0);
    SetStatus(text);
    ::EnableWindow(GetDlgItemHandle(IDC_FF_SEARCH), TRUE);
    ::EnableWindow(GetDlgItemHandle(IDC_FF_STOP), FALSE);
    m_animate.Stop();
    m_animate.ShowWindow(SW_HIDE);
}

BOOL CDlgFormulaFind::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case kMsgVisit: {
        const auto* pKey = reinterpret_cast<const CString*>(lParam);
        SetStatus(CString("正在查找 --") + (pKey ? *pKey : CString()));
        *pResult = 0;
        return TRUE;
    }
    case kMsgHit:
        if (lParam)
            AddRow(*reinterpret_cast<const FormulaFindHit*>(lParam));
        *pResult = 0;
        return TRUE;
    case kMsgEnd:
        EndOfSearch(static_cast<int>(wParam));
        *pResult = 0;
        return TRUE;
    default:
        return CKivBaseDialog::OnUserMessage(message, wParam, lParam, pResult);
    }
}

// Looks the key up in the host's current map, sends the formula to the parent, then moves the
// dialog out of the parent's way.
LRESULT CDlgFormulaFind::OnItemActivate(int nItem)
{
    const CString key = GetRowKey(nItem);
    CExprNameMap* pMap = GetHostExprMap();
    CObject* pObject = nullptr;
    // The row keeps the key only: a formula gone meanwhile hands nothing over.
    if (key.IsEmpty() || !pMap || !pMap->Lookup(key, pObject))
        return 0;
    CExpression* pFormula = MapFormula(pObject);
    if (!pFormula)
        return 0;
    if (m_hParent && ::IsWindow(m_hParent))
        ::SendMessageA(m_hParent, GetHostMessageId(HostMessage::CompileDragData), CDD_FORMULA,
                       reinterpret_cast<LPARAM>(pFormula));
    if (m_hWnd)
        MoveBesideParent();
    return 0;
}

// Puts the dialog at the parent's right edge and keeps its top, pulling it back if it would leave
// the desktop. With a parent ending at 1000, a width of 400 and a desktop ending at 1280, 1400 is
// too far, so x becomes 880 and the dialog overlaps the parent. A maximized or minimized parent
// leaves it where it is.
void CDlgFormulaFind::MoveBesideParent()
{
    if (!m_hParent || !::IsWindow(m_hParent) || ::IsZoomed(m_hParent) || ::IsIconic(m_hParent))
        return;
    RECT parent, own, desktop;
    ::GetWindowRect(m_hParent, &parent);
    ::GetWindowRect(m_hWnd, &own);
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    const int width = own.right - own.left;
    int x = parent.right;
    if (x + width > desktop.right)
        x = desktop.right - width;
    ::SetWindowPos(m_hWnd, nullptr, x, own.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CDlgFormulaFind::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_FF_SEARCH:
        OnSearch();
        return TRUE;
    case IDC_FF_STOP:
        OnStop();
        return TRUE;
    default:
        return CKivBaseDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlgFormulaFind::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader && pHeader->idFrom == IDC_FF_LIST && pHeader->code == static_cast<UINT>(LVN_ITEMACTIVATE)) {
        *pResult = OnItemActivate(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
        return TRUE;
    }
    return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CDlgFormulaFind::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && m_keyword.GetSafeHwnd()) {
        const HWND hFocus = ::GetFocus();
        // The focus may be on the combo box's inner edit control, hence the child test. Returning
        // TRUE consumes the key before the dialog manager can treat it as the default button.
        if (hFocus && (hFocus == m_keyword.GetSafeHwnd() || ::IsChild(m_keyword.GetSafeHwnd(), hFocus))) {
            OnSearch();
            return TRUE;
        }
    }
    return CKivBaseDialog::PreTranslateMessage(pMsg);
}

void CDlgFormulaFind::OnChar(UINT, UINT, UINT) { OnSearch(); }

// Enter never closes the dialog.
void CDlgFormulaFind::OnOK() {}

// The object is gone when DestroyWindow returns, because PostNcDestroy deletes it; no member may
// be used after that call.
void CDlgFormulaFind::OnCancel()
{
    StopAndWait();
    DestroyWindow();
}

// Also covers windows destroyed without OnCancel, as the unload step does. The worker is stopped
// first, while the controls its messages update still exist.
void CDlgFormulaFind::OnDestroy()
{
    StopAndWait();
    g_findDialogs.erase(std::remove(g_findDialogs.begin(), g_findDialogs.end(), this), g_findDialogs.end());
    if (m_animate.GetSafeHwnd())
        m_animate.Close();
    CKivBaseDialog::OnDestroy();
}

// The window's end is the object's end, so the dialog must be created with new. The base class is
// called first because nothing may follow the delete.
void CDlgFormulaFind::PostNcDestroy()
{
    CKivBaseDialog::PostNcDestroy();
    delete this;
}

// Without a parent the host's main window is used. The returned dialog owns itself and the caller
// must not delete it; one that got no window is deleted here and null is returned.
CKivBaseDialog* OpenFormulaFindDialog(int nTypeMask, CWnd* pParent)
{
    HWND hParent = pParent ? pParent->GetSafeHwnd() : GetHostMainWindow();
    auto* pDialog = new CDlgFormulaFind(nTypeMask, hParent);
    if (!pDialog->GetSafeHwnd()) {
        delete pDialog;
        return nullptr;
    }
    return pDialog;
}

// Stops the searches but leaves the dialogs open. Waiting answers sent messages, which may destroy
// other dialogs, so the loop runs over a copy and checks each pointer against the registry before
// using it.
void StopAllFormulaSearches()
{
    const std::vector<CDlgFormulaFind*> dialogs = g_findDialogs;
    for (CDlgFormulaFind* p : dialogs)
        if (IsLiveFindDialog(p))
            p->StopAndWait();
}
