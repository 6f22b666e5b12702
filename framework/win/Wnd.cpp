/*
 * Ties C++ objects to Win32 windows through a handle map and one shared window procedure,
 * AfxWndProc. CreateEx parks the object in the thread state and a CBT hook attaches it before its
 * first creation message; SubclassWindow does the like for an existing window. AfxWndProc looks up
 * the object, pushes a CMsgFrame and calls WindowProc, whose OnWndMsg offers a notification to the
 * child it names before the window's own virtual handler. Handlers reach the earlier procedure
 * through Default, which replays the frame. WM_NCDESTROY undoes the link and calls PostNcDestroy
 * last, since that may delete the object.
 */
#include "framework/win/Wnd.h"

#include <cstdio>

#include "framework/core/Exceptions.h"
#include "framework/win/App.h"
#include "framework/win/DataExchange.h"
#include "framework/win/Gdi.h"
#include "framework/win/Log.h"
#include "framework/win/MessageBox.h"
#include "framework/win/ThreadState.h"

IMPLEMENT_DYNAMIC(CWnd, CObject)

namespace {

const char kGenericClassName[] = "FmWindow";

// Gives null both for a null handle and for a window that has no object in this state's map.
// Callers compare the result with their own pointer before they remove an entry, so one object
// cannot drop another's mapping.
CWnd* LookupWnd(CWndThreadState* pState, HWND hWnd)
{
    void* p = nullptr;
    if (hWnd && pState->mapHandles.Lookup(hWnd, p))
        return static_cast<CWnd*>(p);
    return nullptr;
}

WNDPROC CurrentWndProc(HWND hWnd)
{
    return reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hWnd, GWLP_WNDPROC));
}

// The window a notification names, whose object gets it first.
HWND ReflectionTarget(HWND hWndParent, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // For a control notification lParam holds the control's handle.
        return reinterpret_cast<HWND>(lParam);  // null for menus and accelerators
    case WM_NOTIFY:
        return lParam ? reinterpret_cast<NMHDR*>(lParam)->hwndFrom : nullptr;
    case WM_DRAWITEM: {
        auto* p = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
        return (p && p->CtlType != ODT_MENU) ? p->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
        auto* p = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
        // The structure carries a control ID but no handle, so the window has to be found through
        // the parent.
        return (p && p->CtlType != ODT_MENU) ? ::GetDlgItem(hWndParent, static_cast<int>(p->CtlID))
                                             : nullptr;
    }
    case WM_COMPAREITEM: {
        auto* p = reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam);
        return p ? p->hwndItem : nullptr;
    }
    case WM_DELETEITEM: {
        auto* p = reinterpret_cast<LPDELETEITEMSTRUCT>(lParam);
        return p ? p->hwndItem : nullptr;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        // These messages carry the control's handle in lParam. For the scroll messages it is null
        // when the window's own standard scroll bar moved, and then nothing is reflected.
        return reinterpret_cast<HWND>(lParam);
    default:
        return nullptr;
    }
}

}  // namespace

// ---- registered messages, generic class, creation hook ---------------------

// Attaches the object waiting for its window at the window's HCBT_CREATEWND.
struct CWndCreateHook {
    // Runs for each CBT event on the hooked thread and acts on one of them only, the creation of
    // the window that AfxHookWindowCreate announced. HCBT_CREATEWND arrives before WM_NCCREATE, so
    // an object attached here sees its own creation messages. Exceptions are logged and stopped
    // here because they must not unwind through the system code that called the hook.
    static LRESULT CALLBACK CbtFilter(int nCode, WPARAM wParam, LPARAM lParam)
    {
        HHOOK hHook = nullptr;
        try {
            CWndThreadState* pState = AfxGetWndThreadState();
            hHook = pState->hHookCbt;
            if (nCode == HCBT_CREATEWND && pState->pWndInit &&
                !IsSystemHelperWindow(reinterpret_cast<HWND>(wParam))) {
                CWnd* pWnd = pState->pWndInit;
                // Cleared before attaching, so that windows created later, such as children made
                // in OnCreate, are not taken for the one that was announced.
                pState->pWndInit = nullptr;
                Attach(pState, pWnd, reinterpret_cast<HWND>(wParam));
            }
        } catch (...) {
            AfxLogCurrentException("window creation hook");
        }
        return ::CallNextHookEx(hHook, nCode, wParam, lParam);
    }

    // Input-method windows that the system may make for a thread's first
    // top-level window, possibly before that window itself.
    static bool IsSystemHelperWindow(HWND hWnd)
    {
        // The longer name compared below has 11 characters, so 16 bytes hold it with its
        // terminator. A longer class name is cut to 15 characters and still cannot match.
        char szClass[16] = "";
        ::GetClassNameA(hWnd, szClass, sizeof(szClass));
        return lstrcmpiA(szClass, "IME") == 0 || lstrcmpiA(szClass, "MSCTFIME UI") == 0;
    }

    // Maps the window to the object first and swaps the window procedure second, so AfxWndProc
    // finds an object from its first message on. Does nothing if either side is already attached.
    static void Attach(CWndThreadState* pState, CWnd* pWnd, HWND hWnd)
    {
        if (LookupWnd(pState, hWnd) || pWnd->m_hWnd)
            return;
        pState->mapHandles.SetAt(hWnd, pWnd);
        pWnd->m_hWnd = hWnd;
        WNDPROC pfnOld = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
        // A class whose own procedure is AfxWndProc has nothing to chain to.
        if (pfnOld != &AfxWndProc)
            pWnd->m_pfnSuper = pfnOld;
    }
};


// Registering the same name twice yields the same number, from 0xC000 to 0xFFFF, which is the
// range OnWndMsg hands to OnRegisteredMessage. A null name or a failed registration gives 0.
CRegisteredMessage::CRegisteredMessage(LPCSTR lpszName) noexcept
    : m_nId(lpszName ? ::RegisterWindowMessageA(lpszName) : 0), m_lpszName(lpszName)
{
}

