// The data source: the object through which every built-in reaches market
// data (a stock's bars as eight series, its finance block, its real-time
// quote, the members of a block, its financial statements).
//
// The data comes from the host's main window, asked synchronously with
// "Compile Data" requests 0x10001 to 0x10007. The host makes a data source of
// this layout itself and lends it to the module in the handshake (the
// default data source); an other-stock reference of a formula makes its own.
// The layout is therefore a byte-exact contract with the host (pinned below).
#pragma once

#include <cstddef>
#include <cstdint>

#include "builtins/StockInfo.h"
#include "builtins/StockRecordArray.h"
#include "formula/SeriesValue.h"
#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Maps.h"
#include "framework/core/Object.h"
#include "framework/core/Types.h"

struct CalcContext;

// Flags of a data source.
enum : uint32_t {
    kSourceDayBars = 0x1,          // dates are YYYYMMDD
    kSourceIntradayBars = 0x2,     // dates end in MMDDhhmm
    kSourceLoadMembers = 0x20000,  // SetBars loads the block members
    kSourceLoadMembers2 = 0x40000,
    kSourceLoadFinance = 0x100000, // SetBars loads the finance block
    kSourceDefaultFlags = 0x120000,
};

// Series types: the keys of the series map.
enum : WORD {
    kSeriesOpen = 1,
    kSeriesHigh = 2,
    kSeriesLow = 3,
    kSeriesClose = 4,
    kSeriesVolume = 5,
    kSeriesAmount = 6,
    kSeriesDate = 7,
    kSeriesNetValue = 8,
};
constexpr int kSeriesTypeCount = 8;

#pragma pack(push, 1)

// The data source's own stock record; the whole record is the lParam of the
// bar request. The module reads only the key and writes only its code and
// market word; the other fields travel to the host unchanged.
struct DataSourceStock {
    uint16_t requestWord;  // set by the creator (an other-stock reference)
    uint8_t reserved2;
    uint8_t reserved3;
    int32_t reserved4;
    uint8_t reserved8[8];
    uint16_t reserved16;
    uint16_t reserved18;
    StockCode key;
};

// One bar of the host (40 bytes). A field holding 2147483647 has no value.
struct BarRecord {
    int32_t date;
    int32_t open;
    int32_t high;
    int32_t low;
    int32_t close;
    int32_t amount;
    uint32_t volume;
    int32_t netValue;
    uint8_t unused[8];
};

// The answer of the bar request.
struct BarBlock {
    BarRecord* bars;
    int32_t count;
};

// The host's finance block (160 bytes, the answer of 0x10005, copied whole).
struct FinanceBlock {
    int32_t loaded;      // 0: no block
    float lead;          // position -1
    float shares[10];    // host fields 11150 to 11159
    float accounts[28];  // host fields 11172 to 11199
};

// The host's int32 array of the member request: the framework array layout.
struct HostIntArray {
    void* vtable;
    int32_t* items;
    int32_t count;
};

class CZRDataSource : public CObject {
    DECLARE_DYNCREATE(CZRDataSource)
public:
    // Divisors 1 (volume, amount, price) and 1000 (net value), no bars, an
    // empty series map, member list and record array; a copy of pStock (or
    // an all-zero stock record).
    explicit CZRDataSource(const DataSourceStock* pStock = nullptr, uint32_t dwFlags = kSourceDefaultFlags);
    ~CZRDataSource() override;
    CZRDataSource(const CZRDataSource&) = delete;
    CZRDataSource& operator=(const CZRDataSource&) = delete;

    // --- virtual slot after the framework object's ---
    // Deletes every series and empties the map.
    virtual void ClearSeries() noexcept;

    // "Compile Data" to the data-source request window; 0 without sending
    // when that is not a live window.
    static LRESULT SendRequest(UINT nCode, const void* lParam);

    // Rebuilds the eight series from count bars (see the series types). A
    // nonzero divisor and a word of 0 or more replace the stored ones; a
    // volume divisor whose integer part is below 1 divides by 1. Loads the
    // block members and the finance block when the flags ask. Returns 1.
    int SetBars(const BarRecord* pBars, int nCount, double volumeDivisor, double amountDivisor, int nAmountWord,
                double priceDivisor, int nPriceWord);
    // The first element of the series of a type; null when there is none or
    // it is empty.
    SeriesValue* GetSeries(int nType) const;
    // The element count of a type's series (0 when there is none).
    int GetSeriesCount(int nType) const;
    // Copies the 28 bytes of pStock into the own stock record, or zeroes it.
    void SetStock(const DataSourceStock* pStock) noexcept;

    // Holds the bars of the stock of the own stock record (or of a nonempty
    // code, which becomes its code), aligned bar by bar to the dates of the
    // reference source: 1 done; -1 no reference bars or no host window; -2 no
    // stock record; 0 the host does not know the stock; -3 it has no bars.
    // After a failure the data source holds no series at all.
    int LoadOtherStock(const CString& code);

