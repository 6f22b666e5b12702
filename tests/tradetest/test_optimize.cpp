// The trading-system selection's batch through the fake host (the inline
// worker runs each formula inside its start): best per criterion, first of
// equal combinations, stops between and inside a run, failed runs, the
// batch's lines and period; its progress and the test stock list's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <utility>

#include "ExchTestSupport.h"
#include "tradetest/ExchOptimize.h"

namespace {

// Checks the batch that runs several formulas one after another and keeps the best combination of
// each, together with the helpers for its progress, buy condition and stock list. In the Batch
// fixture StartBatch runs the first checked formula to its end inside the call, and the start of
// the next one is posted to the view as an index and a serial. Drain hands these to
// OnRunNextPosted until none is left. Engine notices reach the batch through calc.OnNotify, after
// the test's own hook. The batch state, the calculation lock and the stored dates are globals, so
// a test must not rely on what an earlier one left.
TEST(ExchOptimizePure, BatchProgress)
{
    struct Case {
        int finished;
        // One formula's share of the 100 percent. The expected values follow finished * step +
        // step * percent / 100, truncated and held within 0 to 100: two finished at 33.33 and half
        // of the third give 66.67 + 16.67 = 83. The percent is held to its range first, so 250
        // counts as 100 and gives 25.
        double step;
        int percent;
        int expected;
    } cases[] = {
        {0, 25.0, 0, 0},       {0, 25.0, 50, 12},  // 12.5 truncated
        {1, 25.0, 0, 25},      {1, 25.0, 100, 50},  {3, 100.0 / 3, 100, 100},
        {2, 100.0 / 3, 50, 83}, {0, 100.0, 99, 99}, {1, 100.0, 30, 100},  // never beyond 100
        {0, 25.0, 250, 25},    {0, 25.0, -5, 0},    {0, 0.0, 50, 0},     {-1, 25.0, 50, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExchBatchProgress(c.finished, c.step, c.percent), c.expected)
            << c.finished << " " << c.step << " " << c.percent;
}

// Type 4 replaces the line and the first value by its own pair and empties the second value. Types
// 8 and 2 change the operator alone, and type 1 leaves the condition as it was set.
TEST(ExchOptimizePure, FormulaConditionByType)
{
    struct Case {
        BYTE type;
        BYTE op;
        const char *line, *value1, *value2;
    } cases[] = {
        {4, kExchBuySystem, "ENTERLONG", "EXITLONG", ""},
        {8, kExchBuyColour, "MA1", "MA2", "7"},
        {2, kExchBuyCondition, "MA1", "MA2", "7"},
        {1, 4, "MA1", "MA2", "7"},
    };
    for (const Case& c : cases) {
        CExchMoneyRule rule;
        rule.m_buyLine = "MA1";
        rule.m_buyCompare.m_nOperator = 4;
        rule.m_buyCompare.m_strValue1.Set(CString("MA2"));
        rule.m_buyCompare.m_strValue2.Set(CString("7"));
        rule.m_moneyMode = kMoneyPercent;
        alignas(8) CExpression f;
        f.SetType(c.type);
        ExchUseFormulaCondition(rule, &f);
        // The plus turns the BYTE into an int, so that a failure prints a number and not a
        // character.
        EXPECT_EQ(rule.m_buyCompare.m_nOperator, c.op) << +c.type;
        EXPECT_STREQ(rule.m_buyLine, c.line) << +c.type;
        EXPECT_STREQ(rule.m_buyCompare.m_strValue1.Get(), c.value1) << +c.type;
        EXPECT_STREQ(rule.m_buyCompare.m_strValue2.Get(), c.value2) << +c.type;
        EXPECT_EQ(rule.m_moneyMode, kMoneyPercent);  // the rest of the rule stays
    }
}

// Stock records as the host's: code at 6, name at 12 (16 bytes, not
// necessarily ended).
struct Stock {
    // Zero filling ends a name shorter than its 16 bytes. The code has no such end: its six bytes
    // run straight into the name.
    BYTE info[52] = {0};
    Stock(const char* code, uint16_t market, const char* name)
    {
        // The market takes bytes 4 and 5, directly before the code.
        std::memcpy(info + 4, &market, 2);
        std::memcpy(info + 6, code, 6);
        std::memcpy(info + 12, name, std::strlen(name) < 16 ? std::strlen(name) : 16);
    }
};

TEST(ExchStockListRows, FixedRowDuplicatesAndRemoval)
{
    Stock fixed("600000", 0x1101, "固定"), s1("000001", 0x1201, "一"), s2("000002", 0x1201, "二"),
        s3("000003", 0x1201, "三"), other("600000", 0x1201, "另一市场");
    CPtrArray given;
    given.Add(s1.info);
    given.Add(s2.info);
    given.Add(s3.info);

    struct Case {
        bool withFixed;
        // With a fixed stock row 0 is that stock and the further ones start at row 1, so row 2
        // means s2; without it row 2 means s3. Row 4 is one past the last of four rows.
        int row;
        CExchStockList::RemoveResult result;
        std::vector<void*> left;
    } cases[] = {
        {true, 2, CExchStockList::kRemoved, {s1.info, s3.info}},   // the second further stock
        {false, 2, CExchStockList::kRemoved, {s1.info, s2.info}},  // the third
        {true, 0, CExchStockList::kFixedRow, {s1.info, s2.info, s3.info}},
        {false, 0, CExchStockList::kRemoved, {s2.info, s3.info}},
        {true, -1, CExchStockList::kNoSelection, {s1.info, s2.info, s3.info}},
        {true, 4, CExchStockList::kNoSelection, {s1.info, s2.info, s3.info}},
    };
    for (const Case& c : cases) {
        CExchStockList list;
        list.Set(c.withFixed ? fixed.info : nullptr, given);
        EXPECT_EQ(list.GetRowCount(), c.withFixed ? 4 : 3);
        EXPECT_EQ(list.RemoveRow(c.row), c.result) << c.withFixed << " " << c.row;
        CPtrArray out;
        out.Add(fixed.info);  // emptied first
        // Get gives back the further stocks without the fixed one, so the expected lists leave it
        // out even where row 0 shows it.
        list.Get(out);
        // Must hold before the loop, which indexes out by the expected count.
        ASSERT_EQ(out.GetSize(), static_cast<INT_PTR>(c.left.size())) << c.withFixed << " " << c.row;
        for (size_t i = 0; i < c.left.size(); ++i)
            EXPECT_EQ(out[static_cast<INT_PTR>(i)], c.left[i]);
    }

    CExchStockList list;
    list.Set(fixed.info, given);
    EXPECT_EQ(list.GetRowStock(0), fixed.info);
    EXPECT_EQ(list.GetRowStock(1), s1.info);
    // The code decides, whatever the market.
    EXPECT_EQ(list.Add(other.info), CExchStockList::kDuplicate);
    EXPECT_EQ(list.Add(s2.info), CExchStockList::kDuplicate);
    EXPECT_EQ(list.Add(nullptr), CExchStockList::kNoStock);
    Stock s4("000004", 0x1201, "四");
    EXPECT_EQ(list.Add(s4.info), CExchStockList::kAdded);
    // A new stock goes to the end: the fixed one and three further ones fill rows 0 to 3.
    EXPECT_EQ(list.GetRowStock(4), s4.info);
    EXPECT_EQ(list.GetRowCount(), 5);

    // A name that fills its 16 bytes is read within them.
    Stock longName("000005", 0x1201, "ABCDEFGHIJKLMNOPQRS");
    // Byte 28 is the first after the name (12 + 16). Left at zero it would end the text by itself
    // and hide a read past the field; with the X such a read would show as a 17th letter.
    longName.info[28] = 'X';
    EXPECT_STREQ(ExchStockName(longName.info), "ABCDEFGHIJKLMNOP");
    EXPECT_STREQ(ExchStockCode(longName.info), "000005");
    EXPECT_STREQ(ExchStockName(nullptr), "");
}

// The batch's view: rows shown, the progress and the posted starts.
struct View : CExchOptimizeView {
    std::vector<std::pair<CExpression*, int>> rows;
    std::vector<int> progress;
    // Stands in for a message queue: a post returns at once and the start is carried out later by
    // Drain, not inside the run that asked for it.
    std::deque<std::pair<int, int>> posted;
    void ShowRow(CExpression* f, int row) override { rows.emplace_back(f, row); }
    void SetProgress(int percent) override { progress.push_back(percent); }
    void PostRunNext(int index, int serial) override { posted.emplace_back(index, serial); }
};

// Three formulas with three combinations each, over one stock of 20 bars. The trades function
// decides how many round trips a combination makes, and so which one wins.
class Batch : public ::testing::Test {
protected:
    FakeHost host;
    CExchOptimizeCalc calc;
    View view;
    // The packed formula object keeps its strings aligned only where it
    // starts aligned.
    alignas(8) CExpression fa;
    alignas(8) CExpression fb;
    alignas(8) CExpression fc;
    FakeStock stock{"600000"};
    // Trades per formula and parameter value (N = 1 to 3).
    std::function<int(const CExpression*, double)> trades = [](const CExpression*, double) { return 1; };
    std::function<void(const Notice&)> onNotice;
    // Copies, because the tests look at the requests after the runs have ended.
    std::vector<CExchFormulaRequest> requests;

    void SetUp() override
    {
        FakeHost::Reset();
        ExchBatchState = kBatchIdle;
        host.Attach(calc);
        calc.m_view = &view;
        // With these five close rules off, a position closes on the EXITLONG bar, so the number of
        // trades is the one the trades function asked for.
        calc.m_closeRule.m_targetOn = 0;
        calc.m_closeRule.m_stopLossOn = 0;
        calc.m_closeRule.m_takeProfitOn = 0;
        calc.m_closeRule.m_fallBackOn = 0;
        calc.m_closeRule.m_sidewaysOn = 0;
        CExchTestRange range;
        range.m_capital = 100000;
        calc.SetSettingBlock(&range);
        ExchCountForcedClose = 1;
        host.stocks = {&stock};
        stock.SetCloses(std::vector<double>(20, 10.0));
        Make(fa, "SYSA");
        Make(fb, "SYSB");
        Make(fc, "SYSC");
        CPtrArray all;
        all.Add(&fa);
        all.Add(&fb);
        all.Add(&fc);
        // The loading order fixes the rows: fa is 0, fb is 1, fc is 2.
        calc.LoadFormulas(all);
        calc.m_fixedStock = stock.info;
        ASSERT_TRUE(calc.SetBatchPeriod(6, false, 20200101, 20201231));
        host.onRequest = [this](CExchFormulaRequest* r) {
            requests.push_back(*r);
            // The value of N in the combination being run, read from the formula at the moment of
            // the request.
            const double n = static_cast<CValue*>(r->m_formula->GetParamMap()->GetOrderAt(0))->GetValue(nullptr);
            // k round trips: ENTERLONG on bar 2i, EXITLONG on bar 2i + 1.
            const int k = trades(r->m_formula, n);
            // The same stock answers every combination, so the signals of the one before must be
            // wiped first.
            stock.series[0].assign(20, 0.0);
            stock.series[1].assign(20, 0.0);
            // For k = 2 the entries are on bars 0 and 2 and the exits on bars 1 and 3. The 20 bars
            // hold at most 10 round trips.
            for (int i = 0; i < k; ++i) {
                stock.series[0][2 * i] = 1.0;
                stock.series[1][2 * i + 1] = 1.0;
            }
        };
        host.onNotice = [this](const Notice& n) {
            // The test's hook comes first, so that what it does to the lock or the state is in
            // place before the batch reacts to the notice.
            if (onNotice)
                onNotice(n);
            calc.OnNotify(n.code, n.value);
        };
    }
    void TearDown() override
    {
        // The handler captures the fixture, so it is taken out before the fixture goes.
        host.onRequest = nullptr;
        ExchBatchState = kBatchIdle;
    }
    static void Make(CExpression& f, const char* name)
    {
        f.SetName(name);
        // Type 4 makes the runs use the ENTERLONG and EXITLONG lines, which the request handler
        // fills as series 0 and 1.
        f.SetType(4);
        auto* n = new CNumericValue;
        n->SetValue(2);
        // From 1 to 3 in steps of 1: combinations 0, 1 and 2 stand for N = 1, 2 and 3.
        n->SetMin(1);
        n->SetMax(3);
        n->SetStep(1);
        f.AddParameter("N", n);
    }
    void Check(std::initializer_list<CExpression*> formulas)
    {
        calc.m_runFormulas.RemoveAll();
        for (CExpression* f : formulas)
            calc.m_runFormulas.Add(f);
    }
    // Runs the posted starts until none is left (each formula's run ends
    // inside its start).
    void Drain()
    {
        // The guard ends the loop should a fault make the batch post without end.
        for (int guard = 0; guard < 100 && !view.posted.empty(); ++guard) {
            // Copied and removed before the call, because the run started there can post the next
            // entry into the same queue.
            const auto next = view.posted.front();
            view.posted.pop_front();
            calc.OnRunNextPosted(next.first, next.second);
        }
    }
    std::vector<WPARAM> Codes() const { return host.Codes(); }
    double Best(CExpression& f, int criterion)
    {
        CExchResult* r = calc.GetStoredBest(&f);
        // -1 cannot be mistaken for a number of trades, so a missing result fails the comparison.
        return r ? r->GetValue(criterion) : -1;
    }
};

TEST_F(Batch, EachFormulaKeepsItsBestCombinationAndTheBatchEnds)
{
    // SYSA: most trades with N = 3; SYSB: every combination alike; SYSC: N = 2.
    trades = [this](const CExpression* f, double n) {
        if (f == &fa)
            return static_cast<int>(n);
        if (f == &fb)
            return 2;
        return n == 2 ? 4 : 1;
    };
    Check({&fa, &fb, &fc});
    calc.m_criterion = 4;  // 交易数
    ASSERT_EQ(calc.StartBatch(), 0);
    Drain();
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{CDC_OPT_BATCH_START, CDC_EXCH_STARTED, CDC_EXCH_DONE, CDC_EXCH_STARTED,
                                            CDC_EXCH_DONE, CDC_EXCH_STARTED, CDC_EXCH_DONE, CDC_OPT_BATCH_DONE}));
    ASSERT_NE(calc.GetStoredBest(&fa), nullptr);
    // Ids count from 0, so N = 3 is combination 2.
    EXPECT_EQ(calc.GetStoredBest(&fa)->m_id, 2);
    EXPECT_EQ(calc.GetStoredBest(&fa)->m_values[0], 3.0);
    EXPECT_EQ(Best(fa, 4), 3.0);
    EXPECT_EQ(calc.GetStoredBest(&fb)->m_id, 0);  // the first of equals
    EXPECT_EQ(calc.GetStoredBest(&fc)->m_id, 1);
    // The stored copy is whole: statistics and the stock's trades.
    ASSERT_EQ(calc.GetStoredBest(&fa)->m_stocks.GetCount(), 1);
    // Opening and closing count separately here: three round trips are six entries, while
    // criterion 4 counts them as 3.
    EXPECT_EQ(calc.GetStoredBest(&fa)->m_stocks.GetAt(0)->GetTradeCount(), 6);
    EXPECT_EQ(calc.GetResultCount(), 0);  // the runs' results are gone
    EXPECT_EQ(view.rows, (std::vector<std::pair<CExpression*, int>>{{&fa, 0}, {&fb, 1}, {&fc, 2}}));
    EXPECT_STREQ(ExchBestValueText(*calc.GetStoredBest(&fa), 4), "3.00");
    // Progress: never falling, one third per formula, 100 at the end.
    EXPECT_TRUE(std::is_sorted(view.progress.begin(), view.progress.end()));
    // Steps of 33.33 truncated: one finished formula shows 33, two show 66.
    EXPECT_NE(std::find(view.progress.begin(), view.progress.end(), 33), view.progress.end());
    EXPECT_NE(std::find(view.progress.begin(), view.progress.end(), 66), view.progress.end());
    EXPECT_EQ(view.progress.back(), 100);
    EXPECT_EQ(ExchBatchState, kBatchRunning);  // until the user presses 停止

