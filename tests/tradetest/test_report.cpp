// The report pages as runs: the settings page, the summary, the detail, the
// tips, and the word under the mouse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ExchTestSupport.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "tradetest/ExchReport.h"
#include "tradetest/ExchResult.h"

namespace {

// The bounds 0 to 100 contain the values given to the fixture's formula, 5, 5.5 and 5.25. Those
// also differ in their decimals, so a title shows how each is shortened.
CNumericValue* Param(double value)
{
    auto* v = new CNumericValue;
    v->SetValue(value);
    v->SetMin(0);
    v->SetMax(100);
    return v;
}

// Splits the text at the line breaks and keeps empty lines, which the page tests count. A break at
// the very end does not add an empty last line; text after the last break does count as a line.
std::vector<std::string> Lines(const CExchReport& report)
{
    std::vector<std::string> lines;
    const std::string text(report.GetText());
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The first line that starts with prefix (after the column padding).
std::string LineWith(const CExchReport& report, const std::string& part)
{
    // The part may stand anywhere in the line and the first hit wins, so callers choose a text
    // that no earlier line contains. The colon in "信号数量:" is such a choice.
    for (const std::string& l : Lines(report))
        if (l.find(part) != std::string::npos)
            return l;
    // Names the missing part, so a failed comparison explains itself; one test also uses this text
    // to prove that a line is absent.
    return "<none: " + part + ">";
}

// Widths count bytes, not characters, and a Chinese character takes two. With left set the text
// stands left and the spaces follow. A text as wide as the column or wider comes back whole.
std::string Pad(const std::string& s, int width, bool left)
{
    const int n = width - static_cast<int>(s.size());
    if (n <= 0)
        return s;
    return left ? s + std::string(n, ' ') : std::string(n, ' ') + s;
}

// One label/value pair as the pages lay it out.
std::string PairText(const std::string& label, const std::string& value)
{
    return Pad(label, 18, false) + Pad(value, 18, true);
}

std::string TwoPairsText(const std::string& l1, const std::string& v1, const std::string& l2, const std::string& v2)
{
    // Two pairs of 36 bytes with four spaces between them, 76 bytes if nothing overflows its
    // column.
    return PairText(l1, v1) + "    " + PairText(l2, v2);
}

// Sets up an engine with a formula of type 1 and three parameters, two stocks, and one report that
// the tests write to repeatedly. A test adds stocks or a result only when its page reads them.
class Report : public ::testing::Test {
protected:
    FakeHost host;
    CExchCalcMain engine;
    CExpression formula;
    FakeStock named{"600036", 0x1101, "招商银行ABCDEFGHIJ"};  // 18 bytes: the field holds 16
    FakeStock other{"000002", 0x1201, "万科"};
    CExchReport report;

    void SetUp() override
    {
        FakeHost::Reset();
        ExchStartDate = 20200102;
        ExchEndDate = 20211231;
        formula.SetName("MACD");
        formula.SetType(1);
        formula.AddParameter("SHORT", Param(5));
        formula.AddParameter("LONG", Param(5.5));
        formula.AddParameter("MID", Param(5.25));
        engine.SetFormula(&formula);
        engine.m_moneyRule.m_buyLine = CString("DIF");
        SetCompare(4, "0", "");
    }
    void TearDown() override
    {
        // The formula is declared after the engine and is therefore destroyed first; clearing the
        // pointer keeps the engine's own destruction from meeting a dead formula.
        engine.m_header.m_formula = nullptr;
        FakeHost::Reset();
    }
    // Changes the comparison alone; the line DIF stays as SetUp stored it.
    void SetCompare(BYTE op, const char* v1, const char* v2)
    {
        CCondCompare& c = engine.m_moneyRule.m_buyCompare;
        c.m_nOperator = op;
        c.m_strValue1.Set(CString(v1));
        c.m_strValue2.Set(CString(v2));
    }
    void SetStocks(std::initializer_list<FakeStock*> stocks)
    {
        // Replaces the list, so a test may call this again without collecting stocks from before.
        engine.m_testRange.m_stocks.RemoveAll();
        for (FakeStock* s : stocks)
            engine.m_testRange.m_stocks.Add(s->info);
    }
    // A result with id 7: its summary of two stocks and their records.
    CExchResult* AddResult()
    {
        auto* r = new CExchResult;
        r->m_id = 7;
        engine.m_results.Add(r);
        CExchStatBlock& s = r->m_stats.m_summary;
        s.m_stockCount = 2;
        s.m_summaryZero = 0;
        for (FakeStock* f : {&named, &other}) {
            auto* b = new CExchStatBlock();
            // Copies the stock's 8-byte key over the block's code field, from which the pages
            // later print the stock. The blocks follow the loop's order, so index 0 is 600036 and
            // index 1 is 000002.
            std::memcpy(&b->m_code, f->Key(), 8);
            r->m_stats.Add(b);
        }
        return r;
    }
};

// For type 1 the operator picks the sentence: one value for 0, 1, 2, 4 and 5, a period count and a
// value for 6 and 7. An unknown operator leaves just the line's name. Type 4 names the formula,
// while the other formula-defined conditions use a fixed sentence without it.
TEST_F(Report, BuyConditionByOperatorAndFormulaType)
{
    struct Case {
        BYTE type, op;
        const char *v1, *v2, *expected;
    } cases[] = {
        {1, 0, "10.5", "", "技术指标-MACD(5,5.5,5.25)指标线:DIF大于10.5"},
        {1, 1, "3", "", "技术指标-MACD(5,5.5,5.25)指标线:DIF小于3"},
        {1, 2, "0", "", "技术指标-MACD(5,5.5,5.25)指标线:DIF等于0"},
        {1, 3, "10", "20", "技术指标-MACD(5,5.5,5.25)指标线:DIF介于"},  // no values
        {1, 4, "0", "", "技术指标-MACD(5,5.5,5.25)指标线:DIF上穿0"},
        {1, 5, "1", "", "技术指标-MACD(5,5.5,5.25)指标线:DIF下破1"},
        {1, 6, "3", "10", "技术指标-MACD(5,5.5,5.25)指标线:DIF维持3周期后上穿10"},
        {1, 7, "4", "8", "技术指标-MACD(5,5.5,5.25)指标线:DIF保持4周期后下破8"},
        {1, 200, "1", "2", "技术指标-MACD(5,5.5,5.25)指标线:DIF"},
        {2, kExchBuyCondition, "", "", "公式中定义的买入条件"},  // no formula title
        {8, kExchBuyColour, "", "", "公式中定义的买入条件"},
        {1, kExchBuySystem, "", "", "公式中定义的买入条件"},
        {4, kExchBuySystem, "", "", "交易系统-MACD(5,5.5,5.25) 公式定义的买入条件"},
        {4, 0, "1", "", "交易系统-MACD(5,5.5,5.25) 公式定义的买入条件"},  // the type decides
    };
    for (const Case& c : cases) {
        // The engine refers to this same formula, so changing its type here is enough; it need not
        // be set again.
        formula.SetType(c.type);
        SetCompare(c.op, c.v1, c.v2);
        EXPECT_EQ(std::string(ExchBuyConditionText(&engine)), c.expected) << int(c.type) << "/" << int(c.op);
        // The sell text depends on the type alone: only type 4 has a formula-defined sell
        // condition.
        EXPECT_EQ(std::string(ExchSellConditionText(&engine)), c.type == 4 ? "公式中定义的卖出条件" : "无卖出条件");
    }
    EXPECT_EQ(std::string(ExchBuyConditionText(nullptr)), "");
    EXPECT_EQ(std::string(ExchSellConditionText(nullptr)), "");
    CStringArray texts;
    EXPECT_EQ(ExchCloseRuleTexts(nullptr, texts), 0);
}

// The rules that are on are written in a fixed order, target, profit, loss, fall back, sideways,
// and fill lines in pairs. A rule that is off leaves no gap, so three texts give one full line and
// one with a single padded text.
TEST_F(Report, CloseOutTextsTwoToALine)
{
    CExchCloseRule& r = engine.m_closeRule;
    r.m_targetOn = r.m_takeProfitOn = r.m_stopLossOn = r.m_fallBackOn = r.m_sidewaysOn = 0;
    r.m_targetBars = 20;
    r.m_takeProfitPercent = 15;
    r.m_stopLossPercent = 7.5f;  // "%.f" rounds to even
    r.m_fallBackBars = 5;
    r.m_fallBackPercent = 10;
    r.m_sidewaysBars = 8;
    r.m_sidewaysPercent = 3;
    const std::string heading = "平仓条件：(按照收盘价平仓)";

    struct Case {
        int target, profit, loss, fall, side;
        std::vector<std::string> lines;  // after the heading
    } cases[] = {
        {0, 0, 0, 0, 0, {}},
        {1, 0, 0, 0, 0, {"\t" + Pad("买入20周期平仓", 30, true)}},
        {1, 1, 1, 0, 0, {"\t" + Pad("买入20周期平仓", 30, true) + "利润达到15%止赢", "\t" + Pad("亏损达到8%止损", 30, true)}},
        {0, 0, 0, 1, 1, {"\t" + Pad("5周期内回落亏损达到10%平仓", 30, true) + "8周期内横盘，振幅低于3%平仓"}},
    };
    for (const Case& c : cases) {
        r.m_targetOn = c.target;
        r.m_takeProfitOn = c.profit;
        r.m_stopLossOn = c.loss;
        r.m_fallBackOn = c.fall;
        r.m_sidewaysOn = c.side;
        ExchReportSettings(report, &engine, 1, 0);
        const std::vector<std::string> lines = Lines(report);
        size_t at = 0;
        // Looks for the heading instead of using a fixed index, so changes to the lines above it
        // do not disturb this test.
        while (at < lines.size() && lines[at] != heading)
            ++at;
        // Must stop the test here if the heading is missing, since the iterator below would
        // otherwise start past the end.
        ASSERT_LT(at, lines.size());
        const std::vector<std::string> rest(lines.begin() + static_cast<ptrdiff_t>(at) + 1, lines.end());
        EXPECT_EQ(rest, c.lines) << c.target << c.profit << c.loss << c.fall << c.side;
    }
    // The separator tab is white, the texts blue.
    const ExchReportRun& last = report.m_runs.back();
    // The last case ends in a single line. Its two texts are joined in one run, so the last two
    // runs of the report are that text and the tab in front of it.
    EXPECT_EQ(last.colour, kExchReportBlue);
    EXPECT_EQ(report.m_runs[report.m_runs.size() - 2].text, CString("\t"));
    EXPECT_EQ(report.m_runs[report.m_runs.size() - 2].colour, kExchReportWhite);
}

TEST_F(Report, SettingsPageOfOneNamedStock)
{
    SetStocks({&named});
    engine.m_testRange.m_capital = 50000;
    engine.m_moneyRule.m_excludeForcedClose = 1;
    engine.m_moneyRule.m_moneyMode = kMoneyPercent;
    engine.m_moneyRule.m_moneyValue = 50;
    engine.m_moneyRule.m_repeatMode = kRepeatLess;
    engine.m_moneyRule.m_repeatPercent = 12.5f;
    engine.m_moneyRule.m_ignoreRepeats = 1;
    engine.m_moneyRule.m_ignoreBars = 3;
    // With all five rules off the page ends at the heading for closing out, which fixes the total
    // number of lines.
    engine.m_closeRule.m_targetOn = 0;
    engine.m_closeRule.m_takeProfitOn = 0;
    engine.m_closeRule.m_stopLossOn = 0;
    engine.m_closeRule.m_fallBackOn = 0;
    engine.m_closeRule.m_sidewaysOn = 0;
    ExchReportSettings(report, &engine, 1, 0);
    EXPECT_TRUE(report.m_cleared);
    const std::vector<std::string> expected = {
        std::string(27, ' ') + "系统测试设定",
        "测试方法：技术指标-MACD(5,5.5,5.25)",
        "测试时间：20200102-20211231\t\t不计强制平仓",
        "测试周期：日线",
        "测试股票：招商银行ABCDEFGH\t\t初始投入：50000.00元",  // the name within its 16 bytes
        "\t  当条件满足时：在本周期按照收盘价使用50%资金买入",
        "\t出现连续信号时：较前一信号减少12.50%买入,忽略3周期内的连续信号",
        "卖出条件：无卖出条件",
        "平仓条件：(按照收盘价平仓)",
    };
    std::vector<std::string> lines = Lines(report);
    // The count covers the nine lines listed above and the buy condition, which stands at index 5
    // and is checked apart. It must hold before that index is used.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[5], "买入条件：技术指标-MACD(5,5.5,5.25)指标线:DIF上穿0");
    lines.erase(lines.begin() + 5);
    EXPECT_EQ(lines, expected);
    // Labels black, values blue; the title black.
    ASSERT_GE(report.m_runs.size(), 3u);
    // The title is one run, while a setting is split into a label run and a value run so that they
    // can differ in colour. The line break belongs to the value, the last run of the line.
    EXPECT_EQ(report.m_runs[0].colour, kExchReportBlack);
    EXPECT_EQ(report.m_runs[1].text, CString("测试方法："));
    EXPECT_EQ(report.m_runs[1].colour, kExchReportBlack);
    EXPECT_EQ(report.m_runs[2].colour, kExchReportBlue);
    EXPECT_TRUE(report.m_runs[2].lineBreak);
}

// Period 6 is the daily line and 1 the one-minute line; a code without a name leaves the label
// with nothing after it. An empty stock list still prints its count, 0, with the default capital.
TEST_F(Report, SettingsPageForcedCloseAndPeriod)
{
    struct Case {
        int exclude, period;
        const char *time, *period_text;
    } cases[] = {
        {0, 6, "测试时间：20200102-20211231\t\t计强制平仓", "测试周期：日线"},
        {1, 1, "测试时间：20200102-20211231\t\t不计强制平仓", "测试周期：1分钟线"},
        {0, 0, "测试时间：20200102-20211231\t\t计强制平仓", "测试周期："},  // no such period
        {0, 77, "测试时间：20200102-20211231\t\t计强制平仓", "测试周期："},
    };
    SetStocks({});
    for (const Case& c : cases) {
        engine.m_moneyRule.m_excludeForcedClose = c.exclude;
        engine.m_header.m_period = c.period;
        // The same report is used for all cases. The page clears it first, so the line found
        // belongs to the current case.
        ExchReportSettings(report, &engine, 1, 0);
        EXPECT_EQ(LineWith(report, "测试时间"), c.time);
        EXPECT_EQ(LineWith(report, "测试周期"), c.period_text);
        EXPECT_EQ(LineWith(report, "测试股票"), "测试股票：共0支\t\t初始投入：100000.00元");
    }
}

TEST(ExchReportColumns, WidthsCountBytesAndNothingIsCut)
{
    CExchReport report;
    report.Pair(CString("胜率:"), CString("60.00%"), kExchReportBlack, kExchReportBlue, true);
    // Ten characters and a colon take 21 bytes, more than the column's 18, so this label is
    // written without padding and pushes its value to the right.
    report.Pair(CString("一二三四五六七八九十:"), CString("值"), kExchReportBlack, kExchReportBlue, false);
    ASSERT_EQ(report.m_runs.size(), 4u);
    EXPECT_EQ(std::string(report.m_runs[0].text), std::string(13, ' ') + "胜率:");  // 5 bytes of 18
    EXPECT_EQ(std::string(report.m_runs[1].text), "60.00%" + std::string(12, ' '));
    EXPECT_TRUE(report.m_runs[1].lineBreak);
    EXPECT_EQ(std::string(report.m_runs[2].text), "一二三四五六七八九十:");  // wider than its column
    EXPECT_FALSE(report.m_runs[3].lineBreak);
    // Joining the runs adds a break only after a run marked for one. The second pair has none, so
    // the text ends with the value's padding: 2 bytes and 16 spaces.
    EXPECT_EQ(std::string(report.GetText()),
              std::string(13, ' ') + "胜率:60.00%" + std::string(12, ' ') + "\r\n一二三四五六七八九十:值" +
                  std::string(16, ' '));
}

// An unknown money mode reads as buying with all the money. An unknown repeat rule has no text of
// its own, yet the part about ignored signals is still added; only the rule of not buying again
// leaves it out.
TEST_F(Report, SettingsPageMoneyAndRepeatTexts)
{
    struct Case {
        int16_t money;
        float amount;
        int16_t repeat;
        int ignore;
        const char *moneyText, *repeatText;
    } cases[] = {
        {kMoneyAll, 0, kRepeatNone, 1, "使用全部资金买入", "不再买入"},  // no ignore text after 不再买入
        {kMoneyFixedAmount, 2500.5f, kRepeatSame, 0, "投入2500.50元购买", "与上一信号等同买入"},
        {kMoneyFixedShares, 300, kRepeatMore, 1, "买入300股", "较前一信号增加10.00%买入,忽略4周期内的连续信号"},
        {9, 1, 9, 1, "使用全部资金买入", ",忽略4周期内的连续信号"},
    };
    engine.m_moneyRule.m_repeatPercent = 10;
    engine.m_moneyRule.m_ignoreBars = 4;
    for (const Case& c : cases) {
        engine.m_moneyRule.m_moneyMode = c.money;
        engine.m_moneyRule.m_moneyValue = c.amount;
        engine.m_moneyRule.m_repeatMode = c.repeat;
        engine.m_moneyRule.m_ignoreRepeats = c.ignore;
        ExchReportSettings(report, &engine, 1, 0);
        EXPECT_EQ(LineWith(report, "当条件满足时"), std::string("\t  当条件满足时：在本周期按照收盘价") + c.moneyText);
        EXPECT_EQ(LineWith(report, "出现连续信号时"), std::string("\t出现连续信号时：") + c.repeatText);
    }
}

// Adds the two optional parts at the end of the settings page: the limits of the whole-market
// model and the parameters to be optimised. Later it checks that both follow their settings.
TEST_F(Report, SettingsPageOfTheWholeMarketWithOptimisedParameters)
{
    SetStocks({&named, &other});
    engine.m_testRange.m_singleStock = 0;
    engine.m_testRange.m_maxHeld = 12;
    engine.m_testRange.m_buyAll = 0;
    engine.m_testRange.m_maxBuyPerBar = 3;
    // The set is built from the formula before the entries are changed, since the flags and
    // entries used below stand for its parameters by index: 1 is LONG and 2 is MID.
    ASSERT_EQ(engine.InitParamSet(&formula, 0), 1);
    engine.m_paramSet.m_flags[1] = 'y';
    engine.m_paramSet.m_entries[1].m_from = 2;
    engine.m_paramSet.m_entries[1].m_to = 8;
    engine.m_paramSet.m_entries[1].m_step = 1.5;
    engine.m_paramSet.m_flags[2] = 'y';
    engine.m_paramSet.m_entries[2].m_from = 1;
    engine.m_paramSet.m_entries[2].m_to = 3;
    engine.m_paramSet.m_entries[2].m_step = 1;
    // LONG runs from 2 to 8 in steps of 1.5, which is 5 values, and MID from 1 to 3 in steps of 1,
    // which is 3: 5 times 3 gives 15. SHORT is not flagged and adds no factor.
    ASSERT_EQ(engine.m_paramSet.GetCombinationCount(), 15);

    ExchReportSettings(report, &engine, 1, 0);
    // A parameter under optimisation has no single value, so the title shows a dash for it; SHORT
    // keeps its 5.
    EXPECT_EQ(LineWith(report, "测试方法"), "测试方法：技术指标-MACD(5,-,-)");
    EXPECT_EQ(LineWith(report, "测试股票"), "测试股票：共2支\t\t初始投入：100000.00元");
    std::vector<std::string> lines = Lines(report);
    const std::vector<std::string> tail = {
        "",
        "采用全市场模型测试",
        "\t最大持有股票数：12支",
        "\t最大单次买入股票数：3支",
        "",
        "系统将对以下参数进行优化:( 优化次数15)",
        "\t LONG：范围( 2.00--8.00 )，步长：1.50",
        "\t MID：范围( 1.00--3.00 )，步长：1.00",
    };
    ASSERT_GE(lines.size(), tail.size());
    // Compares only the end of the page, counted back from the last line; the lines before it have
    // their own tests.
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<ptrdiff_t>(tail.size()), lines.end()), tail);
    EXPECT_EQ(LineWith(report, "采用全市场").size(), std::strlen("采用全市场模型测试"));
    for (const ExchReportRun& run : report.m_runs)
        if (run.text == CString("采用全市场模型测试") || run.text == CString(")")) {
            EXPECT_EQ(run.colour, kExchReportRed);
        }

