// The engine on its worker thread under Windows: notifications to a window
// of this thread, stops inside a run, a second start, and the result list.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>

#include "ExchTestSupport.h"
#include "framework/win/ImageList.h"
#include "framework/win/ListCtrl.h"
#include "framework/win/Wnd.h"

namespace {

// Runs the engine on a real worker thread and records what its notifications deliver to a window
// of the test thread. SetUp installs the Win32 seams, so a notification goes from the worker
// through SendMessageA to TargetProc, which stores it in g_received and then calls g_onNotice on
// the test thread. The worker waits in that send until this thread handles messages, so a test
// starts a run and pumps until an end code has arrived. The globals outlive a test and are reset
// in SetUp.
std::vector<Notice> g_received;
std::function<void(const Notice&)> g_onNotice;
UINT g_message = 0;

LRESULT CALLBACK TargetProc(HWND hWnd, UINT msg, WPARAM w, LPARAM l)
{
    // The id is registered at run time, so it cannot be a case label. The second test keeps
    // message 0 (WM_NULL) from counting as a notice while no id is set.
    if (msg == g_message && g_message) {
        g_received.push_back({w, l});
        if (g_onNotice)
            g_onNotice(g_received.back());
        return 0;
    }
    return DefWindowProcA(hWnd, msg, w, l);
}

BOOL RealIsWindow(void*, HWND h) { return IsWindow(h); }
LRESULT RealSend(void*, HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessageA(h, m, w, l); }

class EngineThread : public ::testing::Test {
protected:
    FakeHost host;
    std::unique_ptr<CExchCalcMain> e;
    CExpression formula;
    std::vector<std::unique_ptr<FakeStock>> stocks;
    HWND window = nullptr;
    CWnd parent;  // the window as the framework's parent of the lists
    ExchNotifySeam oldNotify{};
    ExchWorkerSeam oldWorker{};
    // Atomic because the host's request handler counts on the worker thread while the test reads
    // on its own.
    std::atomic<int> inside{0};
    std::atomic<int> most{0};

    void SetUp() override
    {
        g_received.clear();
        g_onNotice = nullptr;
        g_message = RegisterWindowMessageA("Compile Data");
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &TargetProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ExchTestTarget";
        // The class stays registered after the first test; registering it again then fails, and
        // CreateWindowExA finds the existing one, so the result is not checked.
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "ExchTestTarget", "target", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        parent.Attach(window);
        oldNotify = SetExchNotifySeam(ExchNotifySeam{nullptr, &RealIsWindow, &RealSend});
        oldWorker = SetExchWorkerSeam(GetWin32ExchWorkerSeam());
        e = std::make_unique<CExchCalcMain>();
        e->m_notify.m_hwnd = window;
        e->m_notify.m_message = g_message;
        formula.SetName("T");
        formula.SetType(1);
        e->SetFormula(&formula);
        e->m_moneyRule.m_days = 100;
        e->m_moneyRule.m_buyLine = "X";
        for (int i = 0; i < 40; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "6%05d", i);
            auto s = std::make_unique<FakeStock>(code);
            s->SetCloses(std::vector<double>(60, 10.0));
            s->series[0].assign(60, 0.0);
            // One non-zero bar in 60 gives one trade per stock, which is where the 40 trades of
            // the result list come from.
            s->series[0][3] = 6;
            // The host and the range keep raw pointers. Moving the unique_ptr afterwards leaves
            // the stock at its address, so they stay valid while the vector grows.
            host.stocks.push_back(s.get());
            e->m_testRange.m_stocks.Add(s->info);
            stocks.push_back(std::move(s));
        }
        // A slow host, so that a run lasts long enough to be stopped.
        host.onRequest = [this](CExchFormulaRequest*) {
            const int now = ++inside;
            if (now > most)
                most = now;
            Sleep(3);
            --inside;
        };
    }
    void TearDown() override
    {
        // The engine goes first: until its worker has ended, notifications still need the seams
        // and the window that the next lines take away.
        e.reset();  // stops and waits for the worker
        e = nullptr;
        SetExchNotifySeam(oldNotify);
        SetExchWorkerSeam(oldWorker);
        parent.Detach();
        DestroyWindow(window);
        g_onNotice = nullptr;
    }
    bool PumpUntil(WPARAM code, size_t from = 0) { return PumpUntilNotice(g_received, code, from); }
    std::vector<WPARAM> Codes() const { return NoticeCodes(g_received); }
};

TEST_F(EngineThread, NotificationsComeFromTheWorker)
{
    ASSERT_EQ(e->StartCalc(), 0);
    ASSERT_TRUE(PumpUntil(CDC_EXCH_DONE));
    // Codes() leaves the progress notices out, which is why they are collected separately from
    // g_received below.
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{CDC_EXCH_STARTED, CDC_EXCH_DONE}));
    std::vector<LPARAM> progress;
    for (const Notice& n : g_received)
        if (n.code == CDC_EXCH_PROGRESS)
            progress.push_back(n.value);
    ASSERT_GT(progress.size(), 10u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(e->StopCalc(), 0);  // the worker has ended: nothing to wait for
    EXPECT_EQ(e->GetResultCount(), 1);
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
}

