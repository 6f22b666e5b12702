// The rules of the alarm dialogs without their windows: the settings'
// period spin and OK, the analysis filter, choices, dates and export lines,
// the add-stock list, caption and messages, and the condition editor's stock
// list and option bits. The dialogs (screening/win) only move these texts
// and values into and out of their controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "screening/AlarmData.h"

// ---- settings (template 7092) ---------------------------------------------------------

// A click on the period's up-down control: the period minus the step, a
// result above 86400 wrapping to 1 and one of 0 or below to 86400.
int32_t SpinAlarmPeriod(int32_t nPeriod, int nStep) noexcept;

// A period as typed: true and the number for a whole decimal number from 1
// to 86400 (blanks around it allowed), false for anything else.
bool ParseAlarmPeriod(const char* lpszText, int32_t& nPeriod) noexcept;

extern const char* const kAlarmPeriodRangeMessage;  // "预警计算周期应为1至86400秒!"

// What the settings dialog edits: one record alone (index -1), or the
// manager's conditions and the index shown.
class CAlarmSettingsCore {
public:
    // pFirst: the condition array, or the record when nIndex is -1.
    CAlarmSettingsCore(void* pFirst, int nIndex, uint16_t nManagerFlags);

    // The values shown: true when the edits get texts (a record, or an
    // index inside the conditions).
    bool LoadValues();
    // The up-down click: works on the stored period.
    void Spin(int nStep) { m_nPeriod = SpinAlarmPeriod(m_nPeriod, nStep); }
    // OK with the texts of 7076 and 7077 and the two boxes. False for a
    // period that is not a number from 1 to 86400: nothing is changed.
    bool Apply(const CString& soundFile, const CString& periodText, BOOL bShareSound, BOOL bKeepHits,
               BOOL bKeepBoxEnabled);

    CAlarmCondition* m_pRecord;
    CPtrArray* m_pConditions;
    int m_nIndex;
    int32_t m_nPeriod;
    CString m_strSoundFile;
    BOOL m_bSeveral;
    BOOL m_bShareSound;
    BOOL m_bKeepHits;
};

// ---- analysis (template 374) ----------------------------------------------------------

extern const char* const kAllConditionsText;  // "所有条件"
extern const char* const kAllStocksText;      // "所有股票"

// Hit list cells are cut to this many bytes.
constexpr int kAnalysisCellBytes = 1023;

struct AlarmAnalysisRow {
    int nHit;            // index in the hit array
    CString cells[7];    // code, name, time, three values, description
};

// The hits listed for the filters (-1 dates: no limit), in array order.
std::vector<AlarmAnalysisRow> FilterAlarmHits(const CPtrArray* pHits, const CString& conditionFilter,
                                              const CString& stockFilter, int32_t nBegin, int32_t nEnd);

// The entries of the two choices: "所有条件" / "所有股票" first, then each
// condition name and code met in the hits once (whole names compared
// ignoring case).
struct AlarmFilterChoices {
    std::vector<CString> conditions;
    std::vector<CString> stocks;
};
AlarmFilterChoices CollectAlarmFilterChoices(const CPtrArray* pHits);

// A picker's month and day as the bounds of a range.
inline int32_t AlarmRangeBegin(int nMonth, int nDay) noexcept { return nMonth * 1000000 + nDay * 10000; }
inline int32_t AlarmRangeEnd(int nMonth, int nDay) noexcept { return nMonth * 1000000 + nDay * 10000 + 2359; }

// A date choice closed up: the stored range takes the new one when it is
// accepted (or when none was stored yet); false when refused (the pickers
// show the stored range again). An end choice is also refused past nTodayEnd.
bool AcceptAlarmBeginChoice(int32_t& nBegin, int32_t& nEnd, int32_t nNewBegin, int32_t nNewEnd) noexcept;
bool AcceptAlarmEndChoice(int32_t& nBegin, int32_t& nEnd, int32_t nNewBegin, int32_t nNewEnd,
                          int32_t nTodayEnd) noexcept;

// The export file's header line and the line of one hit.
CString AlarmExportHeader();
CString AlarmExportLine(const CAlarmHit& hit);

// ---- add stock (template 7110) --------------------------------------------------------

struct AddStockRow {
    int nCondition;     // index in the manager's list
    int nImage;         // 0 activated, 1 masked
    CString cells[4];   // name, type, stocks, state
};
// The conditions a stock may be added to: every one without a block.
std::vector<AddStockRow> ListAddStockConditions(const CPtrArray& conditions);

// The code (bytes 6 to 11) and the name (bytes 12 to 27) of a host stock
// record, each up to its first zero byte.
CString HostStockCode(const CStockInfo& stock);
CString HostStockName(const CStockInfo& stock);
// "将股票<name>(<code>)加入预警".
CString AddStockCaption(const CStockInfo& stock);
// "所选择的预警已包含股票<code>,请重新选择预警!" or, on the add-and-start
// path, "...,请重新选择预警（没有改变预警状态）！".
CString AlreadyHoldsStockMessage(const CStockInfo& stock, bool bAddAndStart);

// ---- condition editor (template 290) --------------------------------------------------

// The stock list's cells: the code and the name cut at 8 bytes on a
// character boundary.
CString EditorStockNameCell(const CStockInfo& stock);
// Whether a listed stock has the same market word and code.
bool EditorListHoldsStock(const CPtrArray& stocks, const CStockInfo& stock);
// "已包含股票<code>."
CString EditorAlreadyListedMessage(const CStockInfo& stock);

// The record's flags with bits 0 to 3 from the four boxes.
uint16_t ComposeAlarmFlags(uint16_t nFlags, BOOL bBlock, BOOL bSound, BOOL bPopup, BOOL bKeepWatching) noexcept;
// OK is enabled with a name and a stock or a block.
inline bool AlarmEditorCanAccept(const CString& name, INT_PTR nStocks, const CString& blockName) noexcept
{
    return !name.IsEmpty() && (nStocks > 0 || !blockName.IsEmpty());
}
