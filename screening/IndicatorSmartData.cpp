/*
 * Prepares the data for two kinds of stock selection and reads back their results. For an
 * indicator run it computes the request flags, copies the control contents into a line condition
 * and words the period and range. For the intelligent selection, section names read from a profile
 * file can be passed to AppendBatchGroup, whose combined condition then goes into
 * FillBatchRequest; CollectItemStocks resolves the stock keys saved under an item through a lookup
 * supplied by the caller. The functions share no mutable state, and file errors mostly show up as
 * empty results.
 */
#include "screening/IndicatorSmartData.h"

#include <cstring>
#include <memory>
#include <vector>

#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "screening/SelectionData.h"
#include "screening/UnionCondition.h"
#include "shell/base/DataPath.h"
#include "shell/base/Profile.h"

const char* const kNoConditionText = "请输入选股条件再执行,谢谢！";
const char* const kSmartGroupFile = "IntelligentGroup.ini";
const char* const kSmartSelectFile = "IntelligentSelect.ini";
const char* const kBatchGroupName = "批量选股";
const char* const kSmartCountFormat = "共选中%d支股票！";

namespace {

constexpr uint16_t kRunClearMask = 0xFADF;  // 0x20, 0x100 and 0x400 cleared
constexpr uint16_t kBatchFlags = 0x8000;
constexpr BYTE kOperatorNoCompare = 8;

int32_t ReadInt32At(const void* pRecord, size_t nOffset) noexcept
{
    if (!pRecord)
        return 0;
    // Copied bytewise, so the record needs no particular alignment or type.
    int32_t n = 0;
    std::memcpy(&n, static_cast<const char*>(pRecord) + nOffset, sizeof n);
    return n;
}

}  // namespace

// --- indicator selection ------------------------------------------------------------------

uint16_t IndicatorRunFlags(uint16_t nFlags, bool bLineCondition, bool bExactExRights) noexcept
{
    // Clearing comes before setting, so a line-condition or ex-rights bit left in the incoming
    // flags cannot survive into a run that does not ask for it.
    uint16_t n = static_cast<uint16_t>((nFlags & kRunClearMask) | CALC_UNION_CONDITION);
    if (bLineCondition)
        n |= CALC_LINE_CONDITION;
    if (bExactExRights)
        n |= CALC_EXACT_EXRIGHTS;
    return n;
}

void TakeIndicatorControls(CLineCondition& line, const CString& lineText, int nOperator, const CString& operand1,
                           const CString& operand2)
{
    line.m_strLine.Set(lineText == kFirstLineText ? "" : lineText.GetString());
    // These types return before the operator is assigned, so the line keeps whatever operator it
    // already had.
    if (line.m_nType == 2 || line.m_nType == 8) {
        line.m_strLine.Set("");
        line.m_compare.m_strValue1.Set("");
        line.m_compare.m_strValue2.Set("");
        return;
    }
    // The operator is stored in one byte and 255 is taken by "none", so 254 is the highest usable
    // index. A control without a selection, giving -1, becomes kCompareNone.
    line.m_compare.m_nOperator = nOperator < 0 || nOperator > 254 ? static_cast<BYTE>(kCompareNone) : static_cast<BYTE>(nOperator);
    line.m_compare.m_strValue1.Set(operand1.GetString());
    line.m_compare.m_strValue2.Set(operand2.GetString());
}

CString FormatIndicatorRangeText(const CalcRequest& request, const CPtrArray& rangeItems)
{
    CString text;
    if (request.flags & CALC_HISTORY) {
        // Dates are decimal year, month, day numbers: 20240315 splits into 2024, 315 / 100 = 3 and
        // 15, shown as 2024-3-15 without padding.
        const int32_t d = request.endDate;
        const int32_t s = request.startDate;
        if (s == 0)
            text.Format("使用历史时段选股!\r\n选股时段为：所有 交易日 至 %d-%d-%d 止", d / 10000, (d % 10000) / 100,
                        d % 100);
        else
            text.Format("使用历史时段选股!\r\n选股时段为：%d-%d-%d 至 %d-%d-%d 止", s / 10000, (s % 10000) / 100,
                        s % 100, d / 10000, (d % 10000) / 100, d % 100);
    } else {
        text = "不使用历史时段选股!";
    }
    text += "\r\n";
    text += FormatRangeLabel(rangeItems);
    return text;
}

int32_t ProgressSelectedCount(const void* pRecord) noexcept { return ReadInt32At(pRecord, 16); }
int32_t ProgressStockCount(const void* pRecord) noexcept { return ReadInt32At(pRecord, 24); }

// --- intelligent selection ----------------------------------------------------------------

