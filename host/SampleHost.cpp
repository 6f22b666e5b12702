/*
 * Plays the host application for the module, owning the maps, market, handlers, request log and
 * window it works with. Registered messages reach the main window and go on to OnHostMessage,
 * which logs each one and answers only the compile-data request: one code returns the array of
 * shared objects, the others go to a table of handlers. The constructor fills that table before it
 * builds the array. The destructor closes the window, empties the maps and unloads the module, in
 * that order.
 */
#include "host/SampleHost.h"

#include <cstdio>
#include <string>

#include "framework/win/Wnd.h"
#include "host/HostAlarmAnswers.h"
#include "host/HostAnalysisAnswers.h"
#include "host/HostBlockAnswers.h"
#include "host/HostAllocator.h"
#include "host/HostSelectionAnswers.h"
#include "host/HostTestStockAnswers.h"
#include "host/HostTestStocks.h"
#include "host/HostTradeAnswers.h"

namespace {

// The callback is given no host pointer, so it finds its host here: the one constructed last.
CSampleHost* g_pCallbackHost = nullptr;

// Colours of the sample image list: one glyph per formula-tree image index.
const COLORREF kImageColours[] = {
    RGB(200, 40, 40), RGB(40, 140, 40), RGB(40, 70, 200), RGB(210, 150, 20),
    RGB(150, 40, 170), RGB(20, 150, 160), RGB(120, 120, 120), RGB(230, 90, 20),
};
const COLORREF kImageMask = RGB(0x00, 0x80, 0x80);  // 0x808000 as the module's own list uses

// Draws one 16 by 16 image into the bitmap selected in hDC. Colour follows nIndex % 8 and shape
// nIndex / 8 % 3, so index 9 is an ellipse in the second colour and index 24 looks like index 0
// again.
void DrawImage(HDC hDC, int nIndex)
{
    const RECT rcAll = {0, 0, 16, 16};
    // The background takes the mask colour, which ImageList_AddMasked later makes transparent; a
    // glyph colour equal to it would vanish too.
    HBRUSH hMask = ::CreateSolidBrush(kImageMask);
    ::FillRect(hDC, &rcAll, hMask);
    ::DeleteObject(hMask);
    const COLORREF colour = kImageColours[nIndex % (sizeof kImageColours / sizeof kImageColours[0])];
    HBRUSH hFill = ::CreateSolidBrush(colour);
    HPEN hPen = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    // The old objects are kept and selected back below, because a brush or pen must not be deleted
    // while a DC holds it.
    HGDIOBJ hOldBrush = ::SelectObject(hDC, hFill);
    HGDIOBJ hOldPen = ::SelectObject(hDC, hPen);
    // Three shapes by index, so neighbouring images differ in form as well.
    switch ((nIndex / 8) % 3) {
    case 0:
        ::Rectangle(hDC, 2, 2, 14, 14);
        break;
    case 1:
        ::Ellipse(hDC, 2, 2, 14, 14);
        break;
    default: {
        const POINT pts[] = {{8, 1}, {14, 14}, {2, 14}};
        ::Polygon(hDC, pts, 3);
        break;
    }
    }
    ::SelectObject(hDC, hOldBrush);
    ::SelectObject(hDC, hOldPen);
    ::DeleteObject(hFill);
    ::DeleteObject(hPen);
}

}  // namespace

// The main window: hands the host-link messages to the host.
class CSampleHost::CMainWnd : public CWnd {
public:
    explicit CMainWnd(CSampleHost& host) : m_host(host) {}

protected:
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        const int i = m_host.MessageIndex(message);
        if (i < 0)
            return FALSE;
        *pResult = m_host.OnHostMessage(static_cast<HostMessage>(i), wParam, lParam);
        if (::IsWindowVisible(m_hWnd))
            ::InvalidateRect(m_hWnd, nullptr, TRUE);
        return TRUE;
    }
    void OnPaint() override
    {
        PAINTSTRUCT ps;
        HDC hDC = ::BeginPaint(m_hWnd, &ps);
        RECT rc;
        ::GetClientRect(m_hWnd, &rc);
        m_host.Paint(hDC, rc);
        ::EndPaint(m_hWnd, &ps);
    }
    // Runs one posted task. Windows timers repeat, so the timer is killed first to make it a
    // single shot; an id without a task is ignored.
    void OnTimer(UINT_PTR nIDEvent) override
    {
        ::KillTimer(m_hWnd, nIDEvent);
        auto it = m_host.m_tasks.find(nIDEvent);
        if (it == m_host.m_tasks.end())
            return;
        // Taken out of the map before it runs: the task may post others or run a message loop, and
        // neither can then disturb or repeat this entry.
        std::function<void()> task = std::move(it->second);
        m_host.m_tasks.erase(it);
        try {
            task();
        } catch (...) {
            // A task of a test or script: nothing unwinds into the system.
        }
    }
    void OnSize(UINT nType, int cx, int cy) override
    {
        CWnd::OnSize(nType, cx, cy);
        m_host.PlaceManager();
    }
    void OnDestroy() override
    {
        CWnd::OnDestroy();
        if (m_host.m_bQuitOnDestroy)
            ::PostQuitMessage(0);
    }

