// The dialog base: its own modal runs, ShowDialog's commands and nested
// loops, StopModalLoop's wake-up, the owner slot of singletons (also closed
// from inside their own loop), skinning, F1, accelerators, the caption help
// button with "HelpID.cfg", and the screenshot of a skinned dialog with its
// data tip.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "ShellResourceIds.h"
#include "ShellWinTestIds.h"
#include "framework/win/App.h"
#include "framework/win/DataExchange.h"
#include "shell/win/DataTip.h"
#include "shell/win/KivBaseDialog.h"
#include "shell/win/KivButtons.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/shell_base/ModuleFolderFixture.h"
#include "tests/win/WinTestSupport.h"

namespace {

using harness::PumpUntil;
using harness::StepScript;

// The tests drive real dialog windows under a host window and compare what happened with counters
// that the test dialogs and the globals here collect. A modal run or a nested loop blocks its
// caller, so the acting is left to a StepScript: it is started first, waits for a condition inside
// the running loop, then performs the action that ends it. CTestDialog records calls, CSkinDialog
// supplies buttons to skin, and CSingletonDialog tracks its own deletion through globals, because
// the object can't be asked afterwards. The fixtures install the animation recorder before a
// dialog exists, and hide the shared data tip before the host goes.
int g_nAnimations = 0;

// Takes the place of the system animation. It has to show the window itself, since a caller that
// gets TRUE counts the window as shown and the tests check visibility afterwards.
BOOL WINAPI RecordingAnimate(HWND hWnd, DWORD, DWORD)
{
    ++g_nAnimations;
    ::ShowWindow(hWnd, SW_SHOWNORMAL);
    return TRUE;
}

// Posts the click, so a script step returns before the dialog reacts and the dialog's own loop
// dispatches the command. Sent directly, the dialog could be closed, or a singleton deleted, while
// the step is still running.
void PostCommand(HWND hDlg, int nId)
{
    ::PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(hDlg, nId)));
}

// A dialog that counts what reaches it.
class CTestDialog : public CKivBaseDialog {
public:
    explicit CTestDialog(UINT nId) : CKivBaseDialog(nId) {}
    int helpInfos = 0;
    int releases = 0;
    int destroyedCalls = 0;
    // Control and accelerator ids in order of arrival; back() is the latest one.
    std::vector<int> commands;

    BOOL OnHelpInfo(HELPINFO*) override
    {
        // The base is not called, so a help request has no effect here beyond the count.
        ++helpInfos;
        return TRUE;
    }
    void ReleaseData() override { ++releases; }
    void OnDialogDestroyed() override { ++destroyedCalls; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // Recorded before the base sees the command: the base may close the dialog, and for a
        // singleton that deletes this object, after which a member must not be touched.
        commands.push_back(LOWORD(wParam));
        return CKivBaseDialog::OnCommand(wParam, lParam);
    }
};

// Every kind of button, one bound to a member, and a nested child dialog
// with a push button of its own.
class CSkinDialog : public CTestDialog {
public:
    CSkinDialog() : CTestDialog(IDD_SKIN) {}
    // Attached to its control by DoDataExchange, so that control already has an object of its own
    // and must not get a second one from the skinner.
    CKivShadeButton m_bound;
    CDialog m_panel{IDD_NESTED_PANEL};

protected:
    void DoDataExchange(CDataExchange* pDX) override { DDX_KivControl(pDX, IDC_BOUND, m_bound); }
    BOOL OnInitDialog() override
    {
        // The panel is created before the base initialises, so its button already exists for
        // whatever the base does with the dialog's controls. The skinning test relies on that to
        // show that nested buttons are left alone. SWP_NOSIZE makes the two zero sizes irrelevant.
        if (m_panel.Create(IDD_NESTED_PANEL, m_hWnd))
            m_panel.SetWindowPos(nullptr, 10, 210, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return CKivBaseDialog::OnInitDialog();
    }
};

// A modeless singleton. Its memory is poisoned when deleted and never given
// back, so that any use after deletion (a virtual call) crashes the test.
class CSingletonDialog;
// The owner slot: the dialog registers this variable's address, and it must be null again by the
// time the destructor runs. Tests read it to learn whether the dialog still lives.
CSingletonDialog* g_pSingleton = nullptr;
int g_nSingletonDeletes = 0;
bool g_bSlotClearedBeforeDelete = false;

class CSingletonDialog : public CTestDialog {
public:
    // The slot has the derived pointer type and is handed over as a base pointer, which relies on
    // both having the same address. A second base class placed in front of CTestDialog would break
    // that.
    CSingletonDialog() : CTestDialog(IDD_SINGLETON) { m_ppOwnerSlot = reinterpret_cast<CKivBaseDialog**>(&g_pSingleton); }
    ~CSingletonDialog() override
    {
        ++g_nSingletonDeletes;
        // Samples the slot at the moment of deletion. Checking it later could not tell whether it
        // was cleared before or after the delete.
        g_bSlotClearedBeforeDelete = g_pSingleton == nullptr;
    }
    // Overwriting sizeof(CSingletonDialog) bytes covers the whole object only as long as no class
    // derives from this one. Since the block is not returned to the heap, no later allocation can
    // hide the pattern.
    static void operator delete(void* p) noexcept { memset(p, 0xFF, sizeof(CSingletonDialog)); }

