// A step script drives the user interface while the test's own call sits in
// a modal loop (DoModal, MessageBox, TrackPopupMenu). The steps run from a
// thread timer, which every one of those loops dispatches. Each step waits,
// with its own deadline, for a condition (a dialog with a given owner and
// caption, a control's text, a popup menu), then acts once (posts a command,
// clicks, keys, ends a menu). A step that times out fails the script and
// cancels the thread's dialogs and menus so that the test gets its call back;
// the watchdog covers a loop that stops dispatching timers altogether.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace harness {

class StepScript {
public:
    using Condition = std::function<bool()>;
    using Action = std::function<void()>;

    explicit StepScript(std::string name = "script");
    ~StepScript();
    StepScript(const StepScript&) = delete;
    StepScript& operator=(const StepScript&) = delete;

    StepScript& Step(std::string description, Condition ready, Action act, DWORD timeoutMs = 5000);
    // Starts the timer on the calling thread.
    void Start(UINT periodMs = 15);
    void Stop();

    bool Finished() const { return m_nNext >= m_steps.size() && !m_bFailed; }
    bool Failed() const { return m_bFailed; }
    const std::string& Failure() const { return m_failure; }
    size_t StepsDone() const { return m_nNext; }

    // Conditions. A found window is stored through the out pointer for the
    // actions of later steps.
    static Condition DialogShown(HWND hOwner, std::string caption, HWND* phFound);
    // The owner is read when the condition runs (found by an earlier step).
    static Condition DialogShownBy(const HWND* phOwner, std::string caption, HWND* phFound);
    static Condition ControlTextIs(const HWND* phDialog, int nId, std::string text);
    static Condition PopupMenuShown(HWND* phFound = nullptr);
    static Condition Always();

    // Actions. They post rather than send, so that none of them blocks the
    // timer in a nested loop of its own.
    static Action PostCommand(const HWND* phDialog, int nId);
    static Action ClickButton(const HWND* phDialog, int nId);
    static Action PostKey(const HWND* phTarget, UINT vk);
    static Action SetControlText(const HWND* phDialog, int nId, std::string text);
    static Action EndPopupMenu();
    static Action ReadMessageBoxText(const HWND* phBox, std::string* pText);
    static Action Nothing();

private:
    struct Entry {
        std::string description;
        Condition ready;
        Action act;
        DWORD timeoutMs;
    };
    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR nId, DWORD);
    void Tick();
    void Fail(const std::string& why);
    void ArmForCurrentStep();

    std::string m_name;
    std::vector<Entry> m_steps;
    size_t m_nNext = 0;
    ULONGLONG m_stepStart = 0;
    UINT_PTR m_nTimer = 0;
    bool m_bFailed = false;
    std::string m_failure;
};

}  // namespace harness
