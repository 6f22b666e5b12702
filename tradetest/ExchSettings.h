// The settings of a trading-system test: five blocks (formula, test range
// and market model, buy and money rules, close-out rules, optimisation
// parameters), the engine-wide values, and the parameter-set arithmetic of
// the optimiser.
//
// The blocks travel by pointer between the wizard pages and the engine
// (never to the host), and every one starts with the same table and type
// byte. The parameter entry is a packed record of the files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "builtins/StockInfo.h"
#include "formula/Condition.h"
#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Types.h"

class CArchive;
class CExpression;
class CExprNameMap;
class CNumericValue;

// Block types.
enum : BYTE {
    kExchBlockHeader = 1,
    kExchBlockTestRange = 2,
    kExchBlockMoneyRule = 3,
    kExchBlockCloseRule = 4,
    kExchBlockParamSet = 5,
};

// Buy operators beyond the comparisons of the condition records: the buy
// line's own value is the signal.
enum : BYTE {
    kExchBuyCondition = 8,      // condition-selection formula
    kExchBuySystem = 9,         // trading-system formula (ENTERLONG / EXITLONG)
    kExchBuyColour = 10,        // coloured K-line formula
};

// Money modes, repeat modes.
enum : int16_t { kMoneyAll = 0, kMoneyPercent = 1, kMoneyFixedAmount = 2, kMoneyFixedShares = 3 };
enum : int16_t { kRepeatNone = 0, kRepeatSame = 1, kRepeatLess = 2, kRepeatMore = 3 };

// The line the test dialog names when a formula has no drawn line.
extern const char kExchDefaultLine[];  // "第1条指标线"

// --- engine-wide values (one set per process) ---
extern double ExchFeeRate;           // 0.0035
extern int32_t ExchStartDate;        // yyyymmdd
extern int32_t ExchEndDate;
extern double ExchInitialCapital;
extern double ExchCash;              // whole-market cash
extern int32_t ExchCountForcedClose;  // 1: the final forced close counts
extern int32_t ExchLastTradeCount;
// Puts every engine-wide value back to its initial value (a process that
// runs several tests one after another).
void ResetExchEngineValues() noexcept;

// The stock lookup of the stock-list loader: a host stock record or null.
typedef void* (*PFN_EXCH_LOOKUP)(const StockCode* pKey);

class CExchSettingBlock {
public:
    explicit CExchSettingBlock(BYTE nType) noexcept : m_nType(nType) {}
    virtual ~CExchSettingBlock() = default;
    virtual void Serialize(CArchive& ar) = 0;

    BYTE m_nType;
};

class CExchHeader : public CExchSettingBlock {
public:
    CExchHeader() noexcept;
    void Copy(const CExchHeader& src);
    // The type byte only: the fields travel in the header record.
    void Serialize(CArchive& ar) override;
    // "技术指标", "条件选股", "交易系统", "五彩Ｋ线" by the formula's type.
    CString GetTypeName() const;

    CExpression* m_formula;  // not owned
    int32_t m_period;
    int32_t m_exactExRights;
};

class CExchTestRange : public CExchSettingBlock {
public:
    CExchTestRange();
    void Copy(const CExchTestRange& src);
    void Serialize(CArchive& ar) override;

    int32_t m_singleStock;
    int16_t m_maxHeld;
    int32_t m_buyAll;
    int16_t m_maxBuyPerBar;
    int32_t m_randomPick;
    int32_t m_descending;
    CLineCondition m_sortCondition;
    double m_capital;
    PFN_EXCH_LOOKUP m_lookup;  // not stored
    CPtrArray m_stocks;        // host stock records, not owned; entries may be null
};

class CExchMoneyRule : public CExchSettingBlock {
public:
    CExchMoneyRule();
    void Copy(const CExchMoneyRule& src);
    void Serialize(CArchive& ar) override;
    // Operator 0 with "5" and "5", and the buy line the formula's last drawn
    // line (the formula as the shared expression map holds it), else
    // defaultLine.
    void ResetForFormula(CExpression* pFormula, const CString& defaultLine);

    int32_t m_days;
    int32_t m_excludeForcedClose;
    CString m_buyLine;
    CCondCompare m_buyCompare;
    int16_t m_moneyMode;
    float m_moneyValue;
    int16_t m_repeatMode;
    float m_repeatPercent;
    int32_t m_ignoreRepeats;
    int16_t m_ignoreBars;
};

class CExchCloseRule : public CExchSettingBlock {
public:
    CExchCloseRule() noexcept;
    void Copy(const CExchCloseRule& src);
    void Serialize(CArchive& ar) override;

    int32_t m_targetOn;
    int32_t m_takeProfitOn;
    int32_t m_stopLossOn;
    int32_t m_fallBackOn;
    int32_t m_sidewaysOn;
    float m_targetBars;
    float m_takeProfitPercent;
    float m_stopLossPercent;
    int16_t m_fallBackPercent;
    int16_t m_sidewaysPercent;
    int16_t m_fallBackBars;
    int16_t m_sidewaysBars;
};

#pragma pack(push, 1)
struct CExchParamEntry {
    char m_name[64];
    double m_from;
    double m_to;
    double m_step;

    // At least 1, saturating at INT_MAX.
    int GetValueCount() const noexcept;
    void InitFromParam(LPCSTR name, const CNumericValue* pParam, int optimise);
    void SetName(LPCSTR name) noexcept;
};
#pragma pack(pop)

// The per-combination values a result (or the engine's saved copy) holds.
struct CExchValueHolder {
    int32_t m_id;
    void* m_user;
    int32_t m_valueCount;
    double* m_values;  // owned
};

class CExchParamSet : public CExchSettingBlock {
public:
    CExchParamSet() noexcept;
    ~CExchParamSet() override;
    CExchParamSet(const CExchParamSet&) = delete;
    CExchParamSet& operator=(const CExchParamSet&) = delete;
    void Copy(const CExchParamSet& src);
    void Serialize(CArchive& ar) override;

    bool IsValid() const noexcept;
    bool IsOptimised(int i) const noexcept;
    int GetOptimisedCount() const noexcept;
    // Saturates at INT_MAX.
    int GetCombinationCount() const noexcept;
    int GetOptimisedIndex(int k) const noexcept;
    CExchParamEntry* GetOptimisedEntry(int k) const noexcept;
    int Allocate(int n);
    void Free() noexcept;
    int ApplyCombination(int k, CExchValueHolder* pResult) const;
    int InitFromFormula(CExprNameMap* pParams, int optimiseAll);

    int32_t m_count;
    int32_t m_capacity;
    CExchParamEntry* m_entries;  // owned
    char* m_flags;               // owned; 'y' optimised, 'n' kept
};

static_assert(sizeof(CExchParamEntry) == 88, "parameter entry is 88 bytes");
static_assert(offsetof(CExchParamEntry, m_from) == 64 && offsetof(CExchParamEntry, m_to) == 72 &&
                  offsetof(CExchParamEntry, m_step) == 80,
              "parameter entry layout");

// "%.2f" without a trailing 0 and then without ".0": 5, 5.5, 0.25.
CString FormatExchValue(double value);
