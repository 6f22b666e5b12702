/*
 * Copies the market's stocks and bars into one rules object and registers handlers that answer
 * from it. Each handler holds a shared_ptr to the rules, so they live until the last holder lets
 * go. Stocks added to the market later are not in the copy, and look-ups of them take the fallback
 * path.
 */
#include "host/HostTradeAnswers.h"

#include <cstring>
#include <string>

#include "host/SampleHost.h"
#include "shell/base/HostLink.h"

namespace {

// The rules' stock of a request key (market word, then six code bytes) when
// both the code and the market word match.
bool KnowsStock(const CExchHostRules& rules, LPARAM lParam)
{
    if (!lParam)
        return false;
    const CExchHostRules::Stock* s = rules.FindStock(reinterpret_cast<const void*>(lParam));
    // Copied out bytewise, since the key arrives as a bare address whose alignment is not known.
    uint16_t market = 0;
    std::memcpy(&market, reinterpret_cast<const void*>(lParam), sizeof market);
    return s && s->info.key.market == market;
}

}  // namespace

std::shared_ptr<CExchHostRules> MakeMarketTradeRules(CSampleMarket& market)
{
    CMarketStore& store = market.Store();
    // One unit serves all stocks, that of the first one; an empty market or a unit of 0 or less
    // gives 1000.
    const int32_t unit = store.GetStockCount() > 0 ? store.PriceUnit(store.GetStockAt(0).key.code) : 1000;
    auto rules = std::make_shared<CExchHostRules>(unit > 0 ? unit : 1000);
    for (int i = 0; i < store.GetStockCount(); ++i) {
        const CStockInfo& info = store.GetStockAt(i);
        // strnlen bounds the read, as a code that fills its whole field leaves no room for a
        // terminating zero.
        const std::string code(info.key.code, strnlen(info.key.code, sizeof info.key.code));
        const std::string name(info.name, strnlen(info.name, sizeof info.name));
        rules->AddStock(code.c_str(), info.key.market, name.c_str(), market.BarsOf(code.c_str()));
    }
    return rules;
}

std::shared_ptr<CExchHostRules> InstallTradeAnswers(CSampleHost& host)
{
    std::shared_ptr<CExchHostRules> rules = MakeMarketTradeRules(host.Market());
    for (const int32_t nCode : {CDC_CALC_FORMULA, CDC_GET_PRICE_DIVISOR})
        host.AnswerCompileData(nCode, [rules, nCode](LPARAM lParam) { return rules->Answer(nCode, lParam); });
    CSampleMarket* pMarket = &host.Market();
    for (const int32_t nCode : {CDC_FIND_STOCK, CDC_GET_STOCK_INFO, CDC_DS_PRICE_UNIT}) {
        host.AnswerCompileData(nCode, [rules, nCode, pMarket](LPARAM lParam) -> LRESULT {
            if (KnowsStock(*rules, lParam))
                return rules->Answer(nCode, lParam);
            // A known code under another market word comes here too, so it is not answered from
            // the rules' stock of the same code.
            return nCode == CDC_DS_PRICE_UNIT ? pMarket->Store().Answer(nCode, lParam) : pMarket->FindStockRecord(lParam);
        });
    }
    return rules;
}
