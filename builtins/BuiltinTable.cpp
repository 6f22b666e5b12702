/*
 * Binds each built-in formula name to a function number, an argument count and a routine, and puts
 * one descriptor per name into the function map. A constant table holds the bindings;
 * RegisterBuiltinFunctions walks it from top to bottom and creates a CFunExpresion for every row
 * whose name does not already hold a function. Names without a computed value share
 * BuiltinConstantZero. Registration can be repeated on the same map: descriptors already there are
 * kept, so pointers to them in compiled formulas stay valid.
 */
#include "builtins/BuiltinTable.h"

#include "builtins/Averages.h"
#include "builtins/Drawing.h"
#include "builtins/Finance.h"
#include "builtins/FormulaRef.h"
#include "builtins/Intervals.h"
#include "builtins/Logic.h"
#include "builtins/MarketFields.h"
#include "builtins/Quotes.h"
#include "builtins/References.h"
#include "builtins/Statistics.h"
#include "builtins/Styles.h"
#include "formula/ExprNameMap.h"
#include "formula/FunExpresion.h"
#include "formula/Values.h"

namespace {

// The four fields go unchanged into the CFunExpresion constructor. A new built-in needs a row, a
// routine of type BuiltinCallback and a higher kBuiltinFunctionCount.
struct BuiltinRow {
    const char* name;  // code page 936
    // Ranges from 0 for plain names such as CLOSE to 5 for DRAWLINE and STICKLINE.
    int16_t nArgs;
    // Not a unique key. Aliases repeat it, as CLOSE and C do with 210, and the rows from QIANGDU
    // to the end carry 65535, the largest value of this type, each with a different routine.
    // Identify a built-in by name, not by number.
    uint16_t nId;
    BuiltinCallback pfnImpl;
};

// Registration order is the map's insertion order, which the editor's
// keyword lists and the function picker show. Names that share an id share
// the routine.
const BuiltinRow kBuiltinRows[] = {
    {"NETVALUE", 0, 219, BuiltinNetValue},
    {"ADVANCE", 0, 203, BuiltinConstantZero},
    {"AMOUNT", 0, 204, BuiltinAmount},
    {"成交额", 0, 204, BuiltinAmount},
    {"ASKPRICE", 1, 205, BuiltinAskPrice},
    {"ASKVOL", 1, 206, BuiltinAskVol},
    {"BIDPRICE", 1, 207, BuiltinBidPrice},
    {"BIDVOL", 1, 208, BuiltinBidVol},
    {"BUYVOL", 0, 209, BuiltinBuyVol},
    {"CLOSE", 0, 210, BuiltinClose},
    {"C", 0, 210, BuiltinClose},
    {"收盘价", 0, 210, BuiltinClose},
    {"DECLINE", 0, 211, BuiltinConstantZero},
    {"EXTDATA", 1, 212, BuiltinConstantZero},
    {"HIGH", 0, 213, BuiltinHigh},
    {"H", 0, 213, BuiltinHigh},
    {"最高价", 0, 213, BuiltinHigh},
    {"ISBUYORDER", 0, 214, BuiltinConstantZero},
    {"LOW", 0, 215, BuiltinLow},
    {"L", 0, 215, BuiltinLow},
    {"最低价", 0, 215, BuiltinLow},
    {"OPEN", 0, 216, BuiltinOpen},
    {"O", 0, 216, BuiltinOpen},
    {"开盘价", 0, 216, BuiltinOpen},
    {"SELLVOL", 0, 217, BuiltinSellVol},
    {"VOL", 0, 218, BuiltinVol},
    {"V", 0, 218, BuiltinVol},
    {"成交量", 0, 218, BuiltinVol},
    {"DATE", 0, 224, BuiltinDate},
    {"DAY", 0, 225, BuiltinDay},
    {"HOUR", 0, 226, BuiltinHour},
    {"MINUTE", 0, 227, BuiltinMinute},
    {"MONTH", 0, 228, BuiltinMonth},
    {"TIME", 0, 229, BuiltinTime},
    {"WEEKDAY", 0, 230, BuiltinWeekday},
    {"YEAR", 0, 231, BuiltinYear},
    {"BACKSET", 2, 235, BuiltinBackSet},
    {"BARSCOUNT", 1, 236, BuiltinBarsCount},
    {"BARSLAST", 1, 237, BuiltinBarsLast},
    {"BARSSINCE", 1, 238, BuiltinBarsSince},
    {"COUNT", 2, 239, BuiltinCount},
    {"DMA", 2, 240, BuiltinDma},
    {"EMA", 2, 241, BuiltinEma},
    {"HHV", 2, 242, BuiltinHhv},
    {"HHVBARS", 2, 243, BuiltinHhvBars},
    {"LLV", 2, 244, BuiltinLlv},
    {"LLVBARS", 2, 245, BuiltinLlvBars},
    {"MA", 2, 246, BuiltinMa},
    {"REF", 2, 247, BuiltinRef},
    {"SMA", 3, 248, BuiltinSma},
    {"SUM", 2, 249, BuiltinSum},
    {"SUMBARS", 2, 250, BuiltinSumBars},
    {"IF", 3, 256, BuiltinIf},
    {"ISDOWN", 0, 257, BuiltinIsDown},
    {"ISEQUAL", 0, 258, BuiltinIsEqual},
    {"ISUP", 0, 259, BuiltinIsUp},
    {"ABS", 1, 267, BuiltinAbs},
    {"CROSS", 2, 268, BuiltinCross},
    {"MAX", 2, 269, BuiltinMax},
    {"MIN", 2, 270, BuiltinMin},
    {"MOD", 2, 271, BuiltinMod},
    {"NOT", 1, 272, BuiltinNot},
    {"REVERSE", 1, 273, BuiltinReverse},
    {"SGN", 1, 274, BuiltinSgn},
    {"ACOS", 1, 278, BuiltinConstantZero},
    {"ASIN", 1, 279, BuiltinConstantZero},
    {"ATAN", 1, 280, BuiltinConstantZero},
    {"COS", 1, 281, BuiltinConstantZero},
    {"EXP", 1, 282, BuiltinConstantZero},
    {"LN", 1, 283, BuiltinLn},
    {"LOG", 1, 284, BuiltinLog},
    {"POW", 2, 285, BuiltinPow},
    {"SIN", 1, 286, BuiltinConstantZero},
    {"SQRT", 1, 287, BuiltinConstantZero},
    {"TAN", 1, 288, BuiltinConstantZero},  // constant 0 by design: the tangent is the operator TG
    {"AVEDEV", 2, 294, BuiltinAveDev},
    {"DEVSQ", 2, 295, BuiltinDevSq},
    {"FORCAST", 2, 296, BuiltinForcast},
    {"SLOPE", 2, 297, BuiltinSlope},
    {"STD", 2, 298, BuiltinStd},
    {"STDP", 2, 299, BuiltinStdP},
    {"VAR", 2, 300, BuiltinVar},
    {"VARP", 2, 301, BuiltinVarP},
    {"COST", 1, 305, BuiltinConstantZero},
    {"PEAK", 3, 306, BuiltinConstantZero},
    {"PEAKBARS", 3, 307, BuiltinConstantZero},
    {"SAR", 3, 308, BuiltinConstantZero},
    {"SARTURN", 3, 309, BuiltinConstantZero},
    {"TROUGH", 3, 310, BuiltinConstantZero},
    {"TROUGHBARS", 3, 311, BuiltinConstantZero},
    {"WINNER", 1, 312, BuiltinConstantZero},
    {"ZIG", 2, 313, BuiltinConstantZero},
    {"INDEXA", 0, 316, BuiltinConstantZero},
    {"INDEXADV", 0, 317, BuiltinConstantZero},
    {"INDEXC", 0, 318, BuiltinConstantZero},
    {"INDEXDEC", 0, 319, BuiltinConstantZero},
    {"INDEXH", 0, 320, BuiltinConstantZero},
    {"INDEXL", 0, 321, BuiltinConstantZero},
    {"INDEXO", 0, 322, BuiltinConstantZero},
    {"INDEXV", 0, 323, BuiltinConstantZero},
    {"CAPITAL", 0, 327, BuiltinCapital},
    {"VOLUNIT", 0, 328, BuiltinConstantZero},
    {"DYNAINFO", 1, 329, BuiltinDynaInfo},
    {"FINANCE", 1, 330, BuiltinFinance},
    {"PROFFIN", 2, 331, BuiltinProfFin},
    {"PROFFINON", 1, 334, BuiltinProfFinOn},
    {"STROUT", 1, 342, BuiltinStrOut},
    {"DATETOSTR", 2, 343, BuiltinDateToStr},
    {"BLOCKCALC", 2, 344, BuiltinBlockCalc},
    {"STICK", 0, 358, BuiltinStick},
    {"COLORSTICK", 0, 359, BuiltinColorStick},
    {"VOLSTICK", 0, 360, BuiltinVolStick},
    {"LINESTICK", 0, 361, BuiltinLineStick},
    {"CROSSDOT", 0, 362, BuiltinCrossDot},
    {"CIRCLEDOT", 0, 363, BuiltinCircleDot},
    {"POINTDOT", 0, 364, BuiltinPointDot},
    {"DRAW3D", 0, 365, BuiltinDraw3D},
    {"LINEDRAW3D", 0, 366, BuiltinLineDraw3D},
    {"NOTDRAWLINE", 0, 367, BuiltinNotDrawLine},
    {"NOTDRAWTEXT", 0, 368, BuiltinNotDrawText},
    {"NOTDRAWLINETEXT", 0, 369, BuiltinNotDrawLineText},
    {"NOTDRAW", 0, 370, BuiltinNotDraw},
    {"NOTTABLE", 0, 371, BuiltinNotTable},
    {"NOTMAXMIN", 0, 372, BuiltinNotMaxMin},
    {"COLORRED", 0, 373, BuiltinColorRed},
    {"COLORGREEN", 0, 374, BuiltinColorGreen},
    {"COLORBLUE", 0, 375, BuiltinColorBlue},
    {"COLORBLACK", 0, 376, BuiltinColorBlack},
    {"COLORWHITE", 0, 377, BuiltinColorWhite},
    {"COLORGRAY", 0, 378, BuiltinColorGray},
    {"COLORYELLOW", 0, 379, BuiltinColorYellow},
    {"COLORCYAN", 0, 380, BuiltinColorCyan},
    {"COLORMAGENTA", 0, 381, BuiltinColorMagenta},
    {"COLORBROWN", 0, 382, BuiltinColorBrown},
    {"RGB", 3, 383, BuiltinRgb},
    {"SOLID", 0, 384, BuiltinColorBlack},
    {"DASH", 0, 385, BuiltinDash},
    {"DOT", 0, 386, BuiltinDot},
    {"DASHDOT", 0, 387, BuiltinDashDot},
    {"DASHDOTDOT", 0, 388, BuiltinDashDotDot},
    {"DRAWICON", 3, 394, BuiltinDrawIcon},
    {"DRAWLINE", 5, 395, BuiltinDrawLine},
    {"DRAWTEXT", 3, 396, BuiltinDrawText},
    {"POLYLINE", 2, 397, BuiltinPolyLine},
    {"STICKLINE", 5, 398, BuiltinStickLine},
    {"QIANGDU", 3, 65535, BuiltinQiangDu},
    {"ZHANGDIEFUDU", 2, 65535, BuiltinZhangDieFuDu},
    {"HUANSHOULV", 2, 65535, BuiltinHuanShouLv},
    {"LIANGBIFUDU", 2, 65535, BuiltinLiangBiFuDu},
    {"ZHENGDANGFUDU", 2, 65535, BuiltinZhengDangFuDu},
    {"BETWEENSHICHANGBILI", 0, 65535, BuiltinBetweenShiChangBiLi},
    {"BETWEENOPEN", 0, 65535, BuiltinBetweenOpen},
    {"BETWEENCLOSE", 0, 65535, BuiltinBetweenClose},
    {"BETWEENHIGH", 0, 65535, BuiltinBetweenHigh},
    {"BETWEENLOW", 0, 65535, BuiltinBetweenLow},
    {"BETWEENVOL", 0, 65535, BuiltinBetweenVol},
    {"BETWEENAMOUNT", 0, 65535, BuiltinBetweenAmount},
    {"CENTERPRICE", 0, 65535, BuiltinCenterPrice},
    {"BETWEENBEGINDATE", 0, 65535, BuiltinBetweenBeginDate},
    {"BETWEENENDDATE", 0, 65535, BuiltinBetweenEndDate},
    {"BK_ZHANGDIEFUDU", 0, 65535, BuiltinBkZhangDieFuDu},
    {"BK_Q_ZHANGDIEFUDU", 0, 65535, BuiltinBkQZhangDieFuDu},
    {"BK_VOL", 0, 65535, BuiltinBkVol},
    {"BK_AMOUNT", 0, 65535, BuiltinBkAmount},
    {"BK_DEAL", 0, 65535, BuiltinBkDeal},
    {"BK_HUANSHOULV", 0, 65535, BuiltinBkHuanShouLv},
    {"BK_SHIYING", 0, 65535, BuiltinBkShiYing},
    {"BK_LINGZHANG", 0, 65535, BuiltinBkLingZhang},
    {"BK_LINGDIE", 0, 65535, BuiltinBkLingDie},
    {"BK_NUM", 0, 65535, BuiltinBkNum},
};
// Adding or removing a row without changing the constant in the header stops the build, so the
// published count cannot drift from the table.
static_assert(sizeof kBuiltinRows / sizeof kBuiltinRows[0] == kBuiltinFunctionCount, "one row per built-in name");

// A descriptor that compiled call nodes may point at.
bool IsFunctionValue(const CObject* pValue)
{
    // The class test must come before the cast: the map stores plain CObject pointers, and the
    // flags may be read only from a real CValue. A null pointer counts as no function.
    return pValue && pValue->IsKindOf(RUNTIME_CLASS(CValue)) &&
           (static_cast<const CValue*>(pValue)->GetFlags() & kValueFunction) != 0;
}

}  // namespace

