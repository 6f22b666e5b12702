/*
 * Searches on a worker thread and turns the results into list lines that can be handed to another
 * window. StartSearch publishes a text and a snapshot under the lock, raises the generation and
 * wakes the worker, which is created on demand and idles between runs. The worker sends each line
 * to the list window, so AddLine runs on the window's thread. Enter and double click lead to
 * HandOver, which checks formula and page items against the current tables before sending them.
 * StopSearch has to answer sent messages while it waits, since the worker may be blocked in one.
 */
#include "shell/win/KeyWizardList.h"

#include <atomic>
#include <cstring>

#include "formula/SystemSeam.h"
#include "framework/win/Gdi.h"
#include "shell/HostHandshake.h"
#include "shell/base/DataPath.h"
#include "shell/base/ShellUtil.h"
#include "shell/win/SentMessageWait.h"
#include "shell/win/WndKeyboard.h"

IMPLEMENT_DYNAMIC(CKeyWizardList, CKeyListBoxBase)

// What the user-interface thread and the search worker share. The worker
// holds its own reference, so the list may go while the worker ends.
struct KeyWizardSearchState {
    KeyWizardSearchState() { ::InitializeCriticalSection(&lock); }
    ~KeyWizardSearchState() { ::DeleteCriticalSection(&lock); }

    CRITICAL_SECTION lock;
    // Under the lock: the text to search, the last text that found lines
    // and what the search reads.
    CString text;
    CString last;
    std::shared_ptr<KeyWizardSnapshot> snapshot;

    std::atomic<int> state{0};
    // Nonzero while the worker has nothing to search.
    std::atomic<int> idle{1};
    // Raised by each new search; a run whose copy no longer matches is out of date.
    std::atomic<unsigned> generation{0};
    // Counts runs that ended, abandoned ones included.
    std::atomic<int> runs{0};
    HWND hList = nullptr;      // set before the worker starts
    HANDLE hThread = nullptr;  // the user-interface thread's only
};

