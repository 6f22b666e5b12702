/*
 * Turns typed text into result lines and a chosen line into a record for the host. The code table
 * is built first; the Take functions then copy codes, formulas and stocks into a snapshot,
 * RunKeyWizardSearch matches the text against that copy and passes lines to a callback, and
 * BuildKeyWizardHandOver translates the item data of one line. Lines and snapshots carry raw
 * pointers to table entries, formulas and host stocks, so those must still exist at the hand-over.
 * The rest decides on placement, hiding and text editing from its arguments, apart from the byte
 * collector, which remembers half a character.
 */
#include "shell/KeyWizardCore.h"

#include <cstdlib>
#include <cstring>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/TextUtil.h"
#include "formula/Values.h"
#include "framework/core/Arrays.h"
#include "framework/core/Cp936.h"
#include "shell/base/Profile.h"

void KeyWizardPageBlock::Clear() noexcept { std::memset(this, 0, sizeof *this); }
void KeyWizardPlacement::Clear() noexcept { std::memset(static_cast<void*>(this), 0, sizeof *this); }

namespace {

// A bit the formula editor sets on formulas it keeps out of the wizard.
constexpr DWORD kFormulaEditorHidden = 0x20000000;
constexpr BYTE kTechnicalIndicator = 1;

struct BuiltinEntry {
    const char* code;
    const char* description;
};

const BuiltinEntry kBuiltinEntries[] = {
    {"1", "上Ａ报价"}, {"2", "上Ｂ报价"}, {"3", "深Ａ报价"}, {"4", "深Ｂ报价"}, {"5", "上债报价"},
    {"6", "深债报价"}, {"7", "ＬＯＦ报价"}, {"9", "中小盘报价"}, {"01", "热键F1 成交明细"},
    {"02", "热键F2 分价表"}, {"03", "热键F3 上证领先指数"}, {"04", "热键F4 深证领先指数"},
    {"05", "热键F5"}, {"06", "热键F6 自选板块"}, {"07", "热键F7 周期逆切换"},
    {"08", "热键F8 周期切换"}, {"09", "热键Ctrl+X 画线工具"}, {"10", "热键F10 个股资讯"},
    {"15", "个股公告信息"}, {"60", "Ａ股涨幅"}, {"80", "Ａ股综和"}, {"61", "上Ａ涨幅"},
    {"62", "上Ｂ涨幅"}, {"63", "深Ａ涨幅"}, {"64", "深Ｂ涨幅"}, {"65", "上债涨幅"}, {"66", "深债涨幅"},
    {"67", "上金涨幅"}, {"68", "深金涨幅"}, {"69", "中小盘涨幅"}, {"71", "上证信息"}, {"72", "深证信息"},
    {"73", "券商信息1"}, {"74", "券商信息2"}, {"75", "财经信息"}, {"76", "紧急公告"}, {"81", "上Ａ综和"},
    {"82", "上Ｂ综和"}, {"83", "深Ａ综和"}, {"84", "深Ｂ综和"}, {"85", "上债综和"}, {"86", "深债综和"},
    {"89", "中小盘综和"},
};

// Each group is joined with each minute below, code to code and name to name: "80" and "05" give
// "8005". Typing "80" therefore lists the plain entry and its seven minute variants.
const BuiltinEntry kMinuteGroups[] = {
    {"80", "Ａ股综和"}, {"81", "上Ａ综和"}, {"82", "上Ｂ综和"}, {"83", "深Ａ综和"},
    {"84", "深Ｂ综和"}, {"85", "上债综和"}, {"86", "深债综和"}, {"89", "中小盘综和"},
};
const BuiltinEntry kMinutes[] = {
    {"01", "一分钟"}, {"02", "二分钟"}, {"03", "三分钟"}, {"04", "四分钟"},
    {"05", "五分钟"}, {"10", "十分钟"}, {"15", "十五分钟"},
};

// 43 single entries and 8 groups times 7 minutes make 99. A row added to a table must be matched
// in kBuiltinKeyWizardEntries, or the build stops here.
static_assert(sizeof kBuiltinEntries / sizeof kBuiltinEntries[0] +
                      (sizeof kMinuteGroups / sizeof kMinuteGroups[0]) * (sizeof kMinutes / sizeof kMinutes[0]) ==
                  kBuiltinKeyWizardEntries,
              "the built-in table's size");

// Leading decimal digits (with a sign), 0 when there are none.
int32_t LeadingInt(const CString& text) { return static_cast<int32_t>(std::strtol(text, nullptr, 10)); }

// Appends one page entry per valid key of the style's section. The result says whether at least
// one was added, which decides if the built-in table is used at all.
bool AddShortcutEntries(KeyWizardCodeTable& table, LPCSTR lpszStyleFile, LPCSTR lpszShortcutFile)
{
    CString style;
    if (lpszStyleFile)
        ReadIniString("页面风格", "当前风格", style, lpszStyleFile);
    CStringArray keys;
    if (!lpszShortcutFile || !ReadIniSectionKeys(style, keys, lpszShortcutFile))
        return false;
    bool bAdded = false;
    for (int i = 0; i < keys.GetSize(); ++i) {
        CString value = ReadIniStringEx(style, keys[i], "", lpszShortcutFile);
        if (value.IsEmpty())
            continue;
        CStringArray pieces;
        // A value needs at least four pieces: "Name;1;2;3" gives the description "Name" and the
        // numbers 1, 2 and 3, while "Name;1;2" is skipped. Pieces after the fourth are ignored.
        if (SplitText(value, ";", pieces) < 4 || pieces.GetSize() < 4)
            continue;
        auto entry = std::make_unique<KeyWizardCodeEntry>();
        entry->code = keys[i];
        entry->description = pieces[0];
        entry->pageBlock = std::make_unique<KeyWizardPageBlock>();
        // Only three numbers are filled in below; the text and the tail go to the host as zeros.
        entry->pageBlock->Clear();
        entry->pageBlock->first = LeadingInt(pieces[1]);
        entry->pageBlock->second = LeadingInt(pieces[2]);
        // Keeps the low 16 bits, so 65537 becomes 1 and -1 becomes 65535.
        entry->pageBlock->third = LeadingInt(pieces[3]) & 0xFFFF;
        table.push_back(std::move(entry));
        bAdded = true;
    }
    return bAdded;
}

// Compares bytes, so the case must already agree; the search relies on upper-cased text for this.
// The length test comes first to keep memcmp inside the text, and an empty prefix matches
// everything.
bool BeginsWith(const CString& text, const CString& prefix)
{
    return text.GetLength() >= prefix.GetLength() &&
           std::memcmp(static_cast<const char*>(text), static_cast<const char*>(prefix), prefix.GetLength()) == 0;
}

CString Upper(CString text)
{
    text.MakeUpper();
    return text;
}

// Every compiled formula of the map's values, in the map's walk order,
// until fn returns false. A condition value holds a condition where a
// formula value holds its formula: only the latter is checked for its class.
template <class F>
void ForEachMapFormula(CExprNameMap* pMap, F fn)
{
    if (!pMap)
        return;
    POSITION pos = pMap->GetStartPosition();
    while (pos) {
        CString key;
        CObject* pObject = nullptr;
        pMap->GetNextAssoc(pos, key, pObject);
        if (!pObject || !pObject->IsKindOf(RUNTIME_CLASS(CValue)))
            continue;
        const CValue* pValue = static_cast<const CValue*>(pObject);
        if (pValue->IsConditionValue())
            continue;
        CExpression* pFormula = static_cast<CExpression*>(pValue->GetExpression());
        if (pFormula && !fn(pFormula))
            return;
    }
}

}  // namespace

