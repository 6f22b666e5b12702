// The record condition filter: tests a line condition (a formula, up to
// three of its output lines, a comparison and value texts) against a range
// of bars and collects the bars where it holds.
//
// A filter state is made per condition; RunRecordFilter calculates its
// lines over a range, and TestRecordFilter applies one of the eleven tests
// by comparison index. The filter's settings are module-wide: the formula
// map its lines are looked up in, the data source whose dates label the
// hits, and whether every bar of the range is tested or only the last one.
// Until a formula map is set no line is found and the filter finds
// nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "formula/OutputLine.h"
#include "framework/core/CString.h"

class CExprNameMap;
class CValue;
class CZRDataSource;

// The condition kind of a plain number comparison of the two value texts.
constexpr int32_t kFilterNumberKind = 18;
// The number of tests, indexed by the comparison operator.
constexpr int kRecordFilterTestCount = 11;

// What the tests read of a condition.
struct FilterCondition {
    CString formula;                // the formula's name
    int32_t kind = 0;               // kFilterNumberKind: compare the value texts only
    CString firstLine = "ENTERLONG";
    CString secondLine = "EXITLONG";  // also a number for the between test and kind 18
    CString value;                  // a decimal number compared with
};

// One bar where a condition held: the date of the bar (no-data without a
// date source) and its index.
struct FilterHit {
    double value;
    int32_t bar;
};

class CRecordFilterState {
public:
    explicit CRecordFilterState(const FilterCondition& condition);
    ~CRecordFilterState();
    CRecordFilterState(const CRecordFilterState&) = delete;
    CRecordFilterState& operator=(const CRecordFilterState&) = delete;

    const FilterCondition& Condition() const noexcept { return m_condition; }
    // The result of line k (0 first, 1 second, 2 the value text taken as a
    // line name); empty until calculated or when the line was not found.
    const OutputLine& Line(int k) const noexcept { return m_lines[k]; }
    bool HasLine(int k) const noexcept { return k >= 0 && k < 3 && m_pValues[k] != nullptr; }
    const std::vector<FilterHit>& Hits() const noexcept { return m_hits; }
    void AddHit(double value, int32_t bar) { m_hits.push_back({value, bar}); }

private:
    friend int RunRecordFilter(CRecordFilterState& state, int nStart, int nEnd);
    void Prepare();

    FilterCondition m_condition;
    OutputLine m_lines[3];
    CValue* m_pValues[3] = {nullptr, nullptr, nullptr};  // borrowed from the formula map
    bool m_bPrepared = false;
    std::vector<FilterHit> m_hits;
};

// Calculates the state's lines over the bars nStart to nEnd - 1 (looking
// the lines up on the first call: formula name + "." + line name, or the
// formula name alone for a line named "NONE"). -1 without a first line;
// otherwise nEnd - 1 (-1 for an empty range).
int RunRecordFilter(CRecordFilterState& state, int nStart, int nEnd);

// Test nIndex (the comparison operator) on the calculated lines: the number
// of hits with the all-bars switch, else 1 or 0 for the last bar. 0 for an
// index outside the table and whenever the test fails on the way.
int TestRecordFilter(int nIndex, CRecordFilterState& state);

// The filter's module-wide settings (none by default).
void SetRecordFilterFormulaMap(CExprNameMap* pMap) noexcept;
void SetRecordFilterDateSource(CZRDataSource* pSource) noexcept;
void SetRecordFilterAllBars(bool bAllBars) noexcept;
