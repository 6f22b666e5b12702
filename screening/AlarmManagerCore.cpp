/*
 * Keeps three lists in step for a run of alarms: the conditions, one task per condition at the
 * same index, and the hits. Host messages enter through OnCompileData and branch by code into
 * hits, stock additions, name lookups or the start of a run. A condition's activated bit is the
 * lasting choice; its in-run bit and its task's active word are derived from it when a run starts.
 * Code that changes tasks calls BeginTaskChange first and passes the result to EndTaskChange, so
 * the run resumes only if it was on. State texts read the global running flag, so lists are
 * refilled after that flag changes.
 */
#include "screening/AlarmManagerCore.h"

#include <cstring>

#include "framework/core/Cp936.h"
#include "formula/SystemSeam.h"

const char* const kAlarmStartCaption = "启动预警";
const char* const kAlarmStopCaption = "关闭预警";

namespace {

constexpr int kCodeLength = 6;

// A code that fills all six bytes leaves no terminator among them, so the length is bounded
// instead of searched for freely; a shorter code ends at its first zero byte.
CString CodeOfKey(const StockCode& key)
{
    return CString(key.code, static_cast<int>(strnlen(key.code, kCodeLength)));
}

// Passes the address of the array object, not of its elements, so the array must stay where it is
// for as long as the host uses it.
LPARAM TaskArrayParam(const CPtrArray& tasks) { return reinterpret_cast<LPARAM>(&tasks); }

}  // namespace

// A limit that falls on the second byte of a character drops that whole character: four two-byte
// characters cut to 5 bytes keep 4. A negative limit counts as zero.
CString CutTextOnCharBoundary(const CString& text, int nMaxBytes)
{
    const int nLength = text.GetLength();
    if (nMaxBytes < 0)
        nMaxBytes = 0;
    if (nLength <= nMaxBytes)
        return text;
    return text.Left(CharStart936(text.GetString(), nLength, nMaxBytes));
}

CString AlarmConditionTypeText(const CAlarmCondition& c)
{
    // A line condition without its line object falls through to the union test, and only then to
    // the "unknown" text.
    if (c.m_nKind == kAlarmKindLine && c.m_pLine)
        return c.m_pLine->m_strFormula.Get();
    if (c.m_pUnion)
        return "组合条件";
    return "不可知的类型";
}

CString AlarmConditionStateText(const CAlarmCondition& c)
{
    // Both tests are needed: the in-run bit can be set by activating a condition while no run is
    // on.
    return (c.m_nFlags & ALARM_IN_RUN) && IsAlarmRunning() ? "预警中..." : "预警停止";
}

CString AlarmConditionStocksText(const CAlarmCondition& c)
{
    CString text;
    text.Format("%d支股票", static_cast<int>(c.GetStockCount()));
    return text;
}

CAlarmManagerCore::CAlarmManagerCore()
    : m_nCurrentCondition(-1), m_nCurrentHit(-1), m_lManager(0), m_bRunCaption(FALSE)
{
}

CAlarmManagerCore::~CAlarmManagerCore() = default;

void CAlarmManagerCore::AnnounceToHost() const { SendCompileDataToHost(CDC_ALARM_MAN_OPEN, m_lManager); }

// The result records whether the host was told to stop. Losing it would leave the host stopped
// after the change, or start a run that was not on.
bool CAlarmManagerCore::BeginTaskChange() const
{
    if (!IsAlarmRunning())
        return false;
    SendCompileDataToHost(CDC_STOP_ALARMS, m_lManager);
    return true;
}

void CAlarmManagerCore::EndTaskChange(bool bWasRunning)
{
    if (bWasRunning)
        SendCompileDataToHost(CDC_START_ALARMS, TaskArrayParam(m_tasks));
}

// Rebuilding every task, not just the changed one, keeps task i paired with condition i, which the
// loops below rely on.
void CAlarmManagerCore::RebuildTasks()
{
    DeleteTasks(-1);
    BuildTasks(-1);
}

// The code decides what lParam is: a record, an index, a string pointer or a plain number. The
// meaning of the result also changes with the code.
LRESULT CAlarmManagerCore::OnCompileData(int32_t nCode, LPARAM lParam)
{
    switch (nCode) {
    case 0:
        return OnHitNotice(reinterpret_cast<CAlarmHit*>(lParam));
    case 1:
        return AddStockToCurrent(reinterpret_cast<CStockInfo*>(lParam));
    case 2:
        if (!lParam)
            return -1;
        NewCondition(reinterpret_cast<CStockInfo*>(lParam));
        return 1;
    case 3:
        // Stored without a range check; the methods that use the index check it themselves.
        m_nCurrentCondition = static_cast<int32_t>(lParam);
        return 1;
    case 4:
        return HasConditionNamed(reinterpret_cast<const CString*>(lParam));
    case 5:
        if (lParam == 0)
            ShowManager();
        return 1;
    case 6:
        OnStartAlarm();
        return 1;
    case 7:
        if (!lParam)
            return 0;
        RunAnalysis(reinterpret_cast<const CString*>(lParam)->GetString());
        return 1;
    case 8:
    case 9:
        return SetActiveByName(reinterpret_cast<const CString*>(lParam), nCode == 8);
    default:
        return 1;
    }
}