    // Starts a fresh count for each dialog and fills the slot before Create, so the slot is valid
    // during initialisation. A null return means the window could not be created; callers must
    // assert on it before using the pointer.
    static CSingletonDialog* Make(HWND hOwner)
    {
        g_nSingletonDeletes = 0;
        g_bSlotClearedBeforeDelete = false;
        g_pSingleton = new CSingletonDialog;
        if (!g_pSingleton->Create(IDD_SINGLETON, hOwner))
            return nullptr;
        return g_pSingleton;
    }
};

class DialogBaseTest : public wintest::HostTest {
protected:
    void SetUp() override
    {
        wintest::HostTest::SetUp();
        g_nAnimations = 0;
        // The counter is reset and the recorder installed for each test, so the exact counts
        // expected below belong to that test alone.
        SetAnimateWindowProc(RecordingAnimate);
    }
    void TearDown() override
    {
        SetAnimateWindowProc(nullptr);
        // The trailing TRUE makes this the hide request. The tip window is shared and outlives a
        // single test, so one left showing would disturb the next.
        OpenDataTip(0, 0, nullptr, nullptr, 0, nullptr, TRUE);
        wintest::HostTest::TearDown();
    }
};

// Without a window ShowDialog creates one and blocks until it closes, so its return value is the
// button's id. On an existing window it returns 0 at once, as a later test shows.
TEST_F(DialogBaseTest, ShowDialogWithoutAWindowRunsModallyAndReturnsTheResult)
{
    CTestDialog dlg(IDD_PLAIN);
    // The parent becomes the owner, which the modal run disables. The script also finds the dialog
    // by this owner and its title.
    dlg.SetParentHandle(host.Handle());
    HWND hDlg = nullptr;
    bool bOwnerDisabled = false;
    StepScript script("modal");
    script.Step("dialog shown", StepScript::DialogShown(host.Handle(), "普通对话框", &hDlg), [&]() {
        // Must be sampled while the dialog is up; the owner is enabled again by the time
        // ShowDialog returns.
        bOwnerDisabled = !::IsWindowEnabled(host.Handle());
        PostCommand(hDlg, IDOK);
    });
    script.Start();
    EXPECT_EQ(dlg.ShowDialog(1), IDOK);
    EXPECT_TRUE(script.Finished()) << script.Failure();
    EXPECT_TRUE(bOwnerDisabled);
    EXPECT_TRUE(::IsWindowEnabled(host.Handle()));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(g_nAnimations, 1) << "the first show is animated";
    EXPECT_FALSE(dlg.InOwnLoop());

    // Cancel gives 2; the release hook runs first.
    CTestDialog second(IDD_PLAIN);
    second.SetParentHandle(host.Handle());
    StepScript cancel("cancel");
    cancel.Step("dialog shown", StepScript::DialogShown(host.Handle(), "普通对话框", &hDlg),
                [&]() { PostCommand(hDlg, IDCANCEL); });
    cancel.Start();
    EXPECT_EQ(second.DoModal(), IDCANCEL);
    EXPECT_TRUE(cancel.Finished()) << cancel.Failure();
    EXPECT_EQ(second.releases, 1);
}

TEST_F(DialogBaseTest, FirstShowIsAnimatedUnlessTheModeForbidsIt)
{
    CTestDialog dlg(IDD_PLAIN);
    dlg.SetParentHandle(host.Handle());
    // Mode 2 suppresses the animated first show; the same run in the test before, without this
    // line, counts one animation.
    dlg.m_nShowMode = 2;
    HWND hDlg = nullptr;
    StepScript script("mode 2");
    script.Step("dialog shown", StepScript::DialogShown(host.Handle(), "普通对话框", &hDlg),
                [&]() { PostCommand(hDlg, IDOK); });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(script.Finished()) << script.Failure();
    EXPECT_EQ(g_nAnimations, 0);

    // AnimateShow: maximised and minimised windows are not animated, a
    // minimised one is restored, hiding is never animated.
    CTestDialog modeless(IDD_PLAIN);
    ASSERT_TRUE(modeless.Create(IDD_PLAIN, host.Handle()));
    modeless.ShowWindow(SW_SHOWMAXIMIZED);
    modeless.AnimateShow(SW_SHOW);
    EXPECT_EQ(g_nAnimations, 0);
    modeless.ShowWindow(SW_MINIMIZE);
    modeless.AnimateShow(SW_SHOW);
    EXPECT_EQ(g_nAnimations, 0);
    // The call above showed the minimised window by restoring it, still without an animation.
    EXPECT_FALSE(modeless.IsIconic());
    // Restoring a window that was minimised from the maximised state can bring it back maximised.
    // This second restore makes it normal, without which the last show would not be animated.
    modeless.ShowWindow(SW_RESTORE);
    modeless.AnimateShow(SW_HIDE);
    EXPECT_FALSE(modeless.IsWindowVisible());
    modeless.AnimateShow(SW_SHOW);
    // The count was 0 through all the earlier steps, so this 1 comes from the last AnimateShow
    // alone, which met a hidden window of normal size.
    EXPECT_EQ(g_nAnimations, 1);
    modeless.DestroyWindow();
}

// ShowDialog on an existing window only posts a message. The loop starts once PumpUntil dispatches
// that message, and it then runs nested inside PumpUntil until a command closes it.
TEST_F(DialogBaseTest, ShowDialogOnAWindowReturnsAtOnceAndTheNestedLoopRunsUntilAClosingCommand)
{
    CTestDialog dlg(IDD_PLAIN);
    ASSERT_TRUE(dlg.Create(IDD_PLAIN, host.Handle()));
    EXPECT_EQ(dlg.ShowDialog(1), 0);
    EXPECT_FALSE(dlg.InOwnLoop()) << "the loop starts with the posted message";
    EXPECT_TRUE(dlg.IsWindowVisible());

    bool bSawLoop = false;
    int nResult = 0;
    StepScript script("nested");
    script.Step("loop running", [&]() { return dlg.InOwnLoop() != FALSE; }, [&]() {
        bSawLoop = true;
        // ShowDialog returns 0 for a command too, so the outcome has to be read from
        // m_nModalResult after the loop has ended.
        EXPECT_EQ(dlg.ShowDialog(273), 0);
    });
    script.Start();
    // Both conditions are needed: InOwnLoop is also false before the loop has started, so without
    // bSawLoop the wait would end at once.
    ASSERT_TRUE(PumpUntil([&]() { return bSawLoop && !dlg.InOwnLoop(); }, 5000)) << script.Failure();
    nResult = dlg.m_nModalResult;
    EXPECT_EQ(nResult, IDOK);
    // The closing command did not replace the mode stored by the first show.
    EXPECT_EQ(dlg.m_nShowMode, 1);
    EXPECT_TRUE(::IsWindow(dlg.m_hWnd)) << "the close command leaves the window for the next show";

    // The next show after a close command destroys the window.
    EXPECT_EQ(dlg.ShowDialog(1), 0);
    // Only the window is gone. The dialog object lives on the stack and can still be read.
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(DialogBaseTest, CancelAndHideEndTheNestedLoop)
{
    struct Case {
        int command;
        // What m_nModalResult must hold once the loop has ended: command 18 gives IDCANCEL, while
        // hiding or minimising ends the loop with -1, meaning no button was chosen.
        int result;
        // A minimised window still carries the visible style, so it is expected to be visible
        // here; only hiding makes it invisible.
        bool visibleAfter;
    } cases[] = {{18, IDCANCEL, true}, {SW_HIDE, -1, false}, {SW_MINIMIZE, -1, true}};
    for (const Case& c : cases) {
        CTestDialog dlg(IDD_PLAIN);
        ASSERT_TRUE(dlg.Create(IDD_PLAIN, host.Handle()));
        dlg.ShowDialog(1);
        // Keeps the wait below from succeeding before the loop has started.
        bool bSent = false;
        StepScript script("end");
        script.Step("loop running", [&]() { return dlg.InOwnLoop() != FALSE; }, [&]() {
            bSent = true;
            dlg.ShowDialog(c.command);
        });
        script.Start();
        ASSERT_TRUE(PumpUntil([&]() { return bSent && !dlg.InOwnLoop(); }, 5000)) << c.command;
        EXPECT_EQ(dlg.m_nModalResult, c.result) << c.command;
        EXPECT_EQ(dlg.IsWindowVisible() != FALSE, c.visibleAfter) << c.command;
        EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
        // A command value not among the cases returns 0 as well and is accepted on a dialog whose
        // loop is over.
        EXPECT_EQ(dlg.ShowDialog(99), 0);
        dlg.DestroyWindow();
    }
}

// The inner loop is started from a step inside the outer run, so it sits deeper on the stack.
// Ending the outer run first only records its result: DoModal can't return before the inner loop
// has unwound, which the third step brings about.
TEST_F(DialogBaseTest, NestedLoopInsideAModalRunEndsOnlyWithItsOwnDialog)
{
    CTestDialog outer(IDD_PLAIN);
    outer.SetParentHandle(host.Handle());
    CTestDialog inner(IDD_SINGLETON);
    ASSERT_TRUE(inner.Create(IDD_SINGLETON, host.Handle()));
    HWND hOuter = nullptr;
    bool bInnerKeptRunning = false;
    StepScript script("nest");
    script.Step("outer shown", StepScript::DialogShown(host.Handle(), "普通对话框", &hOuter),
                [&]() { inner.ShowDialog(1); });
    script.Step("inner loop", [&]() { return inner.InOwnLoop() != FALSE; },
                [&]() { outer.EndModalLoop(IDOK); });
    script.Step("the outer end does not end the inner loop", StepScript::Always(), [&]() {
        bInnerKeptRunning = inner.InOwnLoop() != FALSE;
        inner.ShowDialog(18);
    });
    script.Start();
    // The result given to EndModalLoop survives the wait for the inner loop, although command 18
    // was what finally let both unwind.
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_TRUE(script.Finished()) << script.Failure();
    EXPECT_TRUE(bInnerKeptRunning);
    EXPECT_FALSE(inner.InOwnLoop());
    inner.DestroyWindow();
}

// Sends (never posts) a message that stops the loop, from another thread:
// only a posted wake-up gets the loop out of its wait.
struct StopFromThread {
    HWND hDlg;
    // Written by the worker and read by the test once its loop has ended; 1 means the loop needed
    // the extra message to wake.
    volatile LONG bFallbackUsed;
    // Thread procedure. p points to a structure on the test's stack, so the test has to outlast
    // this thread; the "stopped" property is how it tells the thread to finish.
    static DWORD WINAPI Run(LPVOID p)
    {
        auto* self = static_cast<StopFromThread*>(p);
        ::Sleep(200);
        ::SendMessageA(self->hDlg, WM_USER + 77, 0, 0);
        // The fallback: a loop that did not wake within 5 s is woken here so
        // that the test fails instead of hanging.
        for (int i = 0; i < 50; ++i) {
            ::Sleep(100);
            // Checked every 100 ms for up to 50 rounds, which is 5 s. A test that has succeeded
            // sets the property, and the thread then leaves without posting the wake-up.
            if (!::IsWindow(self->hDlg) || ::GetPropA(self->hDlg, "stopped"))
                return 0;
        }
        ::InterlockedExchange(&self->bFallbackUsed, 1);
        ::PostMessageA(self->hDlg, WM_NULL, 0, 0);
        return 0;
    }
};

// Stops its own loop while handling a message sent by StopFromThread.
class CStopDialog : public CTestDialog {
public:
    // No edit: no caret timer that would wake the loop by itself.
    CStopDialog() : CTestDialog(IDD_SINGLETON) {}

protected:
    // Runs while the dialog's thread is waiting for a message. TRUE marks the message as handled
    // and *pResult is what SendMessage returns to the worker; other messages go on to the base.
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (message == WM_USER + 77) {
            StopModalLoop(0);
            *pResult = 0;
            return TRUE;
        }
        return CTestDialog::OnUserMessage(message, wParam, lParam, pResult);
    }
};

// A message sent from another thread is handled inside the wait for the next message, without
// ending that wait. A loop that merely had its stop flag set would go on waiting, so StopModalLoop
// must also post something.
TEST_F(DialogBaseTest, StopModalLoopFromASentMessageWakesTheLoop)
{
    CStopDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_SINGLETON, host.Handle()));
    dlg.ShowDialog(1);
    StopFromThread stop = {dlg.m_hWnd, 0};
    bool bStarted = false;
    StepScript script("start thread");
    script.Step("loop running", [&]() { return dlg.InOwnLoop() != FALSE; }, [&]() {
        bStarted = true;
        // Started from inside the loop, so the loop is certain to be running. The worker's first
        // 200 ms of sleep give the script's timer time to disappear, since its ticks would wake
        // the loop as well. Closing the handle does not end the thread.
        HANDLE hThread = ::CreateThread(nullptr, 0, StopFromThread::Run, &stop, 0, nullptr);
        ::CloseHandle(hThread);
    });
    script.Start();
    ASSERT_TRUE(PumpUntil([&]() { return bStarted; }, 5000));
    // The script's timer is gone once it finished; the loop now waits.
    ASSERT_TRUE(PumpUntil([&]() { return !dlg.InOwnLoop(); }, 10000));
    ::SetPropA(dlg.m_hWnd, "stopped", reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(stop.bFallbackUsed, 0) << "the loop did not wake for the sent stop";
    // Gives the worker three of its 100 ms polls to see the property and return before the window
    // and the structure on this stack go away.
    PumpUntil([]() { return false; }, 300);
    ::RemovePropA(dlg.m_hWnd, "stopped");
    dlg.DestroyWindow();
}

