// The alarm manager without its window: the conditions, tasks and hits of
// CAlarmStore with everything the manager does to them, the host exchange
// of a run and the texts of its list rows and caption.
//
// The host holds the address of the task array while a run is on. Every
// change of the tasks (or of what a task points to) while running is
// bracketed by "Compile Data" 26 with the manager before and 25 with the
// task array after, so the host never reads an array being changed.
//
// The window (CDlgAlarmMan) derives from nothing here: it owns one core,
// tells it which value the host gets as "the manager", and refills its lists
// when the core's hooks ask it to.
#pragma once

#include <cstdint>

#include "framework/core/CString.h"
#include "screening/AlarmData.h"

// List cells are cut to this many bytes (a 260-byte cell buffer).
constexpr int kAlarmListCellBytes = 259;

// The bytes of a text cut to at most nMaxBytes, never inside a character.
CString CutTextOnCharBoundary(const CString& text, int nMaxBytes);

// Button 1529's two captions: what it reads decides start or stop.
extern const char* const kAlarmStartCaption;  // "启动预警"
extern const char* const kAlarmStopCaption;   // "关闭预警"

// The texts of one row of the condition list.
struct AlarmConditionRow {
    int nImage;          // 0 activated, 1 masked
    CString cells[5];    // name, type, stocks, hit count, state
};

// The texts of one row of the hit list.
struct AlarmHitRow {
    int nImage;          // 2 seen, 3 new
    CString cells[4];    // code, condition name, time, price (empty: a hit holds no price)
};

// The "type" and "state" cells of a condition, shared with the add-stock list.
CString AlarmConditionTypeText(const CAlarmCondition& c);
CString AlarmConditionStateText(const CAlarmCondition& c);
CString AlarmConditionStocksText(const CAlarmCondition& c);

class CAlarmManagerCore : public CAlarmStore {
public:
    CAlarmManagerCore();
    ~CAlarmManagerCore();

    // What codes 28 and 26 carry as the manager (the window object).
    void SetManagerParam(LPARAM lManager) noexcept { m_lManager = lManager; }
    LPARAM ManagerParam() const noexcept { return m_lManager; }

    // "Compile Data" 28 with the manager.
    void AnnounceToHost() const;

    // "Compile Data" answered by the manager. Codes 5, 7 and 2 reach the
    // hooks; the others are answered here.
    LRESULT OnCompileData(int32_t nCode, LPARAM lParam);

    // Code 0: a hit reported by the host. The condition's flags, or -1 for
    // a null record or an index outside the list.
    LRESULT OnHitNotice(CAlarmHit* pHostRecord);
    // Code 1: adds the stock to the current condition and its task. 0 added,
    // 1 already listed, -1 null or no current condition.
    LRESULT AddStockToCurrent(CStockInfo* pStock);
    // 1 already listed (the first 52 bytes equal), else appended and 0.
    static int AddStockToList(CAlarmCondition& condition, CStockInfo* pStock);
    // Code 4: 1 when a condition has the name (ignoring case), 0 none, -1
    // null or empty.
    LRESULT HasConditionNamed(const CString* pName) const;
    // The first condition of the name (ignoring case), -1 when none.
    int FindConditionByName(const CString& name) const;
    // Codes 8 and 9: activate or mask the condition of that name.
    LRESULT SetActiveByName(const CString* pName, BOOL bActivate);

    // Activates (0x8000 and, unless bKeepUserBit, 0x4000) or masks
    // (clearing them) condition nIndex, or every condition for -1, and sets
    // their tasks' active words; 0 and no change for an index below -1 or
    // past the list.
    int SetConditionsActive(BOOL bActivate, int nIndex, BOOL bKeepUserBit);
    // Each task takes its condition's activation (and the condition's
    // 0x8000 follows it).
    void SyncTasksWithConditions();

    // Button 1529 by its caption, menu 7105 / code 6, and menu 7104.
    void OnStartStop();
    // The start branch: "关闭预警", the tasks synchronised and handed over
    // (25) when there are any, the run on.
    void OnStartRun();
    void OnStartAlarm();
    void OnStopAlarm();
    BOOL IsRunButton() const noexcept { return m_bRunCaption; }
    const char* StartStopCaption() const noexcept { return m_bRunCaption ? kAlarmStopCaption : kAlarmStartCaption; }

    // A new condition accepted by the editor (owned from now on).
    void AddCondition(CAlarmCondition* pCondition);
    // The current condition was changed in place by the editor.
    void ConditionModified();
    // Whether the current condition may be edited now (not while running).
    bool CanModifyCurrent() const;
    // Deletes the current condition; 0 when there is none. Its hits stay.
    int DeleteCurrentCondition();
    // 2 the current hit, 1 every hit; their host words cleared first.
    void DeleteHits(int nWhich);
    void ClearNewHitMarks(int nIndex = -1);

    // After the settings dialog's OK: the manager flags from its two boxes,
    // and the period and sound file into every task (shared sound) or the
    // current one.
    void ApplySettings(BOOL bShareSound, BOOL bKeepHits);
    void ApplySettingsToTasks(int nIndex);

    // Close: the condition file is written (0 when it could not be: the
    // window stays open), then "Compile Data" 26 with 1.
    int Close();

    bool IsCurrentConditionValid() const;
    AlarmConditionRow DescribeCondition(INT_PTR i) const;
    AlarmHitRow DescribeHit(INT_PTR i) const;
    // "预警管理 - 共进行%d次计算" with the first task's count; empty without tasks.
    CString CaptionText() const;

    int32_t m_nCurrentCondition;
    int32_t m_nCurrentHit;

protected:
    // The lists are filled again from the start (conditions) or get the
    // hits not yet shown.
    virtual void RefillConditionList() {}
    virtual void AppendNewHitRows() {}
    // Code 5 with 0, code 7 and code 2: the window's work.
    virtual void ShowManager() {}
    virtual void RunAnalysis(LPCSTR /*lpszConditionText*/) {}
    virtual void NewCondition(CStockInfo* /*pPreset*/) {}

private:
    // 26 with the manager when the run is on; true when it was.
    bool BeginTaskChange() const;
    void EndTaskChange(bool bWasRunning);
    void RebuildTasks();

    LPARAM m_lManager;
    BOOL m_bRunCaption;  // the button reads "关闭预警"
};
