// Built-ins: statistics and regression.
//
// Deviations, variances and regressions over a window.
#pragma once

#include "builtins/BuiltinCall.h"

SeriesValue* BuiltinAveDev(BUILTIN_PARAMS);
SeriesValue* BuiltinDevSq(BUILTIN_PARAMS);
SeriesValue* BuiltinForcast(BUILTIN_PARAMS);
SeriesValue* BuiltinSlope(BUILTIN_PARAMS);
SeriesValue* BuiltinStd(BUILTIN_PARAMS);
SeriesValue* BuiltinStdP(BUILTIN_PARAMS);
SeriesValue* BuiltinVar(BUILTIN_PARAMS);
SeriesValue* BuiltinVarP(BUILTIN_PARAMS);
