#include "builtins/Statistics.h"

// Routines of this family that are not built yet answer with BuiltinNotBuilt.

SeriesValue* BuiltinAveDev(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinDevSq(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinForcast(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinSlope(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinStd(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinStdP(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinVar(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinVarP(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}
