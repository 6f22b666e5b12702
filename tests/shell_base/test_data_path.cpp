// Data folders under the module folder, the market prefixes and the
// information-data path.
#include <gtest/gtest.h>

#include <string>

#include "ModuleFolderFixture.h"
#include "shell/base/DataPath.h"

namespace {

using DataPathTest = ModuleFolderTest;

// Checks how a kind number, with a market for the block folder, becomes a path under the module
// folder, and that the folder is made on the way. The fixture points the module path into a fresh
// temporary folder, so expected paths are built from Folder() and Sep(). The module path and the
// profile reader are process-wide; the fixture clears both after each of its tests. The
// information path is the exception to the folder table: it is read through a profile reader and
// then kept.
std::string Sep() { return std::string(1, kPathSep); }

TEST_F(DataPathTest, ModuleFolderIsTheFilePathCutAfterItsLastSeparator)
{
    EXPECT_EQ(std::string(GetModuleFolder()), Folder());
    // A separator byte that trails a two-byte character does not cut.
    SetModuleFilePath((Folder() + "mod\x81\\name.dll").c_str());
    // 0x81 is a lead byte, so the backslash after it is the second half of one character. A plain
    // search for the last separator byte would wrongly leave "mod\x81\" on the folder.
    EXPECT_EQ(std::string(GetModuleFolder()), Folder());
    // Without any separator the whole path is the folder.
    SetModuleFilePath("formula.dll");
    EXPECT_EQ(std::string(GetModuleFolder()), "formula.dll");
}

TEST(ModuleFolder, WithoutAPathSetItIsTheFolderOfThisModule)
{
    // Null drops the set path, so the folder must come from the running module itself. The check
    // below looks for the test program by name, so renaming the build target breaks it.
    SetModuleFilePath(nullptr);
    const std::string folder(GetModuleFolder());
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), kPathSep);
#ifdef _WIN32
    EXPECT_TRUE(PathExists((folder + "test_shell_base.exe").c_str())) << folder;
#else
    EXPECT_TRUE(PathExists((folder + "test_shell_base").c_str())) << folder;
#endif
}

TEST_F(DataPathTest, EveryKindGivesItsFolderAndMakesIt)
{
    // Kinds 0, 11 and 17 are absent because they have tests of their own. Only the low byte
    // counts: 0x104 acts as 4 and 0x10E as 14. Bit 7 belongs to it, since 0x80 gives Default;
    // masked with 0x7F it would become 0, the block folder. Numbers without a folder fall back to
    // Default.
    struct Case {
        int kind;
        const char* folder;
    } cases[] = {
        {1, "SaveDrawInfo"}, {2, "SaveGridInfo"},   {3, "SavePageInfo"},      {4, "Setting"},
        {5, "SelfDir"},      {6, "SelfMenu"},       {7, "SelfTemp"},          {8, "DownloadDataTemp"},
        {9, "Default"},      {10, "InfoData"},      {12, "QQBasePath"},       {13, "Memo"},
        {14, "FinancialData"}, {15, "html"},        {16, "Keyboard"},         {18, "FenshiDat"},
        {19, "InitDat"},     {20, "XiaDan"},        {21, "修改数据"},         {22, "Default"},
        {127, "Default"},    {-1, "Default"},       {0x104, "Setting"},       {0x80, "Default"},
        {0x10E, "FinancialData"},
    };
    for (const Case& c : cases) {
        const std::string expected = Folder() + c.folder + Sep();
        EXPECT_EQ(std::string(GetDataPath(c.kind)), expected) << "kind " << c.kind;
        // The temporary folder starts out empty, so a folder found here was made by GetDataPath,
        // in this row or, for a repeated name, in an earlier one.
        EXPECT_TRUE(PathExists(expected.substr(0, expected.size() - 1).c_str())) << "kind " << c.kind;
    }
}

