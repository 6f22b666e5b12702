// The quote names against the sample host's market by real SendMessage:
// after the handshake the requests for the lent data source's stock reach
// the host's window and its quote becomes the values; a stock the host does
// not quote, a host window that is gone, and no host at all give the
// missing value.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "HostTestSupport.h"
#include "builtins/DataSource.h"
#include "formula/Evaluator.h"
#include "formula/Expression.h"
#include "shell/HostHandshake.h"

namespace {

constexpr double kMissing = -2147483648.0;
constexpr double kPriceUnit = 1000.0;  // the sample market's

class HostQuoteTest : public hosttest::ModuleWithHostTest {
protected:
    // A formula compiled with the shared maps, its value over the whole series.
    static double Value(const char* text)
    {
        CExpression f(GetSharedExprMap(), GetSharedVarMap(), GetSharedFuncMap());
        EXPECT_EQ(f.Compile(text), 0) << text;
        CalcContext context(0);
        return f.CalcNode(f.GetRoot(), &context);
    }
    // The last bar of the default stock, which the host's quote is made from.
    const BarRecord& LastBar() { return host.Market().BarsOf(CSampleMarket::kDefaultCode).back(); }
};

TEST_F(HostQuoteTest, QuotesComeFromTheHostWindow)
{
    ASSERT_EQ(AttachHost(host.GetWindow()), &host.ExprMap());
    ASSERT_EQ(GetDefaultDataSource(), &host.Market().DefaultSource());
    const BarRecord last = LastBar();
    // Levels a hundredth of the unit apart around the last close, volumes
    // in hands of 100.
    EXPECT_DOUBLE_EQ(Value("BIDPRICE(1)"), (last.close - 10) / kPriceUnit);
    EXPECT_DOUBLE_EQ(Value("ASKPRICE(2)"), (last.close + 20) / kPriceUnit);
    EXPECT_DOUBLE_EQ(Value("BIDVOL(1)"), 10);
    EXPECT_DOUBLE_EQ(Value("ASKVOL(3)"), 22);
    EXPECT_DOUBLE_EQ(Value("BUYVOL"), (last.volume / 2 + last.volume / 10) / 100);
    EXPECT_DOUBLE_EQ(Value("SELLVOL"), (last.volume / 2 - last.volume / 10) / 100);
    EXPECT_EQ(Value("ASKPRICE(4)"), kNoData);

    // The quote is asked for by the stock's code, then its price unit.
    const auto quotes = host.Log().Find("Compile Data", CDC_DS_GET_QUOTE);
    ASSERT_FALSE(quotes.empty());
    EXPECT_EQ(quotes[0].bytes, CSampleMarket::kDefaultCode);
    EXPECT_NE(quotes[0].answer, 0u);
    EXPECT_FALSE(host.Log().Find("Compile Data", CDC_DS_PRICE_UNIT).empty());
}

TEST_F(HostQuoteTest, AStockTheHostDoesNotQuoteGivesTheMissingValue)
{
    ASSERT_EQ(AttachHost(host.GetWindow()), &host.ExprMap());
    DataSourceStock stock;
    std::memset(&stock, 0, sizeof stock);
    std::memcpy(stock.key.code, "999999", 6);
    CZRDataSource unknown(&stock, kSourceDayBars);
    SetDefaultDataSource(&unknown, 0);
    EXPECT_EQ(Value("BIDPRICE(1)"), kMissing);
    EXPECT_EQ(Value("BUYVOL"), kMissing);
    SetDefaultDataSource(nullptr, 0);
}

TEST_F(HostQuoteTest, WithoutAHostWindowQuotesAreMissing)
{
    ASSERT_EQ(AttachHost(host.GetWindow()), &host.ExprMap());
    ASSERT_DOUBLE_EQ(Value("BIDPRICE(1)"), (LastBar().close - 10) / kPriceUnit);
    // The module keeps the shared maps and the lent data source, but the
    // window that answered is gone: nothing is sent any more.
    const size_t before = host.Log().Find("Compile Data", CDC_DS_GET_QUOTE).size();
    host.Destroy();
    hosttest::DrainMessages();
    for (const char* text : {"BIDPRICE(1)", "BIDVOL(1)", "ASKPRICE(2)", "BUYVOL", "SELLVOL"})
        EXPECT_EQ(Value(text), kMissing) << text;
    EXPECT_EQ(host.Log().Find("Compile Data", CDC_DS_GET_QUOTE).size(), before);
}

TEST_F(HostQuoteTest, NoHostLentNoWindowToAsk)
{
    // The handshake never reached a host: the module's own maps and no
    // data-source window; a data source of its own has no quote.
    host.Destroy();
    SetHostMainWindow(nullptr);
    AttachHost(nullptr);
    ASSERT_EQ(GetDataSourceWindow(), nullptr);
    CZRDataSource own(nullptr, kSourceDayBars);
    SetDefaultDataSource(&own, 0);
    EXPECT_EQ(Value("ASKPRICE(1)"), kMissing);
    EXPECT_EQ(Value("SELLVOL"), kMissing);
    SetDefaultDataSource(nullptr, 0);
}

}  // namespace
