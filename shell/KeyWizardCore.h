// The keyboard wizard's window-free rules: the code table (page shortcuts
// from the profile files or the built-in table), the records the host
// hands over, the search passes over a copy of what is searched, the result
// lines and their hand-over records, the placement by the anchor bits, the
// hide timer's decision and the editing of the typed text.
//
// The search runs on a worker thread. It reads only a KeyWizardSnapshot,
// which the user-interface thread builds when a search starts, so nothing
// the host or the wizard changes meanwhile is read half-changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "builtins/StockInfo.h"
#include "framework/core/CString.h"
#include "framework/core/Types.h"
#include "shell/UiRules.h"
#include "shell/base/HostLink.h"

class CExpression;
class CExprNameMap;

#pragma pack(push, 1)

// The page item a shortcut entry hands over (copied unchanged into the item
// block of DragData).
struct KeyWizardPageBlock {
    int32_t first;
    int32_t second;
    int32_t third;  // low 16 bits only
    int32_t zero;
    char text[32];
    int32_t tail[6];

    void Clear() noexcept;
};

// One stock range of the host's list (the host's records have this shape).
struct CKeyWizardItem {
    int32_t first;        // first element of the stock array in the range
    int32_t count;        // number of elements
    uint32_t hostString;  // the host's string object; not read, 0 in copies
    int16_t word;         // copied, not read
    const void* stocks;   // the host's pointer array of CStockInfo*

    CKeyWizardItem() noexcept : first(0), count(0), hostString(0), word(0), stocks(nullptr) {}
    void Copy(const CKeyWizardItem& src) noexcept
    {
        first = src.first;
        count = src.count;
        word = src.word;
        stocks = src.stocks;
    }
};

// What the host passes with a list request.
struct KeyWizardListRequest {
    const CString* name;
    const CString* description;
    const void* items;  // the host's pointer array of CKeyWizardItem*
};

// Where the host wants the wizard (the second word of the show request).
struct KeyWizardPlacement {
    UiRect target;     // screen coordinates
    void* replyWnd;    // the host's window object; null keeps the reply window
    uint16_t anchors;  // 1, 2, 4, 8
    uint8_t unread1[13];
    uint8_t blankSearch;  // non-zero: every search is for a single blank
    uint8_t unread2[4];
    uint8_t last;

    void Clear() noexcept;
    uint16_t TestFlag(uint16_t mask) const noexcept { return anchors & mask; }
};

#pragma pack(pop)

static_assert(sizeof(KeyWizardPageBlock) == 72, "page block is 72 bytes");
static_assert(sizeof(CKeyWizardItem) == 18, "wizard item is 18 bytes");
static_assert(sizeof(KeyWizardListRequest) == 12, "list request is 12 bytes");
static_assert(sizeof(KeyWizardPlacement) == 41, "placement is 41 bytes");

// The kinds of result lines (the item data's kind).
enum : int16_t {
    kKeyLineCode = 0,      // a code entry without page block
    kKeyLineStock = 2,     // pointer: the host's CStockInfo
    kKeyLineFormula = 3,   // pointer: the CExpression
    kKeyLinePage = 5,      // pointer: the KeyWizardCodeEntry
};

// The item data of one result line.
struct KeyWizardItemData {
    int16_t kind = kKeyLineCode;
    void* pointer = nullptr;
};

struct KeyWizardCodeEntry {
    CString code;
    CString description;
    std::unique_ptr<KeyWizardPageBlock> pageBlock;  // shortcut entries only
};

using KeyWizardCodeTable = std::vector<std::unique_ptr<KeyWizardCodeEntry>>;

// The table of a shortcut file's section named by the page style of the
// style file; the built-in table when that gives no valid entry (either path
// may be missing).
void BuildKeyWizardCodeTable(KeyWizardCodeTable& table, LPCSTR lpszStyleFile, LPCSTR lpszShortcutFile);
// The index of the entry whose code and description are these texts
// (ignoring case), or -1.
int FindKeyWizardEntry(const KeyWizardCodeTable& table, const CString& code, const CString& description);
// Trims and upper-cases both texts, then adds the entry when it is missing
// (bRemove false) or removes it when present.
void UpdateKeyWizardEntry(KeyWizardCodeTable& table, CString code, CString description, bool bRemove);
// The number of entries of the built-in table.
constexpr int kBuiltinKeyWizardEntries = 99;

