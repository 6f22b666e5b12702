#include "builtins/Quotes.h"

#include "builtins/DataSource.h"

namespace {

// Quote items of the first bid and ask levels; levels 2 and 3 follow each.
constexpr int kBidVolItem = 25;
constexpr int kBidPriceItem = 28;
constexpr int kAskVolItem = 31;
constexpr int kAskPriceItem = 34;
constexpr int kSellVolItem = 22;
constexpr int kBuyVolItem = 23;

// One item of the data source's own stock's real-time quote. Without a host
// (or a quote) the data source answers the missing value, which is passed
// on as it is.
SeriesValue* QuoteItem(BuiltinCall& call, int nItem)
{
    CZRDataSource* pSource = call.Source();
    if (!pSource)
        return call.ReturnNoData();
    return call.ReturnNumber(pSource->GetQuoteValue(nItem, 0, nullptr).value);
}

// A level name: the level argument (1 to 3, truncated) picks the item.
SeriesValue* LevelItem(BuiltinCall& call, int nFirstItem)
{
    if (!call.CheckArgs())
        return call.ReturnNoData();
    if (!call.RequireSource(false) || !call.HasArgNodes(1))
        return call.ReturnNoData();
    const BuiltinArg& level = call.Evaluate(0);
    if (level.IsSeries())
        return call.ReturnNoData();
    const int n = TruncateToInt(level.number);
    if (n < 1 || n > 3)
        return call.ReturnNoData();
    return QuoteItem(call, nFirstItem + n - 1);
}

}  // namespace

SeriesValue* BuiltinAskPrice(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return LevelItem(call, kAskPriceItem);
}

SeriesValue* BuiltinAskVol(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return LevelItem(call, kAskVolItem);
}

SeriesValue* BuiltinBidPrice(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return LevelItem(call, kBidPriceItem);
}

SeriesValue* BuiltinBidVol(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return LevelItem(call, kBidVolItem);
}

SeriesValue* BuiltinBuyVol(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return QuoteItem(call, kBuyVolItem);
}

SeriesValue* BuiltinSellVol(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return QuoteItem(call, kSellVolItem);
}
