// The protocol between the module and its host: registered message texts,
// the "Compile Data" codes, the "Compile Drag Data" hand-over kinds, the
// records that cross by pointer, the handshake answer and the host windows.
//
// Every record here is byte-exact: the host reads and writes it by offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/core/Types.h"

// --- registered messages ------------------------------------------------------------------

// The registered messages, in the order of kHostMessageTexts.
enum class HostMessage : int {
    CompileData,            // requests to the host, answers and reports to module dialogs
    CompileDragData,        // hand-overs (DragDataKind)
    CompileUpdateData,      // a parameter changed (lParam the formula or 0)
    WindowDataExchange,     // keyboard input for the focused module window (WindowExchangeRecord)
    AllMsgData,             // the host asks the manager to run the module thread's loop
    GetKivMain,             // sent to the host after a selection of type 18
    CommData,               // progress of a data update, to the condition selection
    OpenDataTip,            // the module to its own windows
    DllMsgNotify,           // registered, never sent
    DataTipExplorer,
    DataTipPre,
    DataTipNext,
    DataTipClose,
    NumEditUpdate,
    FindDataMsg,
    ZiXunDataRequest,
    DownloadDataMsg,
    DownloadDataOtherMsg,
    DownloadZrMessage,
    Count
};
constexpr int kHostMessageCount = static_cast<int>(HostMessage::Count);

// The texts under which the messages are registered; exactly the host's.
extern const char* const kHostMessageTexts[kHostMessageCount];
inline const char* HostMessageText(HostMessage m) { return kHostMessageTexts[static_cast<int>(m)]; }

// --- "Compile Data" codes (wParam) --------------------------------------------------------

enum CompileDataCode : int32_t {
    CDC_GET_SHARED_OBJECTS = 0,  // handshake, lParam 0 -> SharedObjectArray*; also an answer code
    CDC_RESULT_TO_BLOCK = 1,
    CDC_CHANGE_STOCK_RANGE = 2,
    CDC_SMART_TO_BLOCK = 8,
    CDC_STOP_SELECTION = 9,
    CDC_BLOCK_CLASS = 10,
    CDC_START_BLOCK_CALC = 11,
    CDC_BLOCK_ANALYSIS_CLOSED = 12,
    CDC_BLOCK_PROGRESS = 13,
    CDC_BLOCK_DONE = 14,
    CDC_FIND_STOCK = 19,          // StockCode* -> CStockInfo* or 0
    CDC_SHOW_STOCK = 20,
    CDC_SMART_RESULT = 21,
    CDC_BLOCK_ANALYSIS_OPEN = 22,
    CDC_KEY_TO_HOST = 23,         // KeyHandOver*; nonzero: the host took the key
    CDC_GET_BLOCK_NAMES = 24,
    CDC_START_ALARMS = 25,
    CDC_STOP_ALARMS = 26,
    CDC_ALARM_MAN_OPEN = 28,
    CDC_GET_STOCK_INFO = 29,      // StockCode* -> CStockInfo* or 0
    CDC_GET_BLOCK_STOCKS = 30,
    CDC_GET_BLOCK_COUNT = 31,     // CString* block name -> stock count
    CDC_GET_CURRENT_STOCK = 32,
    CDC_SMART_SELECT_OPEN = 37,
    CDC_MANAGER_NOTIFY = 38,      // forwarded by the manager, lParam the manager
    CDC_BATCH_SELECT = 48,
    CDC_CALC_FORMULA = 66,
    CDC_GET_TEST_STOCKS = 67,
    CDC_GET_PRICE_DIVISOR = 68,
    CDC_GET_DEFAULT_TEST_STOCKS = 71,
    CDC_EXCH_PROGRESS = 7770,
    CDC_EXCH_STARTED = 7771,
    CDC_EXCH_STOPPED = 7772,
    CDC_EXCH_FAILED = 7773,
    CDC_EXCH_DONE = 7774,
    CDC_OPT_BATCH_START = 7775,
    CDC_OPT_ABORTED = 7776,
    CDC_OPT_BATCH_DONE = 7778,
    CDC_EXCH_FORMULA_CHANGED = 7779,
    CDC_RUN_COND_SELECT = 30022,
    CDC_RUN_INDICATOR_SELECT = 30024,
    CDC_UPDATE_QUOTES = 30025,
    CDC_PICKED_CONDITION_A = 30028,
    CDC_PICKED_CONDITION_B = 30029,
    CDC_DS_FIND_STOCK = 0x10001,        // CString* 6-character code -> CStockInfo*
    CDC_DS_PRICE_UNIT = 0x10002,        // StockCode* -> price unit
    CDC_DS_STOCK_VALUE = 0x10003,       // StockCode* -> int
    CDC_DS_GET_BARS = 0x10004,
    CDC_DS_GET_FINANCE = 0x10005,
    CDC_DS_GET_BLOCK_MEMBERS = 0x10006,
    CDC_DS_GET_QUOTE = 0x10007,
};

