/*
 * Decides whether a stock meets a selection condition at one bar. Check turns the request's end
 * date into a bar index, then tests either a single line condition or a union, in which every
 * non-empty group must hold; both routes end in CheckLine. CheckLine compares a field of the stock
 * directly, or takes formula output from LinesOf, which has CalcLines compute whole series and
 * keeps them while the same stock is checked. Missing values travel as kNoValue, and a tested
 * value or operand that is missing makes the condition false.
 */
#include "host/select/ConditionCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "formula/CalcContext.h"
#include "formula/Condition.h"
#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/OutputLine.h"
#include "formula/SeriesValue.h"
#include "formula/Values.h"
#include "framework/core/Exceptions.h"
#include "screening/UnionCondition.h"

namespace {

constexpr double kNoValue = static_cast<double>(kNoDataMarker);
// The difference must be below this: 10.00005 equals 10, 10.0002 does not.
constexpr double kEqualTolerance = 0.0001;

bool HasValue(double d) { return d != kNoValue && !std::isnan(d); }

// A formula value of a map, told apart by its flag word (the class records
// of another program's objects are not this program's).
CValue* FormulaValueOf(CObject* pObject)
{
    auto* pValue = static_cast<CValue*>(pObject);
    if (!pValue)
        return nullptr;
    const DWORD dwFlags = pValue->GetFlags();
    return (dwFlags & kValueFormula) && !(dwFlags & kValueCondition) ? pValue : nullptr;
}

// A number operand, or false for a text that is not one.
bool ParseNumber(const CString& text, double& rValue)
{
    // Blanks after the number are allowed, other trailing text is not: "12.5 " gives 12.5, while
    // "5MA" fails and OperandAt then tries it as a line name. rValue may be overwritten even on
    // failure.
    const char* psz = text.GetString();
    if (!*psz)
        return false;
    char* pEnd = nullptr;
    rValue = std::strtod(psz, &pEnd);
    while (pEnd && (*pEnd == ' ' || *pEnd == '\t'))
        ++pEnd;
    return pEnd && *pEnd == '\0';
}

// Finds a line by name, the first one winning among equals. Only the wanted name is trimmed and
// upper-cased; stored names are compared as they are. The result points into the set and lives no
// longer than it.
const FormulaLineValues* FindLine(const FormulaLineSet& lines, const CString& name)
{
    CString key(name);
    key.Trim();
    key.MakeUpper();
    if (key.IsEmpty()) {
        // The last drawn line, else the last line.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->drawn)
                return &*it;
        return lines.empty() ? nullptr : &lines.back();
    }
    for (const FormulaLineValues& l : lines)
        if (!l.name.empty() && key == l.name.c_str())
            return &l;
    return nullptr;
}

// An index outside the series reads as no value, so callers may ask for the bar before the first
// one.
double ValueAt(const FormulaLineValues& line, int i)
{
    return i >= 0 && i < static_cast<int>(line.values.size()) ? line.values[static_cast<size_t>(i)] : kNoValue;
}

// An operand: a number, or the value of another output line at a bar.
bool OperandAt(const FormulaLineSet& lines, const CString& text, int i, double& rValue)
{
    if (ParseNumber(text, rValue))
        return true;
    CString name(text);
    name.Trim();
    // An empty name must stop here, since FindLine would answer it with the last drawn line.
    if (name.IsEmpty())
        return false;
    const FormulaLineValues* pLine = FindLine(lines, name);
    if (!pLine)
        return false;
    rValue = ValueAt(*pLine, i);
    return HasValue(rValue);
}

// The comparison of x with the first operand (and the second for 介于) at
// one bar; the crossings also read the bar before.
bool Compare(BYTE nOperator, double x, double xBefore, double y1, double y1Before, double y2)
{
    switch (nOperator) {
    case kCompareGreater:
        return x > y1;
    case kCompareLess:
        return x < y1;
    case kCompareEqual:
        return std::fabs(x - y1) < kEqualTolerance;
    case kCompareBetween:
        // The two bounds may come in either order and both are included: with 10 and 5, the values
        // 5, 7 and 10 hold.
        return x >= std::min(y1, y2) && x <= std::max(y1, y2);
    case kCompareCrossUp:
        // Touching counts as not yet crossed: against a steady 10, going from 10 to 11 crosses up,
        // while going from 9 to 10 does not.
        return HasValue(xBefore) && HasValue(y1Before) && xBefore <= y1Before && x > y1;
    case kCompareBreakDown:
        return HasValue(xBefore) && HasValue(y1Before) && xBefore >= y1Before && x < y1;
    default:
        return false;
    }
}

bool IsDayPeriod(int nPeriod) { return (nPeriod >= kPeriodFirst && nPeriod <= kPeriodLast) || nPeriod == 64; }

// Clears the values' calculation caches, which point into lines about to go.
void ForgetLines(const std::vector<CValue*>& values)
{
    for (CValue* p : values)
        static_cast<CExpValue*>(p)->GetCalcCache()->Clear();
}

}  // namespace

