// The tree evaluator: named values per bar and over whole series, variables
// whose value is a single number, lists and line attributes, calls and their
// status, and the range calculation into the host's output line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FormulaTestSupport.h"
#include "formula/Evaluator.h"
#include "formula/Parser.h"

using namespace formulatest;

namespace {

// Compiles short formula texts and checks what evaluating them yields: a single number, a series,
// or no value (ND). A typical test compiles a text into a CExpression, calculates its variables
// into output lines, then reads back the line, the scalar result, or a name node evaluated in a
// CalcContext. Order matters: a formula's variable has no value until it has been calculated, and
// its cache then points into the output line it was calculated into. Lines from CalcLine therefore
// live in the fixture, while tests that calculate into a local line clear the cache before that
// line goes away.
class EvaluatorTest : public FormulaTest {
protected:
    // Calculates the named variable into a line of the test's own (kept
    // until the test ends, as the host keeps its lines).
    OutputLine& CalcLine(CExpression& f, const char* name, CalcContext* pContext = nullptr)
    {
        // Each line is allocated separately, so a reference returned earlier stays valid when a
        // later call makes the vector grow.
        m_lines.push_back(std::make_unique<OutputLine>());
        OutputLine* pLine = m_lines.back().get();
        CValue* pValue = Variable(f, name);
        EXPECT_TRUE(pValue) << name;
        // An unknown name fails the test without ending it; the caller then gets a line that was
        // never calculated.
        if (pValue) {
            EXPECT_EQ(pValue->Calc(&pLine, 0, 0, pContext), 1) << name;
        }
        return *pLine;
    }
    // A name node evaluated in a context.
    Result EvalName(CExpression& f, const char* name, CalcContext& context)
    {
        // The leaf is deleted on return, but the context belongs to the caller, who sets flags and
        // bar beforehand and can inspect the data pointer afterwards.
        std::unique_ptr<CExprNode> pLeaf(exprtest::Leaf(name));
        return Evaluate(f, pLeaf.get(), context);
    }
    void TearDown() override
    {
        // By now the test body has ended and its local CExpression is destroyed, so none of its
        // caches can outlive the lines freed here.
        m_lines.clear();
        FormulaTest::TearDown();
    }
    std::vector<std::unique_ptr<OutputLine>> m_lines;
};

// Copies the values out of a line; a line whose data pointer is null gives an empty vector
// whatever its count says.
std::vector<double> ValuesOf(const OutputLine& line)
{
    std::vector<double> v;
    for (int i = 0; i < line.count && line.data; ++i)
        v.push_back(line.data[i].value);
    return v;
}

TEST_F(EvaluatorTest, AVariableIsReadPerBarOrAsTheWholeSeries)
{
    CExpression f;
    ASSERT_EQ(f.Compile("X:C*2;"), 0);
    OutputLine& line = CalcLine(f, "X");
    ASSERT_EQ(ValuesOf(line), (std::vector<double>{20, 22, 24, 26, 28}));

    struct {
        int bar;
        bool perBar;
        Result expected;
    } const cases[] = {
        {2, true, {false, 24, {}}},
        {0, true, {false, 20, {}}},
        {5, true, {true, ND, {20, 22, 24, 26, 28}}},   // past the end: the whole series
        {-1, true, {true, ND, {20, 22, 24, 26, 28}}},
        {2, false, {true, ND, {20, 22, 24, 26, 28}}},
    };
    for (const auto& c : cases) {
        // The bar is set in every case, but without kCalcOneBar it must have no effect: bar 2
        // gives 24 with the flag and all five values without it.
        CalcContext context(c.perBar ? static_cast<int>(kCalcOneBar) : 0);
        context.bar = c.bar;
        const Result r = EvalName(f, "X", context);
        EXPECT_EQ(r.series, c.expected.series) << c.bar;
        // Comparing with ND by plain equality works because ND is an ordinary number equal to
        // itself, unlike a NaN.
        EXPECT_EQ(r.number, c.expected.number) << c.bar;
        EXPECT_EQ(r.values, c.expected.values) << c.bar;
        if (r.series) {
            // Borrowed from the variable's line: never released by the context.
            EXPECT_TRUE(context.TestFlag(kCalcBorrowedData));
            EXPECT_EQ(context.data, line.data);
        }
    }
}

TEST_F(EvaluatorTest, AVariableNotYetCalculatedHasNoValue)
{
    CExpression f;
    ASSERT_EQ(f.Compile("A:C; B:A+1;"), 0);
    // B is calculated first on purpose. Reading A does not trigger its calculation, so B ends up
    // with neither a series nor a single number.
    OutputLine& b = CalcLine(f, "B");
    EXPECT_TRUE(b.HasNoData());
    double d = 0;
    EXPECT_FALSE(GetScalarResult(Variable(f, "B"), d));
    // Once A is calculated, B reads it.
    CalcLine(f, "A");
    // A fresh line for the second calculation, so the values can't be left over from the first
    // attempt: A holds 10 to 14, B adds 1.
    OutputLine& b2 = CalcLine(f, "B");
    EXPECT_EQ(ValuesOf(b2), (std::vector<double>{11, 12, 13, 14, 15}));
}

// Constants pass through several variables without becoming a series: K is 2, L is 2*2=4, M is
// 4*4=16, and only adding C turns X into a series, starting at 10+16=26. The K:=0 case makes sure
// that zero counts as a value and is not taken for a missing one.
TEST_F(EvaluatorTest, AVariableWhoseValueIsOneNumberIsReadAsThatNumber)
{
    struct {
        const char* text;
        const char* line;
        Result expected;
    } const cases[] = {
        {"K:=5; X:C*K;", "X", {true, ND, {50, 55, 60, 65, 70}}},
        {"K:=5; X:K+1; Y:X*2;", "Y", {false, 12, {}}},
        {"K:=0; X:K;", "X", {false, 0, {}}},
        {"X: 1+2*3; Y: X*2;", "Y", {false, 14, {}}},
        {"K:=2; L:=K*K; M:=L*L; X:C+M;", "X", {true, ND, {26, 27, 28, 29, 30}}},
    };
    for (const auto& c : cases) {
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.text;
        const std::vector<LineResult> lines = CalculateLines(f);
        const LineResult* pFound = nullptr;
        // Looks the line up by name, since the variables holding the constants may be among the
        // results too.
        for (const LineResult& lr : lines)
            if (lr.name == c.line)
                pFound = &lr;
        ASSERT_TRUE(pFound) << c.text;
        EXPECT_EQ(pFound->result.series, c.expected.series) << c.text;
        EXPECT_EQ(pFound->result.number, c.expected.number) << c.text;
        EXPECT_EQ(pFound->result.values, c.expected.values) << c.text;
    }

    // Per bar and over the whole series alike.
    CExpression f;
    ASSERT_EQ(f.Compile("K:=5;"), 0);
    CalcLine(f, "K");
    // A single number has no bars to index, so bar 3 with kCalcOneBar must give the same 5 as a
    // whole-series read.
    for (int flags : {0, static_cast<int>(kCalcOneBar)}) {
        CalcContext context(flags);
        context.bar = 3;
        const Result r = EvalName(f, "K", context);
        EXPECT_FALSE(r.series);
        EXPECT_EQ(r.number, 5.0) << flags;
    }
}

TEST_F(EvaluatorTest, ASingleNumberResultIsForgottenWhenTheVariableIsCleared)
{
    CExpression f;
    ASSERT_EQ(f.Compile("K:=5;"), 0);
    CalcLine(f, "K");
    double d = 0;
    // Asserted first, so that the failure expected after ClearData proves the number was dropped
    // and not that it was never there.
    ASSERT_TRUE(GetScalarResult(Variable(f, "K"), d));
    Variable(f, "K")->ClearData();
    EXPECT_FALSE(GetScalarResult(Variable(f, "K"), d));
    CalcContext context(0);
    EXPECT_EQ(EvalName(f, "K", context).number, ND);
}

// An item without a value is passed over, and a series wins over a number wherever it stands: both
// (C, 5) and (5, C) give the bars of C. With two series the values come from the first, and ND
// fills the bars where it has none.
TEST_F(EvaluatorTest, AListGivesItsFirstItemWithAValue)
{
    struct {
        const char* text;
        Result expected;
    } const cases[] = {
        {"X:=(C, 5);", {true, ND, {10, 11, 12, 13, 14}}},
        {"X:=(NODATA, 5);", {false, 5, {}}},
        {"X:=(5, C);", {true, ND, {10, 11, 12, 13, 14}}},  // a series goes first
        {"X:=(NODATA, C);", {true, ND, {10, 11, 12, 13, 14}}},
        {"X:=(O, C);", {true, ND, {1, 2, 3, ND, ND}}},  // the longer count, the first series
    };
    for (const auto& c : cases) {
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.text;
        const std::vector<LineResult> lines = CalculateLines(f);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].result.series, c.expected.series) << c.text;
        EXPECT_EQ(lines[0].result.number, c.expected.number) << c.text;
        EXPECT_EQ(lines[0].result.values, c.expected.values) << c.text;
    }
}

