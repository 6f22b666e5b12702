// Built-ins: market fields and date and time.
//
// The bars of the stock being evaluated: price, volume, amount and net-value
// fields (the context borrows the data source's series) and the date and
// time of each bar. None takes arguments.
#pragma once

#include "builtins/BuiltinCall.h"

SeriesValue* BuiltinNetValue(BUILTIN_PARAMS);
SeriesValue* BuiltinAmount(BUILTIN_PARAMS);
SeriesValue* BuiltinClose(BUILTIN_PARAMS);
SeriesValue* BuiltinHigh(BUILTIN_PARAMS);
SeriesValue* BuiltinLow(BUILTIN_PARAMS);
SeriesValue* BuiltinOpen(BUILTIN_PARAMS);
SeriesValue* BuiltinVol(BUILTIN_PARAMS);
SeriesValue* BuiltinDate(BUILTIN_PARAMS);
SeriesValue* BuiltinDay(BUILTIN_PARAMS);
SeriesValue* BuiltinHour(BUILTIN_PARAMS);
SeriesValue* BuiltinMinute(BUILTIN_PARAMS);
SeriesValue* BuiltinMonth(BUILTIN_PARAMS);
SeriesValue* BuiltinTime(BUILTIN_PARAMS);
SeriesValue* BuiltinWeekday(BUILTIN_PARAMS);
SeriesValue* BuiltinYear(BUILTIN_PARAMS);