// Registers the fallback class on first use; CreateEx asks for it when the caller names no class.
// The flag is set only on success, so after a failed registration the next call tries again.
LPCSTR AfxGetGenericWndClass()
{
    static bool s_bRegistered = false;
    if (!s_bRegistered) {
        HINSTANCE hInst = AfxGetInstanceHandle();
        WNDCLASSA wc = {};
        // The class may exist already in this module, and registering it a second time would fail.
        if (!::GetClassInfoA(hInst, kGenericClassName, &wc)) {
            wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
            // The hook replaces this procedure in each window it attaches, and it then becomes the
            // m_pfnSuper that default handling chains to.
            wc.lpfnWndProc = ::DefWindowProcA;
            wc.hInstance = hInst;
            wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
            // A system colour is passed as its index plus one, so that index 0 is not mistaken for
            // a null brush.
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            wc.lpszClassName = kGenericClassName;
            if (!::RegisterClassA(&wc))
                return kGenericClassName;  // creation reports the failure
        }
        s_bRegistered = true;
    }
    return kGenericClassName;
}

// Announces pWnd as the owner of the next window created on this thread. Must be followed by the
// creation call and then by AfxUnhookWindowCreate. A hook that is still installed is reused, and
// FALSE means none could be installed and nothing was announced.
BOOL AfxHookWindowCreate(CWnd* pWnd)
{
    CWndThreadState* pState = AfxGetWndThreadState();
    if (!pState->hHookCbt) {
        pState->hHookCbt = ::SetWindowsHookExA(WH_CBT, CWndCreateHook::CbtFilter, nullptr, ::GetCurrentThreadId());
        if (!pState->hHookCbt)
            return FALSE;
    }
    pState->pWndInit = pWnd;
    return TRUE;
}

// Removes the hook and withdraws the announcement, so that an unrelated window created later
// cannot be given to this object. Returns TRUE if the object was picked up in between. A nested
// creation may already have removed the hook, which is why a null hook is accepted.
BOOL AfxUnhookWindowCreate()
{
    CWndThreadState* pState = AfxGetWndThreadState();
    if (pState->hHookCbt) {
        ::UnhookWindowsHookEx(pState->hHookCbt);
        pState->hHookCbt = nullptr;
    }
    BOOL bCame = pState->pWndInit == nullptr;
    pState->pWndInit = nullptr;
    return bCame;
}

// ---- the window procedure ----------------------------------------------------------

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWndThreadState* pState = nullptr;
    try {
        pState = AfxGetWndThreadState();
    } catch (...) {
        AfxLogCurrentException("window procedure");
        return ::DefWindowProcA(hWnd, message, wParam, lParam);
    }
    CWnd* pWnd = LookupWnd(pState, hWnd);
    if (!pWnd)  // no object, so no previous procedure to chain to
        return ::DefWindowProcA(hWnd, message, wParam, lParam);

    // The frame lives on this stack and links to the one of the message being handled outside it,
    // so nested messages form a chain. The initialisers follow the member order: message data,
    // default result 0, default not called yet, previous frame.
    CMsgFrame frame = {pWnd, message, wParam, lParam, 0, false, pState->pFrame};
    pState->pFrame = &frame;
    // A loop run from inside this message (a host loop in a handler) must see
    // its messages pre-translated by the message hook.
    bool bSavedInOwnGet = pState->bInOwnGetMessage;
    pState->bInOwnGetMessage = false;

    LRESULT lResult = 0;
    try {
        lResult = pWnd->WindowProc(message, wParam, lParam);
    } catch (...) {
        char szWhere[96];
        snprintf(szWhere, sizeof(szWhere), "window procedure (message 0x%04X)", message);
        AfxLogCurrentException(szWhere);
        // -1 from WM_CREATE makes the window creation fail. Elsewhere the answer is 0, which for
        // WM_NCCREATE also means failure.
        lResult = (message == WM_CREATE) ? -1 : 0;
        // The handler may have deleted the object before it threw, so pWnd is compared with the
        // map entry and used only if that entry still names it.
        if (message == WM_NCDESTROY && LookupWnd(pState, hWnd) == pWnd) {
            // The handler failed before the object let go of the handle: no
            // object may stay mapped to a destroyed window.
            try {
                pWnd->FinishNcDestroy();
            } catch (...) {
                AfxLogCurrentException("PostNcDestroy");
            }
        }
    }

    // Both values are restored on the normal and the failing path alike, since nothing thrown
    // above gets past the catch blocks. pWnd may be deleted by now and is not touched.
    pState->bInOwnGetMessage = bSavedInOwnGet;
    pState->pFrame = frame.pPrevious;
    return lResult;
}

// ---- CWnd: life ------------------------------------------------------------------------

CWnd::CWnd() noexcept : m_hWnd(nullptr), m_nFlags(0), m_nModalResult(0), m_pfnSuper(nullptr) {}

// Destroys the window if the object is still mapped to it. The derived parts are already gone
// here, so the messages sent by the destruction reach the CWnd versions of the handlers, and the
// PostNcDestroy that runs is the empty one. A derived class that needs its own OnDestroy must call
// DestroyWindow before its destructor ends.
CWnd::~CWnd()
{
    if (!m_hWnd)
        return;
    try {
        CWndThreadState* pState = AfxGetWndThreadState();
        if (LookupWnd(pState, m_hWnd) == this) {
            if (::IsWindow(m_hWnd))
                ::DestroyWindow(m_hWnd);
            // Only attached (not subclassed), or destroyed on another thread's
            // terms: the map must forget us anyway.
            if (m_hWnd && LookupWnd(pState, m_hWnd) == this)
                pState->mapHandles.RemoveKey(m_hWnd);
        }
    } catch (...) {
        AfxLogCurrentException("CWnd destructor");
    }
    m_hWnd = nullptr;
}

// Finds existing objects and creates none, so null is a normal answer for a window nobody wrapped.
// The map comes from the calling thread's window state.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    return LookupWnd(AfxGetWndThreadState(), hWnd);
}

