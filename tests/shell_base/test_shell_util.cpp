// Splitting texts and the system-family test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/base/ShellUtil.h"

namespace {

std::vector<std::string> Split(const char* text, const char* seps, int* pCount = nullptr)
{
    CStringArray parts;
    // An entry left from before must be gone afterwards, which proves that SplitString empties the
    // array instead of appending to it.
    parts.Add("stale");
    const int n = SplitString(text, seps, parts);
    if (pCount)
        *pCount = n;
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < parts.GetSize(); ++i)
        out.emplace_back(parts[i]);
    return out;
}

TEST(SplitString, PartsBetweenSeparatorsWithoutEmptyOnes)
{
    using V = std::vector<std::string>;
    // 0x81 is a lead byte in code page 936, so the byte after it belongs to the same character
    // even if it equals a separator. "\x81|x|y" is therefore cut only at its second bar.
    struct Case {
        const char* text;
        const char* seps;
        V parts;
    } cases[] = {
        {"a;;b", ";", V{"a", "b"}},
        {";a,b;", ";,", V{"a", "b"}},
        {"", ";", V{}},
        {";;;", ";", V{}},
        {"abc", "", V{"abc"}},
        {"中文|表", "|", V{"中文", "表"}},
        // '|' (0x7C) and '\' trailing a lead byte are halves of characters.
        {"\x81|x|y", "|", V{"\x81|x", "y"}},
        {"a\x81\\b\\c", "\\", V{"a\x81\\b", "c"}},
        // A two-byte separator is matched whole.
        {"甲，乙，", "，", V{"甲", "乙"}},
    };
    for (const Case& c : cases) {
        int n = -1;
        EXPECT_EQ(Split(c.text, c.seps, &n), c.parts) << c.text;
        // The returned count has to agree with the filled array, also when it is 0 for a text made
        // only of separators.
        EXPECT_EQ(n, static_cast<int>(c.parts.size())) << c.text;
    }
}

TEST(IsOsFamily, ByTheVersionWord)
{
    // A clear high bit means the NT family, whatever the other bits hold. With the high bit set,
    // the low byte is the major version: 0xC0000A04 ends in 04 and is Windows 95/98, while
    // 0x80000003 ends in 03 and is Win32s. Exactly one family is true in each row.
    struct Case {
        DWORD version;
        bool nt, win32s, win9x;
    } cases[] = {
        {0x0A00, true, false, false},      // NT family
        {0x23F00006, true, false, false},  // NT with a build number
        {0xC0000A04, false, false, true},  // high bit, major 4: Windows 95/98
        {0x80000003, false, true, false},  // high bit, major 3
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOsFamilyOfVersion(c.version, kOsFamilyNT) != 0, c.nt) << std::hex << c.version;
        EXPECT_EQ(IsOsFamilyOfVersion(c.version, kOsFamilyWin32s) != 0, c.win32s) << std::hex << c.version;
        EXPECT_EQ(IsOsFamilyOfVersion(c.version, kOsFamilyWin9x) != 0, c.win9x) << std::hex << c.version;
    }
    // Unlike the rows above, this asks the running system, so it holds only where the tests run on
    // an NT-based Windows.
    EXPECT_TRUE(IsOsFamily(kOsFamilyNT));
}

}  // namespace
