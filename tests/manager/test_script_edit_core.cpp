// The script view's window-free rules: colouring a piece of script, the
// kind of an edit and the lines it re-colours, the number scanner, the
// words around a column and before the caret, and the keyword list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builtins/BuiltinTable.h"
#include "formula/ExprNameMap.h"
#include "formula/FunExpresion.h"
#include "manager/ScriptEditCore.h"

namespace {

std::string S(const CString& s) { return std::string(s.GetString(), s.GetLength()); }

// A colouring written out: each span as its class letter and its text
// (C comment, N number, S string, K keyword, T constant, O other), then
// each respelling as "text@position".
std::string Render(const std::string& text, bool bWhole, const ScriptSyntax& syntax)
{
    const ScriptColouring c = ColourScriptText(text.data(), static_cast<int>(text.size()), bWhole, syntax);
    if (c.bWholeTextInstead)
        return "WHOLE";
    const char kLetters[] = "CNSKTO";
    std::string out;
    long nCovered = 0;
    for (const ScriptSpan& span : c.spans) {
        EXPECT_EQ(span.nStart, nCovered) << "spans must cover the text: " << text;
        nCovered = span.nEnd;
        const int a = ScriptByteOffset(text.data(), static_cast<int>(text.size()), span.nStart);
        const int b = ScriptByteOffset(text.data(), static_cast<int>(text.size()), span.nEnd);
        if (!out.empty())
            out += ' ';
        out += kLetters[span.nClass];
        out += '"' + text.substr(a, b - a) + '"';
    }
    EXPECT_EQ(nCovered, ScriptCharCount(text.data(), static_cast<int>(text.size()))) << text;
    for (const ScriptRespelling& r : c.respellings)
        out += " " + S(r.text) + "@" + std::to_string(r.nStart);
    return out;
}

class ScriptColouringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_keywords.Append(" MA  EMA  CROSS ");
        m_keywords.Append(" 均线 ");
        m_syntax.pKeywords = &m_keywords;
        m_syntax.pConstants = &m_constants;
    }
    std::string Whole(const std::string& text) { return Render(text, true, m_syntax); }
    std::string Part(const std::string& text) { return Render(text, false, m_syntax); }

    CScriptWordList m_keywords;
    CScriptWordList m_constants;
    ScriptSyntax m_syntax;
};

TEST_F(ScriptColouringTest, TokensOfTheWholeText)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        // keywords in any case are respelled as the list has them
        {"ma(c,5)", "K\"ma\" O\"(c,\" N\"5\" O\")\" MA@0"},
        {"Ema(C,12)", "K\"Ema\" O\"(C,\" N\"12\" O\")\" EMA@0"},
        {"MA(C,5)", "K\"MA\" O\"(C,\" N\"5\" O\")\""},
        // a word holding a keyword is no keyword; '_' and digits belong to words
        {"MA5:=MAX_1;", "O\"MA5:=MAX_1;\""},
        {"_ma", "O\"_ma\""},
        // "//" runs to the CR, which it does not take
        {"X:C; // note\rY:1;", "O\"X:C; \" C\"// note\" O\"\rY:\" N\"1\" O\";\""},
        {"a//", "O\"a\" C\"//\""},
        // a string ends at its closing quote, else at the CR or the end
        {"\"ab\"c", "S\"\"ab\"\" O\"c\""},
        {"\"ab\rc", "S\"\"ab\" O\"\rc\""},
        {"x\"ab", "O\"x\" S\"\"ab\""},
        // a brace comment ends at its first closing brace
        {"{ a { b } c }", "C\"{ a { b }\" O\" c }\""},
        {"{ open", "C\"{ open\""},
        {"{ma}ma", "C\"{ma}\" K\"ma\" MA@4"},
        // a block comment ends at its "*/"
        {"/* ma */ma", "C\"/* ma */\" K\"ma\" MA@8"},
        {"/* open", "C\"/* open\""},
        {"/*/", "C\"/*/\""},
        // numbers
        {"1.5e+3", "N\"1.5e+3\""},
        {"1.2.3", "N\"1.2\" O\".\" N\"3\""},
        {"2e", "N\"2\" O\"e\""},
        {"2E-x", "N\"2\" O\"E-x\""},
        {"0x1F", "N\"0\" O\"x1F\""},
        {"5.", "N\"5.\""},
        // Chinese names are never coloured, even when the list holds them
        {"均线:ma(c,5);", "O\"均线:\" K\"ma\" O\"(c,\" N\"5\" O\");\" MA@3"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Whole(c.text), c.expected) << c.text;
}

