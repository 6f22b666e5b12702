// Made-up daily bars of one stock from a fixed seed: the same bars on every
// machine (integer arithmetic only). The shipped sample CSV is made from
// them, and the sample host can fill its store with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builtins/DataSource.h"

struct SampleBar {
    int32_t date;   // YYYYMMDD, Monday to Friday
    int32_t open;   // prices in cents
    int32_t high;
    int32_t low;
    int32_t close;
    int32_t amount;  // whole yuan
    uint32_t volume; // shares, a multiple of 100
};

constexpr uint32_t kSampleSeed = 20240101;
constexpr int kSampleDays = 300;
constexpr int32_t kSampleFirstDate = 20230102;

std::vector<SampleBar> MakeSampleBars(uint32_t seed = kSampleSeed, int nDays = kSampleDays,
                                      int32_t firstDate = kSampleFirstDate);

// The bars as the calculator's CSV: a header line, then one line per bar,
// prices with two decimals.
std::string SampleBarsCsv(const std::vector<SampleBar>& bars);

// The bars as host bar records with the given price unit (prices times
// unit / 100).
std::vector<BarRecord> SampleBarRecords(const std::vector<SampleBar>& bars, int32_t nPriceUnit);
