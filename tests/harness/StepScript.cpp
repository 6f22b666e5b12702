/*
 * An ordered list of wait-then-act steps is polled from a thread timer, and a shared map leads
 * from the timer id back to the script. Start must run on the thread whose modal loops will
 * dispatch the timer. Each tick tests the current step's condition and either advances or checks
 * its deadline, re-arming the watchdog for each new step. Completion, failure and destruction all
 * go through Stop, which removes the timer and disarms the watchdog.
 */
#include "tests/harness/StepScript.h"

#include <map>

#include "tests/harness/Watchdog.h"
#include "tests/harness/WindowFind.h"

namespace harness {

namespace {

// Thread timers carry no pointer: map their ids to scripts.
std::map<UINT_PTR, StepScript*>& Timers()
{
    static std::map<UINT_PTR, StepScript*> s_timers;
    return s_timers;
}

// The watchdog waits longer than a step does, so that a step's own deadline
// fires first wherever timers are still dispatched.
const DWORD kWatchdogMargin = 10000;

}  // namespace

StepScript::StepScript(std::string name) : m_name(std::move(name)) {}

StepScript::~StepScript()
{
    Stop();
}

// Returns the script itself so that calls can be chained. A step's timeout counts from when it
// becomes current, not from Start.
StepScript& StepScript::Step(std::string description, Condition ready, Action act, DWORD timeoutMs)
{
    m_steps.push_back(Entry{std::move(description), std::move(ready), std::move(act), timeoutMs});
    return *this;
}

void StepScript::Start(UINT periodMs)
{
    // Stopping first lets a script be started again: the steps are kept while progress and failure
    // are reset.
    Stop();
    m_nNext = 0;
    m_bFailed = false;
    m_failure.clear();
    m_stepStart = ::GetTickCount64();
    // Without a window SetTimer ignores the id it is given and returns a new one, which becomes
    // the map key.
    m_nTimer = ::SetTimer(nullptr, 0, periodMs, &StepScript::TimerProc);
    if (!m_nTimer) {
        Fail("the thread timer could not be set");
        return;
    }
    Timers()[m_nTimer] = this;
    ArmForCurrentStep();
}

void StepScript::Stop()
{
    if (m_nTimer) {
        ::KillTimer(nullptr, m_nTimer);
        Timers().erase(m_nTimer);
        m_nTimer = 0;
        Watchdog::Instance().Disarm();
    }
}

void StepScript::ArmForCurrentStep()
{
    // With the default 5000 ms step the watchdog gets 15000 ms. A script without steps arms
    // nothing and stops at its first tick.
    if (m_nNext < m_steps.size())
        Watchdog::Instance().Arm(m_steps[m_nNext].timeoutMs + kWatchdogMargin,
                                 m_name + ": " + m_steps[m_nNext].description);
}

void CALLBACK StepScript::TimerProc(HWND, UINT, UINT_PTR nId, DWORD)
{
    auto it = Timers().find(nId);
    // KillTimer does not remove a WM_TIMER already queued, so a tick can arrive after Stop or
    // after the script's destruction. The map lookup catches it before any script pointer is used.
    if (it == Timers().end()) {
        ::KillTimer(nullptr, nId);
        return;
    }
    StepScript* pScript = it->second;
    try {
        pScript->Tick();
    } catch (...) {
        // Nothing may unwind through the loop that dispatched the timer.
        pScript->Fail("a step threw");
    }
}

void StepScript::Tick()
{
    if (m_bFailed || m_nNext >= m_steps.size()) {
        Stop();
        return;
    }
    // The index moves on before the action runs: an action that ends up in
    // a nested loop leaves the following steps to the ticks of that loop.
    Entry& step = m_steps[m_nNext];
    // The condition is tested before the deadline, so a step that becomes ready late still
    // succeeds if this tick is the first to notice.
    if (step.ready()) {
        // The action runs from a local copy, so it does not depend on the entry staying in place
        // should it add steps and make the vector grow.
        Action act = step.act;
        ++m_nNext;
        m_stepStart = ::GetTickCount64();
        // After the last step, the timer and watchdog are already off when its action runs;
        // Finished() is true by then too.
        if (m_nNext >= m_steps.size())
            Stop();
        else
            ArmForCurrentStep();
        if (act)
            act();
        return;
    }
    if (::GetTickCount64() - m_stepStart > step.timeoutMs)
        Fail("step " + std::to_string(m_nNext + 1) + " (" + step.description + ") timed out");
}

void StepScript::Fail(const std::string& why)
{
    // The first reason is kept; a later Fail only repeats the clean-up. Both callers run on the
    // script's thread, so the current thread id names the one whose windows must close.
    if (!m_bFailed) {
        m_bFailed = true;
        m_failure = m_name + ": " + why;
    }
    Stop();
    CancelThreadUi(::GetCurrentThreadId());
}

StepScript::Condition StepScript::DialogShown(HWND hOwner, std::string caption, HWND* phFound)
{
    return [hOwner, caption, phFound]() {
        HWND h = FindThreadDialog(hOwner, caption);
        // Written at each poll, including null while nothing is found. The pointer is captured,
        // not the handle, so the variable must live as long as the script may run.
        if (phFound)
            *phFound = h;
        return h != nullptr;
    };
}

StepScript::Condition StepScript::DialogShownBy(const HWND* phOwner, std::string caption, HWND* phFound)
{
    return [phOwner, caption, phFound]() {
        HWND h = *phOwner ? FindThreadDialog(*phOwner, caption) : nullptr;
        if (phFound)
            *phFound = h;
        return h != nullptr;
    };
}

StepScript::Condition StepScript::ControlTextIs(const HWND* phDialog, int nId, std::string text)
{
    return [phDialog, nId, text]() { return *phDialog && ControlTextBytes(*phDialog, nId) == text; };
}

StepScript::Condition StepScript::PopupMenuShown(HWND* phFound)
{
    return [phFound]() {
        HWND h = FindPopupMenuWindow();
        if (phFound)
            *phFound = h;
        return h != nullptr;
    };
}

StepScript::Condition StepScript::Always()
{
    return []() { return true; };
}

StepScript::Action StepScript::PostCommand(const HWND* phDialog, int nId)
{
    return [phDialog, nId]() {
        // This imitates a button's notification. BN_CLICKED is 0, so wParam equals nId; if the
        // control does not exist the command is still posted, with lParam 0.
        HWND hCtl = ::GetDlgItem(*phDialog, nId);
        ::PostMessageA(*phDialog, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), reinterpret_cast<LPARAM>(hCtl));
    };
}