    // Every run: the formula's own lines, day bars, the batch's period, the
    // stock list with the fixed stock last.
    ASSERT_EQ(requests.size(), 9u);
    for (const CExchFormulaRequest& r : requests) {
        EXPECT_STREQ(r.m_line0, "ENTERLONG");
        EXPECT_STREQ(r.m_line1, "EXITLONG");
        EXPECT_STREQ(r.m_line2, "");
        EXPECT_EQ(r.m_period, 6);
        EXPECT_EQ(r.m_startDate, 20200101);
        EXPECT_EQ(r.m_endDate, 20201231);
        // The distance between the two dates, not counting both ends: 2020 has 366 days, from its
        // first to its last are 365.
        EXPECT_EQ(r.m_days, 365);
        // The request points into the stock's own record, at the market and the code behind it,
        // and not at a copy.
        EXPECT_EQ(r.m_stock, reinterpret_cast<const StockCode*>(stock.info + 4));
    }
    EXPECT_EQ(calc.m_moneyRule.m_buyCompare.m_nOperator, kExchBuySystem);
    EXPECT_EQ(calc.m_stocks.GetSize(), 0);  // the fixed stock is not put into the list
}

TEST_F(Batch, ProfitRateRanksAndASecondBatchKeepsTheFirstValues)
{
    Check({&fa});
    calc.m_criterion = 1;
    ASSERT_EQ(calc.StartBatch(), 0);
    Drain();
    const CExchResult* first = calc.GetStoredBest(&fa);
    ASSERT_NE(first, nullptr);
    const double rate = first->GetValue(1);

    // Five trades instead of one: had the second batch replaced the stored result, the trade count
    // below would read 5.
    trades = [](const CExpression*, double) { return 5; };
    view.rows.clear();
    // Starts although the state is still kBatchRunning from the first batch, which a finished
    // batch leaves as it is.
    ASSERT_EQ(calc.StartBatch(), 0);
    Drain();
    // The same object, not merely equal values: a formula that already has a stored result keeps
    // it.
    EXPECT_EQ(calc.GetStoredBest(&fa), first);
    EXPECT_EQ(calc.GetStoredBest(&fa)->GetValue(1), rate);
    EXPECT_EQ(calc.GetStoredBest(&fa)->GetValue(4), 1.0);
    ASSERT_EQ(view.rows.size(), 1u);  // shown again, with the first values
}

