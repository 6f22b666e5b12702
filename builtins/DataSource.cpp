/*
 * Fetches market data from the host window by synchronous requests and turns it into series,
 * single values and financial statement records. SetBars converts raw bars into eight scaled
 * series; LoadOtherStock fetches another stock's bars, lines them up with the dates of
 * m_pReference and feeds them through SetBars, so the reference must be set and hold bars first.
 * Single finance values come from m_finance, which is requested when it is not loaded. The two
 * statement paths share m_records, which holds either one stock's records or a block's averages,
 * and its query key tells which.
 */
#include "builtins/DataSource.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "builtins/BlockFile.h"
#include "builtins/StatementFile.h"
#include "formula/CalcContext.h"
#include "formula/SeriesArray.h"
#include "formula/SystemSeam.h"
#include "framework/core/Exceptions.h"
#include "shell/base/HostLink.h"
#include "shell/base/RecordSearch.h"
#include "shell/base/RunLog.h"

// Creation through the runtime class uses the constructor's defaults: a zeroed stock record and
// flags 0x120000, which contain 0x20000 and 0x100000, so SetBars loads both the block members and
// the finance block.
IMPLEMENT_DYNCREATE(CZRDataSource, CObject)

namespace {

constexpr const char* kUnit = "ZRDataSource";
constexpr const char* kUnknownItem = ":Cann't know ID!";
constexpr int kStockItemLine = 901;
constexpr int kBlockItemLine = 1012;
constexpr int kBlockFileFailureLine = 1099;
constexpr int kBlockMemoryFailureLine = 1104;

// Marks an empty field in the host's integer bars. Series elements use kNoData instead, and single
// values use Missing(), so the three must not be mixed.
constexpr int32_t kNoValueField = 2147483647;
constexpr double kNoData = static_cast<double>(kNoDataMarker);

SeriesValue Missing() noexcept { return SeriesValue(kMissingValue); }

// An integer of a double that may be anything (NaN, out of range).
int32_t TruncToInt32(double v) noexcept
{
    // NaN is the one value that differs from itself; it becomes 0.
    if (!(v == v))
        return 0;
    // The limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined.
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The integer divisor of the bar volumes: at least 1, so that a divisor
// below 1 (or none at all) never divides by zero.
uint64_t VolumeDivisorOf(double d) noexcept
{
    // Written as a negation so that NaN takes this branch too, along with zero, negatives and
    // fractions such as 0.5.
    if (!(d >= 1.0))
        return 1;
    // As a double this constant rounds up to 2 to the power of 64, so each value that passes the
    // test fits the cast below. There the fraction is dropped: 2.9 gives 2.
    if (d >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(d);
}

// A true result also permits reading the first and the last element, as GetStatementSeries does.
bool HasSeries(const CalcContext* pContext) noexcept
{
    return pContext && pContext->data && pContext->count >= 1;
}

// The record date that an element of a date series stands for.
int32_t ReportKey(const SeriesValue& element, int nYearOffset) noexcept
{
    // A year is 10000 in a YYYYMMDD number: 20240331 with offset -1 gives 20230331. The sum is
    // made in 64 bits and then clamped, since a large offset would overflow 32 bits. The element
    // must have an attachment; callers check that first.
    const int64_t key = static_cast<int64_t>(TruncToInt32(element.attachment->value2)) +
                        static_cast<int64_t>(nYearOffset) * 10000;
    if (key > INT32_MAX)
        return INT32_MAX;
    if (key < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(key);
}

}  // namespace

// m_pReference starts as null, so LoadOtherStock fails until the creator sets it. SetBars has no
// parameter for the net value divisor, which therefore keeps its 1000 there.
CZRDataSource::CZRDataSource(const DataSourceStock* pStock, uint32_t dwFlags)
    : m_dwFlags(dwFlags), m_pStock(nullptr), m_volumeDivisor(1.0), m_amountDivisor(1.0), m_nAmountWord(0),
      m_priceDivisor(1.0), m_nPriceWord(0), m_netValueDivisor(1000.0), m_series(10), m_nBarCount(0),
      m_pBars(nullptr), m_reserved100(0), m_pReference(nullptr), m_finance{}, m_reserved288(0)
{
    // Pairs with Destroy in the destructor.
    m_records.Init();
    // Must come before SetStock, which does nothing while there is no record to fill.
    m_pStock = new DataSourceStock;
    SetStock(pStock);
}

// The reference source and the bars are only borrowed and are not deleted here.
CZRDataSource::~CZRDataSource()
{
    delete m_pStock;
    ClearSeries();
    m_records.Destroy();
}

void CZRDataSource::ClearSeries() noexcept
{
    // The map holds untyped pointers, so emptying it alone would leak the arrays; the cast makes
    // their destructors run. Pointers obtained from GetSeries are dead afterwards.
    POSITION pos = m_series.GetStartPosition();
    while (pos) {
        WORD type = 0;
        void* p = nullptr;
        m_series.GetNextAssoc(pos, type, p);
        delete static_cast<SeriesArray*>(p);
    }
    m_series.RemoveAll();
}

LRESULT CZRDataSource::SendRequest(UINT nCode, const void* lParam)
{
    // The window is looked up for each request. A result of 0 can mean either no window or no
    // answer, so a caller that must tell them apart has to test the window itself, as
    // LoadOtherStock does.
    const HWND hWnd = GetDataSourceWindow();
    if (!hWnd || !SeamIsWindow(hWnd))
        return 0;
    return SendCompileData(hWnd, static_cast<int32_t>(nCode), reinterpret_cast<LPARAM>(lParam));
}

int CZRDataSource::SetBars(const BarRecord* pBars, int nCount, double volumeDivisor, double amountDivisor,
                           int nAmountWord, double priceDivisor, int nPriceWord)
{
    // Zero means "keep the stored divisor", which also keeps zero out of the divisions below. For
    // the two words a negative number means keep, because 0 is a valid word.
    if (volumeDivisor != 0.0)
        m_volumeDivisor = SeriesValue(volumeDivisor);
    if (amountDivisor != 0.0)
        m_amountDivisor = SeriesValue(amountDivisor);
    if (priceDivisor != 0.0)
        m_priceDivisor = SeriesValue(priceDivisor);
    if (nAmountWord >= 0)
        m_nAmountWord = static_cast<int16_t>(nAmountWord);
    if (nPriceWord >= 0)
        m_nPriceWord = static_cast<int16_t>(nPriceWord);

    // Null bars leave the series in the map but with no elements, so GetSeries then returns null.
    if (!pBars)
        nCount = 0;
    // Indexed directly by series type; slot 0 is unused because the types start at 1. A slot left
    // null makes the fill loop skip that type.
    SeriesValue* series[kSeriesTypeCount + 1] = {};
    for (WORD type = 1; type <= kSeriesTypeCount; ++type) {
        void* p = nullptr;
        SeriesArray* pArray = nullptr;
        if (m_series.Lookup(type, p)) {
            pArray = static_cast<SeriesArray*>(p);
        } else {
            // Out of memory, the type simply has no series.
            pArray = new (std::nothrow) SeriesArray;
            // If the map cannot take the new array, nobody else owns it and it must be deleted
            // here. The remaining types are still built.
            try {
                if (pArray)
                    m_series.SetAt(type, pArray);
            } catch (CException* e) {
                e->Delete();
                delete pArray;
                pArray = nullptr;
            }
        }
        if (pArray)
            series[type] = pArray->SetSize(nCount, pArray->GetCount());
    }

    // Either member flag is enough to trigger the load.
    if (m_dwFlags & (kSourceLoadMembers | kSourceLoadMembers2))
        LoadBlockMembers(&m_pStock->key);
    if (m_dwFlags & kSourceLoadFinance)
        LoadFinanceBlock(&m_pStock->key);

    // The bars are not copied. LoadOtherStock of another source reads their dates through this
    // pointer, so they must outlive any such use.
    m_nBarCount = nCount;
    m_pBars = pBars;

    const double price = m_priceDivisor.value;
    const double amount = m_amountDivisor.value;
    const double net = m_netValueDivisor.value;
    // Volumes use integer division, unlike the other fields: 1234 with divisor 100 gives 12, while
    // a price of 1234 gives 12.34.
    const uint64_t volume = VolumeDivisorOf(m_volumeDivisor.value);
    auto put = [&](WORD type, int i, double v) {
        if (series[type])
            series[type][i].value = v;
    };
    // The marker is tested before dividing; scaled, it would pass for a real price.
    auto scaled = [](int32_t field, double divisor) { return field == kNoValueField ? kNoData : field / divisor; };
    for (int i = 0; i < nCount; ++i) {
        const BarRecord& bar = pBars[i];
        put(kSeriesOpen, i, scaled(bar.open, price));
        put(kSeriesHigh, i, scaled(bar.high, price));
        put(kSeriesLow, i, scaled(bar.low, price));
        put(kSeriesClose, i, scaled(bar.close, price));
        put(kSeriesVolume, i,
            bar.volume == static_cast<uint32_t>(kNoValueField) ? kNoData
                                                                  : static_cast<double>(bar.volume / volume));
        put(kSeriesAmount, i, scaled(bar.amount, amount));
        put(kSeriesDate, i, bar.date == kNoValueField ? kNoData : static_cast<double>(bar.date));
        // Values below 1 also count as no data. This covers the zeroed netValue of the filler bars
        // made by LoadOtherStock. A valid 1234 with divisor 1000 gives 1.234.
        put(kSeriesNetValue, i,
            (bar.netValue == kNoValueField || bar.netValue < 1) ? kNoData : bar.netValue / net);
    }
    return 1;
}

// The range test matters because map keys have 16 bits: type 65537 would be cut to 1 and return
// the opening prices. The elements stay owned by the data source, and a later SetBars or
// ClearSeries can invalidate the pointer.
SeriesValue* CZRDataSource::GetSeries(int nType) const
{
    void* p = nullptr;
    if (nType < 0 || nType > 0xFFFF || !m_series.Lookup(static_cast<WORD>(nType), p) || !p)
        return nullptr;
    const SeriesArray* pArray = static_cast<const SeriesArray*>(p);
    return pArray->GetCount() > 0 ? pArray->GetData() : nullptr;
}

int CZRDataSource::GetSeriesCount(int nType) const
{
    void* p = nullptr;
    if (nType < 0 || nType > 0xFFFF || !m_series.Lookup(static_cast<WORD>(nType), p) || !p)
        return 0;
    return static_cast<const SeriesArray*>(p)->GetCount();
}

// Only the stock record changes. Series, finance block and statement records stay as they were
// until something loads them again.
void CZRDataSource::SetStock(const DataSourceStock* pStock) noexcept
{
    if (!m_pStock)
        return;
    if (pStock)
        std::memcpy(m_pStock, pStock, sizeof *m_pStock);
    else
        std::memset(m_pStock, 0, sizeof *m_pStock);
}

int CZRDataSource::LoadOtherStock(const CString& code)
{
    // Whatever fails, the reference must not go on seeing the series of the
    // stock loaded before.
    auto fail = [this](int nResult) {
        ClearSeries();
        m_nBarCount = 0;
        m_pBars = nullptr;
        return nResult;
    };
    // The reference must still have its raw bars, not just its series, because the dates are read
    // from them.
    const CZRDataSource* pRef = m_pReference;
    if (!pRef || !pRef->m_pBars || pRef->m_nBarCount <= 0)
        return fail(-1);
    // Tested here although SendRequest tests it too: otherwise a missing window would come back as
    // 0, the result for an unknown stock.
    const HWND hWnd = GetDataSourceWindow();
    if (!hWnd || !SeamIsWindow(hWnd))
        return fail(-1);
    if (!m_pStock)
        return fail(-2);
    if (!code.IsEmpty()) {
        // Cleared first so that a code shorter than six bytes leaves no tail of the previous one.
        // Longer codes are cut to six.
        std::memset(m_pStock->key.code, 0, sizeof m_pStock->key.code);
        std::memcpy(m_pStock->key.code, code.GetString(),
                    static_cast<size_t>(code.GetLength() < 6 ? code.GetLength() : 6));
    }

    const CString codeText(StockCodeText(&m_pStock->key));
    const CStockInfo* pHostStock = reinterpret_cast<const CStockInfo*>(SendRequest(CDC_DS_FIND_STOCK, &codeText));
    if (!pHostStock)
        return fail(0);
    // The request above finds the stock by its code text; the market word comes from the host's
    // answer and must be in place before the whole record is sent for the bars.
    m_pStock->key.market = pHostStock->key.market;

    // The block is still read after the two requests that follow, so the host's answer has to stay
    // valid across them.
    const BarBlock* pBlock = reinterpret_cast<const BarBlock*>(SendRequest(CDC_DS_GET_BARS, m_pStock));
    if (!pBlock || !pBlock->bars || pBlock->count <= 0)
        return fail(-3);
    const int nPriceWord = static_cast<int>(SendRequest(CDC_DS_STOCK_VALUE, &pHostStock->key));
    const int nPriceUnit = static_cast<int>(SendRequest(CDC_DS_PRICE_UNIT, &pHostStock->key));

    const int n = pRef->m_nBarCount;
    std::vector<BarRecord> aligned;
    try {
        aligned.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        // No room for the aligned bars: the reference sees no bars.
        return fail(-3);
    }
    // Describes the host's bars to the search: record size 40, an unsigned 32-bit key at offset 0,
    // which is the date. A binary search needs the bars in date order.
    RecordSearchDesc desc = {pBlock->bars, sizeof(BarRecord), 0, kKeyUInt32, 0, pBlock->count - 1};
    for (int i = 0; i < n; ++i) {
        const uint32_t date = static_cast<uint32_t>(pRef->m_pBars[i].date);
        // The search gets the descriptor by pointer, so the full range is set again for each date.
        desc.lo = 0;
        desc.hi = pBlock->count - 1;
        const int32_t found = BinarySearchRecords(&desc, &date, true);
        BarRecord& bar = aligned[static_cast<size_t>(i)];
        if (found >= 0) {
            // Copies the whole bar, so the date series carries the date of the bar that was found.
            std::memcpy(&bar, &pBlock->bars[found], sizeof bar);
        } else {
            // A reference date without a bar still takes a slot, which keeps index i the same day
            // in both sources. Zeroing also sets netValue to 0, which SetBars treats as no data.
            std::memset(&bar, 0, sizeof bar);
            bar.date = bar.open = bar.high = bar.low = bar.close = bar.amount = kNoValueField;
            bar.volume = static_cast<uint32_t>(kNoValueField);
        }
    }
    // The amount divisor 0.0 keeps the stored one, and so does a price unit of 0 for the price
    // divisor.
    SetBars(aligned.data(), n, 1.0, 0.0, 0, static_cast<double>(nPriceUnit), nPriceWord);
    // SetBars stored a pointer into the local vector, which dies on return. A source filled this
    // way therefore cannot serve as a reference itself.
    m_pBars = nullptr;
    return 1;
}

// Without an answer the block is zeroed, so loaded is 0 and the next finance query asks the host
// again.
void CZRDataSource::LoadFinanceBlock(const StockCode* pKey)
{
    const void* pAnswer = reinterpret_cast<const void*>(SendRequest(CDC_DS_GET_FINANCE, pKey));
    if (pAnswer)
        std::memcpy(&m_finance, pAnswer, sizeof m_finance);
    else
        std::memset(&m_finance, 0, sizeof m_finance);
}

void CZRDataSource::LoadBlockMembers(const StockCode* pKey)
{
    const HostIntArray* pAnswer = reinterpret_cast<const HostIntArray*>(SendRequest(CDC_DS_GET_BLOCK_MEMBERS, pKey));
    // No answer keeps the old list, whereas an answer without items empties it below.
    if (!pAnswer)
        return;
    m_members.RemoveAll();
    if (!pAnswer->items || pAnswer->count <= 0)
        return;
    // The size stays 0 so that Add starts at the first position; the count is passed only as the
    // growth step.
    m_members.SetSize(0, pAnswer->count);
    for (int32_t i = 0; i < pAnswer->count; ++i)
        m_members.Add(static_cast<DWORD>(pAnswer->items[i]));
}

SeriesValue CZRDataSource::GetFinanceItem(int nId)
{
    if (m_finance.loaded == 0 && m_pStock)
        LoadFinanceBlock(&m_pStock->key);
    if (m_finance.loaded == 0)
        return Missing();
    return GetFloatField(&m_finance, static_cast<unsigned>(nId));
}

SeriesValue CZRDataSource::GetFinanceItemAt(int nPosition)
{
    if (m_finance.loaded == 0 && m_pStock)
        LoadFinanceBlock(&m_pStock->key);
    if (m_finance.loaded == 0)
        return Missing();
    return GetFloatFieldAt(&m_finance, nPosition);
}

// The branch follows the hex digits of the market word, and the order matters. 0x1102 ends in 2
// and takes field 11155 before the index test is reached; 0x1100 and 0x110E give 0; 0x1101 and
// 0x1000 take field 11157.
SeriesValue CZRDataSource::GetCapital()
{
    const unsigned m = m_pStock ? m_pStock->key.market : 0;
    SeriesValue v;
    if ((m & 0xF) == 2)
        v = GetFinanceItem(11155);
    else if ((m & 0xF000) == 0x1000 && (m & 0x0F00) != 0 && ((m & 0xF) == 0 || (m & 0xF) == 0xE))
        v = SeriesValue(0.0);
    else
        v = GetFinanceItem(11157);
    // The missing value must stay exact to be recognised later, so it is not multiplied.
    if (!IsMissingValue(v.value))
        v.value *= 100.0;
    return v;
}

SeriesValue CZRDataSource::GetQuoteValue(int nCode, int nSecond, const void* lParam)
{
    if (!lParam) {
        if (!m_pStock)
            return Missing();
        lParam = m_pStock->key.code;
    }
    const BYTE* pQuote = reinterpret_cast<const BYTE*>(SendRequest(CDC_DS_GET_QUOTE, lParam));
    if (!pQuote)
        return Missing();
    // The unit is requested with a pointer into the quote rather than with the own stock, so it
    // matches the stock that was asked for.
    const LRESULT unit = SendRequest(CDC_DS_PRICE_UNIT, pQuote + 4);
    return GetQuoteField(pQuote, nCode, static_cast<double>(static_cast<int32_t>(unit)), nSecond);
}

BOOL CZRDataSource::LoadStatementFile(const CString& code, CStockRecordArray* pRecords)
{
    CString own(code);
    if (own.IsEmpty() && m_pStock)
        own = StockCodeText(&m_pStock->key);
    return ReadStatementFile(own, pRecords ? pRecords : &m_records);
}

// Works in two modes. With a date series the output has one element per date, and dates without a
// record keep kNoData; otherwise it has one element per record of the window. Callers release pOut
// first, so an empty window leaves it without a series.
void CZRDataSource::FillStatementSeries(const CStockRecordArray& records, int nId, const CalcContext* pDates,
                                        int nYearOffset, int32_t from, int32_t to, CalcContext* pOut)
{
    // Each element stands for one record: an attachment with its report
    // date, and the item's value.
    auto fill = [&](SeriesValue& element, const BYTE* pRecord) {
        SeriesAttachment* pAttachment = element.SetAttachment(nullptr, TRUE);
        int32_t date;
        // Offset 6 is not aligned for a 32-bit integer, hence the copy.
        std::memcpy(&date, pRecord + 6, sizeof date);
        if (pAttachment)
            pAttachment->value2 = date;
        // Only the number is taken over, so the attachment set above stays in place.
        element.value = GetFinanceField(pRecord, static_cast<unsigned>(nId)).value;
    };
    if (HasSeries(pDates)) {
        pOut->AllocSeries(pDates->count, kNoData);
        for (int i = 0; pOut->data && i < pDates->count && i < pOut->count; ++i) {
            const SeriesValue& element = pDates->data[i];
            if (!element.attachment)
                continue;
            const int idx = records.FindByDate(ReportKey(element, nYearOffset), 0, -1, false, true);
            if (const BYTE* pRecord = records.GetAt(idx))
                fill(pOut->data[i], pRecord);
        }
        return;
    }
    // The end is exclusive: first 3 and end 7 give four elements, from records 3 to 6.
    int first = 0, end = 0;
    records.FindRange(from, to, first, end);
    if (first < 0 || end <= first)
        return;
    pOut->AllocSeries(end - first, kNoData);
    for (int k = 0; pOut->data && k < pOut->count; ++k) {
        const BYTE* pRecord = records.GetAt(first + k);
        if (!pRecord)
            break;
        fill(pOut->data[k], pRecord);
    }
}

// The return value is the same on success and failure; only the series in pOut shows whether data
// was found.
double CZRDataSource::GetStockStatementSeries(const CString& item, int32_t from, int32_t to, const CalcContext* pDates,
                                              int nYearOffset, const CString& code, CalcContext* pOut)
{
    if (!pOut)
        return kSeriesMarker;
    pOut->ReleaseSeries();
    CString own(code);
    if (own.IsEmpty() && m_pStock)
        own = StockCodeText(&m_pStock->key);
    // Block averages keep the code of a member's record: they must never
    // pass for that member's own statements.
    const bool heldBlock = m_records.HoldsBlockQuery();
    // Must follow the HoldsBlockQuery test, because it overwrites the key that the test reads. It
    // also stops a later block query from reusing these records as averages.
    m_records.SetQueryKey(kStockQueryKey, kStockQueryKey, "");
    if ((heldBlock || m_records.IsStale(own)) && !LoadStatementFile(own, &m_records))
        return kSeriesMarker;
    const int nId = GetFinanceFieldId(item);
    if (nId == -1) {
        WriteFailureReport(kLogModuleDataSource, kUnit, kStockItemLine, kUnknownItem);
        return kSeriesMarker;
    }
    FillStatementSeries(m_records, nId, pDates, nYearOffset, from, to, pOut);
    return kSeriesMarker;
}

double CZRDataSource::GetStatementSeries(const CString& item, const CString& block, int32_t from, int32_t to,
                                         const CalcContext* pDates, int nYearOffset, CalcContext* pOut)
{
    if (!pOut)
        return kSeriesMarker;
    pOut->ReleaseSeries();
    const int nId = GetFinanceFieldId(item);
    if (nId == -1) {
        WriteFailureReport(kLogModuleDataSource, kUnit, kBlockItemLine, kUnknownItem);
        return kSeriesMarker;
    }
    try {
        if (HasSeries(pDates)) {
            // Allocated before the early returns below, so those still leave a series of the
            // expected length filled with kNoData.
            pOut->AllocSeries(pDates->count, kNoData);
            const SeriesValue& firstDate = pDates->data[0];
            const SeriesValue& lastDate = pDates->data[pDates->count - 1];
            if (!firstDate.attachment || !lastDate.attachment)
                return kSeriesMarker;
            from = ReportKey(firstDate, nYearOffset);
            // The bounds are plain numbers, not calendar dates: a last date of 20231231 becomes
            // 20231232 below, which still lies before 20240101.
            to = ReportKey(lastDate, nYearOffset);
            // The window ends before its end date: one day more keeps the
            // last element's own report in the averages.
            if (to >= from && to < INT32_MAX)
                ++to;
        }
        if (LoadBlockStatements(block, from, to, &m_records) == 0)
            return kSeriesMarker;
        FillStatementSeries(m_records, nId, pDates, nYearOffset, from, to, pOut);
    } catch (CFileException* e) {
        // These exceptions arrive as pointers, and the handler that ends them must call Delete.
        // Failures are logged and do not reach the caller.
        WriteFailureReport(kLogModuleDataSource, kUnit, kBlockFileFailureLine,
                           DescribeFileFailure(e->m_strFileName, e->m_cause, e->m_lOsError));
        e->Delete();
    } catch (CMemoryException* e) {
        WriteFailureReport(kLogModuleDataSource, kUnit, kBlockMemoryFailureLine, "MemoryException");
        e->Delete();
    } catch (const std::bad_alloc&) {
        WriteFailureReport(kLogModuleDataSource, kUnit, kBlockMemoryFailureLine, "MemoryException");
    }
    return kSeriesMarker;
}

int CZRDataSource::LoadBlockStatements(const CString& block, int32_t from, int32_t to, CStockRecordArray* pRecords)
{
    if (!pRecords)
        return 0;
    // Reuse requires the key of a block query; one stock's own records never qualify.
    if (pRecords->HoldsBlockQuery() && pRecords->IsSameQuery(from, to, block))
        return pRecords->GetCount();
    pRecords->Free();
    CStringArray codes;
    if (ReadBlockFile(nullptr, block, FALSE, nullptr, nullptr, &codes) <= 0)
        return 0;

    // The number of members that reported for each result record's date.
    std::vector<int> counts;
    // counts runs parallel to pRecords: each Append is matched by a push_back, so both use the
    // same index until the final sort.
    for (INT_PTR c = 0; c < codes.GetSize(); ++c) {
        const CString& code = codes[c];
        CScopedRecordArray own;
        ReadStatementFile(code, &own);
        // The read's result is not used; this test decides whether the array really holds the
        // member's records.
        if (own.IsStale(code))
            continue;
        int first = 0, end = 0;
        own.FindRange(from, to, first, end);
        // A negative first means no match, and starting at end skips the loop.
        for (int r = first < 0 ? end : first; r < end; ++r) {
            const BYTE* pRecord = own.GetAt(r);
            if (!pRecord)
                break;
            int32_t date;
            std::memcpy(&date, pRecord + 6, sizeof date);
            const int idx = pRecords->FindByDate(date, 0, -1, false, false);
            if (idx < 0) {
                // The first record of a date is copied whole and becomes the running sum, which is
                // why an average carries one member's code.
                if (!pRecords->Append(pRecord, kStatementRecordSize))
                    AfxThrowMemoryException();
                counts.push_back(1);
                continue;
            }
            FinanceStatementRecord* pSum = reinterpret_cast<FinanceStatementRecord*>(pRecords->GetAt(idx));
            const FinanceStatementRecord* pAdd = reinterpret_cast<const FinanceStatementRecord*>(pRecord);
            for (int k = 0; k < kStatementItemCount; ++k) {
                // The items are copied in and out because fields of the packed record may be
                // unaligned.
                float a, b;
                std::memcpy(&a, &pSum->items[k], sizeof a);
                std::memcpy(&b, &pAdd->items[k], sizeof b);
                a += b;
                std::memcpy(&pSum->items[k], &a, sizeof a);
            }
            ++counts[static_cast<size_t>(idx)];
        }
    }
    for (int i = 0; i < pRecords->GetCount(); ++i) {
        FinanceStatementRecord* pAverage = reinterpret_cast<FinanceStatementRecord*>(pRecords->GetAt(i));
        // Divides by the records found for that date, not by the block's size: 2.0 and 4.0 from
        // two members give 3.0, even if a third has no report.
        const float n = static_cast<float>(counts[static_cast<size_t>(i)]);
        for (int k = 0; k < kStatementItemCount; ++k) {
            float a;
            std::memcpy(&a, &pAverage->items[k], sizeof a);
            a /= n;
            std::memcpy(&pAverage->items[k], &a, sizeof a);
        }
    }
    // Sorting has to wait until the division is done, since it would break the match with counts.
    // The key is set last, so a load cut short by an exception is not marked as the answer to this
    // query.
    pRecords->Sort();
    pRecords->SetQueryKey(from, to, block);
    return pRecords->GetCount();
}