// Links object and window without touching the window procedure, so wrapper calls work but
// messages do not reach the handlers; SubclassWindow adds that. Refuses when either side already
// has a partner, which keeps the mapping one to one.
BOOL CWnd::Attach(HWND hWndNew)
{
    if (!hWndNew || m_hWnd || !::IsWindow(hWndNew))
        return FALSE;
    CWndThreadState* pState = AfxGetWndThreadState();
    if (LookupWnd(pState, hWndNew))
        return FALSE;
    pState->mapHandles.SetAt(hWndNew, this);
    m_hWnd = hWndNew;
    return TRUE;
}

// Breaks the link and returns the handle with the window still alive. The window procedure stays
// as it is, so for a subclassed window UnsubclassWindow puts the old one back before it calls
// this.
HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (hWnd) {
        CWndThreadState* pState = AfxGetWndThreadState();
        if (LookupWnd(pState, hWnd) == this)
            pState->mapHandles.RemoveKey(hWnd);
    }
    m_hWnd = nullptr;
    return hWnd;
}

// Attaches, lets the object prepare, then redirects the window procedure. The order matters: once
// the procedure is swapped, messages can arrive, and they need the map entry and whatever
// PreSubclassWindow set up. If the swap fails, the attachment is undone.
BOOL CWnd::SubclassWindow(HWND hWnd)
{
    if (!hWnd)
        return FALSE;
    DWORD dwProcessId = 0;
    ::GetWindowThreadProcessId(hWnd, &dwProcessId);
    // A window procedure is an address in one process, so a window of another process cannot be
    // redirected to AfxWndProc.
    if (dwProcessId != ::GetCurrentProcessId())
        return FALSE;
    if (!Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    WNDPROC pfnOld = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (!pfnOld) {
        Detach();
        return FALSE;
    }
    // Storing AfxWndProc as the procedure to chain to would make DefWindowProc call back into this
    // object without end.
    if (pfnOld != &AfxWndProc)
        m_pfnSuper = pfnOld;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    return SubclassDlgItem(nID, AfxGetSafeHwnd(pParent));
}

BOOL CWnd::SubclassDlgItem(UINT nID, HWND hParent)
{
    if (!hParent)
        return FALSE;
    HWND hControl = ::GetDlgItem(hParent, static_cast<int>(nID));
    return hControl ? SubclassWindow(hControl) : FALSE;
}

// Refuses unless AfxWndProc is the current procedure. If other code has subclassed the window
// since, writing the old procedure back would cut that code out of the chain, so null is returned
// and all stays as it was.
HWND CWnd::UnsubclassWindow()
{
    if (!m_hWnd || CurrentWndProc(m_hWnd) != &AfxWndProc)
        return nullptr;
    ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC,
                        reinterpret_cast<LONG_PTR>(m_pfnSuper ? m_pfnSuper : ::DefWindowProcA));
    m_pfnSuper = nullptr;
    return Detach();
}

// Creates the window and has the object attached to it during the creation call. The object must
// not have a window yet. After a FALSE it may no longer exist if its PostNcDestroy deletes it, so
// the caller of such a class must not use it then.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    int x, int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu,
                    LPVOID lpParam)
{
    if (m_hWnd)
        return FALSE;
    CREATESTRUCTA cs = {};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName ? lpszClassName : AfxGetGenericWndClass();
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    // The same parameter is a menu for a top-level window and the control ID for a child window.
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    // An override may change any field of cs, and the creation call reads all its arguments from
    // there. On refusal no window will ever send WM_NCDESTROY, so PostNcDestroy is called by hand
    // to let a self-deleting object free itself.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    if (!AfxHookWindowCreate(this))
        return FALSE;
    HWND hWnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName,
                                  static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    AfxUnhookWindowCreate();
    // On failure after the window existed, WM_NCDESTROY has detached this
    // object and PostNcDestroy may have deleted it: touch nothing.
    if (!hWnd)
        return FALSE;
    if (m_hWnd != hWnd) {
        // The hook did not see the window (another hook swallowed it): take
        // it over now, without its creation messages.
        if (m_hWnd || !SubclassWindow(hWnd))
            return FALSE;
    }
    return TRUE;
}

// Turns corners into position and size: the rectangle 10, 20, 110, 70 becomes x 10, y 20, width
// 100, height 50. The ID travels in the menu parameter.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, AfxGetSafeHwnd(pParentWnd),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    return Create(lpszClassName, lpszWindowName, dwStyle, rect, AfxGetSafeHwnd(pParentWnd), nID,
                  lpParam);
}

// Adds WS_CHILD whatever style is passed, so this overload is for child windows; popups and frames
// go through CreateEx.
BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  HWND hWndParent, UINT nID, LPVOID lpParam)
{
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, hWndParent,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

// The handlers for WM_DESTROY and WM_NCDESTROY run inside this call, so an object that deletes
// itself in PostNcDestroy is gone when it returns.
BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTA&)
{
    return TRUE;
}

void CWnd::PreSubclassWindow() {}

void CWnd::PostNcDestroy() {}

// Ends the link at the window's last message. The members are cleared before PostNcDestroy because
// an override may delete the object, and nothing may touch it afterwards.
void CWnd::FinishNcDestroy()
{
    HWND hWnd = m_hWnd;
    if (hWnd) {
        // The old procedure is put back only if nobody subclassed the window on top of this
        // object.
        if (CurrentWndProc(hWnd) == &AfxWndProc && m_pfnSuper)
            ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        CWndThreadState* pState = AfxGetWndThreadState();
        if (LookupWnd(pState, hWnd) == this)
            pState->mapHandles.RemoveKey(hWnd);
    }
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
    PostNcDestroy();
}

// ---- CWnd: dispatch ----------------------------------------------------------------------

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

// Passes a message to what handled the window before this object did. CallWindowProcA is needed
// instead of a direct call because a stored procedure may be a handle that stands for a Unicode
// procedure.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Runs the default processing for the message now being handled, with the parameters as they
// arrived: changing a handler's arguments has no effect on it. The frame is fetched before the
// call because nested messages push and pop their own frames meanwhile. Outside any message it
// returns 0.
LRESULT CWnd::Default()
{
    CMsgFrame* pFrame = AfxGetWndThreadState()->pFrame;
    if (!pFrame)
        return 0;
    LRESULT lResult = DefWindowProc(pFrame->message, pFrame->wParam, pFrame->lParam);
    pFrame->lDefaultResult = lResult;
    pFrame->bDefaultCalled = true;
    return lResult;
}