TEST_F(ScriptColouringTest, PositionsCountADoubleByteCharacterOnce)
{
    // 中 (two bytes) before a keyword: the keyword starts at character 1.
    const std::string text = "\xD6\xD0ma";
    const ScriptColouring c = ColourScriptText(text.data(), static_cast<int>(text.size()), true, m_syntax);
    ASSERT_EQ(c.spans.size(), 2u);
    EXPECT_EQ(c.spans[0].nEnd, 1);
    EXPECT_EQ(c.spans[1].nStart, 1);
    EXPECT_EQ(c.spans[1].nEnd, 3);
    ASSERT_EQ(c.respellings.size(), 1u);
    EXPECT_EQ(c.respellings[0].nStart, 1);
}

TEST_F(ScriptColouringTest, TrailBytesThatLookLikeAsciiAreNeverTokens)
{
    // Characters whose trail byte is a letter, '{' or '}' in ASCII: none of
    // them starts a keyword, opens or closes a comment, or asks for a restart.
    const struct {
        const char* text;
        const char* whole;
        bool restart;
    } cases[] = {
        {"\x81ma", "O\"\x81ma\"", false},               // trail 'm', then a plain 'a'
        {"\x81{", "O\"\x81{\"", false},                 // trail '{'
        {"\x81}", "O\"\x81}\"", false},                 // trail '}'
        {"{ \x81} }x", "C\"{ \x81} }\" O\"x\"", true},  // trail '}' inside a comment
        {"\x81", "O\"\x81\"", false},                   // a lone lead at the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Whole(c.text), c.whole) << c.text;
        EXPECT_EQ(Part(c.text) == "WHOLE", c.restart) << c.text;
    }
}

TEST_F(ScriptColouringTest, CommentBracketsOutsideTheWholePassAskForTheWholeText)
{
    const struct {
        const char* text;
        bool whole;
    } cases[] = {
        {"X:{a", true},
        {"a}b", true},
        {"a/*b", true},
        {"a*/b", true},
        {"X:C/2;", false},
        {"// {note}", false},   // inside a line comment
        {"\"{\"", false},       // inside a string
        {"a*b/c", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Part(c.text) == "WHOLE", c.whole) << c.text;
        EXPECT_NE(Whole(c.text), "WHOLE") << c.text;
    }
}

TEST_F(ScriptColouringTest, RespellingNeedsTheReplaceFlagAndCaseBlindCompare)
{
    m_syntax.nReplaceCase = 0;
    EXPECT_EQ(Whole("ma"), "K\"ma\"");
    m_syntax.nReplaceCase = 1;
    m_syntax.nCaseSensitive = 1;
    EXPECT_EQ(Whole("ma"), "K\"ma\"");
}

TEST_F(ScriptColouringTest, ConstantsAreBoldButNeverFoundInAnEmptyList)
{
    EXPECT_EQ(Whole("PI"), "O\"PI\"");
    m_constants.Append(" PI ");
    EXPECT_EQ(Whole("pi"), "T\"pi\" PI@0");
    EXPECT_TRUE(ScriptStyleOf(kScriptConstant).bold);
    EXPECT_FALSE(ScriptStyleOf(kScriptKeyword).bold);
    EXPECT_EQ(ScriptStyleOf(kScriptKeyword).colour, 0xFF0000u);
    EXPECT_EQ(ScriptStyleOf(kScriptComment).colour, 0x008000u);
    EXPECT_EQ(ScriptStyleOf(kScriptNumber).colour, 0xFF00FFu);
    EXPECT_EQ(ScriptStyleOf(kScriptString).colour, 0xFF00FFu);
    EXPECT_EQ(ScriptStyleOf(kScriptOther).colour, 0u);
}

