// The calculator's parts in-process: command-line parsing, value printing,
// the text conversions at its edges, whole commands, and the engine's
// calculation of series lines.
#include <gtest/gtest.h>

#include <limits>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "formula/CalcContext.h"
#include "formula/FunExpresion.h"
#include "formula/SeriesValue.h"
#include "formula/Values.h"
#include "tools/formula-calc/CalcEngine.h"
#include "tools/formula-calc/CalcText.h"
#include "tools/formula-calc/CalcTool.h"
#include "tests/core/TempFile.h"

using namespace formula_calc;

namespace {

// UTF-8 bytes of a u8 literal (narrow literals of this file are code page 936).
std::string U8(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }

const double kNoDataValue = static_cast<double>(kNoDataMarker);

// --- command line ---------------------------------------------------------------------

struct ArgsCase {
    std::vector<std::string> args;
    bool ok;
    std::string formula;
    std::string line;       // expected line name ("" when none)
    long bench;             // -1 when none
    std::string errorPart;  // part of the message when !ok
};

void PrintArgs(const std::vector<std::string>& args, std::ostream* os);
// GoogleTest finds this by argument-dependent lookup and prints a failed case as its command line;
// without it the parameter would show as raw bytes. PrintArgs is declared first because its body
// comes further down.
void PrintTo(const ArgsCase& c, std::ostream* os) { PrintArgs(c.args, os); }

class ParseArgumentsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ParseArgumentsTest, ReadsOptionsAndTheFormula)
{
    const ArgsCase& c = GetParam();
    Options options;
    std::string error;
    ASSERT_EQ(ParseArguments(c.args, options, error), c.ok) << error;
    if (!c.ok) {
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
        return;
    }
    EXPECT_EQ(options.formula, c.formula);
    // An empty line name can stand for no option because --line with an empty value is itself
    // refused.
    EXPECT_EQ(options.hasLine, !c.line.empty());
    EXPECT_EQ(options.lineName, c.line);
    EXPECT_EQ(options.hasBench, c.bench >= 0);
    if (c.bench >= 0) {
        EXPECT_EQ(options.benchCount, c.bench);
    }
}

// Values may follow as the next argument or after an equals sign, and options may come after the
// formula. The argument after --bench is taken as its value even with a leading minus, so -3 is
// refused as a count and not read as a formula. 99999999999 does not fit a 32-bit long, and an
// overflow must be refused, not cut short.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParseArgumentsTest,
    ::testing::Values(
        ArgsCase{{"X: 1;"}, true, "X: 1;", "", -1, ""},
        ArgsCase{{"--line", "Y", "--bench", "25", "X: 1; Y: 2;"}, true, "X: 1; Y: 2;", "Y", 25, ""},
        ArgsCase{{"--line=Y", "--bench=0", "Y: 2;"}, true, "Y: 2;", "Y", 0, ""},
        ArgsCase{{"X: 1;", "--line", "X"}, true, "X: 1;", "X", -1, ""},
        // A leading minus is a formula; "--" lets any text through.
        ArgsCase{{"-1+2"}, true, "-1+2", "", -1, ""},
        ArgsCase{{"--", "--bench"}, true, "--bench", "", -1, ""},
        ArgsCase{{}, false, "", "", -1, "FORMULA is missing"},
        ArgsCase{{"X: 1;", "Y: 2;"}, false, "", "", -1, "more than one FORMULA"},
        ArgsCase{{"--bench", "ten", "X: 1;"}, false, "", "", -1, "--bench needs a whole number"},
        ArgsCase{{"--bench", "-3", "X: 1;"}, false, "", "", -1, "--bench needs a whole number"},
        ArgsCase{{"--bench", "99999999999", "X: 1;"}, false, "", "", -1, "--bench needs a whole number"},
        ArgsCase{{"--bench"}, false, "", "", -1, "--bench needs a value"},
        ArgsCase{{"--line", "", "X: 1;"}, false, "", "", -1, "--line needs a name"},
        ArgsCase{{"--line", "X", "--line", "Y", "X: 1;"}, false, "", "", -1, "--line is given twice"},
        ArgsCase{{"--colour", "X: 1;"}, false, "", "", -1, "unknown option --colour"}));

// --- printed values -------------------------------------------------------------------

struct ValueCase {
    double value;
    const char* text;
};

class FormatValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(FormatValueTest, PrintsTenSignificantDigitsAndADashForNoData)
{
    EXPECT_EQ(FormatValue(GetParam().value), GetParam().text);
}

