// The sample host's market: a few stocks across the market groups with
// fixed-seed daily bars, finance blocks, block members and quotes, in the
// market-data store that answers the data source's requests; and the host's
// default data source over the first stock, lent in handshake slot 4.
//
// The store owns every answer it gives (bars, records, blocks), so the
// module may keep reading them for as long as the market lives.
#pragma once

#include <cstdint>
#include <vector>

#include "builtins/DataSource.h"
#include "host/store/MarketStore.h"

struct SampleStock {
    uint16_t market;
    const char* code;
    const char* name;
    uint32_t seed;  // of its bars; 0: no bars (the stock is known, its data missing)
    int days;
    int32_t firstDate;  // YYYYMMDD
};

class CSampleMarket {
public:
    // The host stores prices as integers times this unit.
    static constexpr int32_t kPriceUnit = 1000;
    static const SampleStock kStocks[];
    static const int kStockCount;

    // Fills the store and points the default data source at kStocks[0].
    CSampleMarket();
    CSampleMarket(const CSampleMarket&) = delete;
    CSampleMarket& operator=(const CSampleMarket&) = delete;

    CMarketStore& Store() noexcept { return m_store; }
    CZRDataSource& DefaultSource() noexcept { return m_defaultSource; }
    // The bars the store answers for a code (empty when it has none).
    const std::vector<BarRecord>& BarsOf(const char* pszCode) const;

    // "Compile Data" 19 and 29: the stock record of a key, or 0.
    LRESULT FindStockRecord(LPARAM lParam);

private:
    void AddStock(const SampleStock& stock);

    CMarketStore m_store;
    std::vector<std::vector<BarRecord>> m_bars;  // one per kStocks entry
    CZRDataSource m_defaultSource;
};