TEST_F(EngineThread, AStopInsideTheRunFailsIt)
{
    // -1 means not called yet, and so also limits the callback to the first notice at 30 percent
    // or more. It runs on this thread, inside the worker's send, so plain ints are enough.
    int stopAnswer = -1, startAnswer = -1;
    g_onNotice = [&](const Notice& n) {
        if (n.code == CDC_EXCH_PROGRESS && n.value >= 30 && stopAnswer < 0) {
            stopAnswer = e->StopCalc();    // inside the worker's notification: no waiting
            startAnswer = e->StartCalc();  // nor a second worker
        }
    };
    ASSERT_EQ(e->StartCalc(), 0);
    ASSERT_TRUE(PumpUntil(CDC_EXCH_FAILED));
    EXPECT_EQ(stopAnswer, 1);
    EXPECT_EQ(startAnswer, 1);
    EXPECT_EQ(g_received.back().value, kExchStopped);
    // The failure notice arrives before the worker has ended. Outside a notification StopCalc
    // waits for that end and answers 0, and only then are the result count and the lock's state
    // settled.
    EXPECT_EQ(e->StopCalc(), 0);  // waits for the worker's end
    EXPECT_EQ(e->GetResultCount(), 0);
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
}

TEST_F(EngineThread, ASecondStartWaitsForTheFirstWorker)
{
    ASSERT_EQ(e->StartCalc(), 0);
    // No message is handled during this sleep, so a notification sent meanwhile stays unanswered
    // until the wait inside the second StartCalc takes it.
    Sleep(30);
    // The first run is stopped; its worker ends (answering its last
    // notifications through the wait) before the second one starts.
    ASSERT_EQ(e->StartCalc(), 0);
    // Taken before any pumping: the first run's two codes must already be there, while the second
    // run's start may or may not have arrived, hence at least two.
    const std::vector<WPARAM> first = Codes();
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[0], CDC_EXCH_STARTED);
    EXPECT_EQ(first[1], CDC_EXCH_FAILED);
    ASSERT_TRUE(PumpUntil(CDC_EXCH_DONE));
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{CDC_EXCH_STARTED, CDC_EXCH_FAILED, CDC_EXCH_STARTED, CDC_EXCH_DONE}));
    EXPECT_EQ(most.load(), 1);  // never two workers asking the host at once
    EXPECT_EQ(e->GetResultCount(), 1);
}

TEST_F(EngineThread, TheResultListShowsEveryResult)
{
    ASSERT_EQ(e->InitParamSet(&formula, 0), 1);  // no parameters: one result
    ASSERT_EQ(e->StartCalc(), 0);
    ASSERT_TRUE(PumpUntil(CDC_EXCH_DONE));
    // Waits for the worker's end before the results are read.
    e->StopCalc();
    ASSERT_NE(e->m_images, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(e->m_images->GetSafeHandle()), 2);
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 280, 180), &parent, 100));
    ASSERT_TRUE(e->SetupResultList(&list));
    ASSERT_EQ(e->FillResultList(&list), 1);
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_STREQ(list.GetItemText(0, 0), "无参数");
    // 40 stocks with one trade each.
    EXPECT_STREQ(list.GetItemText(0, 4), "40次");
    CExchStatistics* stats = e->FindStatistics(-1);
    ASSERT_TRUE(CExchStatistics::SetupList(&list, e->m_images));
    stats->FillList(&list);
    // One row for the whole market and one for each of the 40 stocks, in the order they were
    // added.
    ASSERT_EQ(list.GetItemCount(), 41);
    EXPECT_STREQ(list.GetItemText(0, 0), "全市场");
    EXPECT_STREQ(list.GetItemText(1, 0), "600000");
    CExchResultArray* trades = e->FindStockResults(-1);
    ASSERT_TRUE(CExchResultArray::SetupList(&list, e->m_images));
    trades->FillTradeList(&list, 0);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_STREQ(list.GetItemText(0, 2), "买入");
    EXPECT_STREQ(list.GetItemText(0, 5), "");
    EXPECT_STREQ(list.GetItemText(1, 2), "平仓");
    // Index 0 above gave one stock's two rows, the buy and the close; -1 lists every stock's
    // trades, 40 times 2.
    trades->FillTradeList(&list, -1);
    EXPECT_EQ(list.GetItemCount(), 80);
    list.DestroyWindow();
}

TEST_F(EngineThread, NoResultListWhileCalculating)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, 100, 100), &parent, 101));
    e->SetupResultList(&list);
    // Stays -1 if no progress notice came, so the 0 expected below proves both that the list was
    // asked for during the run and that nothing was filled.
    int during = -1;
    g_onNotice = [&](const Notice& n) {
        if (n.code == CDC_EXCH_PROGRESS && during < 0)
            during = e->FillResultList(&list);
    };
    ASSERT_EQ(e->StartCalc(), 0);
    ASSERT_TRUE(PumpUntil(CDC_EXCH_DONE));
    EXPECT_EQ(during, 0);
    EXPECT_EQ(list.GetItemCount(), 0);
    list.DestroyWindow();
}

}  // namespace

#endif
