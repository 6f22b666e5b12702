// The buy page's and the market-model page's rules: the condition row per
// formula type and operator, the money and continuous-signal rows, the
// value lists, storing the pages' texts with their checks, the stock list's
// rows and its merge with the host's answer.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ExchTestSupport.h"
#include "tradetest/ExchPageRules.h"

namespace {

// What the controls of a page show, as the steps leave them.
struct ControlState {
    // An id that no step has named reads as shown, enabled and without text. A control that a
    // template hides must therefore be given to the constructor, or a missing show step would go
    // unnoticed.
    bool shown = true;
    bool enabled = true;
    std::string text;
};

// Stands in for a dialog by replaying step lists on a map of control states. The states carry over
// from one Apply to the next, so a test can apply several plans in a row and see what an earlier
// choice left behind.
class Controls {
public:
    explicit Controls(std::initializer_list<int> hidden)
    {
        for (int id : hidden)
            m_controls[id].shown = false;
    }
    // Applies the steps in list order, so the last step for an id wins. A negative show or enable
    // and a null text mean "leave as it is"; a plan that names an id only to set its text does not
    // show or enable it.
    void Apply(const ExchControlSteps& steps)
    {
        for (const ExchControlStep& s : steps) {
            ControlState& c = m_controls[s.id];
            if (s.show >= 0)
                c.shown = s.show != 0;
            if (s.enable >= 0)
                c.enabled = s.enable != 0;
            // An empty text is not a null one: it clears the control, while null keeps the old
            // text.
            if (s.text)
                c.text = s.text;
        }
    }
    // The readers use operator[], which adds a default state for an unknown id; that is why none
    // of them is const.
    bool Shown(int id) { return m_controls[id].shown; }
    bool Enabled(int id) { return m_controls[id].enabled; }
    std::string Text(int id) { return m_controls[id].text; }
    // The ids among ids that show.
    std::set<int> ShownOf(std::initializer_list<int> ids)
    {
        // A set drops the order of ids, so the expected rows can be compared whole, whatever order
        // the controls were listed in.
        std::set<int> s;
        for (int id : ids)
            if (Shown(id))
                s.insert(id);
        return s;
    }

private:
    std::map<int, ControlState> m_controls;
};

// The buy page as its template starts: value 2 and both of its labels hidden.
Controls BuyTemplate()
{
    return Controls{kBuyIdValue2, kBuyIdValueLabel, kBuyIdBetween};
}

// The controls that the condition tests look at together. At namespace scope the array behind the
// list lives as long as the list itself, so later loops over it are valid.
const std::initializer_list<int> kConditionRow = {kBuyIdLine,   kBuyIdOperator,   kBuyIdValue1,
                                                 kBuyIdValue2, kBuyIdValueLabel, kBuyIdBetween};

// Appends without emptying the array first, so the caller passes a new one when the contents must
// be exactly these texts.
void Put(CStringArray& a, std::initializer_list<const char*> texts)
{
    for (const char* t : texts)
        a.Add(CString(t));
}

// Copies the texts into standard strings, which compare with == as a whole and print readably when
// an expectation fails.
std::vector<std::string> Std(const CStringArray& a)
{
    std::vector<std::string> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        v.emplace_back(static_cast<LPCSTR>(a[i]));
    return v;
}

// Gives a typed view of the record behind s.info. Nothing is copied, so the fake stock must
// outlive the reference.
const CStockInfo& Info(const FakeStock& s)
{
    return *reinterpret_cast<const CStockInfo*>(s.info);
}

using Fill = ExchValueFill;

// Types 0 and 1 compare a line with values, so the operator decides the row: 3, 6 and 7 need a
// second value, the others one. Types 2, 4, 8 and 16 bring their own signal and hide the whole
// row, whatever the operator.
TEST(BuyConditionRow, ControlsPerFormulaTypeAndOperator)
{
    const std::set<int> row3 = {kBuyIdLine, kBuyIdOperator, kBuyIdValue1};
    const std::set<int> row5 = {kBuyIdLine, kBuyIdOperator, kBuyIdValue1, kBuyIdValue2, kBuyIdValueLabel};
    // Operators 6 and 7 use value 2 and one label; operator 3 adds the closing label, which makes
    // six controls.
    std::set<int> row6 = row5;
    row6.insert(kBuyIdBetween);
    struct Case {
        int type, op;
        bool signal;
        std::set<int> shown;
        const char* label;  // 1805's text afterwards
        Fill value1, value2;
    } cases[] = {
        {0, 0, false, row3, "", Fill::FromLines, Fill::Keep},  // no formula yet: the row shows
        {1, 0, false, row3, "", Fill::FromLines, Fill::Keep},
        {1, 1, false, row3, "", Fill::FromLines, Fill::Keep},
        {1, 2, false, row3, "", Fill::FromLines, Fill::Keep},
        {1, 3, false, row6, "与", Fill::FromLines, Fill::FromValue1},
        {1, 4, false, row3, "", Fill::FromLines, Fill::Keep},
        {1, 5, false, row3, "", Fill::FromLines, Fill::Keep},
        {1, 6, false, row5, "周期后上穿", Fill::Five, Fill::FromLines},
        {1, 7, false, row5, "周期后下破", Fill::Five, Fill::FromLines},
        {1, 200, false, row3, "", Fill::Keep, Fill::Keep},  // unknown code: nothing more
        {2, 0, true, {}, "", Fill::Keep, Fill::Keep},
        {4, 3, true, {}, "", Fill::Keep, Fill::Keep},
        {8, 6, true, {}, "", Fill::Keep, Fill::Keep},
        {16, 1, true, {}, "", Fill::Keep, Fill::Keep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.op));
        // A new page for each case, so the expected controls follow from this one plan and not
        // from what the case before had shown.
        Controls page = BuyTemplate();
        const ExchBuyConditionPlan plan = ExchPlanBuyCondition(c.type, c.op);
        page.Apply(plan.steps);
        EXPECT_EQ(plan.bFormulaSignal, c.signal);
        EXPECT_EQ(page.ShownOf(kConditionRow), c.shown);
        EXPECT_EQ(page.Text(kBuyIdValueLabel), c.label);
        EXPECT_EQ(plan.value1, c.value1);
        EXPECT_EQ(plan.value2, c.value2);
        // The operator comes back unchanged, even the unknown 200; a formula with its own signal
        // gives -1, for no selection.
        EXPECT_EQ(plan.nSelectOperator, c.signal ? -1 : c.op);
    }
}

