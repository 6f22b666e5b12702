/*
 * Holds alarm conditions, the calculation tasks built from them and the hits they produced, and
 * keeps conditions and hits in two files in the settings folder. Loading conditions rebuilds the
 * task list, in which task i belongs to condition i and its request points into that condition, so
 * tasks must go before their conditions. The lists hold raw pointers: the store owns its
 * conditions, tasks and hits, while stock entries are pointers obtained from the host and are
 * never deleted here. The alarm period and the running flag are shared by the whole module.
 */
#include "screening/AlarmData.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <new>

#include "formula/SystemSeam.h"
#include "framework/core/Archive.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "shell/base/DataPath.h"
#include "shell/base/RunLog.h"
#include "screening/ScreeningFile.h"

const char* const kAlarmConditionFileName = "AlarmCondition.dat";
const char* const kAlarmHitFileName = "AlarmInfo.dat";
const char* const kAlarmSoundFileName = "AlarmSound.wav";

namespace {

constexpr const char* kUnit = "AlarmData.cpp";
// Handed with kUnit to the file helpers, so that a failed read and a failed write carry different
// numbers.
constexpr int kReadFailureLine = 1;
constexpr int kWriteFailureLine = 2;

constexpr int kCodeLength = 6;
// The smallest entries on file, for checking a count against the bytes left:
// an empty string takes its one-byte prefix.
constexpr ULONGLONG kMinStockEntryBytes = 1 + 2;
constexpr ULONGLONG kValueBytes = 8;

// Changed only through SetAlarmPeriod, which refuses invalid values, so readers needn't check it
// again.
int32_t g_nAlarmPeriod = kAlarmPeriodInitial;
BOOL g_bAlarmRunning = FALSE;

// Both variants fill the caller's own buffer instead of the shared one of localtime. They take
// their arguments in opposite order and signal success differently: localtime_s with 0,
// localtime_r with a non-null pointer.
bool LocalNow(struct tm& out) noexcept
{
    const time_t now = time(nullptr);
#ifdef _WIN32
    return localtime_s(&out, &now) == 0;
#else
    return localtime_r(&now, &out) != nullptr;
#endif
}

// The stock key of a code read from a file: its first six bytes, zero-padded.
StockCode MakeStockKey(uint16_t nMarket, const CString& code) noexcept
{
    StockCode key{};
    key.market = nMarket;
    // The length is capped at six, so a longer string from a file is cut: "12345678" gives
    // "123456". A shorter one leaves the remaining bytes at the zeros set above.
    std::memcpy(key.code, code.GetString(), std::min(code.GetLength(), kCodeLength));
    return key;
}

// The code as a record stores it: at most six characters.
CString CodeOf(const StockCode& key) { return CString(StockCodeText(&key)).Left(kCodeLength); }

// A host string copied into a string of the module's own.
CString CopyText(const CString& source) { return CString(source.GetString(), source.GetLength()); }


// A count read from a file: none when negative, refused when the bytes left
// cannot hold that many of the smallest entry.
int32_t ReadEntryCount(CArchive& ar, ULONGLONG nMinEntryBytes)
{
    int32_t n = 0;
    ar >> n;
    if (n <= 0)
        return 0;
    // The count is widened to 64 bits before it is multiplied, so a huge one can't wrap to a small
    // product: 2000000000 stock entries of 3 bytes ask for 6000000000 bytes. Checking before the
    // loop also keeps a damaged count from starting a long run of reads and allocations.
    ar.EnsureAvailable(static_cast<ULONGLONG>(n) * nMinEntryBytes);
    return n;
}

// The caller must name the type that was really stored, since the list keeps untyped pointers and
// the right destructor is chosen from T alone.
template <class T>
void DeleteAll(CPtrArray& list) noexcept
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        delete static_cast<T*>(list.GetData()[i]);
    list.RemoveAll();
}

