/*
 * Window messages enter through a static window procedure, which finds its object in the window's
 * user data and passes each message on to be logged and then answered. The answer table is keyed
 * by message id, and its entries decide both the return value and how much memory behind lParam is
 * copied. Since the log is written before the answer is worked out, a handler can already find its
 * own message there. Log and table outlive the window, so a test can inspect them after Destroy.
 */
#include "tests/harness/RecordingHost.h"

#include <cstring>

namespace harness {

namespace {

const char kClassName[] = "FmRecordingHost";
const size_t kMaxStringPayload = 64 * 1024;

// The class is registered once per process; a second host finds it through GetClassInfoA and skips
// registration, which would otherwise fail on the duplicate name.
bool RegisterHostClass(WNDPROC pfnProc)
{
    HINSTANCE hInst = ::GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    if (::GetClassInfoA(hInst, kClassName, &wc))
        return true;
    wc.lpfnWndProc = pfnProc;
    wc.hInstance = hInst;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    return ::RegisterClassA(&wc) != 0;
}

}  // namespace

RecordingHost::RecordingHost() = default;

RecordingHost::~RecordingHost()
{
    Destroy();
}

bool RecordingHost::Create(const char* pszTitle, bool bVisible)
{
    // One object owns at most one window at a time, so a second Create without Destroy returns
    // false and leaves the first window alone.
    if (m_hWnd || !RegisterHostClass(&RecordingHost::WndProc))
        return false;
    // Passing this as the creation parameter lets WndProc bind the object during WM_NCCREATE.
    // m_hWnd is assigned only when the call returns, so Handle() is still null in handlers that
    // run during creation.
    m_hWnd = ::CreateWindowExA(0, kClassName, pszTitle, WS_OVERLAPPEDWINDOW | (bVisible ? WS_VISIBLE : 0),
                               40, 40, 640, 480, nullptr, nullptr, ::GetModuleHandleA(nullptr), this);
    return m_hWnd != nullptr;
}

void RecordingHost::Destroy()
{
    // The window may already be gone, for instance after WM_CLOSE reached the default procedure.
    // DestroyWindow sends its last messages synchronously, so they are still recorded here.
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
}

void RecordingHost::Answer(UINT message, LRESULT result, Payload payload, size_t nBytes)
{
    Entry& e = m_answers[message];
    e.result = result;
    // OnMessage prefers a handler to the fixed result, so one left from an earlier Answer for the
    // same message has to be cleared.
    e.handler = nullptr;
    e.payload = payload;
    e.nBytes = nBytes;
}

void RecordingHost::Answer(UINT message, Handler handler, Payload payload, size_t nBytes)
{
    Entry& e = m_answers[message];
    e.result = 0;
    e.handler = std::move(handler);
    e.payload = payload;
    e.nBytes = nBytes;
}

UINT RecordingHost::AnswerRegistered(const char* pszName, LRESULT result, Payload payload, size_t nBytes)
{
    UINT id = ::RegisterWindowMessageA(pszName);
    Answer(id, result, payload, nBytes);
    return id;
}

std::vector<RecordedMessage> RecordingHost::Received(UINT message) const
{
    std::vector<RecordedMessage> found;
    for (const RecordedMessage& m : m_messages) {
        if (m.message == message)
            found.push_back(m);
    }
    return found;
}

size_t RecordingHost::Count(UINT message) const
{
    size_t n = 0;
    for (const RecordedMessage& m : m_messages)
        n += m.message == message ? 1 : 0;
    return n;
}

LRESULT CALLBACK RecordingHost::WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet; they
    // get the default answer and are not recorded.
    if (message == WM_NCCREATE) {
        auto* pCreate = reinterpret_cast<CREATESTRUCTA*>(lParam);
        ::SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pCreate->lpCreateParams));
    }
    auto* pHost = reinterpret_cast<RecordingHost*>(::GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (!pHost)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    // WM_NCDESTROY is the last message of a window. The links are cut in both directions first,
    // while the local pHost still lets this message be recorded and answered.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hWnd, GWLP_USERDATA, 0);
        pHost->m_hWnd = nullptr;
    }
    try {
        return pHost->OnMessage(hWnd, message, wParam, lParam);
    } catch (...) {
        // A handler of a test must not unwind through the system's frames.
        return 0;
    }
}

LRESULT RecordingHost::OnMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    RecordedMessage rec{message, wParam, lParam, std::string()};
    auto it = m_answers.find(message);
    const Entry* pEntry = it != m_answers.end() ? &it->second : nullptr;
    // An entry's payload mode takes precedence: WM_SETTEXT answered with Payload::None records no
    // text, while without an entry its text is copied by default. For Bytes the sender must
    // provide at least nBytes readable bytes.
    if (pEntry && lParam) {
        const char* p = reinterpret_cast<const char*>(lParam);
        if (pEntry->payload == Payload::String)
            rec.payload.assign(p, strnlen(p, kMaxStringPayload));
        else if (pEntry->payload == Payload::Bytes)
            rec.payload.assign(p, pEntry->nBytes);
    } else if (message == WM_SETTEXT && lParam) {
        const char* p = reinterpret_cast<const char*>(lParam);
        rec.payload.assign(p, strnlen(p, kMaxStringPayload));
    }
    m_messages.push_back(std::move(rec));
    if (!pEntry)
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    return pEntry->handler ? pEntry->handler(wParam, lParam) : pEntry->result;
}

}  // namespace harness