private:
    CSampleHost& m_host;
};

CSampleHost::CSampleHost()
{
    // The system returns the same id for the same text, so both sides get matching numbers without
    // sharing a constant.
    for (int i = 0; i < kHostMessageCount; ++i)
        m_messageIds[i] = ::RegisterWindowMessageA(kHostMessageTexts[i]);
    for (int32_t nCode = CDC_DS_FIND_STOCK; nCode <= CDC_DS_GET_QUOTE; ++nCode)
        m_handlers[nCode] = [this, nCode](LPARAM lParam) { return m_market.Store().Answer(nCode, lParam); };
    // The market's answers go in first; InstallTradeAnswers then replaces both with handlers that
    // fall back to the same market look-up.
    m_handlers[CDC_FIND_STOCK] = [this](LPARAM lParam) { return m_market.FindStockRecord(lParam); };
    m_handlers[CDC_GET_STOCK_INFO] = m_handlers[CDC_FIND_STOCK];
    // The trading-test engine's requests, by the trade-test tool's rules.
    InstallTradeAnswers(*this);
    m_pAlarms = std::make_unique<CHostAlarmRun>(*this);
    m_pAlarms->Install();
    m_selection = InstallSelectionAnswers(*this);
    m_pTestStocks = std::make_unique<CHostTestStocks>(*this);
    m_pTestStocks->Install();
    m_analysis = InstallAnalysisAnswers(*this);
    InstallDefaultTestStockAnswer(*this);
    m_blocks = InstallBlockAnswers(*this);
    // Must be set before RebuildAnswer, which copies the pointer into the array.
    m_pDataSource = &m_market.DefaultSource();
    RebuildAnswer();
    g_pCallbackHost = this;
}

CSampleHost::~CSampleHost()
{
    if (g_pCallbackHost == this)
        g_pCallbackHost = nullptr;
    // The window goes while the module is still loaded, since a manager that is its child is
    // destroyed with it and may run module code then.
    Destroy();
    // Values the module left in the maps are its objects: deleted while its
    // code is still loaded.
    CExprNameMap::RemoveAll(&m_exprMap, FALSE);
    CExprNameMap::RemoveAll(&m_varMap, FALSE);
    CExprNameMap::RemoveAll(&m_funcMap, FALSE);
    m_module.Unload();
}

bool CSampleHost::Create(bool bVisible, LPCSTR lpszTitle)
{
    if (m_pWnd && m_pWnd->m_hWnd)
        return false;
    if (!m_imageList.GetSafeHandle() && !MakeImageList())
        return false;
    m_pWnd = std::make_unique<CMainWnd>(*this);
    const DWORD dwStyle = WS_OVERLAPPEDWINDOW | (bVisible ? WS_VISIBLE : 0);
    if (!m_pWnd->CreateEx(0, nullptr, lpszTitle, dwStyle, 60, 60, 640, 420, nullptr, nullptr)) {
        m_pWnd.reset();
        return false;
    }
    return true;
}

void CSampleHost::Destroy()
{
    if (m_pWnd && m_pWnd->m_hWnd)
        m_pWnd->DestroyWindow();
    m_pWnd.reset();
}

// Without a window there is no timer to carry the task, and it is dropped.
void CSampleHost::Post(std::function<void()> task, UINT nDelayMs)
{
    if (!GetWindow())
        return;
    const UINT_PTR nId = m_nNextTask++;
    m_tasks[nId] = std::move(task);
    // A timer of 0 ms comes with the next round of the queue.
    ::SetTimer(GetWindow(), nId, nDelayMs, nullptr);
}

void CSampleHost::HoldManager(HWND hManager)
{
    m_hManager = hManager;
    PlaceManager();
}