// Appends an owned record; it is deleted when the list cannot grow.
template <class T>
void AddOwned(CPtrArray& list, std::unique_ptr<T>& pRecord)
{
    // Add may throw. Until the release on the next line the unique_ptr still owns the record, so a
    // failure here frees it and leaves no entry behind.
    list.Add(pRecord.get());
    pRecord.release();
}

}  // namespace

// --- module-wide values ---------------------------------------------------------------

int32_t GetAlarmPeriod() noexcept { return g_nAlarmPeriod; }

// A refused value leaves the current period as it was. Loading a condition relies on this and
// ignores the answer.
bool SetAlarmPeriod(int32_t nSeconds) noexcept
{
    if (!IsValidAlarmPeriod(nSeconds))
        return false;
    g_nAlarmPeriod = nSeconds;
    return true;
}

BOOL IsAlarmRunning() noexcept { return g_bAlarmRunning; }
// Any non-zero value is stored as TRUE, so the flag can be compared with TRUE directly.
void SetAlarmRunning(BOOL bRunning) noexcept { g_bAlarmRunning = bRunning ? TRUE : FALSE; }

CString GetDefaultAlarmSoundPath() { return GetDataPath(kDataSetting) + kAlarmSoundFileName; }

// Packs the time as decimal digits MMDDhhmm: 7 March, 14:05 gives 3000000 + 70000 + 1400 + 5 =
// 3071405. There is no year, so values from different years can't be put in order. FormatTime
// takes the number apart again.
int32_t MakeAlarmHitTime(int nMonth, int nDay, int nHour, int nMinute) noexcept
{
    return nMonth * 1000000 + nDay * 10000 + nHour * 100 + nMinute;
}

int32_t CurrentAlarmHitTime() noexcept
{
    struct tm now;
    if (!LocalNow(now))
        return 0;
    // tm_mon counts from 0, hence the + 1. A clock that can't be read gives 0 above, which no real
    // month and day can produce.
    return MakeAlarmHitTime(now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min);
}

int32_t TodayAsDateNumber() noexcept
{
    struct tm now;
    if (!LocalNow(now))
        return 0;
    // Digits YYYYMMDD. tm_year counts from 1900: 124, 2 and 7 give 2024 * 10000 + 3 * 100 + 7 =
    // 20240307.
    return (now.tm_year + 1900) * 10000 + (now.tm_mon + 1) * 100 + now.tm_mday;
}

// --- CAlarmCondition ------------------------------------------------------------------

CAlarmCondition::CAlarmCondition() : m_nFlags(0), m_nHitCount(0), m_pUnion(nullptr), m_pLine(nullptr), m_nKind(0)
{
    SetDefaults();
}

CAlarmCondition::~CAlarmCondition() { ReleaseContents(); }

// Resets only the flags, hit count, kind and sound file. Names, stocks and any line or union
// condition already held stay.
void CAlarmCondition::SetDefaults()
{
    m_nFlags = ALARM_DEFAULT_FLAGS;
    m_nHitCount = 0;
    m_nKind = kAlarmKindLine;
    SetSoundFile(GetDefaultAlarmSoundPath());
}

