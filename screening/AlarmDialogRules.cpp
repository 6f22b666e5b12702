/*
 * Turns alarm records, hits and host stock records into the texts and values the dialogs show, and
 * checks what the user enters before it is stored. Settings go through CAlarmSettingsCore, which
 * keeps state between calls: LoadValues fills it, Spin changes its copy of the period, and Apply
 * writes to the module-wide period and the records' sound files. The list functions build new rows
 * and leave the source arrays alone; each row carries its source index, which holds only while
 * that array is unchanged. The choices from CollectAlarmFilterChoices serve as filters for
 * FilterAlarmHits, so both must use the same two "all" texts.
 */
#include "screening/AlarmDialogRules.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "screening/AlarmManagerCore.h"

const char* const kAlarmPeriodRangeMessage = "预警计算周期应为1至86400秒!";
const char* const kAllConditionsText = "所有条件";
const char* const kAllStocksText = "所有股票";

namespace {

constexpr int kCodeLength = 6;
constexpr int kEditorNameBytes = 8;

// The length is bounded because a fixed field that is completely filled has no zero byte: a code
// of six characters would otherwise be read on into the bytes behind it.
CString BytesUpToZero(const char* p, int nMax)
{
    return CString(p, static_cast<int>(strnlen(p, nMax)));
}

CString CodeOfKey(const StockCode& key) { return BytesUpToZero(key.code, kCodeLength); }

bool ContainsNoCase(const std::vector<CString>& list, const CString& text)
{
    for (const CString& s : list)
        if (s.CompareNoCase(text) == 0)
            return true;
    return false;
}

CString ValueText(double v)
{
    CString text;
    text.Format("%.2f", v);
    return text;
}

}  // namespace

// ---- settings -------------------------------------------------------------------------

int32_t SpinAlarmPeriod(int32_t nPeriod, int nStep) noexcept
{
    // Computed in 64 bits so that no step can overflow. A step of 1 takes 5 to 4 and 1 to 0, which
    // wraps to 86400; a step of -1 takes 86400 to 86401, which wraps to 1.
    const int64_t n = static_cast<int64_t>(nPeriod) - nStep;
    if (n > kAlarmPeriodMax)
        return kAlarmPeriodMin;
    if (n <= 0)
        return kAlarmPeriodMax;
    return static_cast<int32_t>(n);
}

bool ParseAlarmPeriod(const char* lpszText, int32_t& nPeriod) noexcept
{
    if (!lpszText)
        return false;
    const char* p = lpszText;
    while (*p == ' ' || *p == '\t')
        ++p;
    // Requiring a digit here refuses empty text and signs, and also the line breaks that strtol
    // itself would skip.
    if (*p < '0' || *p > '9')
        return false;
    // strtol sets errno on overflow but never clears it, so a stale ERANGE would refuse a good
    // number.
    errno = 0;
    char* pEnd = nullptr;
    const long n = std::strtol(p, &pEnd, 10);
    while (*pEnd == ' ' || *pEnd == '\t')
        ++pEnd;
    // Anything left after the trailing blanks refuses the text: " 60 " gives 60, "60s" and "1.5"
    // fail. nPeriod is written only after this test, so a refused text leaves the caller's value
    // alone.
    if (*pEnd != '\0' || errno == ERANGE || n < kAlarmPeriodMin || n > kAlarmPeriodMax)
        return false;
    nPeriod = static_cast<int32_t>(n);
    return true;
}

// nIndex decides how the untyped pointer is read, so the two must match: -1 makes it a record, any
// other value the array. The other pointer stays null, and later calls tell the two cases apart by
// that.
CAlarmSettingsCore::CAlarmSettingsCore(void* pFirst, int nIndex, uint16_t nManagerFlags)
    : m_pRecord(nIndex == -1 ? static_cast<CAlarmCondition*>(pFirst) : nullptr),
      m_pConditions(nIndex == -1 ? nullptr : static_cast<CPtrArray*>(pFirst)), m_nIndex(nIndex), m_nPeriod(0),
      m_bSeveral(FALSE), m_bShareSound((nManagerFlags & ALARM_SHARE_SOUND) ? TRUE : FALSE),
      m_bKeepHits((nManagerFlags & ALARM_KEEP_HITS) ? TRUE : FALSE)
{
}

