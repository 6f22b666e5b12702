// Built-ins: quotes.
//
// The bid and ask levels and the buy and sell volumes of the real-time quote.
#pragma once

#include "builtins/BuiltinCall.h"

SeriesValue* BuiltinAskPrice(BUILTIN_PARAMS);
SeriesValue* BuiltinAskVol(BUILTIN_PARAMS);
SeriesValue* BuiltinBidPrice(BUILTIN_PARAMS);
SeriesValue* BuiltinBidVol(BUILTIN_PARAMS);
SeriesValue* BuiltinBuyVol(BUILTIN_PARAMS);
SeriesValue* BuiltinSellVol(BUILTIN_PARAMS);