void CAlarmCondition::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Null entries are not written, so they must not be counted either: the reader takes
        // exactly this many code and market pairs before it expects the kind.
        int32_t nStocks = 0;
        for (INT_PTR i = 0; i < m_stocks.GetSize(); ++i)
            if (m_stocks[i])
                ++nStocks;
        // The order and the integer widths are the file layout, and the loading half below must
        // mirror them. The period is module-wide but is written into each record.
        ar << m_strName << m_strBlockName << m_nFlags << GetAlarmPeriod() << m_nHitCount << GetSoundFile();
        ar << nStocks;
        for (INT_PTR i = 0; i < m_stocks.GetSize(); ++i) {
            if (const CStockInfo* pStock = GetStockAt(i))
                ar << CodeOf(pStock->key) << pStock->key.market;
        }
        ar << m_nKind;
        // The 1 or 0 written here tells the reader whether a condition body follows. Any kind
        // other than union counts as a line condition, and the reader makes the same choice.
        if (m_nKind != kAlarmKindUnion && m_pLine) {
            ar << int32_t{1};
            m_pLine->Serialize(ar);
        } else if (m_nKind == kAlarmKindUnion && m_pUnion) {
            ar << int32_t{1};
            m_pUnion->Serialize(ar);
        } else {
            ar << int32_t{0};
        }
        return;
    }

    // Everything goes to locals first: a record cut short changes nothing.
    CString name, blockName, soundFile;
    uint16_t nFlags = 0;
    int32_t nPeriod = 0, nHitCount = 0;
    ar >> name >> blockName >> nFlags >> nPeriod >> nHitCount >> soundFile;

    CPtrArray stocks;
    const int32_t nStocks = ReadEntryCount(ar, kMinStockEntryBytes);
    for (int32_t i = 0; i < nStocks; ++i) {
        CString code;
        uint16_t nMarket = 0;
        ar >> code >> nMarket;
        StockCode key = MakeStockKey(nMarket, code);
        // The file holds only market and code; the host turns them into its stock pointer. A stock
        // for which it answers 0 is dropped, so the list may end up shorter than the stored count.
        if (void* pStock = reinterpret_cast<void*>(SendCompileDataToHost(CDC_FIND_STOCK, reinterpret_cast<LPARAM>(&key))))
            stocks.Add(pStock);
    }

    int32_t nKind = 0, nPresent = 0;
    ar >> nKind >> nPresent;
    std::unique_ptr<CLineCondition> pLine;
    std::unique_ptr<CUnionCondition> pUnion;
    // The new condition stays in a unique_ptr while it is read, so an exception in its Serialize
    // frees it and the one held by this object is untouched.
    if (nPresent == 1) {
        if (nKind == kAlarmKindUnion) {
            pUnion = std::make_unique<CUnionCondition>();
            pUnion->Serialize(ar);
        } else {
            pLine = std::make_unique<CLineCondition>();
            pLine->Serialize(ar);
        }
    }

    m_stocks.Copy(stocks);  // the one step that may still fail
    m_strName = name;
    m_strBlockName = blockName;
    m_nFlags = nFlags;
    m_nHitCount = nHitCount;
    SetSoundFile(soundFile);
    m_nKind = nKind;
    // Ownership passes to the setter, which deletes the condition held before.
    if (pLine)
        SetLineCondition(pLine.release());
    if (pUnion)
        SetUnionCondition(pUnion.release());
    // A period no settings dialog could have given is not taken.
    SetAlarmPeriod(nPeriod);
}

// Takes ownership of the condition and returns 1; null is refused with 0 and changes nothing.
// Passing the pointer already held is a no-op, because deleting it first would leave the member
// pointing at freed memory. Task requests that still point at the old condition become invalid, so
// tasks have to be rebuilt after a replacement.
int CAlarmCondition::SetLineCondition(CLineCondition* pCondition)
{
    if (!pCondition)
        return 0;
    if (pCondition != m_pLine) {
        delete m_pLine;
        m_pLine = pCondition;
    }
    return 1;
}

int CAlarmCondition::SetUnionCondition(CUnionCondition* pCondition)
{
    if (!pCondition)
        return 0;
    if (pCondition != m_pUnion) {
        delete m_pUnion;
        m_pUnion = pCondition;
    }
    return 1;
}

int CAlarmCondition::GetStocks(CPtrArray* pStocks) const
{
    if (!pStocks)
        return 0;
    // Copies the pointers, not the stocks: both lists then refer to the same host objects.
    pStocks->Copy(m_stocks);
    return 1;
}

int CAlarmCondition::SetStocks(const CPtrArray* pStocks)
{
    if (!pStocks)
        return 0;
    m_stocks.Copy(*pStocks);
    return 1;
}