LRESULT CAlarmManagerCore::OnHitNotice(CAlarmHit* pHostRecord)
{
    if (!pHostRecord)
        return -1;
    // The index comes from outside, so it is checked before it reaches the list.
    const int32_t nIndex = pHostRecord->m_nConditionIndex;
    if (nIndex < 0 || nIndex >= GetConditionCount())
        return -1;
    CAlarmCondition* pCondition = GetCondition(nIndex);
    if (!pCondition)
        return -1;
    auto* pHit = new CAlarmHit(pHostRecord);
    m_hits.Add(pHit);
    // The name goes into both records because the manager's own hit was built before the name was
    // known.
    pHostRecord->m_strConditionName = pCondition->m_strName;
    pHit->m_strConditionName = pCondition->m_strName;
    AppendNewHitRows();
    ++pCondition->m_nHitCount;
    // Without the keep-watching flag one hit ends the condition for this run. The activated bit
    // stays, so the next start puts it back, and the returned flags show the cleared bit.
    if (!(pCondition->m_nFlags & ALARM_KEEP_WATCHING))
        pCondition->m_nFlags &= static_cast<uint16_t>(~ALARM_IN_RUN);
    RefillConditionList();
    // A description the host already supplied is kept.
    if (pHostRecord->m_strDescription.IsEmpty())
        pHostRecord->m_strDescription = DescribeUnionCondition(pCondition->m_pUnion);
    return static_cast<LRESULT>(static_cast<uint32_t>(pCondition->m_nFlags));
}

// Comparison is over the whole record, so the same stock with any differing byte is added as
// another entry.
int CAlarmManagerCore::AddStockToList(CAlarmCondition& condition, CStockInfo* pStock)
{
    for (INT_PTR i = 0; i < condition.GetStockCount(); ++i) {
        const CStockInfo* pListed = condition.GetStockAt(i);
        if (pListed && std::memcmp(pListed, pStock, sizeof(CStockInfo)) == 0)
            return 1;
    }
    condition.m_stocks.Add(pStock);
    return 0;
}

LRESULT CAlarmManagerCore::AddStockToCurrent(CStockInfo* pStock)
{
    if (!pStock || !IsCurrentConditionValid())
        return -1;
    CAlarmCondition* pCondition = GetCondition(m_nCurrentCondition);
    // Leaving here for a duplicate avoids stopping and restarting the run when nothing changes.
    if (!pCondition || AddStockToList(*pCondition, pStock) == 1)
        return pCondition ? 1 : -1;
    const bool bRunning = BeginTaskChange();
    // The task has a stock list of its own, so adding to the condition alone would not reach it.
    if (m_nCurrentCondition < GetTaskCount())
        GetTask(m_nCurrentCondition)->m_stocks.Add(pStock);
    EndTaskChange(bRunning);
    return 0;
}

int CAlarmManagerCore::FindConditionByName(const CString& name) const
{
    for (INT_PTR i = 0; i < GetConditionCount(); ++i)
        if (GetCondition(i) && GetCondition(i)->m_strName.CompareNoCase(name) == 0)
            return static_cast<int>(i);
    return -1;
}

LRESULT CAlarmManagerCore::HasConditionNamed(const CString* pName) const
{
    // An empty name gets its own answer here, otherwise it would match a condition that has no
    // name.
    if (!pName || pName->IsEmpty())
        return -1;
    return FindConditionByName(*pName) >= 0 ? 1 : 0;
}

LRESULT CAlarmManagerCore::SetActiveByName(const CString* pName, BOOL bActivate)
{
    if (!pName)
        return 0;
    const int nIndex = FindConditionByName(*pName);
    if (nIndex < 0)
        return 0;
    return SetConditionsActive(bActivate, nIndex, FALSE);
}

