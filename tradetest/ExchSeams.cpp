/*
 * Routes the engine's calls for the host, lock, clock, worker, notifications, result file, run log
 * and settings path through tables of function pointers, one table per service. Each table sits in
 * a function-local static that takes its platform default on first use. The Set functions replace
 * a whole table and hand back the old one, so a caller can restore it; the Get functions return a
 * reference to the live table. The swap takes no lock, so tables must be installed while no other
 * thread is using them. The calls at the end supply a fallback when a function pointer is null.
 */
#include "tradetest/ExchSeams.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "formula/SystemSeam.h"
#include "shell/base/DataPath.h"
#include "shell/base/RunLog.h"

namespace {

// --- defaults ---

BOOL HostWindowExists(void*) { return SeamIsWindow(GetHostMainWindow()); }
LRESULT SendToHost(void*, UINT nCode, LPARAM lParam)
{
    // The message number is registered once, on the first request, and reused for later ones.
    static const UINT s_message = SeamRegisterWindowMessage(HostMessageText(HostMessage::CompileData));
    return SeamSendMessage(GetHostMainWindow(), s_message, nCode, lParam);
}

#ifndef _WIN32
std::timed_mutex& ProcessMutex()
{
    static std::timed_mutex s_mutex;
    return s_mutex;
}
BOOL MutexAcquire(void*, DWORD nMillis)
{
    return ProcessMutex().try_lock_for(std::chrono::milliseconds(nMillis)) ? TRUE : FALSE;
}
// Must run on the thread that acquired the mutex, and only after MutexAcquire returned TRUE.
void MutexRelease(void*) { ProcessMutex().unlock(); }

void SleepWait(void*, DWORD nMillis) { std::this_thread::sleep_for(std::chrono::milliseconds(nMillis)); }
#endif

// The calculation runs to its end inside Start; the handle only says that a
// worker was made.
void* InlineStart(void*, PFN_EXCH_WORKER pfnRoutine, void* pArg)
{
    pfnRoutine(pArg);
    static int s_ended;
    // The address is only a non-null token, because null would mean that no worker could be made.
    // All inline runs share it, so InlineClose has nothing to release.
    return &s_ended;
}
BOOL InlineWaitEnd(void*, void*, DWORD) { return TRUE; }
void InlineClose(void*, void*) {}

BOOL SystemIsWindow(void*, HWND hWnd) { return SeamIsWindow(hWnd); }
LRESULT SystemSend(void*, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam)
{
    return SeamSendMessage(hWnd, nMsg, wParam, lParam);
}

#ifndef _WIN32
BOOL NoResultFile(void*, HWND, CString&) { return FALSE; }
#endif

void RunLog(void*, LPCSTR lpszLine) { WriteRunLog(CString(lpszLine)); }
CString SettingPath(void*) { return GetDataPath(kDataSetting) + "exchsetting.cfg"; }

// One static exists per type T, so each table type has exactly one slot. The argument is built on
// each call but copied only on the first; after that it is ignored.
template <class T>
T& Slot(const T& initial)
{
    static T s_slot = initial;
    return s_slot;
}
ExchHostSeam& HostSlot() { return Slot(ExchHostSeam{nullptr, &HostWindowExists, &SendToHost}); }
#ifdef _WIN32
ExchLockSeam& LockSlot() { return Slot(GetWin32ExchLockSeam()); }
ExchClockSeam& ClockSlot() { return Slot(GetWin32ExchClockSeam()); }
ExchWorkerSeam& WorkerSlot() { return Slot(GetWin32ExchWorkerSeam()); }
#else
ExchLockSeam& LockSlot() { return Slot(ExchLockSeam{nullptr, &MutexAcquire, &MutexRelease}); }
ExchClockSeam& ClockSlot() { return Slot(ExchClockSeam{nullptr, &SleepWait}); }
ExchWorkerSeam& WorkerSlot() { return Slot(GetInlineExchWorkerSeam()); }
#endif
ExchNotifySeam& NotifySlot() { return Slot(ExchNotifySeam{nullptr, &SystemIsWindow, &SystemSend}); }
#ifdef _WIN32
ExchFileSeam& FileSlot() { return Slot(GetWin32ExchFileSeam()); }
#else
ExchFileSeam& FileSlot() { return Slot(ExchFileSeam{nullptr, &NoResultFile}); }
#endif
ExchServiceSeam& ServiceSlot() { return Slot(ExchServiceSeam{nullptr, &RunLog, &SettingPath}); }

template <class T>
T Swap(T& slot, const T& seam) noexcept
{
    const T old = slot;
    slot = seam;
    return old;
}

}  // namespace