// --- CMapFormulaLines -------------------------------------------------------------------

bool CMapFormulaLines::CalcLines(int32_t nType, const CString& formulaName, const SelectionStock& stock,
                                 FormulaLineSet& lines)
{
    // Emptied first, so that every failure leaves the caller an empty set.
    lines.clear();
    CObject* pObject = nullptr;
    if (!m_pMap || !m_pMap->LookupFormula(formulaName, nType, pObject))
        return false;
    CValue* pValue = FormulaValueOf(pObject);
    auto* pFormula = pValue ? static_cast<CExpression*>(pValue->GetExpression()) : nullptr;
    if (!pFormula)
        return false;
    // A formula with no variables yet is parsed on demand; the map is fetched again below because
    // parsing may have supplied it.
    if (!pFormula->GetVariableMap() || pFormula->GetVariableMap()->GetOrderCount() == 0)
        pValue->Parse();
    const CExprNameMap* pVariables = pFormula->GetVariableMap();
    const int n = static_cast<int>(stock.bars.size());
    if (!pVariables || n == 0)
        return false;

    CZRDataSource source(nullptr, kSourceDayBars);
    source.SetBars(stock.bars.data(), n, 1.0, 1.0, 0, CSelectionMarket::kPriceUnit, 0);
    std::vector<CValue*> values;
    // Each line writes into a buffer of this program's own: the allocator
    // pair of the formula code may be another program's.
    struct Output {
        OutputLine line;
        std::unique_ptr<SeriesValue[]> buffer;
        ~Output()
        {
            // This runs before the members are destroyed, so the line never reaches its own
            // destructor holding a buffer it does not own; the buffer is released once, by its
            // unique_ptr.
            line.data = nullptr;
            line.count = 0;
        }
    };
    // Held by pointer so that a line's address stays fixed while the vector grows; the calculation
    // caches point at these lines.
    std::vector<std::unique_ptr<Output>> outputs;
    try {
        for (INT_PTR i = 0; i < pVariables->GetOrderCount(); ++i) {
            auto* pLine = static_cast<CValue*>(pVariables->GetOrderAt(i));
            if (!pLine || (pLine->GetFlags() & (kValueNumeric | kValueFunction | kValueCondition)))
                continue;
            const CString name = pVariables->FindName(pLine);
            CObject* pStored = nullptr;
            // A value whose name leads to another object in the map is passed over, so a replaced
            // definition gives no line of its own.
            if (!pVariables->Lookup(name, pStored) || pStored != pLine)
                continue;
            // A line of its own, sized to the bars, so that a single number
            // fills it too; in definition order, since a later line reads
            // the results of those before.
            auto output = std::make_unique<Output>();
            output->buffer.reset(new SeriesValue[static_cast<size_t>(n)]);
            output->line.data = output->buffer.get();
            output->line.count = n;
            output->line.dataSource = &source;
            // Listed before the calculation, so that its cache is cleared even if Calc throws.
            values.push_back(pLine);
            OutputLine* p = &output->line;
            static_cast<CExpValue*>(pLine)->GetCalcCache()->Clear();
            // Calc receives the address of the pointer and may redirect it, so the results are
            // read through p, not through output.
            pLine->Calc(&p, 0, n, nullptr);
            FormulaLineValues l;
            // An unnamed line gets an empty name, which FindLine reaches only when it is asked for
            // no particular line.
            l.name = (pLine->GetFlags() & kValueUnnamed) ? std::string() : std::string(name.GetString());
            l.drawn = (pLine->GetFlags() & kValueDrawn) != 0;
            // Bars that the result does not cover stay without a value: with 250 bars and a count
            // of 240, indexes 240 to 249 are missing.
            l.values.resize(static_cast<size_t>(n), kNoValue);
            for (int j = 0; j < n && j < p->count; ++j)
                l.values[static_cast<size_t>(j)] = p->data[j].value;
            lines.push_back(std::move(l));
            outputs.push_back(std::move(output));
        }
    } catch (CException* e) {
        e->Delete();
        // One failing line discards the finished ones too, so a formula gives all its lines or
        // none.
        lines.clear();
    } catch (...) {
        lines.clear();
    }
    // Must run while outputs and source still exist, after success and failure alike; otherwise
    // the formula's values would keep pointers to dead locals.
    ForgetLines(values);
    return !lines.empty();
}

