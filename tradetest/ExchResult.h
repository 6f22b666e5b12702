// The results of a trading-system test: per parameter combination the
// values used, one record per stock with its trades, and the statistics per
// stock and over all stocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Types.h"
#include "tradetest/ExchSettings.h"

class CExpression;
class CImageList;
class CListCtrl;

// Trade types.
enum : int16_t {
    kTradeBuy = 100,
    kTradeTarget = 1,       // target-period close
    kTradeFormula = 3,      // the formula's own sale line
    kTradeStopLoss = 4,
    kTradeTakeProfit = 5,
    kTradeFallBack = 6,
    kTradeSideways = 7,
    kTradeForced = 8,       // forced close at the end of the test
};

#pragma pack(push, 1)

struct CExchTrade {
    int16_t m_type;
    int32_t m_date;
    double m_price;
    int32_t m_volume;
    double m_profit;
    int32_t m_heldBars;

    bool IsBuy() const noexcept { return m_type == kTradeBuy; }
    // "买入", "平仓", "卖出", "止损", "止赢", "回落", "横盘" or "其它".
    CString GetTypeText() const;
#ifdef _WIN32
    // Appends the trade's row: image 1 for a buy, the date as item data.
    int AddRow(CListCtrl* pList, LPCSTR stockName) const;
#endif
};

// The 8-byte stock key, as the host's records hold it (market word, then
// the code, not terminated).
struct CExchKey {
    uint16_t m_market;
    char m_code[6];

    // The code up to its first zero byte.
    CString GetCode() const;
    bool SameCode(const void* pKey) const noexcept;
};

#pragma pack(pop)

class CExchStockResult {
public:
    CExchStockResult(const void* pKey, LPCSTR name, double cash);
    ~CExchStockResult();
    CExchStockResult(const CExchStockResult&) = delete;
    CExchStockResult& operator=(const CExchStockResult&) = delete;

    CExchTrade* AddTrade();
    int GetTradeCount() const noexcept { return static_cast<int>(m_trades.GetSize()); }
    CExchTrade* GetTrade(int i) const noexcept;
    CExchTrade* GetLastTrade() const noexcept { return GetTrade(GetTradeCount() - 1); }
    void ClearTrades() noexcept;
    void Copy(const CExchStockResult& src);

    CExchKey m_code;
    CString m_name;
    int32_t m_shares;
    double m_cash;
    CPtrArray m_trades;  // owned CExchTrade
    double m_firstPrice;
    double m_lastPrice;
    int32_t m_bars;
    int32_t m_signals;
    int32_t m_successes;
    int32_t m_win5;
    int32_t m_win10;
    int32_t m_win20;
    int32_t m_winTarget;
    double m_cost;
    int32_t m_signalEvents;
    double m_maxFloatGain;
    double m_maxFloatLoss;
};

class CExchResultArray {
public:
    CExchResultArray() = default;
    ~CExchResultArray() { Clear(); }
    CExchResultArray(const CExchResultArray&) = delete;
    CExchResultArray& operator=(const CExchResultArray&) = delete;

    // The first record with that 6-character code (market word not
    // compared), or null.
    CExchStockResult* Find(const void* pKey) const noexcept;
    void Add(CExchStockResult* pRecord) { m_records.Add(pRecord); }
    void Copy(const CExchResultArray& src);
    void Clear() noexcept;
    int GetCount() const noexcept { return static_cast<int>(m_records.GetSize()); }
    CExchStockResult* GetAt(int i) const noexcept;
    CExchStockResult* GetLast() const noexcept { return GetAt(GetCount() - 1); }
#ifdef _WIN32
    // The trade list's columns; the small images pImages (or none).
    static BOOL SetupList(CListCtrl* pList, CImageList* pImages);
    // The trades of one stock in their order, or for an index outside the
    // array those of every stock sorted by date.
    void FillTradeList(CListCtrl* pList, int stockIndex) const;
#endif

    CPtrArray m_records;  // owned
};

#pragma pack(push, 1)

// Statistics of one stock, or the summary of all (the result file's layout).
struct CExchStatBlock {
    // Per stock the key; the summary: number of stocks, then 0.
    union {
        CExchKey m_code;
        struct {
            int32_t m_stockCount;
            int32_t m_summaryZero;
        };
    };
    double m_netProfit;
    double m_netProfitRate;
    double m_totalGain;
    double m_totalLoss;
    int32_t m_trades;
    double m_winRate;
    double m_tradesPerYear;
    int32_t m_wins;
    int32_t m_losses;
    double m_largestGain;
    double m_largestLoss;
    int32_t m_mostWinsInRow;
    int32_t m_mostLossesInRow;
    double m_meanHolding;
    double m_meanHoldingWins;
    double m_meanHoldingLosses;
    double m_maxFloatGain;
    double m_maxFloatLoss;
    double m_totalInvestment;
    double m_effectiveInvestment;
    double m_annualReturn;
    double m_annualEffectiveReturn;
    double m_holdReturn;
    double m_holdAnnualReturn;
    double m_turnover;
    double m_fees;
    int32_t m_startDate;
    int32_t m_endDate;
    int32_t m_barsTested;
    double m_meanPosition;
    double m_largestPosition;
    double m_meanHoldingSize;
    double m_largestHoldingSize;
    double m_signalSuccessRate;
    double m_signals;
    double m_win5Rate;
    double m_win10Rate;
    double m_win20Rate;
    double m_winTargetRate;