// 0.1 + 0.2 is slightly more than 0.3 as a double, and ten digits hide the difference.
// 2147483647.5 already has ten digits before its point, so it rounds to 2147483648. Large values
// go over to exponent form, and NaN and infinity are printed as words, apart from the dash for no
// data.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatValueTest,
    ::testing::Values(ValueCase{7.0, "7"}, ValueCase{-3.5, "-3.5"}, ValueCase{0.1 + 0.2, "0.3"},
                      ValueCase{1.0 / 3.0, "0.3333333333"}, ValueCase{1e20, "1e+20"},
                      ValueCase{2147483646.0, "2147483646"}, ValueCase{kNoDataValue, "-"},
                      ValueCase{2147483647.5, "2147483648"},  // near the marker, but a value
                      ValueCase{std::numeric_limits<double>::quiet_NaN(), "nan"},
                      ValueCase{-std::numeric_limits<double>::infinity(), "-inf"}));

// --- text conversions -----------------------------------------------------------------

TEST(TextConversionTest, Utf8AndCodePage936RoundTrip)
{
    struct Case {
        std::string utf8;
        std::string cp936;
    };
    // The string with the zero byte is built with its length, since the constructor from a plain
    // literal would stop at the zero; the conversions must carry it through in both directions.
    const Case cases[] = {
        {"X: 1+2;", "X: 1+2;"},
        {U8(u8"价格：１＋２；"), "价格：１＋２；"},
        {U8(u8"A或B并且C"), "A或B并且C"},
        {std::string("A\0B", 3), std::string("A\0B", 3)},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string out;
        std::string error;
        ASSERT_TRUE(Utf8ToCp936(c.utf8, out, error)) << error;
        EXPECT_EQ(out, c.cp936);
        EXPECT_EQ(Cp936ToUtf8(c.cp936), c.utf8);
    }
}

