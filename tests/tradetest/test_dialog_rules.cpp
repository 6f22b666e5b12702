// The result dialog's and the range dialog's window-free rules: the shown
// step, edit texts as numbers, the count label and the combination limit,
// when a new optimisation starts, the caption, the layout and the report
// edit's byte columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExchTestSupport.h"
#include "tradetest/ExchDialogRules.h"
#include "tradetest/ExchSettings.h"

namespace {

CExchParamEntry Entry(double from, double to, double step)
{
    CExchParamEntry e{};
    e.m_from = from;
    e.m_to = to;
    e.m_step = step;
    return e;
}

}  // namespace

TEST(ExchRangeDialog, ShownStepFallsBackToATwentiethOfTheRange)
{
    struct Case {
        double from, to, step, shown;
    } cases[] = {
        {10, 50, 0, 2},         // the range's twentieth
        {50, 10, 0, 2},         // whichever way round
        {10, 50, 0.001, 2},     // at most 0.001 counts as none
        {10, 50, -0.0005, 2},
        {1, 31, 0, 2},          // 1.5 rounds up
        {1, 5, 0, 0},           // 0.2 rounds to nothing
        {10, 50, 0.5, 0.5},     // a step of its own is kept
        {10, 50, -2, -2},
        {0, 1e300, 0, 0},       // no whole number holds it
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExchParamShownStep(Entry(c.from, c.to, c.step)), c.shown) << c.from << ".." << c.to << " " << c.step;
}

TEST(ExchRangeDialog, EditTextsReadAsNumbersOrZero)
{
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"12", 12}, {" 2.5 ", 2.5}, {"-3", -3}, {"0.25", 0.25}, {"", 0}, {"   ", 0}, {"abc", 0},
        {"1x", 0},  {"1e400", 0},   {"nan", 0}, {"inf", 0},     {"１２", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExchParamReadNumber(c.text), c.value) << "'" << c.text << "'";
    EXPECT_EQ(ExchParamReadNumber(nullptr), 0);
}

TEST(ExchRangeDialog, EditIdsNameTheirRowAndField)
{
    struct Case {
        int id;
        bool ok;
        int row, field;
    } cases[] = {
        {40011, true, 0, 0}, {40012, true, 0, 1}, {40013, true, 0, 2}, {40021, true, 1, 0},
        {40043, true, 3, 2}, {40010, false, 0, 0}, {40014, false, 0, 0}, {40044, false, 0, 0},
        {40051, false, 0, 0}, {1416, false, 0, 0},
    };
    for (const Case& c : cases) {
        int row = -1, field = -1;
        ASSERT_EQ(ExchParamEditOf(c.id, row, field), c.ok) << c.id;
        if (c.ok) {
            EXPECT_EQ(row, c.row) << c.id;
            EXPECT_EQ(field, c.field) << c.id;
        }
    }
    EXPECT_EQ(ExchParamCheckId(3), 7085);
    EXPECT_EQ(ExchParamEditId(2, 1), 40032);
    EXPECT_EQ(ExchParamLabelId(1, 2), 50023);
}

TEST(ExchRangeDialog, CountLabelAndLimitFollowTheFlaggedEntries)
{
    struct Case {
        std::vector<ExchParamRow> params;
        const char* text;
        bool acceptable;
        bool reoptimises;
    } cases[] = {
        // 9999 combinations are the most a run takes; 10000 are refused.
        {{{"N", 1, 9999, 1, 'y'}}, "总共要进行9999次计算", true, true},
        {{{"N", 1, 100, 1, 'y'}, {"M", 1, 100, 1, 'y'}}, "总共要进行10000次计算", false, true},
        // An unchecked entry leaves the count at once.
        {{{"N", 1, 100, 1, 'y'}, {"M", 1, 100, 1, 'n'}}, "总共要进行100次计算", true, true},
        {{{"N", 10, 50, 2, 'y'}, {"M", 1, 3, 1, 'y'}, {"K", 0, 1, 0.5, 'n'}}, "总共要进行63次计算", true, true},
        // Parameters but none flagged: nothing to optimise.
        {{{"N", 1, 100, 1, 'n'}}, "总共要进行0次计算", true, false},
        // More than four: the ones not shown still count when flagged.
        {{{"A", 1, 2, 1, 'n'}, {"B", 1, 2, 1, 'n'}, {"C", 1, 2, 1, 'n'}, {"D", 1, 2, 1, 'n'}, {"E", 1, 5, 1, 'y'}},
         "总共要进行5次计算", true, true},
    };
    for (const Case& c : cases) {
        CExchParamSet set;
        ASSERT_TRUE(FillParamSet(set, c.params));
        EXPECT_TRUE(ExchParamHasRows(set));
        EXPECT_EQ(std::string(ExchParamCountText(set)), c.text);
        EXPECT_EQ(ExchParamSetAcceptable(set), c.acceptable) << c.text;
        EXPECT_EQ(ExchReoptimizeStarts(1, set), c.reoptimises) << c.text;
        // A cancelled range dialog never starts a run.
        EXPECT_FALSE(ExchReoptimizeStarts(2, set)) << c.text;
    }
    // The two sentences of the limit stand on two lines.
    EXPECT_EQ(std::string(ExchParamLimitText()), "优化计算次数不能大于10000次!\n请您重新设置!");
}