// Reads none of the formula's arguments, so one routine can serve names with different declared
// counts: ADVANCE has 0, ZIG has 2 and PEAK has 3. Both output pointers are optional, and a null
// result pointer is handed back as null.
SeriesValue* BuiltinConstantZero(BUILTIN_PARAMS)
{
    if (pError)
        *pError = -1;
    if (pResult) {
        // The result object may still carry an attachment from earlier use; without this release
        // it would travel on with the 0.
        pResult->FreeAttachment();
        pResult->value = 0.0;
    }
    return pResult;
}

// Rows are handled one at a time, so an exception leaves the rows before it registered. A later
// call finds those descriptors, skips them and goes on with the rest.
void RegisterBuiltinFunctions(CExprNameMap** ppMap)
{
    // The quoted references call built-ins of the map and are read with it.
    InstallFormulaReferences();
    // ppMap is the address of the variable that holds the map, so both the pointer and the
    // variable may be null.
    CExprNameMap* pMap = ppMap ? *ppMap : nullptr;
    if (!pMap)
        return;
    for (const BuiltinRow& row : kBuiltinRows) {
        CObject* pOld = nullptr;
        // Finding the name is not enough to skip the row: an entry of another kind fails the
        // function test and is replaced below. The same test makes a second row with an equal name
        // lose to the first.
        if (pMap->Lookup(row.name, pOld) && IsFunctionValue(pOld))
            continue;
        // Allocated outside the try block: if construction throws, there is no descriptor to
        // delete yet.
        CFunExpresion* pFunction = new CFunExpresion(row.nId, row.name, row.nArgs, row.pfnImpl);
        try {
            // Once this succeeds the map holds the descriptor, and this function must not delete
            // it.
            pMap->SetAt(pFunction->GetName(), pFunction);
        } catch (...) {
            // The insertion failed, so the descriptor still belongs to this function and would
            // leak. The rethrow lets the caller learn that the map is only partly filled.
            delete pFunction;
            throw;
        }
    }
}