    engine.m_testRange.m_buyAll = 1;
    // A result's own values in mode 0, and a parameter set without flags.
    CExchResult* r = AddResult();
    // Makes room for one value per formula parameter. The values differ from the formula's 5, 5.5
    // and 5.25, so the title shows which source was used.
    r->AllocValues(3);
    r->m_values[0] = 6;
    r->m_values[1] = 3.5;
    r->m_values[2] = 2;
    CExchParamSet none;
    // The set passed here takes the place of the engine's own, which still has two flags. Without
    // flags the title shows numbers instead of dashes, and the part on optimisation is left out.
    ExchReportSettings(report, &engine, 0, 7, &none);
    EXPECT_EQ(LineWith(report, "测试方法"), "测试方法：技术指标-MACD(6,3.5,2)");
    EXPECT_EQ(LineWith(report, "最大单次买入"), "\t最大单次买入股票数：全部买入");
    EXPECT_EQ(LineWith(report, "优化次数"), "<none: 优化次数>");

    // A separate report, because the other one is already marked as cleared and could not show
    // that a null engine leaves the page alone.
    CExchReport untouched;
    ExchReportSettings(untouched, nullptr, 1, 0);
    EXPECT_FALSE(untouched.m_cleared);
    EXPECT_TRUE(untouched.m_runs.empty());
}

