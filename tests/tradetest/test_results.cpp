// Statistics per stock and over all stocks, and the result queries.
#include <gtest/gtest.h>

#include "ExchTestSupport.h"

namespace {

// The values go into CExchTrade by position, in the order type, date, price, volume, profit, held
// bars, so a change to its member order must be repeated here. Profit and holding time are given
// by the tests and not worked out from the prices.
CExchTrade Trade(int16_t type, double price, int volume, double profit, int held = 0, int date = 20200102)
{
    return CExchTrade{type, date, price, volume, profit, held};
}

std::unique_ptr<CExchStockResult> Record(std::initializer_list<CExchTrade> trades, int bars = 0)
{
    FakeStock s("600000");
    auto r = std::make_unique<CExchStockResult>(s.Key(), "600000", 100000.0);
    // AddTrade returns the slot of the new trade, which is then overwritten whole. The list order
    // becomes the trade order, and a sale is expected right after its buy.
    for (const CExchTrade& t : trades)
        *r->AddTrade() = t;
    r->m_bars = bars;
    return r;
}

class Stats : public ::testing::Test {
protected:
    // The capital and the forced-close switch are globals shared by the tests, so they are set
    // again before each one. They come after Reset so that these values are the ones in force.
    void SetUp() override
    {
        FakeHost::Reset();
        ExchInitialCapital = 100000;
        ExchCountForcedClose = 1;
    }
};

TEST_F(Stats, TwoRoundTrips)
{
    auto r = Record({Trade(kTradeBuy, 10.0, 1000, 0), Trade(kTradeFormula, 11.0, 1000, 980.0, 4),
                     Trade(kTradeBuy, 11.0, 1000, 0), Trade(kTradeFormula, 10.5, 1000, -560.0, 2)});
    // MakeStockBlock hands over a new block that the caller must free, hence the unique_ptr.
    std::unique_ptr<CExchStatBlock> b(CExchStatistics::MakeStockBlock(*r));
    EXPECT_EQ(b->m_trades, 2);
    EXPECT_EQ(b->m_wins, 1);
    EXPECT_EQ(b->m_losses, 1);
    EXPECT_DOUBLE_EQ(b->m_winRate, 50.0);
    EXPECT_DOUBLE_EQ(b->m_totalGain, 980.0);
    EXPECT_DOUBLE_EQ(b->m_totalLoss, -560.0);
    EXPECT_DOUBLE_EQ(b->m_netProfit, 420.0);
    // The larger of the two buys counts, 1000 shares at 11.0, which is 11 % of the capital. The
    // same 11000 plus the fee is the base of the net profit rate below.
    EXPECT_DOUBLE_EQ(b->m_largestPosition, 11000.0 / 100000 * 100);
    EXPECT_DOUBLE_EQ(b->m_effectiveInvestment, 11000.0 * (1 + ExchFeeRate));
    EXPECT_DOUBLE_EQ(b->m_netProfitRate, 420.0 / (11000.0 * (1 + ExchFeeRate)) * 100);
    EXPECT_DOUBLE_EQ(b->m_meanHoldingSize, 1000.0);
    // Holding times come from the sales alone: (4 + 2) / 2 = 3. The buys carry 0 and must not pull
    // the mean down.
    EXPECT_DOUBLE_EQ(b->m_meanHolding, 3.0);
    EXPECT_DOUBLE_EQ(b->m_meanHoldingWins, 4.0);
    EXPECT_DOUBLE_EQ(b->m_meanHoldingLosses, 2.0);
    // Turnover adds both sides of both round trips, 42500, and the fee is charged on that sum.
    EXPECT_DOUBLE_EQ(b->m_turnover, 10000 + 11000 + 11000 + 10500);
    EXPECT_DOUBLE_EQ(b->m_fees, ExchFeeRate * (10000 + 11000 + 11000 + 10500));
    EXPECT_DOUBLE_EQ(b->m_largestGain, 980.0);
    EXPECT_DOUBLE_EQ(b->m_largestLoss, -560.0);
    // The mean is taken over the buys: 10000 and 11000 average 10500, or 10.5 % of the capital.
    EXPECT_DOUBLE_EQ(b->m_meanPosition, 21000.0 / 100000 / 2 * 100);
}

// Checks the longest unbroken run, not the total: profits 1, 1, -1, 1 hold three wins but a run of
// two. The buys between the sales must not break a run, and a record without trades gives 0 for
// both.
TEST_F(Stats, RunsOfWinsAndLosses)
{
    struct Case {
        std::vector<double> profits;
        int wins, losses;
    } cases[] = {
        {{1, 1, -1, 1}, 2, 1},
        {{-1, -1, -1, 1}, 1, 3},
        {{1}, 1, 0},
        {{-1, 1, 1, 1}, 3, 1},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        FakeStock s("600000");
        CExchStockResult r(s.Key(), "x", 0);
        for (double p : c.profits) {
            *r.AddTrade() = Trade(kTradeBuy, 1, 100, 0);
            *r.AddTrade() = Trade(kTradeFormula, 1, 100, p);
        }
        std::unique_ptr<CExchStatBlock> b(CExchStatistics::MakeStockBlock(r));
        EXPECT_EQ(b->m_mostWinsInRow, c.wins);
        EXPECT_EQ(b->m_mostLossesInRow, c.losses);
    }
}

// With the switch at 0, the forced sale and the buy it closes both drop out of the trade count,
// gain and position figures. Otherwise the buy at 20.0 would raise the largest position to 20 %.
// Turnover still includes both and comes to 71000.
TEST_F(Stats, ExcludedForcedCloseCountsOnlyInTurnover)
{
    ExchCountForcedClose = 0;
    auto r = Record({Trade(kTradeBuy, 10.0, 1000, 0), Trade(kTradeFormula, 11.0, 1000, 980.0),
                     Trade(kTradeBuy, 20.0, 1000, 0), Trade(kTradeForced, 30.0, 1000, 9000.0)});
    std::unique_ptr<CExchStatBlock> b(CExchStatistics::MakeStockBlock(*r));
    EXPECT_EQ(b->m_trades, 1);
    EXPECT_DOUBLE_EQ(b->m_totalGain, 980.0);
    EXPECT_DOUBLE_EQ(b->m_largestPosition, 10.0);  // 10000 of 100000
    EXPECT_DOUBLE_EQ(b->m_meanPosition, 10.0);
    EXPECT_DOUBLE_EQ(b->m_turnover, 10000 + 11000 + 20000 + 30000);
    ExchCountForcedClose = 1;
    // The switch is read when the block is made, so the same record now yields the second round
    // trip too: 980 + 9000 = 9980.
    std::unique_ptr<CExchStatBlock> c(CExchStatistics::MakeStockBlock(*r));
    EXPECT_EQ(c->m_trades, 2);
    EXPECT_DOUBLE_EQ(c->m_totalGain, 9980.0);
}

// A year is 250 bars here, so 500 bars make two years and one round trip gives 0.5 a year. A count
// of 0 bars is taken as one year, which keeps the division defined.
TEST_F(Stats, YearsFromBars)
{
    auto r = Record({Trade(kTradeBuy, 10.0, 100, 0), Trade(kTradeFormula, 10.0, 100, 10.0)}, 500);
    std::unique_ptr<CExchStatBlock> b(CExchStatistics::MakeStockBlock(*r));
    EXPECT_DOUBLE_EQ(b->m_tradesPerYear, 0.5);  // 2 years
    r->m_bars = 0;
    std::unique_ptr<CExchStatBlock> c(CExchStatistics::MakeStockBlock(*r));
    EXPECT_DOUBLE_EQ(c->m_tradesPerYear, 1.0);  // 1 year
}

// Rates must come out as 0 rather than as a division by zero trades. The hold return needs no
// trades, only the first and last price: (12 - 10) / 10 = 20 %.
TEST_F(Stats, AStockWithoutTradesIsAllZeroButItsFrame)
{
    auto r = Record({}, 100);
    r->m_firstPrice = 10;
    r->m_lastPrice = 12;
    std::unique_ptr<CExchStatBlock> b(CExchStatistics::MakeStockBlock(*r));
    EXPECT_EQ(b->m_trades, 0);
    EXPECT_EQ(b->m_netProfitRate, 0.0);
    EXPECT_EQ(b->m_winRate, 0.0);
    EXPECT_DOUBLE_EQ(b->m_totalInvestment, 100000);
    EXPECT_DOUBLE_EQ(b->m_holdReturn, 20.0);
    EXPECT_EQ(b->m_barsTested, 100);
}

TEST_F(Stats, SummaryMeansRatesAndSumsAmounts)
{
    CExchStatistics stats;
    for (double rate : {10.0, 30.0}) {
        auto* b = new CExchStatBlock;
        // Clear has to come before the assignments, or it would wipe them.
        b->Clear();
        std::memcpy(b->m_code.m_code, "600000", 6);
        b->m_netProfitRate = rate;
        b->m_netProfit = rate * 100;
        b->m_trades = 2;
        b->m_winRate = rate;
        b->m_barsTested = 5;
        b->m_effectiveInvestment = 1000;
        // The second block, with rate 30, both starts earlier and ends later, so the summary must
        // span 20200101 to 20201201.
        b->m_startDate = rate > 20 ? 20200101 : 20200301;
        b->m_endDate = rate > 20 ? 20201201 : 20201101;
        b->m_largestLoss = -rate;
        stats.Add(b);
    }
    stats.Finish(1);
    const CExchStatBlock& s = stats.m_summary;
    EXPECT_EQ(s.m_stockCount, 2);
    EXPECT_TRUE(s.IsSummary());
    // Rates are averaged, (10 + 30) / 2 = 20, while amounts and trade counts are added, 1000 +
    // 3000 = 4000. Bars tested stay at 5 instead of becoming 10.
    EXPECT_DOUBLE_EQ(s.m_netProfitRate, 20.0);
    EXPECT_DOUBLE_EQ(s.m_netProfit, 4000.0);
    EXPECT_EQ(s.m_trades, 4);
    EXPECT_DOUBLE_EQ(s.m_winRate, 20.0);  // weighted by trades
    EXPECT_EQ(s.m_barsTested, 5);
    EXPECT_DOUBLE_EQ(s.m_effectiveInvestment, 2000.0);
    EXPECT_EQ(s.m_startDate, 20200101);
    EXPECT_EQ(s.m_endDate, 20201201);
    EXPECT_DOUBLE_EQ(s.m_largestLoss, -30.0);
    // A second Finish works from the same blocks and replaces the earlier 2000 rather than adding
    // to it.
    stats.Finish(0);  // whole market: the mean effective investment
    EXPECT_DOUBLE_EQ(stats.m_summary.m_effectiveInvestment, 1000.0);
}

TEST_F(Stats, BestResultIsTheFirstOfTheGreatest)
{
    FakeHost host;
    CExchCalcMain e;
    CExpression f;
    f.SetName("T");
    e.SetFormula(&f);
    EXPECT_EQ(e.GetBestResult(1), nullptr);
    for (double rate : {5.0, 7.0, 7.0}) {
        CExchResult* r = e.NewResult(-1);
        ASSERT_NE(r, nullptr);
        // The lookups below go by id, so the id is set to the position in the list: rates 5, 7, 7
        // get ids 0, 1, 2.
        r->m_id = e.GetResultCount() - 1;
        r->m_stats.m_summary.m_netProfitRate = rate;
    }
    ASSERT_NE(e.GetBestResult(1), nullptr);
    EXPECT_EQ(e.GetBestResult(1)->m_id, 1);
    EXPECT_EQ(e.GetBestResult(0)->m_id, 2);  // by id
    EXPECT_EQ(e.CompareResults(1, 2, 1), 0);
    EXPECT_EQ(e.CompareResults(0, 1, 1), -1);
    // An id that does not exist compares as the greater one on either side: 1 when it comes first,
    // -1 when it comes second.
    EXPECT_EQ(e.CompareResults(9, 1, 1), 1);
    EXPECT_EQ(e.CompareResults(1, 9, 1), -1);
    // The id -1 stands for the newest result.
    EXPECT_EQ(e.FindResult(-1)->m_id, 2);
    for (int i = 0; i < 3; ++i)
        e.FindResult(i)->m_stats.m_summary.m_netProfitRate = -2000000;
    // Results exist, but a rate this low does not qualify as best, so callers must expect null
    // from a filled list too.
    EXPECT_EQ(e.GetBestResult(1), nullptr);
}

// Types 1 and 8 share one text, and values without a text of their own, such as 2 and 0, fall back
// to the last one.
TEST(ExchTrade, TypeTexts)
{
    struct Case {
        int16_t type;
        const char* text;
    } cases[] = {{100, "买入"}, {1, "平仓"}, {8, "平仓"}, {3, "卖出"}, {4, "止损"},
                 {5, "止赢"}, {6, "回落"}, {7, "横盘"}, {2, "其它"}, {0, "其它"}};
    for (const Case& c : cases) {
        CExchTrade t{};
        t.m_type = c.type;
        EXPECT_STREQ(t.GetTypeText(), c.text) << c.type;
    }
}

}  // namespace
