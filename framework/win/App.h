// The application object, the message pump and the module's own instance.
//
// Every binary links its own copy of this layer, so "the module" below is
// the binary the code was linked into: a DLL answers its own instance and
// finds its dialogs, menus and bitmaps there, never in the host.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/core/Object.h"

class CWnd;

// The instance of the binary this layer is linked into.
HINSTANCE AfxGetInstanceHandle() noexcept;
// Where resources are loaded from: the module's instance unless changed.
HINSTANCE AfxGetResourceHandle() noexcept;
void AfxSetResourceHandle(HINSTANCE hInstResource) noexcept;

typedef UINT (*AFX_THREADPROC)(LPVOID pParam);

class CWinThread : public CObject {
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread() noexcept;
    ~CWinThread() override;
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // The main-window slot: the stop window of the pre-translation walk and
    // the default owner of message boxes.
    CWnd* m_pMainWnd;
    HANDLE m_hThread;
    DWORD m_nThreadID;
    // A worker made by AfxBeginThread deletes itself (and closes its handle)
    // when its function returns, unless this is cleared before it runs.
    BOOL m_bAutoDelete;

    virtual CWnd* GetMainWnd();
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Pumps until WM_QUIT, with idle processing; returns ExitInstance().
    virtual int Run();
    // The walk from the message's window up to the main window.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL PumpMessage();
    virtual BOOL OnIdle(LONG lCount);
    // FALSE for messages after which idle processing is not due again: a
    // mouse move repeating the last point, WM_PAINT and WM_SYSTIMER.
    virtual BOOL IsIdleMessage(MSG* pMsg);

private:
    friend CWinThread* AfxBeginThread(AFX_THREADPROC, LPVOID, int, UINT, DWORD);
    friend unsigned __stdcall AfxThreadEntry(void* pParam);
    AFX_THREADPROC m_pfnThreadProc;
    LPVOID m_pThreadParams;
};

class CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
public:
    // The first CWinApp constructed in a binary is its application object.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    LPCSTR m_pszAppName;
    HINSTANCE m_hInstance;

    // Profile access: an INI file, by default the module's path with the
    // extension ".ini"; SetProfileFile changes it. Values are code page 936
    // bytes of any length.
    void SetProfileFile(LPCSTR lpszPath);
    CString GetProfileFile() const;
    CString GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault = nullptr) const;
    UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) const;
    BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue);
    BOOL WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue);

private:
    CString m_strProfileFile;
};

// The application object of this binary, or null.
CWinApp* AfxGetApp() noexcept;
// Its main window, or null.
CWnd* AfxGetMainWnd() noexcept;

// Takes one message with GetMessage, offers it to AfxPreTranslateMessage and
// dispatches it unless handled. FALSE on WM_QUIT (not dispatched). Afterwards
// AfxGetCurrentMessage is the message this call took, even when a loop
// nested in its dispatch pumped others.
BOOL AfxPumpMessage();
const MSG* AfxGetCurrentMessage();
// The application's rule when there is one, else the default rule.
BOOL AfxIsIdleMessage(MSG* pMsg);
// The application's PreTranslateMessage, else the walk to the top.
BOOL AfxPreTranslateMessage(MSG* pMsg);

// A WH_GETMESSAGE hook on the calling thread that runs AfxPreTranslateMessage
// for messages the host's own loop takes, so that module windows keep their
// dialog keys and accelerators there; a handled message becomes WM_NULL.
// Counted: every install needs one remove.
BOOL AfxInstallMessageHook();
void AfxRemoveMessageHook();

// A worker thread running pfnThreadProc(pParam). Nothing thrown by it leaves
// the thread start: it is logged and the exit code becomes (UINT)-1.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                           int nPriority = THREAD_PRIORITY_NORMAL, UINT nStackSize = 0,
                           DWORD dwCreateFlags = 0);