// Adds to the table without clearing it. One valid shortcut suppresses the whole built-in table;
// the two sources are not mixed.
void BuildKeyWizardCodeTable(KeyWizardCodeTable& table, LPCSTR lpszStyleFile, LPCSTR lpszShortcutFile)
{
    if (AddShortcutEntries(table, lpszStyleFile, lpszShortcutFile))
        return;
    for (const BuiltinEntry& e : kBuiltinEntries)
        UpdateKeyWizardEntry(table, e.code, e.description, false);
    for (const BuiltinEntry& g : kMinuteGroups) {
        for (const BuiltinEntry& m : kMinutes)
            UpdateKeyWizardEntry(table, CString(g.code) + m.code, CString(g.description) + m.description, false);
    }
}

// Both texts must agree, so the same code with another description counts as a different entry.
int FindKeyWizardEntry(const KeyWizardCodeTable& table, const CString& code, const CString& description)
{
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i]->code.CompareNoCase(code) == 0 && table[i]->description.CompareNoCase(description) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Works on its own copies of the texts, normalised before the lookup so that padding or case
// cannot create a duplicate. Removal destroys the entry, so no snapshot or result line that points
// to it may be used afterwards.
void UpdateKeyWizardEntry(KeyWizardCodeTable& table, CString code, CString description, bool bRemove)
{
    code.Trim();
    code.MakeUpper();
    description.Trim();
    description.MakeUpper();
    const int index = FindKeyWizardEntry(table, code, description);
    if (bRemove) {
        if (index >= 0)
            table.erase(table.begin() + index);
        return;
    }
    if (index >= 0)
        return;
    auto entry = std::make_unique<KeyWizardCodeEntry>();
    entry->code = code;
    entry->description = description;
    table.push_back(std::move(entry));
}

