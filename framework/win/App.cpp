/*
 * Runs the message loop, reads and writes the application's ini file, and starts worker threads.
 * Messages reach pre-translation in two ways: through PumpOneMessage when the loop is the
 * framework's own, or through a message hook when another loop on the thread takes them. The
 * per-thread state links the two: it holds the current message, the hook and a flag that keeps a
 * message from being translated twice. Pumping, the idle test and pre-translation go through the
 * CWinApp object if there is one, so its overrides apply, and otherwise to the plain defaults.
 */
#include "framework/win/App.h"

#include <process.h>

#include <cstdio>

#include "framework/win/Log.h"
#include "framework/win/TextUtil.h"
#include "framework/win/ThreadState.h"
#include "framework/win/Wnd.h"

// The linker's symbol for the image base of the binary being linked: the
// instance of exactly this module, whichever binary that is.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// Null means that resources come from this module itself.
HINSTANCE g_hInstResource = nullptr;
CWinApp* g_pApp = nullptr;

// Tells whether a message should start idle work again. A mouse move repeated at the same point
// does not, since the system also sends moves when the pointer has stayed put.
BOOL DefaultIsIdleMessage(MSG* pMsg)
{
    if (!pMsg)
        return TRUE;
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        CWndThreadState* pState = AfxGetWndThreadState();
        if (pState->nMsgLast == pMsg->message && pState->ptCursorLast.x == pMsg->pt.x &&
            pState->ptCursorLast.y == pMsg->pt.y)
            return FALSE;
        pState->ptCursorLast = pMsg->pt;
        pState->nMsgLast = pMsg->message;
        return TRUE;
    }
    // Paint messages and the system timer arrive without any user action and would keep idle work
    // running.
    return pMsg->message != WM_PAINT && pMsg->message != WM_SYSTIMER;
}

BOOL PumpOneMessage()
{
    CWndThreadState* pState = AfxGetWndThreadState();
    MSG msg = {};
    // GetMessage calls the hook below before it returns. The flag makes the hook skip this
    // message, which would otherwise be pre-translated there and again here.
    pState->bInOwnGetMessage = true;
    BOOL bResult = ::GetMessageA(&msg, nullptr, 0, 0);
    pState->bInOwnGetMessage = false;
    // Stored before the quit test, because ExitInstance takes the exit code from the WM_QUIT
    // message kept here.
    pState->msgCur = msg;
    if (bResult == 0)
        return FALSE;
    // An error is not a quit: the loop goes on, with nothing dispatched.
    if (bResult == -1)
        return TRUE;
    if (msg.message != WM_KICKIDLE && !AfxPreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // A loop nested in the dispatch pumped messages of its own: the caller
    // asks about the one this call took.
    pState->msgCur = msg;
    return TRUE;
}

LRESULT CALLBACK GetMessageHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    // Kept outside the try block so that the next hook is still called after an exception, which
    // must not leave a system callback.
    HHOOK hHook = nullptr;
    try {
        CWndThreadState* pState = AfxGetWndThreadState();
        hHook = pState->hHookGetMessage;
        // A message that is only peeked at stays in the queue and comes by again, so only removal
        // counts.
        if (nCode == HC_ACTION && wParam == PM_REMOVE && lParam && !pState->bInOwnGetMessage) {
            MSG* pMsg = reinterpret_cast<MSG*>(lParam);
            if (pMsg->message != WM_NULL && AfxPreTranslateMessage(pMsg)) {
                // The hook cannot withhold a message from the loop that fetched it; as WM_NULL it
                // is dispatched without effect.
                pMsg->message = WM_NULL;
                pMsg->wParam = 0;
                pMsg->lParam = 0;
            }
        }
    } catch (...) {
        AfxLogCurrentException("message hook");
    }
    return ::CallNextHookEx(hHook, nCode, wParam, lParam);
}

}  // namespace

HINSTANCE AfxGetInstanceHandle() noexcept
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

HINSTANCE AfxGetResourceHandle() noexcept
{
    return g_hInstResource ? g_hInstResource : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE hInstResource) noexcept
{
    g_hInstResource = hInstResource;
}

// ---- CWinThread ------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinThread, CObject)

CWinThread::CWinThread() noexcept
    : m_pMainWnd(nullptr), m_hThread(nullptr), m_nThreadID(0), m_bAutoDelete(TRUE),
      m_pfnThreadProc(nullptr), m_pThreadParams(nullptr)
{
}

CWinThread::~CWinThread()
{
    // Closing the handle does not end the thread, which may still be running.
    if (m_hThread)
        ::CloseHandle(m_hThread);
}

