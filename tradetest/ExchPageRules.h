// What the buy page and the market-model page of the test sheet decide,
// without windows: which controls of the buy condition, money and
// continuous-signal rows show, what the value lists hold, how the pages'
// texts become settings blocks (with the checks and their messages), the
// stock list's rows and its merge with the host's test groups.
//
// The windows only apply these answers to their controls.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "tradetest/ExchSettings.h"

class CStockInfo;

// Controls of the buy page (template 135) that the rules name.
enum : int {
    kBuyIdLine = 1351,        // combo: the formula's output lines
    kBuyIdOperator = 1465,    // combo: 大于 ... 保持
    kBuyIdValue1 = 1258,      // combo (editable)
    kBuyIdValue2 = 1278,      // combo (editable)
    kBuyIdValueLabel = 1805,  // static between the values
    kBuyIdBetween = 1806,     // static "之间"
    kBuyIdMoney = 1407,       // combo: money rule
    kBuyIdAmountLabel = 1835,
    kBuyIdAmountUnit = 1836,
    kBuyIdAmount = 1834,
    kBuyIdRepeat = 1839,      // combo: continuous signals
    kBuyIdStepLabel = 1871,
    kBuyIdStep = 1841,
    kBuyIdIgnore = 1847,      // check box 忽略
    kBuyIdIgnoreBars = 1840,
};

// One change to one control; -1 leaves that side as it is.
struct ExchControlStep {
    int id;
    signed char show;    // 0 hide, 1 show
    signed char enable;  // 0 disable, 1 enable
    const char* text;    // null keeps the text
};
using ExchControlSteps = std::vector<ExchControlStep>;

// How a value list is refilled.
enum class ExchValueFill {
    Keep,
    FromLines,   // the line list's entries but its selected one; text "5"
    Five,        // emptied; text "5"
    FromValue1,  // value 1's entries but the one its text names; text "5"
};

struct ExchBuyConditionPlan {
    // A formula other than a technical indicator defines its own signal:
    // the whole condition row is hidden and the block's line and value 1
    // become the formula's lines (ExchSignalLines); nothing else happens.
    bool bFormulaSignal = false;
    int nSelectOperator = -1;  // the code selected in 1465; -1 none
    ExchControlSteps steps;    // in order
    ExchValueFill value1 = ExchValueFill::Keep;  // applied before value 2
    ExchValueFill value2 = ExchValueFill::Keep;
};

// The condition row for a formula type (0: no formula) and an operator code.
ExchBuyConditionPlan ExchPlanBuyCondition(int nFormulaType, int nOperator);
// The refills after another line was chosen, by the selected operator.
ExchBuyConditionPlan ExchPlanBuyLineChanged(int nOperator);
// Money rule row: amount caption, unit and visibility; for the rules that
// buy with part of the money the amount becomes "30" (*pbAmount30); then the
// continuous-signal row for the money rule and the selected signal rule.
ExchControlSteps ExchPlanBuyMoney(int nMoneyMode, int nRepeatMode, bool* pbAmount30);
ExchControlSteps ExchPlanBuySignals(int nMoneyMode, int nRepeatMode);
ExchControlSteps ExchPlanBuyStep(int nRepeatMode);

// The line list of a formula from the names of its drawn lines: the names in
// order; none, or one without a name, gives "第1条指标线".
void ExchBuyLineEntries(const CStringArray& drawnNames, CStringArray& entries);
// The line and value 1 of a formula that defines its own signal: its first
// two drawn lines when it has more than one, else ENTERLONG and EXITLONG.
void ExchSignalLines(const CStringArray& drawnNames, CString& line, CString& value1);
// The entries of a list but the one at nSkip (-1: all of them).
void ExchEntriesExcept(const CStringArray& entries, int nSkip, CStringArray& out);

// Which entry of a combo a stored text selects: the entry equal to it (case
// matters); for the line list an empty text or none equal selects the first
// entry; in a value list a text no entry holds is typed (bType) and an
// empty one selects the first entry. nSelect -1: nothing selected.
struct ExchComboChoice {
    int nSelect = -1;
    bool bType = false;
};
ExchComboChoice ExchChooseComboText(const CStringArray& entries, const CString& text, bool bLineList);

