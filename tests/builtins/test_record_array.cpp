/*
 * Pins down how an array of dated statement records is searched, windowed, sorted, keyed and
 * released. Windows are half-open index pairs over records in ascending date order. Beside the
 * records the array holds a query key, which is reset when they are freed. The last test changes
 * the installed allocators while blocks are alive, to show that each block goes back the way it
 * was made.
 */
#include <gtest/gtest.h>

#include "formula/Allocators.h"
#include "tests/builtins/StatementFixture.h"
#include "tests/formula/CountingAllocator.h"

namespace {

using Dates = std::vector<int32_t>;

class RecordArrayTest : public ::testing::Test {
protected:
    CScopedRecordArray m_array;
};

TEST_F(RecordArrayTest, ThreeYearlyRecordsInAllThreeSearchModes)
{
    FillArray(m_array, {MakeStatement("600000", 20210101), MakeStatement("600000", 20220101),
                        MakeStatement("600000", 20230101)});
    // The three flag pairs agree when the date exists. For a missing date {true, false} still
    // answers with a position, so its caller must compare the date itself.
    for (const auto& mode : {std::pair{true, false}, std::pair{false, true}, std::pair{false, false}})
        EXPECT_EQ(m_array.FindByDate(20220101, 0, -1, mode.first, mode.second), 1);
    // Between two records: the own search gives the first one after the key.
    EXPECT_EQ(m_array.FindByDate(20221231, 0, -1, true, false), 2);
    EXPECT_EQ(m_array.FindByDate(20221231, 0, -1, false, true), -1);
    EXPECT_EQ(m_array.FindByDate(20221231, 0, -1, false, false), -1);
    // Before the first and after the last record.
    EXPECT_EQ(m_array.FindByDate(20200101, 0, -1, true, false), 0);
    // The result is the record count, not -1, so it must be checked before it is used as an index.
    // An array without records gives -1 instead.
    EXPECT_EQ(m_array.FindByDate(20240101, 0, -1, true, false), 3);
    // Within a range that starts further on.
    EXPECT_EQ(m_array.FindByDate(20210101, 1, -1, true, false), 1);
    EXPECT_EQ(m_array.FindByDate(20210101, 1, -1, false, false), -1);
}

TEST_F(RecordArrayTest, NoRecordsFindNothing)
{
    EXPECT_EQ(m_array.FindByDate(20220101, 0, -1, true, false), -1);
    int first = 5, end = 5;
    m_array.FindRange(20210101, 20220101, first, end);
    EXPECT_LE(end - first, 0);
    EXPECT_TRUE(m_array.IsStale(""));
    EXPECT_EQ(m_array.GetAt(0), nullptr);
}

TEST_F(RecordArrayTest, WindowsOfQuarterlyRecords)
{
    FillArray(m_array, QuarterlyStatements("600000"));
    // Equal dates are a special form: two zeros or two -5 give every record, two -1 the last one,
    // and a real date only the record of that very day. Different dates give a window: 20220331 to
    // 20221231 covers indices 4 to 6, so first is 4 and end is 7.
    struct Case {
        int32_t from, to;
        Dates dates;
    } cases[] = {
        {0, 0, DatesOf(m_array)},
        {-5, -5, DatesOf(m_array)},
        {-1, -1, {20231231}},
        {20220630, 20220630, {20220630}},
        {20220701, 20220701, {}},
        // The end date is not included; nothing before the start is.
        {20220101, 20230101, {20220331, 20220630, 20220930, 20221231}},
        {20220331, 20221231, {20220331, 20220630, 20220930}},
        {20220401, 20221001, {20220630, 20220930}},
        {20220930, 20230401, {20220930, 20221231, 20230331}},
        {0, 20211001, {20210331, 20210630, 20210930}},
        // An end before the start runs to the last record.
        {20230701, 20200101, {20230930, 20231231}},
        // A start after every record leaves nothing.
        {20240101, 20250101, {}},
    };
    for (const Case& c : cases) {
        int first = -9, end = -9;
        m_array.FindRange(c.from, c.to, first, end);
        Dates got;
        // A negative first is read as an empty window: the loop then starts at end and runs zero
        // times, so no negative index reaches DateOf.
        for (int i = first < 0 ? end : first; i < end; ++i)
            got.push_back(DateOf(m_array, i));
        EXPECT_EQ(got, c.dates) << c.from << " .. " << c.to;
    }
}

TEST_F(RecordArrayTest, SortOrdersByReportDate)
{
    FillArray(m_array, {MakeStatement("600000", 20230331, 3), MakeStatement("600000", 20210331, 1),
                        MakeStatement("600000", 20220331, 2)});
    m_array.Sort();
    EXPECT_EQ(DatesOf(m_array), (Dates{20210331, 20220331, 20230331}));
    // The 1 was given with the 20210331 record, so whole records move in the sort, not just their
    // dates.
    EXPECT_EQ(ItemOf(m_array, 0, 0), 1.0f);
}

TEST_F(RecordArrayTest, StaleWhenAnotherCodeOrAnEarlyDate)
{
    FillArray(m_array, {MakeStatement("600000", 20230331)});
    EXPECT_FALSE(m_array.IsStale("600000"));
    EXPECT_FALSE(m_array.IsStale(""));
    EXPECT_TRUE(m_array.IsStale("600001"));
    FillArray(m_array, {MakeStatement("600000", 19701231)});
    // The code matches here, so the early date alone makes the array stale.
    EXPECT_TRUE(m_array.IsStale("600000"));
}

TEST_F(RecordArrayTest, QueryKeyKeepsThirtyOneCharactersAndIsResetWithTheRecords)
{
    FillArray(m_array, {MakeStatement("600000", 20230331)});
    ASSERT_TRUE(m_array.SetQueryKey(20220101, 20230101, "BLOCK"));
    EXPECT_TRUE(m_array.IsSameQuery(20220101, 20230101, "BLOCK"));
    EXPECT_FALSE(m_array.IsSameQuery(20220101, 20230102, "BLOCK"));
    EXPECT_FALSE(m_array.IsSameQuery(20220101, 20230101, "BLOCK2"));
    EXPECT_TRUE(m_array.HoldsBlockQuery());

    // Two names that share their first 31 characters are not one block.
    const std::string a(40, 'A');
    const std::string b = std::string(31, 'A') + "B";
    m_array.SetQueryKey(1, 2, a.c_str());
    EXPECT_EQ(std::string(m_array.query->name), std::string(31, 'A'));
    // The stored name is cut to 31 characters but compared with the full name given, so the
    // 40-letter name does not match even the key it has just set.
    EXPECT_FALSE(m_array.IsSameQuery(1, 2, a.c_str()));
    EXPECT_FALSE(m_array.IsSameQuery(1, 2, b.c_str()));

    m_array.SetQueryKey(1, 2, "BLOCK");
    m_array.Free();
    EXPECT_FALSE(m_array.IsSameQuery(1, 2, "BLOCK"));
    EXPECT_FALSE(m_array.HoldsBlockQuery());
    EXPECT_EQ(m_array.GetCount(), 0);
}

TEST_F(RecordArrayTest, ResizeZeroFillsAndAppendKeepsTheRecords)
{
    FillArray(m_array, {MakeStatement("600000", 20230331, 5)});
    // Resize counts in bytes, and 486 of them make one record. The record held before is wiped
    // although the count stays 1, hence the date of 0.
    ASSERT_TRUE(m_array.Resize(486));
    EXPECT_EQ(m_array.GetCount(), 1);
    EXPECT_EQ(DateOf(m_array, 0), 0);
    const FinanceStatementRecord r = MakeStatement("600001", 20240331);
    ASSERT_TRUE(m_array.Append(&r, sizeof r));
    EXPECT_EQ(m_array.GetCount(), 2);
    EXPECT_EQ(DateOf(m_array, 1), 20240331);
    EXPECT_EQ(m_array.GetAt(2), nullptr);
    EXPECT_EQ(m_array.GetAt(-1), nullptr);
    ASSERT_TRUE(m_array.Resize(0));
    EXPECT_EQ(m_array.data, nullptr);
    EXPECT_EQ(m_array.length, 0u);
}

// A second pair, to tell which one released a block.
int g_secondFrees = 0;
void FORMULA_CDECL SecondFree(void* p, UINT kind)
{
    if (p)
        ++g_secondFrees;
    FreeByKind(p, kind);
}

TEST(RecordArrayAllocatorTest, RecordsGoBackToTheAllocatorThatMadeThem)
{
    g_secondFrees = 0;
    {
        ScopedAllocatorPair counting(&CountingAlloc, &CountingFree);
        CScopedRecordArray array;
        FillArray(array, {MakeStatement("600000", 20230331)});
        array.SetQueryKey(1, 2, "B");
        EXPECT_EQ(Counts().allocs[kAllocKindBytes], 2);
        // The handshake installs the host's pair meanwhile.
        ScopedAllocatorPair second(&AllocByKind, &SecondFree);
        // The array must release through the pair its blocks were made with, not the one installed
        // now; otherwise memory would reach a free routine that does not match its allocation.
        array.Destroy();
        EXPECT_EQ(Counts().frees[kAllocKindBytes], 2);
        EXPECT_EQ(g_secondFrees, 0);
    }
    // Made without any pair: the plain heap, whatever is installed later.
    {
        // The absence of a pair has to be remembered too, so that a pair installed later is not
        // handed a plain heap block.
        ScopedAllocatorPair none(nullptr, nullptr);
        CScopedRecordArray array;
        FillArray(array, {MakeStatement("600000", 20230331)});
        ScopedAllocatorPair second(&AllocByKind, &SecondFree);
        array.Free();
        EXPECT_EQ(g_secondFrees, 0);
    }
}

}  // namespace
