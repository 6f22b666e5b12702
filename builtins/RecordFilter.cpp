/*
 * Evaluates a line condition in two steps: the run step finds the condition's values in the
 * formula map and calculates them into the state, then the test step picks a test from a table by
 * index and reads those lines. Tests on lines hand a per-bar hit count to one shared walk, which
 * chooses the bars and records the hits. The map, the date source and the all-bars switch are
 * globals shared by all states, so they must be set before the step that reads them. Both steps
 * turn exceptions into plain failure results.
 */
#include "builtins/RecordFilter.h"

#include <cstdlib>

#include "builtins/DataSource.h"
#include "formula/Evaluator.h"
#include "formula/ExprNameMap.h"
#include "formula/Values.h"
#include "framework/core/Exceptions.h"

namespace {

CExprNameMap* g_pFormulaMap = nullptr;
CZRDataSource* g_pDateSource = nullptr;
bool g_bAllBars = false;

const char kNoLine[] = "NONE";

double NumberOf(const CString& text)
{
    // Text that does not begin with a number gives 0, and whatever follows a leading number is
    // ignored: "12.5x" reads as 12.5.
    return std::strtod(text.GetString(), nullptr);
}

double At(const OutputLine& line, int i)
{
    // An absent line or an index outside it reads as no-data, so the tests can combine lines of
    // different lengths without bounds checks of their own.
    return (line.data && i >= 0 && i < line.count) ? line.data[i].value : kNoData;
}

bool HasDates()
{
    return g_pDateSource && g_pDateSource->GetSeries(kSeriesDate);
}

double DateAt(int i)
{
    if (!g_pDateSource)
        return kNoData;
    const SeriesValue* pDates = g_pDateSource->GetSeries(kSeriesDate);
    return (pDates && i >= 0 && i < g_pDateSource->GetSeriesCount(kSeriesDate)) ? pDates[i].value : kNoData;
}

bool Holds(double v)
{
    return !IsNoData(v) && v != 0.0;
}

// What the first line is compared with at bar i: the second line when the
// condition has one, else the value.
double OtherAt(const CRecordFilterState& s, int i)
{
    return s.HasLine(1) ? At(s.Line(1), i) : NumberOf(s.Condition().value);
}

// The bars of a test: with the all-bars switch every bar from nFirst, each
// hit recorded with its date; otherwise the last bar alone (1 or 0).
// hits (i) gives the hits of bar i.
template <typename Hits>
int Walk(CRecordFilterState& s, int nFirst, Hits hits)
{
    const int n = s.Line(0).count;
    if (n <= 0)
        return 0;
    // Last-bar mode records no hit and reduces a positive count to 1. nFirst still applies, so a
    // line of one bar cannot cross.
    if (!g_bAllBars)
        return (n - 1 >= nFirst && hits(n - 1) > 0) ? 1 : 0;
    int total = 0;
    for (int i = nFirst; i < n; ++i) {
        // A bar is appended once per hit, after any hits the state already holds.
        for (int h = hits(i); h > 0; --h, ++total)
            s.AddHit(DateAt(i), i);
    }
    return total;
}

// A comparison of the first line with the second line or the value, on
// bars where neither lacks a value.
template <typename Compare>
int CompareTest(CRecordFilterState& s, Compare compare)
{
    return Walk(s, 0, [&](int i) {
        const double a = At(s.Line(0), i);
        const double b = OtherAt(s, i);
        return (!IsNoData(a) && !IsNoData(b) && compare(a, b)) ? 1 : 0;
    });
}

// A crossing: below (bUp) or above on the bar before, the other side on
// the bar itself.
int CrossTest(CRecordFilterState& s, bool bUp)
{
    // Starts at bar 1 because the bar before is read. Both comparisons are strict: against 10, the
    // values 9 then 11 cross up, but 10 then 11 do not.
    return Walk(s, 1, [&](int i) {
        const double a0 = At(s.Line(0), i - 1), b0 = OtherAt(s, i - 1);
        const double a1 = At(s.Line(0), i), b1 = OtherAt(s, i);
        if (IsNoData(a0) || IsNoData(b0) || IsNoData(a1) || IsNoData(b1))
            return 0;
        return (bUp ? (a0 < b0 && a1 > b1) : (a0 > b0 && a1 < b1)) ? 1 : 0;
    });
}

int Greater(CRecordFilterState& s)
{
    if (s.Condition().kind == kFilterNumberKind) {
        // This kind reads no line: second text 5 and value 8 give 1. Date and bar are both -1
        // because the hit belongs to no bar, and it is recorded in either mode.
        if (NumberOf(s.Condition().secondLine) < NumberOf(s.Condition().value)) {
            s.AddHit(-1, -1);
            return 1;
        }
        return 0;
    }
    return CompareTest(s, [](double a, double b) { return a > b; });
}

int Less(CRecordFilterState& s)
{
    return CompareTest(s, [](double a, double b) { return a < b; });
}

int Equal(CRecordFilterState& s)
{
    return CompareTest(s, [](double a, double b) { return a == b; });
}

// Between the numbers of the second text and the value, either order,
// bounds included.
int Between(CRecordFilterState& s)
{
    double lo = NumberOf(s.Condition().secondLine), hi = NumberOf(s.Condition().value);
    // The window bounds may come reversed: texts 20 and 10 become the range 10 to 20.
    if (lo > hi)
        std::swap(lo, hi);
    return Walk(s, 0, [&](int i) {
        const double a = At(s.Line(0), i);
        return (!IsNoData(a) && a >= lo && a <= hi) ? 1 : 0;
    });
}

int CrossUp(CRecordFilterState& s)
{
    return CrossTest(s, true);
}

int CrossDown(CRecordFilterState& s)
{
    return CrossTest(s, false);
}

int Never(CRecordFilterState&)
{
    return 0;
}

int Condition(CRecordFilterState& s)
{
    if (s.Condition().kind == kFilterNumberKind)
        return 0;
    return Walk(s, 0, [&](int i) { return Holds(At(s.Line(0), i)) ? 1 : 0; });
}

int Signals(CRecordFilterState& s)
{
    if (s.Condition().kind == kFilterNumberKind)
        return 0;
    // Both lines holding on one bar make two hits with the all-bars switch, but still 1 in
    // last-bar mode.
    return Walk(s, 0, [&](int i) { return (Holds(At(s.Line(0), i)) ? 1 : 0) + (Holds(At(s.Line(1), i)) ? 1 : 0); });
}

int DatedCondition(CRecordFilterState& s)
{
    const int hits = Condition(s);
    // Without a date series a last-bar hit is dropped, while all-bars hits stay and carry no-data
    // as their date.
    return (g_bAllBars || HasDates()) ? hits : 0;
}

// The position is the comparison index, so the order must not change: 3 is Between and 10 is
// DatedCondition. The two Never entries fill 6 and 7.
int (*const kTests[kRecordFilterTestCount])(CRecordFilterState&) = {
    Greater, Less, Equal, Between, CrossUp, CrossDown, Never, Never, Condition, Signals, DatedCondition,
};

}  // namespace

