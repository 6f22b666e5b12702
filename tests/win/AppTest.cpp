// The pump, idle rule, modal loop, message hook, profile, worker threads and
// the module's own instance.
#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "WinTestSupport.h"
#include "dll/TestDll.h"
#include "framework/win/App.h"
#include "framework/win/Wnd.h"

namespace {

using wintest::HostTest;
using wintest::LogRecorder;

struct IdleStep {
    UINT message;
    POINT pt;
    bool idle;
};

TEST(AppIdle, RepeatedMouseMovesPaintAndSystemTimerAreNotIdleMessages)
{
    // The rows depend on their order, because a mouse message counts only when its code or its
    // position differs from the mouse message before it. (10,10) twice gives true then false, and
    // (11,10) arriving as WM_NCMOUSEMOVE is true again because the code changed. The last row
    // repeats (11,10) but is true, since the previous mouse message was the non-client one.
    const IdleStep steps[] = {
        {WM_MOUSEMOVE, {10, 10}, true},   {WM_MOUSEMOVE, {10, 10}, false},
        {WM_MOUSEMOVE, {11, 10}, true},   {WM_NCMOUSEMOVE, {11, 10}, true},
        {WM_NCMOUSEMOVE, {11, 10}, false}, {WM_PAINT, {0, 0}, false},
        {WM_SYSTIMER, {0, 0}, false},     {WM_KEYDOWN, {0, 0}, true},
        {WM_TIMER, {0, 0}, true},         {WM_MOUSEMOVE, {11, 10}, true},
    };
    for (const IdleStep& s : steps) {
        MSG msg = {};
        msg.message = s.message;
        msg.pt = s.pt;
        EXPECT_EQ(AfxIsIdleMessage(&msg) != FALSE, s.idle)
            << "message 0x" << std::hex << s.message << " at " << std::dec << s.pt.x << "," << s.pt.y;
    }
}

// Records the user messages that reach it, and can end or destroy itself from inside a handler,
// which is how the tests get out of a modal loop that would otherwise block them.
class CUserWnd : public CWnd {
public:
    std::vector<UINT> seen;
    int nPreTranslated = 0;
    UINT nSwallow = 0;  // a message PreTranslateMessage takes
    int nEndWith = 0;   // WM_USER+5 ends the modal loop with this
    bool bDestroyOnUser6 = false;
    int nKickIdle = 0;
    WPARAM kickIdleWParam = 0;
    bool bEndOnKickIdle = false;

protected:
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        // TRUE stops the message before dispatch, so a swallowed message raises nPreTranslated and
        // never shows up in seen. The default nSwallow of 0 matches WM_NULL alone.
        if (pMsg->message == nSwallow) {
            ++nPreTranslated;
            return TRUE;
        }
        return FALSE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Taken before the base class sees it. The wParam is kept because it carries the reason
        // for the idle call.
        if (message == WM_KICKIDLE) {
            ++nKickIdle;
            kickIdleWParam = wParam;
            if (bEndOnKickIdle)
                EndModalLoop(9);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    BOOL OnUserMessage(UINT message, WPARAM, LPARAM, LRESULT* pResult) override
    {
        // Recorded before the special cases, so the message that ends the loop is itself part of
        // seen.
        seen.push_back(message);
        if (message == WM_USER + 5)
            EndModalLoop(nEndWith);
        if (message == WM_USER + 6 && bDestroyOnUser6)
            DestroyWindow();
        *pResult = 0;
        return TRUE;
    }
};

class AppTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(wnd.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 30, 30), host.Handle(), 1));
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the window goes first, while the base fixture is still set up.
        wnd.DestroyWindow();
        HostTest::TearDown();
    }
    CUserWnd wnd;
};

