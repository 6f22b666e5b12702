// A market-data store that answers the data source's "Compile Data" requests
// (0x10001 to 0x10007) as a host does: stocks, bars, price units, finance
// blocks, block members and real-time quotes. Portable: the sample host
// answers the module's window messages from it, and the native tests route
// the system seam's SendMessage to it.
//
// Every answer is a pointer into the store, valid until the stock's data is
// replaced or the store is destroyed, so the module may read it for as long
// as it needs (it never frees an answer).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "builtins/DataSource.h"
#include "builtins/StockInfo.h"
#include "framework/core/Types.h"

// Size of the quote record the store hands out (the reader's last field
// ends at byte 256).
constexpr int kQuoteRecordSize = 256;

class CMarketStore {
public:
    struct Request {
        UINT code;
        std::string bytes;  // the request record as the store read it
    };

    CMarketStore() = default;
    CMarketStore(const CMarketStore&) = delete;
    CMarketStore& operator=(const CMarketStore&) = delete;

    // Adds a stock (or replaces its record); the code is six characters.
    CStockInfo& AddStock(uint16_t market, const char* pszCode, const char* pszName, int32_t nPriceUnit = 1000,
                         int32_t nStockValue = 0);
    CStockInfo* FindStock(const char* pszCode);
    // The stocks in the order they were added.
    int GetStockCount() const noexcept { return static_cast<int>(m_entries.size()); }
    const CStockInfo& GetStockAt(int i) const { return m_entries[static_cast<size_t>(i)].info; }
    const std::vector<BarRecord>* Bars(const char* pszCode);
    int32_t PriceUnit(const char* pszCode);
    void SetBars(const char* pszCode, std::vector<BarRecord> bars);
    void SetFinance(const char* pszCode, const FinanceBlock& block);
    void SetMembers(const char* pszCode, std::vector<int32_t> members);
    // The quote record's bytes (at least kQuoteRecordSize; the stock's key is
    // written at offset 4).
    void SetQuote(const char* pszCode, std::vector<BYTE> record);
    // Int32 (or u32) field of the stock's quote record, made zeroed when
    // missing.
    void SetQuoteField(const char* pszCode, int nOffset, int32_t value);
    void SetQuoteDouble(const char* pszCode, int nOffset, double value);

    // The answer to a request of the data source; 0 for an unknown stock,
    // missing data or another code. Every request is logged.
    LRESULT Answer(UINT nCode, LPARAM lParam);

    const std::vector<Request>& Requests() const noexcept { return m_requests; }
    void ClearRequests() { m_requests.clear(); }

private:
    struct Entry {
        CStockInfo info;
        int32_t priceUnit = 1000;
        int32_t stockValue = 0;
        std::vector<BarRecord> bars;
        BarBlock barBlock = {nullptr, 0};
        bool hasFinance = false;
        FinanceBlock finance = {};
        bool hasMembers = false;
        std::vector<int32_t> members;
        HostIntArray memberArray = {nullptr, nullptr, 0};
        std::vector<BYTE> quote;
    };
    Entry* Find(const char* pCode, size_t n);
    Entry& At(const char* pszCode);

    std::deque<Entry> m_entries;  // stable addresses: answers point into them
    std::vector<Request> m_requests;
};

// The default data source of a host for one stock of the store: the stock's
// key in its stock record and its bars, divided by the stock's price unit
// (the host keeps the bars alive; the data source points at them). False
// for a stock the store does not know.
bool FillDataSource(CMarketStore& store, const char* pszCode, CZRDataSource& source);

// A small made-up market for the sample host: one stock of each kind the
// data source tells apart (a Shanghai and a Shenzhen A share, a B share, an
// index), each with fixed-seed daily bars, a finance block and a quote made
// from its last bars.
void FillSampleMarket(CMarketStore& store);
