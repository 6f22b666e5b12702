// Both market models through a fake host: results, notifications, stops,
// failed requests and failure codes.
#include <gtest/gtest.h>

#include "ExchTestSupport.h"

namespace {

// Drives complete runs of the engine against the fake host and checks what they leave behind.
// SetUp prepares a formula with one parameter, settings that buy on a signal, and a forced close
// at the end; a test then shapes signals with Signals, picks the stocks with Use, calls StartCalc
// and reads trades through Record or the host's notices. Settings stay in force from one StartCalc
// to the next within a test, so later steps build on earlier ones. The host is declared before the
// engine and therefore outlives it.
class Engine : public ::testing::Test {
protected:
    FakeHost host;
    CExchCalcMain e;
    CExpression formula;
    FakeStock a{"600000"}, b{"000001", 0x1201}, c{"600002"};

    void SetUp() override
    {
        FakeHost::Reset();
        host.Attach(e);
        formula.SetName("T");
        formula.SetType(1);
        auto* n = new CNumericValue;
        n->SetValue(5);
        n->SetMin(1);
        n->SetMax(3);
        n->SetStep(1);
        formula.AddParameter("N", n);
        e.SetFormula(&formula);
        CExchTestRange range;
        range.m_capital = 100000;
        e.SetSettingBlock(&range);
        // Becomes the capacity of the request's series set, so a stock of up to 100 bars is handed
        // over whole.
        e.m_moneyRule.m_days = 100;
        e.m_moneyRule.m_buyLine = "X";
        e.m_closeRule.m_targetOn = 0;
        // This and the two dates are engine-wide values rather than members of the engine, so each
        // test has to set them anew.
        ExchCountForcedClose = 1;
        ExchStartDate = 20200101;
        ExchEndDate = 20201231;
        host.stocks = {&a, &b, &c};
    }
    // Members are destroyed in reverse order, so the formula goes before the engine; clearing the
    // pointer keeps the engine from holding a dead one.
    void TearDown() override { e.m_header.m_formula = nullptr; }
    void Use(std::initializer_list<FakeStock*> stocks)
    {
        e.m_testRange.m_stocks.RemoveAll();
        // A null pointer goes into the list as an empty entry, which lets a test check that the
        // engine passes over it.
        for (FakeStock* s : stocks)
            e.m_testRange.m_stocks.Add(s ? s->info : nullptr);
    }
    // A buy signal (x > 5) on the bars listed, 0 elsewhere.
    static void Signals(FakeStock& s, int bars, std::initializer_list<int> on, double close = 10.0)
    {
        // Replaces both the bars and series 0, so calling it again for the same stock starts
        // afresh. Series 1 and 2 are left as they were.
        s.SetCloses(std::vector<double>(bars, close));
        s.series[0].assign(bars, 0.0);
        for (int j : on)
            s.series[0][j] = 6.0;
    }
    // Gives null when the result or the stock within it is missing, so tests assert on it before
    // reading a record that might not exist.
    CExchStockResult* Record(const FakeStock& s, int id = -1)
    {
        CExchResultArray* r = e.FindStockResults(id);
        return r ? r->Find(s.Key()) : nullptr;
    }
    void OptimiseN()
    {
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(e.InitParamSet(&formula, 1), 1);
        // The range 1 to 9 by 1 gives nine combinations, replacing the parameter's own 1 to 3.
        e.m_paramSet.m_entries[0].m_from = 1;
        e.m_paramSet.m_entries[0].m_to = 9;
        e.m_paramSet.m_entries[0].m_step = 1;
    }
    std::vector<LPARAM> Progress() const
    {
        std::vector<LPARAM> v;
        for (const Notice& n : host.notices)
            if (n.code == CDC_EXCH_PROGRESS)
                v.push_back(n.value);
        return v;
    }
};

TEST_F(Engine, OneTestGivesOneResultAndRisingProgress)
{
    Signals(a, 30, {2});
    Signals(b, 30, {});
    Use({&a, nullptr, &b});
    ASSERT_EQ(e.StartCalc(), 0);
    EXPECT_EQ(host.Codes(), (std::vector<WPARAM>{CDC_EXCH_STARTED, CDC_EXCH_DONE}));
    ASSERT_EQ(e.GetResultCount(), 1);
    EXPECT_EQ(e.FindResult(-1)->m_id, 0);
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
    const std::vector<LPARAM> p = Progress();
    ASSERT_FALSE(p.empty());
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    // Sorted and without equal neighbours together means strictly rising.
    EXPECT_EQ(std::adjacent_find(p.begin(), p.end()), p.end());  // only changes are sent
    EXPECT_EQ(p.back(), 100);
    // One buy with all the money at 10 and the forced close at the end.
    CExchStockResult* r = Record(a);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->GetTradeCount(), 2);
    EXPECT_EQ(+r->GetTrade(0)->m_type, kTradeBuy);
    // 100000 at a price of 10 would be 10000 shares; with the factor 0.9965 for costs it is 9965,
    // cut to whole hundreds: 9900.
    EXPECT_EQ(+r->GetTrade(0)->m_volume, 9900);
    EXPECT_EQ(+r->GetTrade(1)->m_type, kTradeForced);
    EXPECT_EQ(r->m_signals, 1);
    EXPECT_EQ(r->m_signalEvents, 1);
    EXPECT_EQ(r->m_bars, 30);
    // The list has three entries, but the null one yields no block.
    EXPECT_EQ(e.FindStatistics(-1)->GetBlockCount(), 2);
    EXPECT_EQ(e.FindStatistics(-1)->m_summary.m_stockCount, 2);
}