namespace {

// Holds the lock for the enclosing scope, so the early continue and return statements release it
// too.
class CLock {
public:
    explicit CLock(KeyWizardSearchState& s) : m_s(s) { ::EnterCriticalSection(&m_s.lock); }
    ~CLock() { ::LeaveCriticalSection(&m_s.lock); }
    CLock(const CLock&) = delete;
    CLock& operator=(const CLock&) = delete;

private:
    KeyWizardSearchState& m_s;
};

// The usual path is kNoWorker, kStarting set by StartSearch, kRunning set by the worker,
// kStopRequested from outside, kLeaving after the loop, and kNoWorker again as the thread ends.
enum : int { kNoWorker = 0, kStarting = 1, kRunning = -2, kStopRequested = 2, kLeaving = -1 };

// The item data of the lines: slot i serves line i; slots are reused by
// later searches and only grow. User-interface thread only.
std::vector<std::unique_ptr<KeyWizardItemData>> g_keyWizardItemData;
DragData g_keyWizardDragData;

// Sleeps up to ms in 20-ms steps; false when a stop was asked for.
bool IdleSleep(KeyWizardSearchState& s, int ms)
{
    // A wait of 100 ms tests the flag five times, so a stop is noticed after about one 20-ms step.
    for (int waited = 0; waited < ms; waited += 20) {
        if (s.state.load() == kStopRequested)
            return false;
        ::Sleep(20);
    }
    return true;
}

// Each turn copies its input under the lock and searches without it. Holding it during a
// SendMessage could deadlock with a list thread that is waiting for the same lock.
void SearchThreadProc(KeyWizardSearchState& s)
{
    s.state = kRunning;
    while (s.state.load() != kStopRequested) {
        if (s.idle.load()) {
            IdleSleep(s, 100);
            continue;
        }
        CString text;
        std::shared_ptr<KeyWizardSnapshot> snapshot;
        unsigned generation;
        {
            CLock lock(s);
            // Building from pointer and length gives the worker its own characters.
            text = CString(static_cast<const char*>(s.text), s.text.GetLength());
            snapshot = s.snapshot;
            generation = s.generation.load();
            if (text.IsEmpty() || !snapshot) {
                s.idle = 1;  // the list keeps its lines
                continue;
            }
        }
        ::SendMessageA(s.hList, LB_RESETCONTENT, 0, 0);
        // The search gets upper case, while text keeps the typed spelling for s.last.
        CString upper = text;
        upper.MakeUpper();
        const KeyWizardRun run = RunKeyWizardSearch(*snapshot, upper, [&](const KeyWizardLine& line) {
            // Tested before each line, so an outdated or stopped run adds no further lines.
            // SendMessage returns after the list has handled the line, so its address need not
            // outlive this callback.
            if (s.generation.load() != generation || s.state.load() == kStopRequested)
                return false;
            ::SendMessageA(s.hList, CKeyWizardList::kAddLineMessage, 0, reinterpret_cast<LPARAM>(&line));
            return true;
        });
        ++s.runs;
        if (run == KeyWizardRun::Abandoned)
            continue;
        // The generation is compared again under the lock. If StartSearch came in between, it has
        // already cleared idle for the new text, and setting idle to 1 below would lose that
        // search.
        CLock lock(s);
        if (s.generation.load() != generation)
            continue;
        // Say "60" found lines and "60x" finds none: s.text returns to "60", idle stays 0, and the
        // next turn fills the list with the lines of "60" again. If that finds nothing either, the
        // text equals s.last and the worker goes idle instead of looping. With s.last empty, the
        // next turn sees an empty text and idles.
        if (run == KeyWizardRun::Found) {
            s.last = text;
        } else if (text.CompareNoCase(s.last) != 0) {
            // Show what the last successful text found; the box keeps
            // what the user typed.
            s.text = s.last;
            continue;
        }
        s.idle = 1;
    }
    s.state = kLeaving;
}

DWORD WINAPI KeyWizardThreadStart(LPVOID pArg)
{
    // The argument is a heap-allocated shared_ptr. Moving it to the stack keeps the state alive
    // for the thread's whole run, even when the list object goes first.
    auto* pHeld = static_cast<std::shared_ptr<KeyWizardSearchState>*>(pArg);
    std::shared_ptr<KeyWizardSearchState> s = std::move(*pHeld);
    delete pHeld;
    // An exception ends the search, yet the state still returns to kNoWorker below, so a later
    // StartSearch can create a new worker.
    try {
        SearchThreadProc(*s);
    } catch (...) {
    }
    s->state = kNoWorker;  // the last access
    return 0;
}

}  // namespace

CKeyWizardList::CKeyWizardList() : m_search(std::make_shared<KeyWizardSearchState>())
{
    const CString settings = GetDataPath(kDataSetting);
    BuildKeyWizardCodeTable(m_codeTable, settings + "windowstyle.ini", settings + "KeyShortCut.ini");
}

CKeyWizardList::~CKeyWizardList()
{
    // The window first: a worker's messages to it then fail at once.
    if (m_hWnd)
        DestroyWindow();
    StopSearch();
    // Cleared after the window and the worker are finished, because the list lines hold raw
    // pointers to these slots.
    g_keyWizardItemData.clear();
    delete m_pFont;
    m_pFont = nullptr;
}

BOOL CKeyWizardList::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    if (!CListBox::Create(dwStyle, rect, pParentWnd, nID))
        return FALSE;
    ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    return TRUE;
}

int CKeyWizardList::OnCreate(LPCREATESTRUCTA)
{
    if (Default() == -1)
        return -1;
    // Made once and kept if the window is created again; the destructor deletes it.
    if (!m_pFont)
        m_pFont = CreateFontEx("宋体", 14, 0);
    if (m_pFont)
        ::SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_pFont->m_hObject), FALSE);
    return 0;
}

SIZE CKeyWizardList::GetPreferredSize()
{
    HDC hDC = ::GetDC(m_hWnd);
    TEXTMETRICA tm = {};
    ::GetTextMetricsA(hDC, &tm);
    ::ReleaseDC(m_hWnd, hDC);
    SIZE size;
    // Room for 19 average characters, the scroll bar, four edges and 16 pixels. With a scroll bar
    // of 17, edges of 2 and characters 7 wide and 16 high: 17 + 8 + 133 + 16 = 174 wide, 160 high.
    size.cx = ::GetSystemMetrics(SM_CYVSCROLL) + 4 * ::GetSystemMetrics(SM_CYEDGE) + 19 * tm.tmAveCharWidth + 16;
    size.cy = 10 * tm.tmHeight;
    return size;
}