struct AttributeCase {
    const char* text;
    const char* line;
    std::vector<double> items;  // the attribute values in argument-map order
};

TEST_F(EvaluatorTest, ListItemsAfterTheFirstBecomeLineAttributes)
{
    const AttributeCase cases[] = {
        {"A: C, COLORRED;", "A", {255}},
        {"A: C, COLORRED, LINETHICK2;", "A", {255, 2}},
        {"B:=1; A: C, LINETHICK2, COLORRED;", "A", {2, 255}},
        {"C, COLORRED;", "", {255}},
        {"A: C, COLORRED", "A", {}},  // one statement without ";": no trial, no attribute
        {"A: C; B:=1, COLORRED;", "A", {}},
    };
    // The map is compared in source order, so swapping LINETHICK2 and COLORRED swaps 2 and 255. In
    // the last case the attribute belongs to B and must not show up on A.
    for (const AttributeCase& c : cases) {
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.text << ::testing::PrintToString(Errors());
        CExpValue* pLine = DYNAMIC_DOWNCAST(CExpValue, Variable(f, c.line));
        ASSERT_TRUE(pLine) << c.text;
        std::vector<double> items;
        // The map may be null when a line has no attributes; the items then stay empty, which
        // counts the same as an empty map.
        const CExprNameMap* pArgs = pLine->GetArgMap();
        for (INT_PTR i = 0; pArgs && i < pArgs->GetOrderCount(); ++i)
            items.push_back(EvaluateLineAttribute(static_cast<CValue*>(pArgs->GetOrderAt(i))));
        EXPECT_EQ(items, c.items) << c.text;
        if (pArgs && pArgs->GetOrderCount() > 0) {
            // PARAM0 names the last attribute in the map, not the first, so a position in the map
            // can't be derived from the number in the name.
            EXPECT_EQ(pArgs->FindName(pArgs->GetOrderAt(pArgs->GetOrderCount() - 1)), "PARAM0") << c.text;
        }
    }
}

