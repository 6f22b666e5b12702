// Fixed-seed fuzzing of the compiler and evaluator: grammatical texts from a
// small generator of the formula language, the same texts mutated byte by
// byte, and the extreme shapes (deep nesting, long chains, open comments,
// stray code page 936 bytes). Every text must keep the properties of
// CheckFormulaText; the sanitizers catch the rest. The case counts are fixed,
// so a run takes the same path every time.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzRandom.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tools/formula-calc/CalcEngine.h"

namespace {

using fuzz::Random;

// Narrow literals are code page 936 (the build's execution character set),
// so the full-width forms below are the bytes the compiler sees. Each kind of
// token has the forms a well-formed formula may use and the broken ones.
struct Forms {
    std::vector<const char*> valid;
    std::vector<const char*> broken;
};

const Forms kOperatorForms = {
    {" + ", "-", "*", "/", "^", ">", "<", "=", ">=", "<=", "<>", "!=", "==", "=>", ">>", " && ", " || ", " AND ",
     " OR ", " and ", " or ", " 或 ", " 并且 ", "＋", "－", "＊", "／", "＞", "＜", "＝", " ｜｜ "},
    // meaningless, or without a full-width form ("&&", "!=")
    {" ＆＆ ", "<<", "!", "|", "&", "||", "！＝", "《", "》", "〈", "〉", "+-", "*-"}};
const Forms kOperandForms = {
    {"0", "1", "2", "5", "0.5", "1.2.3", ".", "１２", "３．５", "100", "2147483647", "9999999999999999999999",
     "0.0000001", "00", "C", "O", "H", "V", "c", "Ｃ", "C ", "V/*v*/"},
    // unknown names, strings, references, a name cut at "_", an exponent, a
    // number before a colon, wrong argument counts
    {"UNKNOWN", "COLORRED", "ORDER", "BK_VOL", "NONE", "1e5", "'text'", "'open", "\"TECH.X\"", "\"", "1:", "C(1)",
     "MA C,5"}};
const Forms kBlankForms = {
    {" ", "\t", "\r\n", "/* note */", "//line\n", "{ brace }", "{ mixed */", "/*/", "\n", "/**/", "{}"},
    // comments left open; a full-width blank, which is a character of the
    // name it follows
    {"/*", "{", "//", "　"}};
const Forms kTargetForms = {{":", ":=", "：", "：＝", ": ", " :="},
                            // a blank inside ":=", a doubled colon
                            {": =", "::"}};
const Forms kSeparatorForms = {{";", "；", ";\n", "; "},
                               // statements without separator, or a list
                               {"", ",", "，"}};
const char* const kMathNames[] = {"SIN", "COS", "EXP", "SQRT", "LOGX", "TG", "CTG", "ASIN", "ACOS", "ATG", "ATAN",
                                  "sin", "Sqrt"};

// Formulas of the language. Well-formed ones use only the valid forms, give
// every definition a fresh name, refer only to names defined before, wrap
// signs and bars in parentheses (a minus after "+" is no sign, "||" is an
// or) and call the built-ins with the right number of arguments; broken ones
// draw from every form and shape.
class FormulaGenerator {
public:
    FormulaGenerator(uint64_t seed, bool wellFormed) : m_random(seed), m_wellFormed(wellFormed) {}

    std::string Formula()
    {
        m_defined.clear();
        std::string text;
        const size_t statements = 1 + m_random.Below(4);
        for (size_t i = 0; i < statements; ++i) {
            std::string name;
            if (!m_random.OneIn(4)) {
                name = NewName();
                text += name + Pick(kTargetForms);
            }
            text += Blank() + Expression(0);
            if (m_random.OneIn(5))
                text += ", " + Expression(3);  // a line attribute
            if (i + 1 < statements || m_random.OneIn(2))
                text += Pick(kSeparatorForms);
            if (!name.empty())
                m_defined.push_back(name);
        }
        return text;
    }

