// The alarm records, the module-wide alarm values and the two alarm files.
//
// The host evaluates the alarms: it receives the address of the task array
// (CAlarmTask pointers, one per condition and in the same order) and reports
// each hit by pointer to a record of the CAlarmHit layout. Both records are
// read by offset on the host's side, so they are packed and pinned below;
// CAlarmCondition is packed like them. Fields at offsets that do not suit
// their type are read by value: never bind a reference (or a template that
// takes one) to them.
//
// Files in the Setting folder (little-endian, strings in the archive's
// string form):
//   "AlarmCondition.dat"  int32 count; count x condition record:
//       string name; string block name; uint16 flags; int32 period (s);
//       int32 hit count; string sound file; int32 stock count; stock count x
//       (string code of at most 6 characters; uint16 market word);
//       int32 kind (1 line condition, 0 combined condition); int32 present;
//       when present is 1 the CLineCondition or CUnionCondition of the kind
//   "AlarmInfo.dat"  uint16 manager flags; when bit 0 is set int32 count and
//       count x hit record:
//       int32 time (MMDDhhmm); uint16 market word; string code (at most 6
//       characters); string description; int32 condition index; string
//       condition name; int32 value count; that many doubles; uint16 flags
//       (the new-mark always clear)
//
// Reading is safe on damaged input: counts are checked against the bytes
// left (a negative count reads as none), nothing is sized by a count, a
// record whose read fails is dropped whole and the records read before it
// stay. Writing goes to a temporary file beside the target that takes its
// place only once it is complete, so a failed save leaves the old file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "builtins/StockInfo.h"
#include "formula/Condition.h"
#include "screening/UnionCondition.h"
#include "formula/OutputLine.h"
#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Types.h"
#include "shell/base/HostLink.h"

class CArchive;

// Flag bits of CAlarmCondition::m_nFlags.
enum : uint16_t {
    ALARM_WATCH_BLOCK = 0x0001,    // the block name is in force
    ALARM_SOUND = 0x0002,          // the host plays the sound file on a hit
    ALARM_POPUP = 0x0004,          // the host shows an alarm window on a hit
    ALARM_KEEP_WATCHING = 0x0008,  // without it the condition leaves the run at its first hit
    ALARM_HOST_BIT = 0x0040,       // the host's; carried, never changed
    ALARM_ACTIVATED = 0x4000,      // activated by the user; kept across stop and start
    ALARM_IN_RUN = 0x8000,         // taking part in the current run
    ALARM_DEFAULT_FLAGS = 0xC04E,
};

// Bit of CAlarmHit::m_nFlags: not seen since it arrived (never on file).
constexpr uint16_t ALARM_HIT_NEW = 0x0001;

// Bits of the manager flags, the first word of "AlarmInfo.dat".
enum : uint16_t {
    ALARM_KEEP_HITS = 0x0001,   // the hits are written to the file
    ALARM_SHARE_SOUND = 0x0002, // one sound file for all alarms
    ALARM_MANAGER_DEFAULT_FLAGS = 0x0003,
};

// "Compile Data" 29 with lParam 0 ends the host's alarm run (the trading
// engine asks stock records with the same code and a key).
constexpr int32_t CDC_END_ALARM_RUN = CDC_GET_STOCK_INFO;

// The kinds of CAlarmCondition::m_nKind.
constexpr int32_t kAlarmKindUnion = 0;
constexpr int32_t kAlarmKindLine = 1;

// A hit holds up to this many values: the 5-, 10- and 20-day averages.
constexpr int kAlarmHitMaxValues = 3;

// The alarm calculation period, in seconds.
constexpr int32_t kAlarmPeriodMin = 1;
constexpr int32_t kAlarmPeriodMax = 86400;
constexpr int32_t kAlarmPeriodInitial = 5;

extern const char* const kAlarmConditionFileName;  // "AlarmCondition.dat"
extern const char* const kAlarmHitFileName;        // "AlarmInfo.dat"
extern const char* const kAlarmSoundFileName;      // "AlarmSound.wav"

// --- module-wide values ---------------------------------------------------------------

// The period copied into every task and written with every condition.
int32_t GetAlarmPeriod() noexcept;
// False (and no change) for a period outside kAlarmPeriodMin..kAlarmPeriodMax.
bool SetAlarmPeriod(int32_t nSeconds) noexcept;
inline bool IsValidAlarmPeriod(int32_t nSeconds) noexcept
{
    return nSeconds >= kAlarmPeriodMin && nSeconds <= kAlarmPeriodMax;
}

// 1 while the tasks are with the host and the run is not stopped. The
// module's, not a window's: it outlives the manager window.
BOOL IsAlarmRunning() noexcept;
void SetAlarmRunning(BOOL bRunning) noexcept;

// The full path of "AlarmSound.wav" in the Setting folder.
CString GetDefaultAlarmSoundPath();