TEST_F(EvaluatorTest, DrawLinesCarryTheAttributes)
{
    CExpression f;
    ASSERT_EQ(f.Compile("M:=C; A: C, COLORRED, LINETHICK2; O;"), 0);
    CString args;
    CPtrArray records;
    // Two records for three statements: M is assigned with := and gives no draw line, while the
    // unnamed O gives one with an empty name.
    ASSERT_EQ(f.GetDrawLines(args, records), 2);
    const DrawLineRecord* pA = static_cast<DrawLineRecord*>(records[0]);
    const DrawLineRecord* pUnnamed = static_cast<DrawLineRecord*>(records[1]);
    EXPECT_STREQ(pA->name, "A");
    // The first attribute is ORed into the style and the second goes to attr2, so COLORRED adds
    // 255 and LINETHICK2 gives 2.
    EXPECT_EQ(pA->style, kDrawLineStyle | 255u);
    EXPECT_EQ(pA->attr2, 2);
    EXPECT_STREQ(pUnnamed->name, "");
    EXPECT_EQ(pUnnamed->style, kDrawLineStyle);
    // The records belong to the caller. The array holds untyped pointers, so each must be cast
    // back before it is deleted.
    for (INT_PTR i = 0; i < records.GetSize(); ++i)
        delete static_cast<DrawLineRecord*>(records[i]);
}