// --- "Compile Drag Data" kinds (wParam) ---------------------------------------------------

enum DragDataKind : int32_t {
    CDD_STOCK = 0x1000,             // DragData*: a stock (kind 0x1000) or a typed text (0x1001)
    CDD_TYPED_TEXT = 0x1001,        // record kind of a typed text
    CDD_FORMULA = 0x1002,           // CExpression*
    CDD_CONDITION_PICKED = 0x1003,
    CDD_FORMULA_DROPPED = 0x1004,
    CDD_SHOW_BLOCK = 0x1005,        // DragData*: the block named in the name field
    CDD_TREE_TEXT = 0x1006,         // CString*
    CDD_TEXT2 = 0x1008,             // DragData*
    CDD_REFRESH_FORMULA = 0x100A,
    CDD_FORMULA_PRE = 0x100B,       // 0: announces a following 0x1002
    CDD_PAGE = 0x1011,              // DragData* with the item block
};
// Kinds that depend on the registered id of "Compile Drag Data".
constexpr UINT DragKindShowStock(UINT nDragMessageId) { return nDragMessageId; }
constexpr UINT DragKindShowBlockName(UINT nDragMessageId) { return nDragMessageId - 102; }

// --- records ------------------------------------------------------------------------------

struct StockRange;
class CLineCondition;
class CUnionCondition;

#pragma pack(push, 1)

// The 8-byte market word and code of a stock (the code is not
// zero-terminated).
struct StockCodeRecord {
    uint16_t market;
    char code[6];
};
static_assert(sizeof(StockCodeRecord) == 8, "stock code is 8 bytes");

// The hand-over record of "Compile Drag Data" (340 bytes).
struct DragData {
    static constexpr int kNameSize = 256;
    static constexpr int kBlockSize = 72;

    int32_t kind;               // detailed kind; -1 when freshly made
    char name[kNameSize];       // zero-terminated, at most 255 characters
    int32_t values[2];          // for a stock its StockCodeRecord
    int32_t itemHead[4];        // item block: the keyboard wizard's page and hot-key item
    char itemText[32];
    int32_t itemTail[6];

    DragData() noexcept;
    // Zeroes the name, the two values and the block; the kind stays.
    void Clear() noexcept;
    // Clears, then copies at most 255 bytes of the text (null: nothing).
    void SetName(const char* pszName) noexcept;
    // Clears, then copies the two values from an 8-byte source (null: nothing).
    void SetPair(const void* pSource) noexcept;
    // Clears, then copies the 72-byte block (null: nothing).
    void SetBlock(const void* pSource) noexcept;
    void* Block() noexcept { return itemHead; }
    const void* Block() const noexcept { return itemHead; }
};

// lParam of "KIV WINDOW DATA EXCHANGE".
struct WindowExchangeRecord {
    HWND hWnd;  // output: the window that received the message
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

// The request of KivOpenExpress and of the central dialog launcher.
struct OpenExpressRequest {
    void* data;      // by command; group 0x600: a CString* of typed input
    void* data2;     // the request's main data (tree object, formula, host window, dialog slot)
    int32_t code;    // command code
    int32_t flags;

