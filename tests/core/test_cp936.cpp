/*
 * Pins down how code page 936 text is split into characters, changed in case, converted from
 * UTF-16 and assembled from typed codes. Several tests walk a table of inputs and expected
 * outputs. Bytes are written as hex escapes to keep lead and trail bytes visible, and half
 * characters are included because stepping, conversion and typing each have to cope with them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/CString.h"
#include "framework/core/Cp936.h"

namespace {

// Takes the length from the string, so bytes after an embedded NUL take part in the comparison.
std::string Bytes(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

}  // namespace

TEST(Cp936Bytes, EveryByteAbove0x7FLeadsACharacter)
{
    for (int b = 0; b <= 0xFF; ++b)
        EXPECT_EQ(IsLeadByte936(static_cast<unsigned char>(b)), b > 0x7F) << b;
}

TEST(Cp936Bytes, StepsNeverLeaveTheText)
{
    // The literal is split after \xD0 because a hex escape takes every hex digit that follows, and
    // 'b' is one. The pair is a single step of two bytes, from 1 to 3, and the lone lead at 4
    // counts as one byte so that the step ends at end, not past it.
    const char text[] = "a\xD6\xD0" "b\xB0";  // 'a', a pair, 'b', a lone lead at the end
    const char* const end = text + 5;
    std::vector<int> starts;
    for (const char* p = text; p < end; p = NextChar936(p, end))
        starts.push_back(static_cast<int>(p - text));
    EXPECT_EQ(starts, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(CharLength936(text + 1, end), 2);
    EXPECT_EQ(CharLength936(text + 4, end), 1);
    EXPECT_EQ(NextChar936(text + 4, end), end);
}

TEST(Cp936Bytes, CharacterStartsAndBoundaries)
{
    const char text[] = "\xD6\xD0" "A\xCE\xC4";  // 中 A 文
    const struct {
        int pos;
        int start;
        int boundary;
    } cases[] = {
        {-3, 0, 0}, {0, 0, 0}, {1, 0, 2}, {2, 2, 2}, {3, 3, 3}, {4, 3, 5}, {5, 5, 5}, {99, 5, 5},
    };
    // Position 1 is inside the first pair, so the start moves back to 0 and the boundary forward
    // to 2. Positions outside 0 to 5 are clamped, -3 to 0 and 99 to 5.
    for (const auto& c : cases) {
        EXPECT_EQ(CharStart936(text, 5, c.pos), c.start) << c.pos;
        EXPECT_EQ(CharBoundaryAtOrAfter936(text, 5, c.pos), c.boundary) << c.pos;
    }
    EXPECT_EQ(CharStart936(nullptr, 0, 1), 0);
    EXPECT_EQ(CharBoundaryAtOrAfter936(nullptr, 0, 1), 0);
}

TEST(Cp936Case, ChangesAsciiLettersOnly)
{
    // The 'a' and 'A' after \xB0 are trail bytes and must stay, as must the full-width letter
    // \xA3\xE1. The characters @ [ ` { sit just outside the ASCII letter ranges and catch a bound
    // that is off by one.
    char text[] = "aZ\xB0" "a\xB0" "A\xA3\xE1" "z@[`{";
    MakeUpper936(text, sizeof text - 1);
    EXPECT_STREQ(text, "AZ\xB0" "a\xB0" "A\xA3\xE1" "Z@[`{");
    MakeLower936(text, sizeof text - 1);
    EXPECT_STREQ(text, "az\xB0" "a\xB0" "A\xA3\xE1" "z@[`{");
    for (int c = 0; c <= 0xFF; ++c) {
        const char ch = static_cast<char>(c);
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        EXPECT_EQ(ToUpperAscii(ch), lower ? static_cast<char>(c - 32) : ch) << c;
        EXPECT_EQ(ToLowerAscii(ch), upper ? static_cast<char>(c + 32) : ch) << c;
    }
}

TEST(Cp936Wide, ConvertsUtf16ToCodePage936)
{
    const struct {
        std::vector<uint16_t> wide;
        std::string bytes;
    } cases[] = {
        {{0x4E2D, 0x6587}, "\xD6\xD0\xCE\xC4"},
        {{'H', 'i', '!'}, "Hi!"},
        {{'A', 0x4E2D, 'b'}, "A\xD6\xD0" "b"},
        {{0xFF0C, 0x56DE, 0x6536, 0x7AD9}, "\xA3\xAC\xBB\xD8\xCA\xD5\xD5\xBE"},  // ，回收站
        {{'a', 0, 0x4E2D}, std::string("a\0\xD6\xD0", 4)},
        {{}, ""},
    };
    for (const auto& c : cases) {
        CString out("stale");
        EXPECT_TRUE(WideToCp936(c.wide.data(), c.wide.size(), out));
        EXPECT_EQ(Bytes(out), c.bytes);
    }
}

TEST(Cp936Wide, CharactersWithoutAFormBecomeQuestionMarks)
{
    const struct {
        std::vector<uint16_t> wide;
        std::string bytes;
    } cases[] = {
        {{0xD800}, "?"},                     // lone high surrogate
        {{0xDC00, 'A'}, "?A"},               // lone low surrogate
        {{'x', 0xD800, 'y'}, "x?y"},
        {{0x4E2D, 0xD800}, "\xD6\xD0?"},
    };
    for (const auto& c : cases) {
        CString out;
        EXPECT_FALSE(WideToCp936(c.wide.data(), c.wide.size(), out));
        EXPECT_EQ(Bytes(out), c.bytes);
    }

    // A character beyond the basic plane (a surrogate pair) has no form.
    const uint16_t pair[] = {'a', 0xD840, 0xDC00, 'b'};
    CString out;
    EXPECT_FALSE(WideToCp936(pair, 4, out));
    // Only the ends and the presence of a question mark are checked, so the test holds whether the
    // pair yields one mark or two.
    EXPECT_EQ(out.GetAt(0), 'a');
    EXPECT_EQ(out.GetAt(out.GetLength() - 1), 'b');
    EXPECT_NE(out.Find('?'), -1);
}

TEST(Cp936Wide, NullInputWithALengthFails)
{
    CString out("stale");
    // A null pointer with a length fails but still clears the old text; with length 0 it is a
    // valid empty input.
    EXPECT_FALSE(WideToCp936(nullptr, 3, out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(WideToCp936(nullptr, 0, out));
    EXPECT_TRUE(out.IsEmpty());
}

TEST(Cp936Typing, DoubleByteCharactersArriveWholeInEitherForm)
{
    // Each step: the WM_CHAR code, what comes out, and its bytes.
    struct Step {
        unsigned int code;
        int result;
        const char* bytes;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"one message", {{0xD6D0, CCp936CharAssembler::kDoubleByte, "\xD6\xD0"}}},
        {"lead then trail",
         {{0xD6, CCp936CharAssembler::kPending, ""}, {0xD0, CCp936CharAssembler::kDoubleByte, "\xD6\xD0"}}},
        {"a trail that looks like ASCII",
         {{0x81, CCp936CharAssembler::kPending, ""}, {'@', CCp936CharAssembler::kDoubleByte, "\x81@"}}},
        {"ASCII", {{'a', CCp936CharAssembler::kSingle, "a"}, {'\b', CCp936CharAssembler::kSingle, "\b"}}},
        {"a lone lead before a control character is dropped",
         {{0xD6, CCp936CharAssembler::kPending, ""}, {'\r', CCp936CharAssembler::kSingle, "\r"}}},
        {"a lone lead before a whole character is dropped",
         {{0xD6, CCp936CharAssembler::kPending, ""}, {0xCEC4, CCp936CharAssembler::kDoubleByte, "\xCE\xC4"}}},
        {"two leads: the second pairs with the first",
         {{0xD6, CCp936CharAssembler::kPending, ""}, {0xD6, CCp936CharAssembler::kDoubleByte, "\xD6\xD6"}}},
    };
    for (const auto& c : cases) {
        CCp936CharAssembler typing;
        for (const Step& s : c.steps) {
            char bytes[2] = {'x', 'x'};
            EXPECT_EQ(typing.Feed(s.code, bytes), s.result) << c.what;
            // The result doubles as the number of bytes written, so kPending has to be 0, kSingle
            // 1 and kDoubleByte 2 for this to hold.
            EXPECT_EQ(std::string(bytes, static_cast<size_t>(s.result)), s.bytes) << c.what;
        }
        EXPECT_FALSE(typing.HasPendingLead()) << c.what;
    }
    CCp936CharAssembler typing;
    char bytes[2];
    typing.Feed(0xB0, bytes);
    EXPECT_TRUE(typing.HasPendingLead());
    // Without the reset, 'b' (0x62) would be taken as the trail of 0xB0 and come out as a
    // double-byte character.
    typing.Reset();
    EXPECT_EQ(typing.Feed('b', bytes), CCp936CharAssembler::kSingle);
}
