// The report pages of a trading-system test (settings, summary, detail,
// tips) as coloured runs of text. The pages are built here without a
// window, so that they can be checked anywhere; the result dialog's rich
// edit only appends the runs in order.
//
// Widths of the label/value columns count code page 936 bytes: a Chinese
// character takes two.
#pragma once

#include <vector>

#include "framework/core/CString.h"
#include "framework/core/Types.h"

class CExchCalcMain;
class CExchParamSet;
class CStringArray;
struct CExchStatBlock;

// Colours of the pages (Windows COLORREF values).
enum : DWORD {
    kExchReportBlack = 0x000000,  // labels
    kExchReportBlue = 0xFF0000,   // values
    kExchReportRed = 0x0000FF,    // headings, warnings
    kExchReportWhite = 0xFFFFFF,  // separators, invisible on the page
};

// One piece of appended text; a line run ends with "\r\n" once appended.
struct ExchReportRun {
    CString text;
    DWORD colour;
    bool lineBreak;
};

// What a page asks of the edit, in order: a clear, then the runs, then
// perhaps the caret back to the start (the detail page scrolls to the top).
class CExchReport {
public:
    void Clear();
    void Text(const CString& text, DWORD colour);
    void Line(const CString& text, DWORD colour);
    // "%18s" label, "%-18s" value.
    void Pair(const CString& label, const CString& value, DWORD labelColour, DWORD valueColour, bool lineBreak);
    // Two pairs with four white spaces between them.
    void TwoPairs(const CString& label1, const CString& value1, const CString& label2, const CString& value2,
                  DWORD labelColour, DWORD valueColour, bool lineBreak);
    // The text the edit shows after the runs (line runs with "\r\n").
    CString GetText() const;

    bool m_cleared = false;
    bool m_caretToStart = false;
    std::vector<ExchReportRun> m_runs;
};

// The settings page; mode 1 the current settings, 0 the result with that
// id; the parameter set defaults to the engine's. Nothing without an engine.
void ExchReportSettings(CExchReport& report, const CExchCalcMain* pEngine, int mode, int resultId,
                        const CExchParamSet* pParams = nullptr);
// Clears, then the summary (summary set) or the detail of the result's
// statistics, or of one stock's when 0 <= stock index < the stock count.
// -1 without an engine or statistics, else 1.
int ExchReportShow(CExchReport& report, const CExchCalcMain* pEngine, int stockIndex, int resultId, bool summary);
// Appended (no clear); -1 without a record or engine, else 1.
int ExchReportSummary(CExchReport& report, const CExchStatBlock* pRecord, const CExchCalcMain* pEngine);
int ExchReportDetail(CExchReport& report, const CExchStatBlock* pRecord, const CExchCalcMain* pEngine);
// Clears and writes the tips page; 1.
int ExchReportTips(CExchReport& report);

CString ExchBuyConditionText(const CExchCalcMain* pEngine);
CString ExchSellConditionText(const CExchCalcMain* pEngine);
// One text per enabled close-out rule, appended; 0 without an engine, else 1.
int ExchCloseRuleTexts(const CExchCalcMain* pEngine, CStringArray& texts);

// The word of a report line around a byte column: backwards from the column
// double-byte characters, letters and digits; forwards "/" as well. So the
// left half of "盈利/亏损交易次数:" gives the whole label, the right half
// "亏损交易次数". Empty for a null line or a column outside it.
CString ExchWordAtColumn(LPCSTR line, int column);
