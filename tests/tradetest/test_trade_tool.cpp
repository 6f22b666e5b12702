// The trade-test tool's whole output on small bar files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/core/TempFile.h"
#include "tools/trade-test/TradeTool.h"

#ifdef _WIN32
#include <direct.h>
// _mkdir takes the path alone; Windows has no mode argument here.
#define FM_MKDIR(p) _mkdir(p)
#else
#define FM_MKDIR(p) mkdir(p, 0755)
#endif

namespace {

// UTF-8 bytes of a u8 literal (narrow literals of this file are code page 936).
std::string U8(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }

// Weekday bars from 2023-01-02 + offset days: close = base + ((j * step) mod 13 - 6) * 0.05 + j * 0.01,
// high and low 0.10 around it.
std::string Bars(int n, int offsetDays, double base, int step)
{
    // February has 28 days, which is right for 2023. A series running past February 2024 would
    // need the leap day.
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = 2023, m = 1, d = 2, weekday = 0;  // a Monday
    // Moves the date and the weekday on together, so both stay in step over month and year ends.
    auto next = [&] {
        weekday = (weekday + 1) % 7;
        if (++d > days[m - 1]) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    };
    // The offset counts calendar days, weekends included: 7 starts one week later, again on a
    // Monday.
    for (int i = 0; i < offsetDays; ++i)
        next();
    std::string csv = "date,open,high,low,close,amount,volume\n";
    char line[128];
    // The step to the next day stands in the loop header so that it also runs on continue. The bar
    // index grows only when a line is written, so n counts weekdays and not calendar days.
    for (int j = 0; j < n; next()) {
        if (weekday >= 5)
            continue;
        // Bar 0 with base 10 is 10 - 0.30 = 9.70. Bar 10 with step 5 has 50 mod 13 = 11, so it is
        // 10 + 0.25 + 0.10 = 10.35. These are the first buy and sell prices in kSingle.
        const double c = base + ((j * step) % 13 - 6) * 0.05 + j * 0.01;
        // The open equals the close. Amount and volume grow by one per bar, so no two bars of a
        // series are the same.
        std::snprintf(line, sizeof line, "%04d%02d%02d,%.2f,%.2f,%.2f,%.2f,%d,%d\n", y, m, d, c, c + 0.1, c - 0.1, c,
                      1000000 + j, 10000 + j);
        csv += line;
        ++j;
    }
    return csv;
}

// Gives each test its own folder of bar files and runs the tool in-process, so status, output and
// error text can be compared directly.
class TradeTool : public ::testing::Test {
protected:
    // Supplies only the name; SetUp makes a folder of it.
    TempFile dir{"bars"};
    // Full paths of the files written, for TearDown to remove.
    std::vector<std::string> files;