// The click is sent, so the dialog has been destroyed and deleted when the call returns. From then
// on pDlg is dangling, and the checks use the saved window handle and the globals.
TEST_F(DialogBaseTest, ASingletonClearsItsOwnerSlotAndDeletesItself)
{
    CSingletonDialog* pDlg = CSingletonDialog::Make(host.Handle());
    ASSERT_NE(pDlg, nullptr);
    HWND hDlg = pDlg->m_hWnd;
    pDlg->AnimateShow(SW_SHOW);
    ::SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_FALSE(::IsWindow(hDlg));
    EXPECT_EQ(g_pSingleton, nullptr);
    EXPECT_EQ(g_nSingletonDeletes, 1);
    EXPECT_TRUE(g_bSlotClearedBeforeDelete);

    // An ordinary dialog is not deleted by the base.
    CTestDialog plain(IDD_PLAIN);
    ASSERT_TRUE(plain.Create(IDD_PLAIN, host.Handle()));
    plain.DestroyWindow();
    // Reading the member after the destruction is possible because an object without an owner slot
    // stays with its creator.
    EXPECT_EQ(plain.destroyedCalls, 1);
}

// Runs with one loop and with two, because each loop that unwinds after the deletion has its own
// chance to touch the object. The poisoned memory turns such an access into a crash.
TEST_F(DialogBaseTest, ClosingASingletonFromInsideItsNestedLoopsTouchesNothingAfterDeletion)
{
    for (int nLoops : {1, 2}) {
        CSingletonDialog* pDlg = CSingletonDialog::Make(host.Handle());
        ASSERT_NE(pDlg, nullptr);
        HWND hDlg = pDlg->m_hWnd;
        // Two shows post two loop messages: the second loop runs inside the first.
        for (int i = 0; i < nLoops; ++i)
            EXPECT_EQ(pDlg->ShowDialog(1), 0);
        bool bClosed = false;
        StepScript script("close inside");
        // The slot is tested first: it becomes null when the dialog deletes itself, and this
        // condition must not go through a dead pointer.
        script.Step("loops running", [&]() { return g_pSingleton && g_pSingleton->InOwnLoop(); }, [&]() {
            bClosed = true;
            PostCommand(hDlg, IDCANCEL);
        });
        script.Start();
        // Waits on the global count rather than on pDlg, whose memory is already poisoned at that
        // point.
        ASSERT_TRUE(PumpUntil([&]() { return bClosed && g_nSingletonDeletes > 0; }, 5000)) << script.Failure();
        // Pumps on for 100 ms so that messages still queued are delivered; a late access or a
        // second deletion would show up here.
        PumpUntil([]() { return false; }, 100);
        EXPECT_FALSE(::IsWindow(hDlg));
        EXPECT_EQ(g_pSingleton, nullptr);
        EXPECT_EQ(g_nSingletonDeletes, 1) << nLoops;
        EXPECT_TRUE(g_bSlotClearedBeforeDelete);
    }
}