// The result has no trades and starts and ends in the same year, so both divisors would be 0. They
// count as 1: the mean profit is the whole -120.50, and the signals per year are the 3 signals.
TEST_F(Report, SummaryWithoutTradesDividesByOne)
{
    CExchResult* r = AddResult();
    CExchStatBlock& s = r->m_stats.m_summary;
    s.m_netProfit = -120.5;
    s.m_signals = 3;
    s.m_startDate = 20200102;
    s.m_endDate = 20200630;  // the same year: divided by 1
    // The -1 asks for the summary of all stocks, 7 is the result's id, and true chooses the short
    // page over the detailed one.
    ASSERT_EQ(ExchReportShow(report, &engine, -1, 7, true), 1);
    EXPECT_TRUE(report.m_cleared);
    const std::vector<std::string> expected = {
        std::string(30, '-') + "系统测试摘要" + std::string(35, '-'),
        PairText("测试股票:", "共2支"),
        TwoPairsText("年回报率:", "0.00%", "年均交易次数:", "0.00次"),
        TwoPairsText("胜率:", "0.00%", "成功率:", "0.00%"),
        TwoPairsText("平均利润:", "-120.50元", "年均信号数量:", "3.00次"),
        TwoPairsText("最大单次盈利:", "0.00元", "最大单次亏损:", "0.00元"),
        TwoPairsText("交易次数:", "0次", "盈利交易次数:", "0次") + "  (占0.00%)",
    };
    EXPECT_EQ(Lines(report), expected);
    EXPECT_EQ(report.m_runs.back().colour, kExchReportRed);
    EXPECT_EQ(report.m_runs.front().colour, kExchReportRed);
}

