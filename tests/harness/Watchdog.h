// The last line of defence of a test program whose user-interface thread got
// stuck in a modal loop that no step can reach (a loop that stopped
// dispatching timers). Armed with a deadline from the thread that runs the
// windows; when the deadline passes, it cancels that thread's dialogs and
// menus; if it is still armed after the grace period, it ends the process
// with exit code 3 after saying why on stderr.
#pragma once

#include <windows.h>

#include <string>

namespace harness {

class Watchdog {
public:
    static Watchdog& Instance();

    // (Re)arms for the calling thread's windows.
    void Arm(DWORD timeoutMs, const std::string& what);
    void Disarm();
    // Times the watchdog fired its cancel phase (for tests of the watchdog).
    int CancelCount() const;
    void SetGracePeriod(DWORD graceMs);

private:
    Watchdog();
    static DWORD WINAPI ThreadMain(LPVOID pParam);
    void Run();

    CRITICAL_SECTION m_lock;
    HANDLE m_hWake = nullptr;
    HANDLE m_hThread = nullptr;
    bool m_bArmed = false;
    ULONGLONG m_deadline = 0;
    DWORD m_nUiThread = 0;
    DWORD m_graceMs = 10000;
    std::string m_what;
    int m_nCancels = 0;
    unsigned m_nGeneration = 0;
};

}  // namespace harness