// Gives a void handler a message result: the default procedure's answer if the handler called
// Default, otherwise lFallback. It reads the frame and no member of the object, which matters
// after handlers such as OnClose that may have destroyed the window.
LRESULT CWnd::DefaultResultOr(LRESULT lFallback)
{
    CMsgFrame* pFrame = AfxGetWndThreadState()->pFrame;
    return (pFrame && pFrame->bDefaultCalled) ? pFrame->lDefaultResult : lFallback;
}

// Decodes the message and calls its virtual handler. TRUE means pResult holds the answer; FALSE
// makes WindowProc run the default procedure. Handlers that return a value supply the answer
// themselves, while for void handlers it comes from DefaultResultOr.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    LRESULT& r = *pResult;

    if (HWND hChild = ReflectionTarget(m_hWnd, message, wParam, lParam)) {
        CWnd* pChild = FromHandle(hChild);
        // A child that handles its own notification ends the dispatch, and the parent's handler
        // does not see the message. A control without an object is passed over.
        if (pChild && pChild != this && pChild->OnChildNotify(message, wParam, lParam, &r))
            return TRUE;
    }
    // With WM_USER at 0x0400, a message 0x0401 goes to OnUserMessage and 0xC123 to
    // OnRegisteredMessage. The range 0x8000 to 0xBFFF passes both tests and ends in the default
    // case below.
    if (message >= 0xC000 && message <= 0xFFFF)
        return OnRegisteredMessage(message, wParam, lParam, pResult);
    if (message >= WM_USER && message < 0x8000)
        return OnUserMessage(message, wParam, lParam, pResult);

    switch (message) {
    case WM_COMMAND:
        // An unhandled command returns FALSE here, so the default procedure still gets it.
        if (!OnCommand(wParam, lParam))
            return FALSE;
        r = 0;
        return TRUE;
    case WM_NOTIFY: {
        LRESULT lNotify = 0;
        if (!OnNotify(wParam, lParam, &lNotify))
            return FALSE;
        r = lNotify;
        return TRUE;
    }
    case WM_NCCREATE:
        r = OnNcCreate(reinterpret_cast<LPCREATESTRUCTA>(lParam));
        return TRUE;
    case WM_CREATE:
        r = OnCreate(reinterpret_cast<LPCREATESTRUCTA>(lParam));
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        r = DefaultResultOr(0);
        return TRUE;
    case WM_NCDESTROY:
        // The object may be gone after this: nothing below touches it.
        OnNcDestroy();
        r = 0;
        return TRUE;
    case WM_CLOSE:
        OnClose();
        r = DefaultResultOr(0);
        return TRUE;
    case WM_PAINT:
        OnPaint();
        r = DefaultResultOr(0);
        return TRUE;
    case WM_ERASEBKGND: {
        CDC dc;
        // The device context belongs to the sender of the message, so the wrapper only borrows it
        // and gives it up before going out of scope.
        dc.Attach(reinterpret_cast<HDC>(wParam));
        r = OnEraseBkgnd(&dc);
        dc.Detach();
        return TRUE;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        CDC dc;
        dc.Attach(reinterpret_cast<HDC>(wParam));
        r = reinterpret_cast<LRESULT>(
            OnCtlColor(&dc, reinterpret_cast<HWND>(lParam), message - WM_CTLCOLORMSGBOX));
        dc.Detach();
        return TRUE;
    }
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_MOVE:
        // Positions can be negative on a desktop with several monitors. The cast keeps the sign:
        // 0xFFF8 becomes -8 and not 65528. Sizes in WM_SIZE have no sign and need no cast.
        OnMove(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_SHOWWINDOW:
        OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_WINDOWPOSCHANGED:
        OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(lParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_ACTIVATE:
        OnActivate(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_MOUSEACTIVATE:
        r = OnMouseActivate(reinterpret_cast<HWND>(wParam), LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_ENABLE:
        OnEnable(static_cast<BOOL>(wParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_SETFOCUS:
        OnSetFocus(reinterpret_cast<HWND>(wParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_KILLFOCUS:
        OnKillFocus(reinterpret_cast<HWND>(wParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR: {
        UINT nChar = static_cast<UINT>(wParam);
        UINT nRep = LOWORD(lParam);
        UINT nFlags = HIWORD(lParam);
        if (message == WM_KEYDOWN)
            OnKeyDown(nChar, nRep, nFlags);
        else if (message == WM_KEYUP)
            OnKeyUp(nChar, nRep, nFlags);
        else if (message == WM_CHAR)
            OnChar(nChar, nRep, nFlags);
        else if (message == WM_SYSKEYDOWN)
            OnSysKeyDown(nChar, nRep, nFlags);
        else
            OnSysChar(nChar, nRep, nFlags);
        r = DefaultResultOr(0);
        return TRUE;
    }
    case WM_GETDLGCODE:
        r = OnGetDlgCode();
        return TRUE;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEHOVER: {
        UINT nFlags = static_cast<UINT>(wParam);
        CPoint pt(lParam);
        switch (message) {
        case WM_MOUSEMOVE: OnMouseMove(nFlags, pt); break;
        case WM_LBUTTONDOWN: OnLButtonDown(nFlags, pt); break;
        case WM_LBUTTONUP: OnLButtonUp(nFlags, pt); break;
        case WM_LBUTTONDBLCLK: OnLButtonDblClk(nFlags, pt); break;
        case WM_RBUTTONDOWN: OnRButtonDown(nFlags, pt); break;
        case WM_RBUTTONUP: OnRButtonUp(nFlags, pt); break;
        case WM_RBUTTONDBLCLK: OnRButtonDblClk(nFlags, pt); break;
        case WM_MBUTTONDOWN: OnMButtonDown(nFlags, pt); break;
        case WM_MBUTTONUP: OnMButtonUp(nFlags, pt); break;
        default: OnMouseHover(nFlags, pt); break;
        }
        r = DefaultResultOr(0);
        return TRUE;
    }
    case WM_MOUSEWHEEL:
        // The wheel distance is signed: 0xFF88 in the high word is -120, one notch towards the
        // user. The point is in screen coordinates, unlike that of the button messages above.
        r = OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), CPoint(lParam));
        return TRUE;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        r = DefaultResultOr(0);
        return TRUE;
    case WM_SETCURSOR:
        r = OnSetCursor(reinterpret_cast<HWND>(wParam), LOWORD(lParam), HIWORD(lParam));
        return TRUE;
    case WM_CAPTURECHANGED:
        OnCaptureChanged(reinterpret_cast<HWND>(lParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_CANCELMODE:
        OnCancelMode();
        r = DefaultResultOr(0);
        return TRUE;
    case WM_CONTEXTMENU:
        OnContextMenu(reinterpret_cast<HWND>(wParam), CPoint(lParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_HSCROLL:
        OnHScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_DRAWITEM:
        OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        // A handler that draws without calling Default reports TRUE, meaning the message was
        // processed.
        r = DefaultResultOr(TRUE);
        return TRUE;
    case WM_MEASUREITEM:
        OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        r = DefaultResultOr(TRUE);
        return TRUE;
    case WM_NCHITTEST:
        // The handler's return value is the hit-test code itself, so an override must return one
        // in each case.
        r = OnNcHitTest(CPoint(lParam));
        return TRUE;
    case WM_NCPAINT:
        OnNcPaint();
        r = DefaultResultOr(0);
        return TRUE;
    case WM_NCACTIVATE:
        r = OnNcActivate(static_cast<BOOL>(wParam));
        return TRUE;
    case WM_NCLBUTTONDOWN:
        OnNcLButtonDown(static_cast<UINT>(wParam), CPoint(lParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_NCMOUSEMOVE:
        OnNcMouseMove(static_cast<UINT>(wParam), CPoint(lParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_HELP:
        r = OnHelpInfo(reinterpret_cast<HELPINFO*>(lParam));
        return TRUE;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<UINT>(wParam), lParam);
        r = DefaultResultOr(0);
        return TRUE;
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(reinterpret_cast<HMENU>(wParam), LOWORD(lParam), HIWORD(lParam));
        r = DefaultResultOr(0);
        return TRUE;
    case WM_SETFONT:
        OnSetFont(reinterpret_cast<HFONT>(wParam), LOWORD(lParam));
        r = DefaultResultOr(0);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
}

// Offers a message to its target window first and then to each parent in turn, until an object
// takes it. hWndStop is itself still asked. A message without a window gives FALSE at once. For a
// top-level popup GetParent returns the owner, so without a stop window the walk can go on into
// the owner's chain.
BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg)
{
    if (!pMsg)
        return FALSE;
    for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
        CWnd* pWnd = FromHandle(hWnd);
        if (pWnd && pWnd->PreTranslateMessage(pMsg))
            return TRUE;
        if (hWnd == hWndStop)
            break;
    }
    return FALSE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Runs on the child's object and splits a parent notification into the OnReflected handlers.
// Result and return value are separate: FALSE leaves pResult unwritten and lets the parent handle
// the message. WM_COMPAREITEM, WM_DELETEITEM, WM_VKEYTOITEM and WM_CHARTOITEM reach the default
// case, so a child that wants them must override OnChildNotify.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_COMMAND:
        if (!OnReflectedCommand(HIWORD(wParam)))
            return FALSE;
        *pResult = 0;
        return TRUE;
    case WM_NOTIFY: {
        LRESULT lNotify = 0;
        if (!lParam || !OnReflectedNotify(reinterpret_cast<NMHDR*>(lParam), &lNotify))
            return FALSE;
        *pResult = lNotify;
        return TRUE;
    }
    case WM_DRAWITEM:
        if (!OnReflectedDrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)))
            return FALSE;
        *pResult = TRUE;
        return TRUE;
    case WM_MEASUREITEM:
        if (!OnReflectedMeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)))
            return FALSE;
        *pResult = TRUE;
        return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        CDC dc;
        dc.Attach(reinterpret_cast<HDC>(wParam));
        HBRUSH hBrush = OnReflectedCtlColor(&dc, message - WM_CTLCOLORMSGBOX);
        dc.Detach();
        // A null brush means the child has no wish of its own, and the parent chooses the colours.
        if (!hBrush)
            return FALSE;
        *pResult = reinterpret_cast<LRESULT>(hBrush);
        return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (!OnReflectedScroll(message, LOWORD(wParam), HIWORD(wParam)))
            return FALSE;
        *pResult = 0;
        return TRUE;
    default:
        return FALSE;
    }
}

// The base versions decline, so a control class overrides just the notifications it wants and its
// parent keeps getting the rest.
BOOL CWnd::OnReflectedCommand(UINT) { return FALSE; }
BOOL CWnd::OnReflectedNotify(NMHDR*, LRESULT*) { return FALSE; }
BOOL CWnd::OnReflectedDrawItem(LPDRAWITEMSTRUCT) { return FALSE; }
BOOL CWnd::OnReflectedMeasureItem(LPMEASUREITEMSTRUCT) { return FALSE; }
HBRUSH CWnd::OnReflectedCtlColor(CDC*, UINT) { return nullptr; }
BOOL CWnd::OnReflectedScroll(UINT, UINT, UINT) { return FALSE; }
BOOL CWnd::OnRegisteredMessage(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }
BOOL CWnd::OnUserMessage(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

// ---- CWnd: default handlers ----------------------------------------------------------------

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }
BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }
// Handlers with a return value pass on what the default procedure answered, because OnWndMsg uses
// that value directly. An override that skips the base call suppresses the default processing.
BOOL CWnd::OnNcCreate(LPCREATESTRUCTA) { return static_cast<BOOL>(Default()); }
int CWnd::OnCreate(LPCREATESTRUCTA) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }

// The default procedure runs first, while m_hWnd and m_pfnSuper are still set. An override has to
// call this version as its last act, since the object may not exist after it.
void CWnd::OnNcDestroy()
{
    Default();
    FinishNcDestroy();
}

// The default processing of WM_CLOSE destroys the window, so an override that wants to keep it
// open leaves this call out.
void CWnd::OnClose() { Default(); }
// An override that does not call this must validate the update region itself, usually with
// BeginPaint and EndPaint, or WM_PAINT keeps coming.
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnActivate(UINT, HWND, BOOL) { Default(); }
int CWnd::OnMouseActivate(HWND, UINT, UINT) { return static_cast<int>(Default()); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(HWND) { Default(); }
void CWnd::OnKillFocus(HWND) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysChar(UINT, UINT, UINT) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
BOOL CWnd::OnSetCursor(HWND, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnCaptureChanged(HWND) { Default(); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnContextMenu(HWND, CPoint) { Default(); }
void CWnd::OnHScroll(UINT, UINT, HWND) { Default(); }
void CWnd::OnVScroll(UINT, UINT, HWND) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, HWND, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnInitMenuPopup(HMENU, UINT, BOOL) { Default(); }
void CWnd::OnSetFont(HFONT, BOOL) { Default(); }

// ---- CWnd: data exchange ------------------------------------------------------------------

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// ---- CWnd: modal loop ----------------------------------------------------------------------

int CWnd::RunModalLoop(DWORD dwFlags)
{
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    // A window that is already visible needs no delayed showing.
    BOOL bShowIdle = (dwFlags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
    HWND hWndParent = ::GetParent(m_hWnd);
    m_nFlags |= (WF_MODALLOOP | WF_CONTINUEMODAL);
    MSG msg;

    for (;;) {
        // Idle work is done only while the queue is empty, and PM_NOREMOVE leaves a waiting
        // message for the pump below.
        while (bIdle && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (bShowIdle) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowIdle = FALSE;
            }
            // The parent hears WM_ENTERIDLE once per idle phase, while the count is still 0.
            if (!(dwFlags & MLF_NOIDLEMSG) && hWndParent && lIdleCount == 0)
                ::SendMessageA(hWndParent, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(m_hWnd));
            // The idle count rises with each round, so the window receives 0, 1, 2 and so on. A
            // zero answer means there is no idle work left, and the loop goes on to wait for a
            // message.
            if ((dwFlags & MLF_NOKICKIDLE) ||
                !SendMessage(WM_KICKIDLE, MSGF_DIALOGBOX, static_cast<LPARAM>(lIdleCount++)))
                bIdle = FALSE;
            // Checked after each round of work, because a handler may have ended the loop or
            // destroyed the window.
            if (!ContinueModal())
                goto ExitModal;
        }
        do {
            // WM_QUIT was taken from the queue here, but it is meant for the outer loops too.
            // Posting it again with the same exit code lets them end as well.
            if (!AfxPumpMessage()) {
                ::PostQuitMessage(static_cast<int>(AfxGetCurrentMessage()->wParam));
                return -1;
            }
            // Copied because the calls below can handle further messages, which could replace the
            // current one before it is examined.
            MSG msgPumped = *AfxGetCurrentMessage();
            // A steady stream of messages could keep the idle branch, and so the delayed showing,
            // from being reached. These two messages show the window anyway.
            if (bShowIdle && (msgPumped.message == WM_SYSTIMER || msgPumped.message == WM_SYSKEYDOWN)) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowIdle = FALSE;
            }
            if (!ContinueModal())
                goto ExitModal;
            if (AfxIsIdleMessage(&msgPumped)) {
                // A message that counts as idle-relevant starts a new idle phase, with its count
                // back at 0.
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }

ExitModal:
    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
    return m_nModalResult;
}

BOOL CWnd::ContinueModal()
{
    // A window destroyed under a running loop ends it instead of leaving the
    // thread pumping for a dialog that no longer exists.
    return (m_nFlags & WF_CONTINUEMODAL) && m_hWnd && ::IsWindow(m_hWnd);
}

// Only records the result and clears the flag; the loop itself leaves at its next check, so the
// code after this call still runs with the window alive. The posted empty message wakes a loop
// that is waiting on an empty queue. A second call replaces the result but posts nothing.
void CWnd::EndModalLoop(int nResult)
{
    m_nModalResult = nResult;
    if (m_nFlags & WF_CONTINUEMODAL) {
        m_nFlags &= ~WF_CONTINUEMODAL;
        ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
    }
}

// ---- CWnd: thin wrappers -------------------------------------------------------------------

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }
HWND CWnd::SetCapture() { return ::SetCapture(m_hWnd); }
HWND CWnd::SetFocus() { return ::SetFocus(m_hWnd); }
HWND CWnd::SetActiveWindow() { return ::SetActiveWindow(m_hWnd); }
BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }

// A null string clears the text.
void CWnd::SetWindowText(LPCSTR lpszString) { ::SetWindowTextA(m_hWnd, lpszString ? lpszString : ""); }

int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const
{
    if (!lpszStringBuf || nMaxCount <= 0)
        return 0;
    return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}

void CWnd::GetWindowText(CString& rString) const
{
    // The length is an upper bound (it may count a conversion's worst case).
    int nLength = ::GetWindowTextLengthA(m_hWnd);
    if (nLength <= 0) {
        rString.Empty();
        return;
    }
    // The length may count UTF-16 units of a Unicode window: room for
    // two bytes each.
    char* pBuf = rString.GetBuffer(nLength * 2 + 2);
    // A reported length of 10 gives a buffer of 22 bytes, and the call writes at most 21
    // characters and a terminator. The string is then cut to the count really copied, since the
    // length was only an estimate.
    int nGot = ::GetWindowTextA(m_hWnd, pBuf, nLength * 2 + 2);
    rString.ReleaseBuffer(nGot > 0 ? nGot : 0);
}

CString CWnd::GetWindowText() const
{
    CString str;
    GetWindowText(str);
    return str;
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }

// A null font is allowed and makes a control fall back to the system font.
void CWnd::SetFont(CFont* pFont, BOOL bRedraw)
{
    SetFont(pFont ? static_cast<HFONT>(pFont->m_hObject) : nullptr, bRedraw);
}

void CWnd::SetFont(HFONT hFont, BOOL bRedraw)
{
    ::SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), MAKELPARAM(bRedraw, 0));
}

HFONT CWnd::GetFont() const
{
    return reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0));
}

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }

namespace {

// Removes bits first and adds second, so a bit named in both ends up set: style 6 with 2 removed
// and 1 added gives 5. FALSE means that nothing had to change or that there is no window.
BOOL ModifyStyleBits(HWND hWnd, int nIndex, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    if (!hWnd)
        return FALSE;
    DWORD dwStyle = static_cast<DWORD>(::GetWindowLongA(hWnd, nIndex));
    DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
    if (dwStyle == dwNewStyle)
        return FALSE;
    ::SetWindowLongA(hWnd, nIndex, static_cast<LONG>(dwNewStyle));
    // Windows keeps some style data cached, so a change to the frame shows only after SetWindowPos
    // with SWP_FRAMECHANGED, which the caller passes in nFlags. Position, size and order stay as
    // they are.
    if (nFlags)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

}  // namespace

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleBits(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleBits(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleBits(hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags)
{
    return ModifyStyleBits(hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint)
{
    if (lpRect)
        MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                   lpRect->bottom - lpRect->top, bRepaint);
}

BOOL CWnd::SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags)
{
    return ::SetWindowPos(m_hWnd, hWndInsertAfter, x, y, cx, cy, nFlags);
}

void CWnd::GetWindowRect(LPRECT lpRect) const { ::GetWindowRect(m_hWnd, lpRect); }
void CWnd::GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
void CWnd::ClientToScreen(LPPOINT lpPoint) const { ::ClientToScreen(m_hWnd, lpPoint); }

// A RECT is laid out as two POINTs, so both corners are converted in one call. A null window on
// one side stands for the screen.
void CWnd::ClientToScreen(LPRECT lpRect) const
{
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const { ::ScreenToClient(m_hWnd, lpPoint); }

void CWnd::ScreenToClient(LPRECT lpRect) const
{
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(lpRect), 2);
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const
{
    if (!lpwndpl)
        return FALSE;
    // The system rejects the structure unless its length field is set, so callers need not fill it
    // in.
    lpwndpl->length = sizeof(WINDOWPLACEMENT);
    return ::GetWindowPlacement(m_hWnd, lpwndpl);
}

BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* lpwndpl)
{
    if (!lpwndpl)
        return FALSE;
    // The caller's structure is const, so the length is set in a copy.
    WINDOWPLACEMENT wp = *lpwndpl;
    wp.length = sizeof(WINDOWPLACEMENT);
    return ::SetWindowPlacement(m_hWnd, &wp);
}

// Works with two rectangles: rcCenter is what to centre on, and rcArea is what the window should
// stay inside. Both, and the window's own rectangle, must be in the coordinates SetWindowPos
// expects: the parent's client area for a child, the screen otherwise.
void CWnd::CenterWindow(HWND hAlternateOwner)
{
    CRect rcArea;
    CRect rcCenter;
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    HWND hParent = nullptr;
    if (GetStyle() & WS_CHILD) {
        hParent = ::GetParent(m_hWnd);
        ::GetClientRect(hParent, &rcArea);
        rcCenter = rcArea;
        // For a child window, the alternate is used only if it lies inside the same parent;
        // otherwise the parent's client area is the centre.
        if (hAlternateOwner && ::IsChild(hParent, hAlternateOwner)) {
            ::GetWindowRect(hAlternateOwner, &rcCenter);
            ::MapWindowPoints(nullptr, hParent, reinterpret_cast<LPPOINT>(&rcCenter), 2);
        }
        ::MapWindowPoints(nullptr, hParent, reinterpret_cast<LPPOINT>(&rcWindow), 2);
    } else {
        HWND hCenter = hAlternateOwner ? hAlternateOwner : ::GetWindow(m_hWnd, GW_OWNER);
        MONITORINFO mi = {};
        mi.cbSize = sizeof(mi);
        // The monitor is chosen by the window to centre on, so the result appears on that monitor
        // even if this window is now on another.
        HMONITOR hMon = ::MonitorFromWindow(hCenter ? hCenter : m_hWnd, MONITOR_DEFAULTTONEAREST);
        if (hMon && ::GetMonitorInfoA(hMon, &mi))
            rcArea = mi.rcWork;
        else
            ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &rcArea, 0);
        // A hidden or minimised owner has no useful place on the screen, so the work area serves
        // as the centre.
        if (hCenter && ::IsWindowVisible(hCenter) && !::IsIconic(hCenter))
            ::GetWindowRect(hCenter, &rcCenter);
        else
            rcCenter = rcArea;
    }
    // Midpoint less half the size: a centre rectangle from 100 to 500 and a window 300 wide give x
    // = 300 - 150 = 150.
    int x = (rcCenter.left + rcCenter.right) / 2 - rcWindow.Width() / 2;
    int y = (rcCenter.top + rcCenter.bottom) / 2 - rcWindow.Height() / 2;
    // The right edge is fitted before the left one, so a window wider than the area keeps its left
    // side in view: width 1000 in an area from 0 to 800 gives -200 first and then 0. The vertical
    // fit works the same way.
    if (x + rcWindow.Width() > rcArea.right)
        x = rcArea.right - rcWindow.Width();
    if (x < rcArea.left)
        x = rcArea.left;
    if (y + rcWindow.Height() > rcArea.bottom)
        y = rcArea.bottom - rcWindow.Height();
    if (y < rcArea.top)
        y = rcArea.top;
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::ShowWindow(int nCmdShow) { return ::ShowWindow(m_hWnd, nCmdShow); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL bEnable) { return ::EnableWindow(m_hWnd, bEnable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
void CWnd::Invalidate(BOOL bErase) { ::InvalidateRect(m_hWnd, nullptr, bErase); }
void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) { ::InvalidateRect(m_hWnd, lpRect, bErase); }
void CWnd::ValidateRect(LPCRECT lpRect) { ::ValidateRect(m_hWnd, lpRect); }

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, HRGN hrgnUpdate, UINT flags)
{
    return ::RedrawWindow(m_hWnd, lpRectUpdate, hrgnUpdate, flags);
}

void CWnd::SetRedraw(BOOL bRedraw) { ::SendMessageA(m_hWnd, WM_SETREDRAW, bRedraw, 0); }

void CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    ::SendMessageA(m_hWnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon));
}

int CWnd::GetScrollPos(int nBar) const { return ::GetScrollPos(m_hWnd, nBar); }

int CWnd::SetScrollPos(int nBar, int nPos, BOOL bRedraw)
{
    return ::SetScrollPos(m_hWnd, nBar, nPos, bRedraw);
}

// Local variables receive both values, so a caller may pass null for the one it does not need.
void CWnd::GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const
{
    int nMin = 0;
    int nMax = 0;
    ::GetScrollRange(m_hWnd, nBar, &nMin, &nMax);
    if (lpMinPos)
        *lpMinPos = nMin;
    if (lpMaxPos)
        *lpMaxPos = nMax;
}

void CWnd::SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw)
{
    ::SetScrollRange(m_hWnd, nBar, nMinPos, nMaxPos, bRedraw);
}

// nMask overwrites the mask in the structure, so it alone decides which fields are filled in.
BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask) const
{
    if (!lpScrollInfo)
        return FALSE;
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}

// The mask must be set by the caller here. The API returns the scroll position, which may well be
// 0, so it is not used as a sign of success.
BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw)
{
    if (!lpScrollInfo)
        return FALSE;
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
    return TRUE;
}

