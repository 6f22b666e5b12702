// Cutting, joining and shortening texts, and free formula names.
#include <gtest/gtest.h>

#include <vector>

#include "formula/ExprNameMap.h"
#include "formula/TextUtil.h"

namespace {

// Copies the array in order into a vector, which gtest can compare and print whole, so one
// EXPECT_EQ checks count, order and text.
std::vector<CString> Pieces(const CStringArray& a)
{
    std::vector<CString> v;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        v.push_back(a.GetAt(i));
    return v;
}

TEST(SplitTextTest, DropsEmptyPiecesAndNeverCutsACharacter)
{
    // The last row's "，" is the pair A3 AC in GBK and shares its lead byte with A3 A3, so matching
    // delimiters byte by byte would wrongly cut the final piece.
    struct Case {
        const char* text;
        const char* delims;
        std::vector<CString> expected;
    } cases[] = {
        {",A,,B,", ",", {CString("A"), CString("B")}},
        {"a;;b", ";", {CString("a"), CString("b")}},
        {"one two\r\nthree", " \r\n", {CString("one"), CString("two"), CString("three")}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"whole", "", {CString("whole")}},
        // The trail byte of 亅 is the byte of '|', that of 乗 the byte of '\'.
        {"\x81\x7C|B", "|", {CString("\x81\x7C"), CString("B")}},
        {"\x81\x5C\\x", "\\", {CString("\x81\x5C"), CString("x")}},
        // A double-byte delimiter is matched as a whole character.
        {"A，B\xA3\xA3", "，", {CString("A"), CString("B\xA3\xA3")}},
    };
    for (const Case& c : cases) {
        CStringArray out;
        // A leftover entry shows that SplitText empties the array first, even when the text gives
        // no pieces.
        out.Add("stale");
        EXPECT_EQ(SplitText(c.text, c.delims, out), static_cast<int>(c.expected.size())) << c.text;
        EXPECT_EQ(Pieces(out), c.expected) << c.text;
    }
    CStringArray out;
    // A null text counts as an empty one.
    EXPECT_EQ(SplitText(nullptr, ",", out), 0);
}

TEST(JoinTokensTest, SeparatorFollowsEveryPiece)
{
    // The last piece gets a separator too, so "A;B" becomes "A,B,", while ";;" has no pieces and
    // gives no separator at all. A null separator simply runs the pieces together.
    struct Case {
        const char* text;
        const char* delims;
        const char* separator;
        const char* expected;
    } cases[] = {
        {"A;B", ";", ",", "A,B,"},
        {"A;B", ";", nullptr, "AB"},
        {"line1\r\nline2\r\n", "\r\n", nullptr, "line1line2"},
        {";;", ";", ",", ""},
        {"\x81\x7C|x", "|", "+", "\x81\x7C+x+"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(JoinTokens(c.text, c.delims, c.separator), c.expected) << c.text;
}

TEST(FormatNumberTextTest, ShortensPrintedNumbers)
{
    // Zeros at the end go only when there is a decimal point, so "100" stays. A leading zero goes
    // before a digit but not before the point: "05" gives "5", "0.5" stays. Zero itself,
    // "0.000000", ends up empty.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"12.500000", "12.5"}, {"3.000000", "3"}, {"0.500000", "0.5"}, {"10.000000", "10"},
        {"0.000000", ""},      {"05", "5"},       {"100", "100"},     {"-2.250000", "-2.25"},
        {"0.050000", "0.05"},  {"7", "7"},        {"", ""},           {".", "."},
        {"1.0", "1"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FormatNumberText(c.text), c.expected) << c.text;
    EXPECT_STREQ(FormatNumberText(nullptr), "");
}

TEST(SplitTextAtLengthTest, CutsBetweenCharactersAndDropsControlBytes)
{
    // A character is taken while the head is still shorter than the limit. With "AB中文" and 3, the
    // head holds 2 bytes, so 中 is taken and the length becomes 4.
    struct Case {
        const char* text;
        int max;
        const char* head;
        int headLength;
        const char* rest;
    } cases[] = {
        {"中文", 3, "中文", 4, ""},           // the last character may pass by one byte
        {"中文", 2, "中", 2, "文"},
        {"AB中文", 3, "AB中", 4, "文"},
        {"ABCDEF", 4, "ABCD", 4, "EF"},
        {"A\tB\r\nC D", 10, "ABC D", 5, ""},  // tab and line breaks dropped, blank kept
        {"x~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./ y", 100, "x~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./ y", 35, ""},
        {"AB\xA3", 10, "AB", 2, ""},          // a lead byte without trail is no character
        {"ABC", 0, "", 0, "ABC"},
        {"ABC", -3, "", 0, "ABC"},
        {"", 5, "", 0, ""},
    };
    for (const Case& c : cases) {
        // The limit goes in and the head's byte length comes back in the same variable, so each
        // case needs its own copy.
        int max = c.max;
        CString rest("stale");
        EXPECT_STREQ(SplitTextAtLength(c.text, max, &rest), c.head) << c.text;
        EXPECT_EQ(max, c.headLength) << c.text;
        EXPECT_STREQ(rest, c.rest) << c.text;
    }
    int max = 1;
    // A caller that does not need the remainder may pass null for it.
    EXPECT_STREQ(SplitTextAtLength("AB", max, nullptr), "A");
    EXPECT_EQ(max, 1);
}

class FormatNameListTest : public ::testing::Test {
protected:
    void TearDown() override { CExprNameMap::RemoveAll(&m_map, FALSE); }
    // CObject's constructor is protected, so a derived class is needed. The search looks at keys,
    // not at the objects stored.
    struct Placeholder : CObject {};
    void Hold(const char* key) { m_map.SetAt(key, new Placeholder); }
    CExprNameMap m_map;
};

TEST_F(FormatNameListTest, FindsTheFirstFreeNumberedName)
{
    // An empty result means that the key can be used as it is. Otherwise the key's first character
    // is put before each numbered name to test it.
    EXPECT_STREQ(FormatNameList("1KDJ", "KDJ", &m_map), "");  // the name itself is free
    Hold("1KDJ");
    EXPECT_STREQ(FormatNameList("1KDJ", "KDJ", &m_map), "KDJ(1)");
    Hold("1KDJ(1)");
    EXPECT_STREQ(FormatNameList("1KDJ", "KDJ", &m_map), "KDJ(2)");
    // Another type's key does not block the name.
    EXPECT_STREQ(FormatNameList("3KDJ", "KDJ", &m_map), "");
    Hold("3KDJ");
    // "1KDJ(1)" is taken, but "3KDJ(1)" is not, so the count starts at 1 again for this type.
    EXPECT_STREQ(FormatNameList("3KDJ", "KDJ", &m_map), "KDJ(1)");
    // Without a key the bare names are tried.
    Hold("NONE");
    EXPECT_STREQ(FormatNameList("", "NONE", &m_map), "NONE(1)");
    EXPECT_STREQ(FormatNameList(nullptr, "NONE", &m_map), "NONE(1)");
    // With no map to search the name comes back, not the empty text that reports a free key.
    EXPECT_STREQ(FormatNameList("1KDJ", "KDJ", nullptr), "KDJ");
}

}  // namespace
