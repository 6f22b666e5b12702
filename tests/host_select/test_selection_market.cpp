// The sample host's selection market: the default text, the generator's
// bounds, the planted stocks, ranges by market word and refused texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "host/select/SelectionMarket.h"
#include "screening/SelectionData.h"

namespace {

// The length is given as six bytes, so the string does not depend on a terminator after the code.
std::string CodeOf(const SelectionStock& s) { return std::string(s.info.key.code, 6); }

TEST(SelectionMarket, DefaultMarketHoldsEveryMarketAndTheSameCodeTwice)
{
    CSelectionMarket market;
    ASSERT_TRUE(market.LoadDefault());
    // The sum is 320 stocks, one term for each block of the default text.
    EXPECT_EQ(market.GetStockCount(), 120 + 30 + 120 + 30 + 20);
    SelectionStock* sz = market.FindStock(0x1201, "000001");
    SelectionStock* other = market.FindStock(0x8101, "000001");
    ASSERT_NE(sz, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(sz, other);
    // The lookup needs market and code together: 000001 exists under 0x1201 and 0x8101 but not
    // under 0x1101.
    EXPECT_EQ(market.FindStock(0x1101, "000001"), nullptr);
    // The key starts with the market word, low byte first, so 0x01 0x81 is 0x8101. The six code
    // digits follow with no terminator.
    const unsigned char key[8] = {0x01, 0x81, '0', '0', '0', '0', '0', '1'};
    EXPECT_EQ(market.FindStockByKey(key), other);
    EXPECT_EQ(market.FindStockByKey(nullptr), nullptr);
}

TEST(SelectionMarket, DailyMovesStayWithinThreePercentExceptThePlantedLastDay)
{
    CSelectionMarket market;
    ASSERT_TRUE(market.LoadDefault());
    int nPlanted = 0;
    for (int i = 0; i < market.GetStockCount(); ++i) {
        const SelectionStock& s = market.GetStock(i);
        ASSERT_EQ(s.bars.size(), 80u);
        for (size_t j = 1; j < s.bars.size(); ++j) {
            // The cast keeps the division in floating point. A planted close of 26400 after 24000
            // gives 0.10.
            const double move = static_cast<double>(s.bars[j].close) / s.bars[j - 1].close - 1.0;
            EXPECT_GT(s.bars[j].date, s.bars[j - 1].date);
            if (s.planted && j + 1 == s.bars.size())
                EXPECT_NEAR(move, 0.10, 0.001) << CodeOf(s);
            else
                EXPECT_LE(std::fabs(move), 0.03) << CodeOf(s) << " bar " << j;
        }
        nPlanted += s.planted ? 1 : 0;
        // Compares two truth values, so it fails both for a planted stock with small capital and
        // for an ordinary one above 200000.
        EXPECT_EQ(s.fields.at(kFieldCapital) > 200000.0, s.planted);
    }
    EXPECT_EQ(nPlanted, 4);
    const SelectionStock* p = market.FindStock(0x1101, "600077");
    ASSERT_TRUE(p && p->planted);
    // Bar closes are whole thousandths: 26400 here is 26.4 in the last-close field checked next.
    EXPECT_EQ(p->bars.back().close, 26400);
    EXPECT_NEAR(p->fields.at(kFieldLastClose), 26.4, 1e-9);
    EXPECT_EQ(p->bars.front().date, 20240102);
    // Weekdays only: 2024-01-06 and 07 are a weekend.
    EXPECT_EQ(p->bars[4].date, 20240108);
}

TEST(SelectionMarket, SameTextSameBars)
{
    CSelectionMarket a, b;
    ASSERT_TRUE(a.LoadDefault());
    ASSERT_TRUE(b.Load(CSelectionMarket::DefaultText()));
    for (int i = 0; i < a.GetStockCount(); ++i)
        ASSERT_EQ(std::memcmp(a.GetStock(i).bars.data(), b.GetStock(i).bars.data(),
                              a.GetStock(i).bars.size() * sizeof(BarRecord)),
                  0);
}

TEST(SelectionMarket, RangeTypesSelectTheirMarketWordInStoreOrder)
{
    CSelectionMarket market;
    ASSERT_TRUE(market.LoadDefault());
    StockRange range;
    range.AddItem(0x8101, "港股");
    range.AddItem(0x1101, "上证Ａ股");
    range.AddItem(0x8101, "again");
    const auto stocks = market.StocksOfRange(&range);
    // 20 stocks of 0x8101 plus 120 of 0x1101 make 140. Naming 0x8101 a second time adds nothing.
    // The first market added fills indexes 0 to 19 and the other 20 to 139.
    ASSERT_EQ(stocks.size(), 140u);
    EXPECT_EQ(CodeOf(*stocks[0]), "000001");
    EXPECT_EQ(stocks[0]->info.key.market, 0x8101);
    EXPECT_EQ(CodeOf(*stocks[20]), "600000");
    EXPECT_EQ(CodeOf(*stocks[139]), "600119");
    EXPECT_TRUE(market.StocksOfRange(nullptr).empty());
    StockRange none;
    none.AddItem(0x4101, "无");
    EXPECT_TRUE(market.StocksOfRange(&none).empty());
}

TEST(SelectionMarket, TextsItCannotReadLeaveNoMarket)
{
    // Error texts are compared exactly, and their line numbers start at 1. Two codes from 999999
    // would need 1000000, which no longer fits six digits.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"bars 10\nmarket 0x1101 2 600000\nplant 0x1201 600000 5\n", "line 3: no stock 600000 in that market"},
        {"bars 1\n", "line 1: cannot read \"bars 1\""},
        {"market 0x1101 2 600000\n", "line 1: no bar count"},
        {"bars 10\nmarket 0x1101 2 60000\n", "line 2: cannot read \"market 0x1101 2 60000\""},
        {"bars 10\nmarket 0x1101 2 999999\n", "line 2: codes beyond 999999"},
        {"bars 10\nmarket 0x1101 1 600000\nplant 0x1101 600000 -1\n", "line 3: bad close -1"},
        {"bars 10\nfrobnicate\n", "line 2: cannot read \"frobnicate\""},
    };
    for (const auto& c : cases) {
        CSelectionMarket market;
        // A full market is loaded first, so the count of 0 below shows that a refused text also
        // drops what was there before.
        ASSERT_TRUE(market.LoadDefault());
        std::string error;
        EXPECT_FALSE(market.Load(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(market.GetStockCount(), 0);
    }
    CSelectionMarket market;
    EXPECT_FALSE(market.LoadFile("/nonexistent/market.txt"));
    // A comment may fill a line or follow a command, and the error argument may be left out.
    EXPECT_TRUE(market.Load("# comment only\nbars 3 # three\nmarket 0x1101 1 600000\n"));
    EXPECT_EQ(market.GetStockCount(), 1);
}

}  // namespace
