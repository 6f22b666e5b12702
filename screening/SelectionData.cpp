/*
 * Turns the choices of a condition selection into the request the host calculates from, and its
 * hits into block files. The controls complete a line condition, which goes with the range and any
 * combined condition into the CalcRequest by pointer, so these objects must outlive the request's
 * use. ReadSelectionProfile sets the whole option word and FillSelectionRequest then replaces just
 * the run-kind bits, so the profile is to be read first. The hits are turned into bytes once, and
 * the same bytes go to one or two files.
 */
#include "screening/SelectionData.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "builtins/BlockFile.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "shell/base/DataPath.h"
#include "shell/base/RunLog.h"
#include "shell/base/ShellUtil.h"

const char* const kSelectProfileSection = "选股-时间-股票范围-选项";
const char* const kSelectProfileTime = "时间";
const char* const kSelectProfileRange = "股票范围";
const char* const kSelectProfileOptions = "选项";
const char* const kFirstLineText = "第1条指标线";
const char* const kSelectionBlockName = "条件选股";
const char* const kSelectionIdleStatus = "选股在盘后下载的日线中进行，请确保数据完整!";

namespace {

constexpr const char* kUnit = "SelectionData.cpp";
constexpr int kRefusedNameLine = 1;
constexpr int kBlockWriteLine = 2;

constexpr uint16_t kRunKindBits = CALC_LINE_CONDITION | CALC_UNION_CONDITION | CALC_SORT;

int ToInt(const CString& text) { return static_cast<int>(std::strtol(text.GetString(), nullptr, 10)); }

// Writes the bytes to a file, made or emptied; false (reported) when it
// cannot be made or written.
bool WriteWholeFile(const CString& path, const std::string& bytes)
{
    CFile file;
    try {
        CFileException error;
        if (!file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareDenyNone | CFile::typeBinary,
                       &error))
            AfxThrowFileException(error.m_cause, error.m_lOsError, path);
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        file.Close();
        return true;
    } catch (CException* e) {
        WriteFailureReport(kLogModuleManager, kUnit, kBlockWriteLine, DescribeException(e, path));
        e->Delete();
    }
    // Abort closes the handle without throwing, which matters because Close itself may have been
    // what failed.
    file.Abort();
    return false;
}

}  // namespace

// --- StockRange -------------------------------------------------------------------------

StockRange::~StockRange() { FreeItems(); }

void StockRange::FreeItems() noexcept
{
    for (INT_PTR i = 0; i < items.GetSize(); ++i)
        delete GetAt(i);
    items.RemoveAll();
}

void StockRange::AddItem(int32_t nType, LPCSTR lpszName)
{
    // The unique_ptr keeps ownership until Add has returned, so the entry is not leaked when the
    // array cannot grow.
    auto pItem = std::make_unique<CStockRangeItem>();
    pItem->m_nType = nType;
    pItem->m_strName = lpszName ? lpszName : "";
    items.Add(pItem.get());
    pItem.release();
}

void StockRange::AddDefaultItems()
{
    AddItem(0x1101, "上证Ａ股");
    AddItem(0x1201, "深证Ａ股");
}

// --- the choice -----------------------------------------------------------------------

int FixedOperatorOfType(int32_t nType) noexcept
{
    switch (nType) {
    case 2:
        return 8;
    case 4:
        return 9;
    case 8:
        return 10;
    default:
        return -1;
    }
}

void CompleteLineCondition(CLineCondition& line, const ConditionControls& controls)
{
    line.m_nPeriod = static_cast<int16_t>(PeriodNameToIndex(controls.periodText));
    CString lineText = controls.lineText;
    // Item data 0 means none and -1 is CB_ERR, a combo box's answer without a selection; in both
    // cases the text stands. Other data replaces the text by its decimal form, so a field id 1234
    // becomes "1234", the form FieldIdOf in UnionCondition.cpp reads back.
    if (controls.lineData != 0 && controls.lineData != static_cast<DWORD_PTR>(-1))
        lineText.Format("%u", static_cast<unsigned>(controls.lineData));
    if (lineText == kFirstLineText)
        lineText.Empty();
    // Types 2, 4 and 8 drop the line text worked out above, but the period set at the top is kept
    // for them too.
    const int nFixed = FixedOperatorOfType(line.m_nType);
    if (nFixed >= 0) {
        line.m_strLine.Set("");
        line.m_compare.m_nOperator = static_cast<BYTE>(nFixed);
        line.m_compare.m_strValue1.Set("");
        line.m_compare.m_strValue2.Set("");
        return;
    }
    line.m_strLine.Set(lineText);
    // The index is narrowed to a byte, so -1 (nothing picked) and values from 255 up become
    // kCompareNone instead of wrapping: 256 would otherwise be stored as 0.
    line.m_compare.m_nOperator =
        controls.operatorIndex >= 0 && controls.operatorIndex < 255 ? static_cast<BYTE>(controls.operatorIndex)
                                                                    : static_cast<BYTE>(kCompareNone);
    line.m_compare.m_strValue1.Set(controls.operand1);
    line.m_compare.m_strValue2.Set(controls.operand2);
}

