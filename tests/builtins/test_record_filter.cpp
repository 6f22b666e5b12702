// The record condition filter: lines looked up in the filter's formula map
// and calculated over a range, the eleven tests on the last bar and on
// every bar with their hits and dates, and a filter without a map.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "builtins/DataSource.h"
#include "builtins/RecordFilter.h"
#include "formula/Evaluator.h"
#include "formula/ExprNameMap.h"
#include "formula/Values.h"
#include "tests/builtins/FakeHost.h"

namespace {

constexpr double ND = kNoData;

// A line whose calculation gives fixed values; it counts its calculations.
class FixedLine : public CValue {
public:
    explicit FixedLine(std::vector<double> values) : m_values(std::move(values)) {}
    int Calc(OutputLine** ppLine, int, int, CalcContext*) override
    {
        ++calculated;
        OutputLine* pLine = *ppLine;
        SeriesValue* p = pLine->AllocData(static_cast<int>(m_values.size()), pLine->count);
        for (size_t i = 0; p && i < m_values.size(); ++i)
            p[i].value = m_values[i];
        return 0;
    }
    int calculated = 0;

private:
    std::vector<double> m_values;
};

class RecordFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRecordFilterFormulaMap(&m_map);
        SetRecordFilterAllBars(false);
        SetRecordFilterDateSource(nullptr);
    }
    void TearDown() override
    {
        SetRecordFilterFormulaMap(nullptr);
        SetRecordFilterAllBars(false);
        SetRecordFilterDateSource(nullptr);
        CExprNameMap::RemoveAll(&m_map, FALSE);
    }
    FixedLine* AddLine(const char* key, std::vector<double> values)
    {
        FixedLine* p = new FixedLine(std::move(values));
        m_map.SetAt(key, p);
        return p;
    }
    // The condition on F's lines A and B (or the value) with the test's index.
    int Test(int nIndex, const char* second = "B", const char* value = "", int32_t kind = 0,
             std::vector<FilterHit>* pHits = nullptr)
    {
        FilterCondition c;
        c.formula = "F";
        c.firstLine = "A";
        c.secondLine = second;
        c.value = value;
        c.kind = kind;
        CRecordFilterState state(c);
        EXPECT_EQ(RunRecordFilter(state, 0, 6), 5);
        const int n = TestRecordFilter(nIndex, state);
        if (pHits)
            *pHits = state.Hits();
        return n;
    }

    ModulePairScope m_pair;
    CExprNameMap m_map;
};

TEST_F(RecordFilterTest, EachTestOnTheLastBarAndOnEveryBar)
{
    //                 bars:  0   1   2   3   4   5
    AddLine("F.A", {ND, 1, 5, 2, 0, 6});
    AddLine("F.B", {3, 3, 3, 3, 3, 3});
    struct {
        int index;
        const char* second;
        const char* value;
        int last;  // on the last bar
        int all;   // hits over all bars
    } const cases[] = {
        {0, "B", "", 1, 2},     // above the line B: bars 2 and 5
        {0, "NOLINE", "4", 1, 2},  // above the value 4: bars 2 and 5
        {1, "B", "", 0, 3},     // below: bars 1, 3, 4
        {2, "NOLINE", "2", 0, 1},  // equal: bar 3
        {3, "1", "5", 0, 3},    // between 1 and 5: bars 1, 2, 3
        {3, "6", "5", 1, 2},    // either order: bars 2 and 5
        {4, "B", "", 1, 2},     // crosses up: bars 2 and 5
        {5, "B", "", 0, 1},     // crosses down: bar 3
        {6, "B", "", 0, 0},
        {7, "B", "", 0, 0},
        {8, "B", "", 1, 4},     // neither no-data nor 0: bars 1, 2, 3, 5
        {9, "B", "", 1, 10},    // A and B each count
        {10, "B", "", 0, 4},    // the last bar counts only with dates
    };
    for (const auto& c : cases) {
        SetRecordFilterAllBars(false);
        EXPECT_EQ(Test(c.index, c.second, c.value), c.last) << c.index << " " << c.second;
        SetRecordFilterAllBars(true);
        std::vector<FilterHit> hits;
        EXPECT_EQ(Test(c.index, c.second, c.value, 0, &hits), c.all) << c.index << " " << c.second;
        EXPECT_EQ(hits.size(), static_cast<size_t>(c.all));
    }
    CRecordFilterState empty{FilterCondition()};
    EXPECT_EQ(TestRecordFilter(11, empty), 0);
    EXPECT_EQ(TestRecordFilter(-1, empty), 0);
}

