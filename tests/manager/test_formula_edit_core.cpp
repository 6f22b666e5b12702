// The editor's window-free rules: the default-text entries, their keys, the
// flag word of a save and the password field.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "manager/FormulaEditCore.h"

namespace {

std::string S(const CString& s) { return std::string(s.GetString(), s.GetLength()); }

TEST(DefaultText, TwoLinesGoOnOneLineAndComeBackWithCrLf)
{
    const CString stored = EncodeDefaultText("L1\r\nL2");
    EXPECT_EQ(S(stored), "L1?????L2?????");
    EXPECT_EQ(S(DecodeDefaultText(stored)), "L1\r\nL2\r\n");
}

TEST(DefaultText, StoredFormCases)
{
    struct Case {
        const char* text;
        const char* stored;
    };
    const Case cases[] = {
        {"", ""},
        {"A:C;", "A:C;?????"},
        {"A\r\n\r\n\r\nB\n", "A?????B?????"},    // blank lines are lost
        {"\r\nX\rY\nZ", "X?????Y?????Z?????"},  // every CR and LF breaks
        {"均线:MA(C,5);", "均线:MA(C,5);?????"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(EncodeDefaultText(c.text)), c.stored) << c.text;
    EXPECT_EQ(S(EncodeDefaultText(nullptr)), "");
}

TEST(DefaultText, ReadingSplitsAtEveryQuestionMark)
{
    struct Case {
        const char* stored;
        const char* text;
    };
    const Case cases[] = {
        {"  L1?????L2?????  ", "L1\r\nL2\r\n"},
        {"A?B?????", "A\r\nB\r\n"},  // a '?' inside a line splits it too
        {"???", ""},
        {"", ""},
        {"no mark", "no mark\r\n"},
        {"甲?乙", "甲\r\n乙\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(DecodeDefaultText(c.stored)), c.text) << c.stored;
}

TEST(DefaultText, KeysEscapeEqualsAndPercentOnly)
{
    EXPECT_EQ(S(EscapeDefaultKey("1MACD")), "1MACD");
    EXPECT_EQ(S(EscapeDefaultKey("1A=B")), "1A%3DB");
    EXPECT_EQ(S(EscapeDefaultKey("1A%3DB")), "1A%253DB");  // an escape-looking name stays apart
    EXPECT_EQ(S(EscapeDefaultKey("1均线=%")), "1均线%3D%25");
    // Trail bytes in the ASCII range are left alone ("=" is never one, "@" is).
    const char dbcs[] = {'1', '\x81', '\x40', '=', 0};
    EXPECT_EQ(S(EscapeDefaultKey(dbcs)), std::string("1\x81\x40%3D"));
    EXPECT_EQ(S(EscapeDefaultKey("")), "");
    EXPECT_EQ(S(EscapeDefaultKey(nullptr)), "");
}

TEST(DefaultText, EntriesOnlyForUnprotectedFormulasWithAKey)
{
    EXPECT_TRUE(DefaultEntryAllowed("1MACD", false, 0x10));
    EXPECT_FALSE(DefaultEntryAllowed("", false, 0x10));
    EXPECT_FALSE(DefaultEntryAllowed(nullptr, false, 0));
    EXPECT_FALSE(DefaultEntryAllowed("1MACD", true, 0x10));
    EXPECT_FALSE(DefaultEntryAllowed("1MACD", false, 0x10 | kFormulaProtectedText));
    EXPECT_TRUE(DefaultEntryAllowed("1MACD", false, kFormulaFinanceOutput));
}

TEST(SaveFlags, EveryBitSurvivesButPlacementAndTemporary)
{
    struct Case {
        DWORD copy;
        int placement;
        DWORD saved;
    };
    const Case cases[] = {
        {0, 1, 0x10},                         // new formula, own chart
        {0, 0, 0x18},                         // new formula, main chart: 8 beside 16
        {0x18, 1, 0x10},                      // moved off the main chart
        {0x10 | 0x1 | 0x20, 1, 0x31},         // common and own-made are kept
        {0x8000 | 0x10, 1, 0x10},             // a saved formula is no longer temporary
        {0x10000000 | 0x20000000 | 0x10, 0, 0x30000018},
        {0xFFFFFFFF, 1, 0xFFFF7FF7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SavedFormulaFlags(0x10, c.copy, c.placement), c.saved) << std::hex << c.copy;
    // Saving the saved word again changes nothing.
    const DWORD once = SavedFormulaFlags(0x10, 0x31 | 0x10000000, 0);
    EXPECT_EQ(SavedFormulaFlags(0x10, once, 0), once);
}

TEST(PasswordField, PlaceholderKeepsTypedReplacesDisabledRemoves)
{
    PasswordFieldState f;
    f.bEnabled = true;
    f.text = kPasswordPlaceholder;
    EXPECT_EQ(S(PasswordToStore(f, "OLD")), "OLD");
    EXPECT_FALSE(PasswordNeedsConfirm(f, ""));

    f.bTyped = true;
    f.text = "NEW";
    EXPECT_EQ(S(PasswordToStore(f, "OLD")), "NEW");
    EXPECT_TRUE(PasswordNeedsConfirm(f, ""));
    EXPECT_TRUE(PasswordNeedsConfirm(f, "OTHER"));
    EXPECT_FALSE(PasswordNeedsConfirm(f, "NEW"));

    f.text = "";
    EXPECT_EQ(S(PasswordToStore(f, "OLD")), "");
    EXPECT_FALSE(PasswordNeedsConfirm(f, ""));

    f.bEnabled = false;
    f.text = "NEW";
    EXPECT_EQ(S(PasswordToStore(f, "OLD")), "");
    EXPECT_FALSE(PasswordNeedsConfirm(f, ""));
    // The placeholder is nothing a user types.
    EXPECT_NE(std::string(kPasswordPlaceholder).find('\x01'), std::string::npos);
}

}  // namespace

TEST(InsertRequestLayout, SixBytesPacked)
{
    EXPECT_EQ(sizeof(InsertRequest), 6u);
    EXPECT_EQ(offsetof(InsertRequest, pData), 2u);
}
