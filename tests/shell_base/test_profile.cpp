// Profile files (key lists, values of any length) and the dialog help file.
#include <gtest/gtest.h>

#include <string>

#include "ModuleFolderFixture.h"
#include "shell/base/Profile.h"

namespace {

using ProfileTest = ModuleFolderTest;

// Checks reading of profile files and of the dialog help file, each written byte by byte into the
// fixture's temporary folder. Keys turns the framework's string array into a vector so that a
// whole list, order included, is compared at once. The profile readers differ in how they report a
// missing file or value, and the tests fix those differences. GetHelpText also writes: a key it
// cannot find is added to an existing file, so its tests compare the file afterwards too.
std::vector<std::string> Keys(const CStringArray& a)
{
    std::vector<std::string> out;
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        out.emplace_back(a[i]);
    return out;
}

TEST_F(ProfileTest, SectionKeysInFileOrder)
{
    const std::string ini = Folder() + "a.ini";
    WriteAll(ini, "[first]\r\nx=1\r\n[公式]\r\nbeta=2\r\nalpha = 3\r\n名称=四\r\n[last]\r\nz=9\r\n");
    CStringArray keys;
    keys.Add("stale");
    // The stale element must be gone, since the list is replaced and not extended. Blanks around
    // the equals sign are not part of the key, as "alpha = 3" shows.
    EXPECT_TRUE(ReadIniSectionKeys("公式", keys, ini.c_str()));
    EXPECT_EQ(Keys(keys), (std::vector<std::string>{"beta", "alpha", "名称"}));
    // A section that is absent from a file with content still counts as success, with an empty
    // list. False is kept for the file itself.
    EXPECT_TRUE(ReadIniSectionKeys("none", keys, ini.c_str()));
    EXPECT_TRUE(Keys(keys).empty());
}

TEST_F(ProfileTest, SectionKeysNeedAFileWithContent)
{
    CStringArray keys;
    keys.Add("stale");
    // The list is emptied even when the call fails, so a caller never sees the keys of an earlier
    // read.
    EXPECT_FALSE(ReadIniSectionKeys("s", keys, nullptr));
    EXPECT_EQ(keys.GetSize(), 0);
    keys.Add("stale");
    EXPECT_FALSE(ReadIniSectionKeys("s", keys, (Folder() + "missing.ini").c_str()));
    EXPECT_EQ(keys.GetSize(), 0);
    const std::string empty = Folder() + "empty.ini";
    WriteAll(empty, "");
    EXPECT_FALSE(ReadIniSectionKeys("s", keys, empty.c_str()));
}

TEST_F(ProfileTest, ValuesOfAnyLengthGrowTheBuffer)
{
    const std::string ini = Folder() + "b.ini";
    // The lengths 254, 255 and 256 stand on both sides of the first buffer's limit, where a value
    // that just fits is easily confused with one that was cut. 5000 lies far beyond it.
    struct Case {
        const char* key;
        std::string value;
    } cases[] = {
        {"empty", ""},
        {"short", "中文值"},
        {"v254", std::string(254, 'x')},
        {"v255", std::string(255, 'y')},  // fills the first buffer exactly
        {"v256", std::string(256, 'z')},
        {"v5000", std::string(5000, 'w')},
    };
    std::string text = "[s]\r\n";
    for (const Case& c : cases)
        text += std::string(c.key) + "=" + c.value + "\r\n";
    WriteAll(ini, text);
    for (const Case& c : cases)
        EXPECT_EQ(std::string(ReadIniStringEx("s", c.key, "def", ini.c_str())), c.value) << c.key;
    EXPECT_EQ(std::string(ReadIniStringEx("s", "absent", "def", ini.c_str())), "def");
    EXPECT_EQ(std::string(ReadIniStringEx("S", "SHORT", "", ini.c_str())), "中文值") << "names without case";
}

TEST_F(ProfileTest, ReadIniStringOnlyFromAnExistingFile)
{
    const std::string ini = Folder() + "c.ini";
    WriteAll(ini, "[s]\r\nk=v\r\nblank=\r\n");
    // The starting text shows whether a failed call touches the output: with a missing or null
    // file name it does not.
    CString out = "kept";
    EXPECT_FALSE(ReadIniString("s", "k", out, (Folder() + "missing.ini").c_str()));
    EXPECT_EQ(std::string(out), "kept");
    EXPECT_FALSE(ReadIniString("s", "k", out, nullptr));
    EXPECT_EQ(std::string(out), "kept");
    EXPECT_TRUE(ReadIniString("s", "k", out, ini.c_str()));
    EXPECT_EQ(std::string(out), "v");
    // A blank value also returns false but does overwrite the output, so false alone does not mean
    // that the old text is still there.
    EXPECT_FALSE(ReadIniString("s", "blank", out, ini.c_str()));
    EXPECT_EQ(std::string(out), "");
}

TEST_F(ProfileTest, HelpTextRunsFromTheKeyLineToTheNextEntry)
{
    const std::string cfg = Folder() + "HelpID.cfg";
    // "\x81[" and "\x81]" are two-byte characters whose trail bytes are
    // brackets: they neither end an entry nor close a key.
    const std::string text =
        "[one]\r\n\r\nfirst help\r\n"
        "[two]\r\nsecond \x81[ and \x81] help\r\n"
        "[empty]\r\n"
        "[last]\n\rlast help";
    WriteAll(cfg, text);
    // Keys are passed with their brackets. Line ends between key and text are skipped in either
    // order, as "\n\r" shows, while those at the end of the text are kept. An entry without text
    // and an empty key both give the default text.
    struct Case {
        const char* key;
        const char* help;
    } cases[] = {
        {"[one]", "first help\r\n"},
        {"[two]", "second \x81[ and \x81] help\r\n"},
        {"[empty]", "这是什么?"},
        {"[last]", "last help"},
        {"", "这是什么?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(GetHelpText(cfg.c_str(), c.key)), c.help) << c.key;
    EXPECT_EQ(ReadAll(cfg), text) << "keys that are present add nothing";
}

TEST_F(ProfileTest, AMissingHelpKeyIsAppendedAsAnEmptyEntry)
{
    const std::string cfg = Folder() + "HelpID.cfg";
    WriteAll(cfg, "[one]\r\nhelp");
    EXPECT_EQ(std::string(GetHelpText(cfg.c_str(), "[新键]")), "这是什么?");
    // The file did not end in a line break, so one is put before the new key; otherwise the key
    // would run on from "help".
    EXPECT_EQ(ReadAll(cfg), "[one]\r\nhelp\r\n[新键]\r\n");
    // Found the next time, still without text.
    EXPECT_EQ(std::string(GetHelpText(cfg.c_str(), "[新键]")), "这是什么?");
    EXPECT_EQ(ReadAll(cfg), "[one]\r\nhelp\r\n[新键]\r\n");
}

TEST_F(ProfileTest, AMissingHelpFileIsNotMade)
{
    const std::string cfg = Folder() + "HelpID.cfg";
    // Only an existing file is extended. Without one the default text is returned and nothing is
    // written.
    EXPECT_EQ(std::string(GetHelpText(cfg.c_str(), "[k]")), "这是什么?");
    EXPECT_FALSE(PathExists(cfg.c_str()));
}

}  // namespace
