// The sample host's answers to the block analysis: three block classes made
// from its selection market (the stocks, blocks of them, the stocks'
// capital as their weights, and a value array per stock). "Compile Data" 22
// names the analysis window; 10 with class 0 sends it "Compile Data" 0 with
// the class array inside the call, 10 with another class sends 2 with that
// class; 11 fills every stock's values of the class with the last value of
// the last drawn line of each formula named in the array at byte 84 of the
// class record, then sends 1 with the class; 12 forgets the window.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "screening/BlockAnalysisCore.h"

class CSampleHost;
class CMapFormulaLines;

class CHostBlockAnalysis {
public:
    explicit CHostBlockAnalysis(CSampleHost& host);
    ~CHostBlockAnalysis();
    CHostBlockAnalysis(const CHostBlockAnalysis&) = delete;
    CHostBlockAnalysis& operator=(const CHostBlockAnalysis&) = delete;

    CPtrArray& Classes() noexcept { return m_classes; }
    BlockClassRecord& ClassAt(int i) { return *m_records[static_cast<size_t>(i)]; }
    HWND Dialog() const noexcept { return m_hDialog; }
    // The formula names the last 11 read, and how many 11 arrived.
    const std::vector<std::string>& LastFormulas() const noexcept { return m_lastFormulas; }
    int CalcCount() const noexcept { return m_nCalcs; }

    // The names of the classes, in order.
    static const char* const kClassNames[3];

private:
    friend std::shared_ptr<CHostBlockAnalysis> InstallBlockAnswers(CSampleHost& host);
    void Build();
    LRESULT AnswerClass(LPARAM lParam);
    LRESULT Calculate(LPARAM lParam);
    void AddBlock(BlockClassRecord& cls, const char* name, const std::vector<int>& stocks);

    CSampleHost& m_host;
    std::unique_ptr<CMapFormulaLines> m_lines;
    CPtrArray m_classes;
    std::vector<std::unique_ptr<BlockClassRecord>> m_records;
    std::deque<BlockRecord> m_blocks;
    std::deque<double> m_weights;
    std::deque<CBlockValueArray> m_values;
    HWND m_hDialog = nullptr;
    std::vector<std::string> m_lastFormulas;
    int m_nCalcs = 0;
};

// Installs the answers (22, 10, 11, 12); they live as long as the returned
// object, which the host keeps.
std::shared_ptr<CHostBlockAnalysis> InstallBlockAnswers(CSampleHost& host);