// --- the search ---------------------------------------------------------------------------

void TakeKeyWizardCodes(const KeyWizardCodeTable& table, KeyWizardSnapshot& snapshot)
{
    snapshot.codes.reserve(snapshot.codes.size() + table.size());
    // The entry is passed on as a raw pointer and stays owned by the table. hasPage is noted now,
    // so the search need not look into the entry.
    for (const auto& entry : table)
        snapshot.codes.push_back({entry->code, entry->description, entry.get(), entry->pageBlock != nullptr});
}

void TakeKeyWizardFormulas(CExprNameMap* pMap, KeyWizardSnapshot& snapshot)
{
    ForEachMapFormula(pMap, [&](CExpression* pFormula) {
        // Hidden formulas and other types are dropped here. The name is upper-cased once, so each
        // search run only has to compare bytes.
        if (!(pFormula->GetFlags() & kFormulaEditorHidden) && pFormula->GetType() == kTechnicalIndicator)
            snapshot.formulas.push_back({Upper(pFormula->GetName()), pFormula->GetDescription(), pFormula});
        return true;
    });
}

void TakeKeyWizardStocks(const std::vector<std::unique_ptr<CKeyWizardItem>>& items, KeyWizardSnapshot& snapshot)
{
    for (const auto& item : items) {
        if (!item || !item->stocks)
            continue;
        void* const* pSlots = nullptr;
        const int elements = ReadHostPointerArray(item->stocks, &pSlots);
        // Added in 64 bits, because first + count could overflow 32. The loop is clamped at both
        // ends: first -2 with count 5 ends before 3 and reads elements 0 to 2, and a range beyond
        // the array stops at its element count.
        const int64_t end = static_cast<int64_t>(item->first) + item->count;
        for (int64_t i = item->first < 0 ? 0 : item->first; i < elements && i < end; ++i) {
            const CStockInfo* pStock = static_cast<const CStockInfo*>(pSlots[i]);
            if (!pStock)
                continue;
            // The copy is for matching; the host's address is kept beside it because the hand-over
            // reads the key from the host's own record.
            snapshot.stocks.push_back({CStockInfo(*pStock), pStock});
        }
    }
}

// Reads the fields by offset with memcpy, without needing the host's class. The count directly
// follows a 4-byte slot pointer, so this layout holds for 32-bit builds only. The slots may be set
// even when the result is 0, so callers must go by the count.
int ReadHostPointerArray(const void* pArray, void* const** ppSlots)
{
    *ppSlots = nullptr;
    if (!pArray)
        return 0;
    const char* p = static_cast<const char*>(pArray);
    void* const* pSlots = nullptr;
    int32_t count = 0;
    std::memcpy(&pSlots, p + 4, sizeof pSlots);
    std::memcpy(&count, p + 8, sizeof count);
    *ppSlots = pSlots;
    return (pSlots && count > 0) ? count : 0;
}

CString KeyWizardCodeLine(const CString& code, const CString& description)
{
    CString line;
    // Right-aligns the code in six columns, so "80" gets four leading blanks. The hand-over of
    // plain code lines trims them and cuts at the first blank, so the code has to come first.
    line.Format("%6s %s", static_cast<const char*>(code), static_cast<const char*>(description));
    return line;
}

CString KeyWizardStockLine(const CStockInfo& stock)
{
    // The fifth byte ends the text even when all four bytes of secondName are in use.
    char shortName[5] = {};
    std::memcpy(shortName, stock.secondName, 4);
    CString line;
    line.Format("%6s %s %s", static_cast<const char*>(stock.GetCode()), static_cast<const char*>(stock.GetName()),
                shortName);
    return line;
}

