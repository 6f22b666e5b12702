// Built-ins: drawing and texts.
//
// Drawing names (icons, segments, texts, polylines, sticks) whose series carry
// attachments, and the text names STROUT and DATETOSTR.
#pragma once

#include "builtins/BuiltinCall.h"

SeriesValue* BuiltinStrOut(BUILTIN_PARAMS);
SeriesValue* BuiltinDateToStr(BUILTIN_PARAMS);
SeriesValue* BuiltinDrawIcon(BUILTIN_PARAMS);
SeriesValue* BuiltinDrawLine(BUILTIN_PARAMS);
SeriesValue* BuiltinDrawText(BUILTIN_PARAMS);
SeriesValue* BuiltinPolyLine(BUILTIN_PARAMS);
SeriesValue* BuiltinStickLine(BUILTIN_PARAMS);