// The period is 0 until this succeeds, so it has to run before Spin. Both cases read the same
// module-wide period; only the sound file comes from the record.
bool CAlarmSettingsCore::LoadValues()
{
    if (m_pRecord) {
        m_nPeriod = GetAlarmPeriod();
        m_strSoundFile = m_pRecord->GetSoundFile();
        m_bSeveral = FALSE;
        return true;
    }
    if (m_pConditions && m_nIndex >= 0 && m_nIndex < m_pConditions->GetSize()) {
        m_nPeriod = GetAlarmPeriod();
        m_strSoundFile = static_cast<CAlarmCondition*>(m_pConditions->GetAt(m_nIndex))->GetSoundFile();
        m_bSeveral = TRUE;
        return true;
    }
    return false;
}

bool CAlarmSettingsCore::Apply(const CString& soundFile, const CString& periodText, BOOL bShareSound,
                               BOOL bKeepHits, BOOL bKeepBoxEnabled)
{
    const bool bToConditions = bKeepBoxEnabled && m_pConditions;
    const bool bIndexInside = m_pConditions && m_nIndex >= 0 && m_nIndex < m_pConditions->GetSize();
    // With nothing to write to (an index outside the list) OK changes nothing.
    const bool bWrites = bToConditions ? (bShareSound || bIndexInside) : m_pRecord != nullptr;
    // The text is parsed into a local before any member changes, so a refusal leaves the dialog's
    // values and the records as they were. When there is nothing to write, the text is not checked
    // and the stored period stays.
    int32_t nPeriod = m_nPeriod;
    if (bWrites && !ParseAlarmPeriod(periodText, nPeriod))
        return false;
    m_strSoundFile = soundFile;
    m_nPeriod = nPeriod;
    m_bShareSound = bShareSound;
    m_bKeepHits = bKeepHits;
    if (!bWrites)
        return true;
    if (bToConditions) {
        for (INT_PTR i = 0; i < m_pConditions->GetSize(); ++i) {
            // With a shared sound every condition takes the file; otherwise only the one at
            // m_nIndex does.
            if (!bShareSound && i != m_nIndex)
                continue;
            SetAlarmPeriod(nPeriod);
            static_cast<CAlarmCondition*>(m_pConditions->GetAt(i))->SetSoundFile(soundFile);
        }
    } else {
        SetAlarmPeriod(nPeriod);
        m_pRecord->SetSoundFile(soundFile);
    }
    return true;
}

// ---- analysis -------------------------------------------------------------------------

std::vector<AlarmAnalysisRow> FilterAlarmHits(const CPtrArray* pHits, const CString& conditionFilter,
                                              const CString& stockFilter, int32_t nBegin, int32_t nEnd)
{
    std::vector<AlarmAnalysisRow> rows;
    if (!pHits)
        return rows;
    const bool bAllConditions = conditionFilter.Compare(kAllConditionsText) == 0;
    const bool bAllStocks = stockFilter.Compare(kAllStocksText) == 0;
    for (INT_PTR i = 0; i < pHits->GetSize(); ++i) {
        const auto* pHit = static_cast<const CAlarmHit*>(pHits->GetAt(i));
        if (!pHit)
            continue;
        const CString code = CodeOfKey(pHit->m_stock);
        const int32_t nTime = pHit->m_nTime;
        if (!bAllConditions && pHit->m_strConditionName.CompareNoCase(conditionFilter) != 0)
            continue;
        if (!bAllStocks && code.CompareNoCase(stockFilter) != 0)
            continue;
        // Times are MMDDhhmm numbers without a year, so plain comparison orders them within one
        // calendar year. 3 May 14:05 is 5031405 and lies inside that day's bounds 5030000 and
        // 5032359; both bounds are included.
        if ((nBegin != -1 && nTime < nBegin) || (nEnd != -1 && nTime > nEnd))
            continue;
        AlarmAnalysisRow row;
        row.nHit = static_cast<int>(i);
        row.cells[0] = code;
        row.cells[1] = pHit->m_strConditionName;
        row.cells[2] = pHit->FormatTime();
        const INT_PTR nValues = pHit->m_values.GetSize();
        // Values fill cells 3 to 5 and the description has cell 6, so a larger count must not get
        // into the loop; such a hit is listed with its value cells empty.
        if (nValues >= 1 && nValues <= kAlarmHitMaxValues)
            for (INT_PTR v = 0; v < nValues; ++v)
                row.cells[3 + v] = ValueText(pHit->m_values.GetAt(v));
        CString description = pHit->m_strDescription;
        // Keeps the description on one line in the list: a "\r\n" pair becomes " ;".
        description.Replace('\n', ';');
        description.Replace('\r', ' ');
        row.cells[6] = description;
        for (CString& cell : row.cells)
            cell = CutTextOnCharBoundary(cell, kAnalysisCellBytes);
        rows.push_back(row);
    }
    return rows;
}