void CSampleHost::PlaceManager()
{
    // Fits only a live child of the host window; a top-level manager keeps its own place, and a
    // stale handle is left alone.
    if (!m_hManager || !::IsWindow(m_hManager) || !(::GetWindowLongA(m_hManager, GWL_STYLE) & WS_CHILD) ||
        ::GetParent(m_hManager) != GetWindow())
        return;
    RECT rc;
    ::GetClientRect(GetWindow(), &rc);
    ::MoveWindow(m_hManager, 0, 0, rc.right, rc.bottom, TRUE);
}

HWND CSampleHost::GetWindow() const noexcept
{
    return m_pWnd ? m_pWnd->m_hWnd : nullptr;
}

bool CSampleHost::SetAnswerSlots(int nSlots)
{
    if (nSlots < 0 || nSlots > kSharedSlotCount)
        return false;
    m_nAnswerSlots = nSlots;
    RebuildAnswer();
    return true;
}

// Gives the object for one slot of the shared array. Unknown slots give null, which RebuildAnswer
// still adds, so later slots keep their positions.
void* CSampleHost::SlotObject(int nSlot) noexcept
{
    switch (nSlot) {
    case kSlotExprMap:
        return &m_exprMap;
    case kSlotVarMap:
        return &m_varMap;
    case kSlotFuncMap:
        return &m_funcMap;
    case kSlotHostCallback:
        return reinterpret_cast<void*>(&OnNotify);
    case kSlotDataSource:
        return m_pDataSource;
    case kSlotDataSourceCompanion:
        return reinterpret_cast<void*>(m_dwDataSourceCompanion);
    case kSlotImageList:
        return &m_imageList;
    case kSlotFieldNames:
        return m_fieldNames.Dictionary();
    case kSlotAlloc:
        return reinterpret_cast<void*>(&SampleHostAllocByKind);
    case kSlotFree:
        return reinterpret_cast<void*>(&SampleHostFreeByKind);
    case kSlotFinanceFields:
        return m_financeFields.TablePointer();
    default:
        return nullptr;
    }
}

void CSampleHost::SetDefaultDataSource(void* pSource, DWORD_PTR dwCompanion)
{
    m_pDataSource = pSource;
    m_dwDataSourceCompanion = dwCompanion;
    // The array holds copies of the slot pointers, so a changed source has to be written into it
    // again.
    RebuildAnswer();
}

void CSampleHost::AnswerCompileData(int32_t nCode, Handler handler)
{
    if (handler)
        m_handlers[nCode] = std::move(handler);
    else
        m_handlers.erase(nCode);
}

// Returns a copy, so a caller may keep or wrap it while the table entry is replaced; a code
// without a handler gives an empty function, to be tested before the call.
CSampleHost::Handler CSampleHost::CompileDataHandler(int32_t nCode) const
{
    auto it = m_handlers.find(nCode);
    return it != m_handlers.end() ? it->second : Handler();
}

void CSampleHost::RebuildAnswer()
{
    m_answer.RemoveAll();
    for (int i = 0; i < m_nAnswerSlots; ++i)
        m_answer.Add(SlotObject(i));
}

int CSampleHost::MessageIndex(UINT message) const noexcept
{
    for (int i = 0; i < kHostMessageCount; ++i) {
        // An id of 0 means the registration failed; without the first test such an entry would
        // match WM_NULL, which is 0.
        if (m_messageIds[i] && m_messageIds[i] == message)
            return i;
    }
    return -1;
}

LRESULT CSampleHost::OnHostMessage(HostMessage m, WPARAM wParam, LPARAM lParam)
{
    HostRequest request;
    request.message = HostMessageText(m);
    request.wParam = static_cast<uint32_t>(wParam);
    request.lParam = static_cast<uint32_t>(lParam);
    // The record is read before the handler runs, so the log keeps the request as it came; the
    // entry is added last because it includes the answer. A request sent from inside a handler is
    // therefore logged before the outer one.
    request.bytes = ReadRequestRecord(m, wParam, lParam, MessageId(HostMessage::CompileDragData));
    if (m == HostMessage::CompileDragData && m_dragWatcher)
        m_dragWatcher(wParam, lParam);
    const LRESULT answer = m == HostMessage::CompileData ? AnswerCompileData(wParam, lParam) : 0;
    request.answer = static_cast<uint32_t>(answer);
    m_log.Add(std::move(request));
    return answer;
}

