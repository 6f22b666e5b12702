// Block analysis without windows: the code index, the aggregation over a
// class laid out as the host hands it over, the column file both ways, the
// cell texts, the export and the row order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "screening/BlockAnalysisCore.h"
#include "tests/core/TempFile.h"
#include "tests/screening/BlockTestSupport.h"

namespace {

using block_test::ClassBuilder;
using block_test::Column;

// NaN stands for "no value" in these tests. It is unequal even to itself, so it is checked with
// IsBlockValue and not with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two fixed columns and three statistics make five columns. A row's values leave out the name
// column, so column c is found at values[c - 1] and each row has four values.
std::vector<BlockColumn> ThreeStatistics()
{
    std::vector<BlockColumn> columns = FixedBlockColumns();
    columns.push_back(Column("均值", "MA5", kBlockMean));
    columns.push_back(Column("加权", "MA5", kBlockWeightedMean));
    columns.push_back(Column("合计", "MA5", kBlockSum));
    return columns;
}

// The key is zeroed first, so bytes that are not assigned compare equal from one key to the next.
// The code takes exactly six bytes, without a terminator.
StockCode Key(uint16_t market, const char* code)
{
    StockCode k = {};
    k.market = market;
    std::memcpy(k.code, code, 6);
    return k;
}

TEST(BlockRecords, TheHostLayout)
{
    EXPECT_EQ(sizeof(BlockClassRecord), 88u);
    ClassBuilder b;
    // Eight double-byte characters fill the 16-byte name field completely. A reader that looked
    // for a terminator would run on into the next field.
    b.Stock(0x1101, "600000", "浦发银行长名称字", 1, {});
    const void* p = b.Class().stocks.GetAt(0);
    EXPECT_EQ(BlockStockKey(p).market, 0x1101);
    // Sixteen name bytes with no terminator inside them.
    EXPECT_STREQ(BlockStockName(p).GetString(), "浦发银行长名称字");
    CPtrArray classes;
    classes.Add(&b.Class());
    EXPECT_EQ(BlockClassAt(&classes, 0), &b.Class());
    // With one class in the list, -1 and 1 are the nearest indexes outside it on both sides.
    for (int i : {-1, 1})
        EXPECT_EQ(BlockClassAt(&classes, i), nullptr) << i;
    EXPECT_EQ(BlockClassAt(nullptr, 0), nullptr);
}

// The index is sorted for searching, but its entries carry the stock's position in the class, and
// Find returns that position and not the place in the index.
TEST(BlockCodeIndex, KeysMarketAndCodeAndKeepsEqualCodesTogether)
{
    ClassBuilder b;
    b.Stock(0x1201, "000009", "九", 1, {});
    b.Stock(0x8101, "000001", "港一", 1, {});
    b.Stock(0x1101, "600000", "浦发", 1, {});
    b.Stock(0x1201, "000001", "平安", 1, {});
    b.Stock(0x1201, "000001", "平安二", 1, {});
    const CBlockCodeIndex index = b.Index();
    std::vector<int> order;
    for (const auto& e : index.Entries())
        order.push_back(e.position);
    // Code first, then market word; the two equal keys in stock order.
    EXPECT_EQ(order, (std::vector<int>{3, 4, 1, 0, 2}));
    EXPECT_EQ(index.Find(Key(0x1201, "000001")), 3) << "the first of equal keys";
    EXPECT_EQ(index.Find(Key(0x8101, "000001")), 1) << "another market's stock of that code";
    EXPECT_EQ(index.Find(Key(0x1101, "600000")), 2);
    // The code 000001 exists under two other market words. Falling back to one of them would give
    // a stock the values of another.
    EXPECT_EQ(index.Find(Key(0x1101, "000001")), -1) << "code known, market not";
    EXPECT_EQ(index.Find(Key(0x1201, "000002")), -1);
    EXPECT_EQ(CBlockCodeIndex().Find(Key(0x1201, "000001")), -1) << "empty index";
    // The cast names the overload that takes a pointer to a host record. A null record counts as
    // not found.
    EXPECT_EQ(index.Find(static_cast<const void*>(nullptr)), -1);
}

// One class for every aggregation case; each block is one case.
class BlockAggregation : public ::testing::Test {
protected:
    // Stock takes market, code, name, weight and values, and returns the position used to fill the
    // blocks. The stocks s2, s4 and s5 each fail in a different way: no values, one value where
    // three are needed, and a first value that is not finite.
    void SetUp() override
    {
        const int s0 = b.Stock(0x1101, "600000", "浦发", 100, {1, 1, 1});
        const int s1 = b.Stock(0x1101, "600001", "邯钢", 300, {3, 3, 3});
        const int s2 = b.Stock(0x1201, "000001", "平安", 0, {});
        const int s3 = b.Stock(0x8101, "000001", "港股", 50, {100, 100, 100});
        const int s4 = b.Stock(0x1101, "600002", "短组", 10, {5});
        const int s5 = b.Stock(0x1101, "600003", "非数", 10, {kNaN, 1, 1});
        const int s6 = b.Stock(0x1201, "000002", "零权", 0, {7, 7, 7});
        b.Block("全部有值", {s0, s1});
        BlockRecord& skipped = b.Block("含跳过", {s0, s1, s2, s4, s5});
        // This stock is added by hand because it has no position in the class. The cast is needed
        // as the pointer array holds non-const pointers.
        skipped.stocks.Add(const_cast<CStockInfo*>(b.Foreign(0x1201, "000003", "外来")));
        b.Block("空板块", {});
        b.Block("零权重", {s6});
        b.Block("同码深", {s2});
        b.Block("同码港", {s3});
        FillBlockRows(table, b.Class(), static_cast<int>(columns.size()));
    }
    ClassBuilder b;
    std::vector<BlockColumn> columns = ThreeStatistics();
    BlockResultTable table;
};

TEST_F(BlockAggregation, MeanWeightedAndSumPerBlock)
{
    // Filling the rows completes two columns, the name and the stock count. The statistics stay at
    // 0 until AggregateBlocks runs, and filled tells readers how far the columns are valid.
    EXPECT_EQ(table.filled, 2);
    ASSERT_EQ(table.rows.size(), 6u);
    EXPECT_EQ(table.rows[1].values, (std::vector<double>{6, 0, 0, 0})) << "stock count before any calculation";
    std::vector<int> progress;
    // The callback is called with 100 + 100 * b / 6 in whole numbers. Block 2 is empty and reports
    // nothing, which is why 133 is missing between 116 and 150.
    AggregateBlocks(table, b.Class(), b.Index(), columns, [&](int n) { progress.push_back(n); });
    EXPECT_EQ(table.filled, 5);
    struct Case {
        const char* block;
        double count, mean, weighted, sum;
    };
    // In the first block the weighted mean is (100 * 1 + 300 * 3) / 400 = 2.5. It stays 2.5 in the
    // second because skipped stocks add no weight, although they do count in the plain mean. A
    // skipped stock is left out of every statistic: the lone 5 of s4 would have made the mean 9 /
    // 6. A weight total of 0 gives no value, but a block without stocks gives 0.
    const Case cases[] = {
        {"全部有值", 2, 2.0, 2.5, 4},
        // Skipped stocks (no values, a short array, a value not finite, a
        // stock the class does not hold) still count in the mean's divisor.
        {"含跳过", 6, 4.0 / 6, 2.5, 4},
        {"空板块", 0, 0, 0, 0},
        {"零权重", 1, 7, kNaN, 7},
        // 000001 of the other market has values; this one none.
        {"同码深", 1, 0, kNaN, 0},
        {"同码港", 1, 100, 100, 100},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const BlockResultRow& row = table.rows[i];
        EXPECT_STREQ(row.name.GetString(), c.block);
        ASSERT_EQ(row.values.size(), 4u) << c.block;
        EXPECT_EQ(row.values[0], c.count) << c.block;
        EXPECT_DOUBLE_EQ(row.values[1], c.mean) << c.block;
        // A NaN expectation cannot be compared for equality, so it asks for "no value" instead.
        if (std::isnan(c.weighted))
            EXPECT_FALSE(IsBlockValue(row.values[2])) << c.block;
        else
            EXPECT_DOUBLE_EQ(row.values[2], c.weighted) << c.block;
        EXPECT_DOUBLE_EQ(row.values[3], c.sum) << c.block;
    }
    // Blocks with stocks only: 100 + 100 * b / 6.
    EXPECT_EQ(progress, (std::vector<int>{100, 116, 150, 166, 183}));
}

TEST_F(BlockAggregation, AColumnChangeBlanksTheStatistics)
{
    AggregateBlocks(table, b.Class(), b.Index(), columns, nullptr);
    columns.pop_back();
    // The columns must be changed before the reset, which takes their new number: four columns
    // leave three values per row. The stock count is kept, while filled falls back to 2 and so
    // blocks sorting by a statistic that has not been calculated again.
    ResetBlockTable(table, static_cast<int>(columns.size()));
    EXPECT_EQ(table.filled, 2);
    EXPECT_FALSE(CanSortBlockColumn(table, 2));
    EXPECT_EQ(table.rows[0].values.size(), 3u);
    EXPECT_EQ(table.rows[0].values[0], 2);
}

TEST(BlockColumnFile, ReadsTheThreeLinesOfEachColumn)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::vector<std::string>> expected;  // title, formula, format, statistic
    };
    // The end of 板 would need 1 + 253 + 2 = 256 bytes, one more than the limit. The whole
    // character is dropped, since half of it would be an invalid byte at the end of the title.
    const std::string longTitle = std::string(253, 'a') + "板块";  // "[" and 253 bytes: byte 255 is 板's second
    // A line starting with [ opens a column, one with ; sets the formula of the latest column and
    // one with a digit sets its format and statistic. Before the first [ the latest column is
    // still the first fixed one. A missing statistic, as in the line "5", stays 0.
    const Case cases[] = {
        {"two columns, CR LF and blank lines",
         "[均线]\r\n;MA5\r\n1-0\r\n\r\n[量比]\n;VOL\n3-2\n",
         {{"板块名", "", "0", "0"}, {"股票数", "", "0", "0"}, {"均线", "MA5", "1", "0"}, {"量比", "VOL", "3", "2"}}},
        {"lines before the first [ change the first column",
         ";KDJ\n2-1\n[甲]\n",
         {{"板块名", "KDJ", "2", "1"}, {"股票数", "", "0", "0"}, {"甲", "", "0", "0"}}},
        {"a blank cuts title and formula; leading blanks skipped",
         "  [均 线]\n;MA 5\n4-1 x\n",
         {{"板块名", "", "0", "0"}, {"股票数", "", "0", "0"}, {"均", "MA", "4", "1"}}},
        {"other lines ignored, a last line without LF read",
         "[甲]\n#note\nabc\n;X\n5",
         {{"板块名", "", "0", "0"}, {"股票数", "", "0", "0"}, {"甲", "X", "5", "0"}}},
        {"a token over 255 bytes is cut at a character boundary",
         "[" + longTitle + "]\n",
         {{"板块名", "", "0", "0"}, {"股票数", "", "0", "0"}, {std::string(253, 'a'), "", "0", "0"}}},
        {"empty", "", {{"板块名", "", "0", "0"}, {"股票数", "", "0", "0"}}},
    };
    for (const Case& c : cases) {
        // The parser appends to the list it is given, so the two fixed columns have to be there
        // first and lead every expected result.
        std::vector<BlockColumn> columns = FixedBlockColumns();
        ParseBlockColumnText(c.text.data(), c.text.size(), columns);
        ASSERT_EQ(columns.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < columns.size(); ++i) {
            EXPECT_EQ(columns[i].title.GetString(), c.expected[i][0]) << c.name << " " << i;
            EXPECT_EQ(columns[i].formula.GetString(), c.expected[i][1]) << c.name << " " << i;
            EXPECT_EQ(std::to_string(columns[i].format), c.expected[i][2]) << c.name << " " << i;
            EXPECT_EQ(std::to_string(columns[i].statistic), c.expected[i][3]) << c.name << " " << i;
            EXPECT_EQ(columns[i].width, 70);
        }
    }
}