AlarmFilterChoices CollectAlarmFilterChoices(const CPtrArray* pHits)
{
    AlarmFilterChoices choices;
    choices.conditions.push_back(kAllConditionsText);
    choices.stocks.push_back(kAllStocksText);
    for (INT_PTR i = 0; pHits && i < pHits->GetSize(); ++i) {
        const auto* pHit = static_cast<const CAlarmHit*>(pHits->GetAt(i));
        if (!pHit)
            continue;
        // The list already starts with the "all" text, so a condition of that very name adds no
        // second entry.
        if (!ContainsNoCase(choices.conditions, pHit->m_strConditionName))
            choices.conditions.push_back(pHit->m_strConditionName);
        const CString code = CodeOfKey(pHit->m_stock);
        if (!ContainsNoCase(choices.stocks, code))
            choices.stocks.push_back(code);
    }
    return choices;
}

bool AcceptAlarmBeginChoice(int32_t& nBegin, int32_t& nEnd, int32_t nNewBegin, int32_t nNewEnd) noexcept
{
    // -1 in either bound means that no range is stored yet. The first choice is then stored before
    // the order check, so even when it is refused the pickers have a range to show.
    if (nBegin == -1 || nEnd == -1) {
        nBegin = nNewBegin;
        nEnd = nNewEnd;
    }
    if (nNewEnd < nNewBegin)
        return false;
    nBegin = nNewBegin;
    nEnd = nNewEnd;
    return true;
}

bool AcceptAlarmEndChoice(int32_t& nBegin, int32_t& nEnd, int32_t nNewBegin, int32_t nNewEnd,
                          int32_t nTodayEnd) noexcept
{
    if (nBegin == -1 || nEnd == -1) {
        nBegin = nNewBegin;
        nEnd = nNewEnd;
    }
    // Equal days pass because the end bound carries 2359: 5030000 to 5032359. If today is 3 May,
    // an end of 5042359 is refused.
    if (nNewEnd < nNewBegin || nNewEnd > nTodayEnd)
        return false;
    nBegin = nNewBegin;
    nEnd = nNewEnd;
    return true;
}

CString AlarmExportHeader()
{
    CString text;
    text.Format("%s\t%s\t%s\t%s\t%s\t%s\t%s\r\n", "股票代码", "预警名称", "预警时间(月-日 时:分)", "五日平均",
                "十日平均", "二十日平均", "预警描述");
    return text;
}

CString AlarmExportLine(const CAlarmHit& hit)
{
    const CString code = CodeOfKey(hit.m_stock);
    const CString time = hit.FormatTime();
    // These pointers lead into the strings, so code and time must stay alive as locals until the
    // line is formatted.
    const char* c = code.GetString();
    const char* n = hit.m_strConditionName.GetString();
    const char* t = time.GetString();
    const char* d = hit.m_strDescription.GetString();
    const INT_PTR nValues = hit.m_values.GetSize();
    auto value = [&hit](INT_PTR i) { return hit.m_values.GetAt(i); };
    CString line;
    // Each form holds eleven tabs in all, those of absent values included, so the description
    // starts at the same tab position for every hit. Counts other than 1 to 3 export no values.
    switch (nValues) {
    case 1:
        line.Format("%s\t\t%s\t%s\t\t%.2f\t\t\t\t\t\t%s\r\n", c, n, t, value(0), d);
        break;
    case 2:
        line.Format("%s\t\t%s\t%s\t\t%.2f\t\t%.2f\t\t\t\t%s\r\n", c, n, t, value(0), value(1), d);
        break;
    case 3:
        line.Format("%s\t\t%s\t%s\t\t%.2f\t\t%.2f\t\t%.2f\t\t%s\r\n", c, n, t, value(0), value(1), value(2), d);
        break;
    default:
        line.Format("%s\t\t%s\t%s\t\t\t\t\t\t\t\t%s\r\n", c, n, t, d);
        break;
    }
    return line;
}

