// The trading-test engine on its worker thread against the sample host's
// window: the host answers the engine's requests by the trade-test tool's
// rules over its own market, the notifications come to a window of the
// interface thread, and that thread keeps answering while a run goes on.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "HostTestSupport.h"
#include "formula/Expression.h"
#include "host/HostTradeAnswers.h"
#include "tradetest/ExchCalcMain.h"
#include "tests/tradetest/ExchTestSupport.h"

namespace {

std::vector<Notice> g_received;
std::function<void(const Notice&)> g_onNotice;
UINT g_message = 0;

LRESULT CALLBACK PageProc(HWND hWnd, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == g_message && g_message) {
        g_received.push_back({w, l});
        if (g_onNotice)
            g_onNotice(g_received.back());
        return 0;
    }
    return DefWindowProcA(hWnd, msg, w, l);
}

void NoRunLog(void*, LPCSTR) {}
CString NoSettingPath(void*) { return CString(); }

class HostTradeTest : public hosttest::ModuleWithHostTest {
protected:
    HWND page = nullptr;  // stands for the page that receives the notifications
    std::unique_ptr<CExpression> formula;
    std::unique_ptr<CExchCalcMain> e;
    ExchServiceSeam oldService{};
    ExchWorkerSeam oldWorker{};

    void SetUp() override
    {
        ModuleWithHostTest::SetUp();
        ASSERT_EQ(AttachHost(host.GetWindow()), &host.ExprMap());
        ResetExchEngineValues();
        oldService = SetExchServiceSeam(ExchServiceSeam{nullptr, &NoRunLog, &NoSettingPath});
        oldWorker = SetExchWorkerSeam(GetWin32ExchWorkerSeam());
        g_received.clear();
        g_onNotice = nullptr;
        g_message = host.MessageId(HostMessage::CompileData);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &PageProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "HostTradePage";
        RegisterClassA(&wc);
        page = CreateWindowExA(0, "HostTradePage", "page", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                               wc.hInstance, nullptr);
        ASSERT_NE(page, nullptr);

        formula = std::make_unique<CExpression>(GetSharedExprMap(), GetSharedVarMap(), GetSharedFuncMap());
        formula->SetName("T");
        formula->SetType(1);
        ASSERT_EQ(formula->Compile("X: C; Y: MA(C,5);"), 0);
        e = std::make_unique<CExchCalcMain>();
        e->m_notify.m_hwnd = page;
        e->m_notify.m_message = g_message;
        e->SetFormula(formula.get());
        e->m_moneyRule.m_days = 100;
        e->m_moneyRule.m_buyLine = "X";
        e->m_moneyRule.m_buyCompare.m_strValue1.Set(CString("1"));
        // Every stock of the host's market that has bars.
        CMarketStore& store = host.Market().Store();
        for (int i = 0; i < store.GetStockCount(); ++i)
            if (!host.Market().BarsOf(store.GetStockAt(i).key.code).empty())
                e->m_testRange.m_stocks.Add(const_cast<CStockInfo*>(&store.GetStockAt(i)));
        ASSERT_GE(e->m_testRange.m_stocks.GetSize(), 4);
    }
    void TearDown() override
    {
        e.reset();  // stops and waits for the worker
        formula.reset();
        g_onNotice = nullptr;
        if (page)
            DestroyWindow(page);
        SetExchWorkerSeam(oldWorker);
        SetExchServiceSeam(oldService);
        ModuleWithHostTest::TearDown();
    }

    bool PumpUntil(WPARAM code, size_t from = 0) { return PumpUntilNotice(g_received, code, from); }
    std::vector<WPARAM> Codes() const { return NoticeCodes(g_received); }
    size_t Requests(int32_t nCode) const { return host.Log().Find("Compile Data", nCode).size(); }
};

TEST_F(HostTradeTest, TheHostAnswersByTheToolsRules)
{
    const UINT id = host.MessageId(HostMessage::CompileData);
    HWND w = host.GetWindow();
    StockCode key = hosttest::StockKey(0x1101, CSampleMarket::kDefaultCode);
    const auto* pInfo = reinterpret_cast<const CStockInfo*>(
        SendMessageA(w, id, CDC_FIND_STOCK, reinterpret_cast<LPARAM>(&key)));
    ASSERT_NE(pInfo, nullptr);
    EXPECT_EQ(std::memcmp(&pInfo->key, &key, sizeof key), 0);
    EXPECT_STREQ(pInfo->name, "样例银行");
    EXPECT_EQ(SendMessageA(w, id, CDC_GET_STOCK_INFO, reinterpret_cast<LPARAM>(&key)), reinterpret_cast<LRESULT>(pInfo));
    EXPECT_EQ(SendMessageA(w, id, CDC_GET_PRICE_DIVISOR, 0x1101), 1000);
    EXPECT_EQ(SendMessageA(w, id, CDC_DS_PRICE_UNIT, reinterpret_cast<LPARAM>(&key)), 1000);
    // Another market word or an unknown code: the market's own answers.
    key.market = 0x1201;
    EXPECT_EQ(SendMessageA(w, id, CDC_FIND_STOCK, reinterpret_cast<LPARAM>(&key)), 0);
    StockCode unknown = hosttest::StockKey(0x1101, "699999");
    EXPECT_EQ(SendMessageA(w, id, CDC_GET_STOCK_INFO, reinterpret_cast<LPARAM>(&unknown)), 0);
    EXPECT_EQ(SendMessageA(w, id, CDC_DS_PRICE_UNIT, reinterpret_cast<LPARAM>(&unknown)), 0);
    // A formula request without a formula or stock fails.
    EXPECT_EQ(SendMessageA(w, id, CDC_CALC_FORMULA, 0), 1);

    // The rules hold every stock of the market with its bars.
    std::shared_ptr<CExchHostRules> rules = MakeMarketTradeRules(host.Market());
    CMarketStore& store = host.Market().Store();
    ASSERT_EQ(rules->GetStockCount(), store.GetStockCount());
    for (int i = 0; i < rules->GetStockCount(); ++i) {
        const CStockInfo& info = store.GetStockAt(i);
        EXPECT_EQ(std::memcmp(&rules->GetStock(i).info.key, &info.key, sizeof info.key), 0) << i;
        EXPECT_EQ(rules->GetStock(i).bars.size(), host.Market().BarsOf(info.key.code).size()) << i;
    }
}