TEST_F(AppTest, PumpDispatchesAndReportsQuitWithItsCode)
{
    // Windows hands out WM_QUIT only once no posted message is left, so the first pump call
    // dispatches WM_USER+1 and the second one meets the quit.
    wnd.PostMessage(WM_USER + 1);
    ::PostQuitMessage(7);
    EXPECT_TRUE(AfxPumpMessage());
    EXPECT_EQ(wnd.seen, (std::vector<UINT>{WM_USER + 1}));
    EXPECT_FALSE(AfxPumpMessage());
    // The current message stays readable after the pump has returned FALSE, which is how a caller
    // gets at the exit code in wParam.
    EXPECT_EQ(AfxGetCurrentMessage()->message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(AfxGetCurrentMessage()->wParam, 7u);
}

TEST_F(AppTest, ModalLoopReturnsTheResultGivenToEndModalLoop)
{
    wnd.nEndWith = 42;
    // An ordinary message goes first to show that the loop dispatches normally until WM_USER+5
    // calls EndModalLoop(42).
    wnd.PostMessage(WM_USER + 1);
    wnd.PostMessage(WM_USER + 5);
    EXPECT_EQ(wnd.RunModalLoop(MLF_NOKICKIDLE), 42);
    EXPECT_EQ(wnd.seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 5}));
    // Both state bits must be off once the loop has returned, or the window would still look as if
    // it were running one.
    EXPECT_EQ(wnd.m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL), 0u);
}

TEST_F(AppTest, ModalLoopPostsQuitAgainAndReturnsMinusOne)
{
    ::PostQuitMessage(5);
    // The quit is meant for the outer loop as well. If the modal loop kept it, the program would
    // carry on; so it is posted again with the same code, 5.
    EXPECT_EQ(wnd.RunModalLoop(MLF_NOKICKIDLE), -1);
    MSG msg;
    ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(AppTest, ModalLoopEndsWhenItsWindowIsDestroyedUnderIt)
{
    // A window of its own, created under the host with id 2, so that the fixture's wnd is still
    // there for TearDown to destroy.
    CUserWnd doomed;
    ASSERT_TRUE(doomed.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 10, 10), host.Handle(), 2));
    doomed.bDestroyOnUser6 = true;
    doomed.PostMessage(WM_USER + 6);
    doomed.RunModalLoop(MLF_NOKICKIDLE);  // must come back instead of pumping forever
    EXPECT_EQ(doomed.m_hWnd, nullptr);
}

TEST_F(AppTest, ModalLoopSendsKickIdleWhenTheQueueRunsEmpty)
{
    wnd.bEndOnKickIdle = true;
    // With nothing posted, the loop goes idle and sends WM_KICKIDLE. The handler ends the loop on
    // the first one with result 9, so the count must be exactly 1.
    EXPECT_EQ(wnd.RunModalLoop(MLF_NOIDLEMSG), 9);
    EXPECT_EQ(wnd.nKickIdle, 1);
    EXPECT_EQ(wnd.kickIdleWParam, static_cast<WPARAM>(MSGF_DIALOGBOX));
}

// The host's own loop: PeekMessage with PM_REMOVE, then dispatch.
void HostLoopOnce()
{
    MSG msg;
    // Nothing here calls PreTranslateMessage, so a module window gets its chance only if the
    // installed hook sees the message as it is removed from the queue.
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// Expected counts for one posted message. Without the hook it is dispatched (0 pre-translated, 1
// seen); with the hook it is swallowed (1 and 0).
struct HookCase {
    bool hook;
    int preTranslated;
    size_t dispatched;
};

class MessageHookTest : public AppTest, public ::testing::WithParamInterface<HookCase> {};

TEST_P(MessageHookTest, TheHostsLoopPreTranslatesModuleWindowsOnlyThroughTheHook)
{
    if (GetParam().hook) {
        ASSERT_TRUE(AfxInstallMessageHook());
    }
    wnd.nSwallow = WM_USER + 1;
    wnd.PostMessage(WM_USER + 1);
    HostLoopOnce();
    if (GetParam().hook)
        AfxRemoveMessageHook();
    EXPECT_EQ(wnd.nPreTranslated, GetParam().preTranslated);
    EXPECT_EQ(wnd.seen.size(), GetParam().dispatched);
}

INSTANTIATE_TEST_SUITE_P(Loops, MessageHookTest,
                         ::testing::Values(HookCase{false, 0, 1}, HookCase{true, 1, 0}));

TEST_F(AppTest, TheLayersOwnPumpPreTranslatesOnceWithTheHookInstalled)
{
    ASSERT_TRUE(AfxInstallMessageHook());
    wnd.nSwallow = WM_USER + 1;
    wnd.PostMessage(WM_USER + 1);
    // The pump and the hook both see this message. The count below must be 1, not 2, so one of
    // them has to leave the work to the other.
    EXPECT_TRUE(AfxPumpMessage());
    AfxRemoveMessageHook();
    EXPECT_EQ(wnd.nPreTranslated, 1);
    EXPECT_TRUE(wnd.seen.empty());
}

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char szDir[MAX_PATH];
        ::GetTempPathA(sizeof(szDir), szDir);
        // GetTempPathA ends its result with a backslash, so the file name can follow directly. A
        // leftover file is deleted first, because the default-value checks need the keys to be
        // absent.
        path = std::string(szDir) + "fm_profile_test.ini";
        ::DeleteFileA(path.c_str());
        app.SetProfileFile(path.c_str());
    }
    void TearDown() override { ::DeleteFileA(path.c_str()); }
    CWinApp app{"公式模块"};
    std::string path;
};

