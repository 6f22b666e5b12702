// Built-ins: line styles and colours.
//
// Drawing attribute names: line-style bits, colours (0xBBGGRR), RGB and the
// pen styles. SOLID shares the routine of COLORBLACK.
#pragma once

#include "builtins/BuiltinCall.h"

// Every routine in this header is declared through BUILTIN_PARAMS and returns a SeriesValue
// pointer, so all of them share one function type, and a change to the macro must be matched by
// every definition.
SeriesValue* BuiltinStick(BUILTIN_PARAMS);
SeriesValue* BuiltinColorStick(BUILTIN_PARAMS);
SeriesValue* BuiltinVolStick(BUILTIN_PARAMS);
SeriesValue* BuiltinLineStick(BUILTIN_PARAMS);
SeriesValue* BuiltinCrossDot(BUILTIN_PARAMS);
SeriesValue* BuiltinCircleDot(BUILTIN_PARAMS);
SeriesValue* BuiltinPointDot(BUILTIN_PARAMS);
SeriesValue* BuiltinDraw3D(BUILTIN_PARAMS);
SeriesValue* BuiltinLineDraw3D(BUILTIN_PARAMS);
SeriesValue* BuiltinNotDrawLine(BUILTIN_PARAMS);
SeriesValue* BuiltinNotDrawText(BUILTIN_PARAMS);
SeriesValue* BuiltinNotDrawLineText(BUILTIN_PARAMS);
SeriesValue* BuiltinNotDraw(BUILTIN_PARAMS);
SeriesValue* BuiltinNotTable(BUILTIN_PARAMS);
SeriesValue* BuiltinNotMaxMin(BUILTIN_PARAMS);
SeriesValue* BuiltinColorRed(BUILTIN_PARAMS);
SeriesValue* BuiltinColorGreen(BUILTIN_PARAMS);
SeriesValue* BuiltinColorBlue(BUILTIN_PARAMS);
// Two drawing names lead here, so a change to this routine changes SOLID as well as COLORBLACK.
SeriesValue* BuiltinColorBlack(BUILTIN_PARAMS);
SeriesValue* BuiltinColorWhite(BUILTIN_PARAMS);
SeriesValue* BuiltinColorGray(BUILTIN_PARAMS);
SeriesValue* BuiltinColorYellow(BUILTIN_PARAMS);
SeriesValue* BuiltinColorCyan(BUILTIN_PARAMS);
SeriesValue* BuiltinColorMagenta(BUILTIN_PARAMS);
SeriesValue* BuiltinColorBrown(BUILTIN_PARAMS);
// With blue in the high byte and red in the low one, red 255, green 128 and blue 0 make 0x0080FF,
// not 0xFF8000.
SeriesValue* BuiltinRgb(BUILTIN_PARAMS);
SeriesValue* BuiltinDash(BUILTIN_PARAMS);
SeriesValue* BuiltinDot(BUILTIN_PARAMS);
SeriesValue* BuiltinDashDot(BUILTIN_PARAMS);
SeriesValue* BuiltinDashDotDot(BUILTIN_PARAMS);