    void SetUp() override
    {
        ASSERT_EQ(FM_MKDIR(dir.c_str()), 0);
        Write("600001.csv", Bars(30, 0, 10.0, 5));
        // Starts a week later with five bars fewer, so both stocks end on 2023-02-10.
        Write("000002.csv", Bars(25, 7, 20.0, 3));
        // Sound bars under a name that is no stock code, for the test of that error.
        Write("bad-name.csv", Bars(5, 0, 10.0, 5));
    }
    // The files go first, because a folder that still holds files cannot be removed.
    void TearDown() override
    {
        for (const std::string& f : files)
            std::remove(f.c_str());
    }
    std::string Path(const std::string& name) const { return dir.path() + FM_TEST_SEP + name; }
    // The path is recorded before writing, so a partly written file is removed too. The temporary
    // stream closes at the end of its statement, and the tool can read the file at once.
    void Write(const std::string& name, const std::string& bytes)
    {
        files.push_back(Path(name));
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    // Arguments ending in .csv are taken as names in the test folder and get its path; formulas,
    // options and other files pass unchanged. The arguments are a copy, so a caller can use its
    // list again.
    int Run(std::vector<std::string> args, std::string& out, std::string& err)
    {
        for (std::string& a : args)
            if (a.size() > 4 && a.compare(a.size() - 4, 4, ".csv") == 0)
                a = Path(a);
        return trade_test::RunTradeTest(args, out, err);
    }
    // Returns the whole lines, newline included, that start with the prefix. End the prefix with a
    // tab to match a full field: "summary\ttrades" would also pick up trades_per_year.
    static std::string Lines(const std::string& text, const std::string& prefix)
    {
        std::string kept;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            // A last line without a newline runs to the end of the text.
            end = end == std::string::npos ? text.size() : end + 1;
            if (text.compare(at, prefix.size(), prefix) == 0)
                kept += text.substr(at, end - at);
            at = end;
        }
        return kept;
    }
};

// Worked from a capital of 100000 and a fee of 0.0035 on each side. At 9.70 the buy of 10200 costs
// 98940 + 346.29 = 99286.29; another 100 shares would exceed the capital. The sale at 10.35 brings
// 105570 - 369.495, a gain of 5914.215. Code 100 marks a buy, 1 the close at the target period and
// 8 the forced close on the last bar. The net profit is the sum of the three trades.
const char* const kSingle = R"(trade	600001	20230102	100	9.7000	10200	0.0000	10
trade	600001	20230116	1	10.3500	10200	5914.2150	10
trade	600001	20230117	100	9.9600	10500	0.0000	10
trade	600001	20230131	1	9.9600	10500	-732.0600	10
trade	600001	20230201	100	10.2200	10200	0.0000	7
trade	600001	20230210	8	10.0900	10200	-2051.0670	9
stock	600001	103131.0880	0	30	30
summary	stocks	1
summary	net_profit	3131.0880
summary	net_profit_rate	2.9835
summary	total_gain	5914.2150
summary	total_loss	-2783.1270
summary	trades	3
summary	win_rate	33.3333
summary	trades_per_year	25.0000
summary	wins	1
summary	losses	2
summary	largest_gain	5914.2150
summary	largest_loss	-2051.0670
summary	most_wins_in_a_row	1
summary	most_losses_in_a_row	2
summary	mean_holding	9.6667
summary	mean_holding_of_wins	10.0000
summary	mean_holding_of_losses	9.5000
summary	largest_floating_gain	7650.0000
summary	largest_floating_loss	-3672.0000
summary	total_investment	100000.0000
summary	effective_investment	104946.0300
summary	annual_return	24.8627
summary	annual_effective_return	24.8627
summary	buy_and_hold_return	4.0206
summary	buy_and_hold_annual_return	33.5052
summary	turnover	620832.0000
summary	fees	2172.9120
summary	start_date	20230102
summary	end_date	20230210
summary	bars_tested	30
summary	mean_position	102.5880
summary	largest_position	104.5800
summary	mean_holding_size	10300.0000
summary	largest_holding_size	10500.0000
summary	signal_success_rate	0.0000
summary	signals	30.0000
summary	5_bar_win_rate	6.6667
summary	10_bar_win_rate	10.0000
summary	20_bar_win_rate	10.0000
summary	target_period_win_rate	10.0000
)";

// The line X is 6 on every bar and is compared with 5, so all 30 bars give a signal. Yearly
// figures scale by 250 / 30: 3 trades become 25 a year, and 2.9835 percent becomes 24.8627.
TEST_F(TradeTool, ASingleStockTestPrintsItsWholeResult)
{
    std::string out, err;
    ASSERT_EQ(Run({"--bars", "600001.csv", "X: 6;", "--v1", "5", "--target", "10"}, out, err), 0) << err;
    // Compares the complete output, so a new, renamed or moved line fails here first. The header
    // needs U8 because the tool prints UTF-8.
    EXPECT_EQ(out, U8(u8"result\t0\t无参数\n") + kSingle);
    EXPECT_EQ(err, "");
}