// Applies two plans to one page, since a control left over from the first operator shows only
// then. From 3 to 6 value 2 must stay while the closing label goes; from 3 to 0 both must go.
TEST(BuyConditionRow, OnlyBetweenKeepsItsClosingLabel)
{
    struct Case {
        int first, then;
        bool between, value2;
    } cases[] = {
        {3, 0, false, false}, {3, 6, false, true}, {3, 7, false, true},
        {3, 3, true, true},   {6, 3, true, true},  {3, 200, true, true},  // an unknown code changes nothing
    };
    for (const Case& c : cases) {
        Controls page = BuyTemplate();
        page.Apply(ExchPlanBuyCondition(1, c.first).steps);
        page.Apply(ExchPlanBuyCondition(1, c.then).steps);
        EXPECT_EQ(page.Shown(kBuyIdBetween), c.between) << c.first << "->" << c.then;
        EXPECT_EQ(page.Shown(kBuyIdValue2), c.value2) << c.first << "->" << c.then;
    }
    // A formula with its own signal hides what a comparison had shown.
    Controls page = BuyTemplate();
    // Both plans carry operator 3, so only the change of type from 1 to 4 can account for the
    // hidden row.
    page.Apply(ExchPlanBuyCondition(1, 3).steps);
    page.Apply(ExchPlanBuyCondition(4, 3).steps);
    EXPECT_TRUE(page.ShownOf(kConditionRow).empty());
}

