// The sample host's side of the alarm run and of the alarm dialogs' requests.
//
// - 28 keeps the alarm manager's window (lParam the manager object); 25
//   takes the task array, 26 lets go of it (nothing is read until the next
//   25); 29 with lParam 0 ends the run (any other 29 is the stock look-up).
// - A pass (on a timer, or at once through RunPass): each active task's
//   count grows and its stocks are checked on their last bar (by default
//   with the selections' condition check over the market's bars and the
//   host's formulas, host/select/ConditionCheck.h); each hit goes
//   to the manager as "Compile Data" 0 with a record of the CAlarmHit
//   layout (condition index = task index, a time a test can fix, the 5-,
//   10- and 20-day average closes). An answer without 0x8000 takes the task
//   out until the next 25.
// - 32 answers 1 when a current stock is set, and to a dialog (lParam other
//   than -1) also sends "Compile Data" 0 with that stock's record.
// - 23 takes letters and digits only; HandStock gives the dialog that asked
//   last a chosen stock as "Compile Drag Data".
// - 24 answers the dialog with "Compile Data" 0 and the block names; 31 and
//   30 answer from the blocks (30 can be made to fail).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "shell/base/HostLink.h"

class CSampleHost;
class CStockInfo;
struct CalcRequest;

class CHostAlarmRun {
public:
    // Whether a stock meets a task's request on its last bar.
    using Check = std::function<bool(const CalcRequest& request, const CStockInfo& stock)>;
    // The stock's daily closes, oldest first.
    using Closes = std::function<std::vector<double>(const CStockInfo& stock)>;

    explicit CHostAlarmRun(CSampleHost& host);
    CHostAlarmRun(const CHostAlarmRun&) = delete;
    CHostAlarmRun& operator=(const CHostAlarmRun&) = delete;

    // Installs the answers on the host (29 with a key keeps its earlier answer).
    void Install();

    HWND ManagerWindow() const noexcept { return m_hManager; }
    const CPtrArray* Tasks() const noexcept { return m_pTasks; }
    bool IsRunning() const noexcept { return m_bRunning; }

    void SetCheck(Check check) { m_check = std::move(check); }
    void SetCloses(Closes closes) { m_closes = std::move(closes); }
    // The time of the hits (MMDDhhmm); 0: the local time of the pass.
    void SetHitTime(int32_t nTime) noexcept { m_nHitTime = nTime; }
    // A pass every nMs milliseconds while the run is on; 0 stops the timer.
    void SetPassInterval(UINT nMs);
    // One pass now; the number of hits sent.
    int RunPass();
    // The manager's answers to the hits, in order.
    const std::vector<LRESULT>& HitAnswers() const noexcept { return m_answers; }

    // 32: the host's current stock (null: none).
    void SetCurrentStock(CStockInfo* pStock) noexcept { m_pCurrent = pStock; }
    // The stock search's choice to the dialog of the last 23; its answer.
    LRESULT HandStock(const CStockInfo& stock);
    void* LastKeyDialog() const noexcept { return m_pKeyDialog; }

    // The blocks of 24, 31 and 30.
    void AddBlock(const char* pszName, std::vector<CStockInfo*> stocks);
    void SetBlockStocksFail(bool bFail) noexcept { m_bFailBlockStocks = bFail; }

private:
    LRESULT OnKey(LPARAM lParam);
    LRESULT OnCurrentStock(LPARAM lParam);
    LRESULT OnBlockNames(LPARAM lParam);
    LRESULT OnBlockCount(LPARAM lParam) const;
    LRESULT OnBlockStocks(LPARAM lParam) const;
    void ScheduleNextPass();
    std::vector<double> DefaultCloses(const CStockInfo& stock) const;
    bool DefaultCheck(const CalcRequest& request, const CStockInfo& stock) const;

    struct Block {
        CString name;
        std::vector<CStockInfo*> stocks;
    };

    CSampleHost& m_host;
    HWND m_hManager = nullptr;
    const CPtrArray* m_pTasks = nullptr;
    bool m_bRunning = false;
    std::vector<bool> m_takenOut;
    Check m_check;
    Closes m_closes;
    int32_t m_nHitTime = 0;
    UINT m_nPassMs = 0;
    bool m_bPassScheduled = false;
    std::vector<LRESULT> m_answers;
    CStockInfo* m_pCurrent = nullptr;
    void* m_pKeyDialog = nullptr;
    std::vector<Block> m_blocks;
    CStringArray m_blockNames;
    bool m_bFailBlockStocks = false;
};
