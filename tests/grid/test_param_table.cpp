// The grid as a parameter table: the layout of InitParamTable, numbers as
// cell texts (zeros, full-width digits, junk), showing a parameter map
// (replacing, appending, more rows than the table has, values that are not
// parameters) and reading the rows back into a formula.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "formula/Expression.h"
#include "formula/ExprNameMap.h"
#include "formula/Values.h"
#include "framework/grid/core/ParamTable.h"

namespace {

using namespace gridparam;

CNumericValue* Param(double value, double min, double max, double step)
{
    auto* p = new CNumericValue;
    p->SetValue(value);
    p->SetMin(min);
    p->SetMax(max);
    p->SetStep(step);
    return p;
}

// name|min|max|value|step of a row.
std::string Row(const CGridCellStore& cells, int row)
{
    std::string s;
    for (int col = kColName; col < kColumnCount; ++col) {
        if (col != kColName)
            s += '|';
        s += cells.GetText(row, col).GetString();
    }
    return s;
}

TEST(ParamTable, InitLaysOutSixColumnsUnderAFixedHeaderWithNumberedRows)
{
    CGridCellStore cells;
    cells.SetRowCount(3);
    cells.SetColumnCount(2);
    cells.SetText(1, 1, "old");
    ASSERT_TRUE(InitParamTable(cells, 100));
    EXPECT_EQ(cells.GetRowCount(), 101);
    EXPECT_EQ(cells.GetColumnCount(), 6);
    EXPECT_EQ(cells.GetFixedRowCount(), 1);
    EXPECT_EQ(cells.GetFixedColumnCount(), 1);
    const char* headers[] = {"", "参数名", "最小", "最大", "当前值", "步长"};
    for (int col = 0; col < 6; ++col) {
        EXPECT_EQ(cells.GetText(0, col), headers[col]);
        EXPECT_TRUE(cells.GetFormat(0, col) & kGridTextWordBreak);
    }
    EXPECT_EQ(cells.GetText(1, 0), "1");
    EXPECT_EQ(cells.GetText(100, 0), "100");
    EXPECT_EQ(cells.GetText(1, 1), "");  // nothing of the old content
    EXPECT_EQ(cells.GetFormat(7, 0), UINT(kGridTextRight | kGridTextVCenter | kGridTextSingleLine |
                                          kGridTextNoPrefix | kGridTextEndEllipsis));
    EXPECT_EQ(cells.GetFormat(7, 3), UINT(kGridTextCenter | kGridTextVCenter | kGridTextSingleLine |
                                          kGridTextNoPrefix | kGridTextEndEllipsis));
    EXPECT_FALSE(InitParamTable(cells, -1));
}

TEST(ParamTable, NumbersBecomeShortTextsAndTextsReadBackAsNumbersOrZero)
{
    const struct {
        double value;
        const char* text;
    } written[] = {
        {12.5, "12.5"}, {100, "100"}, {0.5, "0.5"}, {0, ""}, {-3, "-3"}, {1e-7, ""}, {2.000001, "2.000001"},
    };
    for (const auto& w : written)
        EXPECT_EQ(NumberText(w.value), w.text) << w.value;

    const struct {
        const char* text;
        double value;
    } read[] = {
        {"", 0},           {"12", 12},          {"１２", 12},     {"１２．５", 12.5}, {"３。５", 3.5},
        {"abc", 0},        {"参数", 0},         {"-7", -7},       {" 4", 4},          {"12abc", 12},
        {"nan", 0},        {"inf", 0},          {"1e400", 0},     {"0.25", 0.25},
    };
    for (const auto& r : read)
        EXPECT_DOUBLE_EQ(CellNumber(r.text), r.value) << r.text;
}

TEST(ParamTable, SetItemDoubleWritesOnlyInsideTheTable)
{
    CGridCellStore cells;
    InitParamTable(cells, 2);
    EXPECT_TRUE(SetItemDouble(cells, 2, 5, 0.5));
    EXPECT_EQ(cells.GetText(2, 5), "0.5");
    EXPECT_TRUE(SetItemDouble(cells, 0, 0, 1));  // a fixed cell is still a cell
    EXPECT_FALSE(SetItemDouble(cells, 3, 1, 1));
    EXPECT_FALSE(SetItemDouble(cells, 1, 6, 1));
    EXPECT_FALSE(SetItemDouble(cells, -1, 1, 1));
}

class ParamMapTest : public ::testing::Test {
protected:
    void SetUp() override { InitParamTable(cells, 3); }
    void TearDown() override { CExprNameMap::RemoveAll(&map, FALSE); }
    CGridCellStore cells;
    CExprNameMap map;
};

TEST_F(ParamMapTest, AMapFillsRowsInStoringOrderSkippingValuesThatAreNotParameters)
{
    map.SetAt("N", Param(12.5, 0, 100, 0.5));
    map.SetAt("TEXT", new CValue);  // not numeric: takes no row
    map.SetAt("M", Param(5, 1, 9, 1));
    SetParamData(cells, &map, false);
    EXPECT_EQ(Row(cells, 1), "N||100|12.5|0.5");  // the minimum 0 shows empty
    EXPECT_EQ(Row(cells, 2), "M|1|9|5|1");
    EXPECT_EQ(Row(cells, 3), "||||");
    EXPECT_EQ(cells.GetText(2, kColNumber), "2");  // row numbers stay

    CExprNameMap other;
    other.SetAt("K", Param(3, 0, 0, 0));
    SetParamData(cells, &other, false);  // replacing empties first
    EXPECT_EQ(Row(cells, 1), "K|||3|");
    EXPECT_EQ(Row(cells, 2), "||||");
    CExprNameMap::RemoveAll(&other, FALSE);

    SetParamData(cells, nullptr, true);  // no map, appending: nothing changes
    EXPECT_EQ(Row(cells, 1), "K|||3|");
    SetParamData(cells, nullptr, false);
    EXPECT_EQ(Row(cells, 1), "||||");
}

TEST_F(ParamMapTest, AppendingStartsAtTheFirstEmptyNameAndDropsWhatDoesNotFit)
{
    map.SetAt("A", Param(1, 0, 10, 1));
    SetParamData(cells, &map, false);
    CExprNameMap more;
    more.SetAt("A", Param(2, 0, 10, 1));  // the same name once more: a new row
    more.SetAt("B", Param(3, 0, 10, 1));
    more.SetAt("C", Param(4, 0, 10, 1));  // no row left
    SetParamData(cells, &more, true);
    EXPECT_EQ(Row(cells, 1), "A||10|1|1");
    EXPECT_EQ(Row(cells, 2), "A||10|2|1");
    EXPECT_EQ(Row(cells, 3), "B||10|3|1");
    CExprNameMap::RemoveAll(&more, FALSE);

    // Saved, the later row of a name replaces the earlier one.
    CExpression formula;
    ApplyParamsToExpression(cells, &formula);
    ASSERT_NE(formula.GetParamMap(), nullptr);
    EXPECT_EQ(formula.GetParamCount(), 2);
    CObject* pA = nullptr;
    ASSERT_TRUE(formula.GetParamMap()->Lookup("A", pA));
    EXPECT_DOUBLE_EQ(static_cast<CNumericValue*>(pA)->GetValue(nullptr), 2);
}

TEST_F(ParamMapTest, RowsReadBackAsNewParametersWithEveryFieldSetAndUnnamedRowsSkipped)
{
    CGridCellStore big;
    InitParamTable(big, 100);
    for (int i = 0; i < 101; ++i) {
        CString name;
        name.Format("P%d", i);
        map.SetAt(name, Param(i, 0, 0, 0));
    }
    SetParamData(big, &map, false);
    EXPECT_EQ(big.GetText(100, kColName), "P99");  // the first hundred, in order

    // Typed cells: full-width digits, an empty minimum, a row without a name
    // between named ones, a Chinese name in lower case letters.
    big.SetText(1, kColName, "短期");
    big.SetText(1, kColMin, "");
    big.SetText(1, kColMax, "１００");
    big.SetText(1, kColValue, "１２．５");
    big.SetText(1, kColStep, "0.5");
    big.SetText(2, kColName, "");
    big.SetText(2, kColValue, "77");
    big.SetText(3, kColName, "long");
    big.SetText(3, kColValue, "junk");

    CString name;
    EXPECT_EQ(GetParamValue(big, 0, name), nullptr);  // the header
    EXPECT_EQ(GetParamValue(big, 2, name), nullptr);
    EXPECT_EQ(GetParamValue(big, 101, name), nullptr);
    CNumericValue* p = GetParamValue(big, 1, name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(name, "短期");
    EXPECT_DOUBLE_EQ(p->GetValue(nullptr), 12.5);
    EXPECT_DOUBLE_EQ(p->GetMin(), 0);
    EXPECT_DOUBLE_EQ(p->GetMax(), 100);
    EXPECT_DOUBLE_EQ(p->GetStep(), 0.5);
    EXPECT_NE(p->m_pMin, nullptr);  // an empty cell still sets the field
    EXPECT_NE(p->m_pStep, nullptr);
    delete p;

    CExpression formula;
    ApplyParamsToExpression(big, &formula);
    EXPECT_EQ(formula.GetParamCount(), 99);  // row 2 has no name
    CObject* pLong = nullptr;
    ASSERT_TRUE(formula.GetParamMap()->Lookup("LONG", pLong));  // upper-cased
    EXPECT_DOUBLE_EQ(static_cast<CNumericValue*>(pLong)->GetValue(nullptr), 0);
    CObject* pShort = nullptr;
    EXPECT_TRUE(formula.GetParamMap()->Lookup("短期", pShort));
    ApplyParamsToExpression(big, nullptr);  // no formula: nothing
}

}  // namespace