// --- CConditionCheck --------------------------------------------------------------------

int CConditionCheck::EndBar(const SelectionStock& stock, int32_t nEndDate)
{
    const auto& bars = stock.bars;
    if (bars.empty())
        return -1;
    // Without an end date the last bar is tested.
    if (nEndDate <= 0)
        return static_cast<int>(bars.size()) - 1;
    // Needs bars in ascending date order. With bars on 20230301, 20230302 and 20230306 and the end
    // date 20230304, the search stops at index 2 and the answer is 1. An end date before the first
    // bar gives -1, which the checks refuse.
    const auto it = std::upper_bound(bars.begin(), bars.end(), nEndDate,
                                     [](int32_t d, const BarRecord& b) { return d < b.date; });
    return static_cast<int>(it - bars.begin()) - 1;
}

const FormulaLineSet* CConditionCheck::LinesOf(const CLineCondition& line, const SelectionStock& stock)
{
    // The cache is tied to the stock's address, so its bars must not change between checks of the
    // same object. Moving to another stock invalidates the line sets returned earlier.
    if (m_pCachedStock != &stock) {
        m_cache.clear();
        m_pCachedStock = &stock;
    }
    const CString name = line.m_strFormula.Get();
    const std::string key = std::string(MakeFormulaKey(line.m_nType, name).GetString());
    auto it = m_cache.find(key);
    if (it == m_cache.end()) {
        auto lines = std::make_unique<FormulaLineSet>();
        // A failure is stored as null, so the formula is not calculated again for the stock's
        // other bars or conditions.
        if (!m_source.CalcLines(line.m_nType, name, stock, *lines))
            lines.reset();
        it = m_cache.emplace(key, std::move(lines)).first;
    }
    return it->second.get();
}