TEST_F(DataPathTest, BlockFolderTakesTheMarketPrefix)
{
    // 0x2104 has 2 in its high four bits, which gives GG; the lower digits play no part. A market
    // without a prefix leaves the plain name Block.
    EXPECT_EQ(std::string(GetDataPath(0, 0x2104)), Folder() + "GGBlock" + Sep());
    EXPECT_EQ(std::string(GetDataPath(0, 0)), Folder() + "Block" + Sep());
    EXPECT_EQ(std::string(GetDataPath(0, 0x1000)), Folder() + "HQBlock" + Sep());
    EXPECT_TRUE(PathExists((Folder() + "GGBlock").c_str()));
}

TEST(MarketPrefix, ByTheHighFourBitsOnly)
{
    // The four bits are compared as a whole, not tested one by one: 0x3000 contains the bits of
    // both HQ and GG and still has no prefix.
    struct Case {
        UINT market;
        const char* prefix;
    } cases[] = {{0x1000, "HQ"}, {0x2000, "GG"}, {0x4000, "QH"}, {0x8000, "WH"}, {0x8FFF, "WH"},
                 {0x3000, ""},   {0x9000, ""},   {0, ""},         {0x0FFF, ""},   {0x1234, "HQ"}};
    for (const Case& c : cases)
        EXPECT_EQ(std::string(GetMarketPrefix(c.market)), c.prefix) << std::hex << c.market;
}

TEST_F(DataPathTest, UserDefineIndexIsAFileInItsFolder)
{
    // This kind returns a complete file name with no closing separator, so a caller must not
    // append to it as with the other kinds.
    EXPECT_EQ(std::string(GetDataPath(17)), Folder() + "UserDefineIndex" + Sep() + "UserDefineIndex.dat");
    EXPECT_TRUE(PathExists((Folder() + "UserDefineIndex").c_str()));
}

CString NoEntry(LPCSTR, LPCSTR, LPCSTR lpszDefault) { return lpszDefault; }
// A reader is a plain function without a context argument, so the test passes its value through
// this global. The text it points to must outlive the read.
const char* g_entry = "";
CString OwnEntry(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR)
{
    // Only the profile's own section and entry give the value.
    if (CString(lpszSection) == "数据读取路径" && CString(lpszEntry) == "当前缺省资讯数据路径")
        return g_entry;
    return "wrong";
}
// The last byte looks like a separator but is the trail byte of a two-byte character.
CString TrailEntry(LPCSTR, LPCSTR, LPCSTR) { return "a\x81\\"; }

TEST_F(DataPathTest, InformationPathComesFromTheApplicationProfile)
{
    // No application object: empty, and nothing is kept.
    EXPECT_TRUE(GetDataPath(11).IsEmpty());

    SetAppProfileReader(&NoEntry);
    // NoEntry hands back the default it was given, so "vond" comes from GetDataPath itself.
    EXPECT_EQ(std::string(GetDataPath(11)), Folder() + "InfoData" + Sep() + "vond" + Sep());

    SetAppProfileReader(&OwnEntry);
    const std::string news = std::string("news") + kPathSep;
    g_entry = news.c_str();
    // The entry already ends in a separator and gets no second one. Seeing it at all requires that
    // the path read under the previous reader does not survive the installing of a new one.
    EXPECT_EQ(std::string(GetDataPath(11)), Folder() + "InfoData" + Sep() + news);
    // Kept until unload: a changed entry is not read again.
    g_entry = "other";
    // 0x10B has the low byte 11, so it asks for the same kept path.
    EXPECT_EQ(std::string(GetDataPath(0x10B)), Folder() + "InfoData" + Sep() + news);
    // The information path makes no folder.
    EXPECT_FALSE(PathExists((Folder() + "InfoData").c_str()));
}

TEST_F(DataPathTest, InformationPathEndingInATrailByteGetsItsSeparator)
{
    SetAppProfileReader(&TrailEntry);
    EXPECT_EQ(std::string(GetDataPath(11)), Folder() + "InfoData" + Sep() + "a\x81\\" + Sep());
}

}  // namespace