// Make is not used because it creates the window, and ShowDialog runs modally only without one.
// The counter is therefore reset by hand.
TEST_F(DialogBaseTest, ASingletonRunModallyAndClosedInsideItsRunIsDeletedOnce)
{
    g_nSingletonDeletes = 0;
    g_pSingleton = new CSingletonDialog;
    g_pSingleton->SetParentHandle(host.Handle());
    HWND hDlg = nullptr;
    StepScript script("modal singleton");
    script.Step("shown", StepScript::DialogShown(host.Handle(), "公式管理", &hDlg), [&]() { PostCommand(hDlg, IDCANCEL); });
    script.Start();
    // The caller gets -1 and not IDCANCEL, although Cancel was pressed: the dialog deleted itself
    // during the run. The owner must be enabled again all the same, as the last check demands.
    EXPECT_EQ(g_pSingleton->ShowDialog(1), -1);
    EXPECT_TRUE(script.Finished()) << script.Failure();
    EXPECT_EQ(g_pSingleton, nullptr);
    EXPECT_EQ(g_nSingletonDeletes, 1);
    EXPECT_TRUE(::IsWindowEnabled(host.Handle()));
}

TEST_F(DialogBaseTest, OnlyPlainPushButtonsAreSkinnedAndTheyAreRestoredAtDestruction)
{
    CSkinDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_SKIN, host.Handle()));
    // Tells whether the skinner holds an entry for the control's window. p receives the mapped
    // object and is not used.
    auto skinned = [&](int nId) {
        void* p = nullptr;
        return dlg.m_skinner.m_map.Lookup(dlg.GetDlgItemHandle(nId), p) != FALSE;
    };
    for (int nId : {IDC_PUSH, IDC_USER, IDOK, IDCANCEL}) {
        EXPECT_TRUE(skinned(nId)) << nId;
        // FromHandle gives null for a window without an attached object, so it shows both that the
        // skinner attached one here and, in the next loop, that it attached none.
        CWnd* pWnd = CWnd::FromHandle(dlg.GetDlgItemHandle(nId));
        ASSERT_NE(pWnd, nullptr) << nId;
        EXPECT_TRUE(pWnd->IsKindOf(RUNTIME_CLASS(CKivShadeButton))) << nId;
        EXPECT_EQ(pWnd->GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW)) << nId;
    }
    for (int nId : {IDC_AUTOCHECK, IDC_CHECK, IDC_RADIO, IDC_GROUP, IDC_OWNERDRAW, IDC_FLAT, IDC_PUSHBOX, IDC_EDIT}) {
        EXPECT_FALSE(skinned(nId)) << nId;
        EXPECT_EQ(CWnd::FromHandle(dlg.GetDlgItemHandle(nId)), nullptr) << nId;
    }
    // The member bound through DDX_KivControl keeps its own object.
    EXPECT_FALSE(skinned(IDC_BOUND));
    EXPECT_EQ(CWnd::FromHandle(dlg.GetDlgItemHandle(IDC_BOUND)), &dlg.m_bound);
    // Being owner-drawn is thus no sign of being in the skinner's map: the bound button draws
    // itself as well but is not held there.
    EXPECT_EQ(dlg.m_bound.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    // The nested dialog and its button are not walked.
    HWND hPanelButton = ::GetDlgItem(dlg.m_panel.m_hWnd, IDC_PANEL_BUTTON);
    ASSERT_NE(hPanelButton, nullptr);
    EXPECT_EQ(CWnd::FromHandle(hPanelButton), nullptr);
    // Read through the system call, since the nested button has no object to ask. Its type must
    // still be the plain push button of the template.
    EXPECT_EQ(::GetWindowLongA(hPanelButton, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    // Exactly the four ids of the first loop; neither the bound button nor the nested one adds an
    // entry.
    EXPECT_EQ(dlg.m_skinner.m_map.GetCount(), 4);
    // Skinning twice takes nothing new.
    EXPECT_FALSE(dlg.m_skinner.SubclassButton(dlg.GetDlgItemHandle(IDC_PUSH), nullptr));
    EXPECT_FALSE(dlg.m_skinner.SubclassButton(nullptr, nullptr));

    // A skinned button still clicks.
    ::SendMessageA(dlg.GetDlgItemHandle(IDC_PUSH), BM_CLICK, 0, 0);
    // BM_CLICK delivers the command before it returns, so the id is already the last one recorded.
    EXPECT_EQ(dlg.commands.back(), IDC_PUSH);

    HWND hPush = dlg.GetDlgItemHandle(IDC_PUSH);
    // First the skinner is told to let go while the dialog still lives; the second dialog below
    // checks that destruction alone does the same.
    dlg.m_skinner.UnskinChildren(dlg.m_hWnd);
    EXPECT_EQ(dlg.m_skinner.m_map.GetCount(), 0);
    EXPECT_EQ(CWnd::FromHandle(hPush), nullptr);
    EXPECT_TRUE(::IsWindow(hPush)) << "the window stays, only the object lets go";
    dlg.DestroyWindow();

    CSkinDialog again;
    ASSERT_TRUE(again.Create(IDD_SKIN, host.Handle()));
    hPush = again.GetDlgItemHandle(IDC_PUSH);
    // Makes sure there was a skinned button to begin with; otherwise the empty map after the
    // destruction would prove nothing.
    EXPECT_NE(CWnd::FromHandle(hPush), nullptr);
    again.DestroyWindow();
    EXPECT_EQ(again.m_skinner.m_map.GetCount(), 0) << "un-skinned when the dialog is destroyed";
}

TEST_F(DialogBaseTest, F1IsSwallowedUnlessShiftIsDownAndAcceleratorsTranslate)
{
    CTestDialog dlg(IDD_PLAIN);
    ASSERT_TRUE(dlg.Create(IDD_PLAIN, host.Handle()));
    dlg.ShowWindow(SW_SHOW);
    // The calling thread's key state. The handlers are expected to look at it for Shift and
    // Control, so setting it stands for holding the key down.
    BYTE keys[256] = {};
    ::SetKeyboardState(keys);

    auto pumpF1 = [&]() {
        ::PostMessageA(dlg.GetDlgItemHandle(IDC_EDIT), 0x004D /* WM_KEYF1 */, 0, 0);
        MSG msg;
        // Peeks without removing, so AfxPumpMessage is called only when a message is there and
        // can't block on an empty queue. Pumping this way gives the dialog its chance to translate
        // the message before it is dispatched.
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && AfxPumpMessage()) {
        }
    };
    pumpF1();
    EXPECT_EQ(dlg.helpInfos, 0) << "F1 alone does nothing";

    // The high bit of an entry means that the key is down.
    keys[VK_SHIFT] = 0x80;
    ::SetKeyboardState(keys);
    pumpF1();
    EXPECT_EQ(dlg.helpInfos, 1) << "Shift+F1 reaches OnHelpInfo";

    // Accelerators come before the dialog keys.
    keys[VK_SHIFT] = 0;
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    // Built by hand and passed straight to PreTranslateMessage, so it never enters the queue. The
    // last word holds repeat count 1 and scan code 0x10, as for a real press of Q.
    MSG msg = {dlg.GetDlgItemHandle(IDC_EDIT), WM_KEYDOWN, 'Q', 0x00100001, 0, {0, 0}};
    dlg.m_hAccel = ::LoadAcceleratorsA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDA_TEST));
    ASSERT_NE(dlg.m_hAccel, nullptr);
    EXPECT_TRUE(dlg.PreTranslateMessage(&msg));
    ASSERT_FALSE(dlg.commands.empty());
    // The accelerator's command is sent, not posted, so it is already recorded when
    // PreTranslateMessage returns.
    EXPECT_EQ(dlg.commands.back(), ID_TEST_ACCEL);
    // The key state belongs to the thread, and a Control key left down would reach later tests.
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
    dlg.DestroyWindow();
}

