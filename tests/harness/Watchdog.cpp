/*
 * One background thread guards a single deadline for the whole process, and arming again replaces
 * the previous one. Callers change the shared state under a lock and then signal an event, on
 * which the thread re-reads everything. When a deadline passes, it first cancels the armed
 * thread's dialogs, then waits a grace period for a new Arm or Disarm, and failing that ends the
 * process.
 */
#include "tests/harness/Watchdog.h"

#include <cstdio>

#include "tests/harness/WindowFind.h"

namespace harness {

Watchdog& Watchdog::Instance()
{
    // Never deleted, because the background thread loops without end and would otherwise use a
    // destroyed lock at exit.
    static Watchdog* s_pInstance = new Watchdog;  // lives until the process ends
    return *s_pInstance;
}

Watchdog::Watchdog()
{
    ::InitializeCriticalSection(&m_lock);
    // An auto-reset event stays signalled until one wait consumes it, so a change made between the
    // thread's snapshot and its wait is not lost.
    m_hWake = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

void Watchdog::Arm(DWORD timeoutMs, const std::string& what)
{
    ::EnterCriticalSection(&m_lock);
    m_bArmed = true;
    m_deadline = ::GetTickCount64() + timeoutMs;
    // The caller's thread is the one whose dialogs get cancelled, so Arm belongs on the thread
    // that may get stuck.
    m_nUiThread = ::GetCurrentThreadId();
    m_what = what;
    // The generation tells one arming from the next, even when text and timeout are the same.
    ++m_nGeneration;
    if (!m_hThread)
        m_hThread = ::CreateThread(nullptr, 0, &Watchdog::ThreadMain, this, 0, nullptr);
    ::LeaveCriticalSection(&m_lock);
    ::SetEvent(m_hWake);
}

void Watchdog::Disarm()
{
    ::EnterCriticalSection(&m_lock);
    m_bArmed = false;
    ++m_nGeneration;
    ::LeaveCriticalSection(&m_lock);
    ::SetEvent(m_hWake);
}

int Watchdog::CancelCount() const
{
    ::EnterCriticalSection(const_cast<CRITICAL_SECTION*>(&m_lock));
    int n = m_nCancels;
    ::LeaveCriticalSection(const_cast<CRITICAL_SECTION*>(&m_lock));
    return n;
}

// Read when a deadline expires, so a change does not affect a grace period already running.
void Watchdog::SetGracePeriod(DWORD graceMs)
{
    ::EnterCriticalSection(&m_lock);
    m_graceMs = graceMs;
    ::LeaveCriticalSection(&m_lock);
}

DWORD WINAPI Watchdog::ThreadMain(LPVOID pParam)
{
    try {
        static_cast<Watchdog*>(pParam)->Run();
    } catch (...) {
        std::fprintf(stderr, "watchdog: failed\n");
    }
    return 0;
}

void Watchdog::Run()
{
    for (;;) {
        ::EnterCriticalSection(&m_lock);
        // State is copied under the lock and waited on outside it; holding the lock while waiting
        // would block Arm and Disarm.
        bool bArmed = m_bArmed;
        ULONGLONG deadline = m_deadline;
        unsigned nGeneration = m_nGeneration;
        ::LeaveCriticalSection(&m_lock);

        if (!bArmed) {
            ::WaitForSingleObject(m_hWake, INFINITE);
            continue;
        }
        ULONGLONG now = ::GetTickCount64();
        if (now < deadline) {
            ::WaitForSingleObject(m_hWake, static_cast<DWORD>(deadline - now));
            continue;
        }

        // Deadline passed: give the stuck thread its modal calls back.
        ::EnterCriticalSection(&m_lock);
        // The script may have moved on since the snapshot. Only an unchanged arming is counted and
        // cancelled; otherwise the loop starts over with the new state.
        bool bStill = m_bArmed && m_nGeneration == nGeneration;
        DWORD nUiThread = m_nUiThread;
        DWORD graceMs = m_graceMs;
        std::string what = m_what;
        if (bStill)
            ++m_nCancels;
        ::LeaveCriticalSection(&m_lock);
        if (!bStill)
            continue;
        std::fprintf(stderr, "watchdog: '%s' is stuck; cancelling its dialogs\n", what.c_str());
        std::fflush(stderr);
        CancelThreadUi(nUiThread);

        const ULONGLONG graceEnd = ::GetTickCount64() + graceMs;
        for (;;) {
            ULONGLONG t = ::GetTickCount64();
            ::EnterCriticalSection(&m_lock);
            // Any Arm or Disarm changes the generation and counts as recovery. It is tested before
            // the time, so a recovery noticed at the very end of the grace period still spares the
            // process.
            bool bSameArm = m_bArmed && m_nGeneration == nGeneration;
            ::LeaveCriticalSection(&m_lock);
            if (!bSameArm)
                break;
            if (t >= graceEnd) {
                std::fprintf(stderr, "watchdog: '%s' did not recover; ending the test program\n", what.c_str());
                std::fflush(stderr);
                ::TerminateProcess(::GetCurrentProcess(), 3);
            }
            ::WaitForSingleObject(m_hWake, static_cast<DWORD>(graceEnd - t));
        }
    }
}

}  // namespace harness
