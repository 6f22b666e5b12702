// The operator routines: single numbers with and without value, series
// element by element, division by zero and domain errors, and the
// reporting rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "FormulaTestSupport.h"
#include "formula/Operators.h"

using namespace formulatest;
using exprtest::Node;
using exprtest::Number;

namespace {

// NaN and "no value" are different results here. ND is compared with plain equality throughout, so
// it is an ordinary number, while NaN is unequal even to itself and needs SameNumber.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

class OperatorTest : public FormulaTest {};

// Evaluates a tree of numbers (which it frees) in a context with the flags
// given, and returns the number it gives.
double EvalTree(CExprNode* pTree, int nFlags = 0)
{
    CExpression f;
    // Flags of 0 mean that run-time errors are not reported; callers interested in reports pass
    // kCalcReportErrors.
    CalcContext context(nFlags);
    const double d = f.CalcNode(pTree, &context);
    // A calculation on single numbers must not leave a series behind in the context.
    EXPECT_FALSE(HoldsSeries(&context));
    // The result is already a plain copy, so the tree can go. A tree passed in must not be used
    // again by the caller.
    FreeTree(pTree);
    return d;
}

struct BinaryCase {
    BYTE code;
    double x, y, expected;
};

TEST_F(OperatorTest, SingleNumbersFollowTheRuleOfEachOperator)
{
    // Comparisons and logic answer 1 or 0, and any non-zero operand counts as true, negative ones
    // included: 0 or -3 gives 1. NaN follows the usual floating-point rules, so it is not less
    // than 1 and differs from itself.
    const BinaryCase cases[] = {
        {kNodeAdd, 2, 3, 5},
        {kNodeSubtract, 2, 3, -1},
        {kNodeMultiply, 2, 3, 6},
        {kNodeDivide, 3, 2, 1.5},
        {kNodePower, 2, 10, 1024},
        {kNodePower, -8, 1.0 / 3, kNaN},  // the C library's pow
        {kNodeLess, 1, 2, 1},
        {kNodeLess, 2, 2, 0},
        {kNodeGreater, 3, 2, 1},
        {kNodeGreater, 2, 2, 0},
        {kNodeEqual, 0.1 + 0.2, 0.3, 0},  // exact: no tolerance
        {kNodeEqual, 2, 2, 1},
        {kNodeGreaterEqual, 2, 2, 1},
        {kNodeGreaterEqual, 1, 2, 0},
        {kNodeLessEqual, 2, 2, 1},
        {kNodeLessEqual, 3, 2, 0},
        {kNodeNotEqual, 1, 2, 1},
        {kNodeNotEqual, 2, 2, 0},
        {kNodeOr, 0, 0, 0},
        {kNodeOr, 0, -3, 1},
        {kNodeAnd, 2, 0, 0},
        {kNodeAnd, 2, -1, 1},
        {kNodeLess, kNaN, 1, 0},
        {kNodeNotEqual, kNaN, kNaN, 1},
    };
    for (const BinaryCase& c : cases) {
        const double d = EvalTree(Node(c.code, Number(c.x), Number(c.y)));
        EXPECT_TRUE(SameNumber(d, c.expected)) << "code " << int(c.code) << " " << c.x << ", " << c.y << " gave " << d;
    }
    EXPECT_EQ(GetCompileErrorCount(), 0);
}

TEST_F(OperatorTest, AnOperandWithoutValueGivesNoValueOrFalse)
{
    // Arithmetic and power give no value; comparisons and logic answer 0.
    const BYTE arithmetic[] = {kNodeAdd, kNodeSubtract, kNodeMultiply, kNodeDivide, kNodePower};
    const BYTE logical[] = {kNodeLess,      kNodeGreater,  kNodeEqual, kNodeGreaterEqual,
                            kNodeLessEqual, kNodeNotEqual, kNodeOr,    kNodeAnd};
    for (BYTE code : arithmetic) {
        EXPECT_EQ(EvalTree(Node(code, Number(ND), Number(2))), ND) << int(code);
        EXPECT_EQ(EvalTree(Node(code, Number(2), Number(ND))), ND) << int(code);
    }
    for (BYTE code : logical) {
        // An operand that would settle the matter does not help: "or" of no value and 2 is still
        // 0, although 2 is true.
        EXPECT_EQ(EvalTree(Node(code, Number(ND), Number(2))), 0.0) << int(code);
        EXPECT_EQ(EvalTree(Node(code, Number(1), Number(ND))), 0.0) << int(code);
    }
    // Negation answers 0 as well, so for a missing value both a condition and its negation are
    // false.
    EXPECT_EQ(EvalTree(Node(kNodeNot, nullptr, Number(ND))), 0.0);
    EXPECT_EQ(EvalTree(Node(kNodeSqrt, Number(ND), nullptr)), ND);
    EXPECT_EQ(GetCompileErrorCount(), 0);
}

struct UnaryCase {
    BYTE code;
    double v, expected;
};

TEST_F(OperatorTest, OneOperandRoutinesComputeTheirFunction)
{
    const UnaryCase cases[] = {
        {kNodeNot, 0, 1},
        {kNodeNot, 0.5, 0},
        {kNodeAbs, -3, 3},
        {kNodeSin, 0, 0},
        {kNodeCos, 0, 1},
        {kNodeExp, 1, std::exp(1.0)},
        {kNodeSqrt, 16, 4},
        {kNodeLogX, std::exp(2.0), 2},  // LOGX is the natural logarithm
        {kNodeTg, -1, std::tan(-1.0)},
        {kNodeCtg, 1, 1 / std::tan(1.0)},
        {kNodeCtg, 0, kInf},  // as the library gives it
        {kNodeAsin, 1, std::asin(1.0)},
        {kNodeAsin, 2, kNaN},
        {kNodeAcos, 1, 0},
        {kNodeAtg, 1, std::atan(1.0)},
    };
    for (const UnaryCase& c : cases) {
        CExprNode* pOperand = Number(c.v);
        // "Not" takes its operand as the right child and the functions take theirs as the left. A
        // tree with the operand on the other side would look like one without an operand.
        CExprNode* pTree = c.code == kNodeNot ? Node(c.code, nullptr, pOperand) : Node(c.code, pOperand, nullptr);
        const double d = EvalTree(pTree);
        EXPECT_TRUE(SameNumber(d, c.expected)) << "code " << int(c.code) << " of " << c.v << " gave " << d;
    }
    EXPECT_EQ(GetCompileErrorCount(), 0);
}

struct ReportCase {
    const char* what;
    // A maker instead of a finished tree, because each case is evaluated three times and every
    // evaluation frees its tree. The lambdas capture nothing, so they convert to this plain
    // function pointer.
    CExprNode* (*make)();
    int code;
};

TEST_F(OperatorTest, RunTimeErrorsAreReportedOnlyWhereTheContextAsks)
{
    const ReportCase cases[] = {
        {"1/0", [] { return Node(kNodeDivide, Number(1), Number(0)); }, -1001},
        {"SQRT(-4)", [] { return Node(kNodeSqrt, Number(-4), nullptr); }, -1004},
        {"LOGX(0)", [] { return Node(kNodeLogX, Number(0), nullptr); }, -1004},
        {"LOGX(-1)", [] { return Node(kNodeLogX, Number(-1), nullptr); }, -1004},
        {"SIN without operand", [] { return Node(kNodeSin, nullptr, nullptr); }, -1000},
    };
    for (const ReportCase& c : cases) {
        // The previous case ends with an error still in the list, so the silent run has to start
        // from an empty one.
        ClearCompileErrors();
        EXPECT_EQ(EvalTree(c.make(), 0), ND) << c.what;
        EXPECT_EQ(GetCompileErrorCount(), 0) << c.what << ": silent without the report flag";

        EXPECT_EQ(EvalTree(c.make(), kCalcReportErrors), ND) << c.what;
        // The lines below read entry 0, so the case stops here unless there is exactly one.
        ASSERT_EQ(GetCompileErrorCount(), 1) << c.what;
        EXPECT_EQ(GetCompileError(0)->m_nCode, c.code) << c.what;
        // These trees were built by hand and come from no text, and both ends of the reported
        // range are -1.
        EXPECT_EQ(GetCompileError(0)->m_nStart, -1);
        EXPECT_EQ(GetCompileError(0)->m_nEnd, -1);

        // Without any context the error is reported as well.
        ClearCompileErrors();
        CExpression f;
        CExprNode* pTree = c.make();
        // EvalTree cannot be used for this, as it supplies a context in every call. A null context
        // behaves like one with the report flag set.
        EXPECT_EQ(f.CalcNode(pTree, nullptr), ND);
        FreeTree(pTree);
        EXPECT_EQ(ErrorCodes(), std::vector<int>{c.code}) << c.what;
    }
}

TEST_F(OperatorTest, ReportsComeFromInsideAStatementToo)
{
    // The parser's trial evaluation asks for reports; a division deep in the
    // statement is reported as well as one at its top.
    CExpression f;
    // Compile returns the number of errors. The division reports once; its missing value then
    // passes through the multiplication and the addition without adding reports, so the total
    // stays 1.
    EXPECT_EQ(f.Compile("1+2*(3/0);"), 1);
    EXPECT_EQ(ErrorCodes(), std::vector<int>{-1001});
}

struct SeriesCase {
    const char* text;
    std::vector<double> expected;
};

// C is 10 11 12 13 14, O is 1 2 3.
TEST_F(OperatorTest, SeriesCombineElementByElement)
{
    // The result is as long as the longer series. For "12/(C-12)" the divisor runs -2, -1, 0, 1,
    // 2, so only the middle element has no value. In "C>12 OR O>2" the last two elements lack O
    // and get no value, even though C>12 is true there. A single number without value also empties
    // every element, where two single numbers would compare to 0.
    const SeriesCase cases[] = {
        {"C-1", {9, 10, 11, 12, 13}},
        {"1-C", {-9, -10, -11, -12, -13}},
        {"-C", {-10, -11, -12, -13, -14}},
        {"C*O", {10, 22, 36, ND, ND}},  // past the shorter series: no value
        {"O+C", {11, 13, 15, ND, ND}},
        {"C/0", {ND, ND, ND, ND, ND}},
        {"12/(C-12)", {-6, -12, ND, 12, 6}},
        {"C/(C-12)", {-5, -11, ND, 13, 7}},
        {"C^0.5", {std::sqrt(10.0), std::sqrt(11.0), std::sqrt(12.0), std::sqrt(13.0), std::sqrt(14.0)}},
        {"C>=12", {0, 0, 1, 1, 1}},
        {"12<C", {0, 0, 0, 1, 1}},
        {"C=C", {1, 1, 1, 1, 1}},
        {"C<>12", {1, 1, 0, 1, 1}},
        {"C>12 OR O>2", {0, 0, 1, ND, ND}},
        {"C>12 AND 1", {0, 0, 0, 1, 1}},
        {"!(C>12)", {1, 1, 1, 0, 0}},
        {"|12-(C)|", {2, 1, 0, 1, 2}},
        {"SQRT(C-12)", {ND, ND, 0, 1, std::sqrt(2.0)}},
        {"LOGX(C-11)", {ND, ND, 0, std::log(2.0), std::log(3.0)}},
        {"TG(C-C-1)", {std::tan(-1.0), std::tan(-1.0), std::tan(-1.0), std::tan(-1.0), std::tan(-1.0)}},
        {"C+NODATA", {ND, ND, ND, ND, ND}},
        {"NODATA>C", {ND, ND, ND, ND, ND}},
    };
    for (const SeriesCase& c : cases) {
        CExpression f;
        // Evaluation makes sense only for a text that compiled, so a failure ends the test here.
        ASSERT_EQ(f.Compile(c.text), 0) << c.text;
        const Result r = EvaluateRoot(f);
        ASSERT_TRUE(r.series) << c.text;
        // The loop indexes the expected values by the result's size, so the sizes must agree
        // first.
        ASSERT_EQ(r.values.size(), c.expected.size()) << c.text;
        for (size_t i = 0; i < r.values.size(); ++i)
            EXPECT_TRUE(SameNumber(r.values[i], c.expected[i])) << c.text << " [" << i << "] = " << r.values[i];
    }
}

// A gap in the input stays a gap at the same place, for comparisons and logic too. That differs
// from single numbers, where "5>NODATA" is 0.
TEST_F(OperatorTest, ElementsWithoutValueStayWithoutValue)
{
    // Replaces the fixture's closing prices with three bars, the middle one without value.
    CloseBars() = {10, ND, 12};
    const SeriesCase cases[] = {
        {"C*2", {20, ND, 24}},
        {"C>11", {0, ND, 1}},
        {"5>C", {0, ND, 0}},
        {"!C", {0, ND, 0}},
        {"SIN(C-C)", {0, ND, 0}},
        {"C OR 0", {1, ND, 1}},
    };
    for (const SeriesCase& c : cases) {
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.text;
        const Result r = EvaluateRoot(f);
        ASSERT_TRUE(r.series) << c.text;
        EXPECT_EQ(r.values, c.expected) << c.text;
    }
}

TEST_F(OperatorTest, SeriesDomainErrorsAndZeroDivisorsAreNeverReported)
{
    // As single numbers the same texts report (the trial evaluation of a
    // statement asks for reports).
    struct {
        const char* text;
        int nErrors;
    } const cases[] = {
        {"C/0;", 0}, {"C/(C-12);", 0}, {"SQRT(C-100);", 0}, {"LOGX(C-C);", 0},
        {"1/0;", 1}, {"SQRT(-4);", 1}, {"LOGX(0);", 1},
    };
    for (const auto& c : cases) {
        CExpression f;
        // A semicolon makes the text a statement, so it gets a trial evaluation that asks for
        // reports. One series operand is enough to keep it silent: "C/0" has the same zero divisor
        // as "1/0" but adds no error.
        EXPECT_EQ(f.Compile(c.text), c.nErrors) << c.text;
    }
}

struct ValueCase {
    const char* text;
    double expected;
};

TEST_F(OperatorTest, SingleNumbersWithoutValue)
{
    // Both operands are needed even where one would decide: "1 || NODATA" is 0, not 1.
    const ValueCase cases[] = {
        {"NODATA+1", ND}, {"NODATA>1", 0}, {"5>NODATA", 0}, {"!NODATA", 0},
        {"1 || NODATA", 0}, {"NODATA AND 0", 0}, {"SQRT(NODATA)", ND}, {"-NODATA", ND},
    };
    for (const auto& c : cases) {
        const Result r = Value(c.text);
        // Checked before the number, because only a result that is not a series is described by
        // it.
        EXPECT_FALSE(r.series) << c.text;
        EXPECT_EQ(r.number, c.expected) << c.text;
    }
}

TEST_F(OperatorTest, NoAllocatorMeansNoSeriesAndNoCrash)
{
    // Without an allocation function no series can be made: the series
    // built-ins give a single number without value, and the operators treat
    // it as such.
    ScopedAllocatorPair none(nullptr, nullptr);
    // C itself becomes a single number without value, and the rules for single numbers take over:
    // arithmetic stays without value, while "C>1" answers 0.
    const ValueCase cases[] = {
        {"C+1", ND}, {"-C", ND}, {"C*O", ND}, {"SQRT(C)", ND}, {"C>1", 0}, {"NEG(C)", ND},
    };
    for (const ValueCase& c : cases) {
        CExpression f;
        // Compiling these texts succeeds without an allocator; the lack shows only in the
        // evaluated result.
        ASSERT_EQ(f.Compile(c.text), 0) << c.text;
        const Result r = EvaluateRoot(f);
        EXPECT_FALSE(r.series) << c.text;
        EXPECT_EQ(r.number, c.expected) << c.text;
    }
}

}  // namespace