// ---- add stock ------------------------------------------------------------------------

std::vector<AddStockRow> ListAddStockConditions(const CPtrArray& conditions)
{
    std::vector<AddStockRow> rows;
    for (INT_PTR i = 0; i < conditions.GetSize(); ++i) {
        const auto* pCondition = static_cast<const CAlarmCondition*>(conditions.GetAt(i));
        // The block name itself decides here, not the ALARM_WATCH_BLOCK bit.
        if (!pCondition || !pCondition->m_strBlockName.IsEmpty())
            continue;
        AddStockRow row;
        row.nCondition = static_cast<int>(i);
        // The image follows the user's activation, which survives stop and start, not
        // ALARM_IN_RUN.
        row.nImage = (pCondition->m_nFlags & ALARM_ACTIVATED) ? 0 : 1;
        row.cells[0] = pCondition->m_strName;
        row.cells[1] = AlarmConditionTypeText(*pCondition);
        row.cells[2] = AlarmConditionStocksText(*pCondition);
        row.cells[3] = AlarmConditionStateText(*pCondition);
        for (CString& cell : row.cells)
            cell = CutTextOnCharBoundary(cell, kAlarmListCellBytes);
        rows.push_back(row);
    }
    return rows;
}

CString HostStockCode(const CStockInfo& stock) { return CodeOfKey(stock.key); }
CString HostStockName(const CStockInfo& stock) { return BytesUpToZero(stock.name, sizeof stock.name); }

CString AddStockCaption(const CStockInfo& stock)
{
    const CString name = HostStockName(stock);
    const CString code = HostStockCode(stock);
    CString text;
    text.Format("将股票%s(%s)加入预警", name.GetString(), code.GetString());
    return text;
}

CString AlreadyHoldsStockMessage(const CStockInfo& stock, bool bAddAndStart)
{
    CString text = "所选择的预警已包含股票";
    text += HostStockCode(stock);
    text += bAddAndStart ? ",请重新选择预警（没有改变预警状态）！" : ",请重新选择预警!";
    return text;
}

// ---- condition editor -----------------------------------------------------------------

CString EditorStockNameCell(const CStockInfo& stock)
{
    // Cutting at a plain byte count could split a multi-byte character and leave a broken one at
    // the end.
    return CutTextOnCharBoundary(HostStockName(stock), kEditorNameBytes);
}

bool EditorListHoldsStock(const CPtrArray& stocks, const CStockInfo& stock)
{
    for (INT_PTR i = 0; i < stocks.GetSize(); ++i) {
        const auto* p = static_cast<const CStockInfo*>(stocks.GetAt(i));
        // The market word has to match too, since the same code can exist in two markets. All six
        // code bytes are compared, so case counts, as do any bytes after a zero.
        if (p && p->key.market == stock.key.market && std::memcmp(p->key.code, stock.key.code, kCodeLength) == 0)
            return true;
    }
    return false;
}

CString EditorAlreadyListedMessage(const CStockInfo& stock)
{
    CString text = "已包含股票";
    text += HostStockCode(stock);
    text += ".";
    return text;
}

uint16_t ComposeAlarmFlags(uint16_t nFlags, BOOL bBlock, BOOL bSound, BOOL bPopup, BOOL bKeepWatching) noexcept
{
    const struct {
        BOOL on;
        uint16_t bit;
    } boxes[] = {{bBlock, ALARM_WATCH_BLOCK}, {bSound, ALARM_SOUND}, {bPopup, ALARM_POPUP},
                 {bKeepWatching, ALARM_KEEP_WATCHING}};
    // Bits outside the four boxes pass through, so activation, run state and the host's bit
    // survive an edit. From 0xC04E, block on and sound off with the other two on gives 0xC04D.
    for (const auto& b : boxes) {
        if (b.on)
            nFlags |= b.bit;
        else
            nFlags &= static_cast<uint16_t>(~b.bit);
    }
    return nFlags;
}
