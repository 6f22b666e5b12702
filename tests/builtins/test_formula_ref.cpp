// Double-quoted references: lines of saved formulas with their arguments,
// the errors of a reference, references that come back to their own
// formula, and built-ins and formulas calculated for another stock through
// the fake host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/FormulaRef.h"
#include "formula/CompileError.h"
#include "formula/SystemSeam.h"
#include "tests/builtins/FakeHost.h"
#include "test_market_fields_fixture.h"

using namespace markettest;
using formulatest::ErrorCodes;
using formulatest::ErrorRecord;
using formulatest::Errors;

namespace {

using Doubles = std::vector<double>;

// The first node of a code in a tree, depth first.
const CExprNode* FindCode(const CExprNode* p, BYTE code)
{
    if (!p)
        return nullptr;
    if (p->m_nCode == code)
        return p;
    if (const CExprNode* q = FindCode(p->m_pLeft, code))
        return q;
    return FindCode(p->m_pRight, code);
}

class FormulaRefTest : public MarketTest {
protected:
    void SetUp() override
    {
        MarketTest::SetUp();
        // Closes 10, 11, 12, 13; opens 0.1 lower.
        SetBars({Bar(20240102, 1000), Bar(20240103, 1100), Bar(20240104, 1200), Bar(20240105, 1300)});
        CExpression* p = Save("T1", "Y: N*2; Z: C*N;");
        AddParam(p, "N", 3);
        p = Save("M3", "A: P1*100+P2*10+P3;");
        AddParam(p, "P1", 1);
        AddParam(p, "P2", 2);
        AddParam(p, "P3", 3);
        Save("TWO", "DIF: C-O; DEA: DIF*2;", 1, "notes of TWO");
        Save("TWO", "S: C+1000;", 4);  // a trading system of the same name
    }

    // The errors of a text that must not compile.
    std::vector<ErrorRecord> CompileErrors(const char* text)
    {
        CExpression f;
        EXPECT_NE(f.Compile(text), 0) << text;
        return Errors();
    }
};

TEST_F(FormulaRefTest, ArgumentsBindToTheParametersInOrder)
{
    EXPECT_EQ(Calc("\"T1.Y\"(2)").number, 4);
    EXPECT_EQ(Calc("\"T1.Y\"").number, 6);  // the default
    EXPECT_EQ(Calc("\"M3.A\"(7, 8, 9)").number, 789);
    EXPECT_EQ(Calc("\"M3.A\"(7)").number, 723);
    EXPECT_TRUE(SameValues(Calc("\"T1.Z\"(2)").values, {20, 22, 24, 26}));
    // An argument is a formula of the referencing text: here a series.
    EXPECT_TRUE(SameValues(Calc("\"T1.Y\"(C)").values, {20, 22, 24, 26}));
    // Two references, two copies, each with its own arguments.
    EXPECT_EQ(Calc("\"T1.Y\"(2) + \"T1.Y\"(5)").number, 14);
}

TEST_F(FormulaRefTest, NamedLinesAndTheLastLine)
{
    const Doubles dif = {0.1, 0.1, 0.1, 0.1};
    const Doubles dea = {0.2, 0.2, 0.2, 0.2};
    EXPECT_TRUE(SameValues(Calc("\"TWO.DIF\"").values, dif));
    EXPECT_TRUE(SameValues(Calc("\"TWO.DEA\"").values, dea));
    EXPECT_TRUE(SameValues(Calc("\"TWO\"").values, dea));
    EXPECT_TRUE(SameValues(Calc("\"TECH.TWO.DIF\"").values, dif));
    // Full-width quotes and stops, any case.
    EXPECT_TRUE(SameValues(Calc("“two．dif”").values, dif));
    EXPECT_TRUE(SameValues(Calc("\"SYSTEM.TWO\"").values, {1010, 1011, 1012, 1013}));
    // A period is checked and not acted on.
    EXPECT_TRUE(SameValues(Calc("\"TWO.DIF#week\"").values, dif));
    EXPECT_TRUE(SameValues(Calc("\"TWO#DAY\"").values, dea));
    // The reference is a series like any other.
    EXPECT_TRUE(SameValues(Calc("\"TWO.DIF\" * 10 + C").values, {11, 12, 13, 14}));
}

TEST_F(FormulaRefTest, TheErrorsOfAReference)
{
    // A line the formula lacks: the token carries the formula's notes.
    EXPECT_EQ(CompileErrors("X: \"TWO.FOO\";").at(0),
              (ErrorRecord{-1037, 8, 12, "公式\" TWO \"里无\" FOO \"变量! notes of TWO"}));
    EXPECT_EQ(CompileErrors("X: \"NOSUCH.Y\";").at(0), (ErrorRecord{-1010, 11, 13, "NOSUCH"}));
    EXPECT_EQ(CompileErrors("X: \"SYSTEM.T1\";").at(0).code, -1010);  // no trading system T1
    EXPECT_EQ(CompileErrors("X: \"TWO.DIF#YEAR\";").at(0), (ErrorRecord{-1038, 12, 17, "YEAR"}));
    EXPECT_EQ(CompileErrors("X: \"TWO.DIF").at(0), (ErrorRecord{-1036, 8, 11, ""}));
    EXPECT_EQ(CompileErrors("X: \"").at(0), (ErrorRecord{-1036, 4, 4, ""}));
    // A built-in called with the wrong number of arguments.
    EXPECT_EQ(CompileErrors("X: \"600000$CLOSE\"(1);").at(0).code, -1012);
    // A referenced formula that does not compile.
    Save("BAD", "Y: 1+;");
    CExpression f;
    EXPECT_NE(f.Compile("X: \"BAD.Y\";"), 0);
    const std::vector<int> codes = ErrorCodes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), -1014);  // the referenced formula's own report first
    EXPECT_NE(std::find(codes.begin(), codes.end(), -1037), codes.end());
}

