/*
 * Works out what the buy page and the market-model page show and store, without touching a window.
 * The plan functions turn the selected modes into an ordered list of show and enable steps plus
 * value fills, and the larger plans append the smaller ones. The save functions parse the entered
 * text into the settings block and return a message on refusal or null on success. They write
 * while they check, so a refusal can come after some fields, and the process-wide dates, have been
 * set. Dates are integers of the form yyyymmdd throughout.
 */
#include "tradetest/ExchPageRules.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "builtins/StockInfo.h"
#include "framework/core/Cp936.h"
#include "shell/base/DateUtil.h"

namespace {

// A step changes either visibility or the enabled state; this value marks the one it leaves alone.
constexpr signed char kKeep = -1;

void Show(ExchControlSteps& steps, int id, bool bShow, const char* text = nullptr)
{
    steps.push_back({id, static_cast<signed char>(bShow ? 1 : 0), kKeep, text});
}

void Enable(ExchControlSteps& steps, int id, bool bEnable)
{
    steps.push_back({id, kKeep, static_cast<signed char>(bEnable ? 1 : 0), nullptr});
}

// These operators need one value. 3, 6 and 7 need two, and other numbers belong to neither group.
bool IsPlainComparison(int nOperator) noexcept
{
    return nOperator == 0 || nOperator == 1 || nOperator == 2 || nOperator == 4 || nOperator == 5;
}

// The value fills of an operator, shared by the operator and line changes.
void PlanValueFills(int nOperator, ExchBuyConditionPlan& plan)
{
    if (IsPlainComparison(nOperator)) {
        plan.value1 = ExchValueFill::FromLines;
    } else if (nOperator == 3) {
        plan.value1 = ExchValueFill::FromLines;
        plan.value2 = ExchValueFill::FromValue1;
    } else if (nOperator == 6 || nOperator == 7) {
        // For these two the first value is a number of periods and the second a line, so the row
        // reads like "5 周期后上穿" followed by the line.
        plan.value1 = ExchValueFill::Five;
        plan.value2 = ExchValueFill::FromLines;
    }
}

bool IsLeapYear(int y) noexcept
{
    // 2000 is a leap year by the 400 rule, 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table, so it must be 1 to 12; callers check that first.
int DaysInMonth(int y, int m) noexcept
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

int16_t SaturateInt16(int v) noexcept
{
    // 40000 becomes 32767; a plain cast would wrap it to a negative number.
    return static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : (v < INT16_MIN ? INT16_MIN : v));
}

// Tells an empty field from an entered 0, which ExchTextToInt cannot do because it returns 0 for
// both.
bool IsBlankText(const CString& text)
{
    for (const char* p = text; *p; ++p)
        if (*p != ' ' && *p != '\t')
            return false;
    return true;
}

}  // namespace

ExchBuyConditionPlan ExchPlanBuyCondition(int nFormulaType, int nOperator)
{
    ExchBuyConditionPlan plan;
    // Types other than 0 and 1 bring their own signal, so the whole choice of line, operator and
    // values is hidden and no operator is selected.
    if (nFormulaType != 0 && nFormulaType != 1) {
        plan.bFormulaSignal = true;
        for (int id : {kBuyIdLine, kBuyIdOperator, kBuyIdValue1, kBuyIdValue2, kBuyIdBetween, kBuyIdValueLabel})
            Show(plan.steps, id, false);
        return plan;
    }
    for (int id : {kBuyIdLine, kBuyIdOperator, kBuyIdValue1})
        Show(plan.steps, id, true);
    plan.nSelectOperator = nOperator;
    PlanValueFills(nOperator, plan);
    const char* label = nullptr;
    if (IsPlainComparison(nOperator))
        label = nullptr;
    else if (nOperator == 3)
        label = "与";
    else if (nOperator == 6)
        label = "周期后上穿";
    else if (nOperator == 7)
        label = "周期后下破";
    else
        return plan;
    // "之间" goes whenever value 2 changes; only 介于 brings it back.
    Show(plan.steps, kBuyIdBetween, false);
    // Having a label between the values and having a second value go together, so one test decides
    // both.
    const bool bTwoValues = label != nullptr;
    Show(plan.steps, kBuyIdValue2, bTwoValues);
    Show(plan.steps, kBuyIdValueLabel, bTwoValues, label);
    if (nOperator == 3)
        Show(plan.steps, kBuyIdBetween, true);
    return plan;
}

// A new line changes only what the values are filled with; the operator is the same, so no control
// is shown or hidden.
ExchBuyConditionPlan ExchPlanBuyLineChanged(int nOperator)
{
    ExchBuyConditionPlan plan;
    PlanValueFills(nOperator, plan);
    return plan;
}