// Choosing another line changes what the value lists offer, not which controls show. The fills
// match those that type 1 gives for the same operator, and the plan has no steps. Operator 9 is
// unknown and refills nothing.
TEST(BuyConditionRow, LineChangeRefillsByOperator)
{
    struct Case {
        int op;
        Fill value1, value2;
    } cases[] = {
        {0, Fill::FromLines, Fill::Keep}, {2, Fill::FromLines, Fill::Keep}, {5, Fill::FromLines, Fill::Keep},
        {3, Fill::FromLines, Fill::FromValue1}, {6, Fill::Five, Fill::FromLines}, {7, Fill::Five, Fill::FromLines},
        {9, Fill::Keep, Fill::Keep},
    };
    for (const Case& c : cases) {
        const ExchBuyConditionPlan plan = ExchPlanBuyLineChanged(c.op);
        EXPECT_TRUE(plan.steps.empty()) << c.op;
        EXPECT_EQ(plan.value1, c.value1) << c.op;
        EXPECT_EQ(plan.value2, c.value2) << c.op;
    }
}

// The money mode governs the row: 1, 2 and 3 bring the amount and allow a repeat rule, while 0 and
// the unknown 7 switch the repeat controls off. Within that, repeat rule 0 leaves the ignore
// controls disabled, and only rules 2 and 3 show the step and its label.
TEST(BuyMoneyRow, AmountAndSignalControlsPerRule)
{
    struct Case {
        int money, repeat;
        bool amount;                  // 1835, 1836, 1834 shown, amount set to 30
        const char *caption, *unit;
        bool repeatOn, stepOn, ignoreOn;  // enabled: 1839, 1841, 1847 and 1840
        bool stepShown;
        const char* stepLabel;
    } cases[] = {
        {0, 0, false, "", "", false, false, false, false, ""},
        {0, 2, false, "", "", false, false, false, false, ""},  // all the cash: nothing to repeat with
        {1, 0, true, "每次投入", "%的可用资金", true, true, false, false, ""},
        {1, 1, true, "每次投入", "%的可用资金", true, true, true, false, ""},
        {2, 2, true, "每次投入", "元资金", true, true, true, true, "较上次递减百分之"},
        {3, 3, true, "每次买入", "股", true, true, true, true, "较上次递增百分之"},
        {7, 3, false, "", "", false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.money) + "/" + std::to_string(c.repeat));
        // Only the step controls start hidden. The amount controls start shown, so the cases
        // without an amount pass only if the plan hides them itself.
        Controls page{kBuyIdStepLabel, kBuyIdStep};
        // The plan reports through this flag that the amount is to be set to 30; the steps
        // themselves do not carry that. It starts false in each case, so a true value comes from
        // the call.
        bool b30 = false;
        page.Apply(ExchPlanBuyMoney(c.money, c.repeat, &b30));
        EXPECT_EQ(b30, c.amount);
        for (int id : {kBuyIdAmountLabel, kBuyIdAmountUnit, kBuyIdAmount})
            EXPECT_EQ(page.Shown(id), c.amount) << id;
        EXPECT_EQ(page.Text(kBuyIdAmountLabel), c.caption);
        EXPECT_EQ(page.Text(kBuyIdAmountUnit), c.unit);
        EXPECT_EQ(page.Enabled(kBuyIdRepeat), c.repeatOn);
        EXPECT_EQ(page.Enabled(kBuyIdStep), c.stepOn);
        EXPECT_EQ(page.Enabled(kBuyIdIgnore), c.ignoreOn);
        EXPECT_EQ(page.Enabled(kBuyIdIgnoreBars), c.ignoreOn);
        EXPECT_EQ(page.Shown(kBuyIdStepLabel), c.stepShown);
        EXPECT_EQ(page.Shown(kBuyIdStep), c.stepShown);
        EXPECT_EQ(page.Text(kBuyIdStepLabel), c.stepLabel);
    }
}

