// The condition selection's records and rules without windows: the stock
// range handed to the host, the progress and hit records the host reports,
// the filling of the line condition and the request from the dialog's
// choice, the profile section of the selection settings, the status texts
// and the block files of the hits.
//
// Block file "<name>.blk" in the Block folder: int32 888, then the 8-byte
// StockCode of each hit (u16 market word, 6 code characters), in hit order;
// no count (it follows from the length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formula/Condition.h"
#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Types.h"
#include "shell/base/HostLink.h"

#pragma pack(push, 1)

// The stock range of a selection dialog, shared with the host by pointer:
// the range entries (owned CStockRangeItem pointers) and the name of a user
// block that also receives the hits (empty: none).
struct StockRange {
    StockRange() = default;
    // Deletes the entries.
    ~StockRange();
    StockRange(const StockRange&) = delete;
    StockRange& operator=(const StockRange&) = delete;

    // Deletes every entry and empties the list.
    void FreeItems() noexcept;
    // Appends a new entry (owned).
    void AddItem(int32_t nType, LPCSTR lpszName);
    // The two entries a selection uses without settings: 0x1101 "上证Ａ股"
    // and 0x1201 "深证Ａ股".
    void AddDefaultItems();
    INT_PTR GetCount() const { return items.GetSize(); }
    CStockRangeItem* GetAt(INT_PTR i) const { return static_cast<CStockRangeItem*>(items.GetAt(i)); }

    CPtrArray items;
    CString blockName;
};

// What the host reports with "Compile Data" 4 (offsets fixed by the host).
struct SelectionHit {
    uint8_t head[12];
    const void* stock;  // the host's CStockInfo of the hit; its StockCode is at offset 4
};

struct SelectionProgress {
    uint8_t head[24];
    int32_t total;
    int32_t done;
    const SelectionHit* hit;  // 0: no hit in this step
};

// "KIV Comm Data": the progress of a quote-data update.
struct CommDataOwner {
    uint16_t updateType;
    void* window;  // the window that asked for the update
};

struct CommDataRecord {
    uint8_t head[8];
    int32_t kind;  // kCommDataUpdateProgress
    uint8_t middle[12];
    int32_t total;
    int32_t done;
    const CommDataOwner* owner;
};

#pragma pack(pop)

constexpr int32_t kCommDataUpdateProgress = 32;
constexpr uint16_t kUpdateTypeAll = 0x8001;    // an update every selection dialog follows
constexpr uint16_t kUpdateTypeOwned = 0x201;   // an update for the owner window only

// "Compile Data" codes the host sends to a selection dialog.
enum : int32_t {
    kDlgRangeItems = 1,  // the settings dialog: the host's range entries (its range array)
    kDlgBlockName = 2,   // lParam: a pointer to the block name's text
    kDlgGetRange = 3,    // answer: the dialog's stock range
    kDlgProgress = 4,    // lParam: a SelectionProgress
    kDlgRunEnded = 5,
};

static_assert(sizeof(StockRange) == 24, "stock range: a framework array and a string");
static_assert(sizeof(SelectionHit) == 16, "hit record: the stock pointer at 12");
static_assert(sizeof(SelectionProgress) == 36, "progress record: total 24, done 28, hit 32");
static_assert(sizeof(CommDataRecord) == 36 && sizeof(CommDataOwner) == 6, "update progress record");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(StockRange, blockName) == 20, "stock range layout shared with the host");
static_assert(offsetof(SelectionHit, stock) == 12, "hit record layout shared with the host");
static_assert(offsetof(SelectionProgress, total) == 24 && offsetof(SelectionProgress, done) == 28 &&
                  offsetof(SelectionProgress, hit) == 32,
              "progress record layout shared with the host");
static_assert(offsetof(CommDataRecord, kind) == 8 && offsetof(CommDataRecord, total) == 24 &&
                  offsetof(CommDataRecord, done) == 28 && offsetof(CommDataRecord, owner) == 32,
              "update progress record layout shared with the host");
