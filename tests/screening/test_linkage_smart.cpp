// The linkage table (companies from the ini file, the column file, the
// header commands, the sort and the hand-over order) and the indicator and
// intelligent selections' rules (request flags, range texts, progress
// counts, batch groups, stock keys and an item's stocks).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "screening/IndicatorSmartData.h"
#include "screening/LinkageData.h"
#include "screening/SelectionData.h"
#include "screening/UnionCondition.h"
#include "tests/core/TempFile.h"
#include "tests/screening/ScreeningTestSupport.h"

namespace {

using screening_test::I16;
using screening_test::I32;
using screening_test::Str;

// Binary mode keeps "\r\n" as the two bytes given. Opening truncates, so a second call replaces
// the whole text, and the stream closes on return, before the code under test opens the file.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A host's stock records by market word and code.
class FakeMarket {
public:
    // Returns a pointer into the map. std::map does not move its nodes, so the pointer stays good
    // through later calls; a second Add with the same market and code overwrites the record behind
    // it.
    const CStockInfo* Add(uint16_t market, const char* code, const char* name)
    {
        auto& info = m_stocks[Key(market, code)];
        info.key.market = market;
        std::memcpy(info.key.code, code, 6);
        std::strncpy(info.name, name, sizeof info.name);
        return &info;
    }
    const CStockInfo* Find(const StockCode& key)
    {
        // Misses count too, so a test can tell how many pairs were made into a key and looked up.
        ++lookups;
        // The length is given because a key holds zero bytes, which would end a plain C string
        // early: market 'S' has a zero high byte.
        auto it = m_stocks.find(std::string(reinterpret_cast<const char*>(&key), sizeof key));
        return it == m_stocks.end() ? nullptr : &it->second;
    }
    StockLookup Lookup()
    {
        return [this](const StockCode& key) { return Find(key); };
    }
    int lookups = 0;

private:
    static std::string Key(uint16_t market, const char* code)
    {
        StockCode key{};
        key.market = market;
        std::memcpy(key.code, code, 6);
        return std::string(reinterpret_cast<const char*>(&key), sizeof key);
    }
    std::map<std::string, CStockInfo> m_stocks;
};

constexpr uint16_t kA = 'S', kB = 'T', kH = 'H';

class Linkage : public ::testing::Test {
protected:
    void SetUp() override
    {
        a1 = market.Add(kA, "600001", "甲股份");
        b1 = market.Add(kB, "900901", "甲Ｂ股");
        h1 = market.Add(kH, "000001", "甲控股");
        a2 = market.Add(kA, "600002", "乙股份");
        h3 = market.Add(kH, "000003", "丙控股");
    }
    CString Ini() const { return ini.path().c_str(); }
    CString Def() const { return def.path().c_str(); }

