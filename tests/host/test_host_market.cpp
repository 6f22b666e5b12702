// The module's data source served by the sample host's market through the
// handshake and real SendMessage: the default source it lends, another
// stock aligned to its dates, finance block, members and quote.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <string>

#include "HostTestSupport.h"
#include "builtins/DataSource.h"
#include "formula/Allocators.h"
#include "formula/Expression.h"
#include "shell/HostHandshake.h"
#include "tests/formula/ExprTestSupport.h"
#include "tests/formula/FormulaTestSupport.h"

namespace {

constexpr double kNoData = 2147483647.0;

class HostMarketTest : public hosttest::ModuleWithHostTest {
protected:
    // The codes of the data requests the host got, in order.
    std::vector<uint32_t> DataCodes() const
    {
        std::vector<uint32_t> codes;
        for (const HostRequest& r : host.Log().Entries()) {
            if (r.message == "Compile Data" && r.wParam >= CDC_DS_FIND_STOCK && r.wParam <= CDC_DS_GET_QUOTE)
                codes.push_back(r.wParam);
        }
        return codes;
    }
};

TEST_F(HostMarketTest, TheDefaultSourceHoldsTheFirstStocksBars)
{
    AttachHost(host.GetWindow());
    CZRDataSource* pSource = GetDefaultDataSource();
    ASSERT_EQ(pSource, &host.Market().DefaultSource());
    const auto& bars = host.Market().BarsOf(CSampleMarket::kDefaultCode);
    ASSERT_EQ(bars.size(), 300u);
    EXPECT_EQ(std::string(pSource->m_pStock->key.code, 6), CSampleMarket::kDefaultCode);
    ASSERT_EQ(pSource->GetSeriesCount(kSeriesClose), 300);
    for (size_t i : {size_t(0), size_t(150), size_t(299)}) {
        EXPECT_DOUBLE_EQ(pSource->GetSeries(kSeriesClose)[i].value, bars[i].close / 1000.0) << i;
        EXPECT_EQ(pSource->GetSeries(kSeriesDate)[i].value, bars[i].date) << i;
    }
}

TEST_F(HostMarketTest, AnotherStockIsLoadedAndAlignedToTheDefaultDates)
{
    AttachHost(host.GetWindow());
    CZRDataSource other;
    other.m_pReference = GetDefaultDataSource();
    ASSERT_EQ(other.LoadOtherStock(CSampleMarket::kLateCode), 1);
    EXPECT_EQ(other.m_pStock->key.market, 0x1101);
    const auto& ref = host.Market().BarsOf(CSampleMarket::kDefaultCode);
    const auto& own = host.Market().BarsOf(CSampleMarket::kLateCode);
    ASSERT_EQ(other.GetSeriesCount(kSeriesClose), static_cast<int>(ref.size()));
    // Its own close on the days it traded, no value on the others (it
    // starts later and ends earlier than the reference).
    std::map<int32_t, int32_t> closeOn;
    for (const BarRecord& bar : own)
        closeOn[bar.date] = bar.close;
    size_t matched = 0, missing = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        const double close = other.GetSeries(kSeriesClose)[i].value;
        auto it = closeOn.find(ref[i].date);
        if (it == closeOn.end()) {
            EXPECT_EQ(close, kNoData) << ref[i].date;
            ++missing;
        } else {
            EXPECT_DOUBLE_EQ(close, it->second / 1000.0) << ref[i].date;
            ++matched;
        }
    }
    EXPECT_EQ(matched, own.size());
    EXPECT_GT(missing, 40u);

    // The requests in the data source's order, each with its record; its
    // flags ask for the members and the finance block with the bars.
    EXPECT_EQ(DataCodes(), (std::vector<uint32_t>{CDC_DS_FIND_STOCK, CDC_DS_GET_BARS, CDC_DS_STOCK_VALUE,
                                                  CDC_DS_PRICE_UNIT, CDC_DS_GET_BLOCK_MEMBERS,
                                                  CDC_DS_GET_FINANCE}));
    // This stock has neither.
    EXPECT_EQ(other.m_finance.loaded, 0);
    const auto bars = host.Log().Find("Compile Data", CDC_DS_GET_BARS);
    ASSERT_EQ(bars.size(), 1u);
    ASSERT_EQ(bars[0].bytes.size(), sizeof(DataSourceStock));
    EXPECT_EQ(bars[0].bytes.substr(22, 6), CSampleMarket::kLateCode);
    EXPECT_EQ(host.Log().Find("Compile Data", CDC_DS_FIND_STOCK)[0].bytes, CSampleMarket::kLateCode);

    // A stock without bars and an unknown one leave no series behind.
    EXPECT_EQ(other.LoadOtherStock(CSampleMarket::kNoBarsCode), -3);
    EXPECT_EQ(other.GetSeries(kSeriesClose), nullptr);
    EXPECT_EQ(other.LoadOtherStock("999999"), 0);
}