// The local time as a hit's time stamp MMDDhhmm, and today's local date as
// YYYYMMDD; the pure forms take the calendar fields.
int32_t MakeAlarmHitTime(int nMonth, int nDay, int nHour, int nMinute) noexcept;
int32_t CurrentAlarmHitTime() noexcept;
int32_t TodayAsDateNumber() noexcept;

#pragma pack(push, 1)

// One alarm condition. The stock pointers are the host's records and are
// never freed by the module; the two conditions are owned.
class CAlarmCondition {
public:
    // Empty names and stock list, no conditions, then SetDefaults.
    CAlarmCondition();
    ~CAlarmCondition();
    CAlarmCondition(const CAlarmCondition&) = delete;
    CAlarmCondition& operator=(const CAlarmCondition&) = delete;

    // Flags ALARM_DEFAULT_FLAGS, hit count 0, kind 1, the default sound.
    void SetDefaults();

    // Storing writes the condition the kind names (present 0 when it holds
    // none). Loading reads one whole record into this one, which changes
    // (and the period with it, when 1 to 86400) only once every byte of the
    // record was read; a failed read throws and leaves everything as it was.
    // Each stock is asked of the host ("Compile Data" 19); unknown stocks
    // are dropped.
    void Serialize(CArchive& ar);

    // Take ownership of a new condition, deleting the one held; null gives
    // 0 and changes nothing.
    int SetLineCondition(CLineCondition* pCondition);
    int SetUnionCondition(CUnionCondition* pCondition);
    // Copy the stock list out of or into this record; null gives 0.
    int GetStocks(CPtrArray* pStocks) const;
    int SetStocks(const CPtrArray* pStocks);
    // Frees the stock list storage and deletes both conditions.
    void ReleaseContents() noexcept;

    CString GetSoundFile() const { return m_strSoundFile.Get(); }
    void SetSoundFile(const CString& path) { m_strSoundFile.Set(path); }
    INT_PTR GetStockCount() const { return m_stocks.GetSize(); }
    CStockInfo* GetStockAt(INT_PTR i) const { return static_cast<CStockInfo*>(m_stocks.GetAt(i)); }

    CString m_strName;
    CPtrArray m_stocks;           // CStockInfo*, the host's
    CString m_strBlockName;
    uint16_t m_nFlags;
    int32_t m_nHitCount;
    PackedString m_strSoundFile;  // full path or bare file name
    CUnionCondition* m_pUnion;    // in force when the kind is 0
    CLineCondition* m_pLine;      // in force when the kind is 1
    int32_t m_nKind;
};

// One running alarm, read by the host in place.
class CAlarmTask {
public:
    // No request, no stocks, inactive, count 0, host words 0 and 1, period
    // 1, the default sound.
    CAlarmTask();
    // Deletes the request and frees the stock list storage.
    ~CAlarmTask();
    CAlarmTask(const CAlarmTask&) = delete;
    CAlarmTask& operator=(const CAlarmTask&) = delete;

    CalcRequest* m_pRequest;    // owned
    CPtrArray m_stocks;         // copy of the condition's stock list
    int32_t m_nActive;
    int32_t m_nCalcCount;       // counted up by the host, shown in the manager's caption
    int32_t m_nHostWord1;
    int32_t m_nHostWord2;
    int32_t m_nPeriod;          // seconds
    CString m_strSoundFile;
};

// One hit; the host reports hits in this layout.
class CAlarmHit {
public:
    // A copy of the host's record (strings and values copied; a negative
    // value count or no value data gives no values, more than three keep
    // the first three); with null a new hit at the current local time: no
    // stock, index -1, new, host word 0.
    explicit CAlarmHit(const CAlarmHit* pHostRecord = nullptr);
    ~CAlarmHit() = default;
    CAlarmHit(const CAlarmHit&) = delete;
    CAlarmHit& operator=(const CAlarmHit&) = delete;

    // "MM-DD hh:mm".
    CString FormatTime() const;
    // Storing clears the new-mark of this hit first. Loading reads one whole
    // record and changes this hit only once it was read; a failed read
    // throws and leaves the hit as it was. The host word is not on file.
    void Serialize(CArchive& ar);

    int32_t m_nTime;              // MMDDhhmm, local
    StockCode m_stock;
    CString m_strDescription;
    CString m_strConditionName;
    CArray<double, double> m_values;
    int32_t m_nConditionIndex;    // -1 when none
    uint16_t m_nFlags;            // ALARM_HIT_NEW
    uint32_t m_nHostWord;         // the host's; never read, stored or freed
};

#pragma pack(pop)