    Random& Rng() noexcept { return m_random; }

private:
    const char* Pick(const Forms& forms)
    {
        const size_t n = m_random.Below(forms.valid.size() + (m_wellFormed ? 0 : forms.broken.size()));
        return n < forms.valid.size() ? forms.valid[n] : forms.broken[n - forms.valid.size()];
    }

    std::string NewName()
    {
        static const char* const kStems[] = {"X", "LINE", "价", "Ｍ", "ma", "K"};
        return m_random.Pick(kStems) + std::to_string(++m_nNames);
    }

    std::string Blank() { return m_random.OneIn(3) ? Pick(kBlankForms) : ""; }

    std::string Operand()
    {
        if (!m_defined.empty() && m_random.OneIn(3))
            return m_defined[m_random.Below(m_defined.size())];
        return Pick(kOperandForms);
    }

    std::string Expression(int depth)
    {
        if (depth > 5 || m_random.OneIn(3))
            return Operand();
        const bool clean = m_wellFormed || m_random.OneIn(2);
        switch (m_random.Below(9)) {
        case 0:
            return "(" + Blank() + Expression(depth + 1) + Blank() + ")";
        case 1: {
            const std::string sign = m_random.OneIn(2) ? "-" : "－";
            return clean ? "(" + sign + Expression(depth + 1) + ")" : sign + Expression(depth + 1);
        }
        case 2:
            return "!" + Expression(depth + 1);
        case 3:
            return clean ? "|(" + Expression(depth + 1) + ")|" : "|" + Expression(depth + 1);
        case 4:
            return std::string(m_random.Pick(kMathNames)) + "(" + Expression(depth + 1) + (clean ? ")" : "");
        case 5:
            return Call(depth, clean);
        default: {
            // Blanks keep an operator from running into a comment ("/" then
            // "/*" would open a line comment).
            const char* space = clean ? " " : "";
            return Expression(depth + 1) + Blank() + space + Pick(kOperatorForms) + space + Blank() +
                   Expression(depth + 1);
        }
        }
    }

    std::string Call(int depth, bool clean)
    {
        switch (m_random.Below(3)) {
        case 0:
            return "MA(" + Expression(depth + 1) + (clean ? "," + std::to_string(1 + m_random.Below(12)) : "") + ")";
        case 1:
            return "NEG(" + Expression(depth + 1) + (clean ? ")" : ",1)");
        default: {
            std::string text = "SUMOF(" + Expression(depth + 1);
            for (size_t n = m_random.Below(4); n > 0; --n)
                text += "," + Expression(depth + 1);
            return text + ")";
        }
        }
    }

    Random m_random;
    bool m_wellFormed;
    std::vector<std::string> m_defined;
    int m_nNames = 0;
};

// One random change of a text: truncation (also inside a double-byte
// character), a byte replaced, inserted or removed, a lead byte without
// trail, a piece doubled.
std::string Mutate(std::string text, Random& random)
{
    if (text.empty())
        return std::string(1, static_cast<char>(0x81 + random.Below(0x7E)));
    const size_t at = random.Below(text.size());
    switch (random.Below(7)) {
    case 0:
        text.resize(at);
        break;
    case 1:
        text[at] = static_cast<char>(1 + random.Below(255));
        break;
    case 2:
        text.insert(at, 1, static_cast<char>(0x81 + random.Below(0x7E)));
        break;
    case 3:
        text.erase(at, 1);
        break;
    case 4:
        text += static_cast<char>(0x81 + random.Below(0x7E));
        break;
    case 5:
        text.insert(at, text.substr(at, random.Below(16)));
        break;
    default:
        text.insert(at, random.OneIn(2) ? "/*" : "{");
        break;
    }
    return text;
}

std::string Repeat(const std::string& piece, size_t n)
{
    std::string text;
    text.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i)
        text += piece;
    return text;
}

