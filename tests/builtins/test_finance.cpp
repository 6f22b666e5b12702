// The capital, quote and finance names: CAPITAL by market, DYNAINFO's quote
// fields, FINANCE's block positions, PROFFIN, and PROFFINON's statement
// series for a stock or a block, with and without the host's statement
// query.
#include <gtest/gtest.h>

#include "builtins/Finance.h"
#include "builtins/Intervals.h"
#include "test_quotes_fixture.h"

using namespace quotetest;

namespace {

using Doubles = std::vector<double>;

class FinanceTest : public QuoteSourceTest {};

TEST_F(FinanceTest, CapitalIsTheTradableSharesTimesAHundredByMarket)
{
    SetFinance(5000, 700);
    EXPECT_EQ(Calc("CAPITAL").number, 500000);
    // The B-share markets count their B shares, the index markets nothing.
    m_pSource->m_finance.loaded = 0;
    m_pSource->m_pStock->key.market = 0x1102;
    EXPECT_EQ(Calc("CAPITAL").number, 70000);
    m_pSource->m_pStock->key.market = 0x1100;
    EXPECT_EQ(Calc("CAPITAL").number, 0);
    // No finance block from the host: the missing value, on every bar too.
    m_pSource->m_pStock->key.market = kMarket;
    m_pSource->m_finance.loaded = 0;
    m_host.windowAlive = false;
    EXPECT_EQ(Calc("CAPITAL").number, MV);
}

TEST_F(FinanceTest, FinanceReadsTheBlockByPosition)
{
    SetFinance(5000, 700, 0.25f);
    struct {
        const char* text;
        double value;
    } const cases[] = {
        {"FINANCE(7)", 5000}, {"FINANCE(5)", 700}, {"FINANCE(33)", 0.25}, {"FINANCE(-1)", 0.5},
        {"FINANCE(7.8)", 5000}, {"FINANCE(38)", MV}, {"FINANCE(-2)", MV},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Calc(c.text).number, c.value) << c.text;
    // The block is asked for once and then kept.
    int asked = 0;
    for (UINT code : m_host.Codes())
        asked += code == static_cast<UINT>(CDC_DS_GET_FINANCE);
    EXPECT_EQ(asked, 1);
}

TEST_F(FinanceTest, DynaInfoReadsAQuoteField)
{
    m_host.store.SetQuoteField(kCode, 44, 10000);   // previous close
    m_host.store.SetQuoteField(kCode, 88, 10500);   // last
    m_host.store.SetQuoteField(kCode, 92, 0);       // total volume
    m_host.store.SetQuoteField(kCode, 96, 123456);  // amount
    EXPECT_EQ(Calc("DYNAINFO(3)").number, 10.0);
    EXPECT_EQ(Calc("DYNAINFO(10049)").number, 10.5);
    EXPECT_TRUE(Same(Calc("DYNAINFO(14)").number, 5.0));
    // The average price over a total volume of 0 has no value.
    EXPECT_EQ(Calc("DYNAINFO(11)").number, MV);
    EXPECT_EQ(Calc("DYNAINFO(24)").number, MV);
    m_host.windowAlive = false;
    EXPECT_EQ(Calc("DYNAINFO(7)").number, MV);
}

TEST_F(FinanceTest, CallsWithoutArgumentOrSourceHaveNoValue)
{
    for (BuiltinCallback pfn : {BuiltinDynaInfo, BuiltinFinance, BuiltinProfFinOn}) {
        const Outcome r = Direct(pfn, {});
        EXPECT_EQ(r.number, ND);
        EXPECT_EQ(r.error, 0);
    }
    // PROFFIN never has a value, whatever it is given.
    const Outcome p = Direct(BuiltinProfFin, {Number(1), Number(2)});
    EXPECT_EQ(p.number, ND);
    EXPECT_EQ(p.error, 0);
    EXPECT_EQ(Calc("PROFFIN(1, 2)").number, ND);

    SetDefaultDataSource(nullptr, 0);
    for (BuiltinCallback pfn : {BuiltinDynaInfo, BuiltinFinance, BuiltinCapital}) {
        const Outcome r = Direct(pfn, {Number(7)}, false);
        EXPECT_EQ(r.number, ND);
        EXPECT_EQ(r.error, -1);
    }
    EXPECT_EQ(Direct(BuiltinProfFinOn, {Text("1")}, false).number, ND);
}

TEST_F(FinanceTest, ScalarNamesGiveTheSameNumberForOneBar)
{
    SetFinance(5000);
    m_host.store.SetQuoteField(kCode, 88, 10500);  // last
    struct {
        BuiltinCallback pfn;
        double argument;  // ND: none
        double value;
    } const cases[] = {
        {BuiltinCapital, ND, 500000}, {BuiltinFinance, 7, 5000},   {BuiltinDynaInfo, 7, 10.5},
        {BuiltinBetweenHigh, ND, 12.5}, {BuiltinQiangDu, 3, 50},   {BuiltinBetweenEndDate, ND, 20240105},
    };
    for (const auto& c : cases) {
        for (int bar : {0, 3, 10}) {
            std::vector<CExprNode*> nodes;
            if (!IsNoData(c.argument))
                nodes.push_back(Number(c.argument));
            const Outcome r = Direct(c.pfn, nodes, true, kCalcOneBar, bar);
            EXPECT_FALSE(r.series);
            EXPECT_TRUE(Same(r.number, c.value)) << bar << ": " << r.number;
        }
    }
}

TEST_F(FinanceTest, ProfFinOnGivesTheStocksStatementItemWithItsReportDates)
{
    WriteStatements(kCode, QuarterlyStatements(kCode, 1.0f));
    const Outcome all = Calc("PROFFINON('1')");
    ASSERT_TRUE(all.series);
    ASSERT_EQ(all.values.size(), 12u);
    EXPECT_EQ(all.values[0], 331);
    EXPECT_EQ(all.values[11], 1231);
    EXPECT_EQ(all.value2[0], 20210331);
    EXPECT_EQ(all.value2[11], 20231231);

    // A caller may pass the window and the stock: only the latest report.
    const Outcome last = Direct(BuiltinProfFinOn, {Text("0"), Number(-1), Number(-1), Number(0), Number(0), Text(kCode)});
    ASSERT_TRUE(last.series);
    EXPECT_EQ(last.values, (Doubles{3}));
    EXPECT_EQ(last.value2, (Doubles{20231231}));

    // A stock code that is no plain code reads no file.
    WriteAll(Folder() + "FinancialData" + kPathSep + "..x.dat",
             StatementBytes({MakeStatement("600000", 20230331, 1, 2)}));
    const Outcome bad = Direct(BuiltinProfFinOn, {Text("0"), Number(0), Number(0), Number(0), Number(0), Text("..x")});
    EXPECT_FALSE(bad.series);
}

TEST_F(FinanceTest, TheHostsStatementQueryGivesWindowStockAndBlock)
{
    WriteStatements(kCode, QuarterlyStatements(kCode, 1.0f));
    WriteStatements("600001", {MakeStatement("600001", 20230331, 4, 10), MakeStatement("600001", 20230630, 6, 20)});
    WriteStatements("600002", {MakeStatement("600002", 20230331, 8, 30)});
    WriteBlock("banks", {"600001", "600002"});

    StatementQuery query;
    std::memset(&query, 0, sizeof query);
    query.from = 20220101;
    query.to = 20230101;
    query.key.market = kMarket;
    std::memcpy(query.key.code, kCode, 6);
    const Outcome stock = Calc("PROFFINON('0')", false, &query);
    ASSERT_TRUE(stock.series);
    EXPECT_EQ(stock.value2, (Doubles{20220331, 20220630, 20220930, 20221231}));
    EXPECT_EQ(stock.values, (Doubles{2, 2, 2, 2}));

    // With a block name, the block's averages whatever the formula gives.
    std::strcpy(query.block, "banks");
    query.from = query.to = 0;
    const Outcome block = Calc("PROFFINON('0')", false, &query);
    ASSERT_TRUE(block.series);
    EXPECT_EQ(block.value2, (Doubles{20230331, 20230630}));
    EXPECT_EQ(block.values, (Doubles{6, 6}));
    // The block name counts up to 32 characters only.
    std::memset(query.block, 'b', sizeof query.block);
    EXPECT_EQ(StatementBlockName(query).GetLength(), 32);
}

TEST_F(FinanceTest, AnUnknownItemGivesAnEmptySeries)
{
    WriteStatements(kCode, QuarterlyStatements(kCode));
    const Outcome r = Calc("PROFFINON('ROE')");
    EXPECT_FALSE(r.series);
    EXPECT_EQ(r.number, ND);
    // A number in place of the item names no item either.
    EXPECT_FALSE(Direct(BuiltinProfFinOn, {Number(1)}).series);
}

}  // namespace