TEST_F(ScriptColouringTest, WhetherTextBeforeARangeEndsInsideAComment)
{
    const struct {
        const char* text;
        bool inside;
    } cases[] = {
        {"{ a\r", true},       {"{ a }\r", false}, {"/* a\r", true}, {"/* a */\r", false},
        {"// {\r", false},     {"\"{\"\r", false}, {"", false},      {"{a}{b\r", true},
        {"{ \x81}\r", true},  // a trail byte is no closing brace
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptTextEndsInComment(c.text, static_cast<int>(std::strlen(c.text)), m_syntax), c.inside)
            << c.text;
    const struct {
        const char* text;
        bool holds;
    } removed[] = {{"{", true}, {"}", true}, {"a/*", true}, {"*/", true}, {"a/b*c", false}, {"\x81{", false}};
    for (const auto& c : removed)
        EXPECT_EQ(ScriptTextHoldsCommentBracket(c.text, static_cast<int>(std::strlen(c.text)), m_syntax), c.holds)
            << c.text;
}

TEST(ScriptNumber, ScansOnlyWhatTheLanguageReads)
{
    const struct {
        const char* text;
        int length;
    } cases[] = {
        {"12", 2},    {"12.5", 4},  {"12.5.1", 4}, {"1e5", 3},  {"1E+5x", 4}, {"1e-", 1},
        {"1e+", 1},   {"1ex", 1},   {"0x10", 1},   {"1.e5", 4},  {"7,", 1},   {"3 ", 1},    {"1e5.5", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScanScriptNumber(c.text, c.text + std::strlen(c.text)), c.length) << c.text;
    // Never reads past the end it is given.
    const char text[] = "1.5e+7";
    EXPECT_EQ(ScanScriptNumber(text, text + 4), 3);
    EXPECT_EQ(ScanScriptNumber(text, text + 5), 3);
}

TEST(ScriptChangeTracker, KindsAndTheLinesTheyReColour)
{
    struct Step {
        ScriptEditSource source;
        long start, end;      // the range recorded before the edit
        long selStart, selEnd;  // the selection at the change notice
        bool whole;
        long from0, to0;
        int ranges;
    };
    const Step steps[] = {
        {kEditTyped, 4, 4, 5, 5, false, 4, 5, 1},       // from where the typing started
        {kEditReplace, 2, 6, 9, 9, false, 2, 9, 1},     // a replaced selection
        {kEditKeyDelete, 3, 3, 3, 3, false, 3, 3, 1},   // the selection after the edit
        {kEditKeyBackspace, 3, 3, 2, 2, false, 2, 2, 1},
        {kEditCut, 2, 6, 2, 2, false, 2, 2, 1},
        {kEditKeyOther, 0, 0, 1, 1, true, 0, 0, 0},     // a key the view does not know
        {kEditOther, 0, 0, 1, 1, true, 0, 0, 0},
        {kEditPaste, 5, 5, 9, 9, false, 5, 9, 1},       // a paste after no cut
    };
    for (const Step& s : steps) {
        CScriptChangeTracker tracker;
        tracker.Record(s.source, s.start, s.end);
        const ScriptRecolourPlan plan = tracker.TakePlan(s.selStart, s.selEnd);
        EXPECT_EQ(plan.bWhole, s.whole) << s.source;
        EXPECT_EQ(plan.nRanges, s.ranges) << s.source;
        if (s.ranges) {
            EXPECT_EQ(plan.nFrom[0], s.from0) << s.source;
            EXPECT_EQ(plan.nTo[0], s.to0) << s.source;
        }
        EXPECT_TRUE(plan.bRespell);
        // The kind returns to none: a second notice re-colours the selection.
        const ScriptRecolourPlan again = tracker.TakePlan(7, 8);
        EXPECT_FALSE(again.bWhole);
        EXPECT_EQ(again.nFrom[0], 7);
        EXPECT_EQ(again.nTo[0], 8);
    }
}

TEST(ScriptChangeTracker, PasteAfterCutReColoursBothPlaces)
{
    const struct {
        long cutStart, cutEnd, pasteStart, pasteEnd, caret;
        long cutPlace;
    } cases[] = {
        {2, 6, 10, 10, 14, 2},   // the cut before the paste stays where it was
        {10, 14, 2, 2, 6, 14},   // behind the paste it moved by the pasted text
        {10, 14, 2, 4, 6, 12},   // the paste replaced two characters
        {3, 5, 2, 8, 5, 2},      // the cut place was replaced by the paste
    };
    for (const auto& c : cases) {
        CScriptChangeTracker tracker;
        tracker.Record(kEditCut, c.cutStart, c.cutEnd);
        tracker.TakePlan(c.cutStart, c.cutStart);
        tracker.Record(kEditPaste, c.pasteStart, c.pasteEnd);
        EXPECT_EQ(tracker.GetKind(), kChangePasteAfterCut);
        const ScriptRecolourPlan plan = tracker.TakePlan(c.caret, c.caret);
        ASSERT_EQ(plan.nRanges, 2);
        EXPECT_EQ(plan.nFrom[0], c.pasteStart);
        EXPECT_EQ(plan.nTo[0], c.caret);
        EXPECT_EQ(plan.nFrom[1], c.cutPlace) << c.cutStart << " " << c.pasteStart;
        EXPECT_EQ(plan.nTo[1], c.cutPlace);
    }
    // Only right after a cut: a typed character in between makes a plain paste.
    CScriptChangeTracker tracker;
    tracker.Record(kEditCut, 1, 2);
    tracker.Record(kEditTyped, 1, 1);
    tracker.Record(kEditPaste, 2, 2);
    EXPECT_EQ(tracker.GetKind(), kChangePaste);
}

TEST(ScriptChangeTracker, FormatChangesKeepTheKindAndUndoIsNotRespelled)
{
    CScriptChangeTracker tracker;
    tracker.Record(kEditTyped, 4, 4);
    tracker.Record(kEditFormat, 0, 100);
    EXPECT_EQ(tracker.GetKind(), kChangeTyped);
    EXPECT_EQ(tracker.GetStart(), 4);
    tracker.TakePlan(5, 5);
    tracker.Record(kEditUndo, 0, 0);
    ScriptRecolourPlan plan = tracker.TakePlan(3, 3);
    EXPECT_TRUE(plan.bWhole);
    EXPECT_FALSE(plan.bRespell);
    tracker.Record(kEditTyped, 3, 3);
    plan = tracker.TakePlan(4, 4);
    EXPECT_TRUE(plan.bRespell);
}

TEST(ScriptWords, TrailingAndLeadingWordsStopAtFullWidthOperators)
{
    const struct {
        const char* text;
        const char* trailing;
        const char* leading;
    } cases[] = {
        {"X:MA", "MA", "X"},
        {"MACD.DIF", "DIF", "MACD.DIF"},
        {"均线", "均线", "均线"},
        {"A\xA3\xAB" "B", "B", "A"},         // full-width plus
        {"A\xA1\xA1" "B", "B", "A"},         // full-width blank
        {"A\xA3\xBA" "B", "B", "A"},         // full-width colon
        {"MY_F", "F", "MY"},                 // '_' is no word character here
        {"", "", ""},
        {"(", "", ""},
        {"12AB", "12AB", "12AB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S(ScriptWordPart(c.text, true)), c.trailing) << c.text;
        EXPECT_EQ(S(ScriptWordPart(c.text, false)), c.leading) << c.text;
    }
    EXPECT_EQ(S(ScriptWordPart(nullptr, true)), "");
}

TEST(ScriptWords, WordAroundAColumnCountsCharacters)
{
    const struct {
        const char* line;
        long column;
        const char* word;
    } cases[] = {
        {"X:MA(C,5);", 3, "MA"},
        {"X:MA(C,5);", 2, "MA"},
        {"X:MA(C,5);", 4, "MA"},       // the column after the word still ends it
        {"X:MA(C,5);", 5, "C"},
        {"均线:EMA(C,5);", 4, "EMA"},  // two characters before, not four bytes
        {"均线:EMA(C,5);", 1, "均线"},
        {"A\xA3\xAB" "BC", 3, "BC"},    // after the full-width plus
        {"MACD.DIF", 6, "DIF"},
        {"MACD.DIF", 2, "MACD.DIF"},
        {"ABC", 99, "ABC"},
        {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S(ScriptWordAroundColumn(c.line, c.column)), c.word) << c.line << " @" << c.column;
}

TEST(ScriptWords, WordAtTheCaret)
{
    const struct {
        const char* text;
        long textStart, caret;
        bool through;
        bool found;
        const char* word;
        long start, end;
    } cases[] = {
        {"X:ma", 10, 14, false, true, "ma", 12, 14},
        {"X:MACD.", 10, 17, false, true, "MACD.", 12, 17},
        {"X:MACD.D", 0, 8, false, true, "MACD.D", 2, 8},
        {"X:MY_F", 0, 6, false, true, "MY_F", 2, 6},
        {"均线:ma", 0, 5, false, true, "ma", 3, 5},
        {"均线", 0, 2, false, true, "均线", 0, 2},
        {"X:MA(", 0, 5, false, false, "", 5, 5},
        {"X:MACD(C)", 0, 4, false, true, "MA", 2, 4},
        {"X:MACD(C)", 0, 4, true, true, "MACD", 2, 6},
        {"X:MACD.DIF", 0, 8, true, true, "MACD.DIF", 2, 10},
        {"X:ma", 0, 9, false, false, "", 9, 9},   // beyond the text
        {"X:ma", 5, 4, false, false, "", 4, 4},   // before it
    };
    for (const auto& c : cases) {
        long start = -1;
        long end = -1;
        CString word("junk");
        EXPECT_EQ(ScriptWordAtCaret(c.text, static_cast<int>(std::strlen(c.text)), c.textStart, c.caret, c.through,
                                    start, end, word),
                  c.found)
            << c.text;
        EXPECT_EQ(S(word), c.word) << c.text;
        EXPECT_EQ(start, c.start) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
}

TEST(ScriptKeywords, ListFindsWholeWordsWithoutCase)
{
    CScriptWordList list;
    EXPECT_EQ(list.Find("MA"), -1);
    list.Append(" MA  EMA ");
    EXPECT_EQ(list.Find("ma"), 0);
    EXPECT_EQ(list.Find("Ema"), 4);
    EXPECT_EQ(list.Find("M"), -1);
    EXPECT_EQ(list.Find(""), -1);
    EXPECT_EQ(list.Find(nullptr), -1);
    EXPECT_EQ(S(list.SpellingAt(4, 3)), "EMA");
    EXPECT_EQ(S(list.SpellingAt(4, 30)), "");
    list.Append(" CROSS ");
    EXPECT_EQ(list.Find("cross"), 9);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Find("ma"), -1);
}

TEST(ScriptKeywords, BuiltInsOfCategoryZeroAreLeftOut)
{
    EXPECT_EQ(S(BuildScriptKeywords(nullptr)), "");
    CExprNameMap* pMap = new CExprNameMap;
    RegisterBuiltinFunctions(&pMap);
    ASSERT_NE(pMap, nullptr);
    const std::string words = S(BuildScriptKeywords(pMap));
    int nZero = 0;
    int nListed = 0;
    size_t nLastPos = 0;
    for (INT_PTR i = 0; i < pMap->GetOrderCount(); ++i) {
        auto* pFunc = static_cast<CFunExpresion*>(pMap->GetOrderAt(i));
        const std::string key = std::string(" ") + pFunc->GetName() + " ";
        const bool bListed = words.find(key) != std::string::npos;
        EXPECT_EQ(bListed, pFunc->GetCategory() != 0) << pFunc->GetName();
        nZero += pFunc->GetCategory() == 0;
        nListed += bListed;
        if (bListed) {
            // In map order.
            EXPECT_NE(words.find(key, nLastPos), std::string::npos) << pFunc->GetName();
            nLastPos = words.find(key, nLastPos);
        }
    }
    EXPECT_GT(nZero, 0);
    EXPECT_GT(nListed, 0);
    EXPECT_NE(words.find(" MA "), std::string::npos);
    CExprNameMap::RemoveAll(pMap, TRUE);
}

}  // namespace