int CAlarmManagerCore::SetConditionsActive(BOOL bActivate, int nIndex, BOOL bKeepUserBit)
{
    // Checked before BeginTaskChange, so a bad index does not interrupt the run.
    if (nIndex < -1 || nIndex >= GetConditionCount())
        return 0;
    const bool bRunning = BeginTaskChange();
    const INT_PTR nFirst = nIndex == -1 ? 0 : nIndex;
    const INT_PTR nEnd = nIndex == -1 ? GetConditionCount() : nIndex + 1;
    // Keeping the user bit matters when a run stops: only the in-run bit goes, and the next start
    // still knows which conditions were chosen.
    uint16_t nBits = ALARM_IN_RUN;
    if (!bKeepUserBit)
        nBits |= ALARM_ACTIVATED;
    // With three conditions, -1 covers 0 to 2, while index 2 covers just the last one.
    for (INT_PTR i = nFirst; i < nEnd; ++i) {
        CAlarmCondition* pCondition = GetCondition(i);
        if (pCondition) {
            if (bActivate)
                pCondition->m_nFlags |= nBits;
            else
                pCondition->m_nFlags &= static_cast<uint16_t>(~nBits);
        }
        if (i < GetTaskCount())
            GetTask(i)->m_nActive = bActivate ? 1 : 0;
    }
    EndTaskChange(bRunning);
    RefillConditionList();
    return 1;
}

void CAlarmManagerCore::SyncTasksWithConditions()
{
    for (INT_PTR i = 0; i < GetTaskCount() && i < GetConditionCount(); ++i) {
        CAlarmCondition* pCondition = GetCondition(i);
        if (!pCondition)
            continue;
        if (pCondition->m_nFlags & ALARM_ACTIVATED) {
            GetTask(i)->m_nActive = 1;
            pCondition->m_nFlags |= ALARM_IN_RUN;
        } else {
            GetTask(i)->m_nActive = 0;
            pCondition->m_nFlags &= static_cast<uint16_t>(~ALARM_IN_RUN);
        }
    }
}

void CAlarmManagerCore::OnStartRun()
{
    m_bRunCaption = TRUE;
    // The tasks are synchronised before they are handed over, so the host receives current active
    // words. Without tasks nothing is sent, but the run still counts as on.
    if (GetTaskCount() > 0) {
        SyncTasksWithConditions();
        SendCompileDataToHost(CDC_START_ALARMS, TaskArrayParam(m_tasks));
    }
    SetAlarmRunning(TRUE);
    RefillConditionList();
}

// Stopping the host comes first. In the other order SetConditionsActive would find the run on and
// hand the tasks back with a start message.
void CAlarmManagerCore::OnStopAlarm()
{
    m_bRunCaption = FALSE;
    StopHostRun();
    SetConditionsActive(FALSE, -1, TRUE);
}

void CAlarmManagerCore::OnStartStop()
{
    if (m_bRunCaption)
        OnStopAlarm();
    else
        OnStartRun();
}

void CAlarmManagerCore::OnStartAlarm()
{
    // With the index at -1 this activates every condition; any other index outside the list
    // activates none, and the run starts either way.
    SetConditionsActive(TRUE, m_nCurrentCondition, FALSE);
    OnStartRun();
}

// The list is extended before the rebuild so that the new condition gets its task. Null is ignored
// without touching the run.
void CAlarmManagerCore::AddCondition(CAlarmCondition* pCondition)
{
    if (!pCondition)
        return;
    const bool bRunning = BeginTaskChange();
    m_conditions.Add(pCondition);
    RebuildTasks();
    RefillConditionList();
    EndTaskChange(bRunning);
}

bool CAlarmManagerCore::IsCurrentConditionValid() const
{
    return m_nCurrentCondition >= 0 && m_nCurrentCondition < GetConditionCount();
}

bool CAlarmManagerCore::CanModifyCurrent() const { return !IsAlarmRunning() && IsCurrentConditionValid(); }

void CAlarmManagerCore::ConditionModified()
{
    const bool bRunning = BeginTaskChange();
    RebuildTasks();
    RefillConditionList();
    EndTaskChange(bRunning);
}

int CAlarmManagerCore::DeleteCurrentCondition()
{
    if (!IsCurrentConditionValid())
        return 0;
    const bool bRunning = BeginTaskChange();
    // The tasks point into the condition: they go first.
    DeleteTasks(-1);
    delete GetCondition(m_nCurrentCondition);
    m_conditions.RemoveAt(m_nCurrentCondition);
    // Conditions after the removed one move down by one, so their tasks are built anew at the new
    // positions.
    BuildTasks(-1);
    RefillConditionList();
    EndTaskChange(bRunning);
    // Deleting index 2 of three leaves a count of 2, so the selection returns to 0. With an empty
    // list 0 is still invalid.
    if (m_nCurrentCondition >= GetConditionCount())
        m_nCurrentCondition = 0;
    return 1;
}

