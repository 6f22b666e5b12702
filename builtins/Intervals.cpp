#include "builtins/Intervals.h"

// Routines of this family that are not built yet answer with BuiltinNotBuilt.

SeriesValue* BuiltinBlockCalc(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinQiangDu(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinZhangDieFuDu(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinHuanShouLv(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinLiangBiFuDu(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinZhengDangFuDu(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBetweenShiChangBiLi(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBetweenOpen(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBetweenClose(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBetweenHigh(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBetweenLow(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBetweenVol(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBetweenAmount(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinCenterPrice(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBetweenBeginDate(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBetweenEndDate(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBkZhangDieFuDu(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBkQZhangDieFuDu(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBkVol(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBkAmount(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBkDeal(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBkHuanShouLv(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBkShiYing(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBkLingZhang(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBkLingDie(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}

SeriesValue* BuiltinBkNum(BUILTIN_PARAMS)
{
    return BuiltinNotBuilt(pResult, pError);
}