// The compile owner as a window of the system seam: the codes it was told.
std::vector<int> g_toldOwner;
HWND const kOwnerWindow = reinterpret_cast<HWND>(0x4321);
BOOL OwnerIsWindow(HWND h) { return h == kOwnerWindow; }
LRESULT TellOwner(HWND, UINT msg, WPARAM, LPARAM lParam)
{
    if (msg == WM_COMPILE_ERROR && lParam)
        g_toldOwner.push_back(reinterpret_cast<const CExprError*>(lParam)->m_nCode);
    return 0;
}

TEST_F(FormulaRefTest, AReferencedFormulasOwnErrorsReachNoCompileOwner)
{
    const SystemSeam old = SetSystemSeam(SystemSeam{&PortableRegisterWindowMessage, &OwnerIsWindow, &TellOwner});
    SetCompileOwner(kOwnerWindow);
    g_toldOwner.clear();
    Save("BAD", "Y: 1+;");
    CExpression f;
    EXPECT_NE(f.Compile("X: \"BAD.Y\";"), 0);
    // The owner hears only the referencing formula's errors, not those of
    // BAD compiled on the way (their positions are in another text).
    ASSERT_FALSE(g_toldOwner.empty());
    EXPECT_EQ(g_toldOwner.front(), -1037);
    EXPECT_EQ(std::find(g_toldOwner.begin(), g_toldOwner.end(), -1014), g_toldOwner.end());
    EXPECT_EQ(GetCompileDepth(), 0);
    // Compiled on its own, BAD's errors are told.
    g_toldOwner.clear();
    CExpression bad;
    EXPECT_NE(bad.Compile("Y: 1+;"), 0);
    EXPECT_EQ(g_toldOwner.front(), -1014);
    SetCompileOwner(nullptr);
    SetSystemSeam(old);
}