// The attribute without a value still takes up its position: C stays the second attribute and
// lands in attr2 instead of moving up into the style.
TEST_F(EvaluatorTest, AnAttributeWithoutValueContributesNothing)
{
    CExpression f;
    ASSERT_EQ(f.Compile("A: C, NODATA, C;"), 0);
    CString args;
    CPtrArray records;
    ASSERT_EQ(f.GetDrawLines(args, records), 1);
    const DrawLineRecord* pA = static_cast<DrawLineRecord*>(records[0]);
    EXPECT_EQ(pA->style, kDrawLineStyle);  // no marker ORed in
    EXPECT_EQ(pA->attr2, 10);              // a series attribute gives its bar-0 value
    delete pA;
}

TEST_F(EvaluatorTest, ACallsStatusDecidesItsValue)
{
    struct {
        const char* text;
        Result expected;
    } const cases[] = {
        {"C", {true, ND, {10, 11, 12, 13, 14}}},
        {"INVALID", {false, ND, {}}},  // filled, but declared invalid: no value and no series
        {"NOIMPL", {false, ND, {}}},
        {"COLORRED", {false, 255, {}}},
    };
    for (const auto& c : cases) {
        const Result r = Value(c.text);
        EXPECT_EQ(r.series, c.expected.series) << c.text;
        EXPECT_EQ(r.number, c.expected.number) << c.text;
        EXPECT_EQ(r.values, c.expected.values) << c.text;
    }
}

// Each hand-built node is evaluated twice, first without and then with kCalcReportErrors. The
// result is ND both times; the flag decides only whether an error is recorded.
TEST_F(EvaluatorTest, BrokenNodesAreRunTimeErrors)
{
    struct {
        const char* what;
        CExprNode* (*make)();
        int code;
    } const cases[] = {
        {"null node", [] { return static_cast<CExprNode*>(nullptr); }, -1000},
        {"code 0", [] { return new CExprNode; }, -1000},
        {"call without function", [] { return exprtest::Node(kNodeCall, nullptr, nullptr); }, -1009},
        {"name not found", [] { return exprtest::Leaf("NOWHERE"); }, -1003},
        {"no name", [] { return exprtest::Node(kNodeNoOperator, nullptr, nullptr); }, -1032},
        {"literal",
         [] {
             CExprNode* p = exprtest::Leaf("abc");
             // The flag makes the leaf a string literal, yet it ends with the same code as a name
             // that is not found.
             p->m_nFlags |= kNodeStringLiteral;
             return p;
         },
         -1003},
    };
    for (const auto& c : cases) {
        CExpression f;
        std::unique_ptr<CExprNode> pNode(c.make());
        // Errors collect in a shared list, so it is emptied for every case; otherwise the codes of
        // earlier cases would be counted again.
        ClearCompileErrors();
        CalcContext quiet(0);
        EXPECT_EQ(f.CalcNode(pNode.get(), &quiet), ND) << c.what;
        EXPECT_EQ(GetCompileErrorCount(), 0) << c.what;
        CalcContext reporting(static_cast<int>(kCalcReportErrors));
        EXPECT_EQ(f.CalcNode(pNode.get(), &reporting), ND) << c.what;
        EXPECT_EQ(ErrorCodes(), std::vector<int>{c.code}) << c.what;
    }
}

TEST_F(EvaluatorTest, StatementNodesEvaluateToNothing)
{
    CExpression f;
    ASSERT_EQ(f.Compile("A:=1; B:C;"), 0);
    // A statement sequence yields 0, not ND, whereas the single output node evaluated below yields
    // ND.
    EXPECT_EQ(EvaluateRoot(f).number, 0.0);  // the sequence
    // ((A; B); nothing after the last ";")
    const CExprNode* pB = f.GetRoot()->m_pLeft->m_pRight;
    ASSERT_EQ(pB->m_nCode, kNodeOutput);
    CalcContext context(0);
    EXPECT_EQ(f.CalcNode(const_cast<CExprNode*>(pB), &context), ND);
    EXPECT_EQ(VariableNames(f), (std::vector<std::string>{"A", "B"}));  // nothing defined again
}

