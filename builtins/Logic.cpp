#include "builtins/Logic.h"

// Routines of this family that are not built yet answer with BuiltinNotBuilt.

SeriesValue* BuiltinIf(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinIsDown(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinIsEqual(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinIsUp(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinAbs(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinCross(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinMax(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinMin(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinMod(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinNot(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinReverse(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinSgn(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinLn(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinLog(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinPow(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}
