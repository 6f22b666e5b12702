// Indicators over the shipped sample bars, through the calculator as a
// user runs it, against values computed here from the CSV itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/formula-calc/CalcTool.h"

using namespace formula_calc;

namespace {

// Holds the calculator's printed output over the sample bars against series rebuilt here from the
// same CSV. SampleCsv and Calculate both pass their text through Split, so the input and the
// output come out as the same header-and-rows shape and row i of one belongs to row i of the
// other. Ema and Combine build the expected series, and kNone marks a bar without a value both
// there and in the parsed output. The tests assert equal row counts before they index the two
// tables side by side.
const std::string kSample = std::string(FM_SAMPLE_DIR) + "/daily.csv";
constexpr double kNone = 1e300;  // a printed "-"

struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// Cells come from getline, so an empty last cell is dropped: "a,b," gives two cells. The tests
// read columns with at(), which throws on a row that is too short.
Table Split(const std::string& text, char separator, bool bSkipHeader)
{
    Table t;
    std::istringstream in(text);
    std::string line;
    bool bFirst = true;
    while (std::getline(in, line)) {
        // SampleCsv reads in binary mode, so a CRLF file keeps its carriage returns; left in, one
        // would stick to the last cell of each line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream cellsIn(line);
        while (std::getline(cellsIn, cell, separator))
            cells.push_back(cell);
        if (bFirst) {
            t.header = cells;
            bFirst = false;
            if (bSkipHeader)
                continue;
        }
        t.rows.push_back(cells);
    }
    return t;
}

double Number(const std::string& cell)
{
    return cell == "-" ? kNone : std::strtod(cell.c_str(), nullptr);
}

Table SampleCsv()
{
    std::ifstream f(kSample, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return Split(ss.str(), ',', true);
}

// The calculator's table for a formula over the sample.
Table Calculate(const std::string& formula)
{
    std::string out, err;
    const int rc = RunCalculator({"--bars", kSample, formula}, out, err);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only stand in functions that
    // return void.
    EXPECT_EQ(rc, kExitOk) << err;
    EXPECT_EQ(err, "");
    return Split(out, '\t', true);
}

// EMA as the formula language defines it: the first bar with a value only
// seeds the average and has none itself.
std::vector<double> Ema(const std::vector<double>& x, int n)
{
    std::vector<double> out(x.size(), kNone);
    bool bSeeded = false;
    double y = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        // Comparing a double exactly works here because kNone is only assigned, never calculated.
        // A gap leaves the average untouched, so an EMA of another EMA seeds on that one's first
        // real value.
        if (x[i] == kNone)
            continue;
        if (!bSeeded) {
            y = x[i];
            bSeeded = true;
            continue;
        }
        // With n = 3 and x = 10, 20, 40 the seed is 10, then (2*10 + 2*20) / 4 = 15 and (2*15 +
        // 2*40) / 4 = 27.5, giving none, 15, 27.5.
        y = ((n - 1) * y + 2 * x[i]) / (n + 1);
        out[i] = y;
    }
    return out;
}

std::vector<double> Combine(const std::vector<double>& a, const std::vector<double>& b, double fa, double fb)
{
    std::vector<double> out(a.size(), kNone);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != kNone && b[i] != kNone)
            out[i] = fa * a[i] + fb * b[i];
    return out;
}

TEST(SampleIndicatorsTest, ACloseLineIsTheCsvsCloseColumn)
{
    const Table csv = SampleCsv();
    ASSERT_GT(csv.rows.size(), 100u);
    ASSERT_EQ(csv.header.at(4), "close");
    const Table out = Calculate("X: C;");
    ASSERT_EQ(out.header, (std::vector<std::string>{"date", "X"}));
    ASSERT_EQ(out.rows.size(), csv.rows.size());
    for (size_t i = 0; i < csv.rows.size(); ++i) {
        EXPECT_EQ(out.rows[i].at(0), csv.rows[i].at(0)) << "bar " << i;
        EXPECT_EQ(Number(out.rows[i].at(1)), Number(csv.rows[i].at(4))) << "bar " << i;
    }
}

TEST(SampleIndicatorsTest, MacdsThreeLines)
{
    const Table csv = SampleCsv();
    std::vector<double> close;
    for (const auto& row : csv.rows)
        close.push_back(Number(row.at(4)));
    const std::vector<double> dif = Combine(Ema(close, 12), Ema(close, 26), 1, -1);
    const std::vector<double> dea = Ema(dif, 9);
    const std::vector<double> macd = Combine(dif, dea, 2, -2);

    const Table out = Calculate("DIF: EMA(CLOSE,12)-EMA(CLOSE,26); DEA: EMA(DIF,9); MACD: 2*(DIF-DEA);");
    ASSERT_EQ(out.header, (std::vector<std::string>{"date", "DIF", "DEA", "MACD"}));
    ASSERT_EQ(out.rows.size(), close.size());
    int nValues = 0;
    for (size_t i = 0; i < close.size(); ++i) {
        const std::vector<double>* expected[] = {&dif, &dea, &macd};
        for (int k = 0; k < 3; ++k) {
            const double want = (*expected[k])[i];
            const double got = Number(out.rows[i].at(static_cast<size_t>(k) + 1));
            if (want == kNone) {
                EXPECT_EQ(got, kNone) << out.header[static_cast<size_t>(k) + 1] << " bar " << i;
                continue;
            }
            // Counting the compared values keeps the test from passing when the expected series
            // are wrongly all kNone.
            ++nValues;
            // The calculator prints ten significant digits.
            EXPECT_NEAR(got, want, 1e-9 * std::fmax(1.0, std::fabs(want)))
                << out.header[static_cast<size_t>(k) + 1] << " bar " << i;
        }
    }
    // DIF from the second bar, DEA and MACD from the third.
    EXPECT_EQ(nValues, static_cast<int>(3 * close.size()) - 5);
}

}  // namespace