// Binary mode keeps the line ends as written, so the comparison also covers CR and LF. A file that
// cannot be opened gives an empty string too.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(BlockColumnFile, WritesTheUserColumnsAndReadsThemBack)
{
    TempFile file("blockanalyse.def");
    std::vector<BlockColumn> columns = ThreeStatistics();
    // One column gets another format, so that swapped format and statistic numbers would show: the
    // weighted column is written as 3-1.
    columns[3].format = 3;
    ASSERT_TRUE(WriteBlockColumnFile(file.c_str(), columns));
    // The fixed columns are left out of the file. Writing them would double them on the next read,
    // as reading appends to a list that already holds them.
    EXPECT_EQ(FileBytes(file.path()), "[均值]\n;MA5\n1-0\n[加权]\n;MA5\n3-1\n[合计]\n;MA5\n1-2\n");
    std::vector<BlockColumn> back = FixedBlockColumns();
    ASSERT_TRUE(ReadBlockColumnFile(file.c_str(), back));
    ASSERT_EQ(back.size(), 5u);
    EXPECT_STREQ(back[3].title.GetString(), "加权");
    EXPECT_EQ(back[3].format, 3);
    EXPECT_EQ(back[3].statistic, 1);

    // No user columns: an empty file. A missing file leaves the columns.
    ASSERT_TRUE(WriteBlockColumnFile(file.c_str(), FixedBlockColumns()));
    EXPECT_EQ(FileBytes(file.path()), "");
    TempFile missing("none.def");
    std::vector<BlockColumn> fixed = FixedBlockColumns();
    // A missing file counts as success with no user columns, unlike a failed write.
    EXPECT_TRUE(ReadBlockColumnFile(missing.c_str(), fixed));
    EXPECT_EQ(fixed.size(), 2u);
    // A folder that does not exist: the write fails and leaves nothing.
    const std::string bad = file.path() + ".d/blockanalyse.def";
    EXPECT_FALSE(WriteBlockColumnFile(bad.c_str(), columns));
}

