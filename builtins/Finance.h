// Built-ins: capital, quote and finance data.
//
// The finance block, the real-time quote and the financial statements of the
// data source.
#pragma once

#include "builtins/BuiltinCall.h"

SeriesValue* BuiltinCapital(BUILTIN_PARAMS);
SeriesValue* BuiltinDynaInfo(BUILTIN_PARAMS);
SeriesValue* BuiltinFinance(BUILTIN_PARAMS);
SeriesValue* BuiltinProfFin(BUILTIN_PARAMS);
SeriesValue* BuiltinProfFinOn(BUILTIN_PARAMS);