// --- range calculation ---------------------------------------------------------------------

TEST_F(EvaluatorTest, AWholeCalculationGivesTheLineTheResultsLength)
{
    CExpression f;
    ASSERT_EQ(f.Compile("X:C;"), 0);
    CExpValue* pX = DYNAMIC_DOWNCAST(CExpValue, Variable(f, "X"));
    CalcContext caller(0);
    OutputLine& line = CalcLine(f, "X", &caller);
    EXPECT_EQ(ValuesOf(line), (std::vector<double>{10, 11, 12, 13, 14}));
    // The caller's context receives its own copy; the cache points at the line.
    ASSERT_EQ(caller.count, 5);
    EXPECT_NE(caller.data, line.data);
    EXPECT_EQ(caller.data[4].value, 14);
    // The cache keeps a bare pointer into the line, not a copy, so the line must outlive it or the
    // cache must be cleared. The cached range excludes its end: 0 to 5 covers indexes 0 to 4.
    EXPECT_EQ(pX->GetCalcCache()->m_pSeries, line.data);
    EXPECT_EQ(pX->GetCalcCache()->m_nStart, 0);
    EXPECT_EQ(pX->GetCalcCache()->m_nEnd, 5);
}

// A constant has no length to give the line, so the result is kept with the variable and read
// through GetScalarResult.
TEST_F(EvaluatorTest, ASingleNumberLeavesAnEmptyLineEmpty)
{
    CExpression f;
    ASSERT_EQ(f.Compile("1;"), 0);
    OutputLine& line = CalcLine(f, "");
    EXPECT_TRUE(line.HasNoData());
    double d = 0;
    EXPECT_TRUE(GetScalarResult(Variable(f, ""), d));
    EXPECT_EQ(d, 1.0);
}

// One call of Calc on a line prefilled with -1; any -1 in the expected values marks an element
// that must stay untouched.
struct RangeCase {
    const char* what;
    const char* text;
    int lineCount;  // 0: the line has no data
    int start, end;
    std::vector<double> expected;
};

// The range excludes its end and is cut to the line: a number from 1 to 100 over three elements
// writes indexes 1 and 2. A series keeps its bar positions, so range 1 to 4 receives 11, 12 and
// 13, not 10 onwards. Start and end both 0 leave a line that already has data unchanged.
TEST_F(EvaluatorTest, ARangeCalculationWritesOnlyInsideTheLine)
{
    const RangeCase cases[] = {
        {"number into a range", "X:7;", 6, 2, 4, {-1, -1, 7, 7, -1, -1}},
        {"number, end past the line", "X:7;", 3, 1, 100, {-1, 7, 7}},
        {"number, start past the line", "X:7;", 3, 5, 10, {-1, -1, -1}},
        {"number over a line with data, from 0", "X:7;", 3, 0, 0, {-1, -1, -1}},
        {"number into a line without data", "X:7;", 0, 1, 3, {}},
        {"no value is not written", "X:NODATA;", 3, 0, 3, {-1, -1, -1}},
        {"series into a range", "X:C;", 6, 1, 4, {-1, 11, 12, 13, -1, -1}},
        {"series, end past both", "X:C;", 7, 3, 100, {-1, -1, -1, 13, 14, -1, -1}},
        {"series, end past the line", "X:C;", 2, 0, 100, {10, 11}},
        {"series over a line with data, from 0", "X:C;", 3, 0, 0, {-1, -1, -1}},
        {"series into a line without data", "X:C;", 0, 2, 4, {}},
    };
    for (const RangeCase& c : cases) {
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.what;
        OutputLine line;
        if (c.lineCount > 0) {
            line.AllocData(c.lineCount, 0);
            for (int i = 0; i < c.lineCount; ++i)
                line.data[i].value = -1;
        }
        OutputLine* pLine = &line;
        // A range that ends up writing nothing still counts as success and returns 1.
        EXPECT_EQ(Variable(f, "X")->Calc(&pLine, c.start, c.end, nullptr), 1) << c.what;
        EXPECT_EQ(ValuesOf(line), c.expected) << c.what;
        // The line is declared after the formula and so destroyed before it; clearing the cache
        // keeps the variable from pointing at freed data.
        DYNAMIC_DOWNCAST(CExpValue, Variable(f, "X"))->GetCalcCache()->Clear();
    }
}

