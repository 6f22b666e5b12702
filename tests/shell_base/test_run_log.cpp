// The run log: its line form, the emptying at 10 MB, failure reports and
// writers on two threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "ModuleFolderFixture.h"
#include "framework/core/Exceptions.h"
#include "shell/base/RunLog.h"

namespace {

using RunLogTest = ModuleFolderTest;

// "YYYY-MM-DD hh:mm:ss<TAB>" at the start of s.
bool StartsWithTimeStamp(const std::string& s)
{
    // Each 'd' stands for one digit and every other character must match as it is. Date and time
    // take 19 characters and the tab makes 20, the prefix length used throughout these tests. Only
    // the form is checked, so a month of 99 would pass.
    const char* form = "dddd-dd-dd dd:dd:dd\t";
    if (s.size() < 20)
        return false;
    for (int i = 0; i < 20; ++i) {
        const bool ok = form[i] == 'd' ? (s[i] >= '0' && s[i] <= '9') : s[i] == form[i];
        if (!ok)
            return false;
    }
    return true;
}

// The folder has to end in a path separator, because "Setting" is appended to it directly.
std::string LogFile(const std::string& folder) { return folder + "Setting" + kPathSep + "runlog.dat"; }

TEST_F(RunLogTest, LineIsLocalTimeTabTextAndCrLfInCodePage936)
{
    WriteRunLog(FormatFailureReport(kLogModuleManager, "DlgFormulaMan.cpp", 120, "MemoryException"));
    EXPECT_EQ(std::string(GetRunLogPath()), LogFile(Folder()));
    const std::string bytes = ReadAll(LogFile(Folder()));
    // Checked first because substr throws when its start lies beyond the end of the string.
    ASSERT_GT(bytes.size(), 20u);
    EXPECT_TRUE(StartsWithTimeStamp(bytes)) << bytes.substr(0, 20);
    // 模块：  文件：  行：  描述： as code page 936 bytes.
    const std::string text =
        "\xC4\xA3\xBF\xE9\xA3\xBAVeltrane  \xCE\xC4\xBC\xFE\xA3\xBA"
        "DlgFormulaMan.cpp \xD0\xD0\xA3\xBA"
        "120 \r\n\t\t\t\xC3\xE8\xCA\xF6\xA3\xBAMemoryException\r\n";
    // A failure report contains a CR LF of its own before the tabbed description, so one call can
    // write two lines under a single time stamp.
    EXPECT_EQ(bytes.substr(20), text);
}

TEST_F(RunLogTest, LinesAreAppended)
{
    WriteRunLog("first");
    WriteRunLog("second");
    const std::string bytes = ReadAll(LogFile(Folder()));
    // Two stamps of 20 bytes, 5 for "first", 6 for "second" and two CR LF pairs make 55. The
    // second stamp starts at 20 + 5 + 2 = 27, so its text starts at 47.
    ASSERT_EQ(bytes.size(), 2 * 20 + 5 + 6 + 4u);
    EXPECT_EQ(bytes.substr(20, 7), "first\r\n");
    EXPECT_EQ(bytes.substr(47), "second\r\n");
}

TEST_F(RunLogTest, ALogAboveTenMegabytesIsEmptiedFirst)
{
    const std::string path = LogFile(Folder());
    GetRunLogPath();  // makes the Setting folder
    const long long line = 20 + 1 + 2;  // time, "x", CR LF

    // 0xA00000 is 10 * 1024 * 1024 bytes. The size is judged before the new line is added, so a
    // log exactly at the limit is kept and ends up 23 bytes above it.
    WriteAll(path, std::string(0xA00000, 'a'));
    WriteRunLog("x");
    EXPECT_EQ(FileSize(path), 0xA00000 + line) << "exactly 10 MB is kept";

    WriteAll(path, std::string(0xA00001, 'a'));
    WriteRunLog("x");
    EXPECT_EQ(FileSize(path), line) << "one byte more is emptied";
    EXPECT_EQ(ReadAll(path).substr(20), "x\r\n");
}

TEST_F(RunLogTest, WritersOnTwoThreadsKeepEveryLineWhole)
{
    // The lambda uses this without capturing it, which works only while it is a const int set from
    // a constant.
    const int kLines = 200;
    auto writer = [](const char* text) {
        for (int i = 0; i < kLines; ++i)
            WriteRunLog(text);
    };
    std::thread a(writer, "worker-a");
    std::thread b(writer, "worker-b");
    // Both writers must be finished before the file is read, or the count at the end would depend
    // on timing.
    a.join();
    b.join();
    const std::string bytes = ReadAll(LogFile(Folder()));
    int count = 0;
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t end = bytes.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        // Each slice from one CR LF to the next must be a single stamp with one complete text. Two
        // writes running into each other would break that form.
        const std::string one = bytes.substr(pos, end + 2 - pos);
        ASSERT_TRUE(StartsWithTimeStamp(one) &&
                    (one.substr(20) == "worker-a\r\n" || one.substr(20) == "worker-b\r\n"))
            << one;
        pos = end + 2;
        ++count;
    }
    // Catches lines lost as a whole, for example by one thread writing over the other's, which the
    // check of each line would not notice.
    EXPECT_EQ(count, 2 * kLines);
}

TEST_F(RunLogTest, ALogThatCannotBeOpenedIsSkipped)
{
    // A folder where the file should be.
    GetRunLogPath();
    // create_directory makes only the last level of a path, so the Setting folder has to exist by
    // now. A directory under the log's name then makes opening the file fail.
    std::filesystem::create_directory(LogFile(Folder()));
    WriteRunLog("lost");  // neither throws nor reports
    EXPECT_TRUE(std::filesystem::is_directory(LogFile(Folder())));
}

TEST(RunLogReport, DescriptionsOfFailures)
{
    EXPECT_EQ(std::string(DescribeFileFailure("a.dat", 2, 3)), "File:a.dat, cause:2, Oserror:3");
    // The enumerator fileNotFound has the value 2 and appears as the cause, while the second
    // argument appears as Oserror.
    CFileException file(CFileException::fileNotFound, 2, "b.dat");
    EXPECT_EQ(std::string(DescribeException(&file, "ctx ")), "File:b.dat, cause:2, Oserror:2");
    CMemoryException memory;
    EXPECT_EQ(std::string(DescribeException(&memory, "ctx ")), "MemoryException");
    CNotSupportedException other;
    // rfind with position 0 tests for a prefix, so the text after it is left open. Only this kind
    // of exception shows the caller's context; the file and memory descriptions above leave it
    // out.
    EXPECT_EQ(std::string(DescribeException(&other, "ctx ")).rfind("ctx other Exception: ", 0), 0u);
    EXPECT_EQ(std::string(FormatFailureReport(kLogModuleDataSource, "ZRDataSource.cpp", 7, "d")),
              "模块：Orvantis  文件：ZRDataSource.cpp 行：7 \r\n\t\t\t描述：d");
}

}  // namespace
