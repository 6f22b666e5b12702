// Built-ins: interval and block statistics.
//
// Interval statistics over the bars of the formula's own data source, block
// statistics over a member list, and BLOCKCALC.
#pragma once

#include "builtins/BuiltinCall.h"

SeriesValue* BuiltinBlockCalc(BUILTIN_PARAMS);
SeriesValue* BuiltinQiangDu(BUILTIN_PARAMS);
SeriesValue* BuiltinZhangDieFuDu(BUILTIN_PARAMS);
SeriesValue* BuiltinHuanShouLv(BUILTIN_PARAMS);
SeriesValue* BuiltinLiangBiFuDu(BUILTIN_PARAMS);
SeriesValue* BuiltinZhengDangFuDu(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenShiChangBiLi(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenOpen(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenClose(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenHigh(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenLow(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenVol(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenAmount(BUILTIN_PARAMS);
SeriesValue* BuiltinCenterPrice(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenBeginDate(BUILTIN_PARAMS);
SeriesValue* BuiltinBetweenEndDate(BUILTIN_PARAMS);
SeriesValue* BuiltinBkZhangDieFuDu(BUILTIN_PARAMS);
SeriesValue* BuiltinBkQZhangDieFuDu(BUILTIN_PARAMS);
SeriesValue* BuiltinBkVol(BUILTIN_PARAMS);
SeriesValue* BuiltinBkAmount(BUILTIN_PARAMS);
SeriesValue* BuiltinBkDeal(BUILTIN_PARAMS);
SeriesValue* BuiltinBkHuanShouLv(BUILTIN_PARAMS);
SeriesValue* BuiltinBkShiYing(BUILTIN_PARAMS);
SeriesValue* BuiltinBkLingZhang(BUILTIN_PARAMS);
SeriesValue* BuiltinBkLingDie(BUILTIN_PARAMS);
SeriesValue* BuiltinBkNum(BUILTIN_PARAMS);
