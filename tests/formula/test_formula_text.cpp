// Character tables, normalisers and recognisers of formula text. Literals
// here are converted to code page 936 by the compiler, which makes them an
// independent check of the tables' hand-written bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "formula/FormulaText.h"

namespace {

// The tables are compared whole because an entry's place in its table carries meaning: lookups
// answer with an index, so a swapped or missing character would shift every entry behind it.
TEST(FormulaTables, HoldTheFullWidthCharactersInOrder)
{
    EXPECT_STREQ(kFullWidthPunctuation, "！＠＃＄％＾＆＊（）｜｛｝：；＇＂“”＜＞《》〈〉，．。／？－＋＝");
    EXPECT_STREQ(kOperatorContext, "（，＆｜！－＝＜＞《》〈〉");
    // The ten digits come first, so for them the index equals the digit's value. The two dots
    // follow at 10 and 11.
    EXPECT_STREQ(kFullWidthDigits, "０１２３４５６７８９．。");
    EXPECT_STREQ(kFullWidthCapitals, "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ");
    EXPECT_STREQ(kAsciiPunctuation, "~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./ ");
}

// The index counts double-byte characters, not bytes: Ｚ starts at byte 50 of the capitals and is
// entry 25. A search that moved one byte at a time would also match pairs straddling two
// neighbours, which the B0 A3 case rules out.
TEST(FormulaTables, EntriesAreFoundOnlyAtCharacterBoundaries)
{
    struct Case {
        const char* table;
        const char* ch;
        int expected;
    } cases[] = {
        {kFullWidthCapitals, "Ｚ", 25},  {kFullWidthDigits, "。", 11}, {kFullWidthDigits, "５", 5},
        {kFullWidthPunctuation, "＝", 32}, {kOperatorContext, "〉", 12},
        // The second byte of one entry and the first of the next (A3 B0 A3
        // B1: B0 A3) is no entry.
        {kFullWidthDigits, "\xB0\xA3", -1},
        {kFullWidthCapitals, "中", -1},
    };
    for (const Case& c : cases) {
        // Plain char may be signed, and these bytes lie above 7F. Reading them as unsigned char
        // passes the real byte values instead of negative ones.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(c.ch);
        EXPECT_EQ(FindDoubleByteEntry(c.table, p[0], p[1]), c.expected) << c.ch;
    }
}

// The two normalisers differ in reach. The first turns full-width letters, digits and dots into
// ASCII and raises small letters to capitals; the second converts only digits and dots and keeps
// letters and case. Both leave full-width punctuation alone, so "ＭＡ（Ｃ，５）" keeps its brackets and
// comma either way.
TEST(Normalisers, BringLettersAndDigitsToAsciiAndLeaveTheRest)
{
    struct Case {
        const char* text;
        const char* full;    // NormaliseFormulaText
        const char* digits;  // NormaliseFormulaText2
    } cases[] = {
        {"ＭＡ（Ｃ，５）", "MA（C，5）", "ＭＡ（Ｃ，5）"},
        {"ｍａ（ｃ）", "MA（C）", "ｍａ（ｃ）"},        // full-width small letters
        {"ma5+Close", "MA5+CLOSE", "ma5+Close"},
        {"１．５。", "1.5.", "1.5."},
        {"3.14", "3.14", "3.14"},
        {"中文Ａ", "中文A", "中文Ａ"},
        // Trail bytes that look like ASCII letters are never case-changed.
        {"\x81\x61\xB0\x41z", "\x81\x61\xB0\x41Z", "\x81\x61\xB0\x41z"},
        // A lead byte at the very end stays a byte of its own.
        {"A\xA3", "A\xA3", "A\xA3"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(NormaliseFormulaText(c.text), c.full) << c.text;
        EXPECT_STREQ(NormaliseFormulaText2(c.text), c.digits) << c.text;
    }
    // A null text counts as empty for the first normaliser.
    EXPECT_TRUE(NormaliseFormulaText(nullptr).IsEmpty());
}

// The flag tells whether a full-width digit was converted, not whether the outcome is a digit: "５"
// style input gives 1, while an ASCII "7" passes through with 0. Both full-width dots do become
// ".", yet also report 0.
TEST(Normalisers, DigitsReportWhetherTheyMadeADigit)
{
    struct Case {
        const char* piece;
        const char* expected;
        int result;
    } cases[] = {
        {"。", ".", 0}, {"．", ".", 0}, {".", ".", 0}, {"０", "0", 1}, {"９", "9", 1},
        {"Ａ", "Ａ", 0}, {"7", "7", 0}, {"中", "中", 0},
    };
    for (const Case& c : cases) {
        // Starting from -1, which is neither answer, makes the check fail if the function leaves
        // the flag unwritten.
        int result = -1;
        EXPECT_STREQ(NormaliseDigits(c.piece, &result), c.expected) << c.piece;
        EXPECT_EQ(result, c.result) << c.piece;
    }
}

// Trimming, width conversion and capitals are combined here, so "  ｋｄｊ " and "KDJ" end up as the
// same name. The byte 61 in the second case is the trail byte of a double-byte character and must
// survive, although alone it would be a small "a".
TEST(Normalisers, NameIsTrimmedAndUpperCase)
{
    EXPECT_STREQ(NormaliseName("  ｋｄｊ "), "KDJ");
    EXPECT_STREQ(NormaliseName(" ma\x81\x61 "), "MA\x81\x61");
    EXPECT_STREQ(NormaliseName("ＶＯＬ１"), "VOL1");
}

// The common shape of the recognisers: the byte at the position, the whole text, and the position
// by reference because a match may move it. The result is the width of the match in bytes, 0 for
// none.
typedef int (*Recogniser)(BYTE, LPCSTR, int&);

// A one-byte match leaves the position where it is, while a two-byte match moves it onto the
// second byte, so that one further increment reaches the next character in both cases. The
// full-width blank is the exception: it reports 2 but the position stays at 0, and a caller has to
// step over the second byte itself.
TEST(Recognisers, AsciiAndFullWidthFormsWithTheirPositionRule)
{
    struct Case {
        const char* what;
        Recogniser fn;
        const char* text;
        int result;
        int posAfter;  // from position 0
    } cases[] = {
        {"plus", &IsPlusChar, "+1", 1, 0},
        {"plus full", &IsPlusChar, "＋1", 2, 1},
        {"plus other", &IsPlusChar, "-1", 0, 0},
        {"minus full", &IsMinusChar, "－", 2, 1},
        {"star full", &IsStarChar, "＊", 2, 1},
        {"slash full", &IsSlashChar, "／", 2, 1},
        {"bang full", &IsBangChar, "！", 2, 1},
        {"lparen full", &IsLeftParenChar, "（", 2, 1},
        {"rparen full", &IsRightParenChar, "）", 2, 1},
        {"bar", &IsBarChar, "|", 1, 0},
        {"bar full", &IsBarChar, "｜", 2, 1},
        {"bar: trail byte 7C is no bar", &IsBarChar, "\x81\x7C", 0, 0},
        {"semicolon full", &IsSemicolonChar, "；", 2, 1},
        {"comma full", &IsCommaChar, "，", 2, 1},
        {"colon full", &IsColonChar, "：", 2, 1},
        {"greater", &IsGreaterChar, ">", 1, 0},
        {"greater full", &IsGreaterChar, "＞", 2, 1},
        {"greater angle", &IsGreaterChar, "》", 2, 1},
        {"greater angle 2", &IsGreaterChar, "〉", 2, 1},
        {"greater is not less", &IsGreaterChar, "《", 0, 0},
        {"less full", &IsLessChar, "＜", 2, 1},
        {"less angle", &IsLessChar, "《", 2, 1},
        {"less angle 2", &IsLessChar, "〈", 2, 1},
        {"equal full", &IsEqualChar, "＝", 2, 1},
        {"dot", &IsDotChar, ".", 1, 0},
        {"dot full", &IsDotChar, "．", 2, 1},
        {"dot ideographic", &IsDotChar, "。", 2, 1},
        {"dollar full", &IsDollarChar, "＄", 2, 1},
        {"hash full", &IsHashChar, "＃", 2, 1},
        {"blank", &IsBlankChar, " ", 1, 0},
        {"blank full stays", &IsBlankChar, "　", 2, 0},
        {"blank tab", &IsBlankChar, "\t", 0, 0},
        {"dquote", &IsDoubleQuoteChar, "\"", 1, 0},
        {"dquote full", &IsDoubleQuoteChar, "＂", 2, 1},
        {"dquote left", &IsDoubleQuoteChar, "“", 2, 1},
        {"dquote right", &IsDoubleQuoteChar, "”", 2, 1},
        {"squote full", &IsSingleQuoteChar, "＇", 2, 1},
        {"squote left", &IsSingleQuoteChar, "‘", 2, 1},
        {"squote right", &IsSingleQuoteChar, "’", 2, 1},
        {"chinese", &IsPlusChar, "中", 0, 0},
    };
    for (const Case& c : cases) {
        int pos = 0;
        // The cast keeps a lead byte such as A3 positive. The position is checked in a statement
        // of its own, after the call that may change it has finished.
        EXPECT_EQ(c.fn(static_cast<BYTE>(c.text[0]), c.text, pos), c.result) << c.what;
        EXPECT_EQ(pos, c.posAfter) << c.what;
    }
}

// The number test answers with a width: 2 for full-width digits and dots, 1 for the ASCII dot, but
// 0 for an ASCII digit. The identifier test accepts double-byte characters other than the
// punctuation and dots; the full-width blank still counts as one, and "５" passes both tests.
TEST(CharacterClasses, NumberAndIdentifierCharacters)
{
    struct Case {
        const char* text;
        int number;
        int ident;
    } cases[] = {
        {".", 1, 0}, {"5", 0, 0}, {"A", 0, 0}, {"５", 2, 1}, {"．", 2, 0}, {"。", 2, 0},
        {"中", 0, 1}, {"（", 0, 0}, {"＋", 0, 0}, {"\x81\x7C", 0, 1}, {"Ａ", 0, 1}, {"　", 0, 1},
    };
    for (const Case& c : cases) {
        const BYTE ch = static_cast<BYTE>(c.text[0]);
        EXPECT_EQ(IsNumberChar(ch, c.text, 0), c.number) << c.text;
        EXPECT_EQ(IsIdentDoubleByte(ch, c.text, 0), c.ident) << c.text;
    }
}

// The class is 0 for a single byte, 2 for full-width punctuation or the full-width blank, and 1
// for other double-byte characters. Only class 2 steps back, and only on request: in "A（" the
// bracket covers bytes 1 and 2, so position 2 becomes 1, whereas "A中" stays at 2.
TEST(CharacterClasses, FullWidthClassOfTheSecondByte)
{
    struct Case {
        const char* text;
        int pos;
        BOOL stepBack;
        int result;
        int posAfter;
    } cases[] = {
        {"A（", 2, TRUE, 2, 1},   // punctuation: stepped back onto its first byte
        {"A（", 2, FALSE, 2, 2},
        {"A　", 2, TRUE, 2, 1},   // the full-width blank
        {"A中", 2, TRUE, 1, 2},
        {"AB", 1, TRUE, 0, 1},
        {"（", 0, TRUE, 2, 0},    // never stepped below the start
    };
    for (const Case& c : cases) {
        int pos = c.pos;
        EXPECT_EQ(FullWidthCharClass(static_cast<BYTE>(c.text[c.pos]), c.text, pos, c.stepBack), c.result)
            << c.text << " at " << c.pos;
        EXPECT_EQ(pos, c.posAfter) << c.text << " at " << c.pos;
    }
}

// On success the position ends on the operator's last byte, so full-width forms move it further:
// in "A ＯＲ B" the word covers bytes 2 to 5 and the result is 5. The word must end there, which is
// why a following letter, digit or Chinese character refuses it and a bracket or blank does not.
TEST(LogicalOperators, OrBySymbolOrWholeWord)
{
    struct Case {
        const char* text;
        int pos;
        bool expected;
        int posAfter;  // the last byte of the operator, or pos unchanged
    } cases[] = {
        {"A||B", 1, true, 2},
        {"A|｜B", 1, true, 3},   // the full-width second bar: left on its last byte
        {"A｜|B", 1, true, 3},
        {"A｜｜B", 1, true, 4},
        {"A| |B", 1, false, 1},
        {"A|B", 1, false, 1},
        {"A OR B", 2, true, 3},
        {"A or B", 2, true, 3},
        {"A Or(B)", 2, true, 3},
        {"A ＯＲ B", 2, true, 5},
        {"A ｏｒ B", 2, true, 5},
        {"A ORDER", 2, false, 2},
        {"A OR1", 2, false, 2},
        {"A 或 B", 2, true, 3},
        {"A 或B", 2, false, 2},      // the word is 或B
        {"A或B", 1, false, 1},
        {"A 或（B）", 2, true, 3},   // full-width punctuation ends the word
        {"A 或　B", 2, true, 3},     // so does the full-width blank
        // Trail bytes that spell letters or bars do not make an or.
        {"OR\x81\x41", 0, false, 0},
        {"\x81\x4F\x81\x52", 0, false, 0},
        {"\x81\x7C|", 0, false, 0},
    };
    for (const Case& c : cases) {
        // The table entry is const and the function writes to its position argument, so each case
        // works on a copy.
        int pos = c.pos;
        EXPECT_EQ(IsOrOperatorAt(c.text, pos), c.expected) << c.text;
        EXPECT_EQ(pos, c.posAfter) << c.text;
    }
}

// The symbol form is stricter than that of "or": bars may mix widths, but both ampersands must be
// ASCII and adjacent. The word forms follow the same whole-word rule, in either width and any
// case.
TEST(LogicalOperators, AndBySymbolOrWholeWord)
{
    struct Case {
        const char* text;
        int pos;
        bool expected;
        int posAfter;
    } cases[] = {
        {"A&&B", 1, true, 2},
        {"A＆＆B", 1, false, 1},   // full-width ampersands are no and
        {"A&＆B", 1, false, 1},
        {"A& &B", 1, false, 1},
        {"A AND B", 2, true, 4},
        {"A and B", 2, true, 4},
        {"A ａｎｄ B", 2, true, 7},
        {"A ANDY", 2, false, 2},
        {"A 并且 B", 2, true, 5},
        {"A 并且B", 2, false, 2},
        {"AND\x81\x41", 0, false, 0},
    };
    for (const Case& c : cases) {
        int pos = c.pos;
        EXPECT_EQ(IsAndOperatorAt(c.text, pos), c.expected) << c.text;
        EXPECT_EQ(pos, c.posAfter) << c.text;
    }
}

// The decision looks back over blanks to the nearest character. In "A,  -5" that leads from byte 4
// to the comma, so the minus is a sign; at the very start of the text it is one too, but not after
// leading blanks alone. Star and semicolon are not among the accepted characters, so "2*-3" is
// refused.
TEST(SignRule, MinusIsASignOnlyAfterAnOperator)
{
    struct Case {
        const char* text;
        int pos;
        bool expected;
        // Width of the sign in bytes: 1 for the ASCII minus, 2 for the full-width one, and 0 where
        // the minus is no sign.
        int length;
    } cases[] = {
        {"-5", 0, true, 1},
        {"(-5)", 1, true, 1},
        {"A>-5", 2, true, 1},
        {"A -5", 2, false, 0},
        {"  -5", 2, false, 0},     // only blanks before it
        {"A,  -5", 4, true, 1},
        {"A=-B", 2, true, 1},
        {"A|-B", 2, true, 1},
        {"A--B", 2, true, 1},
        {"2*-3", 2, false, 0},
        {"A:1;-B", 4, false, 0},
        {"－5", 0, true, 2},
        {"（－5", 2, true, 2},
        {"A《 -5", 4, true, 1},
        {"A〉－5", 3, true, 2},
        {"中-1", 2, false, 0},
        // 亅 ends with the byte of '|', 丄 with that of 'A': neither is what it looks like.
        {"\x81\x7C-1", 2, false, 0},
        {"(\x81\x7C -1", 4, false, 0},
        {"\x95\x28-1", 2, false, 0},
        {"A+5", 1, false, 0},      // no minus at all
    };
    for (const Case& c : cases) {
        int length = 0;
        EXPECT_EQ(IsUnaryMinusAt(c.text, c.pos, &length), c.expected) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

TEST(SignRule, LongDoubleByteRunsAreWalkedCorrectly)
{
    // A run of double-byte characters whose trail bytes look like operators,
    // then a minus: the start of each character is known only from the run's
    // beginning.
    CString text;
    for (int i = 0; i < 200; ++i)
        text += "\x81\x7C";
    // The length is in bytes, so 200 characters put the minus at offset 400.
    const int pos = text.GetLength();
    text += "-1";
    EXPECT_FALSE(IsUnaryMinusAt(text, pos));
    // One byte in front shifts the whole run to odd offsets. A rule that took even offsets for
    // character starts would pass the check above and fail this one.
    CString withBar = CString("|") + text;
    EXPECT_FALSE(IsUnaryMinusAt(withBar, pos + 1));
    // The run without its "-1", then a two-byte bracket at 400 and 401, which puts the minus at
    // 402. Here the preceding character really is an operator.
    CString afterParen = text.Left(pos) + "（-1";
    EXPECT_TRUE(IsUnaryMinusAt(afterParen, pos + 2));
}

// Case is ignored but width is not: the full-width ＤＡＹ is refused, so such text has to be
// normalised first. The whole name must match, hence DAYS fails.
TEST(PeriodNames, AreRecognisedInAnyCase)
{
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {
        {"MIN1", true},  {"min15", true}, {"Min30", true}, {"MIN60", true}, {"DAY", true},
        {"week", true},  {"MONTH", true}, {"MIN5", true},  {"MIN2", false}, {"DAYS", false},
        {"", false},     {"ＤＡＹ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPeriodName(c.text), c.expected) << c.text;
    EXPECT_FALSE(IsPeriodName(nullptr));
}

}  // namespace
