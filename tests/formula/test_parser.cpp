// The statement parser and the operand parser: precedence and the sign,
// two-character comparisons, comments, the error cascade with codes,
// positions and tokens, definitions, unnamed lines, names, calls and the
// nesting limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormulaTestSupport.h"
#include "formula/Parser.h"

using namespace formulatest;

namespace {

// The fixture adds nothing of its own. The tests use what FormulaTest and the formulatest helpers
// give them, such as m_pVariables, the map in which NamesResolveToSharedVariablesBeforeBuiltins
// plants a variable.
class ParserTest : public FormulaTest {};

// The text is a borrowed pointer. A case built from c_str(), as in
// NestingWithinTheLimitCompilesAndEvaluates, needs its string to live until ExpectValues has
// returned.
struct ValueCase {
    const char* text;
    double expected;
};

// Each text is one statement: its value is the value of its unnamed line,
// calculated as the host calculates lines.
void ExpectValues(const std::vector<ValueCase>& cases)
{
    for (const ValueCase& c : cases) {
        CExpression f;
        // An ASSERT in a helper leaves only the helper. The first text that does not compile ends
        // the remaining cases of this table, while the calling test runs on.
        ASSERT_EQ(f.Compile(c.text), 0) << c.text << ": " << ::testing::PrintToString(Errors());
        const std::vector<LineResult> lines = CalculateLines(f);
        // Two named statements would give two lines, so a table passed here may hold only texts
        // that leave exactly one line. The check also guards lines[0] below.
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_FALSE(lines[0].result.series) << c.text;
        EXPECT_TRUE(SameNumber(lines[0].result.number, c.expected)) << c.text << " gave " << lines[0].result.number;
    }
}

TEST_F(ParserTest, OperatorsBindByTheirLevel)
{
    // Several rows tell two groupings apart by their value. "12/3/2" is (12/3)/2 = 2 and not
    // 12/(3/2) = 8, "1 OR 0 AND 0" is 1 OR (0 AND 0) = 1 and not 0, and "!0+1" is (!0)+1 = 2 and
    // not !(0+1) = 0. "1.2.3" compiles as 1.2 without an error, and "(1,2)" has the value of its
    // first item.
    ExpectValues({
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"2^3^2", 64},  // left-nested: (2^3)^2
        {"2-3-4", -5},
        {"12/3/2", 2},
        {"10 - 2 * 3 ^ 2", -8},
        {"1+2>2", 1},
        {"3>2=1", 1},
        {"1 AND 0 OR 1", 1},
        {"1 OR 0 AND 0", 1},
        {"!0+1", 2},
        {"!!2", 1},
        {"|-3|", 3},
        {"(1) + (2) + 3", 6},
        {"(1)+(2)+3", 6},
        {"(1,2)", 1},
        {"1.2.3", 1.2},
        {"SQRT 16", 4},
        {"sin(0)", 0},
    });
}

TEST_F(ParserTest, ALeadingMinusNegatesTheProductLevelTermAfterIt)
{
    // The sign takes in powers and products but stops at a sum: "-2^2" is -(2^2) = -4, and
    // "-2*3+1" is -6+1 = -5. It may open a text, a parenthesis, an argument or the right side of a
    // comparison or of another minus. After "*" it needs parentheses, since "2*-3" is an error in
    // the cascade table.
    ExpectValues({
        {"-1+2", 1},
        {"-1-2", -3},
        {"(-1)+2", 1},
        {"-2^2", -4},
        {"-2*3+1", -5},
        {"-2>-3", 1},   // (-2) > (-3)
        {"-(1+2)", -3},
        {"- -3", 3},
        {"1 - -1", 2},
        {"2*(-3)", -6},
        {"SUM2(-1,-2)", -3},
        {"－1＋2", 1},  // full-width
    });
    // The sign covers no more than the product: -A+B is (-A)+B.
    CExpression f;
    // The first three elements of C are 10, 11, 12 and those of O are 1, 2, 3, so (-C)+O gives -9
    // three times, while -(C+O) would start with -11. O has no further elements, hence ND in the
    // last two places.
    ASSERT_EQ(f.Compile("-C+O"), 0);
    const Result r = EvaluateRoot(f);
    EXPECT_EQ(r.values, (std::vector<double>{-9, -9, -9, ND, ND}));
    ASSERT_EQ(f.GetRoot()->m_nCode, kNodeAdd);
    // The sign is stored as a multiply node. Finding it under the add, and not above it, shows
    // that the sign was closed before the "+" was read.
    EXPECT_EQ(f.GetRoot()->m_pLeft->m_nCode, kNodeMultiply);
}

