// Built-ins: references and counting.
//
// Built-ins that look back along a series.
#pragma once

#include "builtins/BuiltinCall.h"

SeriesValue* BuiltinBackSet(BUILTIN_PARAMS);
SeriesValue* BuiltinBarsCount(BUILTIN_PARAMS);
SeriesValue* BuiltinBarsLast(BUILTIN_PARAMS);
SeriesValue* BuiltinBarsSince(BUILTIN_PARAMS);
SeriesValue* BuiltinCount(BUILTIN_PARAMS);
SeriesValue* BuiltinHhv(BUILTIN_PARAMS);
SeriesValue* BuiltinHhvBars(BUILTIN_PARAMS);
SeriesValue* BuiltinLlv(BUILTIN_PARAMS);
SeriesValue* BuiltinLlvBars(BUILTIN_PARAMS);
// A negative period looks ahead: with -1, element i takes x[i + 1] and the last has no value.
SeriesValue* BuiltinRef(BUILTIN_PARAMS);
SeriesValue* BuiltinSum(BUILTIN_PARAMS);
// Adds backward until the threshold is reached: 3, 4, 5 with threshold 9 gives 2.
SeriesValue* BuiltinSumBars(BUILTIN_PARAMS);
