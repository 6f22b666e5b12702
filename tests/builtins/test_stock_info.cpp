/*
 * Checks the readers that pull single numbers out of raw quote and finance memory blocks, and the
 * stock record with its lookup, keyword search and archive form. The quote tests write values at
 * fixed byte offsets into a 256-byte buffer, ask for a field by number and compare it with a
 * result worked out by hand. A field that cannot be produced is mostly expected as kMissingValue.
 * The finance id tests share global state, the table given to SetFinanceFieldTable, which must be
 * cleared after use. The stock tests compare records as raw bytes, so they depend on the layout of
 * CStockInfo.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "builtins/StockInfo.h"
#include "framework/core/Archive.h"
#include "framework/core/File.h"
#include "framework/core/Maps.h"

namespace {

// A quote record with the fields the reader knows, prices in units of 100.
struct Quote {
    // Zero-filled, so a field that no test sets reads as 0. The highest write in these tests, four
    // bytes at offset 252, ends exactly at the 256-byte size.
    std::vector<BYTE> bytes = std::vector<BYTE>(256, 0);
    void Int(size_t off, int32_t v) { std::memcpy(bytes.data() + off, &v, 4); }
    void UInt(size_t off, uint32_t v) { std::memcpy(bytes.data() + off, &v, 4); }
    // Copying bytes matters here: offsets 236 and 244 are not multiples of 8, so storing through a
    // double pointer would be misaligned. Nothing checks the range, so off plus the value's size
    // must stay within the buffer.
    void Double(size_t off, double v) { std::memcpy(bytes.data() + off, &v, 8); }
    const void* p() const { return bytes.data(); }
};

// The tests copy this record and alter a field or two, so changing a number here shifts expected
// values throughout the quote tests.
Quote SampleQuote()
{
    Quote q;
    q.Int(44, 1000);       // previous close 10.00
    q.UInt(48, 5000);      // 5-day average volume
    q.Int(52, 119);        // minutes traded
    q.UInt(56, 250);       // current volume
    q.UInt(60, 7000);      // outer
    q.UInt(64, 3000);      // inner
    q.Int(76, 1010);       // open
    q.Int(80, 1100);       // high
    q.Int(84, 990);        // low
    q.Int(88, 1050);       // last
    q.UInt(92, 12000);     // total volume
    q.Int(96, 1260000);    // amount
    // Each level takes eight bytes, price then volume: bids fill 100 to 139 and asks 140 to 179.
    // The bid volumes 100 to 500 add up to 1500 and the ask volumes 50 to 250 to 750, the totals
    // behind codes 15 and 16.
    for (int k = 0; k < 5; ++k) {
        q.Int(100 + 8 * k, 1049 - k);  // bid prices
        q.UInt(104 + 8 * k, 100 * (k + 1));
        q.Int(140 + 8 * k, 1051 + k);  // ask prices
        q.UInt(144 + 8 * k, 50 * (k + 1));
    }
    q.Int(180, 100);        // shares per hand
    q.Double(236, 20000.0); // tradable shares
    q.Double(244, 0.5);     // earnings per share, price units
    q.Int(252, 240);        // trading minutes of a day
    return q;
}

double Field(const Quote& q, int code, double unit = 100.0) { return GetQuoteField(q.p(), code, unit, 0).value; }

TEST(QuoteFieldTest, CodesAndHostIdsReadTheTable)
{
    const Quote q = SampleQuote();
    struct Case {
        int code;
        int id;
        double value;
    } cases[] = {
        {3, 10059, 10.0},
        {4, 10048, 10.1},
        {5, 10053, 11.0},
        {6, 10054, 9.9},
        {7, 10049, 10.5},
        {8, 10051, 120.0},  // hands
        {9, 10052, 2.0},    // 250 / 100, an integer division
        {10, 10067, 126.0},
        {11, 10069, 105.0},
        {12, 10050, 0.5},
        {13, 10070, 11.0},  // (1100 - 990) * 100 / 1000
        {14, 10057, 5.0},
        {16, 10072, 7.0},   // (1500 - 750) / 100
        {18, 10062, 1.0},
        {19, 10064, 0.0},   // 50 / 100
        {20, 10061, 10.49},
        {21, 10063, 10.51},
        {22, 10065, 30.0},
        {23, 10066, 70.0},
        {38, 10123, 50.0},
    };
    // A short code and its long id must read the same field. EXPECT_DOUBLE_EQ allows a few units
    // in the last place, since prices such as 10.49 have no exact binary form.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(Field(q, c.code), c.value) << "code " << c.code;
        EXPECT_DOUBLE_EQ(Field(q, c.id), c.value) << "id " << c.id;
    }
    // Levels 1 to 3 by their own codes.
    EXPECT_DOUBLE_EQ(Field(q, 25), 1.0);
    EXPECT_DOUBLE_EQ(Field(q, 27), 3.0);
    EXPECT_DOUBLE_EQ(Field(q, 28), 10.49);
    EXPECT_DOUBLE_EQ(Field(q, 30), 10.47);
    EXPECT_DOUBLE_EQ(Field(q, 33), 1.0);  // 150 / 100
    EXPECT_DOUBLE_EQ(Field(q, 34), 10.51);
    EXPECT_DOUBLE_EQ(Field(q, 36), 10.53);
    // Ratios.
    EXPECT_DOUBLE_EQ(Field(q, 15), (1500.0 - 750.0) * 10000.0 / 2250.0 * 0.01);
    // The divisor takes 120 for the 119 minutes stored, as one is added first: 288000000 / 600000
    // * 0.01 = 4.8.
    EXPECT_DOUBLE_EQ(Field(q, 17), 240.0 * 12000.0 * 100.0 / (120.0 * 5000.0) * 0.01);
    EXPECT_DOUBLE_EQ(Field(q, 37), 12000.0 / (20000.0 * 0.0001) * 0.0001);
    EXPECT_DOUBLE_EQ(Field(q, 39), 100.0 * (1050.0 / 50.0 / 100.0));
}

TEST(QuoteFieldTest, UnknownCodesAndZeroDivisorsGiveTheMissingValue)
{
    Quote q = SampleQuote();
    for (const int code : {24, 40, 10055, -1, 0, 2})
        EXPECT_EQ(Field(q, code), kMissingValue) << code;
    EXPECT_EQ(GetQuoteField(nullptr, 7, 100.0).value, kMissingValue);

    // Equal bid and ask totals.
    Quote even = SampleQuote();
    // Both sides now total 1500. Code 15 has no value then, although the sum of the two sides is
    // 3000 and not zero, while code 16 is a plain 0.
    for (int k = 0; k < 5; ++k)
        even.UInt(144 + 8 * k, 100 * (k + 1));
    EXPECT_EQ(Field(even, 15), kMissingValue);
    EXPECT_EQ(Field(even, 16), 0.0);

    // A zero total volume or minute count is no trap and no infinity.
    Quote idle = SampleQuote();
    idle.UInt(92, 0);
    EXPECT_EQ(Field(idle, 11), kMissingValue);
    Quote before = SampleQuote();
    // Minus one plus the added one makes the minute factor zero while the average volume is still
    // 5000. The next step zeroes the average too.
    before.Int(52, -1);
    EXPECT_EQ(Field(before, 17), kMissingValue);
    before.UInt(48, 0);
    EXPECT_EQ(Field(before, 17), kMissingValue);

    Quote flat = SampleQuote();
    flat.Int(44, 0);
    EXPECT_EQ(Field(flat, 13), kMissingValue);
    EXPECT_EQ(Field(flat, 14), kMissingValue);
    Quote noEarnings = SampleQuote();
    noEarnings.Double(244, 0.0);
    EXPECT_EQ(Field(noEarnings, 39), kMissingValue);
    Quote noShares = SampleQuote();
    // Unlike the other zero divisors in this test, missing tradable shares give 0 and not
    // kMissingValue.
    noShares.Double(236, 0.0);
    EXPECT_EQ(Field(noShares, 37), 0.0);
}

TEST(QuoteFieldTest, HandSizeBelowOneIsAHundredAndPriceUnitBelowOneIsOne)
{
    Quote q = SampleQuote();
    // A size of 0 counts as 100, so 12000 shares are still 120 hands; a size of 10 is used as it
    // stands and gives 1200.
    q.Int(180, 0);
    EXPECT_EQ(Field(q, 8), 120.0);
    q.Int(180, 10);
    EXPECT_EQ(Field(q, 8), 1200.0);
    EXPECT_EQ(Field(q, 7, 0.0), 1050.0);
    EXPECT_EQ(Field(q, 7, -5.0), 1050.0);
}

TEST(QuoteFieldTest, VolumeSumsDoNotWrapAt32Bits)
{
    // Five bid volumes of 4026531840 add up to 20132659200, far beyond 32 bits. With no asks,
    // difference and sum are equal, so code 15 is exactly 100.
    Quote q = SampleQuote();
    for (int k = 0; k < 5; ++k) {
        q.UInt(104 + 8 * k, 0xF0000000u);
        q.UInt(144 + 8 * k, 0);
    }
    EXPECT_EQ(Field(q, 16), static_cast<double>(5ll * 0xF0000000ll / 100));
    EXPECT_DOUBLE_EQ(Field(q, 15), 100.0);
}

TEST(FinanceFieldTest, FinanceBlockByIdAndByPosition)
{
    // Each float holds its own index, so a returned value tells which slot was read: id 11150
    // gives 2 because byte 8 is slot 2.
    float block[40];
    for (int i = 0; i < 40; ++i)
        block[i] = static_cast<float>(i);
    // Ids 11150..11159 start at byte 8, 11172..11199 at byte 48.
    EXPECT_EQ(GetFloatField(block, 11150).value, 2.0);
    EXPECT_EQ(GetFloatField(block, 11159).value, 11.0);
    EXPECT_EQ(GetFloatField(block, 11172).value, 12.0);
    EXPECT_EQ(GetFloatField(block, 11199).value, 39.0);  // byte 156
    EXPECT_EQ(GetFloatField(block, 11160).value, kMissingValue);
    EXPECT_EQ(GetFloatField(block, 11171).value, kMissingValue);
    EXPECT_EQ(GetFloatField(block, 11200).value, kMissingValue);
    // Position p reads slot p + 2. Position -1 is still accepted, -2 is refused though slot 0
    // exists, and 38 would be slot 40, one past the end.
    EXPECT_EQ(GetFloatFieldAt(block, -1).value, 1.0);
    EXPECT_EQ(GetFloatFieldAt(block, 0).value, 2.0);
    EXPECT_EQ(GetFloatFieldAt(block, 37).value, 39.0);
    EXPECT_EQ(GetFloatFieldAt(block, 38).value, kMissingValue);
    EXPECT_EQ(GetFloatFieldAt(block, -2).value, kMissingValue);
}

TEST(FinanceFieldTest, StatementRecordItemsAndReportDate)
{
    // The size is exact: 118 floats from byte 14 end at 14 + 472 = 486. Id 30118, one past the
    // last item, returns the date stored at byte 6.
    BYTE record[486] = {};
    const int32_t date = 20231231;
    std::memcpy(record + 6, &date, 4);
    const float first = 1.5f, last = -7.25f;
    std::memcpy(record + 14, &first, 4);
    std::memcpy(record + 14 + 4 * 117, &last, 4);
    EXPECT_EQ(GetFinanceField(record, 30000).value, 1.5);
    EXPECT_EQ(GetFinanceField(record, 30117).value, -7.25);
    EXPECT_EQ(GetFinanceField(record, 30118).value, 20231231.0);
    EXPECT_EQ(GetFinanceField(record, 30119).value, kMissingValue);
    EXPECT_EQ(GetFinanceField(record, 29999).value, kMissingValue);
    EXPECT_EQ(GetFinanceField(nullptr, 30000).value, kMissingValue);
}

TEST(FinanceFieldTest, IdsFromDigitsWithoutATable)
{
    struct Case {
        const char* name;
        int id;
    } cases[] = {
        {" 12 ", 30012}, {"0", 30000}, {"999", 30999}, {"1000", -1}, {"12abc", 30012},
        {"ABC", -1},     {"", -1},     {"   ", -1},    {"-1", -1},    {"99999999999999999999", -1},
    };
    for (const Case& c : cases) {
        // The sevens show that both outputs are written even on failure, -1 to the first and 0 to
        // the second.
        int32_t out[2] = {7, 7};
        EXPECT_EQ(GetFinanceFieldId(c.name, out), c.id) << c.name;
        EXPECT_EQ(out[0], c.id);
        EXPECT_EQ(out[1], 0);
    }
}

TEST(FinanceFieldTest, TheHostTableNamesItemsByUpperCaseName)
{
    CMapStringToPtr table;
    int32_t entry[2] = {30042, 5};
    // The map holds just the pointer, so entry must stay alive while the table is installed. Its
    // first number is the id, its second is handed out unchanged.
    table.SetAt("EPS", entry);
    int32_t* pEntry = nullptr;
    (void)pEntry;
    SetFinanceFieldTable(&table);
    int32_t out[2] = {};
    EXPECT_EQ(GetFinanceFieldId(" eps ", out), 30042);
    EXPECT_EQ(out[1], 5);
    // Not in the table: the digits still count.
    EXPECT_EQ(GetFinanceFieldId("7", out), 30007);
    EXPECT_EQ(GetFinanceFieldId("ROE", out), -1);
    // The table is a local of this test; left installed, it would be a dangling pointer for later
    // lookups.
    SetFinanceFieldTable(nullptr);
}

CStockInfo MakeStock(uint16_t market, const char* code, const char* name, const char* second)
{
    CStockInfo s;
    s.key.market = market;
    // Copies exactly six bytes with no terminator, so code must point to at least that many. The
    // strncpy calls pad short names with zeros, which keeps byte comparisons of records
    // meaningful.
    std::memcpy(s.key.code, code, 6);
    std::strncpy(s.name, name, sizeof s.name);
    std::strncpy(s.secondName, second, sizeof s.secondName);
    return s;
}

TEST(StockInfoTest, DefaultStockAndLookup)
{
    const StockCode key = {0x1101, {'6', '0', '0', '0', '0', '0'}};
    CStockInfo* pDefault = FindStock(&key, TRUE);
    ASSERT_NE(pDefault, nullptr);
    EXPECT_EQ(pDefault, GetDefaultStock());
    EXPECT_EQ(pDefault->key.market, 0x1101);
    EXPECT_STREQ(pDefault->GetCode(), "000001");
    EXPECT_TRUE(pDefault->GetName().IsEmpty());
    EXPECT_EQ(FindStock(&key, FALSE), nullptr);
    EXPECT_EQ(FindStock(nullptr, FALSE), nullptr);
    EXPECT_STREQ(StockCodeText(&key), "600000");
    EXPECT_STREQ(StockCodeText(nullptr), "");
}

TEST(StockInfoTest, KeywordMatchesCodeThenShortCodeThenNames)
{
    const CStockInfo s = MakeStock(0x1101, "000001", "  Ping An", "PAYH");
    struct Case {
        const char* keyword;
        int pos;
    } cases[] = {
        {"01", 4},    // the full code comes first
        {"1", 5},
        {"0001", 2},
        {"PING", 0},  // the name without its leading blanks
        {"AN", 5},
        {"AY", 1},    // only in the second name
        {"XYZ", -1},
    };
    // The position counts within whichever text matched and does not tell which one: "1" in the
    // code and "AN" in the name both give 5.
    for (const Case& c : cases) {
        const CString keyword(c.keyword);
        int pos = 99;
        EXPECT_EQ(s.MatchKeyword(&keyword, &pos), c.pos) << c.keyword;
        EXPECT_EQ(pos, c.pos);
    }
    int pos = 99;
    EXPECT_EQ(s.MatchKeyword(nullptr, &pos), -1);
    EXPECT_EQ(pos, -1);
}

TEST(StockInfoTest, NamesAreCutAtSixteenBytesAndCopiesTakeEveryField)
{
    CStockInfo s = MakeStock(0x2101, "123456", "", "");
    // Fills the name up to its sixteenth byte, so GetName has to stop there by itself.
    std::memcpy(s.name, "ABCDEFGHIJKLMNOP", 16);  // no terminator
    s.value1 = 5;
    s.value2 = -6;
    EXPECT_STREQ(s.GetName(), "ABCDEFGHIJKLMNOP");
    CStockInfo copy;
    copy.CopyFrom(&s);
    // The comparison skips the first four bytes of the object and covers the next 48; a change to
    // the fields of CStockInfo means adjusting both numbers.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&copy) + 4, reinterpret_cast<const char*>(&s) + 4, 48), 0);
}

TEST(StockInfoTest, SerializeRoundTripCutsLongTextsOnLoading)
{
    CStockInfo s = MakeStock(0x2101, "123456", "Name", "Short");
    s.value1 = 1234;
    s.value2 = -5;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        s.Serialize(ar);
        // A record written by another writer with longer texts.
        ar << static_cast<short>(0x1101) << CString("1234567") << CString(std::string(20, 'N').c_str())
           << CString("S") << 7 << 8;
    }
    file.SeekToBegin();
    // The storing archive is gone by now, so whatever it still buffered has reached the file.
    CArchive ar(&file, CArchive::load);
    CStockInfo back;
    back.Serialize(ar);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&back) + 4, reinterpret_cast<const char*>(&s) + 4, 48), 0);
    CStockInfo longer;
    longer.Serialize(ar);
    EXPECT_STREQ(longer.GetCode(), "123456");
    EXPECT_STREQ(longer.GetName(), std::string(16, 'N').c_str());
    // Reading "S" and 8 correctly shows that the longer texts were consumed whole before being
    // cut.
    EXPECT_STREQ(longer.GetSecondName(), "S");
    EXPECT_EQ(longer.value2, 8);
}

TEST(StockInfoTest, PlainCodesAreSixLettersOrDigits)
{
    for (const char* ok : {"600000", "abcDEF", "000001"})
        EXPECT_TRUE(IsPlainStockCode(ok)) << ok;
    // Apart from the first three, these have six bytes and fail on a character alone. The last
    // literal is split so that its hex escape does not swallow the zeros.
    for (const char* bad : {"", "60000", "6000000", "..\\abc", "60/000", "6000 0", "\xB0\xA1" "0000"})
        EXPECT_FALSE(IsPlainStockCode(bad)) << bad;
    EXPECT_FALSE(IsPlainStockCode(nullptr));
}

}  // namespace