    void LoadFinanceBlock(const StockCode* pKey);
    // With an answer the member list becomes its items; without one it stays.
    void LoadBlockMembers(const StockCode* pKey);

    SeriesValue GetFinanceItem(int nId);
    SeriesValue GetFinanceItemAt(int nPosition);
    // Tradable shares (B shares for the B-share markets, 0 for the index
    // markets) times 100; the missing value when there is no finance block.
    SeriesValue GetCapital();
    // A quote field of the stock named by lParam (null: the own stock).
    SeriesValue GetQuoteValue(int nCode, int nSecond, const void* lParam);

    // ReadStatementFile into pRecords (null: the own record array); an empty
    // code stands for the own stock's.
    BOOL LoadStatementFile(const CString& code, CStockRecordArray* pRecords);
    // A statement item of one stock as a series into pOut, by the dates of
    // pDates (each element's attachment carries a report date) or for the
    // window (from, to) of its records. Returns the series marker.
    double GetStockStatementSeries(const CString& item, int32_t from, int32_t to, const CalcContext* pDates,
                                   int nYearOffset, const CString& code, CalcContext* pOut);
    // The same for a block: the averages of its members' statements.
    double GetStatementSeries(const CString& item, const CString& block, int32_t from, int32_t to,
                              const CalcContext* pDates, int nYearOffset, CalcContext* pOut);
    // The block's averaged statements for the window into pRecords (kept and
    // reused while block and window stay the same); the number of records.
    int LoadBlockStatements(const CString& block, int32_t from, int32_t to, CStockRecordArray* pRecords);

    uint32_t m_dwFlags;                 // 4
    DataSourceStock* m_pStock;          // 8, owned
    SeriesValue m_volumeDivisor;        // 12
    SeriesValue m_amountDivisor;        // 24
    int16_t m_nAmountWord;              // 36, stored and not read
    SeriesValue m_priceDivisor;         // 38
    int16_t m_nPriceWord;               // 50, stored and not read
    SeriesValue m_netValueDivisor;      // 52
    CMapWordToPtr m_series;             // 64: type -> SeriesArray*, owned
    int32_t m_nBarCount;                // 92
    const BarRecord* m_pBars;           // 96
    uint32_t m_reserved100;             // 100
    CZRDataSource* m_pReference;        // 104: the dates LoadOtherStock aligns to
    CDWordArray m_members;              // 108
    FinanceBlock m_finance;             // 128
    int32_t m_reserved288;              // 288
    CStockRecordArray m_records;        // 292

private:
    void FillStatementSeries(const CStockRecordArray& records, int nId, const CalcContext* pDates, int nYearOffset,
                             int32_t from, int32_t to, CalcContext* pOut);
};

#pragma pack(pop)

static_assert(sizeof(DataSourceStock) == 28, "data-source stock record is 28 bytes");
static_assert(sizeof(BarRecord) == 40, "bar is 40 bytes");
static_assert(sizeof(BarBlock) == 8, "bar block is 8 bytes");
static_assert(sizeof(FinanceBlock) == 160, "finance block is 160 bytes");
static_assert(sizeof(HostIntArray) == 12, "host int array: vtable, items, count");
static_assert(sizeof(CZRDataSource) == 304, "data source is 304 bytes");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(DataSourceStock, key) == 20, "data-source stock layout");
static_assert(offsetof(BarRecord, volume) == 24 && offsetof(BarRecord, netValue) == 28, "bar layout");
static_assert(offsetof(FinanceBlock, shares) == 8 && offsetof(FinanceBlock, accounts) == 48, "finance block layout");
static_assert(offsetof(CZRDataSource, m_dwFlags) == 4 && offsetof(CZRDataSource, m_pStock) == 8 &&
                  offsetof(CZRDataSource, m_volumeDivisor) == 12 && offsetof(CZRDataSource, m_amountDivisor) == 24 &&
                  offsetof(CZRDataSource, m_nAmountWord) == 36 && offsetof(CZRDataSource, m_priceDivisor) == 38 &&
                  offsetof(CZRDataSource, m_nPriceWord) == 50 && offsetof(CZRDataSource, m_netValueDivisor) == 52 &&
                  offsetof(CZRDataSource, m_series) == 64 && offsetof(CZRDataSource, m_nBarCount) == 92 &&
                  offsetof(CZRDataSource, m_pBars) == 96 && offsetof(CZRDataSource, m_pReference) == 104 &&
                  offsetof(CZRDataSource, m_members) == 108 && offsetof(CZRDataSource, m_finance) == 128 &&
                  offsetof(CZRDataSource, m_reserved288) == 288 && offsetof(CZRDataSource, m_records) == 292,
              "data source layout shared with the host");
#pragma GCC diagnostic pop
