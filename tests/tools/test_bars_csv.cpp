// The calculator's bar files: parsing, the bar records they become, and
// whole --bars commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "builtins/DataSource.h"
#include "formula/Allocators.h"
#include "tests/core/TempFile.h"
#include "tools/formula-calc/BarsCsv.h"
#include "tools/formula-calc/CalcText.h"
#include "tools/formula-calc/CalcTool.h"

using namespace formula_calc;

namespace {

// A series is read as pointer plus count, and a null pointer ends the loop at once, so a type the
// source does not hold gives an empty vector and a failed comparison instead of a crash.
std::vector<std::string> ValuesOf(const CZRDataSource& source, int type)
{
    std::vector<std::string> v;
    const SeriesValue* p = source.GetSeries(type);
    for (int i = 0; p && i < source.GetSeriesCount(type); ++i)
        v.push_back(FormatValue(p[i].value));
    return v;
}

using Texts = std::vector<std::string>;

TEST(BarsCsvTest, ValuesComeBackFromTheDataSourceExactlyAsWritten)
{
    // The literal is split after the byte-order mark because a hex escape would run on into the d
    // and a of date. The text mixes CRLF and LF ends, a blank line, spaces around 0.001 and an
    // empty last field, all of which the parser must accept.
    const std::string csv =
        "\xEF\xBB\xBF" "date,open,high,low,close,amount,volume,net\r\n"
        "20240102,10.5,10.99,10.01,10.25,123456.78,1500,1.234\r\n"
        "\r\n"
        "20240103, 0.001 ,11,9.999,1234567.891,7,0,\n";
    BarsTable table;
    std::string error;
    ASSERT_TRUE(ParseBarsCsv(csv, false, table, error)) << error;
    ASSERT_EQ(table.bars.size(), 2u);
    EXPECT_EQ(table.amountDivisor, 100.0);
    CZRDataSource source(nullptr, kSourceDayBars);
    source.SetBars(table.bars.data(), 2, 1.0, table.amountDivisor, 0, kCsvPriceUnit, 0);
    EXPECT_EQ(ValuesOf(source, kSeriesOpen), (Texts{"10.5", "0.001"}));
    EXPECT_EQ(ValuesOf(source, kSeriesHigh), (Texts{"10.99", "11"}));
    EXPECT_EQ(ValuesOf(source, kSeriesLow), (Texts{"10.01", "9.999"}));
    EXPECT_EQ(ValuesOf(source, kSeriesClose), (Texts{"10.25", "1234567.891"}));
    EXPECT_EQ(ValuesOf(source, kSeriesAmount), (Texts{"123456.78", "7"}));
    EXPECT_EQ(ValuesOf(source, kSeriesVolume), (Texts{"1500", "0"}));
    EXPECT_EQ(ValuesOf(source, kSeriesDate), (Texts{"20240102", "20240103"}));
    // An empty net field comes back as no value, printed as a dash, while the 0 in the volume
    // column stays a real zero.
    EXPECT_EQ(ValuesOf(source, kSeriesNetValue), (Texts{"1.234", "-"}));
}

TEST(BarsCsvTest, ColumnsMayComeInAnyOrderAndIntradayDatesKeepTheirZero)
{
    BarsTable table;
    std::string error;
    ASSERT_TRUE(ParseBarsCsv("Volume,Close,Date,Open,High,Low,Amount\n5,1,01020931,1,1,1,1\n6,2,01020932,2,2,2,2\n",
                             true, table, error))
        << error;
    ASSERT_EQ(table.bars.size(), 2u);
    // The date is kept as an integer, so 01020931 loses its leading zero here; the minute flag of
    // FormatBarDate brings it back to eight digits.
    EXPECT_EQ(table.bars[0].date, 1020931);
    EXPECT_EQ(table.bars[1].volume, 6u);
    // Prices are stored in thousandths, so the close of 2 becomes 2000.
    EXPECT_EQ(table.bars[1].close, 2000);
    EXPECT_EQ(FormatBarDate(table.bars[0].date, true), "01020931");
    EXPECT_EQ(FormatBarDate(20240102, false), "20240102");
}

TEST(BarsCsvTest, BadFilesAreRefusedWithTheLineAndTheReason)
{
    const std::string head = "date,open,high,low,close,amount,volume\n";
    // Each message needs to give only the start of the error. Prices have room for three decimals,
    // so 1.2345 is refused, and 2147483.647 would be 2147483647 thousandths, which is refused
    // although a signed 32-bit integer can hold it. In 01021261 the minute is 61, and in 20241302
    // the month is 13.
    struct Case {
        std::string csv;
        bool minute;
        std::string message;
    } cases[] = {
        {"", false, "the file is empty"},
        {"date,open,high,low,close,amount\n", false, "line 1: the column \"volume\" is missing"},
        {"date,open,high,low,close,amount,volume,price\n", false, "line 1: unknown column \"price\""},
        {"date,date,open,high,low,close,amount,volume\n", false, "line 1: column given twice"},
        {head + "20240102,1,1,1,1,1\n", false, "line 2: 6 fields where the header has 7"},
        {head + "2024012,1,1,1,1,1,1\n", false, "line 2: date \"2024012\" is no YYYYMMDD date"},
        {head + "20241302,1,1,1,1,1,1\n", false, "line 2: date \"20241302\""},
        {head + "01021261,1,1,1,1,1,1\n", true, "line 2: date \"01021261\" is no MMDDhhmm date"},
        {head + "20240103,1,1,1,1,1,1\n20240102,1,1,1,1,1,1\n", false, "line 3: date 20240102 does not come after"},
        {head + "20240102,1.2345,1,1,1,1,1\n", false, "line 2: open: \"1.2345\" is no decimal"},
        {head + "20240102,x,1,1,1,1,1\n", false, "line 2: open: \"x\" is no decimal"},
        {head + "20240102,1,1,1,2147483.647,1,1\n", false, "line 2: close: \"2147483.647\" is too large"},
        {head + "20240102,1,1,1,1,1,1.5\n", false, "line 2: volume \"1.5\" is no whole number"},
        {head + "20240102,1,1,1,1,1,2147483647\n", false, "line 2: volume \"2147483647\""},
        {head + "20240102,1,1,1,1,30000000000,1\n", false, "line 2: amount: \"30000000000\" is too large"},
    };
    for (const Case& c : cases) {
        BarsTable table;
        std::string error;
        EXPECT_FALSE(ParseBarsCsv(c.csv, c.minute, table, error)) << c.csv;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

class BarsCommandTest : public ::testing::Test {
protected:
    // Binary mode keeps the line ends as given. A failed assertion leaves only this helper, and
    // the calling test goes on.
    void Write(const std::string& bytes)
    {
        FILE* f = std::fopen(m_file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    TempFile m_file{"bars.csv"};
};

TEST_F(BarsCommandTest, OneLinePerBarWithItsDateAndEveryOutputLine)
{
    Write("date,open,high,low,close,amount,volume\n20240102,1,1,1,1,1,1\n20240103,2,2,2,2,2,2\n");
    std::string out, err;
    // K is assigned with := and gets no column, yet X can use it: 2*3 is 6 and 6+1 is 7, repeated
    // for each bar since nothing here reads a series.
    EXPECT_EQ(RunCalculator({"--bars", m_file.path(), "K:=2; X: K*3; Y: X+1;"}, out, err), 0) << err;
    EXPECT_EQ(out, "date\tX\tY\n20240102\t6\t7\n20240103\t6\t7\n");
    out.clear();
    // The line is found whatever the case of its name, and the header shows the spelling of the
    // formula, Y.
    EXPECT_EQ(RunCalculator({"--bars", m_file.path(), "--line", "y", "X: 1; Y: 2;"}, out, err), 0) << err;
    EXPECT_EQ(out, "date\tY\n20240102\t2\n20240103\t2\n");
}

TEST_F(BarsCommandTest, IntradayDatesAndBadFiles)
{
    Write("date,open,high,low,close,amount,volume\n01020931,1,1,1,1,1,1\n");
    std::string out, err;
    EXPECT_EQ(RunCalculator({"--bars", m_file.path(), "--minute", "X: 1;"}, out, err), 0) << err;
    EXPECT_EQ(out, "date\tX\n01020931\t1\n");
    out.clear();
    // The same file without --minute: as YYYYMMDD the digits end in month 09 and day 31, which
    // does not exist, so the command stops with status 2 and no output.
    EXPECT_EQ(RunCalculator({"--bars", m_file.path(), "X: 1;"}, out, err), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "formula-calc: " + m_file.path() + ": line 2: date \"01020931\" is no YYYYMMDD date\n");
}

TEST(SampleBarsTest, TheShippedSampleHasAFewHundredDays)
{
    std::string out, err;
    const std::string sample = std::string(FM_SAMPLE_DIR) + "/daily.csv";
    ASSERT_EQ(RunCalculator({"--bars", sample, "X: 1;"}, out, err), 0) << err;
    const size_t lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
    // The count includes the header, so 201 lines mean at least 200 bars.
    EXPECT_GE(lines, 201u);
    EXPECT_EQ(out.rfind("date\tX\n2023", 0), 0u);
}

}  // namespace
