#include "builtins/Finance.h"

// Routines of this family that are not built yet answer with BuiltinNotBuilt.

SeriesValue* BuiltinCapital(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinDynaInfo(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinFinance(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinProfFin(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinProfFinOn(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}