    void Clear() noexcept;
    // Criterion 2 annual return, 3 win rate, 4 trades, 5 signal success
    // rate, anything else net profit rate.
    double GetCriterion(int criterion) const noexcept;
    bool IsSummary() const noexcept { return m_summaryZero == 0; }
};

#pragma pack(pop)

class CExchStatistics {
public:
    CExchStatistics() noexcept;
    ~CExchStatistics() { Clear(); }
    CExchStatistics(const CExchStatistics&) = delete;
    CExchStatistics& operator=(const CExchStatistics&) = delete;

    void Clear() noexcept;
    void Copy(const CExchStatistics& src);
    void Add(CExchStatBlock* pBlock);
    static CExchStatBlock* MakeStockBlock(const CExchStockResult& record);
    int Finish(int singleStock);
    int GetBlockCount() const noexcept { return static_cast<int>(m_blocks.GetSize()); }
    CExchStatBlock* GetBlock(int i) const noexcept;
#ifdef _WIN32
    static BOOL SetupList(CListCtrl* pList, CImageList* pImages);
    // The summary row ("全市场"), then one row per stock.
    void FillList(CListCtrl* pList) const;
#endif

    CExchStatBlock m_summary;
    CPtrArray m_blocks;  // owned per-stock blocks, in record order
};

class CExchResult : public CExchValueHolder {
public:
    CExchResult() noexcept;
    ~CExchResult();
    CExchResult(const CExchResult&) = delete;
    CExchResult& operator=(const CExchResult&) = delete;

    // Id, user value and values.
    void Copy(const CExchResult& src);
    int AllocValues(int n);
    int ReadFromFormula(CExpression* pFormula);
    int WriteToFormula(CExpression* pFormula) const;
    // "无参数" without values; else "(v1,v2,...)".
    CString GetParamText() const;
    // Criterion 0 the id, else the summary's criterion.
    double GetValue(int criterion) const noexcept;

    CExchStatistics m_stats;
    CExchResultArray m_stocks;
};

static_assert(sizeof(CExchTrade) == 30, "trade is 30 bytes");
static_assert(offsetof(CExchTrade, m_date) == 2 && offsetof(CExchTrade, m_price) == 6 &&
                  offsetof(CExchTrade, m_volume) == 14 && offsetof(CExchTrade, m_profit) == 18 &&
                  offsetof(CExchTrade, m_heldBars) == 26,
              "trade layout");
static_assert(sizeof(CExchKey) == 8, "stock key is 8 bytes");
static_assert(sizeof(CExchStatBlock) == 288, "statistics block is 288 bytes");
static_assert(offsetof(CExchStatBlock, m_netProfit) == 8 && offsetof(CExchStatBlock, m_trades) == 40 &&
                  offsetof(CExchStatBlock, m_winRate) == 44 && offsetof(CExchStatBlock, m_wins) == 60 &&
                  offsetof(CExchStatBlock, m_largestGain) == 68 && offsetof(CExchStatBlock, m_mostWinsInRow) == 84 &&
                  offsetof(CExchStatBlock, m_meanHolding) == 92 && offsetof(CExchStatBlock, m_maxFloatGain) == 116 &&
                  offsetof(CExchStatBlock, m_totalInvestment) == 132 &&
                  offsetof(CExchStatBlock, m_annualReturn) == 148 && offsetof(CExchStatBlock, m_turnover) == 180 &&
                  offsetof(CExchStatBlock, m_startDate) == 196 && offsetof(CExchStatBlock, m_barsTested) == 204 &&
                  offsetof(CExchStatBlock, m_meanPosition) == 208 &&
                  offsetof(CExchStatBlock, m_signalSuccessRate) == 240 && offsetof(CExchStatBlock, m_signals) == 248 &&
                  offsetof(CExchStatBlock, m_winTargetRate) == 280,
              "statistics block layout of the result file");

// The summary fields in block order, with their names in the trade-test
// tool's output (net_profit, ...): for reports and printing.
struct ExchStatField {
    const char* name;
    int offset;
    bool isInt;
};
extern const ExchStatField kExchStatFields[];
extern const int kExchStatFieldCount;
double GetExchStatField(const CExchStatBlock& block, const ExchStatField& field) noexcept;
