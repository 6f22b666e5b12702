// The sample host's answers to the condition selection: "Compile Data"
// 30022 runs the selection over the selection market, one stock per posted
// message (or every stock inside the call, a switch of the tests), sending
// the requesting dialog 4 with the progress and each hit, then 5; 9 ends a
// run before it returns, after which nothing of the request is read; 30025
// sends "KIV Comm Data" progress records to the dialog up to done = total;
// 1 answers with "Compile Data" 2 and a block name the test sets.
//
// The requesting dialog is the dialog of the host's thread that answers
// "Compile Data" 3 with the request's stock range. Every record sent stays
// alive until the next run or the host's end.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "formula/Condition.h"
#include "host/select/ConditionCheck.h"
#include "host/select/SelectionMarket.h"
#include "screening/SelectionData.h"

class CSampleHost;

class CHostSelection {
public:
    explicit CHostSelection(CSampleHost& host);
    ~CHostSelection();
    CHostSelection(const CHostSelection&) = delete;
    CHostSelection& operator=(const CHostSelection&) = delete;

    CSelectionMarket& Market() noexcept { return m_market; }

    // --- switches of the tests ---
    // 30022 checks every stock inside the call (the dialog then sees the
    // whole run, its end included, before the call returns).
    bool m_bRunInsideCall = false;
    // The answer to 30022 when a run starts (0: the host refuses to run).
    LRESULT m_nRunAnswer = 1;
    // The block name that code 1 answers with code 2; none when empty.
    std::string m_blockName;
    // The update records 30025 sends (done 1 to this total), and its answer.
    int m_nUpdateSteps = 4;
    LRESULT m_nUpdateAnswer = 1;
    // The update records' type and owner (null: the requesting dialog).
    uint16_t m_nUpdateType = kUpdateTypeOwned;
    HWND m_hUpdateOwner = nullptr;

    // --- what the host saw of the last run request ---
    struct RunSeen {
        uint16_t flags = 0;
        int32_t endDate = 0, startDate = 0, reserved = 0;
        bool hasTargetBlock = false;
        std::vector<std::pair<int32_t, std::string>> ranges;  // type, name
        std::string blockName;  // the range's user block
        bool hasLine = false, hasUnion = false;
        std::unique_ptr<CLineCondition> line;  // copies
        std::unique_ptr<CUnionCondition> unionCondition;
    };
    const RunSeen& LastRun() const noexcept { return m_seen; }
    int RunCount() const noexcept { return m_nRuns; }
    bool IsRunning() const noexcept { return m_bRunning; }
    HWND RunDialog() const noexcept { return m_hDialog; }
    // The codes of the hit stocks of the last run, in hit order.
    const std::vector<std::string>& HitCodes() const noexcept { return m_hitCodes; }
    int StepsSent() const noexcept { return m_nStepsSent; }
    // Requests that arrived while a run was on, and stops received.
    int StopCount() const noexcept { return m_nStops; }
    // The range entries the running request still held when 9 arrived
    // (-1: no run was on).
    int RangeAtStop() const noexcept { return m_nRangeAtStop; }

    // The dialog of this thread whose range answer (code 3) is the range.
    static HWND FindRequester(const void* pRange, UINT nCompileData);

private:
    friend std::shared_ptr<CHostSelection> InstallSelectionAnswers(CSampleHost& host);
    LRESULT StartRun(LPARAM lParam);
    LRESULT Stop();
    LRESULT UpdateQuotes(LPARAM lParam);
    LRESULT AnswerBlockName(LPARAM lParam);
    // One stock; false once the run is over.
    bool Step();
    void PostStep();
    void EndRun();
    void Record(const CalcRequest& request);

    CSampleHost& m_host;
    CSelectionMarket m_market;
    std::unique_ptr<CMapFormulaLines> m_lines;
    std::unique_ptr<CConditionCheck> m_check;

    bool m_bRunning = false;
    unsigned m_nRunId = 0;
    HWND m_hDialog = nullptr;
    const CalcRequest* m_pRequest = nullptr;  // read only while the run is on
    std::vector<SelectionStock*> m_stocks;
    size_t m_nNext = 0;
    std::deque<SelectionProgress> m_progress;  // kept alive: the dialog may keep pointers
    std::deque<SelectionHit> m_hits;
    std::deque<std::string> m_names;
    std::vector<std::string> m_hitCodes;
    int m_nRuns = 0;
    int m_nStops = 0;
    int m_nStepsSent = 0;
    int m_nRangeAtStop = -1;
    RunSeen m_seen;
};

// Installs the answers (30022, 9, 30025, 1) on the host; they live as long
// as the returned object, which the host keeps.
std::shared_ptr<CHostSelection> InstallSelectionAnswers(CSampleHost& host);