void FillSelectionRequest(CalcRequest& request, int nMode, bool bUnion, StockRange* pRange, CLineCondition* pLine,
                          CUnionCondition* pUnion, int32_t nToday)
{
    // Only the run kind is replaced; the other option bits survive. With flags 0x0140 and bUnion
    // set, clearing 0x0700 leaves 0x0040 and the result is 0x0240.
    request.flags = static_cast<uint16_t>(request.flags & ~kRunKindBits);
    if (bUnion) {
        request.flags |= CALC_UNION_CONDITION;
    } else if (nMode == 1) {
        request.flags |= CALC_SORT;
        // This empties the operands of the caller's own condition, not of a copy.
        if (pLine) {
            pLine->m_compare.m_strValue1.Set("");
            pLine->m_compare.m_strValue2.Set("");
        }
    } else {
        request.flags |= CALC_LINE_CONDITION;
    }
    request.range = pRange;
    request.targetBlock = nullptr;
    request.lineCondition = pLine;
    request.unionCondition = pUnion;
    if (request.endDate == 0)
        request.endDate = nToday;
    request.reserved = 0;
}

// --- the profile ------------------------------------------------------------------------

void ReadSelectionProfile(const CString& timeText, const CString& rangeText, int nOptions, CalcRequest& request,
                          StockRange& range)
{
    CStringArray dates;
    // With fewer than two parts both dates keep the values the caller put in the request; parts
    // after the second are ignored.
    if (SplitString(timeText, ";", dates) >= 2) {
        request.startDate = ToInt(dates.GetAt(0));
        request.endDate = ToInt(dates.GetAt(1));
    }
    CStringArray entries;
    SplitString(rangeText, ";", entries);
    // Entries are appended, so success is judged by growth: a range that already held entries
    // still gets the two defaults when the text yields none.
    const INT_PTR nBefore = range.GetCount();
    for (INT_PTR i = 0; i < entries.GetSize(); ++i) {
        CStringArray pieces;
        // "4353,上证Ａ股" gives type 0x1101 and that name; an entry with fewer than two pieces is
        // skipped.
        if (SplitString(entries.GetAt(i), ",", pieces) >= 2)
            range.AddItem(ToInt(pieces.GetAt(0)), pieces.GetAt(1));
    }
    if (range.GetCount() == nBefore)
        range.AddDefaultItems();
    request.flags = static_cast<uint16_t>(nOptions);
}

CString FormatSelectionTime(const CalcRequest* pRequest)
{
    CString text;
    if (pRequest)
        text.Format("%i;%i", static_cast<int>(pRequest->startDate), static_cast<int>(pRequest->endDate));
    return text;
}

// The type goes out in decimal because ReadSelectionProfile parses base 10: 0x1201 is written as
// "4609".
CString FormatSelectionRanges(const CPtrArray& items)
{
    CString text;
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const auto* pItem = static_cast<const CStockRangeItem*>(items.GetAt(i));
        if (pItem)
            text.AppendFormat("%i,%s;", static_cast<int>(pItem->m_nType), pItem->m_strName.GetString());
    }
    return text;
}

CString FormatRangeLabel(const CPtrArray& items)
{
    CString text;
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const auto* pItem = static_cast<const CStockRangeItem*>(items.GetAt(i));
        if (!pItem)
            continue;
        if (!text.IsEmpty())
            text += ",";
        text += pItem->m_strName;
    }
    return items.GetSize() == 0 ? CString("上海Ａ股,深圳Ａ股") : text;
}

// --- status texts -----------------------------------------------------------------------

CString FormatSelectionStatus(uint32_t nHits, int32_t nTotal)
{
    CString text;
    // A total of 0 or less gives an empty text, which also keeps the division defined. 25 hits of
    // 2000 give 1.25%.
    if (nTotal > 0)
        text.Format("选中数: %u,选中比例: %.2f%%", nHits, static_cast<double>(nHits) / nTotal * 100.0);
    return text;
}

CString FormatSelectionEnd(bool bAborted, const CString& previous)
{
    return CString(bAborted ? "选股中止!" : "选股完成!") + previous;
}

// --- block files ------------------------------------------------------------------------

bool IsSafeBlockFileName(const CString& name) { return IsSafeBlockName(name); }

std::string BuildBlockFileBytes(const CPtrArray& hits)
{
    // The mark comes first, then one record per non-null hit, so the length is 4 + 8 x hits: three
    // hits make 28 bytes.
    std::string bytes(reinterpret_cast<const char*>(&kBlockFileMark), sizeof kBlockFileMark);
    for (INT_PTR i = 0; i < hits.GetSize(); ++i) {
        const auto* pStock = static_cast<const char*>(hits.GetAt(i));
        if (pStock)
            bytes.append(pStock + 4, sizeof(StockCodeRecord));
    }
    return bytes;
}

int WriteSelectionBlocks(const CPtrArray& hits, const CString& blockName)
{
    try {
        const CString folder = GetDataPath(kDataBlock, 0);
        const std::string bytes = BuildBlockFileBytes(hits);
        if (!WriteWholeFile(folder + kSelectionBlockName + ".blk", bytes))
            return 0;
        if (blockName.IsEmpty())
            return 1;
        // The name becomes part of a path, so it is checked before use; a refusal still returns 1
        // because the fixed block has been written.
        if (!IsSafeBlockFileName(blockName)) {
            WriteFailureReport(kLogModuleManager, kUnit, kRefusedNameLine,
                               "refused block name: " + blockName);
            return 1;
        }
        return WriteWholeFile(folder + blockName + ".blk", bytes) ? 2 : 1;
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
