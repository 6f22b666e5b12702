// Built-ins: logic and arithmetic.
//
// The element-wise choice, bar-shape, crossing and arithmetic built-ins.
#pragma once

#include "builtins/BuiltinCall.h"

// A bar needs a value in every series argument, even the branch not chosen, or it becomes no-data.
SeriesValue* BuiltinIf(BUILTIN_PARAMS);
SeriesValue* BuiltinIsDown(BUILTIN_PARAMS);
SeriesValue* BuiltinIsEqual(BUILTIN_PARAMS);
SeriesValue* BuiltinIsUp(BUILTIN_PARAMS);
SeriesValue* BuiltinAbs(BUILTIN_PARAMS);
// Needs strictly below, then strictly above: A of 1, 2, 3 against B of 2 gives no 1.
SeriesValue* BuiltinCross(BUILTIN_PARAMS);
SeriesValue* BuiltinMax(BUILTIN_PARAMS);
SeriesValue* BuiltinMin(BUILTIN_PARAMS);
// Operands truncate first: MOD(-7.9, 2.5) is -7 % 2 = -1, and divisor 0.5 gives no-data.
SeriesValue* BuiltinMod(BUILTIN_PARAMS);
SeriesValue* BuiltinNot(BUILTIN_PARAMS);
SeriesValue* BuiltinReverse(BUILTIN_PARAMS);
SeriesValue* BuiltinSgn(BUILTIN_PARAMS);
SeriesValue* BuiltinLn(BUILTIN_PARAMS);
SeriesValue* BuiltinLog(BUILTIN_PARAMS);
// The exponent truncates: POW(2, 2.9) is 4.
SeriesValue* BuiltinPow(BUILTIN_PARAMS);