CWnd* CWinThread::GetMainWnd()
{
    return m_pMainWnd;
}

BOOL CWinThread::InitInstance()
{
    return TRUE;
}

int CWinThread::ExitInstance()
{
    const MSG* pMsg = AfxGetCurrentMessage();
    return pMsg && pMsg->message == WM_QUIT ? static_cast<int>(pMsg->wParam) : 0;
}

// While the queue is empty, OnIdle is called with a rising count until it returns FALSE; then
// PumpMessage blocks until a message comes. Each message that counts as idle input starts the
// count at 0 again. The loop ends only when PumpMessage returns FALSE.
int CWinThread::Run()
{
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    MSG msg;
    for (;;) {
        while (bIdle && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(lIdleCount++))
                bIdle = FALSE;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            MSG msgPumped = *AfxGetCurrentMessage();
            if (IsIdleMessage(&msgPumped)) {
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    return CWnd::WalkPreTranslateTree(AfxGetSafeHwnd(GetMainWnd()), pMsg);
}

BOOL CWinThread::PumpMessage()
{
    return PumpOneMessage();
}

BOOL CWinThread::OnIdle(LONG)
{
    return FALSE;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    return DefaultIsIdleMessage(pMsg);
}

// ---- CWinApp ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(LPCSTR lpszAppName) : m_pszAppName(lpszAppName), m_hInstance(AfxGetInstanceHandle())
{
    m_nThreadID = ::GetCurrentThreadId();
    m_bAutoDelete = FALSE;
    // The first object made becomes the application; later ones do not replace it, and the
    // destructor clears the pointer only for that one.
    if (!g_pApp)
        g_pApp = this;
}

CWinApp::~CWinApp()
{
    if (g_pApp == this)
        g_pApp = nullptr;
}

void CWinApp::SetProfileFile(LPCSTR lpszPath)
{
    // A null or empty path goes back to the default file, named after the module.
    m_strProfileFile.Empty();
    if (!lpszPath || !*lpszPath)
        return;
    // A relative name would land in the Windows folder: make it absolute.
    char szFull[MAX_PATH * 2];
    DWORD n = ::GetFullPathNameA(lpszPath, sizeof(szFull), szFull, nullptr);
    // When the buffer is too small the call returns the size it needs, so a large n also means
    // failure; the path is then kept as given.
    m_strProfileFile = (n > 0 && n < sizeof(szFull)) ? CString(szFull) : CString(lpszPath);
}

CString CWinApp::GetProfileFile() const
{
    if (!m_strProfileFile.IsEmpty())
        return m_strProfileFile;
    char szModule[MAX_PATH * 2];
    DWORD n = ::GetModuleFileNameA(m_hInstance, szModule, sizeof(szModule));
    // A truncated path comes back with n equal to the buffer size and would name the wrong file.
    if (n == 0 || n >= sizeof(szModule))
        return CString();
    int nDot = AfxExtensionOffset936(szModule, static_cast<int>(n));
    // An offset of 9 in C:\a\tool.exe gives C:\a\tool.ini.
    return CString(szModule, nDot) + ".ini";
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) const
{
    CString strDefault(lpszDefault);
    CString strFile = GetProfileFile();
    if (!lpszSection || !lpszEntry || strFile.IsEmpty())
        return strDefault;
    // The system truncates silently; grow until the value fits.
    for (DWORD nSize = 256;; nSize *= 4) {
        CString strValue;
        char* pBuf = strValue.GetBuffer(static_cast<int>(nSize));
        DWORD n = ::GetPrivateProfileStringA(lpszSection, lpszEntry, strDefault, pBuf, nSize, strFile);
        // A truncated value comes back as nSize - 1 characters, so exactly that length counts as
        // not fitting: 255 characters are read again with a buffer of 1024. Growth ends at 16 MB,
        // where the value is taken as it is.
        if (n + 1 < nSize || nSize >= (1u << 24)) {
            strValue.ReleaseBuffer(static_cast<int>(n < nSize ? n : nSize - 1));
            return strValue;
        }
        strValue.ReleaseBuffer(0);
    }
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) const
{
    CString strFile = GetProfileFile();
    if (!lpszSection || !lpszEntry || strFile.IsEmpty())
        return static_cast<UINT>(nDefault);
    return ::GetPrivateProfileIntA(lpszSection, lpszEntry, nDefault, strFile);
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue)
{
    CString strFile = GetProfileFile();
    if (!lpszSection || strFile.IsEmpty())
        return FALSE;
    // The system deletes the entry when the value is null and the whole section when the entry is
    // null, so neither is refused above.
    return ::WritePrivateProfileStringA(lpszSection, lpszEntry, lpszValue, strFile);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue)
{
    char szValue[16];
    snprintf(szValue, sizeof(szValue), "%d", nValue);
    return WriteProfileString(lpszSection, lpszEntry, szValue);
}

CWinApp* AfxGetApp() noexcept
{
    return g_pApp;
}

CWnd* AfxGetMainWnd() noexcept
{
    return g_pApp ? g_pApp->GetMainWnd() : nullptr;
}

// ---- pump -----------------------------------------------------------------------------

BOOL AfxPumpMessage()
{
    return g_pApp ? g_pApp->PumpMessage() : PumpOneMessage();
}

const MSG* AfxGetCurrentMessage()
{
    // Points into the thread state: the next pumped message overwrites it, so copy it to keep it.
    return &AfxGetWndThreadState()->msgCur;
}

BOOL AfxIsIdleMessage(MSG* pMsg)
{
    return g_pApp ? g_pApp->IsIdleMessage(pMsg) : DefaultIsIdleMessage(pMsg);
}

BOOL AfxPreTranslateMessage(MSG* pMsg)
{
    if (!pMsg)
        return FALSE;
    return g_pApp ? g_pApp->PreTranslateMessage(pMsg) : CWnd::WalkPreTranslateTree(nullptr, pMsg);
}

// One hook per thread, shared by counted calls. Each successful call needs one
// AfxRemoveMessageHook on the same thread; a failed call adds no reference and needs none.
BOOL AfxInstallMessageHook()
{
    CWndThreadState* pState = AfxGetWndThreadState();
    if (!pState->hHookGetMessage) {
        pState->hHookGetMessage =
            ::SetWindowsHookExA(WH_GETMESSAGE, GetMessageHookProc, nullptr, ::GetCurrentThreadId());
        if (!pState->hHookGetMessage)
            return FALSE;
    }
    ++pState->nGetMessageHookRefs;
    return TRUE;
}

void AfxRemoveMessageHook()
{
    CWndThreadState* pState = AfxGetWndThreadState();
    if (pState->nGetMessageHookRefs <= 0)
        return;
    // Only the last reference takes the hook out.
    if (--pState->nGetMessageHookRefs == 0 && pState->hHookGetMessage) {
        ::UnhookWindowsHookEx(pState->hHookGetMessage);
        pState->hHookGetMessage = nullptr;
    }
}

// ---- worker threads ----------------------------------------------------------------

unsigned __stdcall AfxThreadEntry(void* pParam)
{
    CWinThread* pThread = static_cast<CWinThread*>(pParam);
    // This value, 0xFFFFFFFF, is also the exit code after an exception, which is logged and stops
    // here.
    UINT nExitCode = static_cast<UINT>(-1);
    try {
        nExitCode = pThread->m_pfnThreadProc(pThread->m_pThreadParams);
    } catch (...) {
        AfxLogCurrentException("worker thread");
        nExitCode = static_cast<UINT>(-1);
    }
    // The exit code is in a local variable because the thread object may be gone after this.
    if (pThread->m_bAutoDelete)
        delete pThread;
    return nExitCode;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority,
                           UINT nStackSize, DWORD dwCreateFlags)
{
    if (!pfnThreadProc)
        return nullptr;
    CWinThread* pThread = nullptr;
    try {
        pThread = new CWinThread;
    } catch (...) {
        AfxLogCurrentException("AfxBeginThread");
        return nullptr;
    }
    pThread->m_pfnThreadProc = pfnThreadProc;
    pThread->m_pThreadParams = pParam;
    unsigned nThreadId = 0;
    // Started suspended in every case: a running thread could finish and delete pThread before the
    // handle and id are stored in it.
    HANDLE hThread = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, nStackSize, AfxThreadEntry, pThread, CREATE_SUSPENDED, &nThreadId));
    if (!hThread) {
        // The entry function never ran, so nobody else deletes the object.
        delete pThread;
        return nullptr;
    }
    pThread->m_hThread = hThread;
    pThread->m_nThreadID = nThreadId;
    ::SetThreadPriority(hThread, nPriority);
    // From here on the thread may end and, with m_bAutoDelete set, delete the object at any time.
    // A caller that needs it longer passes CREATE_SUSPENDED, clears the flag and then resumes the
    // thread itself.
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        ::ResumeThread(hThread);
    return pThread;
}
