// The sample host's market for condition selections and alarms, made from a
// small text file (samples/selection-market.txt, built in as the default):
// market words with their stock counts, a seed, a bar count and planted
// stocks with their last closes. A fixed-seed generator keeps every daily
// move within 3 %; a planted stock rises 10 % on its last day, so a rise
// above 5 % selects exactly the planted stocks. Portable: the sample host
// answers from it, and the native tests check the selection rules over it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "builtins/DataSource.h"
#include "builtins/StockInfo.h"

struct StockRange;

// Data fields the market knows (type-18 conditions).
enum : int {
    kFieldCapital = 11151,    // 总股本(万)
    kFieldLastClose = 10049,  // 现价
    kFieldRise = 10057,       // 涨幅%
};

struct SelectionStock {
    CStockInfo info;               // its key at offset 4, as the host's records
    std::vector<BarRecord> bars;   // ascending dates, prices in thousandths
    std::map<int, double> fields;  // data field id -> value
    bool planted = false;
};

class CSelectionMarket {
public:
    static constexpr int32_t kPriceUnit = 1000;

    CSelectionMarket() = default;
    CSelectionMarket(const CSelectionMarket&) = delete;
    CSelectionMarket& operator=(const CSelectionMarket&) = delete;

    // The built-in text (the shipped samples/selection-market.txt).
    static const char* DefaultText() noexcept;

    // Replaces the market with the one a text describes; false with the
    // line and reason in *pError for a text it cannot read (the market is
    // then empty).
    bool Load(const std::string& text, std::string* pError = nullptr);
    bool LoadDefault() { return Load(DefaultText()); }
    bool LoadFile(const char* pszPath, std::string* pError = nullptr);

    int GetStockCount() const noexcept { return static_cast<int>(m_stocks.size()); }
    SelectionStock& GetStock(int i) { return m_stocks[static_cast<size_t>(i)]; }
    const SelectionStock& GetStock(int i) const { return m_stocks[static_cast<size_t>(i)]; }
    // The stock of a market word and code (six characters), or null.
    SelectionStock* FindStock(uint16_t nMarket, const char* pCode);
    // The stock of a StockCode record (market word, then six code bytes).
    SelectionStock* FindStockByKey(const void* pKey);
    // The stocks of a range: per entry, the stocks of its market word in
    // store order (an entry named twice counts once). Null or empty: none.
    std::vector<SelectionStock*> StocksOfRange(const StockRange* pRange);

private:
    void Generate(SelectionStock& stock, uint32_t nSeed) const;

    uint32_t m_nSeed = 1;
    int m_nBars = 0;
    int32_t m_nFirstDate = 20240102;
    std::deque<SelectionStock> m_stocks;  // stable addresses: hits point into it
};