// Bars 1 and 3 have no close, so the line keeps its -1 there instead of receiving ND.
TEST_F(EvaluatorTest, ElementsWithoutValueKeepWhatTheLineHad)
{
    CloseBars() = {10, ND, 12, ND};
    CExpression f;
    ASSERT_EQ(f.Compile("X:C;"), 0);
    OutputLine line;
    line.AllocData(4, 0);
    for (int i = 0; i < 4; ++i)
        line.data[i].value = -1;
    OutputLine* pLine = &line;
    ASSERT_EQ(Variable(f, "X")->Calc(&pLine, 0, 4, nullptr), 1);
    EXPECT_EQ(ValuesOf(line), (std::vector<double>{10, -1, 12, -1}));
    DYNAMIC_DOWNCAST(CExpValue, Variable(f, "X"))->GetCalcCache()->Clear();
}

TEST_F(EvaluatorTest, TheCacheNeverClaimsMoreThanTheLineHolds)
{
    CExpression f;
    ASSERT_EQ(f.Compile("X:C; Y:X+1;"), 0);
    OutputLine line;
    line.AllocData(3, 0);
    OutputLine* pLine = &line;
    CExpValue* pX = DYNAMIC_DOWNCAST(CExpValue, Variable(f, "X"));
    ASSERT_EQ(pX->Calc(&pLine, 0, 50, nullptr), 1);
    // The requested end of 50 is cut to the three elements the line holds. A larger end would let
    // Y read past the allocated data.
    EXPECT_EQ(pX->GetCalcCache()->m_nEnd, 3);
    // Y reads X's three elements, not fifty.
    OutputLine& y = CalcLine(f, "Y");
    EXPECT_EQ(ValuesOf(y), (std::vector<double>{11, 12, 13}));
    pX->GetCalcCache()->Clear();
}