TEST_F(ParserTest, FullWidthDigitsAndOperatorsAreRead)
{
    // Each half of a two-character operator may have its own width, as "1 ｜| 0" shows. The word
    // operators stand after a blank here. "OR(0)" needs none behind it, but "1或0" without the
    // blank in front is an error in the cascade table.
    ExpectValues({
        {"１＋２＊３", 7},
        {"（１＋２）＊３", 9},
        {"１２", 12},
        {"１．５", 1.5},
        {"1－2", -1},
        {"6／3", 2},
        {"1｜｜0", 1},
        {"1 ｜| 0", 1},
        {"0 or 1", 1},
        {"1 OR(0)", 1},
        {"1 并且 0", 0},
        {"0 或 1", 1},
        {"１　＋　２", 3},  // full-width blanks
    });
}

// Used for comparisons and for math names: the node code tells which operator was recognised, and
// the value shows that it also calculates as that operator.
struct CodeCase {
    const char* text;
    BYTE code;
    double value;
};

TEST_F(ParserTest, ComparisonsReadTheirSecondCharacter)
{
    // Values alone would not settle the doubtful spellings, so the code is checked too. "2=>1" is
    // a plain "=" whose ">" is swallowed: 2=1 gives 0, where a greater-or-equal would give 1.
    // "2>>1" likewise drops its second ">", but "1<<2" is an error in the cascade table.
    const CodeCase cases[] = {
        {"2>=1", kNodeGreaterEqual, 1}, {"2=>1", kNodeEqual, 0},  {"1=>1", kNodeEqual, 1},
        {"2==2", kNodeEqual, 1},        {"1<>2", kNodeNotEqual, 1}, {"1!=2", kNodeNotEqual, 1},
        {"2>>1", kNodeGreater, 1},      {"1<2", kNodeLess, 1},    {"2<=2", kNodeLessEqual, 1},
        {"2=2", kNodeEqual, 1},         {"2>1", kNodeGreater, 1}, {"2＞＝1", kNodeGreaterEqual, 1},
        {"2》1", kNodeGreater, 1},      {"1《2", kNodeLess, 1},   {"1〈＝1", kNodeLessEqual, 1},
        {"2！＝1", kNodeNotEqual, 1},   {"2＝1", kNodeEqual, 0},
    };
    for (const CodeCase& c : cases) {
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.text;
        // The texts have no ";" and still get a tree. The check must stop the test here, because
        // the next line goes through the pointer.
        ASSERT_TRUE(f.GetRoot()) << c.text;
        EXPECT_EQ(f.GetRoot()->m_nCode, c.code) << c.text;
        EXPECT_EQ(EvaluateRoot(f).number, c.value) << c.text;
    }
}

TEST_F(ParserTest, ALoneBangBetweenOperandsHasNoMeaning)
{
    // The closing ";" matters. A single statement without it is not trial-evaluated, and the error
    // expected below comes from that evaluation.
    const char* const texts[] = {"2!1;", "2!>1;", "2 ! 1;"};
    for (const char* text : texts) {
        CExpression f;
        EXPECT_EQ(f.Compile(text), 1) << text;
        // Position -1, -1 and an empty token mark an error found while evaluating, as for "SIN;"
        // and "1/0;" in the cascade table. The parse itself succeeded, so the tree is still there
        // to be looked at.
        EXPECT_EQ(Errors(), (std::vector<ErrorRecord>{{-1032, -1, -1, ""}})) << text;
        ASSERT_TRUE(f.GetRoot());
        // With a closing ";" the statement hangs on the root's left side, so the node of interest
        // is one step down.
        EXPECT_EQ(f.GetRoot()->m_pLeft->m_nCode, kNodeNoOperator) << text;
    }
}

TEST_F(ParserTest, CommentsAndBlanksMayStandBetweenAnyTwoTokens)
{
    // A "//" comment needs its line end, and "\n", "\r" or both will do; the cascade table expects
    // an error for "1 // note", where the text ends first. The row with the trail byte asks that
    // the search for a closer go by whole characters, not by bytes.
    ExpectValues({
        {"{c}1+2", 3},
        {"/*c*/1+2", 3},
        {"1/*c*/+/*d*/2", 3},
        {"1+2//c\n", 3},
        {"1+2//c\r", 3},
        {"1+2 // c \r\n", 3},
        {"{c*/1+2", 3},    // either closer ends either opener
        {"/*c}1+2", 3},
        {"/*/1+2", 3},     // "/*/" is a whole comment
        {"1 + {a}{b} 2", 3},
        {"1\t+\r\n2", 3},
        {"1　/*c*/+2", 3},  // a comment after a full-width blank
        {"1+/*注释*/2", 3},
        {"{亇}1+2", 3},    // a trail byte that looks like '}' closes nothing
    });
}