TEST(FormulaFuzzTest, WellFormedTextsCompileAndCalculateSoundly)
{
    FormulaGenerator generator(0x5EED0001, true);
    for (int i = 0; i < 2500; ++i) {
        const std::string text = generator.Formula();
        std::vector<int> codes;
        ASSERT_EQ(fuzz::CheckFormulaText(text, &codes), "") << "case " << i << ": " << text;
        // Only the trial evaluation of a statement may fail (division by
        // zero, domain errors of the generated numbers); the errors after
        // the first are the cascade of the stopped parse.
        if (!codes.empty()) {
            ASSERT_TRUE(codes[0] == -1001 || codes[0] == -1004)
                << "case " << i << ": error " << codes[0] << " in " << text;
        }
    }
}

TEST(FormulaFuzzTest, BrokenAndMutatedTextsKeepTheCompileAndCalculationProperties)
{
    FormulaGenerator generator(0x5EED0002, false);
    for (int i = 0; i < 3000; ++i) {
        std::string text = generator.Formula();
        if (i % 2) {
            for (size_t n = 1 + generator.Rng().Below(3); n > 0; --n)
                text = Mutate(text, generator.Rng());
        }
        ASSERT_EQ(fuzz::CheckFormulaText(text), "") << "case " << i << ": " << text;
    }
}

enum class Outcome { kErrors, kCompiles, kEither };

TEST(FormulaFuzzTest, ExtremeShapesEndInAnErrorOrAResultNeverACrash)
{
    struct Case {
        const char* what;
        std::string text;
        Outcome outcome;
    };
    const Case cases[] = {
        {"parentheses 100000 deep", Repeat("(", 100000) + "1" + Repeat(")", 100000), Outcome::kErrors},
        {"unclosed parentheses", Repeat("(", 100000), Outcome::kErrors},
        {"bars 50000 deep", Repeat("|", 50000), Outcome::kErrors},
        {"signs 100000 deep", "X:" + Repeat("-", 100000) + "1;", Outcome::kErrors},
        {"full-width signs", "X:" + Repeat("－", 50000) + "1;", Outcome::kErrors},
        {"not 100000 deep", Repeat("!", 100000) + "1", Outcome::kErrors},
        {"math names 20000 deep", Repeat("SIN(", 20000) + "1" + Repeat(")", 20000), Outcome::kErrors},
        {"calls 20000 deep", Repeat("NEG(", 20000) + "C" + Repeat(")", 20000), Outcome::kErrors},
        {"a sum of 100000 terms", "X:1" + Repeat("+1", 100000) + ";", Outcome::kErrors},
        {"a power chain", "X:2" + Repeat("^1", 100000) + ";", Outcome::kErrors},
        {"a list of 50000 items", "X:C" + Repeat(",1", 50000) + ";", Outcome::kErrors},
        {"20000 statements", Repeat("1;", 20000), Outcome::kEither},
        {"an open block comment", "X: 1; /* never closed", Outcome::kErrors},
        {"an open brace comment", "{ X: 1;", Outcome::kErrors},
        {"a line comment at the end", "X: 1; // no line break", Outcome::kErrors},
        {"only lead bytes", Repeat("\xB0", 999), Outcome::kErrors},
        {"a lead byte at the end", "X: 1;\xB0", Outcome::kErrors},
        {"every byte value", [] {
             std::string s;
             for (int b = 1; b < 256; ++b)
                 s += static_cast<char>(b);
             return s;
         }(), Outcome::kErrors},
        // Found by libFuzzer: the unnamed line is stored under the empty
        // name, which an empty text literal names, so the line read its own
        // result of the calculation before.
        {"a line naming itself through an empty literal", "''>=-8", Outcome::kCompiles},
        {"nesting within the limit", Repeat("(", 40) + "1" + Repeat(")", 40), Outcome::kCompiles},
        {"a moderate sum", "X:1" + Repeat("+1", 100) + ";", Outcome::kCompiles},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fuzz::CheckFormulaText(c.text), "");
        formula_calc::FormulaSession session;
        const int nErrors = session.Compile(c.text);
        if (c.outcome == Outcome::kErrors) {
            EXPECT_GT(nErrors, 0);
        } else if (c.outcome == Outcome::kCompiles) {
            EXPECT_EQ(nErrors, 0);
        }
    }
}

}  // namespace