TEST_F(HostTradeTest, ARunNotifiesStartRisingProgressAndItsEnd)
{
    ASSERT_EQ(e->StartCalc(), 0);
    ASSERT_TRUE(PumpUntil(CDC_EXCH_DONE));
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{CDC_EXCH_STARTED, CDC_EXCH_DONE}));
    std::vector<LPARAM> progress;
    for (const Notice& n : g_received)
        if (n.code == CDC_EXCH_PROGRESS)
            progress.push_back(n.value);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(e->StopCalc(), 0);
    ASSERT_EQ(e->GetResultCount(), 1);
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
    // Each stock's series came from the host window, evaluated on its bars.
    const size_t stocks = static_cast<size_t>(e->m_testRange.m_stocks.GetSize());
    EXPECT_EQ(Requests(CDC_CALC_FORMULA), stocks);
    CExchResultArray* trades = e->FindStockResults(-1);
    ASSERT_NE(trades, nullptr);
    int count = 0;
    for (int i = 0; i < trades->GetCount(); ++i)
        count += trades->GetAt(i)->GetTradeCount();
    EXPECT_GT(count, 0);  // every close is above 1: bought
}

TEST_F(HostTradeTest, AStopInsideTheRunFailsItWithoutResults)
{
    int stopAnswer = -1;
    g_onNotice = [&](const Notice& n) {
        if (n.code == CDC_EXCH_PROGRESS && n.value >= 30 && stopAnswer < 0)
            stopAnswer = e->StopCalc();  // inside the worker's notification: no waiting
    };
    ASSERT_EQ(e->StartCalc(), 0);
    ASSERT_TRUE(PumpUntil(CDC_EXCH_FAILED));
    EXPECT_EQ(stopAnswer, 1);
    EXPECT_EQ(g_received.back().code, static_cast<WPARAM>(CDC_EXCH_FAILED));
    EXPECT_EQ(g_received.back().value, kExchStopped);
    EXPECT_EQ(e->StopCalc(), 0);  // waits for the worker's end
    EXPECT_EQ(e->GetResultCount(), 0);
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
}

TEST_F(HostTradeTest, ASecondStartWaitsForTheFirstWorker)
{
    ASSERT_EQ(e->StartCalc(), 0);
    // The second start stops the first worker and lets it end first. The
    // first start's own wait pumps this thread's messages, so on the small
    // sample market the first run may already have finished: either way its
    // end notice comes before the second run's start.
    ASSERT_EQ(e->StartCalc(), 0);
    const std::vector<WPARAM> first = Codes();
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[0], static_cast<WPARAM>(CDC_EXCH_STARTED));
    const WPARAM firstEnd = first[1];
    EXPECT_TRUE(firstEnd == static_cast<WPARAM>(CDC_EXCH_FAILED) || firstEnd == static_cast<WPARAM>(CDC_EXCH_DONE));
    size_t secondStart = 0;
    for (size_t i = 0; i < g_received.size(); ++i)
        if (g_received[i].code == CDC_EXCH_STARTED)
            secondStart = i;  // the last start seen so far
    ASSERT_TRUE(PumpUntil(CDC_EXCH_DONE, secondStart + 1));
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{CDC_EXCH_STARTED, firstEnd, CDC_EXCH_STARTED, CDC_EXCH_DONE}));
    EXPECT_EQ(e->GetResultCount(), 1);
}

TEST_F(HostTradeTest, TheInterfaceThreadKeepsAnsweringDuringARun)
{
    // Another thread asks the host window while the worker runs: the
    // answers come as this thread pumps, not after the run.
    std::vector<LRESULT> answers;
    std::vector<bool> running;
    HWND w = host.GetWindow();
    const UINT id = host.MessageId(HostMessage::CompileData);
    g_onNotice = [&](const Notice& n) {
        if (n.code != CDC_EXCH_PROGRESS || answers.size() >= 3)
            return;
        DWORD_PTR answer = 0;
        // The asking thread's message needs this thread: it is asked from a
        // third thread and this one waits answering sent messages.
        std::atomic<bool> done{false};
        std::thread asker([&] {
            if (!SendMessageTimeoutA(w, id, CDC_GET_PRICE_DIVISOR, 0x1101, SMTO_NORMAL, 5000, &answer))
                answer = 0;
            done = true;
        });
        while (!done) {
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
        }
        asker.join();
        answers.push_back(static_cast<LRESULT>(answer));
        running.push_back(ExchCalcLock.GetState() == kCalcRunning);
    };
    ASSERT_EQ(e->StartCalc(), 0);
    ASSERT_TRUE(PumpUntil(CDC_EXCH_DONE));
    EXPECT_EQ(answers, (std::vector<LRESULT>{1000, 1000, 1000}));
    EXPECT_EQ(running, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(e->GetResultCount(), 1);
}

}  // namespace
