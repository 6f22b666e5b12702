// How the sample host decides whether a stock meets the condition of a
// selection or alarm request, over the stock's daily bars.
//
// - A line condition of a formula (types 1, 2, 4, 8) is calculated through
//   the formula's values in the host's expression map (found by its key);
//   periods 1 to 9 and 64 are taken on the day bars, any other period meets
//   nothing. Type 1: the named output line (empty: the last drawn one) on
//   the end bar against numbers or other output lines: 大于, 小于, 等于
//   (|x - y| < 0.0001), 介于 (both bounds included), 上穿 (the bar before
//   on or below, this one above), 下破 (on or above, then below). Types 2, 4
//   and 8: the last drawn line is not 0 on the end bar.
// - Type 18: a data field of the stock against a number (the first four
//   operators).
// - A combined condition: every group that holds a line condition holds,
//   all of its conditions or one of them by the group's all-of flag; a
//   group with a day window holds when it holds on any bar from its
//   from-day to its to-day before the end bar. A combined condition
//   without such a group meets nothing.
//
// The end bar is the last bar on or before the request's end date (0: the
// last bar).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/select/SelectionMarket.h"
#include "shell/base/HostLink.h"

class CExprNameMap;
class CLineCondition;
class CUnionCondition;

// One calculated output line, aligned to the stock's bars (the no-data
// marker where it has no value).
struct FormulaLineValues {
    std::string name;  // upper-cased; empty for the unnamed line
    bool drawn = false;
    std::vector<double> values;
};
using FormulaLineSet = std::vector<FormulaLineValues>;

// Calculates a formula's output lines over a stock's bars.
class CFormulaLineSource {
public:
    virtual ~CFormulaLineSource() = default;
    // False when the formula is unknown or cannot be calculated.
    virtual bool CalcLines(int32_t nType, const CString& formulaName, const SelectionStock& stock,
                           FormulaLineSet& lines) = 0;
};

// The lines through the formula values of an expression map. The values
// may be another program's objects (the module's): they are told apart by
// their flag words and reached through their virtual operations only, and
// the bars go to them in a data source carried by the output line.
class CMapFormulaLines : public CFormulaLineSource {
public:
    explicit CMapFormulaLines(CExprNameMap* pMap) : m_pMap(pMap) {}
    bool CalcLines(int32_t nType, const CString& formulaName, const SelectionStock& stock,
                   FormulaLineSet& lines) override;

private:
    CExprNameMap* m_pMap;
};

class CConditionCheck {
public:
    explicit CConditionCheck(CFormulaLineSource& source) : m_source(source) {}

    // The request's condition (0x200: the combined one, else the line
    // condition) on one stock; false for a request without it.
    bool Check(const CalcRequest& request, const SelectionStock& stock);
    bool CheckLine(const CLineCondition& line, const SelectionStock& stock, int nEndBar);
    bool CheckUnion(const CUnionCondition& condition, const SelectionStock& stock, int nEndBar);

    // The index of the last bar on or before the date (0: the last bar);
    // -1 when there is none.
    static int EndBar(const SelectionStock& stock, int32_t nEndDate);

private:
    const FormulaLineSet* LinesOf(const CLineCondition& line, const SelectionStock& stock);

    CFormulaLineSource& m_source;
    // Lines calculated for the current stock, by formula key.
    const SelectionStock* m_pCachedStock = nullptr;
    std::map<std::string, std::unique_ptr<FormulaLineSet>> m_cache;
};