// The stock list is only emptied, since its entries aren't owned. Setting both pointers to null
// makes a second call harmless.
void CAlarmCondition::ReleaseContents() noexcept
{
    m_stocks.RemoveAll();
    delete m_pLine;
    m_pLine = nullptr;
    delete m_pUnion;
    m_pUnion = nullptr;
}

// --- CAlarmTask -----------------------------------------------------------------------

CAlarmTask::CAlarmTask()
    : m_pRequest(nullptr),
      m_nActive(0),
      m_nCalcCount(0),
      m_nHostWord1(0),
      m_nHostWord2(1),
      m_nPeriod(1),
      m_strSoundFile(GetDefaultAlarmSoundPath())
{
}

// The request belongs to the task; the stocks do not, so their list is merely cleared.
CAlarmTask::~CAlarmTask()
{
    delete m_pRequest;
    m_stocks.RemoveAll();
}

// --- CAlarmHit ------------------------------------------------------------------------

CAlarmHit::CAlarmHit(const CAlarmHit* pHostRecord)
    : m_nTime(0), m_stock{}, m_nConditionIndex(-1), m_nFlags(ALARM_HIT_NEW), m_nHostWord(0)
{
    // With no record this is a fresh hit: current time, condition index -1 and the new flag from
    // the initialisers. With a record, all of these are overwritten by its fields, the flags
    // included.
    if (!pHostRecord) {
        m_nTime = CurrentAlarmHitTime();
        return;
    }
    m_nTime = pHostRecord->m_nTime;
    m_stock = pHostRecord->m_stock;
    m_strDescription = CopyText(pHostRecord->m_strDescription);
    m_strConditionName = CopyText(pHostRecord->m_strConditionName);
    // The host's array is read by its fields alone: a negative count or no
    // data gives no values.
    const INT_PTR nValues = pHostRecord->m_values.GetSize();
    const double* pValues = pHostRecord->m_values.GetData();
    // At most kAlarmHitMaxValues values are taken over; any further ones are left out.
    if (pValues && nValues > 0)
        for (INT_PTR i = 0; i < std::min<INT_PTR>(nValues, kAlarmHitMaxValues); ++i)
            m_values.Add(pValues[i]);
    m_nConditionIndex = pHostRecord->m_nConditionIndex;
    m_nFlags = pHostRecord->m_nFlags;
    m_nHostWord = pHostRecord->m_nHostWord;
}

CString CAlarmHit::FormatTime() const
{
    CString text;
    // Integer division undoes MakeAlarmHitTime: 3071405 gives 3, then 307 % 100 = 7, 30714 % 100 =
    // 14 and 5, shown as "03-07 14:05".
    text.Format("%02d-%02d %02d:%02d", m_nTime / 1000000, m_nTime / 10000 % 100, m_nTime / 100 % 100,
                m_nTime % 100);
    return text;
}

void CAlarmHit::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Saving changes the object in memory too: once written, a hit no longer counts as new.
        // Loading masks the same bit again, so a hit from a file is never new.
        m_nFlags &= static_cast<uint16_t>(~ALARM_HIT_NEW);
        const int32_t nValues = static_cast<int32_t>(m_values.GetSize());
        // Here the market comes before the code, the reverse of a condition's stock entries. The
        // host word is not stored.
        ar << m_nTime << m_stock.market << CodeOf(m_stock) << m_strDescription << m_nConditionIndex
           << m_strConditionName << nValues;
        for (int32_t i = 0; i < nValues; ++i)
            ar << m_values[i];
        ar << m_nFlags;
        return;
    }

    int32_t nTime = 0, nIndex = 0;
    uint16_t nMarket = 0, nFlags = 0;
    CString code, description, conditionName;
    ar >> nTime >> nMarket >> code >> description >> nIndex >> conditionName;
    CArray<double, double> values;
    const int32_t nValues = ReadEntryCount(ar, kValueBytes);
    for (int32_t i = 0; i < nValues; ++i) {
        double v = 0.0;
        ar >> v;
        values.Add(v);
    }
    ar >> nFlags;

    m_values.Copy(values);  // the one step that may still fail
    m_nTime = nTime;
    m_stock = MakeStockKey(nMarket, code);
    m_strDescription = description;
    m_nConditionIndex = nIndex;
    m_strConditionName = conditionName;
    m_nFlags = static_cast<uint16_t>(nFlags & ~ALARM_HIT_NEW);
}