// The mean profit is 1000 over 8 trades, 125.00, and the winning share 3 of 8, 37.50%. The yearly
// signals use the difference of the calendar years, 2021 less 2018, so 12 signals over 3 give
// 4.00.
TEST_F(Report, SummaryOfAStockAndItsTradeShares)
{
    CExchResult* r = AddResult();
    CExchStatBlock& b = *r->m_stats.GetBlock(1);
    b.m_trades = 8;
    b.m_wins = 3;
    b.m_netProfit = 1000;
    b.m_signals = 12;
    b.m_startDate = 20180102;
    b.m_endDate = 20211231;
    ASSERT_EQ(ExchReportShow(report, &engine, 1, 7, true), 1);
    EXPECT_EQ(LineWith(report, "测试股票"), PairText("测试股票:", "000002"));
    EXPECT_EQ(LineWith(report, "平均利润"), TwoPairsText("平均利润:", "125.00元", "年均信号数量:", "4.00次"));
    EXPECT_EQ(LineWith(report, "盈利交易次数"),
              TwoPairsText("交易次数:", "8次", "盈利交易次数:", "3次") + "  (占37.50%)");
    // Outside the stock count the summary of all stocks.
    ASSERT_EQ(ExchReportShow(report, &engine, 2, 7, true), 1);
    EXPECT_EQ(LineWith(report, "测试股票"), PairText("测试股票:", "共2支"));
    // Index 0 is a stock and not the summary; this call also shows that the detailed page chooses
    // its block in the same way.
    ASSERT_EQ(ExchReportShow(report, &engine, 0, 7, false), 1);
    EXPECT_EQ(LineWith(report, "测试股票"), PairText("测试股票:", "600036"));

    // An unknown result, a null engine and a null block are refused with -1, against 1 for a page
    // that was written.
    EXPECT_EQ(ExchReportShow(report, &engine, -1, 99, true), -1);  // no such result
    EXPECT_EQ(ExchReportShow(report, nullptr, -1, 7, true), -1);
    EXPECT_EQ(ExchReportSummary(report, nullptr, &engine), -1);
    EXPECT_EQ(ExchReportDetail(report, &r->m_stats.m_summary, nullptr), -1);
}