TEST(BuyMoneyRow, PartOfTheMoneyBringsTheSignalRuleBack)
{
    // 递增买入 chosen, then all the cash, then part of it again.
    Controls page{kBuyIdStepLabel, kBuyIdStep};
    // The flag for the amount may be null when the caller has no use for it.
    page.Apply(ExchPlanBuyMoney(1, 3, nullptr));
    page.Apply(ExchPlanBuyMoney(0, 3, nullptr));
    EXPECT_FALSE(page.Enabled(kBuyIdRepeat));
    EXPECT_FALSE(page.Enabled(kBuyIdIgnore));
    EXPECT_TRUE(page.Shown(kBuyIdStep));  // disabled, not hidden
    // Going back to mode 1 must enable again what mode 0 disabled: the plan has to state the
    // enabled state both ways, because the page keeps whatever the last step set.
    page.Apply(ExchPlanBuyMoney(1, 3, nullptr));
    EXPECT_TRUE(page.Enabled(kBuyIdRepeat));
    EXPECT_TRUE(page.Enabled(kBuyIdStep));
    EXPECT_TRUE(page.Enabled(kBuyIdIgnore));
    EXPECT_EQ(page.Text(kBuyIdStepLabel), "较上次递增百分之");
    // A signal rule outside the list leaves the step row as it was.
    EXPECT_TRUE(ExchPlanBuyStep(9).empty());
}

// Covers the entries drawn from a formula's lines, the pair of line names used for a signal, and
// the list with one entry left out.
TEST(BuyLists, LinesSignalsAndValueEntries)
{
    CStringArray out;
    struct Case {
        std::vector<const char*> drawn;
        std::vector<std::string> entries;
        // The signal pair is the first two drawn lines, and needs at least two: with "X" alone it
        // falls back to ENTERLONG and EXITLONG, although the list still offers X.
        std::string line, value1;
    } cases[] = {
        {{}, {"第1条指标线"}, "ENTERLONG", "EXITLONG"},
        {{""}, {"第1条指标线"}, "ENTERLONG", "EXITLONG"},
        {{"X"}, {"X"}, "ENTERLONG", "EXITLONG"},
        {{"DIF", "DEA", "MACD"}, {"DIF", "DEA", "MACD"}, "DIF", "DEA"},
    };
    for (const Case& c : cases) {
        CStringArray drawn;
        for (const char* d : c.drawn)
            drawn.Add(CString(d));
        // The same output array serves all cases, so the call must replace its contents; if it
        // appended, the second case would find two entries.
        ExchBuyLineEntries(drawn, out);
        EXPECT_EQ(Std(out), c.entries);
        CString line, value1;
        ExchSignalLines(drawn, line, value1);
        EXPECT_EQ(std::string(line), c.line);
        EXPECT_EQ(std::string(value1), c.value1);
    }
    CStringArray lines;
    Put(lines, {"DIF", "DEA", "MACD"});
    // Leaves out the entry at index 1, so DEA is missing from value 1's or value 2's choices; an
    // index of -1, as for no selection, leaves out nothing.
    ExchEntriesExcept(lines, 1, out);
    EXPECT_EQ(Std(out), (std::vector<std::string>{"DIF", "MACD"}));
    ExchEntriesExcept(lines, -1, out);
    EXPECT_EQ(Std(out), Std(lines));
}

// A stored text that matches an entry selects it, with case counting. Without a match a line list
// falls back to its first entry, while a value list takes the text as typed input, as with "12.5".
// An empty text is not typed: it selects entry 0, or -1 if the list has none.
TEST(BuyLists, StoredTextSelectsOrTypes)
{
    CStringArray lines, none;
    Put(lines, {"DIF", "DEA"});
    struct Case {
        const CStringArray* entries;
        const char* text;
        bool lineList;
        int select;
        bool type;
    } cases[] = {
        {&lines, "DEA", true, 1, false},   {&lines, "", true, 0, false},      {&lines, "dea", true, 0, false},
        {&lines, "DEA", false, 1, false},  {&lines, "12.5", false, -1, true}, {&lines, "", false, 0, false},
        {&none, "", true, -1, false},      {&none, "5", false, -1, true},     {&none, "DIF", true, -1, false},
    };
    for (const Case& c : cases) {
        const ExchComboChoice choice = ExchChooseComboText(*c.entries, CString(c.text), c.lineList);
        EXPECT_EQ(choice.nSelect, c.select) << c.text << c.lineList;
        EXPECT_EQ(choice.bType, c.type) << c.text << c.lineList;
    }
}

