// The calculator's bar files: CSV with a header line naming the columns
// date, open, high, low, close, amount, volume and, optionally, net (in any
// order); one bar a line, in ascending date order.
//
// Prices, amounts and net values are decimals, volumes whole numbers, dates
// YYYYMMDD (or MMDDhhmm for intraday bars). The bars are turned into the
// host's bar records with price unit 1000 and an amount unit chosen for the
// file, so that every value comes back from the data source exactly as it
// was written.
#pragma once

#include <string>
#include <vector>

#include "builtins/DataSource.h"

namespace formula_calc {

constexpr double kCsvPriceUnit = 1000.0;

struct BarsTable {
    std::vector<BarRecord> bars;
    double amountDivisor = 1.0;  // amounts are stored times this
    bool hasNet = false;
};

// False with a message ("line N: ...") when the text is not such a file.
// bMinute: dates are MMDDhhmm.
bool ParseBarsCsv(const std::string& text, bool bMinute, BarsTable& table, std::string& error);

// A bar's date as the file wrote it (MMDDhhmm keeps its leading zero).
std::string FormatBarDate(int date, bool bMinute);

}  // namespace formula_calc