// The errors are listed in the order in which they are reported. Each record holds the code, the
// start, the end and the token text, and the offsets count bytes, so a Chinese character takes up
// two.
struct CascadeCase {
    const char* text;
    std::vector<ErrorRecord> errors;
};

TEST_F(ParserTest, EachFailureReportsItsCascade)
{
    // Errors run from the innermost construct outwards. In "A:=1+;" reading stops at offset 5:
    // first the "+" lacks its operand, then the ":=" lacks its value, then two records name the
    // unread ";". Where nothing is left unread, start and end are both the text length, as 4, 4
    // for "(1+2". A name ends at the first character it cannot hold, so "BK_VOL" fails as "BK" and
    // leaves "_VOL", while "ORDER" is one name and not OR with a rest.
    const CascadeCase cases[] = {
        {"A:=1+;", {{-1014, 5, 6, "+"}, {-1028, 5, 6, ":="}, {-1013, 5, 6, ";"}, {-1034, 5, 6, ";"}}},
        {"2*-3", {{-1016, 2, 4, "*"}, {-1013, 2, 4, "-3"}, {-1034, 2, 4, "-3"}}},
        {"A:1;-B", {{-1013, 4, 6, "-B"}, {-1034, 4, 6, "-B"}}},
        {";", {{-1013, 0, 1, ";"}, {-1034, 0, 1, ";"}}},
        {"", {{-1034, 0, 0, ""}}},
        {"(1+2", {{-1021, 4, 4, "("}, {-1034, 4, 4, ""}}},
        {"|1", {{-1023, 2, 2, "|"}, {-1034, 2, 2, ""}}},
        {"1 OR", {{-1026, 4, 4, "||"}, {-1034, 4, 4, ""}}},
        {"1 AND", {{-1027, 5, 5, "&&"}, {-1034, 5, 5, ""}}},
        {"1,", {{-1025, 2, 2, ","}, {-1034, 2, 2, ""}}},
        {"1>", {{-1024, 2, 2, ">"}, {-1034, 2, 2, ""}}},
        {"1>=", {{-1024, 3, 3, ">="}, {-1034, 3, 3, ""}}},
        {"1<<2", {{-1024, 2, 4, "<"}, {-1013, 2, 4, "<2"}, {-1034, 2, 4, "<2"}}},
        {"!", {{-1030, 1, 1, "!"}, {-1034, 1, 1, ""}}},
        {"2^", {{-1018, 2, 2, "^"}, {-1034, 2, 2, ""}}},
        {"2/", {{-1017, 2, 2, "/"}, {-1034, 2, 2, ""}}},
        {"2-", {{-1015, 2, 2, "-"}, {-1034, 2, 2, ""}}},
        {"2*", {{-1016, 2, 2, "*"}, {-1034, 2, 2, ""}}},
        {"2+", {{-1014, 2, 2, "+"}, {-1034, 2, 2, ""}}},
        {"X:", {{-1029, 2, 2, ":"}, {-1034, 2, 2, ""}}},
        {"1:=2",
         {{-1012, 0, 1, "\" 1 \"为非法字符! (\" 1 \"前面必须有字母)"}, {-1013, 1, 4, ":=2"}, {-1034, 1, 4, ":=2"}}},
        {"1 :X", {{-1012, 0, 2, "\" 1 \"为非法字符! (\" 1 \"前面必须有字母)"}, {-1013, 2, 4, ":X"}, {-1034, 2, 4, ":X"}}},
        {"1X:=5;", {{-1013, 1, 6, "X:=5;"}, {-1034, 1, 6, "X:=5;"}}},
        {"UNKNOWN+1", {{-1010, 0, 7, "UNKNOWN"}, {-1013, 7, 9, "+1"}, {-1034, 7, 9, "+1"}}},
        {"BK_VOL", {{-1010, 0, 2, "BK"}, {-1013, 2, 6, "_VOL"}, {-1034, 2, 6, "_VOL"}}},
        {"ORDER", {{-1010, 0, 5, "ORDER"}, {-1034, 5, 5, ""}}},
        {"1或0", {{-1013, 1, 4, "或0"}, {-1034, 1, 4, "或0"}}},
        {"/* open", {{-1033, 0, 7, ""}, {-1034, 7, 7, ""}}},
        {"{never closed", {{-1033, 0, 13, ""}, {-1034, 13, 13, ""}}},
        {"1 // note", {{-1033, 2, 9, ""}}},
        {"'abc", {{-1034, 4, 4, ""}}},
        {"NEG", {{-1012, 0, 3, "\" NEG \"函数参数错误! NEG(X)"}, {-1034, 3, 3, ""}}},
        {"C(1)", {{-1012, 0, 1, "\" C \"函数参数错误! "}, {-1034, 4, 4, ""}}},
        {"C (1)", {{-1012, 0, 1, "\" C \"函数参数错误! "}, {-1034, 5, 5, ""}}},
        {"NEG -5", {{-1012, 0, 3, "\" NEG \"函数参数错误! NEG(X)"}, {-1013, 4, 6, "-5"}, {-1034, 4, 6, "-5"}}},
        {"SUM2(1)", {{-1012, 0, 4, "\" SUM2 \"函数参数错误! "}, {-1034, 7, 7, ""}}},
        {"COUNTARGS", {{-1012, 0, 9, "\" COUNTARGS \"函数参数错误! "}, {-1034, 9, 9, ""}}},
        {"SIN;", {{-1000, -1, -1, ""}}},
        {"1/0;", {{-1001, -1, -1, ""}}},
        {"A:=1; A:=2;", {{-1031, 5, 10, "A"}}},
        {"C:=1;", {{-1031, 0, 4, "C"}}},
        {"X:=1;\nY:=2;\nx:=3;", {{-1031, 12, 16, "X"}}},
    };
    for (const CascadeCase& c : cases) {
        CExpression f;
        // Compile returns the number of errors reported, so a row of four records expects 4 and
        // zero means success.
        EXPECT_EQ(f.Compile(c.text), static_cast<int>(c.errors.size())) << c.text;
        EXPECT_EQ(Errors(), c.errors) << c.text;
    }
}