// A year back from 29 February lands on the 28th, and an input that is no real day comes back
// unchanged.
TEST(BuyDates, YearBeforeAndDayCounts)
{
    struct Before {
        int32_t date, expected;
    } before[] = {
        {20240315, 20230315}, {20240229, 20230228}, {20250101, 20240101}, {20210229, 20210229},  // no such day
    };
    for (const Before& b : before)
        EXPECT_EQ(ExchYearBefore(b.date), b.expected) << b.date;
    // Differences are signed calendar days. From 19991231 to 20000301 it is 1 day to January, 31
    // for January and 29 for the leap February, 61 in all. An invalid date on the start side, such
    // as month 13 or 0, gives 0.
    struct Between {
        int32_t start, end, days;
    } between[] = {
        {20240101, 20240101, 0}, {20240101, 20240102, 1},   {20240228, 20240301, 2}, {20230228, 20230301, 1},
        {20230101, 20240101, 365}, {20240101, 20250101, 366}, {20240102, 20240101, -1},
        {19991231, 20000301, 61},  {20241301, 20250101, 0},   {0, 20250101, 0},
    };
    for (const Between& b : between)
        EXPECT_EQ(ExchDaysBetween(b.start, b.end), b.days) << b.start << "-" << b.end;
}

class BuyPage : public ::testing::Test {
protected:
    void SetUp() override { FakeHost::Reset(); }
    void TearDown() override { FakeHost::Reset(); }
    // An input that passes the checks, so a case can spoil one field and know which check
    // answered. The ignore rule is left at its default, unchecked.
    static ExchBuyPageInput Input()
    {
        ExchBuyPageInput in;
        in.nStartDate = 20230105;
        in.nEndDate = 20240105;
        in.amount = "25.5";
        in.step = "12";
        in.ignoreBars = "3";
        in.nMoneyMode = 2;
        in.nRepeatMode = 3;
        in.nOperator = 4;
        in.line = "DIF";
        in.value1 = "DEA";
        in.value2 = "7";
        in.nFormulaType = 1;
        return in;
    }
};

// A null result means that the page was stored; otherwise the message of the first failed check
// comes back. The last case breaks both the dates and the formula and must report the dates.
TEST_F(BuyPage, ChecksStopAtTheFirstFailure)
{
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // needs no std::function.
        void (*change)(ExchBuyPageInput&);
        const char* message;
    } cases[] = {
        {"same day", [](ExchBuyPageInput& in) { in.nEndDate = in.nStartDate; }, "测试时间长度不能为0!"},
        {"end first", [](ExchBuyPageInput& in) { in.nEndDate = 20220101; }, "测试时间长度不能为0!"},
        {"no dates", [](ExchBuyPageInput& in) { in.nStartDate = 0; }, "测试时间长度不能为0!"},
        {"ignore empty", [](ExchBuyPageInput& in) { in.bIgnoreRepeats = true, in.ignoreBars = " "; }, "请填写忽略周期"},
        {"ignore 0", [](ExchBuyPageInput& in) { in.bIgnoreRepeats = true, in.ignoreBars = "0"; }, "忽略周期必须大于0"},
        {"ignore -2", [](ExchBuyPageInput& in) { in.bIgnoreRepeats = true, in.ignoreBars = "-2"; }, "忽略周期必须大于0"},
        {"ignore text", [](ExchBuyPageInput& in) { in.bIgnoreRepeats = true, in.ignoreBars = "x"; }, "忽略周期必须大于0"},
        {"unchecked empty", [](ExchBuyPageInput& in) { in.ignoreBars = ""; }, nullptr},
        {"no formula", [](ExchBuyPageInput& in) { in.nFormulaType = 0; }, "公式数据不正确!"},
        {"same day, no formula", [](ExchBuyPageInput& in) { in.nEndDate = in.nStartDate, in.nFormulaType = 0; },
         "测试时间长度不能为0!"},
    };
    for (const Case& c : cases) {
        ExchBuyPageInput in = Input();
        c.change(in);
        // A new block per case, so no case depends on values that an earlier one stored.
        CExchMoneyRule block;
        const char* message = ExchSaveBuyPage(in, block);
        EXPECT_STREQ(message, c.message) << c.what;
        // The dates reach the engine-wide values before any check.
        EXPECT_EQ(ExchStartDate, in.nStartDate) << c.what;
        EXPECT_EQ(ExchEndDate, in.nEndDate) << c.what;
    }
}

