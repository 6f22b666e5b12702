// The trading tester's windows over the sample host: an engine whose worker
// asks the host's window, runs on the host's market, and a window that
// stands for the sheet and records the engine's notices.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formula/Expression.h"
#include "formula/Values.h"
#include "tests/host/HostTestSupport.h"
#include "tests/tradetest/ExchTestSupport.h"
#include "tradetest/ExchCalcMain.h"

namespace tradewin {

inline std::vector<Notice>& Received()
{
    static std::vector<Notice> received;
    return received;
}
inline UINT& NoticeMessage()
{
    static UINT message = 0;
    return message;
}

inline LRESULT CALLBACK NoticeProc(HWND hWnd, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == NoticeMessage() && NoticeMessage()) {
        Received().push_back({w, l});
        return 0;
    }
    return DefWindowProcA(hWnd, msg, w, l);
}

inline void NoRunLog(void*, LPCSTR) {}
inline CString NoSettingPath(void*) { return CString(); }

// An engine over the stocks of the host's market that have bars, testing
// "X: C; Y: MA(C,N);" (N 5, from 3 to 7) with a buy when X is above 1.
class EngineOnHostTest : public hosttest::ModuleWithHostTest {
protected:
    HWND notices = nullptr;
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
        Received().clear();
        NoticeMessage() = host.MessageId(HostMessage::CompileData);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = &NoticeProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TradeWinNotices";
        RegisterClassA(&wc);
        notices = CreateWindowExA(0, "TradeWinNotices", "notices", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, wc.hInstance, nullptr);
        ASSERT_NE(notices, nullptr);

        formula = std::make_unique<CExpression>(GetSharedExprMap(), GetSharedVarMap(), GetSharedFuncMap());
        formula->SetName("TT");
        formula->SetType(1);
        auto* n = new CNumericValue;
        n->SetValue(5);
        n->SetMin(1);
        n->SetMax(100);
        n->SetStep(1);
        formula->AddParameter("N", n);
        ASSERT_EQ(formula->Compile("X: C; Y: MA(C,N);"), 0);
        e = std::make_unique<CExchCalcMain>();
        e->m_notify.m_hwnd = notices;
        e->m_notify.m_message = NoticeMessage();
        e->SetFormula(formula.get());
        e->m_moneyRule.m_days = 100;
        e->m_moneyRule.m_buyLine = "X";
        e->m_moneyRule.m_buyCompare.m_strValue1.Set(CString("1"));
        ASSERT_EQ(e->InitParamSet(formula.get(), 0), 1);
    }
    void TearDown() override
    {
        e.reset();  // stops and waits for the worker
        formula.reset();
        if (notices)
            DestroyWindow(notices);
        SetExchWorkerSeam(oldWorker);
        SetExchServiceSeam(oldService);
        ModuleWithHostTest::TearDown();
    }

    // The first n stocks of the market that have bars (all for n < 0).
    void UseStocks(int n)
    {
        e->m_testRange.m_stocks.RemoveAll();
        CMarketStore& store = host.Market().Store();
        for (int i = 0; i < store.GetStockCount() && (n < 0 || e->m_testRange.m_stocks.GetSize() < n); ++i)
            if (!host.Market().BarsOf(store.GetStockAt(i).key.code).empty())
                e->m_testRange.m_stocks.Add(const_cast<CStockInfo*>(&store.GetStockAt(i)));
    }
    // Runs the engine to its end notice; false when it did not end well.
    bool RunToEnd()
    {
        const size_t from = Received().size();
        if (e->StartCalc() != 0 || !PumpUntilNotice(Received(), CDC_EXCH_DONE, from))
            return false;
        return e->StopCalc() == 0;
    }
};

}  // namespace tradewin
