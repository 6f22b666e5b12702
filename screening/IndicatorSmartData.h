// The indicator selection and the intelligent selection without windows.
//
// Indicator selection: the request flags of a run, the line condition taken
// from the controls, the text of the history period and stock range, the
// counts of the host's progress record.
//
// Intelligent selection: the groups of "IntelligentGroup.ini" (a section
// each, whose keys name condition-selection formulas), the batch's combined
// condition and request, and the stocks of an item listed as keys of its
// section in "IntelligentSelect.ini" (first character the market word, the
// last six the code).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "builtins/StockInfo.h"
#include "formula/Condition.h"
#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "shell/base/HostLink.h"

// --- indicator selection ------------------------------------------------------------------

extern const char* const kNoConditionText;  // "请输入选股条件再执行,谢谢！"

// The flags of a run: the exact ex-rights, line condition and sort bits
// cleared, the combined-condition bit set; then the line condition's bit
// when it applies and the ex-rights bit when checked.
uint16_t IndicatorRunFlags(uint16_t nFlags, bool bLineCondition, bool bExactExRights) noexcept;

// The controls' part of a line condition: the output line ("第1条指标线"
// becomes empty); for types 2 and 8 no line and no operands, otherwise the
// operator index (none: 255) and both operand texts.
void TakeIndicatorControls(CLineCondition& line, const CString& lineText, int nOperator, const CString& operand1,
                           const CString& operand2);

// The text under the range button: the history period ("不使用历史时段选股!"
// without one; with one its end date, and its start date or "所有 交易日"),
// then a line of the range names joined by "," ("上海Ａ股,深圳Ａ股" for an
// empty range).
CString FormatIndicatorRangeText(const CalcRequest& request, const CPtrArray& rangeItems);

// The host's progress record of an indicator run: the selected count at
// byte 16 and the stock count at byte 24.
int32_t ProgressSelectedCount(const void* pRecord) noexcept;
int32_t ProgressStockCount(const void* pRecord) noexcept;

// --- intelligent selection ----------------------------------------------------------------

extern const char* const kSmartGroupFile;   // "IntelligentGroup.ini"
extern const char* const kSmartSelectFile;  // "IntelligentSelect.ini"
extern const char* const kBatchGroupName;   // "批量选股"
extern const char* const kSmartCountFormat; // "共选中%d支股票！"

// Makes an empty file where none exists (nothing else is touched).
void EnsureSettingFile(const CString& path);
// The section names of a profile file in file order; none for a missing or
// empty file.
void ReadIniSectionNames(const CString& path, CStringArray& names);

// The StockCode of a stock key: its first character (sign-extended) as the
// market word, its last six characters as the code; a shorter key gives a
// shorter code, zero-padded. False for an empty key.
bool SmartStockKey(const CString& key, StockCode& code);

// Appends the batch's group to the combined condition: "批量选股", any of,
// with a type-2 line condition (operator 8) for every item of the named
// groups of the group file, trimmed, blank ones left out. Returns the group.
CConditionGroup* AppendBatchGroup(CUnionCondition& condition, const CStringArray& groupNames,
                                  const CString& groupFile);
// The batch request: flags 0x8000 only, the combined condition, today as
// the end date, everything else 0.
void FillBatchRequest(CalcRequest& request, CUnionCondition* pCondition, int32_t nToday) noexcept;

// The host records of an item's stocks, in key order; keys the lookup does
// not know are left out.
using SmartLookup = std::function<const CStockInfo*(const StockCode& key)>;
std::vector<const CStockInfo*> CollectItemStocks(const CString& selectFile, const CString& item,
                                                 const SmartLookup& lookup);