// Combines a module folder for the configuration files with a host window. The folder comes from
// the base fixture, so the host is created and destroyed here, before the folder is torn down.
class DialogHelpTest : public ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        ASSERT_TRUE(host.Create("测试宿主"));
        SetAnimateWindowProc(RecordingAnimate);
    }
    void TearDown() override
    {
        SetAnimateWindowProc(nullptr);
        OpenDataTip(0, 0, nullptr, nullptr, 0, nullptr, TRUE);
        host.Destroy();
        ModuleFolderTest::TearDown();
    }
    std::string HelpFile() { return Folder() + "Setting\\HelpID.cfg"; }
    harness::RecordingHost host;
};

TEST_F(DialogHelpTest, ACaptionHelpClickAddsTheMissingKeyAndShowsItsTextPinned)
{
    CSkinDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_SKIN, host.Handle()));
    dlg.AnimateShow(SW_SHOW);
    CString key = dlg.GetHelpKey();
    EXPECT_EQ(key.Right(4), CString("-501"));
    CString asked;
    // The same message a control's tip uses to ask its parent: with wParam 0 the dialog fills the
    // caller's CString with its key and returns the string's address as confirmation.
    EXPECT_EQ(dlg.SendMessage(OpenDataTipMessage(), 0, reinterpret_cast<LPARAM>(&asked)),
              reinterpret_cast<LRESULT>(&asked));
    EXPECT_STREQ(asked.GetString(), key.GetString());
    // A dialog built without a template still has a key, with 0 in place of the id.
    EXPECT_STREQ(CKivBaseDialog().GetHelpKey().Right(2).GetString(), "-0");

    ::CreateDirectoryA((Folder() + "Setting").c_str(), nullptr);
    // An entry for another dialog, there to show that adding a key keeps what the file already
    // holds.
    WriteAll(HelpFile(), "[OTHER.DLL-1]\r\n别的对话框\r\n");
    RECT rc;
    dlg.GetWindowRect(&rc);
    ::SetCursorPos(rc.right - 66, rc.top + 10);
    dlg.SendMessage(WM_NCLBUTTONDOWN, HTHELP, MAKELPARAM(rc.right - 66, rc.top + 10));

    std::string file = ReadAll(HelpFile());
    // The key is appended after a blank line, as a bracketed heading with no text below it.
    EXPECT_EQ(file, "[OTHER.DLL-1]\r\n别的对话框\r\n\r\n[" + std::string(key.GetString()) + "]\r\n");
    CZRDataTip* pTip = CZRDataTip::GetCurrentTip();
    ASSERT_NE(pTip, nullptr);
    EXPECT_TRUE(pTip->IsWindowVisible());
    EXPECT_TRUE(pTip->IsPinned());
    // With an empty entry the tip falls back to this text instead of staying hidden.
    EXPECT_STREQ(pTip->m_strText.GetString(), "这是什么?");

    // With a text for the key, a click in the help band shows it.
    OpenDataTip(0, 0, nullptr, nullptr, 0, nullptr, TRUE);
    WriteAll(HelpFile(), "[" + std::string(key.GetString()) + "]\r\n公式测试对话框的帮助。\r\n");
    ::SetCursorPos(rc.right - 60, rc.top + 12);
    // The hit code is only the border this time, so the click counts because of its position: 60
    // pixels left of the right edge lies in the help band of a dialog with context help.
    dlg.SendMessage(WM_NCLBUTTONDOWN, HTBORDER, MAKELPARAM(rc.right - 60, rc.top + 12));
    pTip = CZRDataTip::GetCurrentTip();
    ASSERT_NE(pTip, nullptr);
    // The text is taken with the line end it has in the file.
    EXPECT_STREQ(pTip->m_strText.GetString(), "公式测试对话框的帮助。\r\n");
    dlg.DestroyWindow();
    // The pointer is still valid here, because the tip window is shared and not owned by the
    // dialog.
    EXPECT_FALSE(pTip->IsWindowVisible()) << "a dialog's destruction hides the tip";
}

