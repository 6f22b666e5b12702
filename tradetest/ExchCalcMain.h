// The trading-system test engine: the five settings blocks, the results
// (one per parameter combination), the host requests, the calculation lock
// and the worker, the trading rules and both market models.
//
// Everything the engine needs of the system goes through ExchSeams.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <unordered_map>
#include <vector>

#include "builtins/StockInfo.h"
#include "formula/SeriesValue.h"
#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Maps.h"
#include "framework/core/Types.h"
#include "tradetest/ExchResult.h"
#include "tradetest/ExchSeams.h"
#include "tradetest/ExchSettings.h"

class CArchive;
class CExpression;
class CImageList;
class CListCtrl;
class CExprNameMap;
struct BarRecord;

// Result codes of a calculation (worker exit value, lParam of 7773).
enum : int {
    kExchDone = 0,
    kExchParamError = 1,
    kExchNoInput = 100,
    kExchNoMemory = 104,
    kExchStatsFailed = 105,
    kExchStopped = 106,
};

// The test sheet's text for a failure code; empty for codes it does not
// name (the user's stop, 106, among them).
CString ExchFailureText(int code);

// The result lists' image list (bitmap 7121, 16 pixels, growing by 2, white
// as mask): null outside Windows or when it cannot be made.
CImageList* CreateExchImages();
void DestroyExchImages(CImageList* pImages) noexcept;

// Calculation states.
enum : int { kCalcIdle = -1, kCalcPending = 0, kCalcRunning = 1 };

// A host bar: 40 bytes, oldest first; the engine reads date, high, low and
// close (prices in units of the market's price divisor).
constexpr int kExchBarSize = 40;
constexpr int kBarDate = 0, kBarHigh = 8, kBarLow = 12, kBarClose = 16;

#pragma pack(push, 1)

// The three output series the host fills for a formula request.
struct CExchSeriesSet {
    struct Series {
        int32_t count;
        SeriesValue* data;
    };
    int32_t m_unused;
    int32_t m_capacity;
    Series m_series[3];
};

// "Compile Data" 66.
struct CExchFormulaRequest {
    const StockCode* m_stock;
    CExpression* m_formula;
    CString m_line0;
    CString m_line1;
    CString m_line2;
    int32_t m_endDate;
    int32_t m_startDate;
    int32_t m_days;
    int32_t m_barBufferCount;
    int32_t m_one;
    int32_t m_period;
    const BarRecord* m_bars;
    CExchSeriesSet* m_seriesSet;
    int32_t m_exactExRights;
};

#pragma pack(pop)

static_assert(sizeof(CExchSeriesSet) == 32, "series set is 32 bytes");
static_assert(offsetof(CExchSeriesSet, m_capacity) == 4 && offsetof(CExchSeriesSet, m_series) == 8,
              "series set layout shared with the host");
static_assert(sizeof(CExchFormulaRequest) == 56, "formula request is 56 bytes");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CExchFormulaRequest, m_formula) == 4 && offsetof(CExchFormulaRequest, m_line0) == 8 &&
                  offsetof(CExchFormulaRequest, m_line1) == 12 && offsetof(CExchFormulaRequest, m_line2) == 16 &&
                  offsetof(CExchFormulaRequest, m_endDate) == 20 && offsetof(CExchFormulaRequest, m_startDate) == 24 &&
                  offsetof(CExchFormulaRequest, m_days) == 28 &&
                  offsetof(CExchFormulaRequest, m_barBufferCount) == 32 && offsetof(CExchFormulaRequest, m_one) == 36 &&
                  offsetof(CExchFormulaRequest, m_period) == 40 && offsetof(CExchFormulaRequest, m_bars) == 44 &&
                  offsetof(CExchFormulaRequest, m_seriesSet) == 48 &&
                  offsetof(CExchFormulaRequest, m_exactExRights) == 52,
              "formula request layout shared with the host");
#pragma GCC diagnostic pop

// Where notifications go.
class CExchNotify {
public:
    LRESULT Send(WPARAM wParam, LPARAM lParam) const;

    HWND m_hwnd = nullptr;
    UINT m_message = 0;
    int m_enabled = 1;
};