// The 5100 shares cost 49643.145 with the fee, just under half of the capital. Sold at 10.09 they
// bring 51278.8935, so the gain is 1635.7485 and the final cash 101635.7485.
TEST_F(TradeTool, TheWholeMarketEndsWithItsCash)
{
    std::string out, err;
    ASSERT_EQ(Run({"--bars", "600001.csv", "--bars", "000002.csv", "X: 6;", "--v1", "5", "--target", "10",
                   "--whole-market", "--max-held", "1"},
                  out, err),
              0)
        << err;
    // The held stock's buy signal on every bar outweighs its sale: it is
    // held to the end, and the other may not be bought.
    EXPECT_EQ(Lines(out, "trade") + Lines(out, "stock") + Lines(out, "cash"),
              "trade\t600001\t20230102\t100\t9.7000\t5100\t0.0000\t29\n"
              "trade\t600001\t20230210\t8\t10.0900\t5100\t1635.7485\t29\n"
              "stock\t600001\t101635.7485\t0\t30\t30\n"
              "stock\t000002\t100000.0000\t0\t25\t25\n"
              "cash\t101635.7485\n");
    // The last 17 characters are exactly the cash line, which shows that nothing follows it.
    EXPECT_EQ(out.substr(out.size() - 17), "cash\t101635.7485\n");
    // Counts the stocks tested, including the one that was not bought.
    EXPECT_EQ(Lines(out, "summary\tstocks"), "summary\tstocks\t2\n");
}

// A parameter is given as value, minimum, maximum and step; --opt picks it, with an optional range
// of its own. N:4:8:2 gives 4, 6 and 8. A constant line of 4 does not pass the comparison with 5
// and trades nothing, while 6 and 8 signal on every bar and give equal results.
TEST_F(TradeTool, ParametersAreOptimised)
{
    std::string out, err;
    ASSERT_EQ(Run({"--bars", "600001.csv", "X: N;", "--param", "N=5:1:3:1", "--opt", "N", "--combinations"}, out, err),
              0)
        << err;
    // Listing the combinations runs no test, so there are no result lines.
    EXPECT_EQ(out, "combinations\t3\ncombination\t0\t(1)\ncombination\t1\t(2)\ncombination\t2\t(3)\n");
    out.clear();
    ASSERT_EQ(Run({"--bars", "600001.csv", "X: N;", "--param", "N=5:1:8:1", "--opt", "N:4:8:2", "--v1", "5",
                   "--target", "10"},
                  out, err),
              0)
        << err;
    EXPECT_EQ(Lines(out, "result"), "result\t0\t(4)\nresult\t1\t(6)\nresult\t2\t(8)\n");
    EXPECT_EQ(Lines(out, "summary\ttrades\t"), "summary\ttrades\t0\nsummary\ttrades\t3\nsummary\ttrades\t3\n");
    out.clear();
    ASSERT_EQ(Run({"--bars", "600001.csv", "X: N;", "--param", "N=5:1:8:1", "--opt", "N:4:8:2", "--v1", "5",
                   "--target", "10", "--best", "1"},
                  out, err),
              0);
    // The result keeps its number from the full run, 1, and is not counted anew from 0.
    EXPECT_EQ(Lines(out, "result"), "result\t1\t(6)\n");  // the first of the two best
}

TEST_F(TradeTool, PerStockStatistics)
{
    std::string out, err;
    ASSERT_EQ(Run({"--bars", "600001.csv", "X: 6;", "--v1", "5", "--target", "10", "--per-stock"}, out, err), 0);
    // The prefix has no closing tab, so it takes the profit and its rate.
    EXPECT_EQ(Lines(out, "stat\t600001\tnet_profit"),
              "stat\t600001\tnet_profit\t3131.0880\nstat\t600001\tnet_profit_rate\t2.9835\n");
    // The number of stocks is left out of the statistics of a single stock.
    EXPECT_EQ(Lines(out, "stat\t600001\tstocks"), "");
}

// Saves the options once and then runs the same test twice, from the options and from the file.
// The second run is given only the bars, the formula and the settings file.
TEST_F(TradeTool, SettingsFileGivesTheSameTest)
{
    std::string a, b, err;
    TempFile settings("exchsetting.cfg");
    const std::vector<std::string> options = {"--bars",  "600001.csv", "X: 6;",    "--v1",    "5",
                                              "--target", "10",        "--fee",    "0",       "--capital",
                                              "50000",   "--start",    "20230105", "--end",   "20230131"};
    std::vector<std::string> save = options;
    save.insert(save.end(), {"--save-settings", settings.path()});
    ASSERT_EQ(Run(save, a, err), 0) << err;
    EXPECT_EQ(a, "");  // given alone: only the file
    ASSERT_EQ(Run(options, a, err), 0);
    ASSERT_EQ(Run({"--bars", "600001.csv", "X: 6;", "--settings", settings.path()}, b, err), 0) << err;
    // Both outputs could agree while ignoring the options, so the next check pins the first buy to
    // the start date given, 20230105.
    EXPECT_EQ(a, b);
    EXPECT_EQ(Lines(b, "trade").substr(0, 25), "trade\t600001\t20230105\t100");
}

