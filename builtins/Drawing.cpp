#include "builtins/Drawing.h"

// Routines of this family that are not built yet answer with BuiltinNotBuilt.

SeriesValue* BuiltinStrOut(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinDateToStr(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinDrawIcon(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinDrawLine(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinDrawText(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinPolyLine(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinStickLine(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}
