// The sample host's answers to the indicator selection, the intelligent
// selection and the linkage analysis, over its selection market:
//
// - 19 also resolves the market letters of the module's text files: S
//   0x1101, T 0x1102, Z 0x1201, Y 0x1202, H 0x8101 (every other key goes
//   to the answer in place before);
// - 30024 runs inside the call: per stock of the range (the two A-share
//   markets when it is empty) "Compile Data" 5 with a progress record (the
//   selected count at byte 16, the stock count at 24), then 6 with the stock
//   count, then 4; the request's line condition (flag 0x100) or combined
//   condition decides; the hits go into the block named by the request's
//   target block, after the same name check as the module's;
// - 37 notes the stock area of the intelligent selection; 48 checks every
//   condition-selection formula of the batch's last group over the whole
//   market, writes the hits to "IntelligentSelect.ini" (a section per
//   formula, keys of the market letter and the code), then sends the
//   dialog 4; 21 notes the stocks handed over;
// - the linkage fixture: a "UniteAnalyseStock.ini" of companies with A, B
//   and H shares of the market.
//
// Files go to the Setting and Block folders beside the loaded module.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formula/Condition.h"
#include "host/select/ConditionCheck.h"
#include "shell/base/HostLink.h"

class CSampleHost;

class CHostAnalysis {
public:
    explicit CHostAnalysis(CSampleHost& host);
    ~CHostAnalysis();
    CHostAnalysis(const CHostAnalysis&) = delete;
    CHostAnalysis& operator=(const CHostAnalysis&) = delete;

    // The market word of a letter (0 for none), and back.
    static uint16_t MarketOfLetter(char chLetter) noexcept;
    static char LetterOfMarket(uint16_t nMarket) noexcept;
    // The fixture's text and its rows as "A B H" codes ("-" for none).
    static const char* LinkageFixture() noexcept;
    // Writes the fixture into a Setting folder; false when it cannot.
    static bool WriteLinkageFixture(const std::string& settingFolder);

    // --- what the host saw of the last indicator run ---
    struct IndicatorRun {
        uint16_t flags = 0;
        int32_t endDate = 0;
        std::string targetBlock;
        bool hasTarget = false;
        bool usedLine = false;
        std::unique_ptr<CLineCondition> line;
        std::unique_ptr<CUnionCondition> unionCondition;
        int stocks = 0;
        std::vector<std::string> hitCodes;
        std::string blockFile;  // the block file written, empty for none
    };
    const IndicatorRun& LastIndicatorRun() const noexcept { return m_indicator; }
    int IndicatorRunCount() const noexcept { return m_nIndicatorRuns; }
    // Called inside the run after the last answer, while the dialog still
    // shows its counts (tests read them there).
    void OnIndicatorRunEnd(std::function<void(HWND)> watcher) { m_runEnd = std::move(watcher); }

    // --- the intelligent selection ---
    int BatchCount() const noexcept { return m_nBatches; }
    // The formulas of the last batch, in order, and their hits "S600005".
    const std::vector<std::string>& BatchFormulas() const noexcept { return m_batchFormulas; }
    const std::vector<std::vector<std::string>>& BatchHits() const noexcept { return m_batchHits; }
    int BatchGroupCount() const noexcept { return m_nBatchGroups; }
    // The answer to 48 (0: the host takes no batch, and sends nothing).
    LRESULT m_nBatchAnswer = 1;
    HWND StockArea() const noexcept { return m_hArea; }
    // The codes of each 21 received, in order.
    const std::vector<std::vector<std::string>>& HandedStocks() const noexcept { return m_handed; }

private:
    friend std::shared_ptr<CHostAnalysis> InstallAnalysisAnswers(CSampleHost& host);
    LRESULT FindStock(LPARAM lParam);
    LRESULT RunIndicator(LPARAM lParam);
    LRESULT RunBatch(LPARAM lParam);
    LRESULT TakeStocks(LPARAM lParam);
    std::string ModuleFolder() const;

    CSampleHost& m_host;
    std::function<LRESULT(LPARAM)> m_previousFind;
    std::unique_ptr<CMapFormulaLines> m_lines;
    std::unique_ptr<CConditionCheck> m_check;
    IndicatorRun m_indicator;
    int m_nIndicatorRuns = 0;
    std::function<void(HWND)> m_runEnd;
    int m_nBatches = 0;
    int m_nBatchGroups = 0;
    std::vector<std::string> m_batchFormulas;
    std::vector<std::vector<std::string>> m_batchHits;
    HWND m_hArea = nullptr;
    std::vector<std::vector<std::string>> m_handed;
};

// Installs the answers (19 in front of the one in place, 30024, 37, 48, 21)
// on the host; they live as long as the returned object.
std::shared_ptr<CHostAnalysis> InstallAnalysisAnswers(CSampleHost& host);