// --- CAlarmStore ----------------------------------------------------------------------

CAlarmStore::CAlarmStore() : m_nManagerFlags(ALARM_MANAGER_DEFAULT_FLAGS) {}

// The host is told to stop before anything is freed. Tasks go before conditions because their
// requests point at the line and union conditions that the conditions own.
CAlarmStore::~CAlarmStore()
{
    if (IsAlarmRunning())
        StopHostRun();
    DeleteTasks(-1);
    DeleteConditions();
    DeleteHits();
}

CString CAlarmStore::GetConditionFilePath() { return GetDataPath(kDataSetting) + kAlarmConditionFileName; }
CString CAlarmStore::GetHitFilePath() { return GetDataPath(kDataSetting) + kAlarmHitFileName; }

void CAlarmStore::StopHostRun()
{
    SendCompileDataToHost(CDC_STOP_ALARMS, 0);
    SendCompileDataToHost(CDC_END_ALARM_RUN, 0);
    // Cleared last, so the module counts as running until both messages have been sent.
    SetAlarmRunning(FALSE);
}

void CAlarmStore::DeleteConditions() noexcept { DeleteAll<CAlarmCondition>(m_conditions); }
void CAlarmStore::DeleteHits() noexcept { DeleteAll<CAlarmHit>(m_hits); }

int CAlarmStore::LoadConditions()
{
    const ReadResult result = ReadThroughArchive(GetConditionFilePath(), [this](CArchive& ar) {
        int32_t n = 0;
        ar >> n;
        // Each record is checked as it is read: the ones before a cut stay.
        for (int32_t i = 0; i < n; ++i) {
            auto pCondition = std::make_unique<CAlarmCondition>();
            pCondition->Serialize(ar);
            AddOwned(m_conditions, pCondition);
        }
    }, kUnit, kReadFailureLine);
    // Without a file nothing was read, and the existing tasks still match the conditions, so they
    // are left alone.
    if (result == ReadResult::kMissing)
        return 0;
    // BuildTasks appends, so the old tasks must go first or the indexes would no longer match.
    // This also happens after a partial read, because the records before the cut are kept and need
    // tasks; the answer is then still 0.
    DeleteTasks(-1);
    BuildTasks(-1);
    return result == ReadResult::kWhole ? 1 : 0;
}

int CAlarmStore::SaveConditions()
{
    return WriteThroughTemp(GetConditionFilePath(), [this](CArchive& ar) {
        ar << static_cast<int32_t>(m_conditions.GetSize());
        for (INT_PTR i = 0; i < m_conditions.GetSize(); ++i)
            GetCondition(i)->Serialize(ar);
    }, kUnit, kWriteFailureLine) ? 1 : 0;
}

int CAlarmStore::LoadHits()
{
    bool bFlagsRead = false;
    const ReadResult result = ReadThroughArchive(GetHitFilePath(), [this, &bFlagsRead](CArchive& ar) {
        uint16_t nFlags = 0;
        // Read into a local first: if this fails, the manager flags and the hits in memory stay as
        // they were. Only after it are the old hits dropped.
        ar >> nFlags;
        bFlagsRead = true;
        m_nManagerFlags = nFlags;
        DeleteHits();
        // SaveHits writes no count when this flag is off, so none may be read. The list then stays
        // empty and the load can still succeed.
        if (!(nFlags & ALARM_KEEP_HITS))
            return;
        int32_t n = 0;
        ar >> n;
        for (int32_t i = 0; i < n; ++i) {
            auto pHit = std::make_unique<CAlarmHit>();
            pHit->Serialize(ar);
            AddOwned(m_hits, pHit);
        }
    }, kUnit, kReadFailureLine);
    return result == ReadResult::kWhole && bFlagsRead ? 1 : 0;
}