TEST_F(DialogHelpTest, WithoutContextHelpOnlyHitTestHelpCounts)
{
    CTestDialog dlg(IDD_PLAIN);
    ASSERT_TRUE(dlg.Create(IDD_PLAIN, host.Handle()));
    dlg.ShowWindow(SW_SHOW);
    ::CreateDirectoryA((Folder() + "Setting").c_str(), nullptr);
    WriteAll(HelpFile(), "");
    RECT rc;
    dlg.GetWindowRect(&rc);
    // A border click near the right edge, 66 pixels in. This dialog has no context help, so the
    // position alone must neither write a key nor show a tip.
    dlg.SendMessage(WM_NCLBUTTONDOWN, HTBORDER, MAKELPARAM(rc.right - 66, rc.top + 2));
    EXPECT_EQ(ReadAll(HelpFile()), "");
    EXPECT_EQ(CZRDataTip::GetCurrentTip(), nullptr);
    dlg.SendMessage(WM_NCLBUTTONDOWN, HTHELP, MAKELPARAM(rc.right - 66, rc.top + 2));
    // The closing bracket in the search makes sure the id ends there, so a longer number can't
    // match.
    EXPECT_NE(ReadAll(HelpFile()).find("-504]"), std::string::npos);
    dlg.DestroyWindow();
}