TEST(BlockCells, FormatsAndZeroTexts)
{
    struct Case {
        double v;
        int format;
        const char* text;
    };
    // Format 0 cuts toward zero, so -12.789 gives -12, and 1e12 is held at the largest int because
    // converting it directly would be undefined. Formats outside the known ones, here -1 and 7,
    // show two decimals. For zero, formats 1 and 2 keep their decimals and the others tried here
    // give a bare 0.
    const Case cases[] = {
        {12.789, 0, "12"},       {-12.789, 0, "-12"},     {12.789, 1, "12.79"},   {12.7894, 2, "12.789"},
        {1234.5, 3, "1.234500e+03"}, {12.7894, 4, "12.789"}, {12.789, -1, "12.79"}, {12.789, 7, "12.79"},
        {0, 0, "0"},             {0, 1, "0.00"},          {0, 2, "0.000"},        {0, 3, "0"},
        {0, 4, "0"},             {0, -1, "0"},            {1e12, 0, "2147483647"}, {kNaN, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FormatBlockCell(c.v, c.format).GetString(), c.text) << c.v << " format " << c.format;
    EXPECT_STREQ(FormatBlockCount(7.9).GetString(), "7");
    EXPECT_STREQ(FormatBlockCount(0).GetString(), "0");
}

TEST(BlockTexts, QuestionAndCaption)
{
    EXPECT_STREQ(DeleteBlockColumnQuestion(3, "均值").GetString(), "确实要删除第3列:\"均值\"吗？");
    EXPECT_STREQ(EditBlockColumnCaption("均值").GetString(), "修改均值项目");
}

TEST(BlockExport, HeadingsForEveryColumnValuesForTheFilledOnes)
{
    std::vector<BlockColumn> columns = FixedBlockColumns();
    columns.push_back(Column("甲", "A", kBlockMean));
    BlockResultTable table;
    table.rows.push_back({"短名", {3, 1.5}});
    table.rows.push_back({"很长的板块名", {12, 2}});
    // Two of three columns filled: name and stock count only.
    EXPECT_EQ(BlockExportText(columns, table),
              "板块名\t\t股票数\t\t甲\t\t\r\n短名\t\t3\t\t\r\n很长的板块名\t12\t\t\r\n");
    table.filled = 3;
    // A missing value is exported as "-", whereas FormatBlockCell gives an empty text for it.
    table.rows[1].values[1] = kNaN;
    EXPECT_EQ(BlockExportText(columns, table),
              "板块名\t\t股票数\t\t甲\t\t\r\n短名\t\t3\t\t1.50\t\t\r\n很长的板块名\t12\t\t-\t\t\r\n");
}

// The sort returns row indexes and leaves the table as it is. Column 0 is the name and column c
// reads values[c - 1]. NaN needs a rule of its own, since a plain comparison with it gives no
// consistent order.
TEST(BlockSort, NameAscendingValuesDescendingNoValueLast)
{
    BlockResultTable table;
    table.filled = 3;
    table.rows.push_back({"b", {1, 2}});
    table.rows.push_back({"a", {2, kNaN}});
    table.rows.push_back({"c", {3, 5}});
    table.rows.push_back({"a2", {4, 2}});
    EXPECT_EQ(SortBlockRows(table, 0), (std::vector<int>{1, 3, 0, 2}));
    EXPECT_EQ(SortBlockRows(table, 1), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(SortBlockRows(table, 2), (std::vector<int>{2, 0, 3, 1})) << "equal values keep their order";
    EXPECT_TRUE(CanSortBlockColumn(table, 2));
    // Three columns are filled, so 0 to 2 can be sorted and 3 is the first that cannot.
    EXPECT_FALSE(CanSortBlockColumn(table, 3));
}

TEST(BlockFormulaNames, TheUserColumnsInOrder)
{
    CStringArray names;
    // The old entry shows that the list is replaced and not extended. MA5 comes three times
    // because names are collected per column, without removing duplicates.
    names.Add("old");
    CollectBlockFormulaNames(ThreeStatistics(), names);
    ASSERT_EQ(names.GetSize(), 3);
    EXPECT_STREQ(names[0].GetString(), "MA5");
}

}  // namespace
