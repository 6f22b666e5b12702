// The sample host's market: the store's made-up sample market (A shares, a B
// share, an index, with bars, finance blocks and quotes), a stock that
// starts trading later and one without bars, the index's members; and the
// host's default data source over the first stock, lent in handshake slot 4.
//
// The store owns every answer it gives (bars, records, blocks), so the
// module may keep reading them for as long as the market lives.
#pragma once

#include <cstdint>
#include <vector>

#include "builtins/DataSource.h"
#include "host/store/MarketStore.h"

class CSampleMarket {
public:
    static const char kDefaultCode[];  // the default source's stock
    static const char kLateCode[];     // trades from 2023-03-01, 250 days
    static const char kNoBarsCode[];   // known, without bars
    static const char kIndexCode[];    // the index with members
    // The index's members: the positions of the A shares in the store.
    static const std::vector<int32_t>& IndexMembers();

    CSampleMarket();
    CSampleMarket(const CSampleMarket&) = delete;
    CSampleMarket& operator=(const CSampleMarket&) = delete;

    CMarketStore& Store() noexcept { return m_store; }
    CZRDataSource& DefaultSource() noexcept { return m_defaultSource; }
    // The bars the store answers for a code (empty when it has none).
    const std::vector<BarRecord>& BarsOf(const char* pszCode);

    // "Compile Data" 19 and 29: the stock record of a key (market word and
    // code), or 0.
    LRESULT FindStockRecord(LPARAM lParam);

private:
    CMarketStore m_store;
    CZRDataSource m_defaultSource;
};