// The record supplies some figures directly, such as the win rate, and the page derives others.
// The mean gain is 3000 over 6 wins, 500.00, the mean loss 1500 over 4 losses, 375.00, and their
// ratio 1.33. The mean profit is 1500 over 10 trades.
TEST_F(Report, DetailPage)
{
    CExchResult* r = AddResult();
    CExchStatBlock& s = r->m_stats.m_summary;
    s.m_netProfit = 1500;
    s.m_netProfitRate = 1.5;  // net profit over the record's effective investment
    s.m_totalGain = 3000;
    s.m_totalLoss = 1500;
    s.m_trades = 10;
    s.m_wins = 6;
    s.m_losses = 4;
    s.m_winRate = 60;
    s.m_tradesPerYear = 5;
    s.m_maxFloatGain = 800;
    s.m_maxFloatLoss = 300;
    s.m_totalInvestment = 200000;
    // The page prints this as 100350.00, a factor of 1.0035, so the figure shown is not the field
    // itself.
    s.m_effectiveInvestment = 100000;
    s.m_fees = 300;
    s.m_startDate = 20200102;
    s.m_endDate = 20211231;
    s.m_barsTested = 500;
    s.m_signals = 25;
    s.m_meanHoldingSize = 1200;
    ASSERT_EQ(ExchReportShow(report, &engine, -1, 7, false), 1);
    EXPECT_TRUE(report.m_caretToStart);
    const std::vector<std::string> lines = Lines(report);
    const std::vector<std::string> head = {
        std::string(30, '-') + "系统测试详细结果" + std::string(35, '-'),
        PairText("测试股票:", "共2支"),
        TwoPairsText("净利润:", "1500.00元", "净利润率:", "1.50%"),
        TwoPairsText("总盈利:", "3000.00元", "总亏损:", "1500.00元"),
        "",
        TwoPairsText("交易次数:", "10次", "胜率:", "60.00%"),
        TwoPairsText("年均交易次数:", "5.00次", "盈利/亏损交易次数:", "6/4"),
        "",
        TwoPairsText("最大单次盈利:", "0.00元", "最大单次亏损:", "0.00元"),
        TwoPairsText("平均盈利:", "500.00元", "平均亏损:", "375.00元"),
        TwoPairsText("平均利润:", "150.00元", "平均盈利/平均亏损:", "1.33"),
        "",
    };
    ASSERT_GE(lines.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(head.size())), head);
    EXPECT_EQ(LineWith(report, "盈利系数"), PairText("盈利系数:", "0.33"));  // (3000-1500)/(3000+1500)
    // The floating difference is 800 less 300.
    EXPECT_EQ(LineWith(report, "最大浮动盈亏差"), PairText("最大浮动盈亏差:", "500.00"));
    // The effective investment carries the fee factor once more than the record.
    EXPECT_EQ(LineWith(report, "有效投入"), TwoPairsText("总投入:", "200000.00元", "有效投入:", "100350.00元"));
    // Fees of 300 over a net profit of 1500.
    EXPECT_EQ(LineWith(report, "交易费/利润"), PairText("交易费/利润:", "0.20"));
    EXPECT_EQ(LineWith(report, "测试时间"), TwoPairsText("测试时间:", "20200102-20211231", "测试周期数:", "500"));
    EXPECT_EQ(LineWith(report, "平均持仓量"), TwoPairsText("平均持仓量:", "1200.00股", "最大持仓量:", "0.00股"));
    // Signals per year from the number of periods, 250 to the year.
    EXPECT_EQ(LineWith(report, "信号数量:"), TwoPairsText("信号数量:", "25", "年均信号数量:", "12.50次/年"));
    // The part on buy signals is the title and the five lines after it, so its place is counted
    // from the end of the page.
    EXPECT_EQ(lines[lines.size() - 6], std::string(30, '-') + "买入信号统计" + std::string(35, '-'));
    EXPECT_EQ(lines.back(), TwoPairsText("二十日获利概率:", "0.00%", "目标周期获利概率:", "0.00%"));
    // Blank lines are white text runs.
    int blanks = 0;
    for (const ExchReportRun& run : report.m_runs)
        if (run.text == CString("\r\n")) {
            ++blanks;
            EXPECT_EQ(run.colour, kExchReportWhite);
        }
    // Counts the blank lines of the whole page, three of which are in the head compared above.
    EXPECT_EQ(blanks, 8);
}

