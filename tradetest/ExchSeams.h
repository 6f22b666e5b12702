// What the trading-test engine needs of the system, behind one replaceable
// table each, so that the engine builds and runs without the window system:
// the host's answers, the calculation lock, waiting, the worker thread, the
// notification window and the result file's name, plus the run log and the
// settings file's place.
//
// The defaults: "Compile Data" to the host main window through the formula
// core's system seam (natively no window exists, so every request gets its
// "without host window" answer); natively a process mutex, a plain sleep and
// the calculation on the calling thread, under Windows an unnamed mutex,
// waits that answer sent messages and a worker thread; the notification
// through the system seam; no result file natively (the save is cancelled),
// the save dialog under Windows; the module's run log and "exchsetting.cfg"
// in the Setting folder.
#pragma once

#include "framework/core/CString.h"
#include "framework/core/Types.h"
#include "shell/base/HostLink.h"


// The host's main window as the engine sees it. pfnHostExists false: no
// request is made and each operation gives its "without host window" answer.
struct ExchHostSeam {
    void* context;
    BOOL (*pfnHostExists)(void* context);
    LRESULT (*pfnRequest)(void* context, UINT nCode, LPARAM lParam);
};
ExchHostSeam SetExchHostSeam(const ExchHostSeam& seam) noexcept;
const ExchHostSeam& GetExchHostSeam() noexcept;

// The calculation lock's mutex: acquire within nMillis or FALSE.
struct ExchLockSeam {
    void* context;
    BOOL (*pfnAcquire)(void* context, DWORD nMillis);
    void (*pfnRelease)(void* context);
};
ExchLockSeam SetExchLockSeam(const ExchLockSeam& seam) noexcept;
const ExchLockSeam& GetExchLockSeam() noexcept;

// Waiting on the interface thread: the wait answers messages sent to the
// thread's windows, so that a worker blocked in SendMessage goes on.
struct ExchClockSeam {
    void* context;
    void (*pfnWait)(void* context, DWORD nMillis);
};
ExchClockSeam SetExchClockSeam(const ExchClockSeam& seam) noexcept;
const ExchClockSeam& GetExchClockSeam() noexcept;

// The worker thread. pfnStart runs pfnRoutine(pArg) on a new thread and
// returns its handle, or null when none could be made; the default runs it
// on the calling thread before returning (a handle that has already ended).
// pfnWaitEnd: TRUE once the thread has ended, waiting at most nMillis while
// answering sent messages. pfnClose releases the handle.
typedef DWORD (*PFN_EXCH_WORKER)(void* pArg);
struct ExchWorkerSeam {
    void* context;
    void* (*pfnStart)(void* context, PFN_EXCH_WORKER pfnRoutine, void* pArg);
    BOOL (*pfnWaitEnd)(void* context, void* hThread, DWORD nMillis);
    void (*pfnClose)(void* context, void* hThread);
    // Whether the calling thread is answering a message that another thread
    // sent (the worker's notification or request); null: never.
    BOOL (*pfnInSentMessage)(void* context);
};
ExchWorkerSeam SetExchWorkerSeam(const ExchWorkerSeam& seam) noexcept;
// The calculation on the calling thread (the native default; tools and
// tests that want the whole run inside StartCalc install it).
ExchWorkerSeam GetInlineExchWorkerSeam() noexcept;
const ExchWorkerSeam& GetExchWorkerSeam() noexcept;

// Where notifications go: the default is the formula core's system seam
// (IsWindow, SendMessage).
struct ExchNotifySeam {
    void* context;
    BOOL (*pfnIsWindow)(void* context, HWND hWnd);
    LRESULT (*pfnSend)(void* context, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
};
ExchNotifySeam SetExchNotifySeam(const ExchNotifySeam& seam) noexcept;
const ExchNotifySeam& GetExchNotifySeam() noexcept;

// The result file's name: FALSE when the user cancels. The win32 lane asks
// with the save dialog.
struct ExchFileSeam {
    void* context;
    BOOL (*pfnAskResultFile)(void* context, HWND hParent, CString& rPath);
};
ExchFileSeam SetExchFileSeam(const ExchFileSeam& seam) noexcept;
const ExchFileSeam& GetExchFileSeam() noexcept;

// The run log and the settings file's path.
struct ExchServiceSeam {
    void* context;
    void (*pfnRunLog)(void* context, LPCSTR lpszLine);
    CString (*pfnSettingPath)(void* context);
};
ExchServiceSeam SetExchServiceSeam(const ExchServiceSeam& seam) noexcept;
const ExchServiceSeam& GetExchServiceSeam() noexcept;

#ifdef _WIN32
// The system's forms (ExchSeamsWin32.cpp), the defaults of the win32 lane.
ExchLockSeam GetWin32ExchLockSeam() noexcept;
ExchClockSeam GetWin32ExchClockSeam() noexcept;
ExchWorkerSeam GetWin32ExchWorkerSeam() noexcept;
ExchFileSeam GetWin32ExchFileSeam() noexcept;
#endif

// --- calls through the tables ---
BOOL ExchHostExists();
LRESULT ExchHostRequest(UINT nCode, LPARAM lParam);
void ExchWait(DWORD nMillis);
// A failure report in the module's report form (unit ExchCalcMain) to the
// run log.
void ExchReport(int nLine, LPCSTR lpszDescription);
// "<context>other Exception: <the system's text of the last error>".
void ExchReportException(int nLine, LPCSTR lpszContext);
CString ExchSettingPath();