ExchControlSteps ExchPlanBuyMoney(int nMoneyMode, int nRepeatMode, bool* pbAmount30)
{
    ExchControlSteps steps;
    const char* caption = nullptr;
    const char* unit = nullptr;
    switch (nMoneyMode) {
    case kMoneyPercent:
        caption = "每次投入";
        unit = "%的可用资金";
        break;
    case kMoneyFixedAmount:
        caption = "每次投入";
        unit = "元资金";
        break;
    case kMoneyFixedShares:
        caption = "每次买入";
        unit = "股";
        break;
    default:
        break;
    }
    // A mode without a caption takes no amount, so label, unit and field are hidden together.
    const bool bPart = caption != nullptr;
    Show(steps, kBuyIdAmountLabel, bPart, caption);
    Show(steps, kBuyIdAmountUnit, bPart, unit);
    Show(steps, kBuyIdAmount, bPart);
    if (pbAmount30)
        *pbAmount30 = bPart;
    // The money mode also decides whether repeated signals can buy at all, so their steps follow
    // in the same plan.
    const ExchControlSteps signals = ExchPlanBuySignals(nMoneyMode, nRepeatMode);
    steps.insert(steps.end(), signals.begin(), signals.end());
    return steps;
}

ExchControlSteps ExchPlanBuySignals(int nMoneyMode, int nRepeatMode)
{
    ExchControlSteps steps;
    // The range test relies on the three part-money modes having consecutive values.
    if (nMoneyMode < kMoneyPercent || nMoneyMode > kMoneyFixedShares) {
        // All the money is in the first buy: a second signal has nothing to buy with.
        for (int id : {kBuyIdRepeat, kBuyIdStep, kBuyIdIgnore, kBuyIdIgnoreBars})
            Enable(steps, id, false);
        return steps;
    }
    Enable(steps, kBuyIdRepeat, true);
    Enable(steps, kBuyIdStep, true);
    // An unknown repeat mode adds no step for the ignore controls, which keep their state.
    if (nRepeatMode >= kRepeatNone && nRepeatMode <= kRepeatMore) {
        Enable(steps, kBuyIdIgnore, nRepeatMode != kRepeatNone);
        Enable(steps, kBuyIdIgnoreBars, nRepeatMode != kRepeatNone);
    }
    // This plan sets the ignore controls once more, to the same values, because it also serves as
    // a plan of its own.
    const ExchControlSteps step = ExchPlanBuyStep(nRepeatMode);
    steps.insert(steps.end(), step.begin(), step.end());
    return steps;
}

ExchControlSteps ExchPlanBuyStep(int nRepeatMode)
{
    ExchControlSteps steps;
    const char* label = nullptr;
    switch (nRepeatMode) {
    case kRepeatNone:
    case kRepeatSame:
        break;
    case kRepeatLess:
        label = "较上次递减百分之";
        break;
    case kRepeatMore:
        label = "较上次递增百分之";
        break;
    default:
        return steps;
    }
    // Only the decreasing and increasing modes have a percentage, so the step field is visible
    // just for them.
    const bool bStep = label != nullptr;
    Show(steps, kBuyIdStepLabel, bStep, label);
    Show(steps, kBuyIdStep, bStep);
    Enable(steps, kBuyIdIgnore, nRepeatMode != kRepeatNone);
    Enable(steps, kBuyIdIgnoreBars, nRepeatMode != kRepeatNone);
    return steps;
}

void ExchBuyLineEntries(const CStringArray& drawnNames, CStringArray& entries)
{
    entries.RemoveAll();
    // A single drawn line without a name counts as no line at all, and the list then gets the
    // default entry.
    if (drawnNames.GetSize() == 0 || (drawnNames.GetSize() == 1 && drawnNames[0].IsEmpty())) {
        entries.Add(CString(kExchDefaultLine));
        return;
    }
    for (INT_PTR i = 0; i < drawnNames.GetSize(); ++i)
        entries.Add(drawnNames[i]);
}

void ExchSignalLines(const CStringArray& drawnNames, CString& line, CString& value1)
{
    // A signal needs a pair of lines. One drawn line is not enough, so the standard pair is used
    // instead of a half-filled one.
    if (drawnNames.GetSize() > 1) {
        line = drawnNames[0];
        value1 = drawnNames[1];
    } else {
        line = "ENTERLONG";
        value1 = "EXITLONG";
    }
}

void ExchEntriesExcept(const CStringArray& entries, int nSkip, CStringArray& out)
{
    // out is emptied first and so must not be the same array as entries. A skip index of -1 copies
    // everything, and equal texts at other positions stay.
    out.RemoveAll();
    for (INT_PTR i = 0; i < entries.GetSize(); ++i)
        if (i != nSkip)
            out.Add(entries[i]);
}