    FakeMarket market;
    const CStockInfo *a1, *b1, *h1, *a2, *h3;
    TempFile ini{"linkage.ini"};
    TempFile def{"linkage.def"};
};

TEST_F(Linkage, SectionsUpToTheFirstWithoutAPairMakeTheRows)
{
    // Rows come from sections "0", "1" and so on. Section 2 is missing here, so reading stops with
    // two rows and section 3 is not reached, though it has a good pair.
    WriteText(ini.path(),
              "[0]\r\nA-Type=S\r\nA-Code=600001\r\nB-Type=T\r\nB-Code=900901\r\nH-Type=H\r\nH-Code=000001\r\n"
              "[1]\r\nA-Type= S\r\nA-Code=  600002\r\nB-Type=T\r\nB-Code=\r\nH-Type=H\r\nH-Code=999999\r\n"
              "[3]\r\nH-Type=H\r\nH-Code=000003\r\n");
    CLinkageTable table;
    ASSERT_EQ(table.LoadStocks(Ini(), market.Lookup()), LinkFileResult::kRead);
    ASSERT_EQ(table.Triples().size(), 2u);
    EXPECT_EQ(table.Triples()[0].a, a1);
    EXPECT_EQ(table.Triples()[0].b, b1);
    EXPECT_EQ(table.Triples()[0].h, h1);
    // Leading blanks go; a pair with an empty code is no pair; a share the
    // host does not know stays empty but its row remains.
    EXPECT_EQ(table.Triples()[1].a, a2);
    EXPECT_EQ(table.Triples()[1].b, nullptr);
    EXPECT_EQ(table.Triples()[1].h, nullptr);
    // Three lookups for section 0 and two for section 1, whose B pair has no code and is not
    // looked up. A sixth would mean that section 3 was read.
    EXPECT_EQ(market.lookups, 5);
    EXPECT_EQ(table.Rows().size(), 2u);

    // The same table loads again: the one new row must replace the two earlier ones, and an H pair
    // alone is enough for a row.
    WriteText(ini.path(), "[0]\r\nH-Type=H\r\nH-Code=000003\r\n");
    ASSERT_EQ(table.LoadStocks(Ini(), market.Lookup()), LinkFileResult::kRead);
    ASSERT_EQ(table.Triples().size(), 1u);
    EXPECT_EQ(table.Triples()[0].a, nullptr);
    EXPECT_EQ(table.Triples()[0].h, h3);
    EXPECT_EQ(LinkHandOverOrder(table.Triples()[0]), (std::vector<const CStockInfo*>{h3}));

    std::remove(ini.path().c_str());
    EXPECT_EQ(table.LoadStocks(Ini(), market.Lookup()), LinkFileResult::kMissing);
    EXPECT_TRUE(table.Triples().empty());
}

TEST(LinkageKeys, PairKeyAndCells)
{
    // Blanks and tabs in front are skipped, the market is the first byte of the type, and the code
    // is cut or zero-filled to six bytes: "  Sx" with "\t60000123" gives 'S' and 600001. The byte
    // 0xC9 as a signed char is -55, which widens to 0xFFC9. An empty type or a blank code is
    // refused.
    const struct {
        const char* type;
        const char* code;
        bool ok;
        uint16_t market;
        std::string code6;
    } cases[] = {
        {"S", "600001", true, 'S', "600001"},
        {"  Sx", "\t60000123", true, 'S', "600001"},
        {"H", "01", true, 'H', std::string("01\0\0\0\0", 6)},
        {"\xC9\xEE", "1", true, 0xFFC9, std::string("1\0\0\0\0\0", 6)},  // a lead byte is negative
        {"", "600001", false, 0, ""},
        {"S", "   ", false, 0, ""},
    };
    for (const auto& c : cases) {
        StockCode key{};
        ASSERT_EQ(LinkagePairKey(c.type, c.code, key), c.ok) << c.type;
        if (!c.ok)
            continue;
        EXPECT_EQ(key.market, c.market) << c.type;
        EXPECT_EQ(std::string(key.code, 6), c.code6) << c.type;
    }

    CStockInfo a, h;
    std::memcpy(a.key.code, "600001", 6);
    // The expected cell text is these 16 letters, so LinkCellText has to stop at the end of the
    // field and not look for a terminator.
    std::memcpy(a.name, "ABCDEFGHIJKLMNOP", 16);  // all 16 bytes, no NUL
    std::memcpy(h.key.code, "000001", 6);
    std::strcpy(h.name, "甲控股");
    const StockTriple triple{&a, nullptr, &h};
    const struct {
        int id;
        const char* text;
    } cells[] = {
        {11223, "600001"}, {11224, "ABCDEFGHIJKLMNOP"}, {11225, ""}, {11237, ""}, {11238, ""},
        {11251, "000001"}, {11252, "甲控股"},          {11265, ""}, {11270, ""}, {11300, ""},
    };
    for (const auto& c : cells)
        EXPECT_EQ(LinkCellText(c.id, triple), c.text) << c.id;
}

TEST(LinkageKeys, HandOverOrder)
{
    CStockInfo a, b, h;
    using V = std::vector<const CStockInfo*>;
    // Null shares are left out, but the order is not one fixed sequence: with all three shares h
    // goes before b, giving a, h, b, while without a the b share comes before h.
    const struct {
        StockTriple triple;
        V order;
    } cases[] = {
        {{&a, &b, &h}, V{&a, &h, &b}}, {{&a, &b, nullptr}, V{&a, &b}}, {{nullptr, &b, &h}, V{&b, &h}},
        {{nullptr, &b, nullptr}, V{&b}}, {{nullptr, nullptr, &h}, V{&h}}, {{nullptr, nullptr, nullptr}, V{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkHandOverOrder(c.triple), c.order);
}

TEST_F(Linkage, ColumnFileBytesAndDamagedFiles)
{
    WriteText(ini.path(), "[0]\r\nA-Type=S\r\nA-Code=600001\r\nH-Type=H\r\nH-Code=000001\r\n"
                     "[1]\r\nA-Type=S\r\nA-Code=600002\r\n");
    CLinkageTable table;
    ASSERT_EQ(table.LoadStocks(Ini(), market.Lookup()), LinkFileResult::kRead);
    table.LoadColumns(Def());  // missing: no columns, the rows still there
    EXPECT_TRUE(table.Columns().empty());
    ASSERT_EQ(table.Rows().size(), 2u);
    EXPECT_TRUE(table.Rows()[0].cells.empty());

    // Column 0 does not exist yet, so the first command appends 11223. The second finds column 0
    // and puts 11252 in its place, which keeps the count at 1.
    table.SetClickedColumn(0);
    ASSERT_TRUE(table.Command(11223, "A股代码"));
    ASSERT_TRUE(table.Command(11252, "H股名称"));  // beyond the last (the count is 1 now, clicked 0)
    EXPECT_EQ(table.Columns().size(), 1u) << "the clicked column 0 is replaced";
    table.SetClickedColumn(5);
    ASSERT_TRUE(table.Command(11252, "H股名称"));
    // 300 characters do not fit a one-byte length, so the caption is stored as 0xFF, then the
    // length in two bytes, low byte first: 300 is 0x012C, hence 2C 01.
    const std::string longCaption(300, 'x');
    ASSERT_TRUE(table.Command(11225, longCaption.c_str()));
    ASSERT_TRUE(table.SaveColumns(Def()));
    const std::string expected = I32(3) + I16(11252) + Str("H股名称") + I16(11252) + Str("H股名称") + I16(11225) +
                                 std::string("\xFF", 1) + std::string("\x2C\x01", 2) + longCaption;
    EXPECT_EQ(ReadBytes(def.path()), expected);
    EXPECT_EQ(CLinkageTable::ColumnBytes(table.Columns()), expected);
    EXPECT_FALSE(std::ifstream(def.path() + ".tmp").good());

    // A fresh table fills its cells from the saved columns 11252, 11252 and 11225. Row 0 gets the
    // H name twice and an empty cell; row 1 has an A share alone, so its three cells are empty.
    CLinkageTable again;
    again.LoadStocks(Ini(), market.Lookup());
    again.LoadColumns(Def());
    ASSERT_EQ(again.Columns().size(), 3u);
    EXPECT_EQ(again.Columns()[2].caption, longCaption.c_str());
    EXPECT_EQ(again.Rows()[0].cells, (std::vector<CString>{"甲控股", "甲控股", ""}));
    EXPECT_EQ(again.Rows()[1].cells, (std::vector<CString>{"", "", ""}));

    // Loading is all or nothing: with a count of 2 and one complete column, that column is dropped
    // too. A count of 0x40000000 must fail against the bytes present, and a negative one must not
    // pass as a size. The rows stay, without cells.
    const struct {
        const char* what;
        std::string bytes;
    } damaged[] = {
        {"count 0", I32(0)},
        {"short", I32(2) + I16(11223) + Str("A股代码")},
        {"count beyond the bytes", I32(0x40000000) + I16(11223) + Str("A")},
        {"negative count", I32(-1)},
        {"cut count", std::string("\x01\x00", 2)},
        {"empty", ""},
    };
    for (const auto& d : damaged) {
        WriteText(def.path(), d.bytes);
        CLinkageTable t;
        t.LoadStocks(Ini(), market.Lookup());
        t.LoadColumns(Def());
        EXPECT_TRUE(t.Columns().empty()) << d.what;
        ASSERT_EQ(t.Rows().size(), 2u) << d.what;
        EXPECT_TRUE(t.Rows()[0].cells.empty()) << d.what;
    }
}

TEST_F(Linkage, HeaderCommandsAndSort)
{
    WriteText(ini.path(), "[0]\r\nA-Type=S\r\nA-Code=600002\r\n[1]\r\nA-Type=S\r\nA-Code=600001\r\nH-Type=H\r\n"
                     "H-Code=000001\r\n[2]\r\nH-Type=H\r\nH-Code=000003\r\n");
    CLinkageTable table;
    table.LoadStocks(Ini(), market.Lookup());
    table.SetClickedColumn(0);
    table.Command(kLinkDeleteColumn, "删除本列");  // no column yet: nothing
    EXPECT_TRUE(table.Columns().empty());
    // Each step starts from the columns the step before left. A click on an existing column
    // replaces or deletes it. A click outside the range makes a share command append, as with -1,
    // and a delete do nothing and return false, as with 2 when two columns exist.
    const struct {
        int clicked;
        int id;
        bool changed;
        std::vector<int> ids;
    } steps[] = {
        {0, 11223, true, {11223}},               // appended (no column 0)
        {1, 11252, true, {11223, 11252}},        // beyond the last: appended
        {0, 11224, true, {11224, 11252}},        // replaces column 0
        {2, kLinkDeleteColumn, false, {11224, 11252}},
        {0, kLinkDeleteColumn, true, {11252}},
        {-1, 11251, true, {11252, 11251}},
        {0, 11224, true, {11224, 11251}},
    };
    for (const auto& s : steps) {
        table.SetClickedColumn(s.clicked);
        EXPECT_EQ(table.Command(s.id, "c"), s.changed) << s.id;
        std::vector<int> ids;
        for (const LinkColumn& c : table.Columns())
            ids.push_back(c.id);
        EXPECT_EQ(ids, s.ids) << s.id;
        for (const auto& row : table.Rows())
            EXPECT_EQ(row.cells.size(), s.ids.size());
    }
    EXPECT_EQ(table.Rows()[0].cells, (std::vector<CString>{"乙股份", ""}));
    EXPECT_EQ(table.Rows()[1].cells, (std::vector<CString>{"甲股份", "000001"}));
    EXPECT_EQ(table.Rows()[2].cells, (std::vector<CString>{"", "000003"}));

    // Column 1: rows "", "000001", "000003".
    EXPECT_EQ(table.SortColumn(), 255);
    // The first click on a column sets direction 0, the larger text first; a second click on the
    // same column turns it to 1. Clicking another column starts at 0 again.
    table.ClickSort(1);
    EXPECT_EQ(table.SortDirection(), 0);
    // A positive result puts row 0 after row 1: the empty text is the smallest, so it goes last in
    // direction 0.
    EXPECT_GT(table.CompareRows(0, 1), 0) << "descending first";
    EXPECT_GT(table.CompareRows(1, 2), 0);
    table.ClickSort(1);
    EXPECT_EQ(table.SortDirection(), 1);
    EXPECT_LT(table.CompareRows(0, 1), 0);
    EXPECT_LT(table.CompareRows(1, 2), 0);
    EXPECT_EQ(table.CompareRows(1, 1), 0);
    table.ClickSort(0);
    EXPECT_EQ(table.SortColumn(), 0);
    EXPECT_EQ(table.SortDirection(), 0);
    EXPECT_EQ(table.CompareRows(0, 9), 0);
    table.ClickSort(7);
    EXPECT_EQ(table.CompareRows(0, 1), 0) << "a column that does not exist";
}

// --- indicator selection ------------------------------------------------------------------

TEST(IndicatorSelection, RunFlags)
{
    // 0x0400 is cleared and 0x0200 set, while 0x0100 follows line and 0x0020 follows exact,
    // whatever they were before. So 0x1560 with both true gives 0x1360: 0x0400 goes, 0x0200 comes,
    // and 0x1000 and 0x0040 are kept.
    const struct {
        uint16_t before;
        bool line, exact;
        uint16_t after;
    } cases[] = {
        {0x0000, false, false, 0x0200}, {0x0520, false, false, 0x0200}, {0x1040, true, false, 0x1340},
        {0x1560, true, true, 0x1360},   {0x8000, false, true, 0x8220},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IndicatorRunFlags(c.before, c.line, c.exact), c.after) << c.before;
}

TEST(IndicatorSelection, RangeText)
{
    StockRange range;
    CalcRequest r;
    r.Clear();
    EXPECT_EQ(FormatIndicatorRangeText(r, range.items), "不使用历史时段选股!\r\n上海Ａ股,深圳Ａ股");
    r.flags = CALC_HISTORY;
    // Dates are numbers of the form yyyymmdd and are shown without leading zeros: 20240305 becomes
    // 2024-3-5. While the start date is 0, the text speaks of all trading days instead.
    r.endDate = 20240305;
    EXPECT_EQ(FormatIndicatorRangeText(r, range.items),
              "使用历史时段选股!\r\n选股时段为：所有 交易日 至 2024-3-5 止\r\n上海Ａ股,深圳Ａ股");
    r.startDate = 20231201;
    range.AddItem(0x1101, "上证Ａ股");
    range.AddItem(0x1202, "深证Ｂ股");
    EXPECT_EQ(FormatIndicatorRangeText(r, range.items),
              "使用历史时段选股!\r\n选股时段为：2023-12-1 至 2024-3-5 止\r\n上证Ａ股,深证Ｂ股");
}

TEST(IndicatorSelection, LineConditionFromTheControls)
{
    // For types 2 and 8 the line name and the value from the controls are dropped, and the
    // operator passed in, 2, is not taken. Types 1 and 4 take them: the entry for the first line
    // is stored as an empty name, and -1 becomes kCompareNone.
    const struct {
        int32_t type;
        const char* line;
        int op;
        const char* expectedLine;
        BYTE expectedOp;
        const char* v1;
    } cases[] = {
        {1, "第1条指标线", 3, "", 3, "1"},
        {1, "DIF", -1, "DIF", kCompareNone, "1"},
        {2, "X", 2, "", 8, ""},
        {8, "X", 2, "", 8, ""},
        {4, "X", 4, "X", 4, "1"},
    };
    for (const auto& c : cases) {
        CLineCondition line;
        line.m_nType = c.type;
        line.m_compare.m_nOperator = 8;
        TakeIndicatorControls(line, c.line, c.op, "1", "2");
        EXPECT_EQ(line.m_strLine.Get(), c.expectedLine) << c.type;
        EXPECT_EQ(line.m_compare.m_nOperator, c.expectedOp) << c.type;
        EXPECT_EQ(line.m_compare.m_strValue1.Get(), c.v1) << c.type;
    }
}

TEST(IndicatorSelection, ProgressCounts)
{
    char record[36] = {};
    const int32_t selected = 3, total = 320;
    std::memcpy(record + 16, &selected, 4);
    std::memcpy(record + 24, &total, 4);
    EXPECT_EQ(ProgressSelectedCount(record), 3);
    EXPECT_EQ(ProgressStockCount(record), 320);
    EXPECT_EQ(ProgressSelectedCount(nullptr), 0);
}

// --- intelligent selection ----------------------------------------------------------------

TEST(SmartSelection, StockKeys)
{
    // The first byte is the market and the last six are the code, so the x in "Zx000007" is passed
    // over. The five bytes of "S0001" go into the code whole, market letter included, with one
    // zero byte behind. An empty key is refused and leaves market and code zero.
    const struct {
        const char* key;
        bool ok;
        uint16_t market;
        std::string code;
    } cases[] = {
        {"S600005", true, 'S', "600005"},
        {"Zx000007", true, 'Z', "000007"},
        {"S0001", true, 'S', std::string("S0001\0", 6)},
        {"\xB0\xA1" "000001", true, 0xFFB0, "000001"},
        {"", false, 0, std::string(6, '\0')},
    };
    for (const auto& c : cases) {
        StockCode code;
        EXPECT_EQ(SmartStockKey(c.key, code), c.ok) << c.key;
        EXPECT_EQ(code.market, c.market) << c.key;
        EXPECT_EQ(std::string(code.code, 6), c.code) << c.key;
    }
}

TEST(SmartSelection, GroupsBatchAndItemStocks)
{
    TempFile groups("IntelligentGroup.ini"), select("IntelligentSelect.ini");
    EnsureSettingFile(groups.path().c_str());
    EXPECT_EQ(ReadBytes(groups.path()), "");
    CStringArray names;
    ReadIniSectionNames(groups.path().c_str(), names);
    EXPECT_EQ(names.GetSize(), 0);

    // The blanks around UP5 must go, the empty group in the middle must add nothing, and K1 counts
    // though its value is empty.
    WriteText(groups.path(), "[趋势]\r\n UP5 =1\r\nDOWN=1\r\n[空组]\r\n[形态]\r\nK1=\r\n");
    EnsureSettingFile(groups.path().c_str());  // an existing file stays as it is
    ReadIniSectionNames(groups.path().c_str(), names);
    ASSERT_EQ(names.GetSize(), 3);
    EXPECT_EQ(names[0], "趋势");
    EXPECT_EQ(names[2], "形态");

    CUnionCondition u;
    // A second batch is added as a group of its own and not merged into the first; the pointer
    // returned is the new last group.
    AppendBatchGroup(u, names, groups.path().c_str());
    CConditionGroup* g = AppendBatchGroup(u, names, groups.path().c_str());
    ASSERT_EQ(u.GetCount(), 2);
    EXPECT_EQ(u.GetAt(1), g);
    for (INT_PTR i = 0; i < 2; ++i) {
        const CConditionGroup* p = u.GetAt(i);
        EXPECT_EQ(p->m_strName.Get(), "批量选股");
        EXPECT_EQ(p->m_bAnyOf, kGroupAnyOf);
        ASSERT_EQ(p->GetCount(), 3);
        const char* const expected[] = {"UP5", "DOWN", "K1"};
        for (INT_PTR j = 0; j < 3; ++j) {
            const CLineCondition* l = p->GetAt(j);
            EXPECT_EQ(l->m_strFormula.Get(), expected[j]);
            EXPECT_EQ(l->m_nType, 2);
            EXPECT_EQ(l->m_compare.m_nOperator, 8);
            EXPECT_EQ(l->m_nPeriod, 64);
            EXPECT_TRUE(l->m_strLine.Get().IsEmpty());
        }
    }

    CalcRequest r;
    r.Clear();
    r.flags = 0x1240;
    r.reserved = 9;
    FillBatchRequest(r, &u, 20240305);
    // The unary plus makes a temporary: EXPECT_EQ takes its arguments by reference, and a
    // reference cannot bind to a field of a packed record.
    EXPECT_EQ(+r.flags, 0x8000);
    EXPECT_EQ(+r.unionCondition, &u);
    EXPECT_EQ(+r.range, nullptr);
    EXPECT_EQ(+r.lineCondition, nullptr);
    EXPECT_EQ(+r.endDate, 20240305);
    EXPECT_EQ(+r.startDate, 0);
    EXPECT_EQ(+r.reserved, 0);

    FakeMarket market;
    const CStockInfo* s1 = market.Add('S', "600005", "a");
    const CStockInfo* z7 = market.Add('Z', "000007", "b");
    const CStockInfo* h1 = market.Add('H', "000001", "c");
    EXPECT_TRUE(CollectItemStocks(select.path().c_str(), "UP5", market.Lookup()).empty()) << "missing file";
    // Q123456 is not known to the market and is left out. The others come back as the section
    // lists them, not in the order they were added above.
    WriteText(select.path(), "[UP5]\r\nH000001=1\r\nS600005=1\r\nQ123456=1\r\nZ000007=1\r\n[DOWN]\r\n");
    EXPECT_EQ(CollectItemStocks(select.path().c_str(), "UP5", market.Lookup()),
              (std::vector<const CStockInfo*>{h1, s1, z7}));
    EXPECT_TRUE(CollectItemStocks(select.path().c_str(), "DOWN", market.Lookup()).empty());
}

}  // namespace