void CKeyWizardList::SetItemList(int nSubCommand, const OpenExpressRequest* pRequest)
{
    if (!pRequest)
        return;
    const KeyWizardListRequest* pList = static_cast<const KeyWizardListRequest*>(pRequest->data2);
    if (nSubCommand == kSetRanges) {
        // The old ranges are dropped before the request is examined, so a missing array leaves the
        // list without any.
        m_items.clear();
        if (!pList || !pList->items)
            return;
        void* const* pSlots = nullptr;
        const int count = ReadHostPointerArray(pList->items, &pSlots);
        for (int i = 0; i < count; ++i) {
            const CKeyWizardItem* pSource = static_cast<const CKeyWizardItem*>(pSlots[i]);
            if (!pSource)
                continue;
            // The list owns a new item filled by Copy and does not keep the pointer found in the
            // host's array.
            auto item = std::make_unique<CKeyWizardItem>();
            item->Copy(*pSource);
            m_items.push_back(std::move(item));
        }
        return;
    }
    if (!pList)
        return;
    // For a single entry, data points to a flag: nonzero asks for removal, while null or zero does
    // not. The description gets its "$" even when it is empty.
    const int32_t* pRemove = static_cast<const int32_t*>(pRequest->data);
    UpdateFormulaEntry(pList->name ? *pList->name : CString(),
                       "$" + (pList->description ? *pList->description : CString()), pRemove && *pRemove);
}

int CKeyWizardList::UpdateFormulaEntry(const CString& name, const CString& description, BOOL bRemove)
{
    UpdateKeyWizardEntry(m_codeTable, name, description, bRemove != FALSE);
    return 1;
}

// Gathers codes, formulas and stocks on the caller's thread, so the worker reads this snapshot and
// not tables that may change during its search.
std::shared_ptr<KeyWizardSnapshot> CKeyWizardList::TakeSnapshot() const
{
    auto snapshot = std::make_shared<KeyWizardSnapshot>();
    TakeKeyWizardCodes(m_codeTable, *snapshot);
    TakeKeyWizardFormulas(GetHostExprMap(), *snapshot);
    TakeKeyWizardStocks(m_items, *snapshot);
    return snapshot;
}

// Returns FALSE just when the text equals the current one, ignoring case. TRUE does not prove that
// a search runs: it is also the result when no thread could be created.
BOOL CKeyWizardList::StartSearch(const CString& text)
{
    KeyWizardSearchState& s = *m_search;
    CString wanted = text;
    if (GetKeyWizardPlacement().blankSearch) {
        // A blank search skips the comparison, so each call starts a new run. The single space
        // counts as text, whereas an empty string would send the worker back to idle.
        wanted = " ";
    } else {
        CLock lock(s);
        if (wanted.CompareNoCase(s.text) == 0)
            return FALSE;
    }
    // Built before the lock is taken, so the worker is not held up meanwhile.
    std::shared_ptr<KeyWizardSnapshot> snapshot = TakeSnapshot();
    {
        CLock lock(s);
        // Text, snapshot and generation change within one lock, so the worker never pairs a new
        // text with an old snapshot. Clearing idle comes last and wakes it.
        s.idle = 1;
        s.text = wanted;
        s.snapshot = std::move(snapshot);
        ++s.generation;
        s.idle = 0;
    }
    // A live worker picks up the new text by itself; a thread is created just when there is none
    // and a window exists to receive lines.
    if (s.state.load() == kNoWorker && m_hWnd) {
        if (s.hThread) {
            ::CloseHandle(s.hThread);  // a worker that ended by itself
            s.hThread = nullptr;
        }
        s.hList = m_hWnd;
        // Must precede CreateThread: set afterwards, it could overwrite the worker's kRunning and
        // leave the loop below waiting forever.
        s.state = kStarting;
        // The thread takes over this pointer and deletes it; after a failed creation it is deleted
        // here.
        auto* pArg = new std::shared_ptr<KeyWizardSearchState>(m_search);
        s.hThread = ::CreateThread(nullptr, 0, KeyWizardThreadStart, pArg, 0, nullptr);
        if (!s.hThread) {
            delete pArg;
            s.state = kNoWorker;
            return TRUE;
        }
        // The worker leaves kStarting before it sends any message, so this wait need not answer
        // messages as StopSearch does.
        while (s.state.load() == kStarting)
            ::Sleep(20);
    }
    return TRUE;
}

