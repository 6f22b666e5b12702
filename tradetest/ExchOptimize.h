// The trading-system selection without its window: several trading-system
// formulas tested one after another with the same settings, every
// parameter optimised, and the best combination of each kept by one
// criterion; and the test stock list it runs on (a fixed stock heading the
// list, further stocks the user adds and removes).
//
// The batch is an engine of its own (CExchOptimizeCalc derives from the
// engine): it starts the engine on each formula, takes the best result when
// a run ends and moves on. What the batch shows goes through
// CExchOptimizeView, so that the dialog (tradetest/win) and the native tests
// drive the same code.
//
// The next formula is never started inside the handling of a run's end:
// that handling runs while the old worker waits for it, and a start from
// there could not wait for that worker. The view posts the start instead
// (PostRunNext), and OnRunNextPosted starts it once the old worker is gone.
#pragma once

#include <cstdint>

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Maps.h"
#include "tradetest/ExchCalcMain.h"

class CExpression;

// The batch flag of the process: -1 at load and after an aborted batch, 1
// while a batch runs, 0 after the user stopped it.
enum : int { kBatchIdle = -1, kBatchStopped = 0, kBatchRunning = 1 };
extern int ExchBatchState;

// The ranking criteria of the criterion combo, in item order (criterion =
// index + 1): "利润率", "年回报", "胜率", "交易数", "成功率".
constexpr int kExchCriterionCount = 5;
extern const char* const kExchCriterionNames[kExchCriterionCount];

// The batch's progress in percent: the formulas finished, each worth step,
// and percent of the current formula's run; truncated, within 0 to 100.
int ExchBatchProgress(int finished, double step, int percent) noexcept;

// A best value as the result list shows it ("%.02f").
CString ExchBestValueText(const CExchResult& best, int criterion);

// The buy condition a formula brings along, as the buy page stores it: a
// trading-system formula its own lines (operator 9, "ENTERLONG",
// "EXITLONG", no second value), a coloured K-line formula operator 10, a
// condition-selection formula operator 8; other formulas keep the rule.
void ExchUseFormulaCondition(CExchMoneyRule& rule, const CExpression* pFormula);

// What the batch shows.
class CExchOptimizeView {
public:
    virtual ~CExchOptimizeView() = default;
    // The row of the formula (an index of m_allFormulas) shows its stored
    // best values.
    virtual void ShowRow(CExpression* pFormula, int row) = 0;
    virtual void SetProgress(int percent) = 0;
    // OnRunNextPosted(index, serial) from a later message of the thread.
    virtual void PostRunNext(int index, int serial) = 0;
};

class CExchOptimizeCalc : public CExchCalcMain {
public:
    CExchOptimizeCalc() = default;
    // Frees the stored best results; the engine part stores the settings.
    ~CExchOptimizeCalc() override;

    // The formulas of the list, in row order (null entries are left out).
    void LoadFormulas(const CPtrArray& formulas);

    // The batch's settings: the period code (6 日线), and the test period:
    // with bUseStored the stored dates and day count stay; otherwise the
    // two dates become the period, its length counted as the buy page
    // counts it. False (nothing changed) when that period has no day.
    bool SetBatchPeriod(int32_t period, bool bUseStored, int32_t start, int32_t end);

    // Starts the batch over m_runFormulas: 0 started (or at once finished),
    // 1 a running batch could not be stopped.
    int StartBatch();
    // The user's stop: the flag becomes 0 once the engine has stopped.
    int StopBatch();
    // Runs the formula after index (-1: the first); 7775, 7776 and 7778
    // through the engine's notifier. The engine's start answer, 0 when
    // nothing was started.
    int RunNext(int index);
    // The posted start of the next formula (serial as handed to the view:
    // a start of an earlier batch is dropped).
    void OnRunNextPosted(int index, int serial);
    // The engine's and the batch's notifications.
    LRESULT OnNotify(WPARAM code, LPARAM value);

    // "缺省测试策略": the default stock is kept, else the list's first stock,
    // else the host's default test stock (71); the list is emptied.
    void UseDefaultStrategy();

    int FindRow(CExpression* pFormula) const;
    // A copy of the whole result, only for a formula without one yet: 1
    // when stored.
    int StoreBest(CExpression* pFormula, const CExchResult* pResult);
    CExchResult* GetStoredBest(CExpression* pFormula) const;
    // The formula under test, or null.
    CExpression* GetCurrentFormula() const;

    CPtrArray m_allFormulas;     // CExpression*, row by row
    CPtrArray m_runFormulas;     // the checked rows' formulas of the batch
    CMapStringToPtr m_bestResults;  // formula name -> owned CExchResult copy
    CPtrArray m_stocks;          // host stock records (not owned)
    void* m_fixedStock = nullptr;   // host stock record, or null
    int m_criterion = 1;
    CExchOptimizeView* m_view = nullptr;
    int m_current = -1;
    int m_progressTotal = 0;
    double m_progressStep = 100.0;
    int m_serial = 0;  // one per batch

private:
    void AdvanceProgress(int value);
    void PostNext();
};

// The test stock list's rows: the fixed stock in row 0 when set, then the
// further stocks. Records are the host's and never owned.
class CExchStockList {
public:
    enum AddResult { kAdded, kDuplicate, kNoStock };
    enum RemoveResult { kRemoved, kNoSelection, kFixedRow };

    void Set(void* pFixed, const CPtrArray& stocks);
    void Get(CPtrArray& out) const;

    int GetRowCount() const;
    void* GetRowStock(int row) const;
    // A stock whose 6-character code is listed already (the market word is
    // not compared) is refused.
    AddResult Add(void* pStock);
    RemoveResult RemoveRow(int row);

    void* m_fixed = nullptr;
    CPtrArray m_stocks;
};

// The 6-character code of a host stock record (bytes 6 to 11) and its
// 16-byte name (bytes 12 to 27) up to the first zero byte.
CString ExchStockCode(const void* pStock);
CString ExchStockName(const void* pStock);
