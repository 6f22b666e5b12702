// The fixture of the statistics and drawing tests: the registered routines
// over test market fields (C, O, H, L and D, a date series) whose bars a
// test sets, a data source that has the bars' count, and the calculation of
// a line as the host makes it or of a bare expression, with the attachments
// of the elements.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SeriesTestSupport.h"
#include "builtins/BuiltinTable.h"
#include "formula/OutputLine.h"
#include "tests/formula/FormulaTestSupport.h"

namespace familytest {

using formulatest::CloseBars;
using formulatest::ND;
using formulatest::OpenBars;

inline std::vector<double>& HighBars()
{
    static std::vector<double> s_bars;
    return s_bars;
}
inline std::vector<double>& LowBars()
{
    static std::vector<double> s_bars;
    return s_bars;
}
inline std::vector<double>& DateBars()
{
    static std::vector<double> s_bars;
    return s_bars;
}
inline SeriesValue* TestHigh(SeriesValue* r, CExpression*, ParamList*, CalcContext* c, int*)
{
    return formulatest::FieldOf(HighBars(), r, c);
}
inline SeriesValue* TestLow(SeriesValue* r, CExpression*, ParamList*, CalcContext* c, int*)
{
    return formulatest::FieldOf(LowBars(), r, c);
}
inline SeriesValue* TestDate(SeriesValue* r, CExpression*, ParamList*, CalcContext* c, int*)
{
    return formulatest::FieldOf(DateBars(), r, c);
}

// What an element of a result carries.
struct Element {
    double value = ND;
    bool attached = false;
    int kind = -1;
    int params[3] = {0, 0, 0};
    double value2 = 0.0;
    bool hasText = false;
    std::string text;
};

// One calculated line: a series with its elements, or a single number.
struct Line {
    bool series = false;
    double number = ND;
    uint32_t flags = 0;
    std::vector<Element> elements;

    std::vector<double> Values() const
    {
        std::vector<double> out;
        for (const Element& e : elements)
            out.push_back(e.value);
        return out;
    }
    int Attached() const
    {
        int n = 0;
        for (const Element& e : elements)
            n += e.attached;
        return n;
    }
};

inline Element ReadElement(const SeriesValue& v)
{
    Element e;
    e.value = v.value;
    if (const SeriesAttachment* a = v.attachment) {
        e.attached = true;
        e.kind = a->kind;
        for (int k = 0; k < 3; ++k)
            e.params[k] = a->params[k];
        e.value2 = a->value2;
        e.hasText = a->text != nullptr;
        if (a->text)
            e.text = a->text->GetString();
    }
    return e;
}

// Compares values, no-data where ND.
inline ::testing::AssertionResult SameValues(const std::vector<double>& actual, const std::vector<double>& expected)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " elements, expected " << expected.size();
    for (size_t i = 0; i < expected.size(); ++i)
        if (!formulatest::SameNumber(actual[i], expected[i]))
            return ::testing::AssertionFailure() << "element " << i << " is " << actual[i] << ", expected "
                                                 << expected[i];
    return ::testing::AssertionSuccess();
}

class FamilyTest : public formulatest::FormulaTest {
protected:
    void SetUp() override
    {
        FormulaTest::SetUp();
        CloseBars() = {10, 11, 12, 13, 14};
        OpenBars() = {10, 12, 11, 14, 13};
        HighBars() = {11, 13, 13, 15, 15};
        LowBars() = {9, 10, 10, 12, 12};
        DateBars() = {20040315, 20040316, 20040317, 20040318, 20040319};
        AddFunction(213, "H", 0, TestHigh);
        AddFunction(215, "L", 0, TestLow);
        AddFunction(224, "D", 0, TestDate);
        // The registered table for every other name (the fixture's own
        // fields and test names stay).
        CExprNameMap* pTable = new CExprNameMap;
        RegisterBuiltinFunctions(&pTable);
        for (INT_PTR i = 0; i < pTable->GetOrderCount(); ++i) {
            const CFunExpresion* f = DYNAMIC_DOWNCAST(CFunExpresion, pTable->GetOrderAt(i));
            CObject* pOld = nullptr;
            if (f && !m_pFunctions->Lookup(f->GetName(), pOld))
                AddFunction(f->GetId(), f->GetName(), f->GetArgCount(), f->GetImplementation());
        }
        CExprNameMap::RemoveAll(pTable, TRUE);
        SetDefaultDataSource(m_source.Get(), 0);
    }
    void TearDown() override
    {
        SetDefaultDataSource(nullptr, 0);
        FormulaTest::TearDown();
    }

    // The bars of C and the data source's count together.
    void SetClose(const std::vector<double>& bars)
    {
        CloseBars() = bars;
        m_source.SetBars(static_cast<int32_t>(bars.size()));
    }

    // The line X of "X: <expr>;" calculated as the host does, through an
    // output line; an expression that does not compile gives no line.
    Line Calc(const std::string& expr)
    {
        Line out;
        CExpression f;
        const std::string text = "X: " + expr + ";";
        if (f.Compile(text.c_str()) != 0) {
            ADD_FAILURE() << text << " does not compile";
            return out;
        }
        CObject* pFound = nullptr;
        if (!f.GetVariableMap() || !f.GetVariableMap()->Lookup("X", pFound) || !pFound) {
            ADD_FAILURE() << text << " has no line X";
            return out;
        }
        CExpValue* pValue = static_cast<CExpValue*>(pFound);
        OutputLine line;
        OutputLine* pLine = &line;
        pValue->Calc(&pLine, 0, 0, nullptr);
        out.flags = line.flags;
        if (line.data) {
            out.series = true;
            for (int k = 0; k < line.count; ++k)
                out.elements.push_back(ReadElement(line.data[k]));
        } else {
            GetScalarResult(pValue, out.number);
        }
        pValue->GetCalcCache()->Clear();
        return out;
    }

    // The expression evaluated over the whole series into a context of its
    // own: the routine's series as it left it, elements without value too.
    Line Node(const std::string& expr)
    {
        Line out;
        CExpression f;
        if (f.Compile(expr.c_str()) != 0) {
            ADD_FAILURE() << expr << " does not compile";
            return out;
        }
        CalcContext context(0);
        const double d = f.CalcNode(f.GetRoot(), &context);
        out.flags = context.flags;
        if (HoldsSeries(&context)) {
            out.series = true;
            for (int k = 0; k < context.count; ++k)
                out.elements.push_back(ReadElement(context.data[k]));
        } else {
            out.number = d;
        }
        return out;
    }

    seriestest::FakeSource m_source{5};
};

}  // namespace familytest