TEST_F(TradeTool, ResultFile)
{
    TempFile result("result.exh");
    std::string out, err;
    ASSERT_EQ(Run({"--bars", "600001.csv", "X: 6;", "--v1", "5", "--save-result", result.path()}, out, err), 0);
    // Opened at the end, so the position is the file size. A file that cannot be opened gives -1
    // and fails the check.
    std::ifstream in(result.path(), std::ios::binary | std::ios::ate);
    // Checks only the size, not the contents.
    EXPECT_GT(static_cast<long>(in.tellg()), 2 * 288);
}

// In these cases status 1 is a refused argument or file, 2 a formula that does not compile and 3 a
// calculation that fails, which also prints a failed line. The limit of 10000 combinations is
// passed with N from 1 to 20000.
TEST_F(TradeTool, ErrorsAndFailures)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        // A text ending in a newline must match from the start of the error output; any other may
        // stand anywhere in it. It must not be empty, as its last character is read.
        std::string err;
    } cases[] = {
        {{"--bars", "bad-name.csv", "X: 6;"}, 1, "",
         "trade-test: @DIR@bad-name.csv: the file name must be a stock code of 6 letters or digits\n"},
        {{"--bars", "600001.csv", "--bars", "600001.csv", "X: 6;"}, 1, "", "@DIR@600001.csv: stock 600001 is given twice"},
        {{"--bars", "600001.csv", "X: 6+;"}, 2, "", "error -1014 5 6 +: "},
        {{"--bars", "600001.csv", "X: 6;", "--whole-market", "--line", "NOPE"}, 3, "failed\t100\n",
         U8(u8"计算失败:没有用于计算的数据!\n")},
        {{"--bars", "600001.csv", "X: N;", "--param", "N=5:1:30000:1", "--opt", "N:1:20000:1"}, 1, "",
         U8(u8"trade-test: 优化计算次数不能大于10000次!\n请您重新设置!\n")},
        {{"--bars", "600001.csv", "X: 6;", "--start", "20230131", "--end", "20230131"}, 1, "",
         U8(u8"trade-test: 测试时间长度不能为0!\n")},
        {{"X: 6;"}, 1, "", "trade-test: --bars FILE.csv is missing\n"},
        {{"--bars", "600001.csv", "X: 6;", "--type", "other"}, 1, "", "--type needs indicator"},
        {{"--bars", "600001.csv", "X: 6;", "--start", "20230230"}, 1, "", "--start needs a date YYYYMMDD"},
        {{"--bars", "600001.csv", "X: 6;", "--opt", "M"}, 1, "", "the formula has no parameter M"},
        {{"--bars", "600009.csv", "X: 6;"}, 1, "", "600009.csv: cannot be read"},
    };
    for (Case& c : cases) {
        std::string out, err;
        EXPECT_EQ(Run(c.args, out, err), c.status) << c.args[1] << " " << err;
        EXPECT_EQ(out, c.out) << c.args[1];
        std::string expectErr = c.err;
        // The test folder is known only at run time, so the table holds a mark of 5 characters
        // that is replaced here.
        const size_t at = expectErr.find("@DIR@");
        if (at != std::string::npos)
            expectErr.replace(at, 5, dir.path() + FM_TEST_SEP);
        if (expectErr.back() == '\n')
            EXPECT_EQ(err.substr(0, expectErr.size()), expectErr) << c.args[1];
        else
            EXPECT_NE(err.find(expectErr), std::string::npos) << err;
    }
}