    explicit OpenExpressRequest(uint16_t nCode = 0) noexcept : data(nullptr), data2(nullptr), code(nCode), flags(0) {}
};

// lParam of "Compile Data" code 23.
struct KeyHandOver {
    const void* pMsg;  // the system's message record of a key-down or character message
    void* pDialog;     // the window object of the dialog that owns the edit field
};

// Flags of CalcRequest::flags.
enum : uint16_t {
    CALC_ALARM = 0x10,
    CALC_EXACT_EXRIGHTS = 0x20,
    CALC_MARK_KLINE = 0x40,
    CALC_LINE_CONDITION = 0x100,
    CALC_UNION_CONDITION = 0x200,
    CALC_SORT = 0x400,
    CALC_HISTORY = 0x1000,
};

// The request of a selection or alarm run (30 bytes); the host may keep the
// pointer while the run lasts.
struct CalcRequest {
    uint16_t flags;
    StockRange* range;
    const char* targetBlock;
    CLineCondition* lineCondition;
    CUnionCondition* unionCondition;
    int32_t endDate;    // YYYYMMDD
    int32_t startDate;  // YYYYMMDD, 0 = none
    int32_t reserved;

    // Zeroes all 30 bytes.
    void Clear() noexcept;
};

#pragma pack(pop)

static_assert(sizeof(DragData) == 340, "hand-over record is 340 bytes");
static_assert(sizeof(WindowExchangeRecord) == 16, "window exchange record is 16 bytes");
static_assert(sizeof(OpenExpressRequest) == 16, "open request is 16 bytes");
static_assert(sizeof(KeyHandOver) == 8, "key hand-over is 8 bytes");
static_assert(sizeof(CalcRequest) == 30, "calculation request is 30 bytes");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(DragData, name) == 4 && offsetof(DragData, values) == 260 &&
                  offsetof(DragData, itemHead) == 268 && offsetof(DragData, itemText) == 284 &&
                  offsetof(DragData, itemTail) == 316,
              "hand-over record layout");
static_assert(offsetof(WindowExchangeRecord, message) == 4 && offsetof(WindowExchangeRecord, wParam) == 8 &&
                  offsetof(WindowExchangeRecord, lParam) == 12,
              "window exchange record layout");
static_assert(offsetof(OpenExpressRequest, data2) == 4 && offsetof(OpenExpressRequest, code) == 8 &&
                  offsetof(OpenExpressRequest, flags) == 12,
              "open request layout");
static_assert(offsetof(KeyHandOver, pDialog) == 4, "key hand-over layout");
static_assert(offsetof(CalcRequest, range) == 2 && offsetof(CalcRequest, targetBlock) == 6 &&
                  offsetof(CalcRequest, lineCondition) == 10 && offsetof(CalcRequest, unionCondition) == 14 &&
                  offsetof(CalcRequest, endDate) == 18 && offsetof(CalcRequest, startDate) == 22 &&
                  offsetof(CalcRequest, reserved) == 26,
              "calculation request layout");
#pragma GCC diagnostic pop

// --- the handshake answer -----------------------------------------------------------------

// Slots of the SharedObjectArray.
enum : int {
    kSlotExprMap = 0,
    kSlotVarMap = 1,
    kSlotFuncMap = 2,
    kSlotHostCallback = 3,
    kSlotDataSource = 4,
    kSlotDataSourceCompanion = 5,
    kSlotImageList = 6,
    kSlotFieldNames = 7,
    kSlotAlloc = 8,
    kSlotFree = 9,
    kSlotFinanceFields = 10,
    kSharedSlotCount = 11,
};

// The slots of an answer to code 0 as read: the first `count` entries of
// `slots` hold the host's words, the others are null.
struct SharedObjects {
    int count = 0;
    void* slots[kSharedSlotCount] = {};
    void* Slot(int i) const noexcept { return (i >= 0 && i < count && i < kSharedSlotCount) ? slots[i] : nullptr; }
};

// Reads a host pointer array (vtable, slot array at offset 4, int32 count at
// offset 8; capacity and growth not read). A null answer, a null slot array
// or a negative count read as 0 slots; slots beyond 11 are not read.
SharedObjects ReadSharedObjectArray(const void* pAnswer) noexcept;

// --- host windows -------------------------------------------------------------------------

// The host main window: the target of every "Compile Data" request.
void SetHostMainWindow(HWND hWnd) noexcept;
HWND GetHostMainWindow() noexcept;
// The data source's request window: set by a handshake answer that holds
// slot 6; while null the data source answers 0 without sending.
void SetDataSourceWindow(HWND hWnd) noexcept;
HWND GetDataSourceWindow() noexcept;
// The keyboard wizard's reply window; when set its hand-overs go there.
void SetKeyWizardReplyWindow(HWND hWnd) noexcept;
HWND GetKeyWizardReplyWindow() noexcept;
