/*
 * Pins down how ReadBlockFile turns a block file into a list of stock codes, and which names and
 * files it answers with 0. The fixture writes files as raw bytes into a Block folder below the
 * module folder, reads them by name and compares the codes collected in m_codes. A current file is
 * an int32 mark of 888 followed by 8-byte entries; an older one is a 4-byte header followed by
 * 12-byte entries whose market is unknown. Some tests also read the file back, because reading an
 * old file may rewrite it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "builtins/BlockFile.h"
#include "tests/shell_base/ModuleFolderFixture.h"

namespace {

std::string Entry(uint16_t market, const char* code)
{
    std::string e(8, '\0');
    std::memcpy(&e[0], &market, 2);
    std::memcpy(&e[2], code, 6);
    return e;
}

std::string Int32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// An entry of the older format: bytes 2 to 7 hold the code.
std::string OldEntry(const char* code)
{
    // The filler is the letter Z, so a code taken from a wrong offset would show up in the list.
    std::string e(12, '\x5A');
    std::memcpy(&e[2], code, 6);
    return e;
}
// The length is given because the second byte is zero and would end the literal early.
std::string OldHeader() { return std::string("\xA5\x00\x11\x22", 4); }

class BlockFileTest : public ModuleFolderTest {
protected:
    std::string FileOf(const std::string& name) { return Folder() + "Block" + kPathSep + name + ".blk"; }
    void Write(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directory(Folder() + "Block");
        WriteAll(FileOf(name), bytes);
    }
    int List(const char* name)
    {
        // The list is emptied first so that Codes() shows this read alone; a test that must see
        // the list left as it was calls ReadBlockFile itself.
        m_codes.RemoveAll();
        return ReadBlockFile(&m_records, name, FALSE, nullptr, &m_names, &m_codes);
    }
    std::vector<std::string> Codes() const
    {
        std::vector<std::string> codes;
        for (INT_PTR i = 0; i < m_codes.GetSize(); ++i)
            codes.emplace_back(m_codes[i].GetString());
        return codes;
    }
    CPtrArray m_records;
    CStringArray m_names;
    CStringArray m_codes;
};

using CodeList = std::vector<std::string>;

TEST_F(BlockFileTest, ListsTheCodesOfTheEntriesInFileOrder)
{
    Write("mine", Int32(888) + Entry(0x1101, "600000") + Entry(0x1201, "000001") + "\x01\x02\x03");
    EXPECT_EQ(List("mine"), 2);
    EXPECT_EQ(Codes(), (CodeList{"600000", "000001"}));
    // The module's lookup knows no stocks: no records and no names.
    EXPECT_EQ(m_records.GetSize(), 0);
    EXPECT_EQ(m_names.GetSize(), 0);
    // Blanks around the name read the same file.
    EXPECT_EQ(List("  mine \t"), 2);
}

TEST_F(BlockFileTest, EntryCountIsTheWholeEntriesAfterTheMark)
{
    Write("four", Int32(888));
    EXPECT_EQ(List("four"), 0);
    // 4 + 7 = 11 bytes: the entry is one byte short, and 7 / 8 gives no whole entry.
    Write("eleven", Int32(888) + Entry(0x1101, "600000").substr(0, 7));
    EXPECT_EQ(List("eleven"), 0);
    Write("twelve", Int32(888) + Entry(0x1101, "600000"));
    EXPECT_EQ(List("twelve"), 1);
}

TEST_F(BlockFileTest, TestModeComparesAllEightBytes)
{
    Write("b", Int32(888) + Entry(0x1101, "600000") + Entry(0x1101, "600001") + Entry(0x1201, "000002"));
    const StockCode third = {0x1201, {'0', '0', '0', '0', '0', '2'}};
    // This code is in the file, but under market 0x1201, so comparing the code alone would wrongly
    // match.
    const StockCode otherMarket = {0x1101, {'0', '0', '0', '0', '0', '2'}};
    EXPECT_EQ(ReadBlockFile(nullptr, "b", TRUE, &third, nullptr, nullptr), 1);
    EXPECT_EQ(ReadBlockFile(nullptr, "b", TRUE, &otherMarket, nullptr, nullptr), 0);
    EXPECT_EQ(ReadBlockFile(nullptr, "b", TRUE, nullptr, nullptr, nullptr), 0);
}

TEST_F(BlockFileTest, OtherMarksAndMissingFilesGiveNothingAndTouchNothing)
{
    const std::string bytes = Int32(887) + Entry(0x1101, "600000");
    Write("bad", bytes);
    m_codes.Add("kept");
    EXPECT_EQ(ReadBlockFile(&m_records, "bad", FALSE, nullptr, &m_names, &m_codes), 0);
    EXPECT_EQ(m_codes.GetSize(), 1);
    EXPECT_EQ(ReadAll(FileOf("bad")), bytes);
    Write("empty", "");
    EXPECT_EQ(List("empty"), 0);
    EXPECT_EQ(List("missing"), 0);
    EXPECT_EQ(List(""), 0);
    EXPECT_EQ(List("   "), 0);
    EXPECT_EQ(ReadBlockFile(nullptr, nullptr, FALSE, nullptr, nullptr, nullptr), 0);
}

TEST_F(BlockFileTest, NamesThatWouldLeaveTheFolderAreRefused)
{
    // A block file just outside the Block folder.
    WriteAll(Folder() + "outside.blk", Int32(888) + Entry(0x1101, "600000"));
    // The folder must exist so that a path through Block/.. can reach outside.blk; otherwise 0
    // could simply mean that no file was found.
    std::filesystem::create_directory(Folder() + "Block");
    for (const char* name : {"../outside", "..\\outside", "/outside", "C:outside", ".hidden", "a..b", "tab\there",
                             "x/y", "\x7F"})
        EXPECT_EQ(List(name), 0) << name;
    EXPECT_FALSE(IsSafeBlockName(""));
    // The trail byte of a two-byte character may be 0x5C or 0x7C: such a
    // name is a plain name.
    const std::string chinese = "\xB0\x5C\xC6\xEA";  // two characters, the first ending in 0x5C
    // 0x5C alone is a backslash, so the check has to step over two-byte characters instead of
    // testing single bytes.
    EXPECT_TRUE(IsSafeBlockName(chinese.c_str()));
    Write(chinese, Int32(888) + Entry(0x1101, "600000"));
    EXPECT_EQ(List(chinese.c_str()), 1);
    EXPECT_TRUE(IsSafeBlockName("条件选股"));
}

TEST_F(BlockFileTest, AnOldFileIsReadButNotRewrittenWhileItsMarketsAreUnknown)
{
    // 4 + 2 * 12 + 1 = 29 bytes: two whole entries, and the odd byte is ignored.
    const std::string bytes = OldHeader() + OldEntry("600000") + OldEntry("000001") + "\x01";
    Write("old", bytes);
    EXPECT_EQ(List("old"), 2);
    EXPECT_EQ(Codes(), (CodeList{"600000", "000001"}));
    // No entry may be written as another stock: the file stays as it is.
    EXPECT_EQ(ReadAll(FileOf("old")), bytes);
    EXPECT_FALSE(std::filesystem::exists(FileOf("old") + ".tmp"));
    // Without a known market word an entry matches its code in any market.
    const StockCode key = {0x1201, {'0', '0', '0', '0', '0', '1'}};
    EXPECT_EQ(ReadBlockFile(nullptr, "old", TRUE, &key, nullptr, nullptr), 1);
    const StockCode other = {0x1201, {'0', '0', '0', '0', '0', '2'}};
    EXPECT_EQ(ReadBlockFile(nullptr, "old", TRUE, &other, nullptr, nullptr), 0);
}

TEST_F(BlockFileTest, AnOldFileWithoutEntriesIsConvertedInPlace)
{
    // No whole 12-byte entry follows the header, so no market is needed and the file can become a
    // bare 888 mark; the two odd bytes are dropped.
    Write("oldempty", OldHeader() + "\x01\x02");
    EXPECT_EQ(List("oldempty"), 0);
    EXPECT_EQ(ReadAll(FileOf("oldempty")), Int32(888));
    EXPECT_FALSE(std::filesystem::exists(FileOf("oldempty") + ".tmp"));
    EXPECT_EQ(List("oldempty"), 0);
}

TEST_F(BlockFileTest, AReadOnlyBlockFileIsListed)
{
    Write("ro", Int32(888) + Entry(0x1101, "600000"));
    std::filesystem::permissions(FileOf("ro"), std::filesystem::perms::owner_read | std::filesystem::perms::group_read,
                                 std::filesystem::perm_options::replace);
    EXPECT_EQ(List("ro"), 1);
    // Write access is given back so that a read-only file does not hold up removing the folder
    // later.
    std::filesystem::permissions(FileOf("ro"), std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
}

}  // namespace
