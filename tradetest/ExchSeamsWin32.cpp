// The engine's system seams under Windows: an unnamed mutex, waits that
// answer messages sent to the waiting thread, and a worker thread of its own.
#ifdef _WIN32

#include <windows.h>

#include <new>

#include "shell/win/KivFileDialogBase.h"
#include "framework/win/Wnd.h"
#include "tradetest/ExchSeams.h"

namespace {

// Created unowned on first use and kept for the life of the process. If creation fails, the null
// handle is kept too and each acquire returns FALSE.
HANDLE CalcMutex()
{
    static const HANDLE s_mutex = CreateMutexA(nullptr, FALSE, nullptr);
    return s_mutex;
}

BOOL MutexAcquire(void*, DWORD nMillis)
{
    const HANDLE h = CalcMutex();
    if (!h)
        return FALSE;
    const DWORD r = WaitForSingleObject(h, nMillis);
    // An abandoned mutex, whose owner ended without releasing it, still passes to this thread. It
    // must count as acquired, or nobody would release it.
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void MutexRelease(void*)
{
    if (const HANDLE h = CalcMutex())
        ReleaseMutex(h);
}

// Waits for the handle (none: only the time) while the thread answers the
// messages other threads send to its windows; TRUE when the handle was
// signalled.
BOOL WaitAnswering(HANDLE h, DWORD nMillis)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        const DWORD passed = GetTickCount() - start;
        const DWORD left = passed >= nMillis ? 0 : nMillis - passed;
        const DWORD r = MsgWaitForMultipleObjects(h ? 1 : 0, h ? &h : nullptr, FALSE, left, QS_SENDMESSAGE);
        // Without a handle the value WAIT_OBJECT_0 means that a sent message is pending, so h must
        // be tested first. With a handle that signal is WAIT_OBJECT_0 + 1.
        if (h && r == WAIT_OBJECT_0)
            return TRUE;
        if (r == WAIT_OBJECT_0 + (h ? 1 : 0)) {
            MSG msg;
            // Peeking delivers the pending sent messages.
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            // Once the time is up the loop ends after this one delivery, so a steady stream of
            // messages cannot hold it. The zero wait notices a handle signalled while messages
            // were being answered.
            if (left == 0)
                return h ? WaitForSingleObject(h, 0) == WAIT_OBJECT_0 : FALSE;
            continue;
        }
        if (r == WAIT_TIMEOUT || left == 0)
            return h ? WaitForSingleObject(h, 0) == WAIT_OBJECT_0 : FALSE;
        if (r == WAIT_FAILED)
            return FALSE;
    }
}

void Wait(void*, DWORD nMillis) { WaitAnswering(nullptr, nMillis); }

struct StartArgs {
    PFN_EXCH_WORKER routine;
    void* arg;
};

DWORD WINAPI ThreadMain(LPVOID p)
{
    // The block is copied and freed before the routine starts, so the routine's length or outcome
    // does not matter to it.
    const StartArgs args = *static_cast<StartArgs*>(p);
    delete static_cast<StartArgs*>(p);
    return args.routine(args.arg);
}

void* StartThread(void*, PFN_EXCH_WORKER pfnRoutine, void* pArg)
{
    StartArgs* args = new (std::nothrow) StartArgs{pfnRoutine, pArg};
    if (!args)
        return nullptr;
    DWORD id = 0;
    // From here a started thread owns args and deletes it; only when no thread was made does this
    // function delete it.
    const HANDLE h = CreateThread(nullptr, 0, &ThreadMain, args, 0, &id);
    if (!h)
        delete args;
    return h;
}

BOOL WaitThreadEnd(void*, void* hThread, DWORD nMillis)
{
    return hThread ? WaitAnswering(static_cast<HANDLE>(hThread), nMillis) : TRUE;
}

void CloseThread(void*, void* hThread)
{
    if (hThread)
        CloseHandle(static_cast<HANDLE>(hThread));
}

BOOL InSentMessage(void*) { return InSendMessage(); }

BOOL AskResultFile(void*, HWND hParent, CString& rPath)
{
    CKivFileDialogBase dialog(FALSE, "exh", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                              "评测文件(*.exh)|*.exh|所有文件(*.*)|*.*||", CWnd::FromHandle(hParent));
    // Cancelling leaves rPath as the caller passed it.
    if (dialog.DoModal() != IDOK)
        return FALSE;
    rPath = dialog.GetPathName();
    return !rPath.IsEmpty();
}

}  // namespace

ExchFileSeam GetWin32ExchFileSeam() noexcept { return ExchFileSeam{nullptr, &AskResultFile}; }
ExchLockSeam GetWin32ExchLockSeam() noexcept { return ExchLockSeam{nullptr, &MutexAcquire, &MutexRelease}; }
ExchClockSeam GetWin32ExchClockSeam() noexcept { return ExchClockSeam{nullptr, &Wait}; }
ExchWorkerSeam GetWin32ExchWorkerSeam() noexcept
{
    return ExchWorkerSeam{nullptr, &StartThread, &WaitThreadEnd, &CloseThread, &InSentMessage};
}

#endif