TEST(TextConversionTest, RefusesBadUtf8AndCharactersOutsideTheCodePage)
{
    struct Case {
        std::string utf8;
        const char* errorPart;
    };
    const Case cases[] = {
        {"X: \xC3\x28;", "not valid UTF-8"},        // trail byte missing
        {"\xC0\xAF", "not valid UTF-8"},            // overlong '/'
        {"\xED\xA0\x80", "not valid UTF-8"},        // a surrogate
        {"\xF4\x90\x80\x80", "not valid UTF-8"},    // above U+10FFFF
        {"X: 1\xE4\xBB", "not valid UTF-8"},        // cut inside a character
        {U8(u8"X: 1; 😀"), "code page 936 cannot represent"},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that the empty result below shows that a failed conversion clears
        // the output.
        std::string out = "stale";
        std::string error;
        EXPECT_FALSE(Utf8ToCp936(c.utf8, out, error));
        EXPECT_TRUE(out.empty());
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

TEST(TextConversionTest, BadCodePage936BytesBecomeReplacementCharacters)
{
    // A lead byte with nothing after it is one bad character.
    EXPECT_EQ(Cp936ToUtf8("A\xB0"), "A" + U8(u8"\uFFFD"));
    EXPECT_EQ(Cp936ToUtf8("\xB0"), U8(u8"\uFFFD"));
    // The two bytes of the first character must be taken as a pair, so that only the stray lead
    // byte at the end is replaced.
    EXPECT_EQ(Cp936ToUtf8("价\xB0"), U8(u8"价\uFFFD"));
}

// --- whole commands -------------------------------------------------------------------

struct CommandCase {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;  // exact; or its beginning after "START:"; or "BENCH bars lines"
};

// The timing line: "bench BARS LINES SECONDS MBARS_PER_S" with six and three
// decimals.
bool IsBenchLine(const std::string& err, int bars, int lines)
{
    int gotBars = 0;
    int gotLines = 0;
    double seconds = -1.0;
    double rate = -1.0;
    char rest = 0;
    // The final %c takes the newline, so five conversions mean that all four numbers were read and
    // something follows the last one.
    if (std::sscanf(err.c_str(), "bench %d %d %lf %lf%c", &gotBars, &gotLines, &seconds, &rate, &rest) != 5)
        return false;
    // Checks the decimals by distance. In "bench 1 2 0.000012 0.167" the point of the seconds and
    // the space after them are 7 apart, the point and six digits, and from the second point to the
    // end there are 5 characters, the point, three digits and the newline. A search that fails
    // gives npos, which the conditions turn into false.
    const size_t dot1 = err.find('.');
    const size_t space = err.find(' ', dot1);
    const size_t dot2 = err.find('.', space);
    return gotBars == bars && gotLines == lines && seconds >= 0.0 && rate >= 0.0 && rest == '\n' &&
           dot1 != std::string::npos && space - dot1 == 7 && dot2 != std::string::npos &&
           err.size() - dot2 == 5 && err.back() == '\n';
}

// The command line of a case, for failure messages.
void PrintArgs(const std::vector<std::string>& args, std::ostream* os)
{
    *os << "formula-calc";
    for (const std::string& a : args)
        *os << " '" << a << "'";
}
void PrintTo(const CommandCase& c, std::ostream* os) { PrintArgs(c.args, os); }

class RunCalculatorTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(RunCalculatorTest, PrintsLinesErrorsAndStatus)
{
    const CommandCase& c = GetParam();
    std::string out;
    std::string err;
    EXPECT_EQ(RunCalculator(c.args, out, err), c.status) << err;
    EXPECT_EQ(out, c.out);
    int bars = 0;
    int lines = 0;
    // START: is six characters long, hence the 6 taken off the length and skipped in the text. A
    // message shorter than expected gives a shorter substring and a plain mismatch. Timings differ
    // from run to run, so a BENCH case checks only the counts and the form of the line; other
    // text, the empty one included, must match exactly.
    if (c.err.rfind("START:", 0) == 0)
        EXPECT_EQ(err.substr(0, c.err.size() - 6), c.err.substr(6));
    else if (std::sscanf(c.err.c_str(), "BENCH %d %d", &bars, &lines) == 2)
        EXPECT_TRUE(IsBenchLine(err, bars, lines)) << err;
    else
        EXPECT_EQ(err, c.err);
}

// Error positions are a zero-based start and an exclusive end: in A:=1+; the semicolon is at 5 to
// 6, and all four messages, from the missing operand up to the missing expression, name that
// place. -2^2 gives -4 because the power is taken before the sign, and in Z the left side 3.5<3 is
// 0, so the 1 comes from Y. An unnamed line prints an empty name before its tab, and without a
// series --bench counts one bar.
INSTANTIATE_TEST_SUITE_P(
    Commands, RunCalculatorTest,
    ::testing::Values(
        CommandCase{{"X: 1+2*3; Y: X*2;"}, 0, "X\t7\nY\t14\n", ""},
        CommandCase{{"A:=1+;"},
                    2,
                    "",
                    U8(u8"error -1014 5 6 +: +加号右边错误\n"
                       u8"error -1028 5 6 :=: :=赋值表达式右边错误\n"
                       u8"error -1013 5 6 ;: 不能识别的字符\n"
                       u8"error -1034 5 6 ;: 至少需要一个表达式\n")},
        // The sign covers one product-level term.
        CommandCase{{"A: -1+2; B: -1-2; S: -2^2; D: 2*(-3);"}, 0, "A\t1\nB\t-3\nS\t-4\nD\t-6\n", ""},
        // A number variable is read as that number by later lines.
        CommandCase{{"K:=5; X: K*2; Y: X+K;"}, 0, "X\t10\nY\t15\n", ""},
        CommandCase{{"X: 7/2; Y: X>3; Z: X<3 || Y;"}, 0, "X\t3.5\nY\t1\nZ\t1\n", ""},
        CommandCase{{U8(u8"价格：１＋２；量: 价格*2;")}, 0, U8(u8"价格\t3\n量\t6\n"), ""},
        CommandCase{{"1+2"}, 0, "\t3\n", ""},
        CommandCase{{"X: LOGX(0-1)"}, 0, "X\t-\n", ""},
        // Run-time errors of a trial evaluation are compile errors.
        CommandCase{{"1/0;"}, 2, "", "START:error -1001 -1 -1 : "},
        CommandCase{{"X: 1/0;"}, 0, "X\t-\n", ""},
        CommandCase{{"X: Q+1;"}, 2, "", "START:error -1010 3 4 Q: "},
        CommandCase{{"--line", "z", "X: 1; Z: 3;"}, 0, "Z\t3\n", ""},
        CommandCase{{"--line", U8(u8"量"), U8(u8"价格: 1; 量: 2;")}, 0, U8(u8"量\t2\n"), ""},
        CommandCase{{"--line", "K", "K:=1; X: K;"},
                    2,
                    "",
                    "formula-calc: the formula has no output line named K\n"},
        CommandCase{{"--bench", "4", "X: 1+1; Y: X*3;"},
                    0,
                    "X\t2\nY\t6\n",
                    "BENCH 1 2"},
        CommandCase{{"--bars", "no-such-bars.csv", "X: 1;"},
                    2,
                    "",
                    "formula-calc: --bars: cannot open no-such-bars.csv\n"},
        CommandCase{{"--minute", "X: 1;"}, 2, "", "START:formula-calc: --minute needs --bars\nusage: "},
        CommandCase{{"X: \xFF;"}, 2, "", "formula-calc: FORMULA: the text is not valid UTF-8\n"},
        CommandCase{{"--help"}, 0, UsageText(), ""},
        CommandCase{{}, 2, "", "START:formula-calc: FORMULA is missing\nusage: "}));

// --- the engine over series -----------------------------------------------------------

// A built-in standing for a close series of five bars, the third without
// value.
const double kBars[5] = {10.0, 11.0, kNoDataValue, 13.0, 14.0};

// Serves two ways of being called: with kCalcOneBar set it returns the value of the context's
// current bar, otherwise it fills a whole series in the context.
SeriesValue* FiveBars(SeriesValue* pResult, CExpression*, ParamList*, CalcContext* pContext, int*)
{
    if (pContext->TestFlag(kCalcOneBar)) {
        // A bar outside 0 to 4 has no value, which also keeps the index inside kBars.
        pResult->value = (pContext->bar >= 0 && pContext->bar < 5) ? kBars[pContext->bar] : kNoDataValue;
        return pResult;
    }
    pContext->AllocSeries(5, kNoDataValue);
    for (int i = 0; i < pContext->count; ++i)
        pContext->data[i].value = kBars[i];
    // The marker in the result tells the caller to take the values from the context's data and not
    // from this number.
    pResult->value = static_cast<double>(kSeriesMarker);
    return pResult;
}

TEST(FormulaSessionTest, CalculatesSeriesLinesInDefinitionOrderAndAgainOnRepeat)
{
    // Comes before the session, so that the session is destroyed first and the maps with the
    // function C outlive it.
    SharedMaps maps;
    maps.AddFunction(new CFunExpresion(1, "C", 0, FiveBars));
    FormulaSession session;
    ASSERT_EQ(session.Compile("K:=2; X: C*K; Y: X+1; 3;"), 0);
    // Further passes must give the same four results: a recalculation may neither add lines nor
    // build on the values of the pass before.
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(session.CalculateAll(), 4);
        const std::vector<LineResult> results = session.Results();
        ASSERT_EQ(results.size(), 4u);
        EXPECT_EQ(results[0].name, "K");
        EXPECT_FALSE(results[0].drawn);
        EXPECT_EQ(results[0].value, 2.0);
        EXPECT_EQ(results[1].name, "X");
        EXPECT_TRUE(results[1].drawn);
        EXPECT_EQ(results[1].count, 5);
        // The value of a series line is that of its last bar: 14*2 is 28, and Y adds 1 to it.
        EXPECT_EQ(results[1].value, 28.0);
        EXPECT_EQ(results[2].name, "Y");
        EXPECT_EQ(results[2].count, 5);
        EXPECT_EQ(results[2].value, 29.0);
        EXPECT_EQ(results[3].name, "");
        EXPECT_TRUE(results[3].flags & kValueUnnamed);
        EXPECT_EQ(results[3].value, 3.0);
        EXPECT_EQ(session.BarCount(), 5);
    }
}

TEST(FormulaSessionTest, ACompileErrorLeavesNoLinesAndTheNextCompileWorks)
{
    SharedMaps maps;
    FormulaSession session;
    EXPECT_GT(session.Compile("A:=1; B:A*2; C:=1+;"), 0);
    EXPECT_FALSE(session.Errors().empty());
    EXPECT_EQ(session.Errors().front().code, -1014);
    EXPECT_EQ(session.Errors().front().message, "+加号右边错误");
    // The definitions before the error share the freed tree: they go too.
    EXPECT_EQ(session.CalculateAll(), 0);
    EXPECT_TRUE(session.Results().empty());

    // The same session is used again: the errors of the failed compile must be gone and A must be
    // free to be defined anew.
    ASSERT_EQ(session.Compile("A:=1; B:A*2;"), 0);
    EXPECT_TRUE(session.Errors().empty());
    EXPECT_EQ(session.CalculateAll(), 2);
    EXPECT_EQ(session.Results().back().value, 2.0);
}

// --- formula files ---------------------------------------------------------------------

TEST(FormulaFileTest, TellsUtf8FromCodePage936)
{
    // The narrow literal is code page 936; the u8 literal UTF-8.
    const std::string cp936 = "价格：１＋２；量: 价格/2;";
    const std::string utf8 = U8(u8"价格：１＋２；量: 价格/2;");
    // UTF-8 is recognised by being valid; other bytes are then read as code page 936, which is how
    // the unmarked cp936 text passes. A byte-order mark settles it as UTF-8, so the same bytes
    // after a mark are refused, and the mark itself is not part of the result. A zero byte is
    // refused here, unlike in Utf8ToCp936.
    const struct {
        const char* what;
        std::string bytes;
        bool ok;
        // Empty for refused input, so each failing case also checks that the stale text is
        // cleared.
        std::string expected;
    } cases[] = {
        {"UTF-8", utf8, true, cp936},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8, true, cp936},
        {"code page 936", cp936, true, cp936},
        {"ASCII", "X: 1+2;\r\nY: X;", true, "X: 1+2;\r\nY: X;"},
        {"empty", "", true, ""},
        {"a zero byte", std::string("X: 1;\0Y: 2;", 12), false, ""},
        {"a character outside the code page", U8(u8"X: 1; {\U0001F600}"), false, ""},
        {"neither", "X: \xFF\x80;", false, ""},
        {"a mark before bad UTF-8", "\xEF\xBB\xBF" + cp936, false, ""},
    };
    for (const auto& c : cases) {
        std::string out = "stale";
        std::string error;
        EXPECT_EQ(FormulaFileToCp936(c.bytes, out, error), c.ok) << c.what << ": " << error;
        EXPECT_EQ(out, c.expected) << c.what;
        EXPECT_EQ(error.empty(), c.ok) << c.what;
    }
}