// For type 1 the operator comes from the list; types 2, 8 and 4 store a fixed code of their own in
// its place. Type 4 also replaces the line and value 1 by its signal names and clears value 2.
TEST_F(BuyPage, StoresTheConditionByFormulaType)
{
    struct Case {
        int type, selected;
        int op;
        const char *line, *value1, *value2;
    } cases[] = {
        {1, 4, 4, "DIF", "DEA", "7"},
        {1, -1, 3, "DIF", "DEA", "7"},  // nothing selected: the stored operator stays
        {2, 4, kExchBuyCondition, "DIF", "DEA", "7"},
        {8, 4, kExchBuyColour, "DIF", "DEA", "7"},
        {4, 4, kExchBuySystem, "ENTERLONG", "EXITLONG", ""},  // whatever the combos hold
    };
    for (const Case& c : cases) {
        ExchBuyPageInput in = Input();
        in.nFormulaType = c.type;
        in.nOperator = c.selected;
        CExchMoneyRule block;
        // Gives the block an operator that no case selects, so the case with -1 can tell a kept
        // value from a stored one.
        block.m_buyCompare.m_nOperator = 3;
        ASSERT_EQ(ExchSaveBuyPage(in, block), nullptr);
        EXPECT_EQ(block.m_buyCompare.m_nOperator, c.op) << c.type;
        EXPECT_EQ(std::string(block.m_buyLine), c.line) << c.type;
        EXPECT_EQ(std::string(block.m_buyCompare.m_strValue1.Get()), c.value1) << c.type;
        EXPECT_EQ(std::string(block.m_buyCompare.m_strValue2.Get()), c.value2) << c.type;
    }
}

TEST_F(BuyPage, StoresMoneySignalsAndIgnoreRule)
{
    ExchBuyPageInput in = Input();
    in.bExcludeForcedClose = true;
    in.bIgnoreRepeats = true;
    CExchMoneyRule block;
    ASSERT_EQ(ExchSaveBuyPage(in, block), nullptr);
    // From 20230105 to 20240105 no leap day is crossed: February 2024 comes after the end.
    EXPECT_EQ(block.m_days, 365);
    EXPECT_EQ(block.m_excludeForcedClose, 1);
    EXPECT_EQ(block.m_ignoreRepeats, 1);
    EXPECT_EQ(block.m_ignoreBars, 3);
    EXPECT_EQ(block.m_moneyMode, 2);
    EXPECT_EQ(block.m_repeatMode, 3);
    EXPECT_FLOAT_EQ(block.m_moneyValue, 25.5f);
    EXPECT_FLOAT_EQ(block.m_repeatPercent, 12.0f);

    // Unchecked, the count stays; lists without a selection keep their codes;
    // numbers that are not numbers become 0.
    in.bIgnoreRepeats = false;
    // The second save goes into the same block with different texts, so a kept value (3, not 40)
    // can be told from a newly stored one.
    in.ignoreBars = "40";
    in.nMoneyMode = -1;
    in.nRepeatMode = -1;
    // The usual C conversion accepts "nan" as a number, so the page has to turn it into 0
    // explicitly; stored as it is, it would spread through later sums.
    in.amount = "nan";
    in.step = "abc";
    ASSERT_EQ(ExchSaveBuyPage(in, block), nullptr);
    EXPECT_EQ(block.m_ignoreRepeats, 0);
    EXPECT_EQ(block.m_ignoreBars, 3);
    EXPECT_EQ(block.m_moneyMode, 2);
    EXPECT_EQ(block.m_repeatMode, 3);
    EXPECT_EQ(block.m_moneyValue, 0.0f);
    EXPECT_EQ(block.m_repeatPercent, 0.0f);
}