TEST_F(ProfileTest, StringsAndNumbersRoundTripAsBytes)
{
    EXPECT_EQ(AfxGetApp(), &app);
    ASSERT_TRUE(app.WriteProfileString("数据读取路径", "当前缺省资讯数据路径", "D:\\资讯"));
    EXPECT_EQ(std::string(app.GetProfileString("数据读取路径", "当前缺省资讯数据路径", "vond").GetString()),
              "D:\\\xD7\xCA\xD1\xB6");
    EXPECT_EQ(std::string(app.GetProfileString("数据读取路径", "缺少", "vond").GetString()), "vond");
    ASSERT_TRUE(app.WriteProfileInt("窗口", "宽度", -640));
    // The value comes back unsigned, and the cast restores the sign of -640.
    EXPECT_EQ(static_cast<int>(app.GetProfileInt("窗口", "宽度", 0)), -640);
    EXPECT_EQ(app.GetProfileInt("窗口", "高度", 480), 480u);
}

TEST_F(ProfileTest, LongValuesAreReadWhole)
{
    std::string value;
    // Two characters of two bytes each, 700 times over, so that a fixed 2048-byte read buffer
    // would cut the value short.
    for (int i = 0; i < 700; ++i)
        value += "均线";  // 2800 bytes
    ASSERT_TRUE(app.WriteProfileString("长", "值", value.c_str()));
    EXPECT_EQ(std::string(app.GetProfileString("长", "值").GetString()), value);
}

TEST(AppProfile, DefaultProfileIsTheModulePathWithIni)
{
    CWinApp app;
    std::string file = app.GetProfileFile().GetString();
    // "test_win.ini" has 12 characters. The check must stop the test here, since size() - 12 would
    // wrap round on a shorter string and substr would throw.
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(file.substr(file.size() - 12), "test_win.ini");
}

UINT ThrowingWorker(LPVOID)
{
    throw std::runtime_error("worker failed");
}

TEST(AppThreads, ExceptionInAWorkerIsLoggedAndGivesExitCodeMinusOne)
{
    LogRecorder log;
    // Started suspended so that m_bAutoDelete can be cleared before the thread runs. Otherwise the
    // object, and the handle waited on below, could be gone before the test reads the exit code.
    CWinThread* pThread = AfxBeginThread(&ThrowingWorker, nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    pThread->m_bAutoDelete = FALSE;
    ::ResumeThread(pThread->m_hThread);
    ASSERT_EQ(::WaitForSingleObject(pThread->m_hThread, 10000), WAIT_OBJECT_0);
    DWORD dwCode = 0;
    // Read only after the wait has succeeded, because a running thread reports STILL_ACTIVE
    // instead of its real code. The -1 arrives as 0xFFFFFFFF.
    ASSERT_TRUE(::GetExitCodeThread(pThread->m_hThread, &dwCode));
    EXPECT_EQ(dwCode, static_cast<DWORD>(-1));
    delete pThread;
    EXPECT_TRUE(log.Contains("worker thread"));
    EXPECT_TRUE(log.Contains("worker failed"));
}

TEST(AppModule, ResourcesComeFromTheModulesOwnInstance)
{
    HMODULE hExe = ::GetModuleHandleA(nullptr);
    HMODULE hDll = ::GetModuleHandleA("test_win_dll.dll");
    ASSERT_NE(hDll, nullptr);
    // The same questions are asked from the program and, through its exports, from the DLL. Each
    // must get its own module, or the DLL would look for its dialogs and strings in the
    // executable.
    EXPECT_EQ(AfxGetInstanceHandle(), hExe);
    EXPECT_EQ(AfxGetResourceHandle(), hExe);
    EXPECT_EQ(TestDll_InstanceHandle(), hDll);
    EXPECT_EQ(TestDll_ResourceHandle(), hDll);
}

}  // namespace