TEST_F(ParserTest, ParseStopsWhereTheTextCouldNotBeRead)
{
    // Parse returns -1 when it reached the end of the text, and otherwise the byte offset where it
    // stopped. For "1 2" that is 2, the start of the second number, and the tree is dropped.
    struct {
        const char* text;
        int parseResult;
        bool hasTree;
    } const cases[] = {
        {"1+2;", -1, true},
        {"1/0;", -1, true},   // only the trial evaluation failed: the tree stays
        {"A:=1+;", 5, false},
        {"1 2", 2, false},
    };
    for (const auto& c : cases) {
        CExpression f;
        f.SetSourceText(c.text);
        // Parse is called here without Compile, and the error list is shared by all expressions,
        // so the test empties it itself.
        ClearCompileErrors();
        EXPECT_EQ(f.Parse(), c.parseResult) << c.text;
        EXPECT_EQ(f.GetRoot() != nullptr, c.hasTree) << c.text;
    }
    // A source never set: nothing is done and nothing reported.
    ClearCompileErrors();
    // Zero here means that there was nothing to parse. It must not be mistaken for the -1 of a
    // parse that reached the end.
    CExpression empty;
    EXPECT_EQ(empty.Parse(), 0);
    EXPECT_EQ(GetCompileErrorCount(), 0);
}

TEST_F(ParserTest, DefinitionsMakeVariablesAndDrawnLinesInSourceOrder)
{
    CExpression f;
    // The third definition has blanks inside ":=" and a lower-case name: it still counts as ":=",
    // and its variable is called "D".
    ASSERT_EQ(f.Compile("A:=1; B:A*2; d : = 3 ;"), 0) << ::testing::PrintToString(Errors());
    EXPECT_EQ(VariableNames(f), (std::vector<std::string>{"A", "B", "D"}));
    // Only ":" makes a drawn line. A ":=" definition gets a variable too, but without the
    // kValueDrawn flag.
    EXPECT_FALSE(Variable(f, "A")->GetFlags() & kValueDrawn);
    EXPECT_TRUE(Variable(f, "B")->GetFlags() & kValueDrawn);
    EXPECT_FALSE(Variable(f, "D")->GetFlags() & kValueDrawn);
    // The whole formula's root is the statement sequence.
    EXPECT_EQ(f.GetRoot()->m_nCode, kNodeSequence);
    // The sequence itself has the scalar value 0. The results of the statements are found in the
    // variables and not at the root.
    EXPECT_EQ(EvaluateRoot(f).number, 0.0);
}

TEST_F(ParserTest, AMinusAfterADefinitionTargetIsASign)
{
    // A minus right after ":" or ":=" starts an expression and is a sign. After a closed statement
    // it is not: "A:1;-B" fails in the cascade table.
    struct {
        const char* text;
        const char* name;
        Result expected;
    } const cases[] = {
        {"A:=-1;", "A", {false, -1, {}}},
        {"A := - 1;", "A", {false, -1, {}}},
        {"X: -C;", "X", {true, ND, {-10, -11, -12, -13, -14}}},
        {"X:=-2^2;", "X", {false, -4, {}}},
        {"X:－1;", "X", {false, -1, {}}},
    };
    for (const auto& c : cases) {
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.text;
        const std::vector<LineResult> lines = CalculateLines(f);
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0].name, c.name);
        EXPECT_EQ(lines[0].result.series, c.expected.series) << c.text;
        // For a series the number stays ND and the values carry the result. ND compares equal to
        // itself here, so it is an ordinary marker number and not a NaN.
        EXPECT_EQ(lines[0].result.number, c.expected.number) << c.text;
        EXPECT_EQ(lines[0].result.values, c.expected.values) << c.text;
    }
}