// The whole screen area of the dialog and the tip, composed from captures of
// both windows (the tip is a popup of its own).
bool CaptureTogether(HWND hDialog, HWND hTip, harness::Image& out)
{
    harness::Image dialog, tip;
    // On failure the output image is left as it was.
    if (!harness::CaptureWindow(hDialog, dialog) || !harness::CaptureWindow(hTip, tip))
        return false;
    RECT rd, rt, ru;
    ::GetWindowRect(hDialog, &rd);
    ::GetWindowRect(hTip, &rt);
    ::UnionRect(&ru, &rd, &rt);
    // For a dialog at (200,150)-(600,450) and a tip at (500,100)-(700,200) the union is
    // (200,100)-(700,450), giving an image of 500 x 350.
    out.width = ru.right - ru.left;
    out.height = ru.bottom - ru.top;
    // Dark grey fills the places that neither window covers.
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0x00404040u);
    // Shifts a capture from screen positions to the union's origin. In the example above, the
    // tip's first pixel goes to column 500 - 200 = 300 of row 100 - 100 = 0. The capture must be
    // no larger than its window's rectangle, or it would write outside the image.
    auto blit = [&](const harness::Image& img, const RECT& r) {
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                out.pixels[static_cast<size_t>(y + r.top - ru.top) * out.width + (x + r.left - ru.left)] =
                    img.pixels[static_cast<size_t>(y) * img.width + x];
    };
    // The dialog goes in first, so that the tip lies on top where the two overlap, as on the
    // screen.
    blit(dialog, rd);
    blit(tip, rt);
    return true;
}

TEST_F(DialogHelpTest, ScreenshotOfASkinnedDialogWithItsDataTip)
{
    CSkinDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_SKIN, host.Handle()));
    dlg.SetWindowPos(nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.AnimateShow(SW_SHOW);
    dlg.SetDlgItemText(IDC_EDIT, "MACD指标");
    ::SendMessageA(dlg.GetDlgItemHandle(IDC_AUTOCHECK), BM_SETCHECK, BST_CHECKED, 0);
    ::CreateDirectoryA((Folder() + "Setting").c_str(), nullptr);
    std::string tipFile = Folder() + "Setting\\DialogTip.cfg";
    ::WritePrivateProfileStringA(dlg.GetHelpKey(), "2", "放弃所做的修改，关闭对话框。", tipFile.c_str());

    // Anchored above the Cancel button, its right edge at the button's.
    CWnd* pCancel = CWnd::FromHandle(dlg.GetDlgItemHandle(IDCANCEL));
    ASSERT_NE(pCancel, nullptr);
    RECT rcButton;
    pCancel->GetWindowRect(&rcButton);
    // The point is the button's right edge, 4 pixels above its top; the two align flags make the
    // tip end there instead of beginning there. Showing at once is what allows the visibility
    // check without a wait.
    CZRDataTip* pTip = OpenDataTip(rcButton.right, rcButton.top - 4, "", "",
                                   TIP_FROM_FILE | TIP_ANCHORED | TIP_SHOW_NOW | TIP_ALIGN_RIGHT | TIP_ALIGN_BOTTOM,
                                   pCancel, FALSE);
    ASSERT_NE(pTip, nullptr);
    ASSERT_TRUE(pTip->IsWindowVisible());
    EXPECT_STREQ(pTip->m_strTitle.GetString(), "取消");
    // Pumps for 200 ms so that both windows can paint before they are captured.
    PumpUntil([]() { return false; }, 200);

    harness::Image image;
    ASSERT_TRUE(CaptureTogether(dlg.m_hWnd, pTip->m_hWnd, image));
    std::string path = harness::ArtifactPath("data_tip.png");
    ASSERT_TRUE(harness::SavePng(image, path)) << path;

    // The tip's background and the skinned buttons' black frames are there.
    EXPECT_GT(image.Count(::GetSysColor(COLOR_INFOBK)), 500u);
    EXPECT_GT(image.Count(RGB(0, 0, 0)), 100u);
    // The caption help button: the blue of its question mark where it is drawn.
    RECT rcDialog;
    dlg.GetWindowRect(&rcDialog);
    harness::Image caption;
    ASSERT_TRUE(harness::CaptureWindow(dlg.m_hWnd, caption));
    // Positions are relative to the window, which is why the dialog is captured again on its own.
    // With a width of 400 and caption buttons 18 wide, x is 400 - 72 - 3 = 325; with a frame of 4,
    // a caption of 19 and buttons 18 high, y is 5. The pixel tested is then (332, 8).
    int x = rcDialog.right - rcDialog.left - 4 * ::GetSystemMetrics(SM_CXSIZE) - 3;
    int y = ::GetSystemMetrics(SM_CYFRAME) + ::GetSystemMetrics(SM_CYCAPTION) - ::GetSystemMetrics(SM_CYSIZE);
    EXPECT_EQ(caption.At(x + 7, y + 3), RGB(0, 0, 160));
    dlg.DestroyWindow();
}

}  // namespace