bool CConditionCheck::CheckLine(const CLineCondition& line, const SelectionStock& stock, int nEndBar)
{
    if (nEndBar < 0)
        return false;
    const BYTE nOperator = line.m_compare.m_nOperator;
    if (line.m_nType == kConditionTypeField) {
        const CString idText = line.m_strLine.Get();
        // For a field condition the line text holds the field's id in decimal.
        const auto it = stock.fields.find(static_cast<int>(std::strtol(idText.GetString(), nullptr, 10)));
        double y1 = 0, y2 = 0;
        if (it == stock.fields.end() || nOperator > kCompareBetween ||
            !ParseNumber(line.m_compare.m_strValue1.Get(), y1))
            return false;
        if (nOperator == kCompareBetween && !ParseNumber(line.m_compare.m_strValue2.Get(), y2))
            return false;
        // A field has one value and no bar before it, so both earlier values are passed as missing
        // and a crossing cannot hold.
        return Compare(nOperator, it->second, kNoValue, y1, kNoValue, y2);
    }
    if (line.m_nType != 1 && line.m_nType != 2 && line.m_nType != 4 && line.m_nType != 8)
        return false;
    // The lines are calculated over day bars and the period is not passed on, so other periods are
    // refused.
    if (!IsDayPeriod(line.m_nPeriod))
        return false;
    const FormulaLineSet* pLines = LinesOf(line, stock);
    if (!pLines)
        return false;
    // Only type 1 names the line it tests; the other types take the last drawn line, or the last
    // line when none is drawn.
    const FormulaLineValues* pTested = FindLine(*pLines, line.m_nType == 1 ? line.m_strLine.Get() : CString());
    if (!pTested)
        return false;
    const double x = ValueAt(*pTested, nEndBar);
    if (!HasValue(x))
        return false;
    // For types 2, 4 and 8 the output is itself the signal: a non-zero value holds, and the
    // operator and operands are ignored.
    if (line.m_nType != 1)
        return x != 0.0;
    double y1 = 0, y1Before = kNoValue, y2 = 0;
    if (!OperandAt(*pLines, line.m_compare.m_strValue1.Get(), nEndBar, y1))
        return false;
    if (nOperator == kCompareBetween && !OperandAt(*pLines, line.m_compare.m_strValue2.Get(), nEndBar, y2))
        return false;
    const double xBefore = ValueAt(*pTested, nEndBar - 1);
    if ((nOperator == kCompareCrossUp || nOperator == kCompareBreakDown) &&
        !OperandAt(*pLines, line.m_compare.m_strValue1.Get(), nEndBar - 1, y1Before))
        y1Before = kNoValue;
    return Compare(nOperator, x, xBefore, y1, y1Before, y2);
}

bool CConditionCheck::CheckUnion(const CUnionCondition& condition, const SelectionStock& stock, int nEndBar)
{
    if (nEndBar < 0)
        return false;
    // Stays false when there are no groups or only empty ones, so such a union selects nothing.
    bool bAnyGroup = false;
    for (INT_PTR i = 0; i < condition.GetCount(); ++i) {
        const CConditionGroup* pGroup = condition.GetAt(i);
        if (!pGroup || pGroup->GetCount() == 0)
            continue;
        bAnyGroup = true;
        const bool bAllOf = pGroup->m_bAnyOf == kGroupAllOf;
        // Tests the group at a single bar, stopping at the first line that settles it. A null line
        // counts as not holding.
        auto holdsAt = [&](int nBar) {
            for (INT_PTR j = 0; j < pGroup->GetCount(); ++j) {
                const CLineCondition* pLine = pGroup->GetAt(j);
                const bool bHolds = pLine && CheckLine(*pLine, stock, nBar);
                if (bHolds && !bAllOf)
                    return true;
                if (!bHolds && bAllOf)
                    return false;
            }
            return bAllOf;
        };
        bool bHolds = false;
        if (GroupHasWindow(*pGroup)) {
            // The window counts bars back from the end bar, with its limits in either order: days
            // 5 and 2 at end bar 100 try bars 98 down to 95. The group's lines must meet its rule
            // together on one of those bars. The search stops at the first bar of the series.
            const int nFrom = std::max(0, static_cast<int>(std::min(pGroup->m_nFirstDay, pGroup->m_nSecondDay)));
            const int nTo = std::max(pGroup->m_nFirstDay, pGroup->m_nSecondDay);
            for (int k = nFrom; k <= nTo && !bHolds && nEndBar - k >= 0; ++k)
                bHolds = holdsAt(nEndBar - k);
        } else {
            bHolds = holdsAt(nEndBar);
        }
        if (!bHolds)
            return false;
    }
    return bAnyGroup;
}

bool CConditionCheck::Check(const CalcRequest& request, const SelectionStock& stock)
{
    const int nEndBar = EndBar(stock, request.endDate);
    // An alarm task names its kind by the condition it carries.
    if ((request.flags & CALC_UNION_CONDITION) || !request.lineCondition)
        return request.unionCondition && CheckUnion(*request.unionCondition, stock, nEndBar);
    return request.lineCondition && CheckLine(*request.lineCondition, stock, nEndBar);
}