StepScript::Action StepScript::ClickButton(const HWND* phDialog, int nId)
{
    return [phDialog, nId]() {
        HWND hCtl = ::GetDlgItem(*phDialog, nId);
        if (hCtl)
            ::PostMessageA(hCtl, BM_CLICK, 0, 0);
    };
}

StepScript::Action StepScript::PostKey(const HWND* phTarget, UINT vk)
{
    // The low word of lParam is a repeat count of 1. Key-up also sets bits 30 and 31, previously
    // down and now being released, which gives 0xC0000001.
    return [phTarget, vk]() {
        ::PostMessageA(*phTarget, WM_KEYDOWN, vk, 1);
        ::PostMessageA(*phTarget, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
    };
}

StepScript::Action StepScript::SetControlText(const HWND* phDialog, int nId, std::string text)
{
    return [phDialog, nId, text]() { ::SetDlgItemTextA(*phDialog, nId, text.c_str()); };
}

StepScript::Action StepScript::EndPopupMenu()
{
    // EndMenu closes the calling thread's active menu, which works because steps run on the thread
    // that shows it.
    return []() { ::EndMenu(); };
}

StepScript::Action StepScript::ReadMessageBoxText(const HWND* phBox, std::string* pText)
{
    return [phBox, pText]() { *pText = MessageBoxTextBytes(*phBox); };
}

// For a step that only waits for its condition.
StepScript::Action StepScript::Nothing()
{
    return []() {};
}

}  // namespace harness