#pragma GCC diagnostic pop

// The section of the application profile and its three keys.
extern const char* const kSelectProfileSection;   // "选股-时间-股票范围-选项"
extern const char* const kSelectProfileTime;      // "时间"
extern const char* const kSelectProfileRange;     // "股票范围"
extern const char* const kSelectProfileOptions;   // "选项"
constexpr int kSelectDefaultOptions = CALC_MARK_KLINE;  // 64

extern const char* const kFirstLineText;          // "第1条指标线"
extern const char* const kSelectionBlockName;     // "条件选股"

// --- the choice of the dialog ---------------------------------------------------------

// What the condition controls hold when a run starts or a pick is confirmed.
struct ConditionControls {
    CString periodText;      // the period combo's text
    CString lineText;        // the line combo's text
    DWORD_PTR lineData = 0;  // the line combo's item data (a field id for type 18)
    int operatorIndex = -1;  // the operator combo's selection
    CString operand1;
    CString operand2;
};

// The operator byte of a formula type's condition: 8, 9, 10 for types 2, 4,
// 8; -1 for the others (they take the operator combo's index).
int FixedOperatorOfType(int32_t nType) noexcept;

// Completes a line condition from the controls: the period number of the
// period text, the line (the decimal item data when not 0, else the text;
// "第1条指标线" becomes empty), and for types 2, 4 and 8 an empty line and
// empty operands with their fixed operator, for the others the operator
// index and both operand texts.
void CompleteLineCondition(CLineCondition& line, const ConditionControls& controls);

// Fills the request of the condition selection: the option bits 0x100,
// 0x200 and 0x400 cleared, then 0x200 for a combined condition, else 0x400
// (mode 1, whose line condition loses its operands) or 0x100; the range,
// no target block, both conditions, the end date (nToday when 0) and the
// reserved word 0.
void FillSelectionRequest(CalcRequest& request, int nMode, bool bUnion, StockRange* pRange, CLineCondition* pLine,
                          CUnionCondition* pUnion, int32_t nToday);

// --- the profile ------------------------------------------------------------------------

// Reads the three keys into the request and the range: "时间" as
// "start;end" (two or more parts), "股票范围" as "type,name;" entries
// (appended; the two default entries when none results), "选项" as the
// option word.
void ReadSelectionProfile(const CString& timeText, const CString& rangeText, int nOptions, CalcRequest& request,
                          StockRange& range);
// "start;end" of a request, empty without one.
CString FormatSelectionTime(const CalcRequest* pRequest);
// "type,name;" for every entry.
CString FormatSelectionRanges(const CPtrArray& items);
// The range label: the names joined with ","; "上海Ａ股,深圳Ａ股" for none.
CString FormatRangeLabel(const CPtrArray& items);

// --- status texts -----------------------------------------------------------------------

extern const char* const kSelectionIdleStatus;  // "选股在盘后下载的日线中进行，请确保数据完整!"
// "选中数: %i,选中比例: %.2f%%" with the hits and hits / total x 100.
CString FormatSelectionStatus(uint32_t nHits, int32_t nTotal);
// The status at the end of a run: "选股中止!" (aborted) or "选股完成!"
// followed by the status before.
CString FormatSelectionEnd(bool bAborted, const CString& previous);

// --- block files ------------------------------------------------------------------------

// Whether a block name may become a file name in the Block folder (no path
// parts, no invalid file-name character; see IsSafeBlockName).
bool IsSafeBlockFileName(const CString& name);
// The bytes of a block file of the hits (host stock records, each with its
// StockCode at offset 4; null entries are left out).
std::string BuildBlockFileBytes(const CPtrArray& hits);
// Writes "条件选股.blk" and, for a block name that may become a file name,
// "<name>.blk" with the same bytes (a refused name is reported in the run
// log). A file that cannot be made is skipped; without "条件选股.blk" the
// named one is not written either. Returns the number of files written.
int WriteSelectionBlocks(const CPtrArray& hits, const CString& blockName);