// Each divisor is brought to 0 in turn. With a net profit of 0 the fee share is the fees
// themselves, 50.00. Periods turn into years at 250 each: 125 periods are half a year, so 10
// signals become 20.00 a year, and 0 periods count as one year.
TEST_F(Report, DetailRatiosWithZeroCounts)
{
    CExchResult* r = AddResult();
    CExchStatBlock& s = r->m_stats.m_summary;
    struct Case {
        double gain, loss, net, fees;
        int bars;
        const char *factor, *feeShare, *perYear;
    } cases[] = {
        {0, 0, 0, 50, 0, "0.00", "50.00", "10.00次/年"},      // divisors 0 count as 1
        {2000, 0, 2000, 10, 250, "1.00", "0.01", "10.00次/年"},  // no loss: (g+l)/(g-l)
        {500, 500, 0, 5, 125, "0.00", "5.00", "20.00次/年"},
        {0, -300, -300, 3, 1000, "-1.00", "-0.01", "2.50次/年"},
    };
    s.m_signals = 10;
    for (const Case& c : cases) {
        s.m_totalGain = c.gain;
        s.m_totalLoss = c.loss;
        s.m_netProfit = c.net;
        s.m_fees = c.fees;
        s.m_barsTested = c.bars;
        // The result is the same object throughout and the page reads it anew at each call, so
        // only the fields set above differ between cases.
        ExchReportShow(report, &engine, -1, 7, false);
        EXPECT_EQ(LineWith(report, "盈利系数"), PairText("盈利系数:", c.factor)) << c.gain << "/" << c.loss;
        EXPECT_EQ(LineWith(report, "交易费/利润"), PairText("交易费/利润:", c.feeShare));
        EXPECT_EQ(LineWith(report, "年均信号数量"), TwoPairsText("信号数量:", "10", "年均信号数量:", c.perYear));
    }
    // Still the last case: without trades the mean profit is the whole -300. The mean gain of 0
    // divided by the mean loss of -300 is a negative zero, which prints with its sign.
    EXPECT_EQ(LineWith(report, "平均盈利/平均亏损"),
              TwoPairsText("平均利润:", "-300.00元", "平均盈利/平均亏损:", "-0.00"));
}