void EnsureSettingFile(const CString& path)
{
    // The existence test protects the user's settings: modeCreate truncates a file that is already
    // there.
    if (path.IsEmpty() || PathExists(path))
        return;
    try {
        CFile file;
        if (file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
            file.Close();
    } catch (CException* e) {
        // Framework exceptions are caught by pointer and must be released with Delete. A failed
        // creation is not reported; readers then simply find no file.
        e->Delete();
    }
}

void ReadIniSectionNames(const CString& path, CStringArray& names)
{
    names.RemoveAll();
    if (path.IsEmpty() || !PathExists(path))
        return;
    ULONGLONG size = 0;
    try {
        // Opened only to learn the size; the file object closes at the end of the try block,
        // before the profile read below.
        CFile file(path, CFile::modeRead | CFile::shareDenyNone);
        size = file.GetLength();
    } catch (CException* e) {
        e->Delete();
        return;
    }
    // Every name is shorter than the file that holds it.
    if (size == 0 || size > 0x7FFFFFF0ull)
        return;
    // The names arrive one after another, each ended by a zero, with one more zero after the last.
    // The zero-filled spare bytes guarantee an end for strlen.
    std::vector<char> buf(static_cast<size_t>(size) + 2, '\0');
    const DWORD n = static_cast<DWORD>(size) + 1;
    const DWORD got = ReadProfileText(nullptr, nullptr, "", buf.data(), n, path);
    DWORD pos = 0;
    // For "A", zero, "BC", zero, zero the position goes 0, 2, 5 and stops there on the empty name.
    while (pos < got && buf[pos] != '\0') {
        const size_t len = std::strlen(&buf[pos]);
        names.Add(CString(&buf[pos], static_cast<int>(len)));
        pos += static_cast<DWORD>(len) + 1;
    }
}

bool SmartStockKey(const CString& key, StockCode& code)
{
    std::memset(&code, 0, sizeof code);
    if (key.IsEmpty())
        return false;
    // The explicit signed char makes the result independent of the platform's plain char: '1'
    // gives 0x0031, and byte 0xFF gives 0xFFFF.
    code.market = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(key.GetAt(0))));
    // "1600000" gives market '1' and code "600000". A key of six characters or fewer is taken
    // whole, so its first character serves as market and also begins the code.
    const CString tail = key.Right(6);
    std::memcpy(code.code, tail.GetString(), static_cast<size_t>(tail.GetLength()));
    return true;
}

CConditionGroup* AppendBatchGroup(CUnionCondition& condition, const CStringArray& groupNames,
                                  const CString& groupFile)
{
    // Held by a smart pointer until it is complete, so an exception while reading the groups does
    // not leak it or leave a partial group in the condition.
    auto pGroup = std::make_unique<CConditionGroup>();
    pGroup->m_strName.Set(kBatchGroupName);
    pGroup->m_bAnyOf = kGroupAnyOf;
    for (INT_PTR g = 0; g < groupNames.GetSize(); ++g) {
        if (groupNames.GetAt(g).IsEmpty())
            continue;
        CStringArray items;
        ReadIniSectionKeys(groupNames.GetAt(g), items, groupFile);
        for (INT_PTR i = 0; i < items.GetSize(); ++i) {
            // An item listed in several groups is added once per listing; duplicates are not
            // removed.
            CString name = items.GetAt(i);
            name.Trim();
            if (name.IsEmpty())
                continue;
            auto pLine = std::make_unique<CLineCondition>();
            pLine->m_nType = 2;
            pLine->m_strFormula.Set(name.GetString());
            pLine->m_compare.m_nOperator = kOperatorNoCompare;
            pGroup->Add(pLine.release());
        }
    }
    CConditionGroup* p = pGroup.release();
    condition.Add(p);
    return p;
}

void FillBatchRequest(CalcRequest& request, CUnionCondition* pCondition, int32_t nToday) noexcept
{
    // Every field assigned here replaces what an earlier request left behind. The condition is
    // stored as a bare pointer, so it must outlive the use of the request.
    request.flags = kBatchFlags;
    request.range = nullptr;
    request.targetBlock = nullptr;
    request.lineCondition = nullptr;
    request.unionCondition = pCondition;
    request.endDate = nToday;
    request.startDate = 0;
    request.reserved = 0;
}

std::vector<const CStockInfo*> CollectItemStocks(const CString& selectFile, const CString& item,
                                                 const SmartLookup& lookup)
{
    std::vector<const CStockInfo*> stocks;
    CStringArray keys;
    if (!ReadIniSectionKeys(item, keys, selectFile))
        return stocks;
    for (INT_PTR i = 0; i < keys.GetSize(); ++i) {
        StockCode code;
        if (!SmartStockKey(keys.GetAt(i), code))
            continue;
        // An empty std::function would throw when called, so a missing lookup is treated as
        // knowing no stock. Repeated keys yield repeated entries.
        if (const CStockInfo* p = lookup ? lookup(code) : nullptr)
            stocks.push_back(p);
    }
    return stocks;
}
