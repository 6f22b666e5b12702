/*
 * Checks a market store both through data sources that read it and by sending it request codes
 * directly. The fixture fills the store before each test, and expected values are worked out from
 * bars generated again with the same seed, so equal seeds must give equal bars. The last test
 * starts from a bare store with one stock and pins what is answered, and logged, when there is
 * nothing to give.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "builtins/DataSource.h"
#include "host/store/MarketStore.h"
#include "host/store/SampleBars.h"
#include "tests/builtins/FakeHost.h"

namespace {

class SampleMarketTest : public ::testing::Test {
protected:
    void SetUp() override { FillSampleMarket(host.store); }
    // Declared before host, so it is constructed first and destroyed last; swapping the two would
    // let host outlive it.
    ModulePairScope m_pair;
    FakeHost host;
};

TEST_F(SampleMarketTest, AnotherStockAlignsOnTheDefaultSourcesBars)
{
    CZRDataSource defaultSource;
    ASSERT_TRUE(FillDataSource(host.store, "600000", defaultSource));
    const int n = defaultSource.m_nBarCount;
    ASSERT_EQ(n, kSampleDays);
    const std::vector<SampleBar> own = MakeSampleBars(kSampleSeed);
    EXPECT_DOUBLE_EQ(defaultSource.GetSeries(kSeriesClose)[n - 1].value, own.back().close / 100.0);

    DataSourceStock none = {};
    CZRDataSource other(&none);
    // The reference supplies the bars the other stock is aligned to, which is why both sources can
    // be compared at the same index below.
    other.m_pReference = &defaultSource;
    ASSERT_EQ(other.LoadOtherStock("900901"), 1);
    // This seed has to agree with the one FillSampleMarket uses for 900901.
    const std::vector<SampleBar> bShare = MakeSampleBars(kSampleSeed + 2);
    ASSERT_EQ(other.GetSeriesCount(kSeriesClose), n);
    for (int i = 0; i < n; i += 37) {
        EXPECT_DOUBLE_EQ(other.GetSeries(kSeriesClose)[i].value, bShare[static_cast<size_t>(i)].close / 100.0) << i;
        EXPECT_EQ(other.GetSeries(kSeriesDate)[i].value, defaultSource.GetSeries(kSeriesDate)[i].value);
    }
    EXPECT_EQ(other.m_pStock->key.market, 0x1102);
}

TEST_F(SampleMarketTest, CapitalQuoteAndFinanceOfEachKindOfStock)
{
    auto source = [](const char* code, uint16_t market) {
        DataSourceStock s = {};
        s.key.market = market;
        std::memcpy(s.key.code, code, 6);
        return s;
    };
    const DataSourceStock a = source("600000", 0x1101), b = source("900901", 0x1102), index = source("000300", 0x1100);
    CZRDataSource sa(&a, 0), sb(&b, 0), si(&index, 0);
    EXPECT_EQ(sa.GetCapital().value, 2800000.0);
    EXPECT_EQ(sb.GetCapital().value, 210000.0);
    EXPECT_EQ(si.GetCapital().value, 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(sa.GetFinanceItem(11195).value), 0.42f);
    const std::vector<SampleBar> bars = MakeSampleBars(kSampleSeed);
    EXPECT_DOUBLE_EQ(sa.GetQuoteValue(7, 0, nullptr).value, bars.back().close / 100.0);
    EXPECT_DOUBLE_EQ(sa.GetQuoteValue(3, 0, nullptr).value, bars[bars.size() - 2].close / 100.0);
    EXPECT_DOUBLE_EQ(sa.GetQuoteValue(20, 0, nullptr).value, bars.back().close / 100.0 - 0.01);
    // The division comes before the cast, so with an integral volume the remainder is dropped:
    // 12345 gives 123.
    EXPECT_EQ(sa.GetQuoteValue(8, 0, nullptr).value, static_cast<double>(bars.back().volume / 100));
    EXPECT_NE(sa.GetQuoteValue(39, 0, nullptr).value, kMissingValue);
}

TEST(MarketStoreTest, UnknownStocksAndCodesAreAnsweredWithNothing)
{
    CMarketStore store;
    store.AddStock(0x1101, "600000", "A");
    const CString code("600001");
    EXPECT_EQ(store.Answer(CDC_DS_FIND_STOCK, reinterpret_cast<LPARAM>(&code)), 0);
    const CString known("600000");
    // A find is answered with the address of the store's own stock record, carried in the LRESULT.
    EXPECT_EQ(store.Answer(CDC_DS_FIND_STOCK, reinterpret_cast<LPARAM>(&known)),
              reinterpret_cast<LRESULT>(store.FindStock("600000")));
    // A stock without bars, finance block, members or quote.
    const StockCode key = store.FindStock("600000")->key;
    DataSourceStock stock = {};
    stock.key = key;
    EXPECT_EQ(store.Answer(CDC_DS_GET_BARS, reinterpret_cast<LPARAM>(&stock)), 0);
    EXPECT_EQ(store.Answer(CDC_DS_GET_FINANCE, reinterpret_cast<LPARAM>(&key)), 0);
    EXPECT_EQ(store.Answer(CDC_DS_GET_BLOCK_MEMBERS, reinterpret_cast<LPARAM>(&key)), 0);
    EXPECT_EQ(store.Answer(CDC_DS_GET_QUOTE, reinterpret_cast<LPARAM>(key.code)), 0);
    EXPECT_EQ(store.Answer(CDC_DS_PRICE_UNIT, reinterpret_cast<LPARAM>(&key)), 1000);
    EXPECT_EQ(store.Answer(CDC_DS_GET_BARS, 0), 0);
    EXPECT_EQ(store.Answer(CDC_FIND_STOCK, reinterpret_cast<LPARAM>(&key)), 0);
    // Every data-source request is logged (a null record too), the other
    // code is not.
    EXPECT_EQ(store.Requests().size(), 8u);
    // The bars request with the null record is still the last entry, because the CDC_FIND_STOCK
    // call after it was not logged.
    EXPECT_EQ(store.Requests().back().bytes, "");
}

}  // namespace