CRecordFilterState::CRecordFilterState(const FilterCondition& condition) : m_condition(condition) {}

CRecordFilterState::~CRecordFilterState() = default;

void CRecordFilterState::Prepare()
{
    // Set before the map is checked, so the lookup happens once per state; a map installed
    // afterwards is not consulted for it.
    m_bPrepared = true;
    if (!g_pFormulaMap)
        return;
    const CString names[3] = {m_condition.firstLine, m_condition.secondLine, m_condition.value};
    for (int k = 0; k < 3; ++k) {
        // For formula "MA", the line "NONE" gives the key "MA" and "EXITLONG" gives "MA.EXITLONG".
        const CString key = names[k] == kNoLine ? m_condition.formula : m_condition.formula + "." + names[k];
        CObject* p = nullptr;
        // An entry of another class downcasts to null and so counts as a line not found.
        if (g_pFormulaMap->Lookup(key, p) && p)
            m_pValues[k] = DYNAMIC_DOWNCAST(CValue, p);
    }
}

int RunRecordFilter(CRecordFilterState& state, int nStart, int nEnd)
{
    try {
        if (!state.m_bPrepared)
            state.Prepare();
        if (!state.m_pValues[0])
            return -1;
        for (int k = 0; k < 3; ++k) {
            // Released even for a line that was not found, so no result of an earlier range
            // remains.
            state.m_lines[k].ReleaseData();
            OutputLine* pLine = &state.m_lines[k];
            if (state.m_pValues[k])
                state.m_pValues[k]->Calc(&pLine, nStart, nEnd, nullptr);
        }
    } catch (CException* e) {
        e->Delete();
        return -1;
    } catch (...) {
        return -1;
    }
    return nEnd > nStart ? nEnd - 1 : -1;
}

int TestRecordFilter(int nIndex, CRecordFilterState& state)
{
    if (nIndex < 0 || nIndex >= kRecordFilterTestCount)
        return 0;
    try {
        return kTests[nIndex](state);
    } catch (CException* e) {
        e->Delete();
        return 0;
    } catch (...) {
        return 0;
    }
}

void SetRecordFilterFormulaMap(CExprNameMap* pMap) noexcept
{
    g_pFormulaMap = pMap;
}

void SetRecordFilterDateSource(CZRDataSource* pSource) noexcept
{
    g_pDateSource = pSource;
}

void SetRecordFilterAllBars(bool bAllBars) noexcept
{
    g_bAllBars = bAllBars;
}