TEST_F(ParserTest, NamesAreNormalisedAndTargetsKeepTheirSpelling)
{
    CExpression f;
    // Names are folded to upper case and to half width before they are stored or looked up, so
    // "Ａｂ２" is later found as "ab2". The values run 1, 1+1 = 2, 2*2 = 4, and X1 repeats the 4.
    ASSERT_EQ(f.Compile("abc:=1; Ａｂ２：＝abc+1; 均线:=ab2*2; X1:=均线;"), 0) << ::testing::PrintToString(Errors());
    EXPECT_EQ(VariableNames(f), (std::vector<std::string>{"ABC", "AB2", "均线", "X1"}));
    const std::vector<LineResult> lines = CalculateLines(f);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].result.number, 4.0);
    // The target leaf keeps the name as written.
    const CExprNode* pFirst = f.GetRoot();
    // Sequences nest to the left: the last statement is near the root and the first one at the
    // bottom of the left chain, so the walk goes left until the node is no sequence.
    while (pFirst->m_nCode == kNodeSequence)
        pFirst = pFirst->m_pLeft;
    ASSERT_EQ(pFirst->m_nCode, kNodeAssign);
    EXPECT_STREQ(pFirst->m_pLeft->GetText(), "abc");
}

TEST_F(ParserTest, UnnamedStatementsKeepTheLastAsTheUnnamedLine)
{
    // However many unnamed statements there are, they share one line, and the last one supplies
    // it. If a variable called NONE exists, that line is named "NONE(1)" and not "".
    struct {
        const char* text;
        std::vector<std::string> names;
    } const cases[] = {
        {"C; O;", {""}},
        {"C; O", {""}},
        {"O", {""}},  // one statement without ";": stored, not trial-evaluated
        {"A:=1; C;", {"A", ""}},
        {"NONE:=1; C;", {"NONE", "NONE(1)"}},
        {"A: C", {"A"}},
    };
    for (const auto& c : cases) {
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.text;
        EXPECT_EQ(VariableNames(f), c.names) << c.text;
    }
    CExpression f;
    ASSERT_EQ(f.Compile("C; O;"), 0);
    CValue* pLine = Variable(f, "");
    ASSERT_TRUE(pLine);
    // Comparing with the whole mask demands both flags. A plain truth test would pass with only
    // one of them set.
    EXPECT_EQ(pLine->GetFlags() & (kValueDrawn | kValueUnnamed), kValueDrawn | kValueUnnamed);
    const std::vector<LineResult> lines = CalculateLines(f);
    // These are the values of O, the last statement. The line holds just its three elements and is
    // not filled up to the five of C.
    EXPECT_EQ(lines[0].result.values, (std::vector<double>{1, 2, 3}));
}

TEST_F(ParserTest, EveryStatementClosedByASemicolonIsTrialEvaluatedOnce)
{
    struct {
        const char* text;
        int calls;
    } const cases[] = {
        {"COUNTED; COUNTED;", 2},
        {"COUNTED; COUNTED", 2},
        {"COUNTED", 0},
        {"A: COUNTED;", 0},  // a definition is not evaluated by its trial
        {"COUNTED+COUNTED;", 2},
    };
    for (const auto& c : cases) {
        // The counter outlives the expression, so it is set back before each row. Compile is the
        // only step that can raise it here, as no line is calculated.
        CountedCalls() = 0;
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.text;
        EXPECT_EQ(CountedCalls(), c.calls) << c.text;
    }
}

TEST_F(ParserTest, CallsTakeThePrimaryAfterTheirName)
{
    // A call without parentheses takes just the next primary, as in "NEG 5". With one parameter
    // the whole parenthesis is that primary, but with several the list is split into separate
    // arguments.
    ExpectValues({
        {"SUM2(1,2)", 3},
        {"NEG 5", -5},
        {"NEG(1,2)", -1},  // one argument: the list, whose value is its first item
        {"NEG(-5)", 5},
        {"COUNTARGS(1,2,3)", 3},
        {"COUNTARGS(7)", 1},
        {"SUM2(SUM2(1,2),SUM2(3,4))", 10},
    });
    CExpression f;
    ASSERT_EQ(f.Compile("SUM2(C,5)"), 0);
    const CExprNode* pCall = f.GetRoot();
    ASSERT_EQ(pCall->m_nCode, kNodeCall);
    // An exact comparison, not a mask: the call node must own its name and its call record and
    // carry no other flag.
    EXPECT_EQ(pCall->m_nFlags, kNodeOwnsText | kNodeOwnsCall);
    EXPECT_STREQ(pCall->GetText(), "SUM2");
    ASSERT_TRUE(pCall->GetFunCall());
    EXPECT_EQ(pCall->GetFunCall()->m_pArgs->GetCount(), 2);
    // C without parentheses is a built-in call with no arguments, not a name node, so the first
    // argument is itself a call.
    EXPECT_EQ(pCall->GetFunCall()->m_pArgs->GetAt(0)->m_nCode, kNodeCall);
    EXPECT_EQ(pCall->GetFunCall()->m_pArgs->GetAt(1)->m_nCode, kNodeNumber);
}

