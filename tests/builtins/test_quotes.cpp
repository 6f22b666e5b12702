// The quote names: the bid and ask levels and the buy and sell volumes of
// the host's real-time quote, their levels, and what they give without a
// host or a quote.
#include <gtest/gtest.h>

#include "builtins/Quotes.h"
#include "test_quotes_fixture.h"

using namespace quotetest;

namespace {

// Offsets of the quote record the names read.
constexpr int kBidPrice1 = 100;
constexpr int kAskPrice1 = 140;
constexpr int kHand = 180;
constexpr int kSellVolume = 64;
constexpr int kBuyVolume = 60;

class QuoteTest : public QuoteSourceTest {
protected:
    void SetUp() override
    {
        QuoteSourceTest::SetUp();
        for (int k = 0; k < 5; ++k) {
            m_host.store.SetQuoteField(kCode, kBidPrice1 + 8 * k, 10400 - 100 * k);
            m_host.store.SetQuoteField(kCode, kBidPrice1 + 4 + 8 * k, 1000 * (k + 1));
            m_host.store.SetQuoteField(kCode, kAskPrice1 + 8 * k, 10500 + 100 * k);
            m_host.store.SetQuoteField(kCode, kAskPrice1 + 4 + 8 * k, 2000 * (k + 1));
        }
        m_host.store.SetQuoteField(kCode, kSellVolume, 45000);
        m_host.store.SetQuoteField(kCode, kBuyVolume, 55000);
    }
};

struct QuoteCase {
    const char* text;
    double value;
};

TEST_F(QuoteTest, LevelsReadTheirItemInPriceUnitsAndHands)
{
    // Hands of 100 shares (a hand size below 1 counts as 100), prices in
    // thousandths.
    const QuoteCase cases[] = {
        {"ASKPRICE(1)", 10.5}, {"ASKPRICE(2)", 10.6}, {"ASKPRICE(3)", 10.7}, {"ASKPRICE(2.9)", 10.6},
        {"BIDPRICE(1)", 10.4}, {"BIDPRICE(3)", 10.2}, {"ASKVOL(1)", 20},     {"ASKVOL(3)", 60},
        {"BIDVOL(1)", 10},     {"BIDVOL(2)", 20},     {"BIDVOL(3)", 30},     {"SELLVOL", 450},
        {"BUYVOL", 550},       {"ASKPRICE(0)", ND},   {"ASKPRICE(4)", ND},   {"BIDVOL(-1)", ND},
        {"ASKPRICE(C)", ND},
    };
    for (const QuoteCase& c : cases) {
        const Outcome r = Calc(c.text);
        EXPECT_FALSE(r.series) << c.text;
        EXPECT_TRUE(Same(r.number, c.value)) << c.text << ": " << r.number;
    }
    m_host.store.SetQuoteField(kCode, kHand, 10);
    EXPECT_EQ(Calc("BIDVOL(3)").number, 300);
    EXPECT_EQ(Calc("BUYVOL").number, 5500);
}

TEST_F(QuoteTest, TheQuoteIsAskedForTheDataSourcesOwnStock)
{
    m_host.store.ClearRequests();
    Calc("ASKPRICE(1)");
    ASSERT_GE(m_host.store.Requests().size(), 2u);
    EXPECT_EQ(m_host.store.Requests()[0].code, static_cast<UINT>(CDC_DS_GET_QUOTE));
    EXPECT_EQ(m_host.store.Requests()[0].bytes, kCode);
    EXPECT_EQ(m_host.store.Requests()[1].code, static_cast<UINT>(CDC_DS_PRICE_UNIT));
    // A level outside 1 to 3 asks nothing.
    m_host.store.ClearRequests();
    Calc("ASKPRICE(4)");
    EXPECT_TRUE(m_host.store.Requests().empty());
}

TEST_F(QuoteTest, WithoutHostOrQuoteTheMissingValueIsPassedOn)
{
    m_host.windowAlive = false;
    for (const char* text : {"BIDVOL(1)", "BUYVOL", "SELLVOL", "ASKPRICE(2)"})
        EXPECT_EQ(Calc(text).number, MV) << text;
    m_host.windowAlive = true;
    m_host.store.AddStock(kMarket, "600001", "Other");
    std::memcpy(m_pSource->m_pStock->key.code, "600001", 6);
    EXPECT_EQ(Calc("ASKPRICE(1)").number, MV);
}

TEST_F(QuoteTest, CallsWithoutLevelOrDataSourceHaveNoValue)
{
    // No argument: invalid (error word 0); no data source: no value.
    EXPECT_EQ(Direct(BuiltinAskPrice, {}).error, 0);
    EXPECT_EQ(Direct(BuiltinAskPrice, {}).number, ND);
    SetDefaultDataSource(nullptr, 0);
    const Outcome r = Direct(BuiltinBidPrice, {Number(1)}, false);
    EXPECT_EQ(r.number, ND);
    EXPECT_EQ(r.error, -1);
    EXPECT_EQ(Direct(BuiltinBuyVol, {}, false).number, ND);
    EXPECT_EQ(Direct(BuiltinSellVol, {}, false).number, ND);
    // The formula's own data source serves as well.
    EXPECT_EQ(Direct(BuiltinSellVol, {}, true).number, 450);
}

}  // namespace