TEST(ExchRangeDialog, AFormulaWithoutParametersHasNoRows)
{
    CExchParamSet none;  // never allocated
    EXPECT_FALSE(ExchParamHasRows(none));
    EXPECT_EQ(std::string(ExchParamCountText(none)), "无参数，无法进行优化设置!");
    EXPECT_TRUE(ExchParamSetAcceptable(none));  // OK closes and the set stays empty
    EXPECT_FALSE(ExchReoptimizeStarts(1, none));

    CExchParamSet empty;
    ASSERT_TRUE(empty.Allocate(2));  // room, but no entries
    EXPECT_FALSE(ExchParamHasRows(empty));
    EXPECT_EQ(std::string(ExchParamCountText(empty)), "无参数，无法进行优化设置!");
}

TEST(ExchResultDialog, CaptionNamesTypeFormulaAndParameters)
{
    EXPECT_EQ(std::string(ExchResultCaption("技术指标", "MACD", "(12,26,9.5)")), "技术指标-MACD(12,26,9.5)-评测结果");
    EXPECT_EQ(std::string(ExchResultCaption("交易系统", "T", "无参数")), "交易系统-T无参数-评测结果");
}

TEST(ExchResultDialog, LayoutKeepsThePerStockListForSeveralStocks)
{
    const UiRect client{0, 0, 400, 300};
    const UiRect list{10, 30, 300, 200};
    const UiRect stocks{10, 210, 300, 260};  // 50 high
    struct Case {
        UiRect client;
        int stockCount;
        bool show;
        UiRect content, stocks;
    } cases[] = {
        // One stock (or none): the report reaches 5 pixels above the bottom.
        {client, 1, false, {10, 30, 394, 295}, {10, 210, 394, 260}},
        {client, 0, false, {10, 30, 394, 295}, {10, 210, 394, 260}},
        // Several: the list keeps its height at the bottom, the content ends
        // 5 pixels above it.
        {client, 2, true, {10, 30, 394, 240}, {10, 245, 394, 295}},
        {{0, 0, 640, 480}, 7, true, {10, 30, 634, 420}, {10, 425, 634, 475}},
        // Too small for both: an empty content, never an upside-down one.
        {{0, 0, 400, 70}, 2, true, {10, 30, 394, 30}, {10, 15, 394, 65}},
        {{0, 0, 5, 20}, 1, false, {10, 30, 10, 30}, {10, 210, -1, 260}},
    };
    for (const Case& c : cases) {
        const ExchResultLayout l = ExchLayoutResult(c.client, list, stocks, c.stockCount);
        const auto same = [](const UiRect& a, const UiRect& b) {
            return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
        };
        EXPECT_EQ(l.showStocks, c.show) << c.stockCount;
        EXPECT_TRUE(same(l.content, c.content)) << c.client.bottom << " " << c.stockCount << ": " << l.content.left
                                                << "," << l.content.top << "," << l.content.right << ","
                                                << l.content.bottom;
        if (c.show) {
            EXPECT_TRUE(same(l.stocks, c.stocks)) << l.stocks.top << "," << l.stocks.bottom;
        }
    }
}

TEST(ExchResultDialog, CharacterPositionsBecomeByteColumns)
{
    struct Case {
        const char* line;
        int chars, bytes;
    } cases[] = {
        {"盈利/亏损交易次数:", 0, 0}, {"盈利/亏损交易次数:", 2, 4}, {"盈利/亏损交易次数:", 3, 5},
        {"盈利/亏损交易次数:", 4, 7}, {"盈利/亏损交易次数:", 99, 18}, {"  净利润: 12", 3, 4},
        {"abc", 2, 2},               {"abc", -1, 0},              {"", 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExchByteColumn(c.line, c.chars), c.bytes) << c.line << " @" << c.chars;
    EXPECT_EQ(ExchByteColumn(nullptr, 2), 0);
}
