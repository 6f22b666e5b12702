// The fixture of the market-field and reference tests: the registered
// table as the shared function map, a shared expression map for saved
// formulas, a real data source over bars that a test sets as the default
// one, and the calculation of a formula's lines as the host makes it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/BuiltinTable.h"
#include "builtins/DataSource.h"
#include "test_statistics_fixture.h"
#include "tests/formula/FormulaTestSupport.h"

namespace markettest {

using formulatest::ND;

constexpr int32_t kNoField = 2147483647;

// A bar of prices in hundredths (the fixture's price divisor is 100); a
// close without value leaves the other prices without value too.
inline BarRecord Bar(int32_t date, int32_t close, uint32_t volume = 1000, int32_t amount = 5000, int32_t net = 0)
{
    BarRecord b = {};
    b.date = date;
    const bool bNone = close == kNoField;
    b.open = bNone ? kNoField : close - 10;
    b.high = bNone ? kNoField : close + 20;
    b.low = bNone ? kNoField : close - 30;
    b.close = close;
    b.amount = amount;
    b.volume = volume;
    b.netValue = net;
    return b;
}

using familytest::SameValues;

class MarketTest : public CountingPairTest {
protected:
    void SetUp() override
    {
        InstallNameMapValueHooks();
        ClearCompileErrors();
        m_pFunctions = new CExprNameMap;
        RegisterBuiltinFunctions(&m_pFunctions);
        m_pVariables = new CExprNameMap;
        m_pFormulas = new CExprNameMap;
        SetSharedNameMaps(m_pFormulas, m_pVariables, m_pFunctions);
        SetDefaultDataSource(&m_source, 0);
    }
    void TearDown() override
    {
        SetDefaultDataSource(nullptr, 0);
        SetSharedNameMaps(nullptr, nullptr, nullptr);
        ClearCompileErrors();
        CExprNameMap::RemoveAll(m_pFormulas, TRUE);
        CExprNameMap::RemoveAll(m_pFunctions, TRUE);
        CExprNameMap::RemoveAll(m_pVariables, TRUE);
        m_source.ClearSeries();
        CountingPairTest::TearDown();
    }

    // The bars of the default data source, and its date form.
    void SetBars(const std::vector<BarRecord>& bars, uint32_t dwFlags = kSourceDayBars)
    {
        m_bars = bars;
        m_source.m_dwFlags = dwFlags;
        m_source.SetBars(m_bars.empty() ? nullptr : m_bars.data(), static_cast<int>(m_bars.size()), 1, 1, 0, 100, 0);
    }

    // Saves a compiled formula of the given type in the shared expression map.
    CExpression* Save(const char* name, const char* text, BYTE nType = 1, const char* notes = "")
    {
        CExpression* pFormula = new CExpression;
        pFormula->SetName(name);
        pFormula->SetType(nType);
        pFormula->SetNotes(notes);
        pFormula->SetSourceText(text);
        CExpValue* pValue = new CExpValue;
        pValue->SetData(pFormula);
        m_pFormulas->SetAt(pFormula->GetKey(), pValue);
        return pFormula;
    }
    // Adds a numeric parameter with its default to a formula.
    static void AddParam(CExpression* pFormula, const char* name, double value)
    {
        CNumericValue* p = new CNumericValue;
        p->SetValue(value);
        pFormula->AddParameter(name, p);
    }

    // The lines of a text that must compile, calculated in order.
    std::vector<formulatest::LineResult> Lines(const std::string& text)
    {
        CExpression f;
        if (f.Compile(text.c_str()) != 0) {
            ADD_FAILURE() << text << " does not compile: " << ::testing::PrintToString(formulatest::Errors());
            return {};
        }
        return formulatest::CalculateLines(f);
    }
    // The line X of "X: <expr>;".
    formulatest::Result Calc(const std::string& expr)
    {
        for (const formulatest::LineResult& line : Lines("X: " + expr + ";"))
            if (line.name == "X")
                return line.result;
        ADD_FAILURE() << expr << ": no line X";
        return {};
    }

    CExprNameMap* m_pFunctions = nullptr;
    CExprNameMap* m_pVariables = nullptr;
    CExprNameMap* m_pFormulas = nullptr;
    std::vector<BarRecord> m_bars;
    CZRDataSource m_source{nullptr, kSourceDayBars};
};

}  // namespace markettest
