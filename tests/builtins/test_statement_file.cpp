/*
 * Checks how a code is turned into a file path and how that file's records reach a record array.
 * Tests that need a file write one below the fixture's folder, then call ReadStatementFile and
 * inspect the array. Where a refused read must empty the array, it is filled beforehand.
 */
#include <gtest/gtest.h>

#include "builtins/StatementFile.h"
#include "tests/builtins/StatementFixture.h"
#include "tests/shell_base/ModuleFolderFixture.h"

namespace {

class StatementFileTest : public ModuleFolderTest {
protected:
    std::string FileOf(const char* code) { return Folder() + "FinancialData" + kPathSep + code + ".dat"; }
    void Write(const char* code, const std::string& bytes)
    {
        // An existing directory is no error here, so one test can write several files.
        std::filesystem::create_directory(Folder() + "FinancialData");
        WriteAll(FileOf(code), bytes);
    }
    CScopedRecordArray m_array;
};

TEST_F(StatementFileTest, LoadsWholeRecordsSortedByDate)
{
    Write("600000", StatementBytes({MakeStatement("600000", 20230331, 3), MakeStatement("600000", 20210331, 1),
                                    MakeStatement("600000", 20220331, 2)}));
    ASSERT_TRUE(ReadStatementFile("600000", &m_array));
    EXPECT_EQ(DatesOf(m_array), (std::vector<int32_t>{20210331, 20220331, 20230331}));
    // The value 3 was written with the first record and now sits last: sorting moves whole
    // records, not just dates.
    EXPECT_EQ(ItemOf(m_array, 2, 0), 3.0f);
}

TEST_F(StatementFileTest, LengthsThatAreNoPositiveMultipleOf486AreRefusedAndLeaveNoRecords)
{
    const std::string one = StatementBytes({MakeStatement("600000", 20230331)});
    // One byte short, one byte over, and empty: zero records count as a failure too.
    for (const std::string& bytes : {one.substr(0, 485), one + "x", std::string()}) {
        FillArray(m_array, {MakeStatement("600000", 20200331)});
        Write("600000", bytes);
        EXPECT_FALSE(ReadStatementFile("600000", &m_array)) << bytes.size();
        EXPECT_EQ(m_array.GetCount(), 0) << bytes.size();
        EXPECT_EQ(m_array.data, nullptr);
    }
}

TEST_F(StatementFileTest, CodesBeginning003ReadTheFileOf600)
{
    // No file is written for 003123, so this date can only come from 600123.dat; 000003 has 003 at
    // its end and keeps its own file.
    Write("600123", StatementBytes({MakeStatement("600123", 20230331, 6)}));
    Write("000003", StatementBytes({MakeStatement("000003", 20230630, 3)}));
    ASSERT_TRUE(ReadStatementFile("003123", &m_array));
    EXPECT_EQ(DateOf(m_array, 0), 20230331);
    ASSERT_TRUE(ReadStatementFile("000003", &m_array));
    EXPECT_EQ(DateOf(m_array, 0), 20230630);
}

TEST_F(StatementFileTest, AMissingFileGivesNothingAndTheFolderExistsAfterwards)
{
    EXPECT_FALSE(ReadStatementFile("600000", &m_array));
    EXPECT_TRUE(std::filesystem::is_directory(Folder() + "FinancialData"));
    EXPECT_EQ(FileSize(Folder() + "Setting" + kPathSep + "runlog.dat"), -1);
    EXPECT_EQ(std::string(MakeStatementPath("600000")), FileOf("600000"));
    EXPECT_EQ(std::string(MakeStatementPath(nullptr)), Folder() + "FinancialData" + kPathSep);
}

TEST_F(StatementFileTest, CodesThatAreNoPlainSixCharactersNameNoFile)
{
    // A file just outside the folder that a crafted code would reach.
    WriteAll(Folder() + "secret.dat", StatementBytes({MakeStatement("600000", 20230331)}));
    // The last two codes are exactly six characters long, so a length check alone would accept
    // them.
    for (const char* code : {"../secret", "..\\secret", "60000", "6000000", "/etc/x", "60:000"}) {
        FillArray(m_array, {MakeStatement("600000", 20200331)});
        EXPECT_FALSE(ReadStatementFile(code, &m_array)) << code;
        EXPECT_EQ(m_array.GetCount(), 0);
        EXPECT_TRUE(MakeStatementPath(code).IsEmpty()) << code;
    }
    // A null code or array changes nothing.
    FillArray(m_array, {MakeStatement("600000", 20200331)});
    // Unlike the malformed codes above, a null code leaves the old record in place.
    EXPECT_FALSE(ReadStatementFile(nullptr, &m_array));
    EXPECT_EQ(m_array.GetCount(), 1);
    EXPECT_FALSE(ReadStatementFile("600000", nullptr));
}

}  // namespace
