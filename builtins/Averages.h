// Built-ins: moving averages.
//
// The moving averages.
#pragma once

#include "builtins/BuiltinCall.h"

SeriesValue* BuiltinDma(BUILTIN_PARAMS);
SeriesValue* BuiltinEma(BUILTIN_PARAMS);
SeriesValue* BuiltinMa(BUILTIN_PARAMS);
SeriesValue* BuiltinSma(BUILTIN_PARAMS);