// yyyymmdd of the same day and month a year earlier (29 February becomes
// the 28th in a common year).
int32_t ExchYearBefore(int32_t nDate) noexcept;
// Whether a yyyymmdd names a day of the calendar.
bool ExchIsCalendarDate(int32_t nDate) noexcept;
// Whole days from start to end (negative when end comes first); 0 when
// either is not a calendar date.
int32_t ExchDaysBetween(int32_t nStart, int32_t nEnd) noexcept;

// What the buy page's controls hold when it is left.
struct ExchBuyPageInput {
    int32_t nStartDate = 0;  // yyyymmdd
    int32_t nEndDate = 0;
    bool bExcludeForcedClose = false;
    bool bIgnoreRepeats = false;
    CString ignoreBars;      // edit 1840
    CString step;            // edit 1841
    CString amount;          // edit 1834
    int nMoneyMode = -1;     // selections; -1 none
    int nRepeatMode = -1;
    int nOperator = -1;
    CString line, value1, value2;
    int nFormulaType = 0;    // the engine's formula; 0 none
};
// Stores the controls into the block and the test dates into ExchStartDate
// and ExchEndDate, in the page's order; stops at the first failed check
// with its message (null: all stored). A list without a selection keeps the
// block's code.
const char* ExchSaveBuyPage(const ExchBuyPageInput& in, CExchMoneyRule& block);
// The stored operator for a formula type: 9 trading system, 10 coloured
// K-line, 8 condition selection, else the selected comparison.
int ExchBuyOperatorForType(int nFormulaType, int nSelected) noexcept;

// --- market-model page ---

// Request 67's group record: the host answers the stocks of the groups.
#pragma pack(push, 1)
struct ExchTestGroup {
    CString name;
    int32_t value;
};
#pragma pack(pop)
static_assert(sizeof(ExchTestGroup) == 8, "test group is 8 bytes");

// "Compile Data" 67: lParam a CPtrArray of ExchTestGroup*; the answer a
// CPtrArray of the host's CStockInfo* that stays the host's (0: none).
// Appends every stock of the answer the list does not hold yet (the same
// record) and returns how many were appended; null entries are passed over.
int ExchMergeTestStocks(CPtrArray& stocks, const CPtrArray* pAnswer);
// The index of a listed stock with the same 6-character code (the market
// word is not compared); -1 when none. Null entries are passed over.
INT_PTR ExchFindStockCode(const CPtrArray& stocks, const CStockInfo& stock);
// "已包含股票" + code + ".".
CString ExchAlreadyListedText(const CStockInfo& stock);
// The row of the list view: the code and the name's first 8 bytes (a
// double-byte character that does not fit is left out).
CString ExchStockCodeCell(const CStockInfo& stock);
CString ExchStockNameCell(const CStockInfo& stock);
// The row selected after row nRemoved went, with nLeft rows left: the same
// position, the last row when it was the last; -1 when none is left.
int ExchRowAfterRemove(int nRemoved, int nLeft) noexcept;
// Caption of 1372.
const char* ExchCapitalCaption(bool bWholeMarket) noexcept;

struct ExchModelPageInput {
    const CPtrArray* pStocks = nullptr;  // the page's list
    bool bSingleStock = true;
    bool bBuyAll = true;
    CString maxHeld, maxBuyPerBar, capital;
    bool bHasFeeRate = false;
    CString feeRate;
};
// Stores the controls into the block (the order fields stay), the fee rate
// into ExchFeeRate, then the block's list from the page's list with the
// host's answer to 67 merged (pAnswer null: nothing merged); "股票不能为空"
// when the list is then empty, else null.
const char* ExchSaveModelPage(const ExchModelPageInput& in, CExchTestRange& block, const CPtrArray* pAnswer);

// Texts as the pages' edits read them: leading blanks, an optional sign,
// digits (and for a number a fraction and exponent); anything else ends it,
// no digits give 0. Values outside the type saturate.
int ExchTextToInt(const CString& text) noexcept;
double ExchTextToNumber(const CString& text) noexcept;