// The one calculation lock of the process: every access takes the mutex
// (3000 ms at most; a failed wait is reported and answers 0).
class CExchCalcLock {
public:
    int SetState(int v);
    int IsState(int v);
    int IsNotState(int v);
    // Sets newValue only when the state is expected, in one hold of the
    // mutex: 1 when it was set.
    int CompareAndSet(int expected, int newValue);
    // The state as last set, read without the mutex: the worker's stop
    // checks before every bar.
    int GetState() const noexcept { return m_state.load(std::memory_order_acquire); }

private:
    std::atomic<int> m_state{kCalcIdle};
};
extern CExchCalcLock ExchCalcLock;

class CExchCalcMain;
extern CExchCalcMain* ExchCurrentEngine;

// One stock of a model run: what the rules read, reached directly.
struct ExchStock {
    const void* key = nullptr;           // StockCode inside the host's record
    CExchStockResult* record = nullptr;  // in the current result
    // Bars: date, high, low, close of each bar, in the host's layout or in
    // a compact copy (then four int32 in that order).
    const BYTE* bars = nullptr;
    int barStride = kExchBarSize;
    int offDate = kBarDate, offHigh = kBarHigh, offLow = kBarLow, offClose = kBarClose;
    int count = 0;                       // bars (= series 0's count)
    // Element values: the host's 12-byte elements or a copy of the doubles.
    const BYTE* series[3] = {nullptr, nullptr, nullptr};
    int seriesCount[3] = {0, 0, 0};
    int stride = static_cast<int>(sizeof(SeriesValue));
    int divisor = 1;                     // price divisor of the stock's market
    bool held = false;                   // whole market

    int32_t Date(int j) const noexcept { return Field(j, offDate); }
    int32_t High(int j) const noexcept { return Field(j, offHigh); }
    int32_t Low(int j) const noexcept { return Field(j, offLow); }
    int32_t Close(int j) const noexcept { return Field(j, offClose); }
    int32_t Field(int j, int offset) const noexcept
    {
        if (!bars || j < 0 || j >= count)
            return 0;
        int32_t v;
        std::memcpy(&v, bars + static_cast<ptrdiff_t>(j) * barStride + offset, sizeof(v));
        return v;
    }
    // Element j of series s: no-data outside the delivered count.
    double Value(int s, int j) const noexcept
    {
        if (s < 0 || s > 2 || !series[s] || j < 0 || j >= seriesCount[s])
            return static_cast<double>(kNoDataMarker);
        double v;
        std::memcpy(&v, series[s] + static_cast<ptrdiff_t>(j) * stride, sizeof(v));
        return v;
    }
};

class CExchCalcMain {
public:
    CExchCalcMain();
    virtual ~CExchCalcMain();
    CExchCalcMain(const CExchCalcMain&) = delete;
    CExchCalcMain& operator=(const CExchCalcMain&) = delete;

    // --- settings (interface thread) ---
    void AcceptBlocks(bool accept) { m_acceptBlocks = accept ? 1 : 0; }
    int SetSettingBlock(CExchSettingBlock* pBlock);
    int SetFormula(CExpression* pFormula);
    int InitParamSet(CExpression* pFormula, int optimiseAll);
    void SetStockList(const CPtrArray& stocks);
    void* GetStock(int i) const;
    int GetBuyLimit() const;
    int ReadSetting();
    int WriteSetting();
    void SerializeHeader(CArchive& ar, CExprNameMap* pFormulaMap);
    CString GetParamText() const;
    CString GetOptimizeText(bool marked, int resultId) const;

    // --- calculation ---
    int StartCalc();
    int StopCalc();
    int SaveFormulaParams(CExpression* pFormula);
    int RestoreFormulaParams(CExpression* pFormula);
    int ClearData();
    // The worker routine; pArg the engine.
    static DWORD CaclMain(void* pArg);
    static LRESULT NotifyCurrent(WPARAM wParam, LPARAM lParam);

    // --- host requests ---
    static void* RequestStockInfo(const StockCode* pKey);
    int RequestFormulaData(CExchFormulaRequest* pRequest);
    UINT RequestStockAttribute(const void* pKey);
    int RequestPriceDivisor(uint16_t market);