TEST_F(Engine, TheRequestCarriesTheSettings)
{
    Signals(a, 10, {});
    Use({&a});
    e.m_moneyRule.m_buyLine = kExchDefaultLine;
    e.m_moneyRule.m_buyCompare.m_nOperator = 4;
    e.m_moneyRule.m_buyCompare.m_strValue1.Set(CString("MA2"));
    e.m_header.m_period = 7;
    e.m_header.m_exactExRights = 0;
    std::vector<CExchFormulaRequest> seen;
    host.onRequest = [&](CExchFormulaRequest* r) {
        // The host has filled nothing yet at this point, so these checks demand a cleared request.
        // In the second run they also show that nothing of the first answer is carried over.
        EXPECT_EQ(r->m_bars, nullptr);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r->m_seriesSet->m_series[k].count, 0);
        EXPECT_EQ(r->m_formula, &formula);
        EXPECT_STREQ(r->m_line0, "");
        // With the default line chosen as the buy line, the name comes from the first value of the
        // compare.
        EXPECT_STREQ(r->m_line1, "MA2");
        EXPECT_EQ(r->m_endDate, 20201231);
        EXPECT_EQ(r->m_startDate, 20200101);
        EXPECT_EQ(r->m_days, 100);
        EXPECT_EQ(r->m_seriesSet->m_capacity, 100);
        EXPECT_EQ(r->m_one, 1);
        EXPECT_EQ(r->m_period, 7);
        EXPECT_EQ(r->m_exactExRights, 0);
    };
    ASSERT_EQ(e.StartCalc(), 0);
    e.m_testRange.m_singleStock = 0;
    ASSERT_EQ(e.StartCalc(), 0);  // whole market: the start date too
}