TEST_F(Batch, NoCheckedFormulaEndsAtOnce)
{
    Check({});
    ASSERT_EQ(calc.StartBatch(), 0);
    // No start code is sent for an empty batch, just its end.
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{CDC_OPT_BATCH_DONE}));
    EXPECT_TRUE(view.posted.empty());
    // With no formula to share the 100 percent, the step stays whole and nothing is divided by
    // zero.
    EXPECT_EQ(calc.m_progressStep, 100.0);
}

TEST_F(Batch, StopsBetweenAndInsideARun)
{
    // Three combinations over one stock of 20 bars: 33 ends the first
    // combination, 42 lies inside the second.
    struct Case {
        const char* name;
        int stopAt;
        std::vector<CExpression*> run;
        // A stop between two combinations lets the run end normally with what it has finished, so
        // a best one is stored. A stop inside a combination fails the run and stores nothing.
        bool storesBest;
        // The batch counts as aborted while a checked formula is still waiting. After the last one
        // there is nothing left to abort, and it ends as done.
        WPARAM runEnd, batchEnd;
    } cases[] = {
        {"between", 33, {&fa, &fb}, true, CDC_EXCH_DONE, CDC_OPT_ABORTED},
        {"inside", 42, {&fa, &fb}, false, CDC_EXCH_FAILED, CDC_OPT_ABORTED},
        {"between, last formula", 33, {&fa}, true, CDC_EXCH_DONE, CDC_OPT_BATCH_DONE},
        {"inside, last formula", 42, {&fa}, false, CDC_EXCH_FAILED, CDC_OPT_BATCH_DONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& entry : {&fa, &fb}) {
            // Stored results outlast a batch, so they must go before the next case or its runs
            // would keep the old ones. The delete comes before RemoveKey, which drops the entry
            // the lookup needs.
            delete calc.GetStoredBest(entry);
            calc.m_bestResults.RemoveKey(entry->GetName());
        }
        host.notices.clear();
        // N = 3 would win a full run, so finding combination 0 stored shows that the stop took
        // effect after the first.
        trades = [](const CExpression*, double n) { return static_cast<int>(n); };
        calc.m_runFormulas.RemoveAll();
        for (CExpression* f : c.run)
            calc.m_runFormulas.Add(f);
        calc.m_criterion = 4;
        bool requested = false;
        // The user's click lands between the worker's notifications: the
        // engine's stop request first, the batch's stop once the run is over.
        onNotice = [&](const Notice& n) {
            if (!requested && n.code == CDC_EXCH_PROGRESS && n.value == c.stopAt) {
                requested = true;
                // Changes the state only from running to pending, so a lock in another state would
                // be left alone.
                ExchCalcLock.CompareAndSet(kCalcRunning, kCalcPending);
            }
        };
        ASSERT_EQ(calc.StartBatch(), 0);
        // The hook refers to locals of this pass, and Drain could still raise notices.
        onNotice = nullptr;
        ASSERT_TRUE(requested);
        EXPECT_EQ(calc.StopBatch(), 0);
        EXPECT_EQ(ExchBatchState, kBatchStopped);
        Drain();
        EXPECT_EQ(Codes(), (std::vector<WPARAM>{CDC_OPT_BATCH_START, CDC_EXCH_STARTED, c.runEnd, c.batchEnd}));
        for (const Notice& n : host.notices) {
            if (n.code == CDC_EXCH_FAILED) {
                EXPECT_EQ(n.value, kExchStopped);
            }
        }
        if (c.storesBest) {
            // Only the first combination was finished.
            ASSERT_NE(calc.GetStoredBest(&fa), nullptr);
            EXPECT_EQ(calc.GetStoredBest(&fa)->m_id, 0);
        } else {
            EXPECT_EQ(calc.GetStoredBest(&fa), nullptr);
        }
        EXPECT_EQ(calc.GetStoredBest(&fb), nullptr);
        EXPECT_EQ(calc.GetResultCount(), 0);
        // A waiting start finds the batch stopped, ends it as aborted and sets it idle. Without
        // one the state stays where StopBatch put it.
        EXPECT_EQ(ExchBatchState, c.batchEnd == CDC_OPT_ABORTED ? kBatchIdle : kBatchStopped);
        EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
        view.progress.clear();
    }
}