namespace {

TEST_F(DialogHelpTest, ASkinnedButtonAsksForItsTipWhileTheMouseMovesOverIt)
{
    CSkinDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_SKIN, host.Handle()));
    dlg.AnimateShow(SW_SHOW);
    HWND hNew = dlg.GetDlgItemHandle(IDC_PUSH);
    RECT rc;
    ::GetWindowRect(hNew, &rc);
    // The real cursor rests on the button's centre, and the message below carries the same point
    // in client coordinates, because the tip goes by the actual cursor position and is cancelled
    // if that moves.
    POINT ptCursor = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ::SetCursorPos(ptCursor.x, ptCursor.y);
    POINT ptClient = ptCursor;
    ::ScreenToClient(hNew, &ptClient);
    std::string file = Folder() + "Setting\\DialogTip.cfg";
    // This fixture does not reset the delay, so the test puts the old value back itself.
    short nSavedDelay = g_nTipShowDelay;
    g_nTipShowDelay = 20;

    // No entry yet: the file gains one with the caption, and nothing shows.
    ::SendMessageA(hNew, WM_MOUSEMOVE, 0, MAKELPARAM(ptClient.x, ptClient.y));
    char value[64] = "";
    ::GetPrivateProfileStringA(dlg.GetHelpKey(), "510", "", value, sizeof(value), file.c_str());
    EXPECT_STREQ(value, "新建");
    CZRDataTip* pTip = CZRDataTip::GetTipWindow();
    ASSERT_NE(pTip, nullptr);
    EXPECT_FALSE(pTip->IsWaiting());

    // With a text the tip shows beside the resting cursor.
    ::WritePrivateProfileStringA(dlg.GetHelpKey(), "510", "新建一个公式", file.c_str());
    // Forgets the last request's position. The cursor has not moved, so the next request could
    // otherwise count as a repeat of the first.
    pTip->m_nPointX = pTip->m_nPointY = -1000;
    ::SendMessageA(hNew, WM_MOUSEMOVE, 0, MAKELPARAM(ptClient.x, ptClient.y));
    EXPECT_TRUE(PumpUntil([&]() { return pTip->IsWindowVisible() != FALSE; }, 3000));
    EXPECT_STREQ(pTip->m_strText.GetString(), "新建一个公式");
    EXPECT_STREQ(pTip->m_strTitle.GetString(), "新建");
    g_nTipShowDelay = nSavedDelay;
    dlg.DestroyWindow();
    EXPECT_FALSE(pTip->IsWindowVisible());
}

// Real input through the system: the thread hooks see it and hide the tip.
// Other test programs share the display: the dialog stays on top, and the
// key is one that no window reacts to.
TEST_F(DialogHelpTest, RealKeyAndClickInputHidesTheTip)
{
    CSkinDialog dlg;
    ASSERT_TRUE(dlg.Create(IDD_SKIN, host.Handle()));
    dlg.AnimateShow(SW_SHOW);
    dlg.SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    CZRDataTip* pTip = CZRDataTip::GetTipWindow();
    pTip->ShowTip(700, 700, "", "输入隐藏", 20, 5, nullptr, TIP_ANCHORED | TIP_SHOW_NOW);
    ASSERT_TRUE(pTip->IsWindowVisible());
    bool bHidden = false;
    // Input goes to whichever window is in the foreground, and another program may take that place
    // in between, so the dialog is brought forward again for each of up to three tries.
    for (int attempt = 0; attempt < 3 && !bHidden; ++attempt) {
        dlg.SetForegroundWindow();
        ::SetFocus(dlg.GetDlgItemHandle(IDC_EDIT));
        INPUT key[2] = {};
        key[0].type = key[1].type = INPUT_KEYBOARD;
        // One press and one release of the same key; only the second entry gets the key-up flag.
        key[0].ki.wVk = key[1].ki.wVk = VK_F24;
        key[1].ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(2, key, sizeof(INPUT));
        bHidden = PumpUntil([&]() { return !pTip->IsWindowVisible(); }, 2000);
    }
    EXPECT_TRUE(bHidden) << "a key hides even a pinned tip";

    // An unpinned anchored tip and a click elsewhere.
    pTip->m_nPointX = pTip->m_nPointY = -1000;
    // Without the show-at-once flag the tip waits out its delay and stays unpinned, which it must
    // be for a click to hide it.
    pTip->ShowTip(700, 700, "", "点击隐藏", 20, 5, nullptr, TIP_ANCHORED);
    ASSERT_TRUE(PumpUntil([&]() { return pTip->IsWindowVisible() != FALSE; }, 3000));
    RECT rcEdit;
    ::GetWindowRect(dlg.GetDlgItemHandle(IDC_EDIT), &rcEdit);
    ::SetCursorPos(rcEdit.left + 5, rcEdit.top + 5);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    // No movement flag is set, so both events happen where SetCursorPos has just put the cursor, 5
    // pixels inside the edit field.
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, click, sizeof(INPUT));
    EXPECT_TRUE(PumpUntil([&]() { return !pTip->IsWindowVisible(); }, 3000));
    dlg.DestroyWindow();
}

}  // namespace