TEST_F(Report, TipsPage)
{
    // Old text that the tips must remove; exactly three runs afterwards show that it has gone.
    report.Text(CString("old"), kExchReportBlack);
    EXPECT_EQ(ExchReportTips(report), 1);
    EXPECT_TRUE(report.m_cleared);
    ASSERT_EQ(report.m_runs.size(), 3u);
    EXPECT_EQ(std::string(report.m_runs[0].text), std::string(18, '-') + "Morvex友情提示" + std::string(22, '-'));
    EXPECT_EQ(report.m_runs[0].colour, kExchReportBlue);
    EXPECT_EQ(report.m_runs[1].colour, kExchReportWhite);
    EXPECT_EQ(std::string(report.m_runs[2].text), "本测试结果仅供参考，风险自担！");
    EXPECT_EQ(report.m_runs[2].colour, kExchReportRed);
}

// Columns count bytes, so either byte of a character belongs to the same word. A colon or a space
// ends a word. A slash is passed going right but ends the word going left: column 4 gives the
// whole label, column 5 only the part after the slash.
TEST(ExchReportWord, WordAtColumn)
{
    const std::string line = PairText("盈利/亏损交易次数:", "6/4");  // label right-aligned in 18 bytes
    const int start = static_cast<int>(line.find("盈"));
    // The label is exactly 18 bytes, so it has no padding in front. The slash is then at byte 4,
    // the colon at 17 and the value at 18, which the columns in the table rely on.
    ASSERT_EQ(start, 0);
    struct Case {
        const char* line;
        int column;
        const char* word;
    } cases[] = {
        {line.c_str(), 0, "盈利/亏损交易次数"},
        {line.c_str(), 1, "盈利/亏损交易次数"},  // inside the first character
        {line.c_str(), 2, "盈利/亏损交易次数"},
        {line.c_str(), 4, "盈利/亏损交易次数"},   // on the slash
        {line.c_str(), 5, "亏损交易次数"},
        {line.c_str(), 12, "亏损交易次数"},
        {line.c_str(), 17, "亏损交易次数"},       // on the colon: only the part left of it
        {line.c_str(), 18, "6/4"},               // the value, left-aligned
        {line.c_str(), 25, ""},                  // its padding
        {"   净利润:   1500.00元", 3, "净利润"},
        {"   净利润:   1500.00元", 6, "净利润"},
        {"   净利润:   1500.00元", 1, ""},
        {"年回报率:0.00%", 14, ""},               // on the end of the line
        {"ABC12 x", 2, "ABC12"},
        {"", 0, ""},
        {"abc", 4, ""},
        {"abc", -1, ""},
        {nullptr, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(ExchWordAtColumn(c.line, c.column)), c.word)
            << (c.line ? c.line : "(null)") << " @" << c.column;
}

}  // namespace