TEST_F(Batch, AFailedRunLeavesItsRowEmptyAndTheBatchGoesOn)
{
    // Whole market: a formula whose stocks the host answers for none fails (100).
    calc.m_testRange.m_singleStock = 0;
    // A copy of the fixture's handler: the new one calls it first, so that the signals are still
    // written, and then sets the stock's answer.
    auto request = host.onRequest;
    host.onRequest = [&](CExchFormulaRequest* r) {
        request(r);
        stock.answer = r->m_formula == &fa ? 1 : 0;
    };
    Check({&fa, &fb});
    ASSERT_EQ(calc.StartBatch(), 0);
    Drain();
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{CDC_OPT_BATCH_START, CDC_EXCH_STARTED, CDC_EXCH_FAILED, CDC_EXCH_STARTED,
                                            CDC_EXCH_DONE, CDC_OPT_BATCH_DONE}));
    EXPECT_EQ(calc.GetStoredBest(&fa), nullptr);
    EXPECT_NE(calc.GetStoredBest(&fb), nullptr);
    // The failed formula is never shown, and fb keeps row 1: rows follow the loaded list, not the
    // number of results shown.
    EXPECT_EQ(view.rows, (std::vector<std::pair<CExpression*, int>>{{&fb, 1}}));
    EXPECT_EQ(view.progress.back(), 100);
}