LRESULT CSampleHost::AnswerCompileData(WPARAM wParam, LPARAM lParam)
{
    const int32_t nCode = static_cast<int32_t>(wParam);
    // Tested ahead of the table, so a handler installed for this code is never called from here.
    if (nCode == CDC_GET_SHARED_OBJECTS)
        return m_nAnswerSlots > 0 ? reinterpret_cast<LRESULT>(&m_answer) : 0;
    auto it = m_handlers.find(nCode);
    return it != m_handlers.end() ? it->second(lParam) : 0;
}

// Logs the notification and returns 0 in every case. The four arguments are also stored as 16 raw
// bytes, with pointers cut to their low 32 bits.
int FORMULA_CDECL CSampleHost::OnNotify(void* pValue, int nWhat, void* pFormula, int nCode)
{
    if (!g_pCallbackHost)
        return 0;
    try {
        HostRequest request;
        request.message = kHostCallbackName;
        request.wParam = static_cast<uint32_t>(nCode);
        request.lParam = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pValue));
        const uint32_t args[4] = {request.lParam, static_cast<uint32_t>(nWhat),
                                  static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pFormula)),
                                  static_cast<uint32_t>(nCode)};
        request.bytes.assign(reinterpret_cast<const char*>(args), sizeof args);
        g_pCallbackHost->m_log.Add(std::move(request));
    } catch (...) {
        // The module calls in from its own frames: nothing may unwind there.
    }
    return 0;
}

bool CSampleHost::MakeImageList()
{
    if (!m_imageList.Create(16, 16, ILC_COLOR24 | ILC_MASK, kImageCount, 4))
        return false;
    HDC hScreen = ::GetDC(nullptr);
    HDC hMem = ::CreateCompatibleDC(hScreen);
    bool bOk = hMem != nullptr;
    for (int i = 0; bOk && i < kImageCount; ++i) {
        // Compatible with the screen, not with hMem: a fresh memory DC holds a monochrome bitmap
        // and would give one without colour.
        HBITMAP hBitmap = ::CreateCompatibleBitmap(hScreen, 16, 16);
        HGDIOBJ hOld = ::SelectObject(hMem, hBitmap);
        DrawImage(hMem, i);
        ::SelectObject(hMem, hOld);
        // The returned index must equal i, so that image numbers match the drawing order; any
        // other result, -1 on failure included, ends the loop.
        bOk = hBitmap && ImageList_AddMasked(m_imageList.GetSafeHandle(), hBitmap, kImageMask) == i;
        ::DeleteObject(hBitmap);
    }
    if (hMem)
        ::DeleteDC(hMem);
    ::ReleaseDC(nullptr, hScreen);
    if (!bOk)
        m_imageList.DeleteImageList();
    return bOk;
}

void CSampleHost::Paint(HDC hDC, const RECT& rcClient) const
{
    ::FillRect(hDC, &rcClient, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    HGDIOBJ hOldFont = ::SelectObject(hDC, ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(hDC, TRANSPARENT);
    TEXTMETRICA tm;
    ::GetTextMetricsA(hDC, &tm);
    const int nLine = tm.tmHeight + 4;
    int y = 8;
    auto line = [&](const std::string& text) {
        ::TabbedTextOutA(hDC, 10, y, text.data(), static_cast<int>(text.size()), 0, nullptr, 10);
        y += nLine;
    };
    char buf[160];
    if (m_module.IsLoaded())
        std::snprintf(buf, sizeof buf, "公式模块：已载入");
    else
        std::snprintf(buf, sizeof buf, "公式模块：未载入");
    line(buf);
    std::snprintf(buf, sizeof buf, "握手应答：%d 个对象", m_nAnswerSlots);
    line(buf);
    std::snprintf(buf, sizeof buf, "收到请求：%u 条", static_cast<unsigned>(m_log.Entries().size()));
    line(buf);
    // The latest requests, as far as the window has room.
    const auto& entries = m_log.Entries();
    // Counts the whole lines that still fit. With nLine 20, y is 68 after three lines; a bottom of
    // 300 gives (300 - 68) / 20 = 11, so of 50 entries those from index 39 on are drawn. In a low
    // window room is 0 or negative, and the tests for room > 0 keep it out of the unsigned
    // arithmetic.
    const int room = (rcClient.bottom - y) / nLine;
    const size_t first = room > 0 && entries.size() > static_cast<size_t>(room) ? entries.size() - room : 0;
    for (size_t i = first; room > 0 && i < entries.size(); ++i) {
        std::string text = CHostRequestLog::FormatLine(entries[i]);
        if (text.size() > 100)
            text = text.substr(0, 97) + "...";
        line(text);
    }
    ::SelectObject(hDC, hOldFont);
}