    // --- results ---
    CExchResult* NewResult(int id, const CExchResult* pPrevious = nullptr, void* pUser = nullptr);
    int ApplyParamValues(CExchResult* pResult);
    int GetResultCount() const { return static_cast<int>(m_results.GetSize()); }
    CExchResult* GetCurrentResult() const;
    CExchResult* FindResult(int id) const;
    CExchStatistics* FindStatistics(int id) const;
    CExchResultArray* FindStockResults(int id) const;
    int CompareResults(int id1, int id2, int criterion) const;
    CExchResult* GetBestResult(int criterion) const;
    CExchStockResult* GetFlowFormCode(const void* pKey);
    CExchStockResult* EnsureStockRecord(const void* pKey) { return GetFlowFormCode(pKey); }
    int Statistic();
    // Writes the result file: 0 written, 1 cancelled or nothing written.
    int SaveResult(HWND hParent);
    // The result file to a given path (what SaveResult writes after asking).
    int WriteResultFile(LPCSTR lpszPath);
#ifdef _WIN32
    // The result list's columns; the engine's images unless others are given.
    BOOL SetupResultList(CListCtrl* pList, CImageList* pImages = nullptr);
    // One row per result; 0 (nothing added) while a calculation runs.
    int FillResultList(CListCtrl* pList);
#endif

    // --- trading rules (worker) ---
    int IsBuy(const ExchStock& s, int j) const;
    int IsSell(const ExchStock& s, int j) const;
    int Buy(ExchStock& s, int j, int first);
    int Sell(ExchStock& s, int j, int16_t type);
    void UpdateFloat(ExchStock& s, int j);
    int CountSignal(ExchStock& s, int j, int n);
    int CanBuy(const ExchStock& s, int boughtOnBar) const;
    double GetAvailableCash(const CExchStockResult* pRecord) const;
    void MoveMoney(double amount, int kind, CExchStockResult* pRecord);
    int SetPrices(ExchStock& s, int j, int first, int n);
    // Reads the comparison's operands (once per model run).
    void PrepareOperands();
    // Operand 0 (y1) or 1 (y2) at bar j, as read by PrepareOperands.
    double GetCompareValue(const ExchStock& s, int operand, int j) const;
    static bool IsNotNumber(const CString& text);
    CExchStockResult* FindStockRecord(const void* pKey) const;
    static int GetHeldBars(const CExchStockResult* pRecord);
    static double GetLastTradePrice(const CExchStockResult* pRecord);
    void AddHeld(ExchStock& s);
    void RemoveHeld(ExchStock& s);
    bool IsHeld(const ExchStock& s) const { return !m_testRange.m_singleStock && s.held; }

    // --- model runs (worker) ---
    int CalcEachStock(int i, int n);
    int CalcWholeMarket(int i, int n);
    int FinishCalc(int code);

    // --- members ---
    CExchHeader m_header;
    CExchTestRange m_testRange;
    CExchMoneyRule m_moneyRule;
    CExchCloseRule m_closeRule;
    CExchParamSet m_paramSet;
    CPtrArray m_results;  // owned CExchResult
    CExchResult m_paramValues;
    CExchNotify m_notify;
    BYTE m_acceptBlocks = 1;
    UINT m_priceUnit = 0;
    int32_t m_priceDivisor = 1;
    CMapStringToString m_held;
    // The result lists' images (bitmap 7121); none outside Windows.
    CImageList* m_images = nullptr;

private:
    struct RunBuffers;
    // The records of a model run by code, so that a stock's record is
    // searched once per run.
    using RecordIndex = std::unordered_map<uint64_t, CExchStockResult*>;
    CExchStockResult* RecordOf(const void* pKey, RecordIndex& index);
    // A new record of the stock in r (the host's name, the capital as cash).
    CExchStockResult* AddStockRecord(CExchResult& r, const void* pKey);
    static bool StopRequested();
    // Whether the caller runs inside this process's worker (a notification
    // on the worker's own thread, or a message the worker sent): waiting
    // for the worker there would never end.
    static bool InsideWorker();
    void SendProgress(int percent);
    // Fetches the unit and divisor of a stock: false (with a run-log line)
    // for a divisor of 0 or below.
    bool FetchDivisor(ExchStock& s);
    bool BuildRequest(CExchFormulaRequest& request, RunBuffers& buffers, int startDate);
    // The checks and buffers of a model run: 0, or the code that ends it.
    int BeginRun(CExchFormulaRequest& request, RunBuffers& buffers);
    bool SendRequest(CExchFormulaRequest& request, RunBuffers& buffers, const void* pKey);
    bool OperandIsLine(int operand) const;
    static int StopState();

    bool m_operandIsLine[2] = {false, false};
    double m_operandValue[2] = {5.0, 5.0};
    void* m_hWorker = nullptr;
    int m_lastProgress = -1;
    int m_heldCount = 0;
};