ExchHostSeam SetExchHostSeam(const ExchHostSeam& seam) noexcept { return Swap(HostSlot(), seam); }
const ExchHostSeam& GetExchHostSeam() noexcept { return HostSlot(); }
ExchLockSeam SetExchLockSeam(const ExchLockSeam& seam) noexcept { return Swap(LockSlot(), seam); }
const ExchLockSeam& GetExchLockSeam() noexcept { return LockSlot(); }
ExchClockSeam SetExchClockSeam(const ExchClockSeam& seam) noexcept { return Swap(ClockSlot(), seam); }
const ExchClockSeam& GetExchClockSeam() noexcept { return ClockSlot(); }
ExchWorkerSeam GetInlineExchWorkerSeam() noexcept
{
    return ExchWorkerSeam{nullptr, &InlineStart, &InlineWaitEnd, &InlineClose, nullptr};
}
ExchWorkerSeam SetExchWorkerSeam(const ExchWorkerSeam& seam) noexcept { return Swap(WorkerSlot(), seam); }
const ExchWorkerSeam& GetExchWorkerSeam() noexcept { return WorkerSlot(); }
ExchNotifySeam SetExchNotifySeam(const ExchNotifySeam& seam) noexcept { return Swap(NotifySlot(), seam); }
const ExchNotifySeam& GetExchNotifySeam() noexcept { return NotifySlot(); }
ExchFileSeam SetExchFileSeam(const ExchFileSeam& seam) noexcept { return Swap(FileSlot(), seam); }
const ExchFileSeam& GetExchFileSeam() noexcept { return FileSlot(); }
ExchServiceSeam SetExchServiceSeam(const ExchServiceSeam& seam) noexcept { return Swap(ServiceSlot(), seam); }
const ExchServiceSeam& GetExchServiceSeam() noexcept { return ServiceSlot(); }

// Both pointers are required: a table that can answer "exists" but cannot take a request counts as
// no host.
BOOL ExchHostExists()
{
    const ExchHostSeam& s = HostSlot();
    return s.pfnHostExists && s.pfnRequest && s.pfnHostExists(s.context);
}

// Does not ask pfnHostExists, so a result of 0 can be the host's own answer or a missing request
// function. Callers that must tell these apart ask ExchHostExists first.
LRESULT ExchHostRequest(UINT nCode, LPARAM lParam)
{
    const ExchHostSeam& s = HostSlot();
    return s.pfnRequest ? s.pfnRequest(s.context, nCode, lParam) : 0;
}

void ExchWait(DWORD nMillis)
{
    const ExchClockSeam& s = ClockSlot();
    if (s.pfnWait)
        s.pfnWait(s.context, nMillis);
}

void ExchReport(int nLine, LPCSTR lpszDescription)
{
    const ExchServiceSeam& s = ServiceSlot();
    if (!s.pfnRunLog)
        return;
    try {
        s.pfnRunLog(s.context, FormatFailureReport(kLogModuleManager, "ExchCalcMain", nLine, lpszDescription));
    } catch (...) {
        // A report that cannot be built is dropped: the failure it reports
        // is handled already.
    }
}

void ExchReportException(int nLine, LPCSTR lpszContext)
{
    // DescribeOtherFailure runs before ExchReport is entered, so the handler inside ExchReport
    // cannot catch what it throws; this outer one does.
    try {
        ExchReport(nLine, DescribeOtherFailure(lpszContext));
    } catch (...) {
    }
}

CString ExchSettingPath()
{
    const ExchServiceSeam& s = ServiceSlot();
    return s.pfnSettingPath ? s.pfnSettingPath(s.context) : CString();
}