TEST_F(TradeTool, SystemFormulasUseTheirOwnLines)
{
    std::string out, err;
    // ENTERLONG on every bar, EXITLONG never: one buy, the forced close.
    ASSERT_EQ(Run({"--bars", "600001.csv", "ENTERLONG: 1; EXITLONG: 0;", "--type", "system", "--target", "0"}, out, err),
              0)
        << err;
    // The target of 0 switches the period close off, so the position lasts 29 bars. Selling 10200
    // at 10.09 brings 102918 - 360.213, less the cost of 99286.29, which leaves 3271.497.
    EXPECT_EQ(Lines(out, "trade"),
              "trade\t600001\t20230102\t100\t9.7000\t10200\t0.0000\t29\n"
              "trade\t600001\t20230210\t8\t10.0900\t10200\t3271.4970\t29\n");
}

// Works out the cross bars independently from the same closes and compares them with what the tool
// buys.
TEST_F(TradeTool, MovingAverageCrossBuysOnTheCrossBars)
{
    std::ifstream in(std::string(FM_SAMPLE_DIR) + "/daily.csv", std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unreadable sample gives an empty string and stops the test here.
    ASSERT_GT(csv.size(), 1000u);
    // Stored under a six-digit name because the tool takes the stock code from it.
    Write("600003.csv", csv);
    // The closes and dates as written, and the bars where MA5 crosses above MA20.
    std::vector<double> close;
    std::vector<std::string> dates;
    size_t at = csv.find('\n') + 1;
    // Each line of the sample must end in a newline, the last one too, since the position moves on
    // from the newline found.
    while (at < csv.size()) {
        const size_t end = csv.find('\n', at);
        const std::string line = csv.substr(at, end - at);
        dates.push_back(line.substr(0, 8));
        // The close is the third field from the end, before amount and volume, so three searches
        // backwards find the comma in front of it. atof stops at the next comma.
        close.push_back(std::atof(line.substr(line.rfind(',', line.rfind(',', line.rfind(',') - 1) - 1) + 1).c_str()));
        at = end + 1;
    }
    // The mean of the n closes ending at bar j; j must be at least n - 1.
    auto ma = [&](int j, int n) {
        double sum = 0;
        for (int i = j - n + 1; i <= j; ++i)
            sum += close[static_cast<size_t>(i)];
        return sum / n;
    };
    std::vector<std::string> crosses;
    // Starts at 20 because the bar before is needed too: the 20-bar mean at bar 19 begins at bar
    // 0. Both comparisons are strict, so equal means on the previous bar do not make a cross.
    for (int j = 20; j < static_cast<int>(close.size()); ++j)
        if (ma(j, 5) > ma(j, 20) && ma(j - 1, 5) < ma(j - 1, 20))
            crosses.push_back(dates[static_cast<size_t>(j)]);
    // Without crosses in the sample the checks below would show little.
    ASSERT_GE(crosses.size(), 2u);

    std::string out, err;
    ASSERT_EQ(Run({"--bars", "600003.csv", "MA1: MA(C,5); MA2: MA(C,20);", "--line", "MA1", "--op", "4", "--v1", "MA2",
                   "--target", "0", "--stop-loss", "1"},
                  out, err),
              0)
        << err;
    // Every buy is on a cross bar, the first on the first cross.
    const std::string buys = Lines(out, "trade\t600003\t");
    std::vector<std::string> buyDates;
    // Each buy has its code 100 between tabs right after the date, so the date is the 8 characters
    // before the match.
    for (size_t p = 0; (p = buys.find("\t100\t", p)) != std::string::npos; ++p)
        buyDates.push_back(buys.substr(p - 8, 8));
    ASSERT_FALSE(buyDates.empty()) << out;
    EXPECT_EQ(buyDates[0], crosses[0]);
    // Checked in one direction only, because a cross while the stock is held need not lead to a
    // buy.
    for (const std::string& d : buyDates)
        EXPECT_NE(std::find(crosses.begin(), crosses.end(), d), crosses.end()) << d;
    EXPECT_EQ(Lines(out, "stock").substr(0, 13), "stock\t600003\t");
    // The signal count does include every cross, bought or not.
    EXPECT_NE(out.find("summary\tsignals\t" + std::to_string(crosses.size()) + ".0000\n"), std::string::npos) << out;
}

}  // namespace