ExchComboChoice ExchChooseComboText(const CStringArray& entries, const CString& text, bool bLineList)
{
    ExchComboChoice choice;
    // The fallback selection: the first entry, or -1 when the list is empty.
    const int nFirst = entries.GetSize() > 0 ? 0 : -1;
    if (text.IsEmpty() && bLineList) {
        choice.nSelect = nFirst;
        return choice;
    }
    for (INT_PTR i = 0; i < entries.GetSize(); ++i) {
        if (std::strcmp(entries[i], text) == 0) {
            choice.nSelect = static_cast<int>(i);
            return choice;
        }
    }
    // Text without a matching entry can only be typed into a value field: "12.5" sets bType there,
    // while a line list falls back to its first entry.
    if (!text.IsEmpty() && !bLineList)
        choice.bType = true;
    else
        choice.nSelect = nFirst;
    return choice;
}

bool ExchIsCalendarDate(int32_t nDate) noexcept
{
    const int y = nDate / 10000, m = nDate / 100 % 100, d = nDate % 100;
    // The month is tested before DaysInMonth uses it. 20240229 passes; 20230229 fails because that
    // February has 28 days.
    return nDate > 0 && y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

int32_t ExchYearBefore(int32_t nDate) noexcept
{
    if (!ExchIsCalendarDate(nDate))
        return nDate;
    const int y = nDate / 10000 - 1, m = nDate / 100 % 100;
    int d = nDate % 100;
    if (y < 1)
        return nDate;
    // 20240229 would become 20230229, which does not exist, so the day is lowered and the result
    // is 20230228.
    if (d > DaysInMonth(y, m))
        d = DaysInMonth(y, m);
    return y * 10000 + m * 100 + d;
}

// The start day is not counted: 20240228 to 20240301 gives 2. Invalid dates give 0 and reversed
// ones a negative number, so callers refuse both with one test for 0 or less.
int32_t ExchDaysBetween(int32_t nStart, int32_t nEnd) noexcept
{
    if (!ExchIsCalendarDate(nStart) || !ExchIsCalendarDate(nEnd))
        return 0;
    const int64_t a = DaysFromCivil(nStart / 10000, nStart / 100 % 100, nStart % 100);
    const int64_t b = DaysFromCivil(nEnd / 10000, nEnd / 100 % 100, nEnd % 100);
    return static_cast<int32_t>(b - a);
}

// Types 4, 8 and 2 fix the operator whatever is selected; any other type leaves the choice to the
// caller's value.
int ExchBuyOperatorForType(int nFormulaType, int nSelected) noexcept
{
    switch (nFormulaType) {
    case 4:
        return kExchBuySystem;
    case 8:
        return kExchBuyColour;
    case 2:
        return kExchBuyCondition;
    default:
        return nSelected;
    }
}

const char* ExchSaveBuyPage(const ExchBuyPageInput& in, CExchMoneyRule& block)
{
    block.m_excludeForcedClose = in.bExcludeForcedClose ? 1 : 0;
    block.m_ignoreRepeats = in.bIgnoreRepeats ? 1 : 0;
    ExchEndDate = in.nEndDate;
    ExchStartDate = in.nStartDate;
    block.m_days = ExchDaysBetween(in.nStartDate, in.nEndDate);
    if (block.m_days <= 0)
        return "测试时间长度不能为0!";
    // The count matters only while repeats are ignored; otherwise the field is not checked and the
    // stored count stays.
    if (in.bIgnoreRepeats) {
        if (IsBlankText(in.ignoreBars))
            return "请填写忽略周期";
        const int nBars = ExchTextToInt(in.ignoreBars);
        // Text that does not begin with a number parses as 0 and is refused here too.
        if (nBars < 1)
            return "忽略周期必须大于0";
        block.m_ignoreBars = SaturateInt16(nBars);
    }
    block.m_repeatPercent = static_cast<float>(ExchTextToNumber(in.step));
    block.m_moneyValue = static_cast<float>(ExchTextToNumber(in.amount));
    // A negative mode means nothing is selected, and the stored mode stays.
    if (in.nMoneyMode >= 0)
        block.m_moneyMode = SaturateInt16(in.nMoneyMode);
    if (in.nRepeatMode >= 0)
        block.m_repeatMode = SaturateInt16(in.nRepeatMode);
    if (in.nFormulaType == 0)
        return "公式数据不正确!";
    CCondCompare& compare = block.m_buyCompare;
    // Stores the same fields as ExchUseFormulaCondition, so the page and a batch leave a system
    // formula with an identical condition.
    if (in.nFormulaType == 4) {
        compare.m_nOperator = kExchBuySystem;
        block.m_buyLine = "ENTERLONG";
        compare.m_strValue1.Set(CString("EXITLONG"));
        compare.m_strValue2.Set(CString());
        return nullptr;
    }
    const int nOperator = ExchBuyOperatorForType(in.nFormulaType, in.nOperator);
    // The field is a single byte: -1 for no selection would be stored as 255, so values outside
    // the byte range keep the old operator.
    if (nOperator >= 0 && nOperator <= 255)
        compare.m_nOperator = static_cast<BYTE>(nOperator);
    compare.m_strValue1.Set(in.value1);
    compare.m_strValue2.Set(in.value2);
    block.m_buyLine = in.line;
    return nullptr;
}

// --- market-model page ---

int ExchMergeTestStocks(CPtrArray& stocks, const CPtrArray* pAnswer)
{
    if (!pAnswer)
        return 0;
    int nAdded = 0;
    for (INT_PTR i = 0; i < pAnswer->GetSize(); ++i) {
        void* pStock = pAnswer->GetAt(i);
        if (!pStock)
            continue;
        bool bListed = false;
        // Records are compared by address, not by code. Since stocks grows during the loop, a
        // record occurring twice in the answer is added once.
        for (INT_PTR j = 0; j < stocks.GetSize() && !bListed; ++j)
            bListed = stocks[j] == pStock;
        if (!bListed) {
            stocks.Add(pStock);
            ++nAdded;
        }
    }
    return nAdded;
}

INT_PTR ExchFindStockCode(const CPtrArray& stocks, const CStockInfo& stock)
{
    for (INT_PTR i = 0; i < stocks.GetSize(); ++i) {
        const auto* pListed = static_cast<const CStockInfo*>(stocks[i]);
        // The whole fixed-size code field is compared, including bytes after a terminating zero.
        if (pListed && std::memcmp(pListed->key.code, stock.key.code, sizeof stock.key.code) == 0)
            return i;
    }
    return -1;
}

CString ExchStockCodeCell(const CStockInfo& stock)
{
    const char* p = stock.key.code;
    return CString(p, static_cast<int>(strnlen(p, sizeof stock.key.code)));
}

CString ExchStockNameCell(const CStockInfo& stock)
{
    const char* p = stock.name;
    const int n = static_cast<int>(strnlen(p, sizeof stock.name));
    // CP936 characters take one or two bytes, so a plain cut at 8 could split one; CharStart936
    // supplies the cut position for longer names.
    return CString(p, n > 8 ? CharStart936(p, n, 8) : n);
}

CString ExchAlreadyListedText(const CStockInfo& stock)
{
    CString text("已包含股票");
    text += ExchStockCodeCell(stock);
    text += ".";
    return text;
}

int ExchRowAfterRemove(int nRemoved, int nLeft) noexcept
{
    if (nLeft <= 0)
        return -1;
    if (nRemoved < 0)
        return 0;
    // The row that moves up takes the selection: removing row 1 with 3 left selects 1, while
    // removing the last row, 2, with 2 left selects 1.
    return nRemoved < nLeft ? nRemoved : nLeft - 1;
}

const char* ExchCapitalCaption(bool bWholeMarket) noexcept
{
    return bWholeMarket ? "全部股票共投入资金:" : "每只股票投入资金:";
}

const char* ExchSaveModelPage(const ExchModelPageInput& in, CExchTestRange& block, const CPtrArray* pAnswer)
{
    block.m_singleStock = in.bSingleStock ? 1 : 0;
    block.m_maxHeld = SaturateInt16(ExchTextToInt(in.maxHeld));
    block.m_buyAll = in.bBuyAll ? 1 : 0;
    block.m_maxBuyPerBar = SaturateInt16(ExchTextToInt(in.maxBuyPerBar));
    // The capital is read as a whole number, so "1500.75" is stored as 1500.
    block.m_capital = static_cast<double>(ExchTextToInt(in.capital));
    if (in.bHasFeeRate)
        ExchFeeRate = ExchTextToNumber(in.feeRate);
    // The list is rebuilt from empty, so in.pStocks must not point to this same array.
    block.m_stocks.RemoveAll();
    if (in.pStocks)
        block.m_stocks.Append(*in.pStocks);
    ExchMergeTestStocks(block.m_stocks, pAnswer);
    // Tested after the merge, because the answer alone may supply the stocks.
    if (block.m_stocks.GetSize() == 0)
        return "股票不能为空";
    return nullptr;
}

int ExchTextToInt(const CString& text) noexcept
{
    // Reads the leading number and ignores the rest: "12abc" gives 12, empty text 0. The limits
    // below matter where long is wider than int.
    const long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

double ExchTextToNumber(const CString& text) noexcept
{
    // "nan" and "inf" are no amounts.
    const double v = std::strtod(text, nullptr);
    // An overflowing entry such as "1e999" parses as infinity and therefore also becomes 0.
    return std::isfinite(v) ? v : 0.0;
}