TEST_F(ParserTest, NamesResolveToSharedVariablesBeforeBuiltins)
{
    CNumericValue* pShared = exprtest::NewNumber(42);
    // The variable has to be in the map before Compile, since the name is resolved during the
    // parse. "C+1" then gives 42+1 = 43, and the node is a name where the built-in would be a
    // call.
    m_pVariables->SetAt("C", pShared);
    ExpectValues({{"C+1", 43}});
    CExpression f;
    ASSERT_EQ(f.Compile("C"), 0);
    EXPECT_EQ(f.GetRoot()->m_nCode, kNodeName);
}

TEST_F(ParserTest, MathNamesAreNodesOfTheirOwn)
{
    // ATAN and ATG lead to the same node code, and case does not matter. "COS 0" shows that these
    // names, like calls, need no parentheses.
    const CodeCase cases[] = {
        {"SIN(0)", kNodeSin, 0},   {"COS 0", kNodeCos, 1},     {"EXP(0)", kNodeExp, 1},
        {"SQRT(4)", kNodeSqrt, 2}, {"LOGX(1)", kNodeLogX, 0},  {"TG(0)", kNodeTg, 0},
        {"ASIN(0)", kNodeAsin, 0}, {"ACOS(1)", kNodeAcos, 0},  {"ATG(0)", kNodeAtg, 0},
        {"ATAN(0)", kNodeAtg, 0},  {"atan(0)", kNodeAtg, 0},
    };
    for (const CodeCase& c : cases) {
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.text;
        EXPECT_EQ(f.GetRoot()->m_nCode, c.code) << c.text;
        EXPECT_EQ(EvaluateRoot(f).number, c.value) << c.text;
    }
    // Without operand: a node of its own, evaluated as an error.
    CExpression f;
    // This compiles because a single statement without ";" gets no trial evaluation; "SIN;"
    // reports -1000. Code that walks the tree must therefore expect a null operand here.
    ASSERT_EQ(f.Compile("SIN"), 0);
    EXPECT_EQ(f.GetRoot()->m_nCode, kNodeSin);
    EXPECT_EQ(f.GetRoot()->m_pLeft, nullptr);
}

TEST_F(ParserTest, StringLiteralsKeepTheirText)
{
    CExpression f;
    ASSERT_EQ(f.Compile("'abc Ｘ'"), 0);
    ASSERT_EQ(f.GetRoot()->m_nCode, kNodeName);
    EXPECT_EQ(f.GetRoot()->m_nFlags, kNodeOwnsText | kNodeStringLiteral);
    // Unlike a name, the literal is not normalised: lower case and the full-width letter stay. The
    // quotes are not part of the text, and only the flag tells the node from a real name.
    EXPECT_STREQ(f.GetRoot()->GetText(), "abc Ｘ");
}

TEST_F(ParserTest, AFailedParseDropsItsVariablesAndTheFormulaCompilesAgain)
{
    CExpression f;
    // The stray ";" stops the parse before the end, so everything goes, even A, whose own
    // statement was complete.
    EXPECT_GT(f.Compile("A:=SUM2(C,1); B:=(D:=NEG(C))+;"), 0);
    EXPECT_EQ(f.GetRoot(), nullptr);
    EXPECT_EQ(f.GetVariableMap(), nullptr);

    // A parse that reaches the end keeps its tree but not the variables of
    // the part an error cut off.
    EXPECT_GT(f.Compile("A:=SUM2(C,1); B:=(D:=NEG(C))+"), 0);
    // D was already defined inside the parenthesis when the "+" failed. It goes with the part that
    // was cut off, and only the finished statement keeps its variable.
    EXPECT_EQ(VariableNames(f), (std::vector<std::string>{"A"}));
    f.ClearTree();

    EXPECT_EQ(f.Compile("A:=NEG(C); B:A+1;"), 0) << ::testing::PrintToString(Errors());
    EXPECT_EQ(VariableNames(f), (std::vector<std::string>{"A", "B"}));
    // Compiling a compiled formula again replaces its variables.
    EXPECT_EQ(f.Compile("A:=NEG(C); B:A+1;"), 0) << ::testing::PrintToString(Errors());
    EXPECT_EQ(VariableNames(f), (std::vector<std::string>{"A", "B"}));
    const std::vector<LineResult> lines = CalculateLines(f);
    EXPECT_EQ(lines[1].result.values, (std::vector<double>{-9, -10, -11, -12, -13}));
}

