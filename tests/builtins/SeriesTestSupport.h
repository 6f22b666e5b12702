// Helpers of the series built-in tests: the registered table with its
// market fields replaced by fixture series, a data source with the
// fixture's bar count, and shortcuts to calculate one line or one call per
// bar.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "builtins/BuiltinTable.h"
#include "formula/EvaluatorSeries.h"
#include "tests/formula/FormulaTestSupport.h"

namespace seriestest {

constexpr double ND = kNoData;

// A data source as the host lays it out: only the bar count at offset 92
// is read by the routines tested here.
struct FakeSource {
    alignas(8) BYTE bytes[304] = {};
    explicit FakeSource(int32_t nBars) { SetBars(nBars); }
    void SetBars(int32_t nBars) { std::memcpy(bytes + 92, &nBars, 4); }
    CZRDataSource* Get() { return reinterpret_cast<CZRDataSource*>(bytes); }
};

// The fixture series by name. Each one is lent to the evaluator as the data
// source lends its own arrays (borrowed, never to be written).
inline std::map<std::string, std::vector<SeriesValue>>& Lent()
{
    static std::map<std::string, std::vector<SeriesValue>> s_series;
    return s_series;
}
inline std::map<std::string, std::vector<double>>& Bars()
{
    static std::map<std::string, std::vector<double>> s_bars;
    return s_bars;
}

template <const char* kName>
SeriesValue* LendField(SeriesValue* pResult, CExpression*, ParamList*, CalcContext* pContext, int*)
{
    std::vector<SeriesValue>& s = Lent()[kName];
    const int n = static_cast<int>(s.size());
    if (pContext->TestFlag(kCalcOneBar)) {
        pResult->value = (pContext->bar >= 0 && pContext->bar < n) ? s[static_cast<size_t>(pContext->bar)].value : ND;
        return pResult;
    }
    if (n == 0) {
        pResult->value = ND;
        return pResult;
    }
    pContext->ReleaseSeries();
    pContext->data = s.data();
    pContext->count = n;
    pContext->SetFlag(kCalcBorrowedData);
    pResult->value = kSeries;
    return pResult;
}

// A single number without value.
inline SeriesValue* NoValue(SeriesValue* pResult, CExpression*, ParamList*, CalcContext*, int*)
{
    pResult->value = ND;
    return pResult;
}

inline constexpr char kC[] = "C";
inline constexpr char kO[] = "O";
inline constexpr char kG[] = "G";
inline constexpr char kT[] = "T";
inline constexpr char kN[] = "N";

// Compares a calculated line with the expected elements (no-data where ND)
// or, for an expected single number, the line's number.
inline ::testing::AssertionResult SameSeries(const formulatest::Result& r, const std::vector<double>& expected)
{
    if (!r.series)
        return ::testing::AssertionFailure() << "a number (" << r.number << "), not a series";
    if (r.values.size() != expected.size())
        return ::testing::AssertionFailure() << r.values.size() << " elements, expected " << expected.size();
    for (size_t i = 0; i < expected.size(); ++i)
        if (!formulatest::SameNumber(r.values[i], expected[i]))
            return ::testing::AssertionFailure() << "element " << i << " is " << r.values[i] << ", expected "
                                                 << expected[i];
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SameNumberResult(const formulatest::Result& r, double expected)
{
    if (r.series)
        return ::testing::AssertionFailure() << "a series, not a number";
    if (!formulatest::SameNumber(r.number, expected))
        return ::testing::AssertionFailure() << r.number << ", expected " << expected;
    return ::testing::AssertionSuccess();
}

// One case of a table: an expression and its series, or its single number
// (a one-element list with `number` set).
struct SeriesCase {
    const char* expr;
    std::vector<double> values;
    bool number = false;
};

// The fixture (six bars):
//   C  close                      5  7  7  6  8  4
//   O  open                       6  6  7  5  9  3
//   G  gaps and a late start      -  -  3  -  5  1
//   T  a condition                0  1  0  0  1  0
//   N  a per-bar period           2  2  -  3  1  0
class SeriesBuiltinTest : public CountingPairTest {
protected:
    void SetUp() override
    {
        InstallNameMapValueHooks();
        ClearCompileErrors();
        Bars() = {
            {kC, {5, 7, 7, 6, 8, 4}},   {kO, {6, 6, 7, 5, 9, 3}}, {kG, {ND, ND, 3, ND, 5, 1}},
            {kT, {0, 1, 0, 0, 1, 0}},   {kN, {2, 2, ND, 3, 1, 0}},
        };
        Lend();
        m_pFunctions = new CExprNameMap;
        RegisterBuiltinFunctions(&m_pFunctions);
        Replace(kC, LendField<kC>);
        Replace(kO, LendField<kO>);
        Replace(kG, LendField<kG>);
        Replace(kT, LendField<kT>);
        Replace(kN, LendField<kN>);
        Replace("NONE", NoValue);
        m_pVariables = new CExprNameMap;
        SetSharedNameMaps(nullptr, m_pVariables, m_pFunctions);
        SetDefaultDataSource(m_source.Get(), 0);
    }
    void TearDown() override
    {
        SetDefaultDataSource(nullptr, 0);
        SetSharedNameMaps(nullptr, nullptr, nullptr);
        CExprNameMap::RemoveAll(m_pFunctions, TRUE);
        CExprNameMap::RemoveAll(m_pVariables, TRUE);
        ClearCompileErrors();
        FlushSeriesPool();
        for (const auto& [name, bars] : Bars()) {
            const std::vector<SeriesValue>& s = Lent()[name];
            ASSERT_EQ(s.size(), bars.size()) << name;
            for (size_t i = 0; i < bars.size(); ++i)
                EXPECT_TRUE(formulatest::SameNumber(s[i].value, bars[i])) << name << "[" << i << "] was written";
        }
        Lent().clear();
        CountingPairTest::TearDown();
    }

    // Makes the lent series from Bars() (after a test changed them).
    void Lend()
    {
        Lent().clear();
        for (const auto& [name, bars] : Bars()) {
            std::vector<SeriesValue>& s = Lent()[name];
            s.resize(bars.size());
            for (size_t i = 0; i < bars.size(); ++i)
                s[i].value = bars[i];
        }
    }

    void Replace(const char* name, BuiltinCallback pfn)
    {
        m_pFunctions->RemoveAndDelete(name);
        CFunExpresion* p = new CFunExpresion(900, name, 0, pfn);
        m_pFunctions->SetAt(p->GetName(), p);
    }

    // The line X of "X: <expr>;" over the whole series.
    formulatest::Result Line(const std::string& expr)
    {
        CExpression f;
        const std::string text = "X: " + expr + ";";
        EXPECT_EQ(f.Compile(text.c_str()), 0) << text;
        const std::vector<formulatest::LineResult> lines = formulatest::CalculateLines(f);
        if (lines.empty())
            return {};
        return lines.back().result;
    }

    // The call text evaluated for each bar in per-bar mode: the numbers,
    // or (series) when a bar left a series.
    std::vector<double> PerBar(const std::string& expr, int nBars = 6)
    {
        CExpression f;
        EXPECT_EQ(f.Compile(expr.c_str()), 0) << expr;
        std::vector<double> out;
        for (int bar = 0; bar < nBars; ++bar) {
            CalcContext context(kCalcOneBar);
            context.bar = bar;
            const double d = f.CalcNode(f.GetRoot(), &context);
            out.push_back(HoldsSeries(&context) ? kSeries : d);
        }
        return out;
    }

    // Every case of the table as the line X.
    void Check(const std::vector<SeriesCase>& cases)
    {
        for (const SeriesCase& c : cases) {
            const formulatest::Result r = Line(c.expr);
            if (c.number)
                EXPECT_TRUE(SameNumberResult(r, c.values.at(0))) << c.expr;
            else
                EXPECT_TRUE(SameSeries(r, c.values)) << c.expr;
        }
    }

    FakeSource m_source{6};
    CExprNameMap* m_pFunctions = nullptr;
    CExprNameMap* m_pVariables = nullptr;
};

}  // namespace seriestest