void CWnd::ShowScrollBar(UINT nBar, BOOL bShow) { ::ShowScrollBar(m_hWnd, static_cast<int>(nBar), bShow); }

// Null can also mean that the parent exists but has no object; GetParentHandle tells the two cases
// apart. For an owned popup both give the owner.
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
HWND CWnd::GetParentHandle() const { return ::GetParent(m_hWnd); }
HWND CWnd::SetParent(HWND hWndNewParent) { return ::SetParent(m_hWnd, hWndNewParent); }
HWND CWnd::GetWindow(UINT nCmd) const { return ::GetWindow(m_hWnd, nCmd); }
HWND CWnd::GetTopLevelHandle() const { return m_hWnd ? ::GetAncestor(m_hWnd, GA_ROOT) : nullptr; }
BOOL CWnd::IsChild(HWND hWnd) const { return ::IsChild(m_hWnd, hWnd); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

// Returns the previous ID.
int CWnd::SetDlgCtrlID(int nID)
{
    return static_cast<int>(::SetWindowLongPtrA(m_hWnd, GWLP_ID, nID));
}

CWnd* CWnd::GetDlgItem(int nID) const { return FromHandle(::GetDlgItem(m_hWnd, nID)); }
HWND CWnd::GetDlgItemHandle(int nID) const { return ::GetDlgItem(m_hWnd, nID); }

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString)
{
    ::SetDlgItemTextA(m_hWnd, nID, lpszString ? lpszString : "");
}