// A return of 0 means refused, against 1 for a completed calculation. Refused are a negative
// start, a missing line pointer at either level, and an expression that was never compiled.
TEST_F(EvaluatorTest, RangeCalculationRefusesWhatItCannotDo)
{
    CExpression f;
    ASSERT_EQ(f.Compile("X:C;"), 0);
    CValue* pX = Variable(f, "X");
    OutputLine line;
    OutputLine* pLine = &line;
    OutputLine* pNoLine = nullptr;
    EXPECT_EQ(pX->Calc(&pLine, -1, 3, nullptr), 0);
    EXPECT_EQ(pX->Calc(nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(pX->Calc(&pNoLine, 0, 0, nullptr), 0);
    CExpression uncompiled;
    EXPECT_EQ(uncompiled.CalcRange(&pLine, 0, 0, nullptr, nullptr), 0);
    EXPECT_TRUE(line.HasNoData());
}

TEST_F(EvaluatorTest, AFormulaValueGivesItsRootsValue)
{
    // What the host asks of a formula value: its single value, compiled on
    // demand.
    CExpValue* pValue = exprtest::NewFormulaValue(1, "T");
    // Only the source text is set; GetValue has to compile it first and then evaluates (2+3)*2.
    pValue->GetFormula()->SetSourceText("SUM2(2,3)*2");
    CalcContext context(0);
    EXPECT_EQ(pValue->GetValue(&context), 10.0);
    delete pValue;
}

TEST_F(EvaluatorTest, AFormulaThatReachesItselfEndsWithoutValue)
{
    // A shared variable whose formula uses the variable itself, compiled on
    // demand while it is evaluated: no endless compile (its own trial
    // evaluation reaches it again while it is being parsed), no endless
    // evaluation.
    struct {
        const char* source;
        int firstError;  // 0: none
        double value;
    } const cases[] = {
        {"X+1", -1000, ND},  // evaluation runs into the depth limit
        {"X+1;", 0, 0.0},    // its value is its statement sequence's
    };
    for (const auto& c : cases) {
        CExpValue* pShared = exprtest::NewFormulaValue(0, "X");
        pShared->GetFormula()->SetSourceText(c.source);
        // The value is registered under the same name its own source uses, which closes the loop.
        // The variable map owns it from here, and RemoveAndDelete frees it at the end of each
        // case.
        m_pVariables->SetAt("X", pShared);
        CExpression f;
        const int nErrors = f.Compile("X;");
        // Compile returns the number of errors, so the first one is fetched only when there is
        // one.
        EXPECT_EQ(nErrors > 0 ? GetCompileError(0)->m_nCode : 0, c.firstError) << c.source;
        EXPECT_TRUE(pShared->GetFormula()->IsCompiled()) << c.source;
        CalcContext context(0);
        EXPECT_EQ(EvalName(f, "X", context).number, c.value) << c.source;
        m_pVariables->RemoveAndDelete("X");
    }
}

}  // namespace

namespace {

// Reduces each line to one number; a series becomes -1, a value no case expects, so it can't pass
// for a correct result.
std::vector<double> NumbersOf(const std::vector<LineResult>& lines)
{
    std::vector<double> v;
    for (const LineResult& lr : lines)
        v.push_back(lr.result.series ? -1.0 : lr.result.number);
    return v;
}

}  // namespace

TEST_F(EvaluatorTest, AQuotedNameReadsOnlyEarlierLinesOfThisCalculation)
{
    struct {
        const char* text;
        std::vector<double> expected;  // every line's single number
    } const cases[] = {
        {"X: 5; Y: 'X'*2;", {5, 10}},             // an earlier line is read
        {"A: 'A'+1;", {ND}},                      // itself: nothing, however often
        {"A: 'B'+1; B: 2;", {ND, 2}},             // a later line: nothing
        {"A: ''>=-8; B: 1;", {0, 1}},             // the empty text names no line
    };
    for (const auto& c : cases) {
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.text;
        // The first calculation goes through the helper; the loops further down repeat it on the
        // same compiled formula.
        const std::vector<double> first = NumbersOf(CalculateLines(f));
        for (size_t i = 0; i < c.expected.size() && i < first.size(); ++i)
            EXPECT_TRUE(SameNumber(first[i], c.expected[i])) << c.text << " line " << i << ": " << first[i];
        EXPECT_EQ(first.size(), c.expected.size()) << c.text;
        // The caches of the first calculation are kept: a second one agrees.
        CExprNameMap* pMap = f.GetVariableMap();
        // Sized once before the loops and never resized, so the caches can keep pointing into
        // these lines from one pass to the next.
        std::vector<OutputLine> lines(static_cast<size_t>(pMap->GetOrderCount()));
        // In the second pass every variable already has its earlier result. A must still find
        // nothing under 'B', although B was calculated to 2 in the first pass, and 'A'+1 must not
        // start counting up.
        for (int pass = 0; pass < 2; ++pass)
            for (INT_PTR i = 0; i < pMap->GetOrderCount(); ++i) {
                OutputLine* pLine = &lines[static_cast<size_t>(i)];
                static_cast<CValue*>(pMap->GetOrderAt(i))->Calc(&pLine, 0, 0, nullptr);
                // Reset for each variable, so a number read from the one before can't carry over
                // when this one has none.
                double d = ND;
                GetScalarResult(static_cast<CValue*>(pMap->GetOrderAt(i)), d);
                EXPECT_TRUE(SameNumber(d, c.expected[static_cast<size_t>(i)])) << c.text << " pass " << pass;
            }
        // The lines are destroyed before the formula, so the caches pointing into them are cleared
        // first.
        for (INT_PTR i = 0; i < pMap->GetOrderCount(); ++i)
            if (CExpValue* pValue = DYNAMIC_DOWNCAST(CExpValue, pMap->GetOrderAt(i)))
                pValue->GetCalcCache()->Clear();
    }
}