TEST_F(RecordFilterTest, HitsCarryTheDatesOfTheirBars)
{
    AddLine("F.A", {0, 1, 0, 1, 0, 0});
    CZRDataSource dates(nullptr, kSourceDayBars);
    BarRecord bars[6] = {};
    for (int i = 0; i < 6; ++i)
        bars[i].date = 20240101 + i;
    dates.SetBars(bars, 6, 1, 1, 0, 1, 0);
    SetRecordFilterDateSource(&dates);
    SetRecordFilterAllBars(true);
    std::vector<FilterHit> hits;
    EXPECT_EQ(Test(8, "NONE", "", 0, &hits), 2);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].value, 20240102);
    EXPECT_EQ(hits[0].bar, 1);
    EXPECT_EQ(hits[1].value, 20240104);
    // Without dates a hit carries no date.
    SetRecordFilterDateSource(nullptr);
    Test(8, "NONE", "", 0, &hits);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].value, ND);
    EXPECT_EQ(hits[1].bar, 3);
    // The dated test on the last bar: the last bar holds only with dates.
    AddLine("F.A", {0, 0, 0, 0, 0, 1});
    SetRecordFilterAllBars(false);
    EXPECT_EQ(Test(10, "NONE"), 0);
    SetRecordFilterDateSource(&dates);
    EXPECT_EQ(Test(10, "NONE"), 1);
}

TEST_F(RecordFilterTest, APlainNumberComparisonReadsOnlyTheTexts)
{
    AddLine("F.A", {1, 1, 1, 1, 1, 1});
    std::vector<FilterHit> hits;
    EXPECT_EQ(Test(0, "2", "5", kFilterNumberKind, &hits), 1);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].value, -1);
    EXPECT_EQ(hits[0].bar, -1);
    EXPECT_EQ(Test(0, "7", "5", kFilterNumberKind, &hits), 0);
    EXPECT_TRUE(hits.empty());
    for (int index : {8, 9, 10})
        EXPECT_EQ(Test(index, "B", "", kFilterNumberKind), 0) << index;
}

TEST_F(RecordFilterTest, LinesAreLookedUpOnceAndCalculatedPerRange)
{
    FixedLine* pA = AddLine("F.A", {1, 2});
    FixedLine* pWhole = AddLine("F", {4, 4});
    FilterCondition c;
    c.formula = "F";
    c.firstLine = "A";
    c.secondLine = "NONE";
    CRecordFilterState state(c);
    EXPECT_EQ(RunRecordFilter(state, 10, 12), 11);
    EXPECT_EQ(RunRecordFilter(state, 3, 3), -1);
    EXPECT_EQ(pA->calculated, 2);
    EXPECT_EQ(pWhole->calculated, 2);
    ASSERT_TRUE(state.HasLine(1));
    const int count = state.Line(1).count;  // a packed field
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(state.HasLine(2));

    // No first line, or no formula map at all: nothing is calculated.
    FilterCondition missing;
    missing.formula = "G";
    CRecordFilterState none(missing);
    EXPECT_EQ(RunRecordFilter(none, 0, 2), -1);
    SetRecordFilterFormulaMap(nullptr);
    CRecordFilterState unset(c);
    EXPECT_EQ(RunRecordFilter(unset, 0, 2), -1);
    EXPECT_EQ(TestRecordFilter(8, unset), 0);
}

}  // namespace