BOOL CKeyWizardList::StopSearch()
{
    KeyWizardSearchState& s = *m_search;
    const int state = s.state.load();
    if (state != kNoWorker && state != kLeaving)
        s.state = kStopRequested;
    if (s.hThread) {
        // The worker may be inside a SendMessage to this thread.
        WaitAnsweringSentMessages(s.hThread);
        ::CloseHandle(s.hThread);
        s.hThread = nullptr;
    }
    s.state = kNoWorker;
    return TRUE;
}

void CKeyWizardList::AbandonSearch()
{
    KeyWizardSearchState& s = *m_search;
    const int state = s.state.load();
    if (state != kNoWorker && state != kLeaving)
        s.state = kStopRequested;
    // No join here: the loader lock may be held, and a thread's end needs
    // it. The worker's windows are gone, so its messages fail at once and
    // it ends within one idle step.
    for (int waited = 0; waited < 2000 && s.state.load() != kNoWorker; waited += 20)
        ::Sleep(20);
    // Closing the handle does not end the thread. If the worker outlasts the 100 sleeps of 20 ms,
    // about two seconds, its own reference still keeps the state alive.
    if (s.hThread) {
        ::CloseHandle(s.hThread);
        s.hThread = nullptr;
    }
}

CString CKeyWizardList::SearchText() const
{
    // The worker writes this text too, when it falls back to the last successful one.
    CLock lock(*m_search);
    return m_search->text;
}

CString CKeyWizardList::LastText() const
{
    CLock lock(*m_search);
    return m_search->last;
}

void CKeyWizardList::ClearLastText()
{
    // Once this is empty, a search without results clears the text instead of bringing back an
    // earlier one.
    CLock lock(*m_search);
    m_search->last.Empty();
}

int CKeyWizardList::WorkerState() const { return m_search->state.load(); }
bool CKeyWizardList::IsIdle() const { return m_search->idle.load() != 0; }
int CKeyWizardList::RunCount() const { return m_search->runs.load(); }

LRESULT CKeyWizardList::AddLine(const KeyWizardLine& line)
{
    const int index = static_cast<int>(::SendMessageA(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(
                                                                                 static_cast<const char*>(line.text))));
    if (index < 0)
        return index;
    // Index 3 with two slots present adds two more. The slots are separate heap objects, so a
    // growing vector leaves the pointers held by earlier lines valid.
    while (g_keyWizardItemData.size() <= static_cast<size_t>(index))
        g_keyWizardItemData.push_back(std::make_unique<KeyWizardItemData>());
    KeyWizardItemData* pData = g_keyWizardItemData[index].get();
    *pData = line.data;
    ::SendMessageA(m_hWnd, LB_SETITEMDATA, index, reinterpret_cast<LPARAM>(pData));
    // The first line is selected on arrival, so Enter has a target while the search still runs;
    // later lines leave the selection alone.
    if (index == 0)
        ::SendMessageA(m_hWnd, LB_SETCURSEL, 0, 0);
    return index;
}

LRESULT CKeyWizardList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kAddLineMessage)
        return lParam ? AddLine(*reinterpret_cast<const KeyWizardLine*>(lParam)) : LB_ERR;
    return CKeyListBoxBase::WindowProc(message, wParam, lParam);
}

CWndKeyboard* CKeyWizardList::Wizard() const
{
    HWND hParent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
    CWnd* pParent = hParent ? CWnd::FromHandlePermanent(hParent) : nullptr;
    return pParent && pParent->IsKindOf(RUNTIME_CLASS(CWndKeyboard)) ? static_cast<CWndKeyboard*>(pParent) : nullptr;
}