// --- market-model page ---

class ModelPage : public ::testing::Test {
protected:
    FakeStock a{"000001", 0x1201, "平安银行"};
    FakeStock b{"600036", 0x1101, "招商银行"};
    // Shares its code with a but has another market word, which separates the tests that compare
    // records from those that compare codes.
    FakeStock sameCode{"000001", 0x1101, "上证指数"};
    FakeStock c{"000002", 0x1201, "万科Ａ"};

    void SetUp() override { FakeHost::Reset(); }
    void TearDown() override { FakeHost::Reset(); }
    // Hides the text version of Put inside this fixture. A null stock becomes a null entry, to
    // test lists with gaps.
    static void Put(CPtrArray& list, std::initializer_list<FakeStock*> stocks)
    {
        for (FakeStock* s : stocks)
            list.Add(s ? s->info : nullptr);
    }
};

// The merge compares record pointers, not codes.
TEST_F(ModelPage, MergeAppendsOnlyRecordsNotListed)
{
    CPtrArray list, answer, expected;
    Put(list, {&a, &b});
    Put(answer, {&b, nullptr, &c, &sameCode, &c});
    // Of the five answers, b is listed already and null is skipped; c and sameCode are added, and
    // the second c is by then listed. That leaves 2, the number appended.
    EXPECT_EQ(ExchMergeTestStocks(list, &answer), 2);
    // The same record is left out; another record of the same code is not.
    Put(expected, {&a, &b, &c, &sameCode});
    ASSERT_EQ(list.GetSize(), expected.GetSize());
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        EXPECT_EQ(list[i], expected[i]) << i;
    EXPECT_EQ(ExchMergeTestStocks(list, nullptr), 0);
    EXPECT_EQ(list.GetSize(), 4);
}

// Unlike the merge, the search compares codes only, so sameCode finds a. The null entry is passed
// over but still counts as a position, which puts a at index 1.
TEST_F(ModelPage, AStockIsKnownByItsCodeAlone)
{
    CPtrArray list;
    Put(list, {nullptr, &a, &b});
    EXPECT_EQ(ExchFindStockCode(list, Info(sameCode)), 1);  // another market word
    EXPECT_EQ(ExchFindStockCode(list, Info(b)), 2);
    EXPECT_EQ(ExchFindStockCode(list, Info(c)), -1);
    EXPECT_EQ(std::string(ExchAlreadyListedText(Info(sameCode))), "已包含股票000001.");
}

// The name cell holds at most 8 bytes and keeps double-byte characters whole: four of them fill
// it, while a leading single byte leaves room for only three. A short code is shown without
// padding.
TEST_F(ModelPage, RowCells)
{
    FakeStock longName{"600519", 0x1101, "贵州茅台ABCDEFGH"};
    FakeStock oddName{"600000", 0x1101, "A浦发银行"};  // the fourth character would cut at byte 8
    FakeStock shortCode{"123", 0x1101, "X"};
    struct Case {
        const FakeStock* stock;
        const char *code, *name;
    } cases[] = {
        {&a, "000001", "平安银行"},
        {&longName, "600519", "贵州茅台"},
        {&oddName, "600000", "A浦发银"},
        {&shortCode, "123", "X"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(ExchStockCodeCell(Info(*c.stock))), c.code);
        EXPECT_EQ(std::string(ExchStockNameCell(Info(*c.stock))), c.name);
    }
}