// The string is emptied first, so a missing or empty control leaves no old text behind, and both
// cases return 0. The buffer is sized as in GetWindowText, with two bytes for each reported unit.
int CWnd::GetDlgItemText(int nID, CString& rString) const
{
    rString.Empty();
    HWND hItem = ::GetDlgItem(m_hWnd, nID);
    if (!hItem)
        return 0;
    int nLength = ::GetWindowTextLengthA(hItem);
    if (nLength <= 0)
        return 0;
    char* pBuf = rString.GetBuffer(nLength * 2 + 2);
    int nGot = ::GetWindowTextA(hItem, pBuf, nLength * 2 + 2);
    rString.ReleaseBuffer(nGot > 0 ? nGot : 0);
    return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) { ::SetDlgItemInt(m_hWnd, nID, nValue, bSigned); }

UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const
{
    return ::GetDlgItemInt(m_hWnd, nID, lpTrans, bSigned);
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
UINT CWnd::IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }

void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    ::CheckRadioButton(m_hWnd, nIDFirstButton, nIDLastButton, nIDCheckButton);
}

// Tests the IDs one by one, both ends included, and returns the first that is checked. 0 means
// none is, so 0 should not be used as a button ID.
int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const
{
    for (int nID = nIDFirstButton; nID <= nIDLastButton; ++nID) {
        if (::IsDlgButtonChecked(m_hWnd, nID) == BST_CHECKED)
            return nID;
    }
    return 0;
}

LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendDlgItemMessageA(m_hWnd, nID, message, wParam, lParam);
}

// The result is the earlier state, not success: nonzero if the control was disabled before. A
// missing control also gives FALSE.
BOOL CWnd::EnableDlgItem(int nID, BOOL bEnable)
{
    HWND hItem = ::GetDlgItem(m_hWnd, nID);
    return hItem ? ::EnableWindow(hItem, bEnable) : FALSE;
}

BOOL CWnd::ShowDlgItem(int nID, int nCmdShow)
{
    HWND hItem = ::GetDlgItem(m_hWnd, nID);
    return hItem ? ::ShowWindow(hItem, nCmdShow) : FALSE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}

namespace {

// Goes depth first: a child gets the message before its own children do. With bDeep FALSE only the
// direct children are reached. The message is sent to the window handle, so controls without an
// object receive it too.
void SendToDescendants(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep)
{
    for (HWND hChild = ::GetWindow(hWnd, GW_CHILD); hChild; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        ::SendMessageA(hChild, message, wParam, lParam);
        if (bDeep && ::GetWindow(hChild, GW_CHILD))
            SendToDescendants(hChild, message, wParam, lParam, bDeep);
    }
}

}  // namespace

// The window itself does not get the message.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep) const
{
    if (m_hWnd)
        SendToDescendants(m_hWnd, message, wParam, lParam, bDeep);
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    return AfxModuleMessageBox(m_hWnd, lpszText, lpszCaption, nType);
}