TEST_F(Batch, AStartOfAnEarlierBatchIsDropped)
{
    Check({&fa, &fb});
    ASSERT_EQ(calc.StartBatch(), 0);
    // fa has already run inside StartBatch; what waits is the start of fb.
    ASSERT_EQ(view.posted.size(), 1u);
    const auto stale = view.posted.front();
    // Emptied so that the old start comes by hand below and not through Drain.
    view.posted.clear();
    ASSERT_EQ(calc.StartBatch(), 0);  // a new batch before the old start came
    host.notices.clear();
    // Both batches wait at the same formula, so the index fits either; the serial is what marks
    // this start as old.
    calc.OnRunNextPosted(stale.first, stale.second);
    EXPECT_TRUE(host.notices.empty());
    Drain();
    // The notices were cleared after fa's second run, so just fb's run and the batch's end remain.
    EXPECT_EQ(Codes(), (std::vector<WPARAM>{CDC_EXCH_STARTED, CDC_EXCH_DONE, CDC_OPT_BATCH_DONE}));
}

TEST_F(Batch, PeriodAndDefaultStrategy)
{
    // The stored period stays with 本地全部数据; a period without a day is refused.
    ExchStartDate = 20190101;
    ExchEndDate = 20190601;
    // 1 January to 1 June 2019: 31 + 28 + 31 + 30 + 31 = 151 days.
    calc.m_moneyRule.m_days = 151;
    // With the flag set the given dates are not looked at: the same day twice is accepted here and
    // refused two calls later, where the flag is off.
    EXPECT_TRUE(calc.SetBatchPeriod(6, true, 20240101, 20240101));
    EXPECT_EQ(ExchStartDate, 20190101);
    EXPECT_EQ(calc.m_moneyRule.m_days, 151);
    EXPECT_FALSE(calc.SetBatchPeriod(6, false, 20240105, 20240105));
    EXPECT_FALSE(calc.SetBatchPeriod(6, false, 20240105, 20240101));
    // A refused period must leave the stored dates and the number of days untouched.
    EXPECT_EQ(ExchEndDate, 20190601);
    EXPECT_EQ(calc.m_moneyRule.m_days, 151);

    FakeStock other{"000002", 0x1201}, third{"000003", 0x1201};
    // Only its address counts, as the answer the host gives.
    BYTE hostDefault[52] = {0};
    struct Case {
        const char* name;
        void* fixed;
        std::vector<void*> list;
        bool hostPresent;
        void* expected;
    } cases[] = {
        {"kept", stock.info, {other.info}, true, stock.info},
        {"first of the list", nullptr, {other.info, third.info}, true, other.info},
        {"the host's", nullptr, {}, true, hostDefault},
        {"no host", nullptr, {}, false, nullptr},
    };
    for (const Case& c : cases) {
        calc.m_fixedStock = c.fixed;
        calc.m_stocks.RemoveAll();
        for (void* p : c.list)
            calc.m_stocks.Add(p);
        // The seam takes plain function pointers, which cannot capture, so the record reaches the
        // handler as the context.
        auto old = SetExchHostSeam(ExchHostSeam{
            hostDefault, [](void*) -> BOOL { return TRUE; },
            [](void* ctx, UINT code, LPARAM lParam) -> LRESULT {
                return code == CDC_GET_DEFAULT_TEST_STOCKS && lParam == 0 ? reinterpret_cast<LRESULT>(ctx) : 0;
            }});
        // The return value is dropped on purpose: old must go on holding the seam from before the
        // case, which is restored below.
        if (!c.hostPresent)
            SetExchHostSeam(ExchHostSeam{nullptr, [](void*) -> BOOL { return FALSE; }, nullptr});
        calc.UseDefaultStrategy();
        SetExchHostSeam(old);
        // The order of choice: a fixed stock already set, then the first of the list, then the
        // host's default, and null without a host.
        EXPECT_EQ(calc.m_fixedStock, c.expected) << c.name;
        // The list is emptied in every case, also where its first stock became the fixed one.
        EXPECT_EQ(calc.m_stocks.GetSize(), 0) << c.name;
    }
}

TEST_F(Batch, RowsAreFoundByFormulaOrByNameIgnoringCase)
{
    alignas(8) CExpression copy;
    // Another object with another spelling, so a match with row 1 can come from the name alone.
    copy.SetName("sysb");
    alignas(8) CExpression unknown;
    unknown.SetName("SYSX");
    EXPECT_EQ(calc.FindRow(&fc), 2);
    EXPECT_EQ(calc.FindRow(&copy), 1);
    EXPECT_EQ(calc.FindRow(&unknown), -1);
    EXPECT_EQ(calc.FindRow(nullptr), -1);
    CExchResult r;
    EXPECT_EQ(calc.StoreBest(nullptr, &r), 0);
    EXPECT_EQ(calc.StoreBest(&fa, nullptr), 0);
    // 1 means stored; 0 answers a null formula, a null result or a formula that already has one.
    EXPECT_EQ(calc.StoreBest(&fa, &r), 1);
    EXPECT_EQ(calc.StoreBest(&fa, &r), 0);  // kept for the dialog's life
}

}  // namespace
