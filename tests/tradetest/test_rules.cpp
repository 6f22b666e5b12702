// The trading rules on prepared bars and series.
#include <gtest/gtest.h>

#include "ExchTestSupport.h"

namespace {

constexpr double ND = kNoDataMarker;

// Prepare loads bars and series into the fake stock and points s at them; the tests then call
// single rules of e with s and a bar index and read the outcome from the stock's record through
// Rec.
class Rules : public ::testing::Test {
protected:
    FakeHost host;
    CExchCalcMain e;
    CExpression formula;
    FakeStock stock{"600000"};
    ExchStock s;

    void SetUp() override
    {
        formula.SetName("T");
        formula.SetType(1);
        e.SetFormula(&formula);
        // Bars at or beyond the day count are treated as outside the data, so it is set far above
        // the few bars used here.
        e.m_moneyRule.m_days = 1000;
        // Prepare takes the stock's record from the engine, so a result has to exist before it is
        // called.
        ASSERT_NE(e.NewResult(-1), nullptr);
        host.stocks = {&stock};
    }
    // Bars with these closes (yuan), series 0..2 as given.
    void Prepare(const std::vector<double>& closes, std::vector<double> x = {}, std::vector<double> y1 = {},
                 std::vector<double> y2 = {})
    {
        stock.SetCloses(closes);
        stock.series[0] = std::move(x);
        stock.series[1] = std::move(y1);
        stock.series[2] = std::move(y2);
        s = ExchStock();
        s.key = stock.Key();
        // The record is fetched anew on each call, because tests that run ClearData and NewResult
        // would otherwise keep a pointer into the discarded result.
        s.record = e.GetFlowFormCode(s.key);
        // s holds raw pointers into the vectors of the stock. Replacing those vectors later would
        // leave the pointers dangling, so data, pointers and counts are renewed together; changing
        // a bar in place is fine.
        s.bars = reinterpret_cast<const BYTE*>(stock.bars.data());
        s.count = static_cast<int>(stock.bars.size());
        s.stride = sizeof(double);
        for (int k = 0; k < 3; ++k) {
            s.series[k] = reinterpret_cast<const BYTE*>(stock.series[k].data());
            s.seriesCount[k] = static_cast<int>(stock.series[k].size());
        }
        s.divisor = stock.divisor;
        e.PrepareOperands();
    }
    void Compare(BYTE op, const char* v1, const char* v2 = "")
    {
        e.m_moneyRule.m_buyCompare.m_nOperator = op;
        e.m_moneyRule.m_buyCompare.m_strValue1.Set(CString(v1));
        e.m_moneyRule.m_buyCompare.m_strValue2.Set(CString(v2));
        // The operand texts have just changed, so they must be resolved again before IsBuy uses
        // them. This also lets Compare follow Prepare, which resolved the earlier texts.
        e.PrepareOperands();
    }
    CExchStockResult& Rec() { return *s.record; }
};

// True means the text names a line. A number may start with a space, a sign or a point but needs a
// digit after them, so a lone "-" and "-MA" are lines, and a later digit as in "MA2" does not
// count.
TEST_F(Rules, OperandTexts)
{
    struct Case {
        const char* text;
        bool line;
    } cases[] = {{"5", false}, {" 12.5", false}, {"-0.5", false}, {".5", false}, {"+3", false},
                 {"MA2", true},  {"", true},      {"-", true},     {"-MA", true}, {"EXITLONG", true}};
    for (const Case& c : cases)
        EXPECT_EQ(CExchCalcMain::IsNotNumber(CString(c.text)), c.line) << c.text;
}

// x is the series under test and y1 the line named by an operand. Crossings (4, 5) need the
// previous value strictly on the other side, so 10 then 11 does not cross 10. Operators 6 and 7
// want N steps in one direction ending at the level: 0, 8, 9, 10 passes for N = 3, while the
// repeated 10 in 0, 8, 10, 10 fails. Missing data on either side means no buy.
TEST_F(Rules, BuyConditionsByOperator)
{
    struct Case {
        BYTE op;
        const char* v1;
        const char* v2;
        std::vector<double> x, y1;
        int j;
        int expected;
    } cases[] = {
        {0, "5", "", {6}, {}, 0, 1},
        {0, "5", "", {5}, {}, 0, 0},
        {1, "5", "", {4}, {}, 0, 1},
        {2, "10", "", {3}, {}, 0, 0},           // |3 - 10| is no match
        {2, "10", "", {10.00005}, {}, 0, 1},
        {2, "-0.5", "", {-0.5}, {}, 0, 1},      // a negative number, not a line
        {3, "5", "8", {6}, {}, 0, 1},
        {3, "5", "8", {8}, {}, 0, 0},
        {4, "10", "", {9, 11}, {}, 1, 1},
        {4, "10", "", {10, 11}, {}, 1, 0},      // previous equal to the level
        {4, "10", "", {11}, {}, 0, 0},          // no previous bar
        {4, "10", "", {ND, 11}, {}, 1, 0},
        {5, "10", "", {11, 9}, {}, 1, 1},
        {4, "L", "", {9, 11}, {8, 10}, 1, 0},   // a line: 9 was above 8 already
        {4, "L", "", {9, 11}, {10, 10}, 1, 1},
        {4, "L", "", {9, 11}, {10, ND}, 1, 0},  // no-data operand
        {6, "3", "10", {0, 8, 9, 10}, {}, 3, 1},
        {6, "3", "10", {0, 8, 10, 10}, {}, 3, 0},
        {6, "3", "10", {8, 9, 10}, {}, 2, 0},   // j below N
        {6, "3", "L", {0, 8, 9, 10}, {0, 0, 10}, 3, 0},  // no level line
        {7, "3", "10", {0, 12, 11, 10}, {}, 3, 1},
        {8, "", "", {0.9}, {}, 0, 0},
        {8, "", "", {-1.5}, {}, 0, 1},
        {9, "EXITLONG", "", {1}, {}, 0, 1},
        {11, "", "", {0}, {}, 0, 1},            // above 10: always
        {0, "5", "", {ND}, {}, 0, 0},
        {0, "5", "", {6}, {}, 5, 0},            // beyond the delivered series
    };
    for (const Case& c : cases) {
        // There are six more bars than series values, so in the last case j = 5 is a real bar of
        // seven while the series holds one value. Only the series length can refuse the buy.
        std::vector<double> closes(c.x.size() + 6, 10.0);
        Prepare(closes, c.x, c.y1);
        Compare(c.op, c.v1, c.v2);
        EXPECT_EQ(e.IsBuy(s, c.j), c.expected) << int(c.op) << " " << c.v1 << " j=" << c.j;
    }
    Prepare({10, 10}, {6, 6});
    Compare(0, "5");
    // The value 6 is above 5 at bar 1, so the day count alone turns the buy down.
    e.m_moneyRule.m_days = 1;
    EXPECT_EQ(e.IsBuy(s, 1), 0);  // at the day count: outside the data
}

// Shares are cut down to whole lots of 100: 9995 at a price of 10 pays for 999 shares and buys
// 900; split among three stocks, about 3331 each buys 300. Fixed amounts or share counts beyond
// the cash buy nothing instead of being reduced, and so does an unknown mode.
TEST_F(Rules, MoneyModes)
{
    struct Case {
        int16_t mode;
        float value;
        double cash;
        int k;  // stocks bought at once (whole market)
        int shares;
    } cases[] = {
        {kMoneyAll, 0, 9995.0, 1, 900},
        {kMoneyAll, 0, 9995.0, 3, 300},
        {kMoneyPercent, 50, 100000, 1, 5000},
        {kMoneyFixedAmount, 25000, 100000, 1, 2500},
        {kMoneyFixedAmount, 25000, 20000, 1, 0},   // more than the cash
        {kMoneyFixedShares, 250, 100000, 1, 200},
        {kMoneyFixedShares, 50, 100000, 1, 0},
        {kMoneyFixedShares, 250, 1000, 1, 0},      // 2500 yuan of shares, 1000 of cash
        {9, 0, 100000, 1, 0},
    };
    for (const Case& c : cases) {
        FakeHost::Reset();
        // Without a fee the cost is exactly shares times price, which keeps the lot arithmetic and
        // the checks on cost and cash simple.
        ExchFeeRate = 0;
        // One stock per bar is tested as a single-stock run, more than one as a whole-market run
        // in which the cash is shared by k purchases.
        e.m_testRange.m_singleStock = c.k == 1 ? 1 : 0;
        e.m_testRange.m_maxBuyPerBar = static_cast<int16_t>(c.k);
        e.m_testRange.m_stocks.RemoveAll();
        for (int i = 0; i < 3; ++i)
            e.m_testRange.m_stocks.Add(stock.info);
        // The amount is put into the shared ExchCash and, below, into the record's own cash, so a
        // case means the same whichever of the two Buy reads.
        ExchCash = c.cash;
        e.m_moneyRule.m_moneyMode = c.mode;
        e.m_moneyRule.m_moneyValue = c.value;
        e.ClearData();
        e.NewResult(-1);
        Prepare({10.0});
        Rec().m_cash = c.cash;
        EXPECT_EQ(e.Buy(s, 0, 1), c.shares > 0 ? 1 : 0) << c.mode << " " << c.value;
        EXPECT_EQ(Rec().m_shares, c.shares) << c.mode << " " << c.value;
        if (c.shares > 0) {
            EXPECT_DOUBLE_EQ(Rec().m_cost, c.shares * 10.0);
            EXPECT_DOUBLE_EQ(Rec().m_cash, c.cash - c.shares * 10.0);
        }
    }
}

TEST_F(Rules, TinyPricesTradeAsOne)
{
    // Prepare copies the divisor into s, so it has to be set first.
    stock.divisor = 100000;
    Prepare({0.00005});
    Rec().m_cash = 1000;
    ASSERT_EQ(e.Buy(s, 0, 1), 1);
    const double price = Rec().GetLastTrade()->m_price;
    EXPECT_EQ(price, 1.0);
}

// A repeat buy is sized from the 10000 yuan of the first one: 50 % less gives 500 shares, 50 %
// more gives 1500. With 12000 in cash the larger buy shrinks to 1200 shares instead of failing,
// unlike a first buy of a fixed size.
TEST_F(Rules, RepeatBuys)
{
    struct Case {
        int16_t mode;
        double cash;
        int shares;
    } cases[] = {
        {kRepeatNone, 100000, 0},
        {kRepeatSame, 100000, 1000},
        {kRepeatLess, 100000, 500},
        {kRepeatMore, 100000, 1500},
        {kRepeatMore, 12000, 1200},  // limited to the cash
        {kRepeatLess, 2000, 200},
    };
    for (const Case& c : cases) {
        ExchFeeRate = 0;
        e.ClearData();
        e.NewResult(-1);
        Prepare({10.0, 10.0});
        e.m_moneyRule.m_repeatMode = c.mode;
        e.m_moneyRule.m_repeatPercent = 50;
        e.m_moneyRule.m_moneyMode = kMoneyFixedShares;
        e.m_moneyRule.m_moneyValue = 1000;
        // Ample cash makes sure the first buy gets its full 1000 shares; the cash of the case is
        // put in only for the repeat buy.
        Rec().m_cash = 1e9;
        ASSERT_EQ(e.Buy(s, 0, 1), 1);
        Rec().m_cash = c.cash;
        e.Buy(s, 1, 0);
        EXPECT_EQ(Rec().m_shares - 1000, c.shares) << c.mode << " " << c.cash;
    }
}

TEST_F(Rules, SaleProfitAndHolding)
{
    Prepare({10.0, 12.0, 13.0, 13.0});
    e.m_moneyRule.m_moneyMode = kMoneyFixedShares;
    e.m_moneyRule.m_moneyValue = 100;
    e.m_moneyRule.m_repeatMode = kRepeatMore;
    e.m_moneyRule.m_repeatPercent = 20;  // 1200 yuan: 100 shares at 12
    Rec().m_cash = 1e6;
    const double start = Rec().m_cash;
    ASSERT_EQ(e.Buy(s, 0, 1), 1);
    // UpdateFloat adds a bar to the buys already open, so it runs before the second buy. By bar 2
    // the first buy has 2 bars and the second has 1.
    e.UpdateFloat(s, 1);
    ASSERT_EQ(e.Buy(s, 1, 0), 1);
    EXPECT_EQ(Rec().m_shares, 200);
    e.UpdateFloat(s, 2);
    EXPECT_EQ(e.GetHeldBars(&Rec()), 1);
    ASSERT_EQ(e.Sell(s, 2, kTradeFormula), 1);
    const CExchTrade t = *Rec().GetLastTrade();
    // The fee of 0.35 % is added to the cost and taken from the proceeds: 2590.9 - 2207.7 = 383.2
    // for 200 shares bought for 1000 + 1200 yuan.
    EXPECT_DOUBLE_EQ(double(t.m_profit), 0.9965 * 13.0 * 200 - 1.0035 * 2200.0);
    // The mean is an integer division, so 3 / 2 is stored as 1.
    EXPECT_EQ(int(t.m_heldBars), (2 + 1) / 2);  // the buys held 2 and 1 bars
    EXPECT_EQ(Rec().m_shares, 0);
    EXPECT_EQ(Rec().m_cost, 0);
    EXPECT_DOUBLE_EQ(Rec().m_cash, start - 2200.0 * 1.0035 + 2600.0 * 0.9965);
    EXPECT_EQ(ExchLastTradeCount, 3);
    EXPECT_EQ(e.Sell(s, 3, kTradeFormula), 0);  // nothing held
    // A record that holds nothing gives -1, but a null record gives 0, so the two cases can be
    // told apart.
    EXPECT_EQ(e.GetHeldBars(&Rec()), -1);
    EXPECT_EQ(e.GetLastTradePrice(&Rec()), 13.0);
    EXPECT_EQ(e.GetHeldBars(nullptr), 0);
    EXPECT_EQ(e.GetLastTradePrice(nullptr), 0.0);
}

TEST_F(Rules, FloatingGainAndLoss)
{
    Prepare({10.0, 12.0, 8.0});
    e.m_moneyRule.m_moneyMode = kMoneyFixedShares;
    e.m_moneyRule.m_moneyValue = 100;
    ASSERT_EQ(e.Buy(s, 0, 1), 1);
    e.UpdateFloat(s, 1);
    e.UpdateFloat(s, 2);
    EXPECT_DOUBLE_EQ(Rec().m_maxFloatGain, 100 * (12.12 - 10.0));
    EXPECT_DOUBLE_EQ(Rec().m_maxFloatLoss, 100 * (7.92 - 10.0));
    EXPECT_EQ(int(Rec().GetLastTrade()->m_heldBars), 2);
}

// IsSell returns the trade type of the first rule that applies, or -1 to keep holding. The rules
// are switched on one at a time, since another active rule could answer in place of the one under
// test.
TEST_F(Rules, SaleConditionsInOrder)
{
    auto& c = e.m_closeRule;
    // Starts from an empty result, buys 100 shares at bar 0 and runs UpdateFloat up to the last
    // bar, because the sale rules depend on the state gathered on the way. The second list becomes
    // series 1, the sell line of a trading-system formula.
    auto buyAt = [&](const std::vector<double>& closes, std::vector<double> sell = {}) {
        e.ClearData();
        e.NewResult(-1);
        Prepare(closes, std::vector<double>(closes.size(), 0), std::move(sell));
        e.m_moneyRule.m_moneyMode = kMoneyFixedShares;
        e.m_moneyRule.m_moneyValue = 100;
        e.Buy(s, 0, 1);
        for (int j = 1; j < static_cast<int>(closes.size()); ++j)
            e.UpdateFloat(s, j);
    };
    c.m_targetOn = 0;
    buyAt({10, 11.5});
    EXPECT_EQ(e.IsSell(s, 1), -1);
    c.m_takeProfitOn = 1;
    // The change is measured against the current price and not the purchase price: 1.5 / 11.5 is
    // about 13 %.
    EXPECT_EQ(e.IsSell(s, 1), kTradeTakeProfit);  // (11.5 - 10) / 11.5 > 10 %
    c.m_takeProfitOn = 0;
    c.m_stopLossOn = 1;
    buyAt({10, 9.5});
    EXPECT_EQ(e.IsSell(s, 1), kTradeStopLoss);    // (9.5 - 10) / 9.5 < -4 %
    c.m_stopLossOn = 0;
    c.m_fallBackOn = 1;
    buyAt({10, 12, 11.4});
    EXPECT_EQ(e.IsSell(s, 2), kTradeFallBack);    // 5 % below 12
    // 11.6 is only about 3.3 % below 12, too little for the fall-back rule.
    buyAt({10, 12, 11.6});
    EXPECT_EQ(e.IsSell(s, 2), -1);
    c.m_fallBackOn = 0;
    c.m_sidewaysOn = 1;
    c.m_sidewaysBars = 2;
    buyAt({10, 10.2, 10.3});
    EXPECT_EQ(e.IsSell(s, 2), kTradeSideways);
    // The last close is the same as before, but the swing to 11 inside the two-bar window rules
    // out a sideways move.
    buyAt({10, 11, 10.3});
    EXPECT_EQ(e.IsSell(s, 2), -1);
    c.m_sidewaysOn = 0;
    c.m_targetOn = 1;
    c.m_targetBars = 2;
    // The target sale comes when the holding time reaches m_targetBars: one bar is too early, two
    // bars sell.
    buyAt({10, 10});
    EXPECT_EQ(e.IsSell(s, 1), -1);
    buyAt({10, 10, 10});
    EXPECT_EQ(e.IsSell(s, 2), kTradeTarget);
    // A trading-system formula's sell line comes first.
    formula.SetType(4);
    c.m_stopLossOn = 1;
    // With the sell line at 0 the other rules still decide, and 9 against a cost of 10 is a loss
    // of about 11 %.
    buyAt({10, 9}, {0, 0});
    EXPECT_EQ(e.IsSell(s, 1), kTradeStopLoss);
    // At bar 2 the stop loss and the two-bar target hold as well, so this result proves that the
    // sell line is asked first.
    buyAt({10, 9, 9}, {0, 0, 1});
    EXPECT_EQ(e.IsSell(s, 2), kTradeFormula);
    formula.SetType(1);
}

// Closes rise from 10 to 39, so a signal at bar 0 wins after 5, 10, 20 and the target number of
// bars.
TEST_F(Rules, SignalStatistics)
{
    std::vector<double> closes;
    for (int i = 0; i < 30; ++i)
        closes.push_back(10 + i);
    Prepare(closes);
    e.m_closeRule.m_targetBars = 20;
    e.m_closeRule.m_takeProfitPercent = 10;
    const int n = static_cast<int>(closes.size());
    e.CountSignal(s, 0, n);
    EXPECT_EQ(Rec().m_signals, 1);
    EXPECT_EQ(Rec().m_win5 + Rec().m_win10 + Rec().m_win20, 3);
    EXPECT_EQ(Rec().m_winTarget, 1);
    EXPECT_EQ(Rec().m_successes, 1);  // (30 - 10) / 30 > 10 %
    // Only two bars follow bar 27, so none of the periods can be completed. The signal is counted,
    // but the win counters stay as they were.
    e.CountSignal(s, n - 3, n);
    EXPECT_EQ(Rec().m_signals, 2);
    EXPECT_EQ(Rec().m_win5 + Rec().m_win10 + Rec().m_win20, 3);
    EXPECT_EQ(Rec().m_winTarget, 1);
}

// The second argument of CanBuy is the number of stocks already bought at this bar: with a limit
// of two, 1 still allows a purchase and 2 does not.
TEST_F(Rules, WholeMarketLimits)
{
    e.m_testRange.m_singleStock = 0;
    e.m_testRange.m_maxHeld = 1;
    e.m_testRange.m_buyAll = 0;
    e.m_testRange.m_maxBuyPerBar = 2;
    Prepare({10});
    EXPECT_EQ(e.CanBuy(s, 1), 1);
    EXPECT_EQ(e.CanBuy(s, 2), 0);
    e.AddHeld(s);
    EXPECT_TRUE(e.IsHeld(s));
    EXPECT_EQ(e.m_held.GetCount(), 1);
    FakeStock other("600001");
    ExchStock o;
    o.key = other.Key();
    EXPECT_EQ(e.CanBuy(o, 0), 0);  // the limit of held stocks
    EXPECT_EQ(e.CanBuy(s, 0), 1);  // a repeat buy of a held stock
    e.RemoveHeld(s);
    EXPECT_EQ(e.m_held.GetCount(), 0);
    EXPECT_EQ(e.CanBuy(o, 0), 1);
    ExchCash = 1000;
    // Without a record the shared cash is used, less the share set aside for the fee.
    EXPECT_DOUBLE_EQ(e.GetAvailableCash(nullptr), 1000 * (1 - ExchFeeRate));
}

TEST_F(Rules, InvalidDatesDoNothing)
{
    Prepare({10});
    // The date is changed in the existing bar, so the pointer held by s stays valid and Buy sees
    // the new value. Cash is ample, which leaves the date as the reason for the refusal.
    stock.bars[0].date = 19700101;
    Rec().m_cash = 1e6;
    EXPECT_EQ(e.Buy(s, 0, 1), 0);
    EXPECT_EQ(e.SetPrices(s, 0, 1, 1), 0);
    stock.bars[0].date = 22000101;
    EXPECT_EQ(e.Buy(s, 0, 1), 0);
    // Refused buys must leave no trade behind, not even an empty one.
    EXPECT_EQ(Rec().GetTradeCount(), 0);
}

}  // namespace
