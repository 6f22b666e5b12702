// The sample host's condition check: comparisons, formula types, data
// fields and combined conditions over fixed lines (a table), then real
// formulas of an expression map calculated over the default market.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "builtins/BuiltinTable.h"
#include "formula/Condition.h"
#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/SeriesValue.h"
#include "formula/Values.h"
#include "host/select/ConditionCheck.h"
#include "screening/SelectionData.h"
#include "screening/UnionCondition.h"
#include "tests/screening/AlarmTestSupport.h"
#include "tools/formula-calc/CalcEngine.h"

namespace {

// The marker for a bar without a value, as a double so that it can stand in a line's values.
constexpr double kNo = static_cast<double>(kNoDataMarker);

// Lines given by the test, the same for every formula name.
class FixedLines : public CFormulaLineSource {
public:
    FormulaLineSet lines;
    int calls = 0;
    bool CalcLines(int32_t, const CString& name, const SelectionStock&, FormulaLineSet& out) override
    {
        // Counted before the name test, so a formula that cannot be calculated counts as a request
        // too.
        ++calls;
        if (name == "MISSING")
            return false;
        out = lines;
        return true;
    }
};

// Bars are dated 20240101, 20240102 and so on. Adding to the number gives real dates only within
// January, which is enough for the few bars used here.
SelectionStock StockWithBars(int n)
{
    SelectionStock s;
    s.bars.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        s.bars[static_cast<size_t>(i)].date = 20240101 + i;
    s.fields[kFieldCapital] = 150000.0;
    return s;
}

// The defaults suit most rows: no second value, and period 6, which is checked on the day bars.
// The caller owns the condition.
std::unique_ptr<CLineCondition> Line(const char* formula, int32_t type, const char* line, BYTE op, const char* v1,
                                     const char* v2 = "", int16_t period = 6)
{
    std::unique_ptr<CLineCondition> p(alarm_test::MakeLine(formula, type, period, line, op, v1));
    p->m_compare.m_strValue2.Set(v2);
    return p;
}

// Each row is one condition checked at one bar index. A single CConditionCheck serves all rows, so
// the number of calculations can be checked at the end.
TEST(ConditionCheck, LineConditionsTable)
{
    FixedLines source;
    // Bars 0..3: A crosses B upward between bars 2 and 3; the last line
    // (unnamed, drawn) is the signal.
    source.lines = {{"A", true, {1.0, 2.0, 3.0, 5.0}},
                    {"B", true, {4.0, 4.0, 4.0, 4.0}},
                    {"TMP", false, {9.0, 9.0, 9.0, 9.0}},
                    {"", true, {0.0, 1.0, kNo, 0.0}}};
    CConditionCheck check(source);
    const SelectionStock stock = StockWithBars(4);
    // Equality has a small tolerance: against A = 5, 5.00009 still matches and 5.0002 does not. A
    // range includes both its ends and takes them in either order, so "6" to "4" holds 5 as well.
    const struct {
        std::unique_ptr<CLineCondition> line;
        // The bar the condition is checked at. A crossing also needs the bar before it: at 3, A
        // goes from 3 to 5 while B stays at 4, which is a cross up; at 2, A is 3 and still below
        // B. At 0 there is no earlier bar, so no crossing is found.
        int end;
        bool expected;
    } cases[] = {
        {Line("F", 1, "A", kCompareGreater, "4.5"), 3, true},
        {Line("F", 1, "a", kCompareGreater, "5"), 3, false},
        {Line("F", 1, "A", kCompareLess, "B"), 2, true},
        {Line("F", 1, "A", kCompareEqual, "5.00009"), 3, true},
        {Line("F", 1, "A", kCompareEqual, "5.0002"), 3, false},
        {Line("F", 1, "A", kCompareBetween, "5", "6"), 3, true},
        {Line("F", 1, "A", kCompareBetween, "4", "5"), 3, true},
        {Line("F", 1, "A", kCompareBetween, "6", "4"), 3, true},
        {Line("F", 1, "A", kCompareBetween, "5.1", "6"), 3, false},
        {Line("F", 1, "A", kCompareCrossUp, "B"), 3, true},
        {Line("F", 1, "A", kCompareCrossUp, "B"), 2, false},
        {Line("F", 1, "A", kCompareCrossUp, "3"), 2, false},  // reaching the level is not above it
        {Line("F", 1, "A", kCompareCrossUp, "2"), 2, true},   // bar 1 on the level, bar 2 above
        {Line("F", 1, "A", kCompareCrossUp, "1"), 0, false},  // no bar before
        {Line("F", 1, "B", kCompareBreakDown, "A"), 3, true},
        {Line("F", 1, "B", kCompareBreakDown, "4"), 3, false},
        {Line("F", 1, "", kCompareGreater, "-1"), 3, true},   // empty: the last drawn line
        {Line("F", 1, "NOPE", kCompareGreater, "-1"), 3, false},
        {Line("F", 1, "A", kCompareGreater, "NOPE"), 3, false},
        {Line("F", 1, "A", kCompareGreater, ""), 3, false},
        {Line("F", 1, "A", kCompareNone, "1"), 3, false},
        {Line("F", 1, "A", kCompareGreater, "0", "", 7), 3, true},   // week: on the day bars
        {Line("F", 1, "A", kCompareGreater, "0", "", 64), 3, true},  // the day bit
        {Line("F", 1, "A", kCompareGreater, "0", "", 0), 3, false},
        {Line("F", 1, "A", kCompareGreater, "0", "", 10), 3, false},
        {Line("MISSING", 1, "A", kCompareGreater, "0"), 3, false},
        {Line("F", 2, "", 8, ""), 1, true},  // the last line not 0
        {Line("F", 4, "A", 9, ""), 0, false},
        {Line("F", 8, "", 10, ""), 2, false},  // no value
        {Line("F", 1, "A", kCompareGreater, "0"), -1, false},
        {Line("F", 17, "A", kCompareGreater, "0"), 3, false},
        {Line("当前<基本面/行情>选股", 18, "11151", kCompareGreater, "100000"), 3, true},
        {Line("当前<基本面/行情>选股", 18, "11151", kCompareBetween, "150000", "200000"), 3, true},
        {Line("当前<基本面/行情>选股", 18, "11151", kCompareCrossUp, "1"), 3, false},
        {Line("当前<基本面/行情>选股", 18, "10047", kCompareGreater, "0"), 3, false},
        {Line("当前<基本面/行情>选股", 18, "", kCompareGreater, "0"), 3, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        // Prints the row number and the condition on failure, since the rows have no names.
        EXPECT_EQ(check.CheckLine(*c.line, stock, c.end), c.expected)
            << "case " << i << ": " << c.line->m_strLine.Get().GetString() << " op "
            << int(c.line->m_compare.m_nOperator) << " " << c.line->m_compare.m_strValue1.Get().GetString();
        ++i;
    }
    // The lines of a formula (name and type) are calculated once per stock:
    // F of types 1, 2, 4 and 8, and MISSING.
    EXPECT_EQ(source.calls, 5);
}

// Checks how lines combine within a group, how groups combine with each other, and how a group's
// two day numbers widen the check from the end bar to a window of earlier bars.
TEST(ConditionCheck, CombinedConditionsTable)
{
    FixedLines source;
    // Only bar 1 is high. Every check ends at bar 4, so that bar lies three days back.
    source.lines = {{"A", true, {1.0, 9.0, 1.0, 1.0, 1.0}}};
    CConditionCheck check(source);
    const SelectionStock stock = StockWithBars(5);
    // The first argument goes straight into m_bAnyOf, so pass kGroupAllOf or kGroupAnyOf and not a
    // plain true or false. release() gives each line to the group, and the vector no longer
    // deletes it.
    auto group = [](BYTE allOf, int from, int to, std::vector<std::unique_ptr<CLineCondition>> lines) {
        auto* g = new CConditionGroup;
        g->m_bAnyOf = allOf;
        g->m_nFirstDay = static_cast<int16_t>(from);
        g->m_nSecondDay = static_cast<int16_t>(to);
        for (auto& l : lines)
            g->Add(l.release());
        return g;
    };
    // yes holds on every bar, no only on bar 1 where A is 9. At the end bar, with A at 1, no
    // fails, so it can succeed only through a window.
    auto yes = [] { return Line("F", 1, "A", kCompareGreater, "0"); };
    auto no = [] { return Line("F", 1, "A", kCompareGreater, "5"); };
    // The conditions are move-only and cannot be copied out of a braced list, so the fold
    // expression moves them in one by one, keeping their order.
    auto lines = [](auto... l) {
        std::vector<std::unique_ptr<CLineCondition>> v;
        (v.push_back(std::move(l)), ...);
        return v;
    };
    const struct {
        std::vector<CConditionGroup*> groups;
        // Counting back from bar 4, days 2 to 4 are bars 2, 1 and 0 and include the high bar,
        // while days 1 to 2 are bars 3 and 2, both at 1. The pair 4 and 3 covers bars 0 and 1, so
        // the order of the two days does not matter. All groups that count must hold, not just one
        // of them.
        bool expected;
    } cases[] = {
        {{group(kGroupAllOf, 0, 0, lines(yes(), yes()))}, true},
        {{group(kGroupAllOf, 0, 0, lines(yes(), no()))}, false},
        {{group(kGroupAnyOf, 0, 0, lines(no(), yes()))}, true},
        {{group(kGroupAnyOf, 0, 0, lines(no(), no()))}, false},
        // An empty group does not count; without any other nothing is met.
        {{group(kGroupAllOf, 0, 0, lines()), group(kGroupAnyOf, 0, 0, lines(yes()))}, true},
        {{group(kGroupAllOf, 0, 0, lines())}, false},
        {{}, false},
        {{group(kGroupAllOf, 0, 0, lines(yes())), group(kGroupAllOf, 0, 0, lines(no()))}, false},
        // A > 5 held 3 bars back only: a window of 2 to 4 days finds it, 1 to 2 does not.
        {{group(kGroupAllOf, 2, 4, lines(no()))}, true},
        {{group(kGroupAllOf, 1, 2, lines(no()))}, false},
        {{group(kGroupAnyOf, 4, 3, lines(no()))}, true},
        {{group(kGroupAllOf, 3, 0, lines(no()))}, false},  // one day 0: no window
    };
    int i = 0;
    for (const auto& c : cases) {
        // A new union for each row: the groups are created once by the table, and each is handed
        // to one union only.
        CUnionCondition u;
        for (CConditionGroup* g : c.groups)
            u.Add(g);
        EXPECT_EQ(check.CheckUnion(u, stock, 4), c.expected) << "case " << i;
        ++i;
    }
}

// The request's flags choose the condition and its endDate chooses the bar. The two conditions
// have opposite results on both bars, so each answer shows which one was used and where.
TEST(ConditionCheck, RequestPicksItsCondition)
{
    FixedLines source;
    source.lines = {{"A", true, {1.0, 2.0}}};
    CConditionCheck check(source);
    const SelectionStock stock = StockWithBars(2);
    // True only on the second bar, where A is 2. The union's line below is true only on the first,
    // where A is 1.
    auto line = Line("F", 1, "A", kCompareGreater, "1.5");
    CUnionCondition u;
    auto* g = new CConditionGroup;
    g->m_bAnyOf = kGroupAllOf;
    g->Add(Line("F", 1, "A", kCompareLess, "1.5").release());
    u.Add(g);
    CalcRequest r;
    r.Clear();
    // A cleared request names no condition, and that selects nothing.
    EXPECT_FALSE(check.Check(r, stock));
    // Both conditions are set before any check, so only the flags can decide between them.
    r.lineCondition = line.get();
    r.unionCondition = &u;
    r.flags = CALC_LINE_CONDITION;
    EXPECT_TRUE(check.Check(r, stock));
    r.endDate = 20240101;  // the first bar
    EXPECT_FALSE(check.Check(r, stock));
    // No bar is dated on or before this day, so there is nothing to check and the answer is false.
    r.endDate = 20231231;  // before every bar
    EXPECT_FALSE(check.Check(r, stock));
    // Date 0 means the last bar. A is 2 there, so the union's "below 1.5" fails, and going back to
    // the first bar makes it true.
    r.endDate = 0;
    r.flags = CALC_UNION_CONDITION;
    EXPECT_FALSE(check.Check(r, stock));
    r.endDate = 20240101;
    EXPECT_TRUE(check.Check(r, stock));
    // An alarm task: its kind is the condition it carries.
    r.flags = CALC_ALARM;
    // With the line condition gone, the alarm falls to the union, which holds on the first bar
    // still set in endDate.
    r.lineCondition = nullptr;
    EXPECT_TRUE(check.Check(r, stock));
}

// Real formulas in an expression map, as the host holds them.
class FormulaConditionCheck : public ::testing::Test {
protected:
    // The built-in functions are registered before any formula is compiled, because sources such
    // as MA(C,5) use them. The call takes the address of a map pointer, hence the named local.
    void SetUp() override
    {
        formula_calc::InitFormulaModule();
        CExprNameMap* pFunctions = &maps.Functions();
        RegisterBuiltinFunctions(&pFunctions);
        ASSERT_TRUE(market.LoadDefault());
    }
    void Add(const char* name, BYTE type, const char* source)
    {
        auto* f = new CExpression(GetSharedExprMap(), GetSharedVarMap(), GetSharedFuncMap());
        f->SetName(name);
        f->SetType(type);
        // On a compile error this leaves only the helper, not the test: the formula is not stored,
        // and later checks on its name find nothing.
        ASSERT_EQ(f->Compile(source), 0) << source;
        auto* v = new CExpValue;
        v->SetData(f);
        // The formula is wrapped in a value and stored under its own key, which is where
        // CMapFormulaLines looks for it.
        GetSharedExprMap()->SetAt(f->GetKey(), v);
    }
    // Returns the codes of the selected stocks in the order the market lists them. Each call
    // builds a new checker, so no calculated lines carry over from one condition to the next.
    std::vector<std::string> Hits(const CLineCondition& line, const StockRange& range)
    {
        CMapFormulaLines lines(GetSharedExprMap());
        CConditionCheck check(lines);
        CalcRequest r;
        r.Clear();
        r.flags = CALC_LINE_CONDITION;
        // The request holds a non-const pointer, so the const is cast away only to fill it in.
        r.lineCondition = const_cast<CLineCondition*>(&line);
        std::vector<std::string> hits;
        for (SelectionStock* s : market.StocksOfRange(&range))
            if (check.Check(r, *s))
                hits.push_back(std::string(s->info.key.code, 6));
        return hits;
    }

    formula_calc::SharedMaps maps;
    CSelectionMarket market;
};

TEST_F(FormulaConditionCheck, ARiseAboveFivePercentSelectsThePlantedStocks)
{
    // R is the rise in percent: from 10 to 10.6 it is 6, above the limit of 5. UP5 states the same
    // rule as a ratio, 1.06 above 1.05, so both formulas must select the same stocks.
    Add("RISE", 1, "R: (C/REF(C,1)-1)*100;\nCL: C;\nMA5: MA(C,5);");
    Add("UP5", 2, "C/REF(C,1)>1.05;");
    StockRange range;
    range.AddDefaultItems();
    // The comparison covers the order too, so this list follows the order of the market's stocks.
    const std::vector<std::string> planted = {"600005", "600077", "000007"};
    EXPECT_EQ(Hits(*Line("RISE", 1, "R", kCompareGreater, "5"), range), planted);
    EXPECT_EQ(Hits(*Line("UP5", 2, "", 8, ""), range), planted);
    // The last close above its five-day average, as a line against a line.
    const auto above = Hits(*Line("RISE", 1, "CL", kCompareGreater, "MA5"), range);
    // The exact number depends on the sample prices, so it is only bounded: more than the three
    // planted stocks and fewer than 240.
    EXPECT_GT(above.size(), planted.size());
    EXPECT_LT(above.size(), 240u);
    // An empty line name is the last drawn line (MA5).
    EXPECT_EQ(Hits(*Line("RISE", 1, "", kCompareLess, "CL"), range), above);
    // A formula that is not in the map selects nothing and raises no error.
    EXPECT_TRUE(Hits(*Line("NONE", 1, "R", kCompareGreater, "5"), range).empty());
    // A range with another market item sees other stocks: the same condition now gives 000001,
    // which is not among the planted codes of the default range.
    StockRange other;
    other.AddItem(0x8101, "其他");
    EXPECT_EQ(Hits(*Line("RISE", 1, "R", kCompareGreater, "5"), other), std::vector<std::string>{"000001"});
}

}  // namespace