// Abandoned is returned as soon as addLine refuses a line, even if earlier lines were accepted.
// Found and NothingFound therefore both mean that all passes were completed.
KeyWizardRun RunKeyWizardSearch(const KeyWizardSnapshot& snapshot, const CString& upperText,
                                const std::function<bool(const KeyWizardLine&)>& addLine)
{
    bool bFound = false;
    auto add = [&](CString text, int16_t kind, void* pointer) {
        bFound = true;
        KeyWizardLine line;
        line.text = std::move(text);
        line.data.kind = kind;
        line.data.pointer = pointer;
        return addLine(line);
    };
    for (const auto& code : snapshot.codes) {
        // Without a page block the pointer stays null and the hand-over works from the line's
        // text.
        if (BeginsWith(code.code, upperText) &&
            !add(KeyWizardCodeLine(code.code, code.description), code.hasPage ? kKeyLinePage : kKeyLineCode,
                 code.hasPage ? code.entry : nullptr))
            return KeyWizardRun::Abandoned;
    }
    for (const auto& formula : snapshot.formulas) {
        if (BeginsWith(formula.upperName, upperText) &&
            !add(KeyWizardCodeLine(formula.upperName, formula.description), kKeyLineFormula, formula.formula))
            return KeyWizardRun::Abandoned;
    }
    // Later hits wait here so that they follow all direct ones. The pointers refer to elements of
    // the snapshot, which must not change during the run.
    std::vector<const KeyWizardSnapshot::Stock*> later;
    for (const auto& stock : snapshot.stocks) {
        // 0 is a direct hit and is listed at once, a positive result is a later hit, and a
        // negative one is no match.
        const int hit = stock.copy.MatchKeyword(&upperText);
        if (hit == 0) {
            if (!add(KeyWizardStockLine(stock.copy), kKeyLineStock, const_cast<CStockInfo*>(stock.host)))
                return KeyWizardRun::Abandoned;
        } else if (hit > 0) {
            later.push_back(&stock);
        }
    }
    for (const auto* stock : later) {
        if (!add(KeyWizardStockLine(stock->copy), kKeyLineStock, const_cast<CStockInfo*>(stock->host)))
            return KeyWizardRun::Abandoned;
    }
    return bFound ? KeyWizardRun::Found : KeyWizardRun::NothingFound;
}

// --- the hand-over ------------------------------------------------------------------------

int32_t BuildKeyWizardHandOver(const KeyWizardItemData& data, const CString& lineText, DragData& record,
                               LPARAM& lParam)
{
    record.Clear();
    // Except for formulas, lParam is the address of the caller's record, which must therefore
    // outlive the use of lParam.
    lParam = reinterpret_cast<LPARAM>(&record);
    switch (data.kind) {
    case kKeyLineStock: {
        const CStockInfo* pStock = static_cast<const CStockInfo*>(data.pointer);
        if (!pStock)
            return 0;
        record.SetPair(&pStock->key);
        record.kind = CDD_STOCK;
        return CDD_STOCK;
    }
    case kKeyLineFormula:
        if (!data.pointer)
            return 0;
        record.kind = CDD_FORMULA;
        // A formula is handed over by its own pointer; the record carries only the kind.
        lParam = reinterpret_cast<LPARAM>(data.pointer);
        return CDD_FORMULA;
    case kKeyLinePage: {
        const KeyWizardCodeEntry* pEntry = static_cast<const KeyWizardCodeEntry*>(data.pointer);
        if (!pEntry || !pEntry->pageBlock)
            return 0;
        record.SetBlock(pEntry->pageBlock.get());
        record.kind = CDD_PAGE;
        return CDD_PAGE;
    }
    default:
        break;
    }
    // Typed text is returned as CDD_STOCK while the record says CDD_TYPED_TEXT, so the two kinds
    // differ on purpose here; with a '$' both become CDD_TEXT2.
    int32_t kind = CDD_STOCK;
    record.kind = CDD_TYPED_TEXT;
    CString text = lineText.Left(DragData::kNameSize - 1);
    text.Trim();
    // A line "    80 Name" is trimmed and gives "80"; "AB C$XYZ" gives "XYZ". Text without a blank
    // is taken whole, and a '$' in it is not looked for.
    const int blank = text.Find(' ');
    if (blank >= 0) {
        const int dollar = text.Find('$');
        if (dollar >= 0) {
            text = text.Mid(dollar + 1);
            record.kind = CDD_TEXT2;
            kind = CDD_TEXT2;
        } else {
            text = text.Left(blank);
        }
    }
    record.SetName(text);
    return kind;
}

