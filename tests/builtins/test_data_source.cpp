/*
 * Checks CZRDataSource against a fake host and against statement and block files written into a
 * temporary module folder. Bars handed to SetBars become scaled series, while LoadOtherStock
 * fetches another stock's bars from the host and lays them on the dates of a reference source,
 * which must be set beforehand. Finance items, capital, quotes and block members are also asked
 * from the host, whose store records the requests so that tests can check their order and bytes.
 * The last group reads statements of one stock or averages them over a block, and checks that
 * results kept in the source are not mistaken for one another.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "builtins/DataSource.h"
#include "formula/CalcContext.h"
#include "tests/builtins/FakeHost.h"
#include "tests/builtins/StatementFixture.h"
#include "tests/formula/VtableSlot.h"
#include "tests/shell_base/ModuleFolderFixture.h"

namespace {

constexpr double kNoData = static_cast<double>(kNoDataMarker);
// The largest int32 in a price or amount field means that the bar has no such value; SetBars turns
// it into the no-data marker.
constexpr int32_t kNoField = 2147483647;

// Open, high and low are derived from the close as -10, +20 and -20. Without a close they are a
// fixed 1000, since adding 20 to the largest int32 would overflow.
BarRecord Bar(int32_t date, int32_t close, uint32_t volume = 1000, int32_t amount = 5000, int32_t net = 0)
{
    BarRecord b = {};
    b.date = date;
    const bool none = close == kNoField;
    b.open = none ? 1000 : close - 10;
    b.high = none ? 1000 : close + 20;
    b.low = none ? 1000 : close - 20;
    b.close = close;
    b.amount = amount;
    b.volume = volume;
    b.netValue = net;
    return b;
}

// GetSeries returns null for an empty series, so a missing series gives an empty list and not an
// error.
std::vector<double> Values(const CZRDataSource& source, int type)
{
    std::vector<double> v;
    const SeriesValue* p = source.GetSeries(type);
    for (int i = 0; p && i < source.GetSeriesCount(type); ++i)
        v.push_back(p[i].value);
    return v;
}

// Compares records as raw bytes, so that reserved fields are covered too.
std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

using Doubles = std::vector<double>;

class DataSourceTest : public ModuleFolderTest {
protected:
    ModulePairScope m_pair;
};

TEST(DataSourceLayoutTest, SlotsAndDynamicCreationAsTheHostKnowsThem)
{
    // A slot is a method's position in the virtual table. The host calls by position, so inserting
    // or reordering virtual methods would make it reach the wrong one even though everything still
    // compiles.
    EXPECT_EQ(SlotOf(&CZRDataSource::GetRuntimeClass), 0);
    EXPECT_EQ(SlotOf(&CZRDataSource::Serialize), 3);
    EXPECT_EQ(SlotOf(&CZRDataSource::ClearSeries), 4);
    EXPECT_EQ(SlotOf(&CStockInfo::GetName), 0);
    EXPECT_EQ(SlotOf(&CStockInfo::CopyFrom), 1);
    EXPECT_EQ(SlotOf(&CStockInfo::Serialize), 2);

    // Creates the object through its runtime class, which runs the default constructor; that
    // constructor must already provide a zeroed stock record, the default flags and the divisors.
    CObject* pObject = RUNTIME_CLASS(CZRDataSource)->CreateObject();
    ASSERT_NE(pObject, nullptr);
    ASSERT_TRUE(pObject->IsKindOf(RUNTIME_CLASS(CZRDataSource)));
    CZRDataSource* pSource = static_cast<CZRDataSource*>(pObject);
    EXPECT_EQ(pSource->m_dwFlags, static_cast<uint32_t>(kSourceDefaultFlags));
    EXPECT_EQ(pSource->m_volumeDivisor.value, 1.0);
    EXPECT_EQ(pSource->m_netValueDivisor.value, 1000.0);
    ASSERT_NE(pSource->m_pStock, nullptr);
    const DataSourceStock zero = {};
    EXPECT_EQ(std::memcmp(pSource->m_pStock, &zero, sizeof zero), 0);
    // The object size is part of the layout shared with the host: a member added or widened
    // changes it.
    EXPECT_EQ(RUNTIME_CLASS(CZRDataSource)->m_nObjectSize, 304);
    delete pObject;
}

// The numbers after the bar count are the volume divisor, amount divisor, amount word, price
// divisor and price word. Net values have a divisor of their own, 1000 by default.
TEST_F(DataSourceTest, SetBarsScalesEachSeriesByItsDivisor)
{
    CZRDataSource source(nullptr, kSourceDayBars);
    const BarRecord bars[] = {Bar(20240102, 10500, 150, 7000, 0), Bar(20240103, kNoField, 99, 7010, 2500),
                              Bar(20240104, 11000, 250, kNoField, 1)};
    EXPECT_EQ(source.SetBars(bars, 3, 100, 10, 3, 1000, 4), 1);
    // 10500 / 1000 = 10.5; the second bar has no close and gets the marker, while its open of 1000
    // still gives 1.0.
    EXPECT_EQ(Values(source, kSeriesClose), (Doubles{10.5, kNoData, 11.0}));
    EXPECT_EQ(Values(source, kSeriesOpen), (Doubles{10.49, 1.0, 10.99}));
    // Volumes are cut to whole units: 150 / 100 gives 1, 99 / 100 gives 0 and 250 / 100 gives 2.
    EXPECT_EQ(Values(source, kSeriesVolume), (Doubles{1, 0, 2}));
    EXPECT_EQ(Values(source, kSeriesAmount), (Doubles{700, 701, kNoData}));
    EXPECT_EQ(Values(source, kSeriesDate), (Doubles{20240102, 20240103, 20240104}));
    // A net value of 0 means none and becomes no-data; 2500 / 1000 = 2.5 and 1 / 1000 = 0.001.
    EXPECT_EQ(Values(source, kSeriesNetValue), (Doubles{kNoData, 2.5, 0.001}));
    EXPECT_EQ(source.m_nBarCount, 3);
    // The source keeps the caller's pointer and does not copy the bars, so the array has to stay
    // alive as long as the source uses it.
    EXPECT_EQ(source.m_pBars, bars);
    EXPECT_EQ(source.m_nAmountWord, 3);
    EXPECT_EQ(source.m_nPriceWord, 4);

    // Zero divisors and negative words keep what is stored.
    source.SetBars(bars, 1, 0, 0, -1, 0, -1);
    EXPECT_EQ(Values(source, kSeriesClose), (Doubles{10.5}));
    EXPECT_EQ(Values(source, kSeriesVolume), (Doubles{1}));
    EXPECT_EQ(source.m_nPriceWord, 4);
}

TEST_F(DataSourceTest, AVolumeDivisorBelowOneDividesByOne)
{
    CZRDataSource source(nullptr, 0);
    const BarRecord bars[] = {Bar(20240102, 1000, 150)};
    // The divisor is cut to a whole number before use: 1.9 counts as 1, so the volume stays 150
    // and does not become 78.
    for (const double divisor : {0.5, -3.0, 1.9}) {
        source.SetBars(bars, 1, divisor, 1, 0, 1, 0);
        EXPECT_EQ(Values(source, kSeriesVolume), (Doubles{150})) << divisor;
    }
    // 2.9 counts as 2, and 150 / 2 = 75.
    source.SetBars(bars, 1, 2.9, 1, 0, 1, 0);
    EXPECT_EQ(Values(source, kSeriesVolume), (Doubles{75}));
}

TEST_F(DataSourceTest, NoBarsLeaveEverySeriesEmpty)
{
    CZRDataSource source(nullptr, 0);
    const BarRecord bars[] = {Bar(20240102, 1000)};
    source.SetBars(bars, 1, 1, 1, 0, 1, 0);
    // Loading no bars must also drop the series of the load before.
    source.SetBars(bars, 0, 1, 1, 0, 1, 0);
    for (int type = 1; type <= kSeriesTypeCount; ++type)
        EXPECT_EQ(source.GetSeries(type), nullptr) << type;
    EXPECT_EQ(source.GetSeries(9), nullptr);
    source.ClearSeries();
    EXPECT_EQ(source.m_series.GetCount(), 0);
}

TEST_F(DataSourceTest, WithoutAHostWindowEveryRequestAnswersNothing)
{
    CZRDataSource source;
    EXPECT_EQ(source.GetFinanceItem(11157).value, kMissingValue);
    EXPECT_EQ(source.GetCapital().value, kMissingValue);
    EXPECT_EQ(source.GetQuoteValue(7, 0, nullptr).value, kMissingValue);
    // A missing reference gives -1 as well, so a reference with bars is set to make sure that the
    // -1 comes from the missing host window.
    CZRDataSource reference(nullptr, 0);
    const BarRecord bars[] = {Bar(20240102, 1000)};
    reference.SetBars(bars, 1, 1, 1, 0, 1, 0);
    source.m_pReference = &reference;
    EXPECT_EQ(source.LoadOtherStock("600000"), -1);

    FakeHost host;
    // The host exists but its window is gone: the load must stop before it sends a request.
    host.windowAlive = false;
    EXPECT_EQ(source.LoadOtherStock("600000"), -1);
    EXPECT_TRUE(host.store.Requests().empty());
}

class OtherStockTest : public DataSourceTest {
protected:
    void SetUp() override
    {
        DataSourceTest::SetUp();
        // The reference has 2, 3, 4 and 5 January. The other stock below has no bar on the 3rd and
        // an extra one on the 8th, so both a gap and a surplus bar are covered.
        const BarRecord refBars[] = {Bar(20240102, 1), Bar(20240103, 1), Bar(20240104, 1), Bar(20240105, 1)};
        m_refBars.assign(std::begin(refBars), std::end(refBars));
        m_reference.SetBars(m_refBars.data(), 4, 1, 1, 0, 1, 0);
        host.store.AddStock(0x1201, "000001", "Other", 100, 77);
        host.store.SetBars("000001", {Bar(20240102, 1234, 500, 900, 1500), Bar(20240104, 1250, 600, 910),
                                      Bar(20240105, 1260, 700, 920), Bar(20240108, 1300, 800, 930)});
        // Recognizable values in fields the load does not fill itself, so that the request test
        // can see them passed on unchanged.
        m_stock.requestWord = 0x0102;
        m_stock.reserved4 = 0x55667788;
    }
    FakeHost host;
    CZRDataSource m_reference{nullptr, 0};
    // Held by the fixture because m_reference keeps a pointer to these bars.
    std::vector<BarRecord> m_refBars;
    DataSourceStock m_stock = {};
};

TEST_F(OtherStockTest, BarsAreAlignedOnTheReferenceDates)
{
    CZRDataSource source(&m_stock, kSourceDefaultFlags);
    source.m_pReference = &m_reference;
    EXPECT_EQ(source.LoadOtherStock("000001"), 1);
    // The price unit is 100, so 1234 gives 12.34. The 3rd has no bar and becomes no-data, and the
    // bar of the 8th is left out because the reference has no such date.
    EXPECT_EQ(Values(source, kSeriesClose), (Doubles{12.34, kNoData, 12.5, 12.6}));
    EXPECT_EQ(Values(source, kSeriesDate), (Doubles{20240102, kNoData, 20240104, 20240105}));
    EXPECT_EQ(Values(source, kSeriesVolume), (Doubles{500, kNoData, 600, 700}));
    EXPECT_EQ(Values(source, kSeriesAmount), (Doubles{900, kNoData, 910, 920}));
    // Only the first bar has a net value, 1500 / 1000; the others are 0 and count as none, like
    // the missing day.
    EXPECT_EQ(Values(source, kSeriesNetValue), (Doubles{1.5, kNoData, kNoData, kNoData}));
    for (int type = 1; type <= kSeriesTypeCount; ++type)
        EXPECT_EQ(source.GetSeriesCount(type), 4) << type;
    // The aligned series no longer match the host's bar array index by index, so no bar pointer
    // may be left.
    EXPECT_EQ(source.m_pBars, nullptr);
    EXPECT_EQ(source.m_nPriceWord, 77);
    // m_stock has no market; it was filled in from the stock the host found.
    EXPECT_EQ(source.m_pStock->key.market, 0x1201);
}

TEST_F(OtherStockTest, RequestsGoInOrderWithTheirRecords)
{
    CZRDataSource source(&m_stock, kSourceDefaultFlags);
    source.m_pReference = &m_reference;
    ASSERT_EQ(source.LoadOtherStock("000001"), 1);
    // The stock must be found first, because the later requests need its market and key. With the
    // default flags the load ends by asking for the block members and the finance block.
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{CDC_DS_FIND_STOCK, CDC_DS_GET_BARS, CDC_DS_STOCK_VALUE,
                                               CDC_DS_PRICE_UNIT, CDC_DS_GET_BLOCK_MEMBERS, CDC_DS_GET_FINANCE}));
    const std::vector<CMarketStore::Request>& r = host.store.Requests();
    EXPECT_EQ(r[0].bytes, "000001");
    // The bars request carries the whole stock record: market and code come from the stock found,
    // the rest from the record the source was built with.
    DataSourceStock expected = m_stock;
    expected.key.market = 0x1201;
    std::memcpy(expected.key.code, "000001", 6);
    EXPECT_EQ(r[1].bytes, Bytes(&expected, sizeof expected));
    const std::string hostKey = Bytes(&host.store.FindStock("000001")->key, 8);
    EXPECT_EQ(r[2].bytes, hostKey);
    EXPECT_EQ(r[3].bytes, hostKey);
    EXPECT_EQ(r[4].bytes, Bytes(&expected.key, 8));
    EXPECT_EQ(r[5].bytes, Bytes(&expected.key, 8));
}

// Failures have their own answers: 0 for an unknown stock, -3 for a stock without bars, -1 without
// a reference and -2 without a stock record. A good load goes before the first three, so that old
// series would be noticed.
TEST_F(OtherStockTest, AFailedLoadLeavesNoSeriesOfTheStockBefore)
{
    host.store.AddStock(0x1201, "000002", "No bars");
    CZRDataSource source(&m_stock, 0);
    source.m_pReference = &m_reference;
    ASSERT_EQ(source.LoadOtherStock("000001"), 1);
    EXPECT_EQ(source.LoadOtherStock("999999"), 0);
    EXPECT_EQ(source.GetSeries(kSeriesClose), nullptr);

    ASSERT_EQ(source.LoadOtherStock("000001"), 1);
    EXPECT_EQ(source.LoadOtherStock("000002"), -3);
    EXPECT_EQ(source.GetSeries(kSeriesClose), nullptr);

    ASSERT_EQ(source.LoadOtherStock("000001"), 1);
    source.m_pReference = nullptr;
    EXPECT_EQ(source.LoadOtherStock(""), -1);
    EXPECT_EQ(source.GetSeries(kSeriesClose), nullptr);

    source.m_pReference = &m_reference;
    delete source.m_pStock;
    // The source owns its stock record, so after the delete the pointer must be null or the
    // destructor would delete it again.
    source.m_pStock = nullptr;
    EXPECT_EQ(source.LoadOtherStock("000001"), -2);
}

TEST_F(OtherStockTest, AShortCodeIsPaddedWithZeros)
{
    CZRDataSource source(&m_stock, 0);
    // The old code fills the six bytes, so letters left behind by the shorter code would show.
    std::memcpy(source.m_pStock->key.code, "ABCDEF", 6);
    source.m_pReference = &m_reference;
    EXPECT_EQ(source.LoadOtherStock("12"), 0);
    EXPECT_EQ(Bytes(source.m_pStock->key.code, 6), std::string("12\0\0\0\0", 6));
    // The request carries just the two characters; the padding exists only in the stored key.
    EXPECT_EQ(host.store.Requests().at(0).bytes, "12");
}

class HostDataTest : public DataSourceTest {
protected:
    void SetUp() override
    {
        DataSourceTest::SetUp();
        // Zeroed first, so the items not set below are 0, which the source reports as missing. The
        // ids of the shares count up from 11150, so shares[5] is 11155.
        FinanceBlock block = {};
        block.loaded = 1;
        block.lead = -1.5f;
        block.shares[0] = 11150.0f;
        block.shares[5] = 30.0f;   // 11155 B shares
        block.shares[7] = 120.0f;  // 11157 tradable A shares
        block.accounts[23] = 0.25f;  // 11195 earnings per share
        host.store.AddStock(0x1101, "600000", "A");
        host.store.SetFinance("600000", block);
    }
    FakeHost host;
};

TEST_F(HostDataTest, CapitalByMarketWord)
{
    // The shares are multiplied by 100: 30 gives 3000 for the two markets ending in 2, and 120
    // gives 12000 for the other markets that ask. The two index markets answer 0 without a
    // request.
    struct Case {
        uint16_t market;
        double capital;
        bool asks;
    } cases[] = {
        {0x1100, 0.0, false},    // an index market of the first group
        {0x110E, 0.0, false},
        {0x1102, 3000.0, true},  // B shares
        {0x2102, 3000.0, true},
        {0x1101, 12000.0, true},
        {0x1001, 12000.0, true},  // no exchange nibble
        {0x2100, 12000.0, true},  // another group
    };
    for (const Case& c : cases) {
        host.store.ClearRequests();
        DataSourceStock stock = {};
        stock.key.market = c.market;
        std::memcpy(stock.key.code, "600000", 6);
        // A new source for each case, since a finance block already loaded would hide whether this
        // market asks the host.
        CZRDataSource source(&stock, 0);
        EXPECT_EQ(source.GetCapital().value, c.capital) << std::hex << c.market;
        EXPECT_EQ(host.store.Requests().empty(), !c.asks) << std::hex << c.market;
    }
}

TEST_F(HostDataTest, FinanceItemsByIdAndPositionLoadTheBlockOnce)
{
    DataSourceStock stock = {};
    std::memcpy(stock.key.code, "600000", 6);
    CZRDataSource source(&stock, 0);
    EXPECT_EQ(source.GetFinanceItem(11150).value, 11150.0);
    EXPECT_EQ(source.GetFinanceItem(11195).value, 0.25);
    // Item 11160 is in the block but 0, and 0 counts as missing.
    EXPECT_EQ(source.GetFinanceItem(11160).value, kMissingValue);
    // Position -1 is the lead field in front of the shares; position 7 is shares[7].
    EXPECT_EQ(source.GetFinanceItemAt(-1).value, -1.5);
    EXPECT_EQ(source.GetFinanceItemAt(7).value, 120.0);
    EXPECT_EQ(source.GetFinanceItemAt(38).value, kMissingValue);
    // Six reads have led to one request: the first one loads the block and the others use the
    // stored copy.
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{CDC_DS_GET_FINANCE}));

    // A stock the host has no block for.
    std::memcpy(source.m_pStock->key.code, "600009", 6);
    source.LoadFinanceBlock(&source.m_pStock->key);
    // A load without an answer clears the block, so the items of the stock before cannot be read
    // as this one's.
    EXPECT_EQ(source.m_finance.loaded, 0);
    EXPECT_EQ(source.GetFinanceItem(11150).value, kMissingValue);
}

TEST_F(HostDataTest, MembersAreReplacedOnlyByAnAnswer)
{
    host.store.SetMembers("600000", {7, 8, 9});
    DataSourceStock stock = {};
    std::memcpy(stock.key.code, "600000", 6);
    CZRDataSource source(&stock, kSourceLoadMembers);
    // With this flag SetBars asks for the members even when it is given no bars.
    source.SetBars(nullptr, 0, 1, 1, 0, 1, 0);
    ASSERT_EQ(source.m_members.GetSize(), 3);
    EXPECT_EQ(source.m_members[2], 9u);
    std::memcpy(source.m_pStock->key.code, "600009", 6);
    // An unanswered request keeps the old members, unlike the finance block, which is cleared.
    source.LoadBlockMembers(&source.m_pStock->key);
    EXPECT_EQ(source.m_members.GetSize(), 3);
}

TEST_F(HostDataTest, QuoteValuesUseTheQuotedStocksPriceUnit)
{
    // The stock is given a price unit of 100 here, which scales the raw quote fields below.
    host.store.AddStock(0x1101, "600000", "A", 100);
    host.store.SetQuoteField("600000", 88, 1234);
    host.store.SetQuoteField("600000", 44, 1200);
    DataSourceStock stock = {};
    std::memcpy(stock.key.code, "600000", 6);
    CZRDataSource source(&stock, 0);
    EXPECT_DOUBLE_EQ(source.GetQuoteValue(7, 0, nullptr).value, 12.34);
    // This value is a difference: (1234 - 1200) / 100 = 0.34.
    EXPECT_DOUBLE_EQ(source.GetQuoteValue(10050, 0, nullptr).value, 0.34);
    EXPECT_EQ(source.GetQuoteValue(7, 0, "999999").value, kMissingValue);
    const std::vector<CMarketStore::Request>& r = host.store.Requests();
    // The requests are read by index below, so the test must stop here if there are too few.
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0].code, static_cast<UINT>(CDC_DS_GET_QUOTE));
    EXPECT_EQ(r[0].bytes, "600000");
    EXPECT_EQ(r[1].code, static_cast<UINT>(CDC_DS_PRICE_UNIT));
    EXPECT_EQ(r[1].bytes, Bytes(&host.store.FindStock("600000")->key, 8));
}

// --- statements ---------------------------------------------------------------------------

class StatementSeriesTest : public DataSourceTest {
protected:
    void SetUp() override
    {
        DataSourceTest::SetUp();
        std::filesystem::create_directory(Folder() + "FinancialData");
        std::filesystem::create_directory(Folder() + "Block");
    }
    void WriteStatements(const char* code, const std::vector<FinanceStatementRecord>& records)
    {
        WriteAll(Folder() + "FinancialData" + kPathSep + code + ".dat", StatementBytes(records));
    }
    void RemoveStatements(const char* code)
    {
        std::filesystem::remove(Folder() + "FinancialData" + kPathSep + code + ".dat");
    }
    void WriteBlock(const char* name, const std::vector<const char*>& codes)
    {
        WriteAll(Folder() + "Block" + kPathSep + name + ".blk", BlockFileBytes(codes));
    }
    std::string RunLog() { return ReadAll(Folder() + "Setting" + kPathSep + "runlog.dat"); }

    static Doubles ValuesOf(const CalcContext& c)
    {
        Doubles v;
        for (int i = 0; i < c.count; ++i)
            v.push_back(c.data[i].value);
        return v;
    }
    // Each element's report date travels in value2 of its attachment; 0 stands for an element
    // without one, the same convention SetReportDates uses.
    static std::vector<int32_t> AttachedDates(const CalcContext& c)
    {
        std::vector<int32_t> d;
        for (int i = 0; i < c.count; ++i)
            d.push_back(c.data[i].attachment ? static_cast<int32_t>(c.data[i].attachment->value2) : 0);
        return d;
    }
    // A date series whose elements carry these report dates (0: an element
    // without attachment).
    static void SetReportDates(CalcContext& dates, const std::vector<int32_t>& reportDates)
    {
        dates.AllocSeries(static_cast<int>(reportDates.size()), kNoData);
        for (size_t i = 0; i < reportDates.size(); ++i)
            if (reportDates[i] != 0)
                dates.data[i].SetAttachment(nullptr, TRUE)->value2 = reportDates[i];
    }
    // C++17 builds the returned source directly in the caller's variable, so it is neither copied
    // nor moved.
    CZRDataSource Own(const char* code)
    {
        DataSourceStock stock = {};
        std::memcpy(stock.key.code, code, 6);
        return CZRDataSource(&stock, 0);
    }
};

TEST_F(StatementSeriesTest, AStocksItemOverAWindowCarriesTheReportDates)
{
    // With a base of 1, item 0 is 1, 2 and 3 for the years 2021 to 2023, and item 1 is the month
    // and day, such as 331.
    WriteStatements("600000", QuarterlyStatements("600000", 1.0f));
    CZRDataSource source = Own("600000");
    CalcContext out(0);
    // The empty code means the source's own stock. The window holds the four reports of 2022.
    EXPECT_EQ(source.GetStockStatementSeries("1", 20220101, 20230101, nullptr, 0, "", &out), kSeriesMarker);
    EXPECT_EQ(ValuesOf(out), (Doubles{331, 630, 930, 1231}));
    EXPECT_EQ(AttachedDates(out), (std::vector<int32_t>{20220331, 20220630, 20220930, 20221231}));
    // A window of -1 to -1 asks for the latest report alone: the one of 20231231, whose item 0 is
    // 1 + 2 = 3.
    EXPECT_EQ(source.GetStockStatementSeries("0", -1, -1, nullptr, 0, "", &out), kSeriesMarker);
    EXPECT_EQ(ValuesOf(out), (Doubles{3}));
    // A window of 0 to 0 sets no limit, so the 12 reports come back; item 118 is the report date
    // itself.
    EXPECT_EQ(source.GetStockStatementSeries("118", 0, 0, nullptr, 0, "600000", &out), kSeriesMarker);
    EXPECT_EQ(out.count, 12);
    EXPECT_EQ(out.data[0].value, 20210331);
}

TEST_F(StatementSeriesTest, ADateSeriesWithAYearOffsetReadsTheYearBefore)
{
    WriteStatements("600000", QuarterlyStatements("600000", 1.0f));
    CZRDataSource source = Own("600000");
    CalcContext dates(0);
    SetReportDates(dates, {20230331, 0, 20221231});
    CalcContext out(0);
    // The offset of -1 moves 20230331 to 20220331, where item 0 is 2, and 20221231 to 20211231,
    // where it is 1. The element without a date stays without value and without attachment.
    source.GetStockStatementSeries("0", 0, 0, &dates, -1, "", &out);
    EXPECT_EQ(ValuesOf(out), (Doubles{2, kNoData, 1}));
    EXPECT_EQ(AttachedDates(out), (std::vector<int32_t>{20220331, 0, 20211231}));
}

TEST_F(StatementSeriesTest, AnUnknownItemIsReportedToTheRunLog)
{
    WriteStatements("600000", QuarterlyStatements("600000"));
    WriteBlock("blk", {"600000"});
    CZRDataSource source = Own("600000");
    CalcContext out(0);
    // An unknown item still returns the series marker, so a caller has to look at the count to see
    // that nothing came back.
    EXPECT_EQ(source.GetStockStatementSeries("ROE", 0, 0, nullptr, 0, "", &out), kSeriesMarker);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(source.GetStatementSeries("ROE", "blk", 0, 0, nullptr, 0, &out), kSeriesMarker);
    const std::string log = RunLog();
    // The two texts differ in one number, so the log tells a request for a stock from one for a
    // block.
    const std::string stock = "\t模块：Orvantis  文件：ZRDataSource 行：901 \r\n\t\t\t描述：:Cann't know ID!\r\n";
    const std::string block = "\t模块：Orvantis  文件：ZRDataSource 行：1012 \r\n\t\t\t描述：:Cann't know ID!\r\n";
    // Each entry starts with 19 characters that are skipped here; only the fixed text after them
    // is compared.
    ASSERT_EQ(log.size(), 2 * 19 + stock.size() + block.size()) << log;
    EXPECT_EQ(log.substr(19, stock.size()), stock);
    EXPECT_EQ(log.substr(2 * 19 + stock.size()), block);
}

TEST_F(StatementSeriesTest, ABlockAveragesTheStocksThatReportedForEachDate)
{
    WriteStatements("600001", {MakeStatement("600001", 20230331, 1, 10), MakeStatement("600001", 20230630, 5, 50)});
    WriteStatements("600002", {MakeStatement("600002", 20230331, 3, 30)});
    // This file lists the later report first, which lets the test see that the result is put in
    // date order.
    WriteStatements("600003", {MakeStatement("600003", 20230630, 7, 70), MakeStatement("600003", 20220630, 9, 90)});
    // A member without a file, one whose file belongs to another code.
    WriteStatements("600005", {MakeStatement("600004", 20230331, 100, 100)});
    WriteBlock("three", {"600001", "600002", "600003", "600004", "600005"});
    CZRDataSource source = Own("600001");
    // The window leaves out the report of 20220630, so two dates remain.
    EXPECT_EQ(source.LoadBlockStatements("three", 20230101, 20240101, &source.m_records), 2);
    EXPECT_EQ(DatesOf(source.m_records), (std::vector<int32_t>{20230331, 20230630}));
    // Two of the five members reported for 20230331: (1 + 3) / 2 = 2. Dividing by the member
    // count, or taking in the 100 of the file with the wrong code, would give another number.
    EXPECT_EQ(ItemOf(source.m_records, 0, 0), 2.0f);
    EXPECT_EQ(ItemOf(source.m_records, 0, 1), 20.0f);
    // For 20230630 the members 600001 and 600003 reported: (5 + 7) / 2 = 6.
    EXPECT_EQ(ItemOf(source.m_records, 1, 0), 6.0f);
    EXPECT_EQ(ItemOf(source.m_records, 1, 1), 60.0f);
    // The record keeps the code of the first member that reported.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(source.m_records.GetAt(1)), 6), "600001");

    CalcContext out(0);
    source.GetStatementSeries("1", "three", 0, 0, nullptr, 0, &out);
    // Without a window the report of 20220630 joins in. Only 600003 has it, so its 90 is the
    // average.
    EXPECT_EQ(ValuesOf(out), (Doubles{90, 20, 60}));
    EXPECT_EQ(AttachedDates(out), (std::vector<int32_t>{20220630, 20230331, 20230630}));
}

TEST_F(StatementSeriesTest, ABlockByADateSeriesHasAValueForItsLastDateToo)
{
    WriteStatements("600001", {MakeStatement("600001", 20230331, 1), MakeStatement("600001", 20230630, 5)});
    WriteStatements("600002", {MakeStatement("600002", 20230331, 3), MakeStatement("600002", 20230630, 7)});
    WriteBlock("two", {"600001", "600002"});
    CZRDataSource source = Own("600001");
    CalcContext dates(0);
    SetReportDates(dates, {20230331, 0, 20230630});
    CalcContext out(0);
    source.GetStatementSeries("0", "two", 0, 0, &dates, 0, &out);
    // (1 + 3) / 2 = 2 and (5 + 7) / 2 = 6; the last date must be averaged like the first, although
    // no later date follows it.
    EXPECT_EQ(ValuesOf(out), (Doubles{2, kNoData, 6}));
    EXPECT_EQ(AttachedDates(out), (std::vector<int32_t>{20230331, 0, 20230630}));
    // One date alone.
    CalcContext one(0);
    // Here the only date is the first and the last at once.
    SetReportDates(one, {20230630});
    source.GetStatementSeries("0", "two", 0, 0, &one, 0, &out);
    EXPECT_EQ(ValuesOf(out), (Doubles{6}));
}

TEST_F(StatementSeriesTest, TheBlockResultIsKeptForTheSameBlockAndWindow)
{
    WriteStatements("600001", {MakeStatement("600001", 20230331, 1)});
    WriteStatements("600002", {MakeStatement("600002", 20230331, 3)});
    WriteBlock("two", {"600001", "600002"});
    CZRDataSource source = Own("600001");
    ASSERT_EQ(source.LoadBlockStatements("two", 0, 0, &source.m_records), 1);
    // The files are not read again for the same block and window...
    RemoveStatements("600002");
    EXPECT_EQ(source.LoadBlockStatements("two", 0, 0, &source.m_records), 1);
    // Still (1 + 3) / 2: a fresh read would find 600001 alone and give 1.
    EXPECT_EQ(ItemOf(source.m_records, 0, 0), 2.0f);
    // ...but for another window.
    EXPECT_EQ(source.LoadBlockStatements("two", 20230101, 20240101, &source.m_records), 1);
    // Another window forces a new read, and with the file of 600002 gone the average is that of
    // 600001 alone.
    EXPECT_EQ(ItemOf(source.m_records, 0, 0), 1.0f);
}

TEST_F(StatementSeriesTest, BlockAveragesAreNeverTakenForAMembersOwnStatements)
{
    WriteStatements("600001", {MakeStatement("600001", 20230331, 1)});
    WriteStatements("600002", {MakeStatement("600002", 20230331, 3)});
    WriteBlock("two", {"600001", "600002"});
    CZRDataSource source = Own("600001");
    CalcContext out(0);
    source.GetStatementSeries("0", "two", 0, 0, nullptr, 0, &out);
    EXPECT_EQ(ValuesOf(out), (Doubles{2}));
    // The averages' first record carries the code 600001.
    source.GetStockStatementSeries("0", 0, 0, nullptr, 0, "600001", &out);
    // A lookup by the code of the first record would take the averages for this stock's statements
    // and return 2.
    EXPECT_EQ(ValuesOf(out), (Doubles{1}));
    // And a stock's records are no cached block result.
    EXPECT_EQ(source.LoadBlockStatements("", -2, -2, &source.m_records), 0);
    // The stock's records were read in between, so the block has to be averaged again; taking them
    // for the block result would give 1.
    source.GetStatementSeries("0", "two", 0, 0, nullptr, 0, &out);
    EXPECT_EQ(ValuesOf(out), (Doubles{2}));
}

TEST_F(StatementSeriesTest, ABlockNameThatWouldLeaveTheFolderReadsNothing)
{
    WriteStatements("600001", {MakeStatement("600001", 20230331, 1)});
    // The file is a valid block file listing 600001, whose statements exist, so an empty result
    // can only come from the name. The length of 6 keeps the zero bytes in the string.
    WriteAll(Folder() + "evil.blk", std::string("\x78\x03\x00\x00\x01\x11", 6) + "600001");
    CZRDataSource source = Own("600001");
    CalcContext out(0);
    source.GetStatementSeries("0", "../evil", 0, 0, nullptr, 0, &out);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(source.LoadBlockStatements("..\\evil", 0, 0, &source.m_records), 0);
}

TEST_F(StatementSeriesTest, LoadStatementFileTakesTheOwnCodeWhenNoneIsGiven)
{
    WriteStatements("600001", {MakeStatement("600001", 20230331, 1)});
    CZRDataSource source = Own("600001");
    // No target array is given either, so the records go into the source's own m_records.
    EXPECT_TRUE(source.LoadStatementFile("", nullptr));
    EXPECT_EQ(source.m_records.GetCount(), 1);
    CScopedRecordArray other;
    // There is no file for this code, and the answer is false.
    EXPECT_FALSE(source.LoadStatementFile("600002", &other));
}

}  // namespace