TEST_F(Engine, CombinationsGiveOneResultEach)
{
    OptimiseN();
    Signals(a, 20, {1});
    Use({&a});
    std::vector<double> values;
    host.onRequest = [&](CExchFormulaRequest* r) {
        // Reads the formula's live parameter during the request, which shows that the engine sets
        // each combination's value before it asks the host. One stock means one request per
        // combination, so values[i] belongs to combination i.
        values.push_back(static_cast<CValue*>(formula.GetParamMap()->GetOrderAt(0))->GetValue(nullptr));
    };
    ASSERT_EQ(e.StartCalc(), 0);
    ASSERT_EQ(e.GetResultCount(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(e.FindResult(i)->m_id, i);
        EXPECT_EQ(e.FindResult(i)->m_values[0], i + 1.0);
        EXPECT_EQ(values[i], i + 1.0);
    }
    EXPECT_EQ(Progress().back(), 99);  // 9 * (100 / 9)
    EXPECT_EQ(std::string(e.FindResult(4)->GetParamText()), "(5)");
}

TEST_F(Engine, AStopInsideACombinationFailsTheRun)
{
    OptimiseN();
    Signals(a, 20, {1});
    Use({&a});
    int stops = 0, starts = 0;
    host.onNotice = [&](const Notice& n) {
        // Each of the nine combinations is worth 100 / 9 = 11 points, so 27 is two finished ones
        // plus 5 points of the third.
        if (n.code == CDC_EXCH_PROGRESS && n.value == 2 * 11 + 5) {  // inside the third
            stops += e.StopCalc();      // no waiting inside the worker's notification
            starts += e.StartCalc();
        }
    };
    ASSERT_EQ(e.StartCalc(), 0);
    // Also proves that the notice with 27 came; without it both counters would stay 0. StopCalc
    // gives 1 when there is a run to stop, and StartCalc gives 1 because one is already going.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(host.Codes(), (std::vector<WPARAM>{CDC_EXCH_STARTED, CDC_EXCH_FAILED}));
    EXPECT_EQ(host.notices.back().value, kExchStopped);
    // The two combinations already finished are dropped along with the broken one.
    EXPECT_EQ(e.GetResultCount(), 0);
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
}

TEST_F(Engine, AStopBetweenCombinationsKeepsTheFinishedOnes)
{
    OptimiseN();
    Signals(a, 20, {1});
    Use({&a});
    host.onNotice = [&](const Notice& n) {
        if (n.code == CDC_EXCH_PROGRESS && n.value == 22)  // the end of the second
            e.StopCalc();
    };
    ASSERT_EQ(e.StartCalc(), 0);
    // 22 falls on the border between two combinations, so unlike a stop at 27 this one ends the
    // run as done.
    EXPECT_EQ(host.Codes(), (std::vector<WPARAM>{CDC_EXCH_STARTED, CDC_EXCH_DONE}));
    EXPECT_EQ(e.GetResultCount(), 2);
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
    // A stop when nothing runs leaves the state alone.
    EXPECT_EQ(e.StopCalc(), 0);
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
}

TEST_F(Engine, FailureCodes)
{
    Signals(a, 10, {1});
    Use({&a});
    e.SetFormula(nullptr);
    ASSERT_EQ(e.StartCalc(), 0);
    // Without a formula the run fails before it is announced, so there is no started notice.
    EXPECT_EQ(host.Codes(), (std::vector<WPARAM>{CDC_EXCH_FAILED}));
    EXPECT_EQ(host.notices.back().value, kExchNoInput);

    // A parameter set for a formula without parameters.
    CExpression plain;
    plain.SetName("P");
    e.SetFormula(&plain);
    // The set is built from the fixture's formula and so has the entry N, which the plain formula
    // does not have.
    OptimiseN();
    // Cleared so that the checks below can only see what this run sends.
    host.notices.clear();
    host.log.clear();
    ASSERT_EQ(e.StartCalc(), 0);
    EXPECT_EQ(host.notices.back().code, CDC_EXCH_FAILED);
    EXPECT_EQ(host.notices.back().value, kExchParamError);
    EXPECT_EQ(e.GetResultCount(), 0);
    ASSERT_FALSE(host.log.empty());
    EXPECT_NE(host.log[0].find("参数优化错误"), std::string::npos);

    // Whole market without any stock answered.
    e.SetFormula(&formula);
    // Otherwise the set made for the previous step would still apply to this run.
    e.m_paramSet.Free();
    e.m_testRange.m_singleStock = 0;
    // A non-zero answer makes the host refuse the only stock in the list, so the whole market is
    // left without data.
    a.answer = 1;
    host.notices.clear();
    ASSERT_EQ(e.StartCalc(), 0);
    EXPECT_EQ(host.notices.back().value, kExchNoInput);
}

TEST_F(Engine, FailedRequestsAndMissingHostGiveEmptyRecords)
{
    Signals(a, 10, {1});
    Signals(b, 10, {1});
    b.answer = 3;
    Use({&a, &b});
    ASSERT_EQ(e.StartCalc(), 0);
    // A refused request still leaves a record, only without trades, and the other stock is
    // calculated as usual.
    ASSERT_NE(Record(b), nullptr);
    EXPECT_EQ(Record(b)->GetTradeCount(), 0);
    EXPECT_GT(Record(a)->GetTradeCount(), 0);

    host.present = false;
    host.notices.clear();
    ASSERT_EQ(e.StartCalc(), 0);
    // Without a host the run still ends as done, not as failed.
    EXPECT_EQ(host.notices.back().code, CDC_EXCH_DONE);
    ASSERT_NE(Record(a), nullptr);
    EXPECT_EQ(Record(a)->GetTradeCount(), 0);
    EXPECT_STREQ(Record(a)->m_name, "600000");  // no host name
}

TEST_F(Engine, HostAnswersAreCheckedInput)
{
    Signals(a, 10, {1});
    Use({&a});
    // Counts beyond the capacity, negative counts, no bars.
    host.onRequest = [&](CExchFormulaRequest* r) { r->m_seriesSet->m_series[1].count = -5; };
    e.m_moneyRule.m_days = 5;  // the host gives the latest 5
    ASSERT_EQ(e.StartCalc(), 0);
    EXPECT_EQ(Record(a)->m_bars, 5);
    EXPECT_EQ(Record(a)->m_signals, 0);  // the signal was at bar 1 of 10
    // A divisor of 0: a stock without data, reported.
    e.m_moneyRule.m_days = 100;
    host.onRequest = nullptr;
    // The stock is the first of its market, so Request answers the engine's question about the
    // divisor with this 0.
    a.divisor = 0;
    host.log.clear();
    ASSERT_EQ(e.StartCalc(), 0);
    EXPECT_EQ(Record(a)->GetTradeCount(), 0);
    EXPECT_FALSE(host.log.empty());
}

TEST_F(Engine, SingleStockRules)
{
    // Too little cash for 100 shares: nothing bought, no position.
    e.m_testRange.m_capital = 900;
    Signals(a, 10, {1, 3});
    Use({&a});
    ASSERT_EQ(e.StartCalc(), 0);
    EXPECT_EQ(Record(a)->GetTradeCount(), 0);
    // 900 buys only 90 shares at 10, below one hundred. The signals are counted even though
    // neither leads to a trade.
    EXPECT_EQ(Record(a)->m_signals, 2);
    // The target-period close 20 bars after the buy.
    e.m_testRange.m_capital = 100000;
    e.m_closeRule.m_targetOn = 1;
    e.m_closeRule.m_targetBars = 20;
    // The buy on bar 2 and 20 bars more lead to bar 22. Thirty bars leave room for that sale
    // before the forced close on the last bar, so the type shows which rule sold.
    Signals(a, 30, {2});
    ASSERT_EQ(e.StartCalc(), 0);
    CExchStockResult* r = Record(a);
    ASSERT_EQ(r->GetTradeCount(), 2);
    EXPECT_EQ(+r->GetTrade(1)->m_type, kTradeTarget);
    EXPECT_EQ(+r->GetTrade(1)->m_date, a.bars[22].date);
    EXPECT_EQ(r->m_signalEvents, 2);  // the buy and the sale signal
    // Repeat signals: ignored within the bars set.
    e.m_closeRule.m_targetOn = 0;
    e.m_moneyRule.m_moneyMode = kMoneyFixedShares;
    e.m_moneyRule.m_moneyValue = 100;
    e.m_moneyRule.m_repeatMode = kRepeatSame;
    e.m_moneyRule.m_ignoreRepeats = 1;
    e.m_moneyRule.m_ignoreBars = 3;
    Signals(a, 10, {1, 2, 3, 4});
    ASSERT_EQ(e.StartCalc(), 0);
    r = Record(a);
    int buys = 0;
    // The trades also hold the sale at the end, so only the buys are added up.
    for (int i = 0; i < r->GetTradeCount(); ++i)
        buys += r->GetTrade(i)->IsBuy();
    EXPECT_EQ(buys, 3);  // not the second signal: 2 of 3 ignored bars
}

TEST_F(Engine, WholeMarketWalksByDateWithOneCash)
{
    e.m_testRange.m_singleStock = 0;
    e.m_testRange.m_capital = 20000;
    e.SetSettingBlock(&e.m_testRange);
    // a trades on days 0..9, b only on days 5..9 (its bar 0 is day 5).
    Signals(a, 10, {1});
    Signals(b, 5, {0}, 10.0);
    // Dates b's five bars from 20200107 to 20200111, the same days as a's bars 5 to 9. SetCloses
    // touches the bars only, so the signals set just before stay.
    b.SetCloses(std::vector<double>(5, 10.0), 20200107);
    Use({&a, &b});
    ASSERT_EQ(e.StartCalc(), 0);
    CExchStockResult* ra = Record(a);
    CExchStockResult* rb = Record(b);
    ASSERT_EQ(ra->GetTradeCount(), 2);
    ASSERT_EQ(rb->GetTradeCount(), 2);
    EXPECT_EQ(+ra->GetTrade(0)->m_date, a.bars[1].date);
    EXPECT_EQ(+rb->GetTrade(0)->m_date, b.bars[0].date);
    // All the cash divided by the two stocks of the list: a buys 1993 / 2
    // shares, b the same share of what is left (10968.5 * 0.9965 / 10 / 2).
    EXPECT_EQ(+ra->GetTrade(0)->m_volume, 900);
    // The first stock's 996 shares are cut to 900, which cost 9000 plus 31.5 and leave 10968.5.
    // The second stock's share of that is 546, cut to 500.
    EXPECT_EQ(+rb->GetTrade(0)->m_volume, 500);
    EXPECT_EQ(+ra->GetTrade(1)->m_type, kTradeForced);
    EXPECT_EQ(+ra->GetTrade(1)->m_date, a.bars[9].date);
    EXPECT_EQ(+rb->GetTrade(1)->m_date, b.bars[4].date);
    EXPECT_EQ(e.m_held.GetCount(), 0);
    // The price never moves, so two round trips lose only their costs. A lower bound is enough and
    // does not tie the test to the exact rates.
    EXPECT_GT(ExchCash, 19000);
}

TEST_F(Engine, WholeMarketLimitsTheStocksHeldAndBought)
{
    e.m_testRange.m_singleStock = 0;
    // Both a and b signal on bar 2, and a comes first in the list and takes the only place. It is
    // held to the end, so c finds no room on bar 4 either.
    e.m_testRange.m_maxHeld = 1;
    e.m_moneyRule.m_moneyMode = kMoneyFixedShares;
    e.m_moneyRule.m_moneyValue = 300;  // 100 shares each: the buy limit is 3
    Signals(a, 10, {2});
    Signals(b, 10, {2});
    Signals(c, 10, {4});
    Use({&a, &b, &c});
    ASSERT_EQ(e.StartCalc(), 0);
    EXPECT_EQ(Record(a)->GetTradeCount(), 2);
    EXPECT_EQ(Record(b)->GetTradeCount(), 0);  // one held at most
    EXPECT_EQ(Record(c)->GetTradeCount(), 0);
    EXPECT_EQ(Record(b)->m_signals, 1);

    // Raised so that the number of stocks held can no longer be what stops a buy.
    e.m_testRange.m_maxHeld = 30;
    e.m_testRange.m_buyAll = 0;
    // The limit counts per bar: on bar 2 a uses it up before b, and on bar 4 it is free again for
    // c.
    e.m_testRange.m_maxBuyPerBar = 1;
    ASSERT_EQ(e.StartCalc(), 0);
    EXPECT_EQ(Record(a)->GetTradeCount(), 2);
    EXPECT_EQ(Record(b)->GetTradeCount(), 0);  // one buy a bar
    EXPECT_EQ(Record(c)->GetTradeCount(), 2);
}

TEST_F(Engine, ResultFileIsWrittenOnlyWithAResult)
{
    std::string path = std::string(::testing::TempDir()) + "exch_result_test.exh";
    // A file left by an earlier run would make the check below fail, which expects that nothing
    // was written.
    std::remove(path.c_str());
    EXPECT_EQ(e.WriteResultFile(path.c_str()), 1);
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(f, nullptr);
    if (f)
        std::fclose(f);
    Signals(a, 10, {1});
    Use({&a});
    ASSERT_EQ(e.StartCalc(), 0);
    // The host's answer path is still empty here, which the fake dialog reports as cancelled; this
    // check must come before the path is set.
    EXPECT_EQ(e.SaveResult(nullptr), 1);  // no file chosen
    host.resultPath = path;
    ASSERT_EQ(e.SaveResult(nullptr), 0);
    f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    // Header, blocks, 288-byte blocks of the summary and one stock, one
    // stock record with two trades, the parameter set.
    EXPECT_GT(size, 2 * 288 + 2 * 30);
    std::remove(path.c_str());
}

}  // namespace