// Compares addresses without reading through pEntry, so it can be asked about an entry that has
// already been deleted.
bool CKeyWizardList::HasEntry(const void* pEntry) const
{
    for (const auto& entry : m_codeTable) {
        if (entry.get() == pEntry)
            return true;
    }
    return false;
}

void CKeyWizardList::HandOver()
{
    if (!m_hWnd || !::GetParent(m_hWnd))
        return;
    // An unpinned wizard is hidden first, even if the list then proves to be empty.
    CWndKeyboard* pWizard = Wizard();
    if (pWizard && !pWizard->IsPinned())
        pWizard->ShowWizard(SW_HIDE);
    const int count = GetCount();
    if (count <= 0)
        return;
    // Without a selection GetCurSel is negative, and the first line is used.
    int line = GetCurSel();
    if (line < 0 || line >= count)
        line = 0;
    const LRESULT data = ::SendMessageA(m_hWnd, LB_GETITEMDATA, line, 0);
    // Zero means that the line has no data attached.
    if (data == LB_ERR || data == 0)
        return;
    const KeyWizardItemData item = *reinterpret_cast<const KeyWizardItemData*>(data);
    // A formula may have been deleted since it was found; a code entry
    // removed by the host.
    if (item.kind == kKeyLineFormula &&
        !KeyWizardFormulaInMap(GetHostExprMap(), static_cast<const CExpression*>(item.pointer)))
        return;
    if (item.kind == kKeyLinePage && !HasEntry(item.pointer))
        return;
    LPARAM lParam = 0;
    // A kind of 0 means there is nothing to hand over, and no message is sent.
    const int32_t kind = BuildKeyWizardHandOver(item, LineText(line), g_keyWizardDragData, lParam);
    if (!kind)
        return;
    // The reply window comes first; the host's main window is the fallback.
    HWND hTarget = GetKeyWizardReplyWindow();
    if (!hTarget)
        hTarget = GetHostMainWindow();
    if (!hTarget)
        return;
    ::SendMessageA(hTarget, GetHostMessageId(HostMessage::CompileDragData), static_cast<WPARAM>(kind), lParam);
    // The receiver may have changed the window's parent during the send, so the wizard is looked
    // up again. For a formula it is then hidden once more, even if the receiver had shown it.
    pWizard = Wizard();
    if (kind == CDD_FORMULA && pWizard && !pWizard->IsPinned())
        pWizard->ShowWizard(SW_HIDE);
}

void CKeyWizardList::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_RETURN) {
        HandOver();
        return;
    }
    if (nChar == VK_LEFT || nChar == VK_RIGHT) {
        HWND hParent = ::GetParent(m_hWnd);
        // A nonzero reply means the parent used the key; otherwise the list box handles it.
        if (hParent && ::SendMessageA(hParent, CWndKeyboard::kKeyInputMessage, nChar, reinterpret_cast<LPARAM>(m_hWnd)))
            return;
    }
    CKeyListBoxBase::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CKeyWizardList::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    HWND hParent = ::GetParent(m_hWnd);
    // Each character is offered to the parent first, and a zero reply leaves it to the list.
    if (hParent && ::SendMessageA(hParent, CWndKeyboard::kKeyInputMessage, nChar, reinterpret_cast<LPARAM>(m_hWnd)))
        return;
    CKeyListBoxBase::OnChar(nChar, nRepCnt, nFlags);
}

void CKeyWizardList::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // A double click acts as Enter. The sent key reaches HandOver through OnKeyDown, which does
    // not inform the parent, so the parent gets its own message afterwards. Either send may
    // destroy the list, hence the saved handle and the repeated IsWindow tests.
    HWND hList = m_hWnd;
    ::SendMessageA(hList, WM_KEYDOWN, VK_RETURN, 0);
    HWND hParent = ::IsWindow(hList) ? ::GetParent(hList) : nullptr;
    if (hParent)
        ::SendMessageA(hParent, CWndKeyboard::kKeyInputMessage, VK_RETURN, reinterpret_cast<LPARAM>(hList));
    if (::IsWindow(hList))
        CKeyListBoxBase::OnLButtonDblClk(nFlags, point);
}