static_assert(sizeof(CAlarmCondition) == 50, "alarm condition: 50 bytes, packed");
static_assert(sizeof(CAlarmTask) == 48, "alarm task: 48 bytes, read by the host");
static_assert(sizeof(CAlarmHit) == 50, "alarm hit: 50 bytes, written by the host");
static_assert(sizeof(CArray<double, double>) == 20, "value array: the framework's array object");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CAlarmCondition, m_stocks) == 4 && offsetof(CAlarmCondition, m_strBlockName) == 24 &&
                  offsetof(CAlarmCondition, m_nFlags) == 28 && offsetof(CAlarmCondition, m_nHitCount) == 30 &&
                  offsetof(CAlarmCondition, m_strSoundFile) == 34 && offsetof(CAlarmCondition, m_pUnion) == 38 &&
                  offsetof(CAlarmCondition, m_pLine) == 42 && offsetof(CAlarmCondition, m_nKind) == 46,
              "alarm condition layout");
static_assert(offsetof(CAlarmTask, m_stocks) == 4 && offsetof(CAlarmTask, m_nActive) == 24 &&
                  offsetof(CAlarmTask, m_nCalcCount) == 28 && offsetof(CAlarmTask, m_nHostWord1) == 32 &&
                  offsetof(CAlarmTask, m_nHostWord2) == 36 && offsetof(CAlarmTask, m_nPeriod) == 40 &&
                  offsetof(CAlarmTask, m_strSoundFile) == 44,
              "alarm task layout shared with the host");
static_assert(offsetof(CAlarmHit, m_stock) == 4 && offsetof(CAlarmHit, m_strDescription) == 12 &&
                  offsetof(CAlarmHit, m_strConditionName) == 16 && offsetof(CAlarmHit, m_values) == 20 &&
                  offsetof(CAlarmHit, m_nConditionIndex) == 40 && offsetof(CAlarmHit, m_nFlags) == 44 &&
                  offsetof(CAlarmHit, m_nHostWord) == 46,
              "alarm hit layout shared with the host");
#pragma GCC diagnostic pop

// The combined-condition text (DescribeUnionCondition) and the formula
// type names live with the combined conditions (UnionCondition.h).
inline LPCSTR AlarmFormulaTypeName(int32_t nType) noexcept { return ConditionTypeName(nType); }

// The alarm manager's lists and its two files. The manager window owns one.
class CAlarmStore {
public:
    CAlarmStore();
    // StopHostRun when the run is on, then deletes tasks, conditions and
    // hits: the host never reads a freed task.
    ~CAlarmStore();
    CAlarmStore(const CAlarmStore&) = delete;
    CAlarmStore& operator=(const CAlarmStore&) = delete;

    // Reads "AlarmCondition.dat", appending its records to the conditions,
    // then rebuilds every task. 0 and no change when the file is missing or
    // cannot be opened; 0 also for a damaged file, whose records read before
    // the fault stay (their tasks are built) and which the run log reports.
    int LoadConditions();
    // Writes every condition through a temporary file. 0 when it could not
    // be written (reported in the run log; the old file stays), else 1.
    int SaveConditions();
    // Reads "AlarmInfo.dat": the manager flags and, with bit 0, the hits,
    // which replace the hits held. 0 and no change when the file is missing,
    // cannot be opened or holds no whole flags word; 0 also when the hits
    // are cut short (the hits read before the fault replace the old ones).
    int LoadHits();
    // Writes the manager flags and, with bit 0, every hit (their new-marks
    // cleared). 0 when it could not be written (run log only), else 1.
    int SaveHits();

    // With -1 one new task per condition, appended to the task array, and
    // 1. Any other index only checks it: 1 inside the conditions, else 0.
    int BuildTasks(int nIndex = -1);
    // Deletes the task at the index (closing the gap), or with -1 every
    // task. 0 for any other index outside the tasks.
    int DeleteTasks(int nIndex = -1);
    // The host lets go of the tasks: "Compile Data" 26 with 0, then 29
    // with 0; the run is off.
    static void StopHostRun();

    void DeleteConditions() noexcept;
    void DeleteHits() noexcept;

    INT_PTR GetConditionCount() const { return m_conditions.GetSize(); }
    CAlarmCondition* GetCondition(INT_PTR i) const { return static_cast<CAlarmCondition*>(m_conditions.GetAt(i)); }
    INT_PTR GetTaskCount() const { return m_tasks.GetSize(); }
    CAlarmTask* GetTask(INT_PTR i) const { return static_cast<CAlarmTask*>(m_tasks.GetAt(i)); }
    INT_PTR GetHitCount() const { return m_hits.GetSize(); }
    CAlarmHit* GetHit(INT_PTR i) const { return static_cast<CAlarmHit*>(m_hits.GetAt(i)); }

    static CString GetConditionFilePath();
    static CString GetHitFilePath();

    CPtrArray m_conditions;  // CAlarmCondition*, owned
    CPtrArray m_tasks;       // CAlarmTask*, owned; its address is what the host gets
    CPtrArray m_hits;        // CAlarmHit*, owned
    uint16_t m_nManagerFlags;
};