// Compares addresses only and does not read through pFormula, so it can be asked about a formula
// that may have been deleted since the search.
bool KeyWizardFormulaInMap(CExprNameMap* pMap, const CExpression* pFormula)
{
    bool bFound = false;
    if (pFormula) {
        ForEachMapFormula(pMap, [&](CExpression* p) {
            bFound = p == pFormula;
            return !bFound;
        });
    }
    return bFound;
}

// --- window rules -------------------------------------------------------------------------

bool PlaceKeyWizard(const UiRect& target, uint16_t anchors, bool bPinned, const UiRect& current, UiRect& out)
{
    // A target whose left and top are both 0 counts as no position, whatever its right and bottom
    // are.
    if (bPinned || (target.left == 0 && target.top == 0))
        return false;
    const int w = current.Width();
    const int h = current.Height();
    UiRect rc = target;
    // Bits 1 and 2 keep the target's left and top edge, 4 and 8 its right and bottom, with the
    // current size measured from there. In a direction without a bit the target's own extent is
    // used.
    if (anchors & 1) {
        rc.right = rc.left + w;
        if (rc.left < 0) {
            rc.left = 0;
            rc.right = w;
        }
    }
    if (anchors & 2)
        rc.bottom = rc.top + h;
    if (anchors & 4) {
        // With right edge 150 and width 200 the left would be -50, so the window is moved to 0 to
        // 200. After bit 1 this step changes nothing, because the right edge was already set from
        // the left.
        rc.left = rc.right - w;
        if (rc.left < 0) {
            rc.left = 0;
            rc.right = w;
        }
    }
    if (anchors & 8) {
        rc.top = rc.bottom - h;
        if (rc.top < 0) {
            rc.top = 0;
            rc.bottom = h;
        }
    }
    // An unchanged rectangle counts as staying, which spares the caller a needless move.
    if (rc.left == current.left && rc.top == current.top && rc.right == current.right && rc.bottom == current.bottom)
        return false;
    out = rc;
    return true;
}

KeyWizardTimerAction DecideKeyWizardTimer(bool bVisible, bool bHasParent, bool bParentMinimised, bool bPinned,
                                          bool bHideOnFocusLoss, bool bFocusInside)
{
    if (!bVisible || !bHasParent)
        return KeyWizardTimerAction::None;
    // Tested before the pin, so a minimised parent hides even a pinned wizard.
    if (bParentMinimised)
        return KeyWizardTimerAction::HideAndFocusHost;
    if (!bPinned && bHideOnFocusLoss && !bFocusInside)
        return KeyWizardTimerAction::Hide;
    return KeyWizardTimerAction::None;
}

// Holds back a lead byte and returns it together with the next one: 0xD6 gives an empty text, then
// 0xD0 gives the two-byte character.
CString KeyWizardByteCollector::Feed(unsigned char byte)
{
    // The count is tested too, because a second byte can lie in the ASCII range and would
    // otherwise be returned alone.
    if (!IsLeadByte936(byte) && m_count == 0)
        return CString(static_cast<char>(byte));
    m_bytes[m_count++] = static_cast<char>(byte);
    if (m_count < 2)
        return CString();
    m_count = 0;
    return CString(m_bytes, 2);
}

CString KeyWizardBackspace(const CString& text)
{
    const int len = text.GetLength();
    if (len == 0)
        return text;
    // The start of the last character cannot be told from its last byte alone, so CharStart936
    // finds it. For "A中", three bytes, it is 1, and "A" remains.
    return text.Left(CharStart936(text, len, len - 1));
}

// The empty text that Feed returns for half a pair leaves the text unchanged, so its result can be
// passed on directly.
CString KeyWizardTyped(const CString& text, const CString& character)
{
    if (character.GetLength() == 1 && character[0] == '\b')
        return KeyWizardBackspace(text);
    return text + character;
}