// Binary mode writes the mark and line ends byte for byte. A failed assertion returns from this
// helper only.
void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TEST(FormulaFileTest, AFormulaFromAFileGivesTheSameOutputAsOnTheCommandLine)
{
    // The multiplication comes first, so the lines are 1+2*3 = 7, 7/2 = 3.5 and 3.5*7 = 24.5. The
    // comment in braces runs over a line end.
    const std::string formula = U8(u8"价格：１＋２＊３；\n量: 价格/2; {a comment\nover lines}\nZ: 量*价格;");
    std::string expectedOut, expectedErr;
    ASSERT_EQ(RunCalculator({formula}, expectedOut, expectedErr), kExitOk) << expectedErr;
    for (const std::string& bytes : {formula, "\xEF\xBB\xBF" + formula}) {
        TempFile file("formula.txt");
        WriteFile(file.path(), bytes);
        std::string out, err;
        EXPECT_EQ(RunCalculator({"-f", file.path()}, out, err), kExitOk) << err;
        EXPECT_EQ(out, expectedOut);
        out.clear();
        EXPECT_EQ(RunCalculator({"--line", U8(u8"量"), "-f", file.path()}, out, err), kExitOk) << err;
        EXPECT_EQ(out, U8(u8"量\t3.5\n"));
    }

    // A long formula, past any command line's limit.
    std::string text;
    // Size, not the number of lines, ends the loop. A1 is 1%10+1 = 2, so X is 4; the names are
    // numbered to keep the definitions distinct, and := keeps them out of the output lines.
    for (int i = 1; text.size() < 200000; ++i)
        text += "A" + std::to_string(i) + ":=" + std::to_string(i % 10) + "+1; /* some words */\n";
    text += "X: A1*2;";
    TempFile file("long.txt");
    WriteFile(file.path(), text);
    std::string out, err;
    EXPECT_EQ(RunCalculator({"--line", "X", "-f", file.path()}, out, err), kExitOk) << err;
    EXPECT_EQ(out, "X\t4\n");

    const struct {
        std::vector<std::string> args;
        std::string errorPart;
    } bad[] = {
        {{"-f", file.path(), "X: 1;"}, "both FORMULA and -f FILE"},
        {{"-f"}, "-f needs a value"},
        {{"-f", ""}, "-f needs a file name"},
        {{"-f", file.path() + ".missing"}, "cannot open"},
    };
    for (const auto& c : bad) {
        std::string o, e;
        EXPECT_EQ(RunCalculator(c.args, o, e), kExitError);
        EXPECT_NE(e.find(c.errorPart), std::string::npos) << e;
        // Errors go to the error text alone, so a refused command prints no output.
        EXPECT_TRUE(o.empty());
    }
}

}  // namespace