int CAlarmStore::SaveHits()
{
    return WriteThroughTemp(GetHitFilePath(), [this](CArchive& ar) {
        ar << m_nManagerFlags;
        if (!(m_nManagerFlags & ALARM_KEEP_HITS))
            return;
        ar << static_cast<int32_t>(m_hits.GetSize());
        for (INT_PTR i = 0; i < m_hits.GetSize(); ++i)
            GetHit(i)->Serialize(ar);
    }, kUnit, kWriteFailureLine) ? 1 : 0;
}

// With -1, appends one task for each condition, in the same order, and returns 1. The task list
// should be empty beforehand, since the position is the only link between a task and its
// condition.
int CAlarmStore::BuildTasks(int nIndex)
{
    if (nIndex != -1)
        return nIndex >= 0 && nIndex < m_conditions.GetSize() ? 1 : 0;
    // Taken once before the loop, so that all tasks share one end date even if midnight passes
    // meanwhile.
    const int32_t nToday = TodayAsDateNumber();
    try {
        for (INT_PTR i = 0; i < m_conditions.GetSize(); ++i) {
            CAlarmCondition* pCondition = GetCondition(i);
            auto pTask = std::make_unique<CAlarmTask>();
            // The task owns the request from here on, so a later exception in this round frees
            // both.
            pTask->m_pRequest = new CalcRequest;
            pTask->m_pRequest->Clear();
            // Activated is the user-side setting, in-run its result for this build: the
            // condition's own flag is set or cleared to agree with the task's active state.
            if (pCondition->m_nFlags & ALARM_ACTIVATED) {
                pTask->m_nActive = 1;
                pCondition->m_nFlags |= ALARM_IN_RUN;
            } else {
                pTask->m_nActive = 0;
                pCondition->m_nFlags &= static_cast<uint16_t>(~ALARM_IN_RUN);
            }
            pCondition->GetStocks(&pTask->m_stocks);
            pTask->m_nPeriod = GetAlarmPeriod();
            pTask->m_strSoundFile = pCondition->GetSoundFile();
            CalcRequest& request = *pTask->m_pRequest;
            request.flags = CALC_ALARM;
            // Borrowed pointers, not copies: the condition must outlive the task and must not
            // exchange its line or union condition while the task is in use.
            request.lineCondition = pCondition->m_pLine;
            request.unionCondition = pCondition->m_pUnion;
            request.endDate = nToday;
            AddOwned(m_tasks, pTask);
        }
    } catch (CException* e) {
        // Task i must belong to condition i: a part-built array is none.
        e->Delete();
        DeleteTasks(-1);
        return 0;
    } catch (const std::bad_alloc&) {
        DeleteTasks(-1);
        return 0;
    }
    return 1;
}

// An index of -1 deletes all tasks; one out of range returns 0 and changes nothing.
int CAlarmStore::DeleteTasks(int nIndex)
{
    if (nIndex == -1) {
        DeleteAll<CAlarmTask>(m_tasks);
        return 1;
    }
    if (nIndex < 0 || nIndex >= m_tasks.GetSize())
        return 0;
    delete GetTask(nIndex);
    // Later tasks move down by one: removing index 2 of 5 puts tasks 3 and 4 at 2 and 3. The
    // condition at that index has to leave its list as well to keep the pairs aligned.
    m_tasks.RemoveAt(nIndex);
    return 1;
}