TEST_F(FormulaRefTest, AFormulaThatReachesItselfDoesNotCompile)
{
    Save("SELF", "X: \"SELF.X\" + 1;");
    Save("A", "X: \"B.Y\";");
    Save("B", "Y: \"A.X\" + 1;");
    for (const char* text : {"Z: \"SELF.X\";", "Z: \"A.X\";", "Z: \"B.Y\";"}) {
        ClearCompileErrors();
        CExpression f;
        EXPECT_NE(f.Compile(text), 0) << text;
        const std::vector<int> codes = ErrorCodes();
        EXPECT_NE(std::find(codes.begin(), codes.end(), -1037), codes.end()) << text;
        EXPECT_EQ(std::find(codes.begin(), codes.end(), -1011), codes.end()) << text;  // no nesting limit reached
    }
    // The saved formulas themselves, compiled on demand.
    for (const char* key : {"1SELF", "1A", "1B"}) {
        CObject* p = nullptr;
        ASSERT_TRUE(m_pFormulas->Lookup(key, p));
        EXPECT_EQ(static_cast<CExpValue*>(p)->GetCompiledExpression(), nullptr) << key;
    }
    // A formula named like a saved one that refers to that one refers to itself.
    CExpression named;
    named.SetName("TWO");
    named.SetType(1);
    EXPECT_NE(named.Compile("X: \"TWO.DIF\";"), 0);
    EXPECT_EQ(ErrorCodes().at(0), -1037);
    // The same formula twice, or through two others, is no cycle.
    Save("D1", "P: \"TWO.DIF\" + \"TWO.DEA\";");
    EXPECT_TRUE(SameValues(Calc("\"D1.P\" + \"TWO.DIF\"").values, {0.4, 0.4, 0.4, 0.4}));
    EXPECT_EQ(Calc("\"T1.Y\"(\"T1.Y\"(1))").number, 4);
}

TEST_F(FormulaRefTest, NamesThatAreNoFormula)
{
    // A variable or parameter of the text itself, a built-in by FUN.
    const std::vector<formulatest::LineResult> lines = Lines("N:=5; X: \"FUN.N\" + 1;");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].result.number, 6);
    // A built-in without stock code is an ordinary call.
    EXPECT_TRUE(SameValues(Calc("\"FUN.C#DAY\"").values, {10, 11, 12, 13}));
}

TEST_F(FormulaRefTest, NodesOfTheReferences)
{
    CExpression f;
    ASSERT_EQ(f.Compile("X: \"1234567$CLOSE\" + \"600000$TECH.TWO.DIF\"(1) + \"TWO.DIF#WEEK\";"), 0);
    const CExprNode* pData = FindCode(f.GetRoot(), kNodeDataRef);
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->m_nFlags, kNodeOwnsText | kNodeOwnsDataRef);
    EXPECT_STREQ(pData->GetText(), "1234567");
    ASSERT_NE(pData->m_pRight, nullptr);
    EXPECT_EQ(pData->m_pRight->m_nCode, kNodeCall);
    EXPECT_EQ(pData->m_pRight->m_nFlags, kNodeOwnsText | kNodeOwnsCall);
    EXPECT_STREQ(pData->m_pRight->GetText(), "CLOSE");
    const CZRDataSource* pSource = pData->GetDataRef()->m_pDataSource;
    ASSERT_NE(pSource, nullptr);
    EXPECT_EQ(std::string(pSource->m_pStock->key.code, 6), "123456");
    EXPECT_EQ(pSource->m_pStock->requestWord, 0x412);
    EXPECT_EQ(pSource->m_dwFlags, kSourceDefaultFlags);

    const CExprNode* pRef = FindCode(f.GetRoot(), kNodeFormulaRef);
    ASSERT_NE(pRef, nullptr);
    EXPECT_EQ(pRef->m_nFlags, kNodeOwnsText | kNodeOwnsFormulaRef);
    EXPECT_STREQ(pRef->GetText(), "TWO");
    EXPECT_STREQ(pRef->GetFormulaRef()->m_strLine.GetString(), "DIF");
    EXPECT_EQ(pRef->GetFormulaRef()->m_pArgs, nullptr);
    ASSERT_NE(pRef->m_pLeft, nullptr);  // the argument
    ASSERT_NE(pRef->m_pRight, nullptr);
    EXPECT_EQ(pRef->m_pRight->m_nFlags, kNodeOwnsText | kNodeOwnsDataRef);
    EXPECT_STREQ(pRef->m_pRight->GetText(), "600000");
    EXPECT_EQ(pRef->m_pRight->GetDataRef()->m_pDataSource->m_pStock->requestWord, 0);
}