// The selection stays on the removed row's index, where the next stock has moved up, or goes to
// the last row if the index is past the end: 5 removed with 3 left gives 2. With nothing left it
// is -1.
TEST(ModelRows, SelectionAfterARemove)
{
    struct Case {
        int removed, left, selected;
    } cases[] = {{0, 2, 0}, {1, 2, 1}, {2, 2, 1}, {0, 0, -1}, {5, 3, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(ExchRowAfterRemove(c.removed, c.left), c.selected) << c.removed << "/" << c.left;
    EXPECT_STREQ(ExchCapitalCaption(true), "全部股票共投入资金:");
    EXPECT_STREQ(ExchCapitalCaption(false), "每只股票投入资金:");
}

TEST_F(ModelPage, StoresTheControlsAndMergesTheHostsStocks)
{
    CPtrArray page, answer;
    Put(page, {&a});
    Put(answer, {&a, &b});
    CExchTestRange block;
    // These three are set to recognisable values beforehand, because the page does not supply them
    // and the save must leave them alone.
    block.m_randomPick = 0;
    block.m_descending = 1;
    block.m_sortCondition.m_strFormula.Set(CString("MA"));
    ExchModelPageInput in;
    in.pStocks = &page;
    in.bSingleStock = false;
    in.bBuyAll = false;
    in.maxHeld = "12";
    in.maxBuyPerBar = "3";
    in.capital = "250000.75";
    in.bHasFeeRate = true;
    in.feeRate = "0.0015";
    EXPECT_EQ(ExchSaveModelPage(in, block, &answer), nullptr);
    EXPECT_EQ(block.m_singleStock, 0);
    EXPECT_EQ(block.m_buyAll, 0);
    EXPECT_EQ(block.m_maxHeld, 12);
    EXPECT_EQ(block.m_maxBuyPerBar, 3);
    EXPECT_EQ(block.m_capital, 250000.0);  // the integer part
    EXPECT_DOUBLE_EQ(ExchFeeRate, 0.0015);
    // The page's a is also in the host's answer and is not doubled, so b follows it at index 1.
    ASSERT_EQ(block.m_stocks.GetSize(), 2);
    EXPECT_EQ(block.m_stocks[1], b.info);
    // The buy order has no control on the page: the block's stays.
    EXPECT_EQ(block.m_randomPick, 0);
    EXPECT_EQ(block.m_descending, 1);
    EXPECT_EQ(std::string(block.m_sortCondition.m_strFormula.Get()), "MA");
    // The page's list is not changed by the merge.
    EXPECT_EQ(page.GetSize(), 1);
}

// The check for an empty list comes after the merge: an empty page passes if the host's answer
// brings a stock.
TEST_F(ModelPage, AnEmptyListIsRefused)
{
    CPtrArray empty, answerEmpty, answer;
    Put(answer, {&c});
    ExchModelPageInput in;
    in.pStocks = &empty;
    in.capital = "1000";
    CExchTestRange block;
    block.m_stocks.Add(b.info);  // replaced by the page's list
    const double fee = ExchFeeRate;
    EXPECT_STREQ(ExchSaveModelPage(in, block, nullptr), "股票不能为空");
    // An answer without stocks is treated like no answer at all.
    EXPECT_STREQ(ExchSaveModelPage(in, block, &answerEmpty), "股票不能为空");
    // The refused save has already replaced the block's list, so the stock put there before is
    // gone although a message came back.
    EXPECT_EQ(block.m_stocks.GetSize(), 0);
    EXPECT_EQ(ExchFeeRate, fee);  // no fee edit: the rate stays
    EXPECT_EQ(ExchSaveModelPage(in, block, &answer), nullptr);
    EXPECT_EQ(block.m_stocks.GetSize(), 1);
}

// The integer reader stops at the first character that is no digit, so "1e3" is 1, while the
// number reader takes the exponent and gives 1000. Text without a number and "inf" give 0, and an
// integer too large stops at 2147483647.
TEST(PageTexts, NumbersAsTheEditsReadThem)
{
    struct Case {
        const char* text;
        int integer;
        double number;
    } cases[] = {
        {"30", 30, 30},         {" 12.75", 12, 12.75}, {"-3", -3, -3},     {"", 0, 0},
        {"abc", 0, 0},          {"7x", 7, 7},          {"1e3", 1, 1000},   {"inf", 0, 0},
        {"99999999999", 2147483647, 99999999999.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExchTextToInt(CString(c.text)), c.integer) << c.text;
        EXPECT_DOUBLE_EQ(ExchTextToNumber(CString(c.text)), c.number) << c.text;
    }
}

}  // namespace