// --- nesting ---------------------------------------------------------------------------------

std::string Repeat(const std::string& piece, int n)
{
    std::string s;
    // Reserving once saves regrowing for the 100000 pieces of the long chains. The count must not
    // be negative, because the cast would turn it into a huge size.
    s.reserve(piece.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

// The text is an owned string, since it is put together at run time. errorStart is the byte offset
// of the token that goes one level too deep.
struct NestingCase {
    const char* what;
    std::string text;
    int errorStart;
    const char* token;
};

void ExpectNestingError(const NestingCase& c)
{
    CExpression f;
    EXPECT_GT(f.Compile(c.text.c_str()), 0) << c.what;
    ASSERT_GT(GetCompileErrorCount(), 0) << c.what;
    // Only the first record is compared. It is the nesting error itself, and what the enclosing
    // constructs report after it is left open.
    const CExprError* pFirst = GetCompileError(0);
    EXPECT_EQ(pFirst->m_nCode, kErrNesting) << c.what;
    EXPECT_EQ(pFirst->m_nStart, c.errorStart) << c.what;
    // The range runs from the refused token to the end of the text, whatever the construct.
    EXPECT_EQ(pFirst->m_nEnd, static_cast<int>(c.text.size())) << c.what;
    EXPECT_EQ(pFirst->GetTokenText(), c.token) << c.what;
    EXPECT_EQ(f.GetRoot(), nullptr) << c.what;
}

TEST_F(ParserTest, DeepNestingIsACompileErrorWhereTheLimitIsPassed)
{
    const int deep = 10000;
    // The offsets follow from the bytes per level, with k as the limit. k openers fit and the next
    // stands at k, or at 4k for the four bytes of "SIN ". In a chain the k-th operator is already
    // refused: the i-th "+" is at 2i-1, the i-th " OR 1" has its OR at 5i-3, and the i-th comma is
    // at 2i+4. The row with bars expects "|" at an even offset, so it needs an even limit.
    const NestingCase cases[] = {
        {"parentheses", Repeat("(", deep) + "1" + Repeat(")", deep), kMaxNestingDepth, "("},
        {"bars and parentheses", "|" + Repeat("(|", deep) + "1", kMaxNestingDepth, "|"},
        {"not", Repeat("!", deep) + "1", kMaxNestingDepth, "!"},
        {"signs", Repeat("-", deep) + "1", kMaxNestingDepth, "-"},
        {"math names", Repeat("SIN ", deep) + "1", 4 * kMaxNestingDepth, "SIN"},
        {"calls", Repeat("NEG ", deep) + "1", 4 * kMaxNestingDepth, "NEG"},
        {"sum chain", "1" + Repeat("+1", 100000), 2 * kMaxNestingDepth - 1, "+"},
        {"product chain", "2" + Repeat("*2", 100000), 2 * kMaxNestingDepth - 1, "*"},
        {"or chain", "1" + Repeat(" OR 1", deep), 5 * kMaxNestingDepth - 3, "OR"},
        {"list", "SUM2(1" + Repeat(",1", deep) + ")", 2 * kMaxNestingDepth + 4, ","},
    };
    for (const NestingCase& c : cases)
        ExpectNestingError(c);
}

TEST_F(ParserTest, NestingWithinTheLimitCompilesAndEvaluates)
{
    // One below the limit. The chain holds n ones and so adds up to n, and n-1 signs give -1 if
    // their number is odd and 1 if it is even.
    const int n = kMaxNestingDepth - 1;
    const std::string parens = Repeat("(", n - 1) + "1" + Repeat(")", n - 1);
    const std::string chain = "1" + Repeat("+1", n - 1);
    const std::string signs = Repeat("-", n - 1) + "1";
    ExpectValues({{parens.c_str(), 1}, {chain.c_str(), n}, {signs.c_str(), (n - 1) % 2 ? -1 : 1}});

    // Statements are no nesting: a long formula of short statements is fine.
    std::string many;
    // Each statement uses the one before it: A1 is 1, A2 is A1+1 = 2, and so on. The last line can
    // only be 3000 if all of them were calculated, in order.
    for (int i = 1; i <= 3000; ++i)
        many += "A" + std::to_string(i) + ":=" + (i == 1 ? std::string("1") : "A" + std::to_string(i - 1) + "+1") + ";";
    CExpression f;
    ASSERT_EQ(f.Compile(many.c_str()), 0) << ::testing::PrintToString(Errors());
    const std::vector<LineResult> lines = CalculateLines(f);
    ASSERT_EQ(lines.size(), 3000u);
    EXPECT_EQ(lines.back().result.number, 3000.0);
}

TEST_F(ParserTest, LongTextsOfShortStatementsCompile)
{
    // The 20000 unnamed statements are more than the nesting limit would allow as levels, yet they
    // leave a single unnamed line, as each takes the place of the one before.
    const std::string text = Repeat("C+1;", 20000);
    CExpression f;
    EXPECT_EQ(f.Compile(text.c_str()), 0);
    EXPECT_EQ(VariableNames(f), std::vector<std::string>{""});
}

TEST_F(ParserTest, TheNestingLimitNamesTheOperatorAsWritten)
{
    const int deep = 1000;
    // The token is the spelling in the text, "AND" or "and", whereas the cascade table expects
    // "&&" for a missing operand after AND. Full-width signs take two bytes, so the refused "－"
    // stands at 2k, and the k-th "＋" at 3k-2.
    const NestingCase cases[] = {
        {"and word", "1" + Repeat(" AND 1", deep), 6 * kMaxNestingDepth - 4, "AND"},
        {"and in lower case", "1" + Repeat(" and 1", deep), 6 * kMaxNestingDepth - 4, "and"},
        {"and symbol", "1" + Repeat("&&1", deep), 3 * kMaxNestingDepth - 2, "&&"},
        {"or in Chinese", "1" + Repeat(" 或 1", deep), 5 * kMaxNestingDepth - 3, "或"},
        {"full-width plus", "1" + Repeat("＋1", deep), 3 * kMaxNestingDepth - 2, "＋"},
        {"full-width sign", Repeat("－", deep) + "1", 2 * kMaxNestingDepth, "－"},
        {"full-width parenthesis", Repeat("（", deep) + "1", 2 * kMaxNestingDepth, "（"},
    };
    for (const NestingCase& c : cases)
        ExpectNestingError(c);
}

TEST_F(ParserTest, AFullWidthBlankEndsAName)
{
    // "X　+1" is X plus 1, and "X　:=" defines X.
    const ValueCase cases[] = {{"X:=1; X　+1;", 2}, {"X　:=3; X*2;", 6}, {"ＸＹ　:=3; XY+1;", 4}};
    for (const ValueCase& c : cases) {
        CExpression f;
        ASSERT_EQ(f.Compile(c.text), 0) << c.text << ": " << ::testing::PrintToString(Errors());
        const std::vector<LineResult> lines = CalculateLines(f);
        ASSERT_EQ(lines.size(), 2u) << c.text;
        EXPECT_EQ(lines[1].name, "") << c.text;
        EXPECT_EQ(lines[1].result.number, c.expected) << c.text;
    }
    CExpression f;
    ASSERT_EQ(f.Compile("X　:=1; Y:X　;"), 0) << ::testing::PrintToString(Errors());
    EXPECT_EQ(VariableNames(f), (std::vector<std::string>{"X", "Y"}));
}

TEST_F(ParserTest, AnErrorAfterTheLastStatementKeepsTheVariablesBeforeIt)
{
    // The parse reaches the end: the tree stays, and so do the variables
    // defined before the error.
    CExpression f;
    EXPECT_GT(f.Compile("A:C; K:=2; B:=1+"), 0);
    // There are just two records: the text was read to its end and earlier statements stand, so
    // the closing -1034 that "2+" gets on its own is absent.
    EXPECT_EQ(ErrorCodes(), (std::vector<int>{kErrPlus, kErrAssign}));
    EXPECT_NE(f.GetRoot(), nullptr);
    EXPECT_EQ(VariableNames(f), (std::vector<std::string>{"A", "K"}));
    const std::vector<LineResult> lines = CalculateLines(f);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].result.values, (std::vector<double>{10, 11, 12, 13, 14}));
    EXPECT_EQ(lines[1].result.number, 2.0);

    // A line whose statement the error cut off shares its calls with the
    // freed part: it goes, the others stay and still calculate.
    CExpression g;
    // The comma comes after the definition, so X was complete when "1+" failed. It goes all the
    // same, and only A, from the statement before, is left.
    EXPECT_GT(g.Compile("A:C; X:NEG(C), 1+"), 0);
    EXPECT_EQ(VariableNames(g), (std::vector<std::string>{"A"}));
    const std::vector<LineResult> kept = CalculateLines(g);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].result.values, (std::vector<double>{10, 11, 12, 13, 14}));
}

}  // namespace