class OtherStockRefTest : public FormulaRefTest {
protected:
    void SetUp() override
    {
        FormulaRefTest::SetUp();
        host.store.AddStock(0x1201, "600000", "Other", 100);
        // No bar on the 3rd; one after the default source's last date.
        host.store.SetBars("600000", {Bar(20240102, 2000), Bar(20240104, 2200), Bar(20240105, 2300),
                                      Bar(20240108, 2400)});
    }
    FakeHost host;
};

TEST_F(OtherStockRefTest, ABuiltinOnTheOtherStocksBars)
{
    const Doubles close = {20, ND, 22, 23};
    EXPECT_TRUE(SameValues(Calc("\"600000$CLOSE\"").values, close));
    EXPECT_TRUE(SameValues(Calc("\"600000$C\" - C").values, {10, ND, 10, 10}));
    // Seven digits: the first six are the code.
    EXPECT_TRUE(SameValues(Calc("\"6000001$C\"").values, close));
    // The arguments of the call read the other stock too.
    EXPECT_TRUE(SameValues(Calc("\"600000$MAX\"(C, 21)").values, {21, ND, 22, 23}));
    // Also where the line names a data source of its own, as the host's do.
    CExpression f;
    ASSERT_EQ(f.Compile("X: \"600000$C\";"), 0);
    CValue* pLine = formulatest::Variable(f, "X");
    ASSERT_NE(pLine, nullptr);
    OutputLine line;
    line.dataSource = &m_source;
    OutputLine* pOut = &line;
    pLine->Calc(&pOut, 0, 0, nullptr);
    ASSERT_EQ(line.count, 4);
    EXPECT_EQ(line.data[0].value, 20);
    EXPECT_EQ(line.data[3].value, 23);
    static_cast<CExpValue*>(pLine)->GetCalcCache()->Clear();
    // The formula's own other-stock holder is put back after the call.
    const CExprDataRef* pHolder = f.m_pOtherStock;
    EXPECT_EQ(pHolder, nullptr);
}

TEST_F(OtherStockRefTest, AFormulaOnTheOtherStocksBars)
{
    EXPECT_TRUE(SameValues(Calc("\"600000$TECH.TWO.DIF\"").values, {0.1, ND, 0.1, 0.1}));
    // The stock part is looked up as a technical indicator.
    EXPECT_TRUE(SameValues(Calc("\"600000$SYSTEM.TWO.DEA\"").values, {0.2, ND, 0.2, 0.2}));
    EXPECT_TRUE(SameValues(Calc("\"600000$TECH.T1.Z\"(2)").values, {40, ND, 44, 46}));
    EXPECT_EQ(CompileErrors("X: \"600000$TWO.DIF\";").at(0).code, -1010);  // no prefix: a built-in name
}

TEST_F(OtherStockRefTest, AStockWithoutBarsGivesNoData)
{
    host.store.AddStock(0x1201, "600001", "No bars");
    for (const char* expr : {"\"999999$C\"", "\"600001$C\"", "\"999999$TECH.TWO.DIF\""}) {
        const formulatest::Result r = Calc(expr);
        for (double v : r.values)
            EXPECT_EQ(v, ND) << expr;
        if (!r.series) {
            EXPECT_EQ(r.number, ND) << expr;
        }
    }
    // After a good load, a failed one shows nothing of the stock before.
    CExpression f;
    ASSERT_EQ(f.Compile("X: \"600000$C\";"), 0);
    EXPECT_TRUE(SameValues(formulatest::CalculateLines(f).at(0).result.values, {20, ND, 22, 23}));
    host.windowAlive = false;
    const formulatest::Result r = formulatest::CalculateLines(f).at(0).result;
    for (double v : r.values)
        EXPECT_EQ(v, ND);
    host.windowAlive = true;
}

}  // namespace