void CAlarmManagerCore::DeleteHits(int nWhich)
{
    if (nWhich == 2) {
        if (m_nCurrentHit < 0 || m_nCurrentHit >= GetHitCount())
            return;
        CAlarmHit* pHit = GetHit(m_nCurrentHit);
        pHit->m_nHostWord = 0;
        delete pHit;
        // The index is left as it is: it now names the following hit, or lies past the end, where
        // the next call returns at once.
        m_hits.RemoveAt(m_nCurrentHit);
    } else if (nWhich == 1) {
        for (INT_PTR i = 0; i < GetHitCount(); ++i)
            GetHit(i)->m_nHostWord = 0;
        // The qualifier is needed because this method's name hides the base class's version
        // without arguments.
        CAlarmStore::DeleteHits();
    }
}

void CAlarmManagerCore::ClearNewHitMarks(int nIndex)
{
    for (INT_PTR i = 0; i < GetHitCount(); ++i)
        if (nIndex == -1 || i == nIndex)
            GetHit(i)->m_nFlags &= static_cast<uint16_t>(~ALARM_HIT_NEW);
}

// An index that matches no task changes nothing, though a run that is on is still stopped and
// restarted.
void CAlarmManagerCore::ApplySettingsToTasks(int nIndex)
{
    const bool bRunning = BeginTaskChange();
    for (INT_PTR i = 0; i < GetTaskCount() && i < GetConditionCount(); ++i) {
        if (nIndex != -1 && i != nIndex)
            continue;
        CAlarmTask* pTask = GetTask(i);
        pTask->m_nPeriod = GetAlarmPeriod();
        pTask->m_strSoundFile = GetCondition(i)->GetSoundFile();
    }
    EndTaskChange(bRunning);
}

void CAlarmManagerCore::ApplySettings(BOOL bShareSound, BOOL bKeepHits)
{
    if (bShareSound) {
        m_nManagerFlags |= ALARM_SHARE_SOUND;
        ApplySettingsToTasks(-1);
    } else {
        m_nManagerFlags &= static_cast<uint16_t>(~ALARM_SHARE_SOUND);
        // Without sharing, tasks other than the current one keep the period and sound file they
        // had.
        if (IsCurrentConditionValid())
            ApplySettingsToTasks(m_nCurrentCondition);
    }
    if (bKeepHits)
        m_nManagerFlags |= ALARM_KEEP_HITS;
    else
        m_nManagerFlags &= static_cast<uint16_t>(~ALARM_KEEP_HITS);
}

int CAlarmManagerCore::Close()
{
    // A failed save returns before the stop message, so the run goes on while the window stays
    // open.
    if (!SaveConditions())
        return 0;
    SendCompileDataToHost(CDC_STOP_ALARMS, 1);
    return 1;
}

AlarmConditionRow CAlarmManagerCore::DescribeCondition(INT_PTR i) const
{
    AlarmConditionRow row{1, {}};
    // A bad index or empty slot gives a masked row with blank cells, so callers need no check.
    const CAlarmCondition* pCondition = i >= 0 && i < GetConditionCount() ? GetCondition(i) : nullptr;
    if (!pCondition)
        return row;
    const CAlarmCondition& c = *pCondition;
    row.nImage = (c.m_nFlags & ALARM_ACTIVATED) ? 0 : 1;
    row.cells[0] = c.m_strName;
    row.cells[1] = AlarmConditionTypeText(c);
    row.cells[2] = c.m_strBlockName.IsEmpty() ? AlarmConditionStocksText(c) : c.m_strBlockName;
    row.cells[3].Format("%d", static_cast<int>(c.m_nHitCount));
    row.cells[4] = AlarmConditionStateText(c);
    for (CString& cell : row.cells)
        cell = CutTextOnCharBoundary(cell, kAlarmListCellBytes);
    return row;
}

AlarmHitRow CAlarmManagerCore::DescribeHit(INT_PTR i) const
{
    AlarmHitRow row{2, {}};
    const CAlarmHit* pHit = i >= 0 && i < GetHitCount() ? GetHit(i) : nullptr;
    if (!pHit)
        return row;
    // The flag bit itself is the offset, which gives 3 for a new hit only while ALARM_HIT_NEW
    // equals 1.
    row.nImage = 2 + (pHit->m_nFlags & ALARM_HIT_NEW);
    row.cells[0] = CodeOfKey(pHit->m_stock);
    row.cells[1] = pHit->m_strConditionName;
    row.cells[2] = pHit->FormatTime();
    for (CString& cell : row.cells)
        cell = CutTextOnCharBoundary(cell, kAlarmListCellBytes);
    return row;
}

CString CAlarmManagerCore::CaptionText() const
{
    CString text;
    if (GetTaskCount() > 0)
        text.Format("预警管理 - 共进行%d次计算", static_cast<int>(GetTask(0)->m_nCalcCount));
    return text;
}