// --- the search ---------------------------------------------------------------------------

struct KeyWizardSnapshot {
    struct Code {
        CString code;
        CString description;
        void* entry;  // the table's entry (for the hand-over)
        bool hasPage;
    };
    struct Formula {
        CString upperName;
        CString description;
        CExpression* formula;
    };
    struct Stock {
        CStockInfo copy;          // matched on the worker
        const CStockInfo* host;   // handed over on the user-interface thread
    };
    std::vector<Code> codes;
    std::vector<Formula> formulas;
    std::vector<Stock> stocks;  // the ranges' records, ranges in order
};

// Fills a snapshot from the code table, the host's expression map (null:
// no formulas) and the item copies (their host stock arrays are read now).
void TakeKeyWizardCodes(const KeyWizardCodeTable& table, KeyWizardSnapshot& snapshot);
void TakeKeyWizardFormulas(CExprNameMap* pMap, KeyWizardSnapshot& snapshot);
void TakeKeyWizardStocks(const std::vector<std::unique_ptr<CKeyWizardItem>>& items, KeyWizardSnapshot& snapshot);

struct KeyWizardLine {
    CString text;
    KeyWizardItemData data;
};

enum class KeyWizardRun { Found, NothingFound, Abandoned };

// One search run for the upper-cased text: code-table entries beginning with
// it, formulas whose upper-cased name begins with it, stocks with a direct
// hit, then stocks with a later hit. Each line goes to addLine, which
// returns false when the run is no longer wanted.
KeyWizardRun RunKeyWizardSearch(const KeyWizardSnapshot& snapshot, const CString& upperText,
                                const std::function<bool(const KeyWizardLine&)>& addLine);

// The element count of a host pointer array (framework layout: slots at
// offset 4, count at offset 8) and its slots; 0 for a null array or slots.
int ReadHostPointerArray(const void* pArray, void* const** ppSlots);

// The line texts of the three sources.
CString KeyWizardCodeLine(const CString& code, const CString& description);
CString KeyWizardStockLine(const CStockInfo& stock);

// --- the hand-over ------------------------------------------------------------------------

// Fills the hand-over record for a line and gives the hand-over kind and
// lParam; 0 when the line hands nothing over. The line text is cut to the
// 255 bytes the record holds.
int32_t BuildKeyWizardHandOver(const KeyWizardItemData& data, const CString& lineText, DragData& record,
                               LPARAM& lParam);
// Whether the formula is still one of the map's values.
bool KeyWizardFormulaInMap(CExprNameMap* pMap, const CExpression* pFormula);

// --- window rules -------------------------------------------------------------------------

// The wizard's rectangle for a show request: false (out unchanged) when it
// stays where it is.
bool PlaceKeyWizard(const UiRect& target, uint16_t anchors, bool bPinned, const UiRect& current, UiRect& out);

enum class KeyWizardTimerAction { None, Hide, HideAndFocusHost };
KeyWizardTimerAction DecideKeyWizardTimer(bool bVisible, bool bHasParent, bool bParentMinimised, bool bPinned,
                                          bool bHideOnFocusLoss, bool bFocusInside);

// Collects the bytes of characters typed while the list has the focus: a
// byte above 0x7F waits for its partner.
class KeyWizardByteCollector {
public:
    // The completed character (one or two bytes), or empty while a pair is
    // half collected.
    CString Feed(unsigned char byte);
    void Reset() noexcept { m_count = 0; }

private:
    int m_count = 0;
    char m_bytes[2] = {};
};

// The text after Backspace: its last character goes, a double-byte one whole.
CString KeyWizardBackspace(const CString& text);
// The text after a character typed while the list has the focus (Backspace
// included).
CString KeyWizardTyped(const CString& text, const CString& character);