// A formula's reference to another stock's close, compiled against the
// host's maps and calculated as the host does: the module asks the host for
// that stock and its bars and aligns them on the default stock's dates.
TEST_F(HostMarketTest, AFormulaReadsAnotherStocksCloseFromTheHost)
{
    AttachHost(host.GetWindow());
    const std::string text = std::string("X: \"") + CSampleMarket::kLateCode + "$CLOSE\";";
    CExpression formula(GetSharedExprMap(), GetSharedVarMap(), GetSharedFuncMap());
    ASSERT_EQ(formula.Compile(text.c_str()), 0) << text;
    host.Log().Clear();
    const std::vector<formulatest::LineResult> lines = formulatest::CalculateLines(formula);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_TRUE(lines[0].result.series);

    const auto& ref = host.Market().BarsOf(CSampleMarket::kDefaultCode);
    const auto& own = host.Market().BarsOf(CSampleMarket::kLateCode);
    std::map<int32_t, int32_t> closeOn;
    for (const BarRecord& bar : own)
        closeOn[bar.date] = bar.close;
    const std::vector<double>& values = lines[0].result.values;
    ASSERT_EQ(values.size(), ref.size());
    size_t matched = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        auto it = closeOn.find(ref[i].date);
        if (it == closeOn.end()) {
            EXPECT_EQ(values[i], kNoData) << ref[i].date;
        } else {
            EXPECT_DOUBLE_EQ(values[i], it->second / 1000.0) << ref[i].date;
            ++matched;
        }
    }
    EXPECT_EQ(matched, own.size());
    ASSERT_FALSE(host.Log().Find("Compile Data", CDC_DS_FIND_STOCK).empty());
    EXPECT_EQ(host.Log().Find("Compile Data", CDC_DS_FIND_STOCK)[0].bytes, CSampleMarket::kLateCode);
}

TEST_F(HostMarketTest, FinanceMembersAndQuoteComeFromTheMarket)
{
    AttachHost(host.GetWindow());
    CZRDataSource* pSource = GetDefaultDataSource();
    pSource->LoadFinanceBlock(&pSource->m_pStock->key);
    EXPECT_EQ(pSource->m_finance.loaded, 1);
    EXPECT_NE(pSource->GetFinanceItem(11195).value, 0.0);

    StockCode index = {0x1100, {}};
    std::memcpy(index.code, CSampleMarket::kIndexCode, 6);
    pSource->LoadBlockMembers(&index);
    const std::vector<int32_t>& members = CSampleMarket::IndexMembers();
    ASSERT_EQ(pSource->m_members.GetSize(), static_cast<INT_PTR>(members.size()));
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(pSource->m_members[i], static_cast<DWORD>(members[i]));

    // The last price of the quote is the last close.
    const auto& bars = host.Market().BarsOf(CSampleMarket::kDefaultCode);
    EXPECT_DOUBLE_EQ(pSource->GetQuoteValue(7, 0, nullptr).value, bars.back().close / 1000.0);
    EXPECT_DOUBLE_EQ(pSource->GetQuoteValue(3, 0, nullptr).value, bars[bars.size() - 2].close / 1000.0);
    // A stock the market has no quote for.
    EXPECT_EQ(pSource->GetQuoteValue(7, 0, CSampleMarket::kNoBarsCode).value, -2147483648.0);

    // The stock look-ups of the dialogs answer the host's records.
    StockCode key = {0x1101, {}};
    std::memcpy(key.code, CSampleMarket::kLateCode, 6);
    const UINT id = host.MessageId(HostMessage::CompileData);
    const auto* pInfo = reinterpret_cast<const CStockInfo*>(
        ::SendMessageA(host.GetWindow(), id, CDC_GET_STOCK_INFO, reinterpret_cast<LPARAM>(&key)));
    ASSERT_NE(pInfo, nullptr);
    EXPECT_STREQ(pInfo->name, "样例钢铁");
    key.market = 0x1201;
    EXPECT_EQ(::SendMessageA(host.GetWindow(), id, CDC_FIND_STOCK, reinterpret_cast<LPARAM>(&key)), 0);
}

TEST_F(HostMarketTest, WithoutAHandshakeTheDataSourceAsksNothing)
{
    host.SetAnswerSlots(8);
    AttachHost(host.GetWindow());
    EXPECT_EQ(GetDefaultDataSource(), nullptr);
    CZRDataSource other;
    other.m_pReference = &host.Market().DefaultSource();
    EXPECT_EQ(other.LoadOtherStock(CSampleMarket::kLateCode), -1);
    EXPECT_TRUE(DataCodes().empty());
}

}  // namespace
