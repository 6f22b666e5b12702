/*
 * Holds the settings of a trading test as blocks that can be copied and streamed, together with
 * numbers shared across the engine. Each Serialize reads fields in exactly the order it writes
 * them, with nothing in the stream to name a field, so both branches must change together. Counts
 * read from a stream are checked before they are used, and bad ones raise an archive exception,
 * which can leave a block partly loaded. The parameter set also numbers the value combinations of
 * an optimisation: it is filled from a formula or an archive, counts the combinations, then turns
 * a number into concrete values.
 */
#include "tradetest/ExchSettings.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "formula/Expression.h"
#include "formula/ExprNameMap.h"
#include "formula/OutputLine.h"
#include "formula/Values.h"
#include "framework/core/Archive.h"
#include "framework/core/Exceptions.h"

const char kExchDefaultLine[] = "第1条指标线";

// These belong to the process and not to one settings object. Loading a CExchTestRange overwrites
// the fee rate, and loading a CExchMoneyRule overwrites both dates.
double ExchFeeRate = 0.0035;
int32_t ExchStartDate = 0;
int32_t ExchEndDate = 0;
double ExchInitialCapital = 0.0;
double ExchCash = 0.0;
int32_t ExchCountForcedClose = 0;
int32_t ExchLastTradeCount = 0;

// Repeats the initial values of the definitions above, so a changed default must be changed in
// both places.
void ResetExchEngineValues() noexcept
{
    ExchFeeRate = 0.0035;
    ExchStartDate = 0;
    ExchEndDate = 0;
    ExchInitialCapital = 0.0;
    ExchCash = 0.0;
    ExchCountForcedClose = 0;
    ExchLastTradeCount = 0;
}

namespace {

// A host stock record begins with its class table, then the 8-byte key.
constexpr int kStockKeyOffset = 4;
// The key is a 2-byte market word followed by up to 6 code characters. Shorter codes end at a zero
// byte; a full code has no terminator.
constexpr int kKeySize = 8;
constexpr int kCodeLength = 6;

// Smallest stored sizes, for checking a count against the bytes left.
constexpr ULONGLONG kMinStockEntry = 1 + 2;       // empty code, market word
constexpr ULONGLONG kMinParamEntry = 1 + 3 * 8;   // empty name, three doubles

[[noreturn]] void ThrowDamaged()
{
    AfxThrowArchiveException(CArchiveException::badIndex);
}

}  // namespace

CString FormatExchValue(double value)
{
    CString text;
    text.Format("%.2f", value);
    int n = text.GetLength();
    if (n > 0 && text[n - 1] == '0') {
        text = text.Left(--n);
        if (n > 1 && text[n - 1] == '0')
            text = text.Left(n - 2);
    }
    return text;
}

// --- header ---

CExchHeader::CExchHeader() noexcept
    : CExchSettingBlock(kExchBlockHeader), m_formula(nullptr), m_period(6), m_exactExRights(1)
{
}

void CExchHeader::Copy(const CExchHeader& src)
{
    m_nType = src.m_nType;
    m_formula = src.m_formula;
    m_period = src.m_period;
    m_exactExRights = src.m_exactExRights;
}

// Only the type is stored. After loading, the formula pointer, period and ex-rights setting keep
// the values they had before.
void CExchHeader::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << m_nType;
    else
        ar >> m_nType;
}

CString CExchHeader::GetTypeName() const
{
    if (!m_formula)
        return CString();
    switch (m_formula->GetType()) {
    case 1: return CString("技术指标");
    case 2: return CString("条件选股");
    case 4: return CString("交易系统");
    case 8: return CString("五彩Ｋ线");
    default: return CString();
    }
}

// --- test range ---

CExchTestRange::CExchTestRange()
    : CExchSettingBlock(kExchBlockTestRange), m_singleStock(1), m_maxHeld(30), m_buyAll(1), m_maxBuyPerBar(10),
      m_randomPick(1), m_descending(0), m_capital(100000.0), m_lookup(nullptr)
{
}

void CExchTestRange::Copy(const CExchTestRange& src)
{
    if (&src == this)
        return;
    m_singleStock = src.m_singleStock;
    m_maxHeld = src.m_maxHeld;
    m_buyAll = src.m_buyAll;
    m_maxBuyPerBar = src.m_maxBuyPerBar;
    m_randomPick = src.m_randomPick;
    m_descending = src.m_descending;
    m_sortCondition.Copy(&src.m_sortCondition);
    m_capital = src.m_capital;
    m_lookup = src.m_lookup;
    m_stocks.Copy(src.m_stocks);
}

void CExchTestRange::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_singleStock << m_maxHeld << m_buyAll << m_maxBuyPerBar << m_randomPick << m_descending << m_capital;
        m_sortCondition.Serialize(ar);
        // Null entries are not written, so they must not be counted either; otherwise the reader
        // would take the fee rate's bytes for another stock.
        int n = 0;
        for (INT_PTR i = 0; i < m_stocks.GetSize(); ++i)
            if (m_stocks[i])
                ++n;
        ar << n;
        for (INT_PTR i = 0; i < m_stocks.GetSize(); ++i) {
            const BYTE* key = static_cast<const BYTE*>(m_stocks[i]);
            if (!key)
                continue;
            key += kStockKeyOffset;
            const char* code = reinterpret_cast<const char*>(key + 2);
            int len = 0;
            // The limit of 6 is needed because a full-length code is not followed by a zero.
            while (len < kCodeLength && code[len])
                ++len;
            short market;
            std::memcpy(&market, key, 2);
            ar << CString(code, len) << market;
        }
        ar << ExchFeeRate;
        return;
    }
    ar >> m_singleStock >> m_maxHeld >> m_buyAll >> m_maxBuyPerBar >> m_randomPick >> m_descending >> m_capital;
    m_sortCondition.Serialize(ar);
    int n = 0;
    ar >> n;
    if (n < 0)
        ThrowDamaged();
    // Checked before the old list is dropped and the loop starts: a count of 100 needs at least
    // 300 bytes left. The cast to 64 bits keeps the product from overflowing.
    ar.EnsureAvailable(static_cast<ULONGLONG>(n) * kMinStockEntry);
    m_stocks.RemoveAll();
    for (int i = 0; i < n; ++i) {
        CString code;
        short market = 0;
        ar >> code >> market;
        // Rebuilds the key in the host's layout. Starting from zeros pads a short code, and a
        // longer one is cut to 6 characters.
        BYTE key[kKeySize] = {0};
        std::memcpy(key, &market, 2);
        std::memcpy(key + 2, code.GetString(), static_cast<size_t>(code.GetLength() < kCodeLength ? code.GetLength() : kCodeLength));
        // m_lookup is not part of the stream, so it must be set before loading. Without it each
        // stock becomes a null entry: the list keeps its length, but the next save leaves those
        // entries out.
        m_stocks.Add(m_lookup ? m_lookup(reinterpret_cast<const StockCode*>(key)) : nullptr);
    }
    ar >> ExchFeeRate;
}

// --- money rule ---

CExchMoneyRule::CExchMoneyRule()
    : CExchSettingBlock(kExchBlockMoneyRule), m_days(0), m_excludeForcedClose(0), m_moneyMode(kMoneyAll),
      m_moneyValue(30.0f), m_repeatMode(kRepeatNone), m_repeatPercent(50.0f), m_ignoreRepeats(0), m_ignoreBars(10)
{
    m_buyCompare.m_nOperator = 0;
    m_buyCompare.m_strValue1.Set(CString("5"));
    m_buyCompare.m_strValue2.Set(CString("5"));
}

void CExchMoneyRule::Copy(const CExchMoneyRule& src)
{
    if (&src == this)
        return;
    m_days = src.m_days;
    m_excludeForcedClose = src.m_excludeForcedClose;
    m_buyLine = src.m_buyLine;
    m_buyCompare.Copy(src.m_buyCompare);
    m_moneyMode = src.m_moneyMode;
    m_moneyValue = src.m_moneyValue;
    m_repeatMode = src.m_repeatMode;
    m_repeatPercent = src.m_repeatPercent;
    m_ignoreRepeats = src.m_ignoreRepeats;
    m_ignoreBars = src.m_ignoreBars;
}

void CExchMoneyRule::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The two dates are globals stored in the middle of this block, so saving takes whatever
        // values they hold at that moment.
        ar << m_days << ExchStartDate << ExchEndDate << m_excludeForcedClose << m_buyLine;
        m_buyCompare.Serialize(ar);
        ar << m_moneyMode << m_moneyValue << m_repeatMode << m_repeatPercent << m_ignoreRepeats << m_ignoreBars;
        return;
    }
    ar >> m_days >> ExchStartDate >> ExchEndDate >> m_excludeForcedClose >> m_buyLine;
    m_buyCompare.Serialize(ar);
    ar >> m_moneyMode >> m_moneyValue >> m_repeatMode >> m_repeatPercent >> m_ignoreRepeats >> m_ignoreBars;
}

// Restores the buy comparison and picks the buy line. The default line is set first and stays
// whenever the formula cannot be found, is not compiled or has no named last line; otherwise the
// name of the last draw line replaces it. The other money settings are left alone.
void CExchMoneyRule::ResetForFormula(CExpression* pFormula, const CString& defaultLine)
{
    m_buyCompare.m_nOperator = 0;
    m_buyCompare.m_strValue1.Set(CString("5"));
    m_buyCompare.m_strValue2.Set(CString("5"));
    m_buyLine = defaultLine;
    CExprNameMap* pMap = GetSharedExprMap();
    if (!pFormula || !pMap)
        return;
    CObject* pObject = nullptr;
    if (!pMap->LookupFormula(pFormula->GetName(), pFormula->GetType(), pObject) || !pObject)
        return;
    CExpression* pFound = static_cast<CValue*>(pObject)->GetCompiledExpression();
    if (!pFound)
        return;
    CPtrArray lines;
    CString unused;
    const int n = pFound->GetDrawLines(unused, lines);
    if (n > 0 && lines.GetSize() > 0) {
        const DrawLineRecord* pLast = static_cast<const DrawLineRecord*>(lines[lines.GetSize() - 1]);
        if (pLast && pLast->name[0])
            m_buyLine = pLast->name;
    }
    // The records filled in by GetDrawLines are released here. This must come after the name has
    // been copied into m_buyLine, since pLast points into one of them.
    for (INT_PTR i = 0; i < lines.GetSize(); ++i)
        delete static_cast<DrawLineRecord*>(lines[i]);
    lines.RemoveAll();
}

// --- close rule ---

CExchCloseRule::CExchCloseRule() noexcept
    : CExchSettingBlock(kExchBlockCloseRule), m_targetOn(1), m_takeProfitOn(0), m_stopLossOn(0), m_fallBackOn(0),
      m_sidewaysOn(0), m_targetBars(20.0f), m_takeProfitPercent(10.0f), m_stopLossPercent(4.0f),
      m_fallBackPercent(4), m_sidewaysPercent(4), m_fallBackBars(10), m_sidewaysBars(20)
{
}

void CExchCloseRule::Copy(const CExchCloseRule& src)
{
    *this = src;  // numbers only
}

void CExchCloseRule::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_targetOn << m_takeProfitOn << m_stopLossOn << m_fallBackOn << m_sidewaysOn << m_targetBars
           << m_takeProfitPercent << m_stopLossPercent << m_fallBackPercent << m_sidewaysPercent << m_fallBackBars
           << m_sidewaysBars;
        return;
    }
    ar >> m_targetOn >> m_takeProfitOn >> m_stopLossOn >> m_fallBackOn >> m_sidewaysOn >> m_targetBars >>
        m_takeProfitPercent >> m_stopLossPercent >> m_fallBackPercent >> m_sidewaysPercent >> m_fallBackBars >>
        m_sidewaysBars;
}

// --- parameter entries ---

int CExchParamEntry::GetValueCount() const noexcept
{
    // Counts the values from m_from up to m_to, both ends included when the step fits: 1 to 10 by
    // 2 gives 9 / 2 = 4.5, cut to 4, plus 1, so 5 values (1, 3, 5, 7, 9). A zero step is counted
    // as 1.
    const double step = m_step == 0.0 ? 1.0 : m_step;
    const double q = (m_to - m_from) / step;
    if (!(q >= 0.0))  // below 0, or NaN
        return 1;
    // Caught before the cast, because converting a double beyond the int range is undefined.
    if (q >= static_cast<double>(INT_MAX - 1))
        return INT_MAX;
    return static_cast<int>(q) + 1;
}

// Clears the whole field and copies at most one character less than its size, so the name is
// always terminated; a longer name is cut. Null gives an empty name.
void CExchParamEntry::SetName(LPCSTR name) noexcept
{
    std::memset(m_name, 0, sizeof(m_name));
    if (name)
        std::strncpy(m_name, name, sizeof(m_name) - 1);
}

void CExchParamEntry::InitFromParam(LPCSTR name, const CNumericValue* pParam, int optimise)
{
    SetName(name);
    const double lo = pParam ? pParam->GetMin() : 0.0;
    const double hi = pParam ? pParam->GetMax() : 0.0;
    m_from = lo;
    m_to = hi;
    // Uses the parameter's own step if it has one. Otherwise the step is the whole width, which
    // tries just the two ends, or 1 when the ends are equal.
    auto ownStep = [&] {
        const double step = pParam ? pParam->GetStep() : 0.0;
        if (step != 0.0)
            return step;
        return m_to - m_from != 0.0 ? m_to - m_from : 1.0;
    };
    // The full range is kept when nothing is optimised or the range is narrow; 1 to 6.9 still
    // counts as narrow, as its width is cut to 5.
    if (!optimise || std::trunc(hi - lo) <= 5.0) {
        m_step = ownStep();
        return;
    }
    const double v = pParam ? const_cast<CNumericValue*>(pParam)->GetValue(nullptr) : 0.0;
    // A wide range shrinks to 5 either side of the current value, held within the limits: with
    // limits 1 and 100, a value of 20 gives 15 to 25, or 11 values, while a value of 3 gives 1 to
    // 8.
    m_from = v - 5.0 > lo ? v - 5.0 : lo;
    m_to = v + 5.0 < hi ? v + 5.0 : hi;
    m_step = 1.0;
}

// --- parameter set ---

CExchParamSet::CExchParamSet() noexcept
    : CExchSettingBlock(kExchBlockParamSet), m_count(0), m_capacity(0), m_entries(nullptr), m_flags(nullptr)
{
}

CExchParamSet::~CExchParamSet() { Free(); }

void CExchParamSet::Free() noexcept
{
    delete[] m_entries;
    delete[] m_flags;
    m_entries = nullptr;
    m_flags = nullptr;
    m_count = 0;
    m_capacity = 0;
}

// Replaces the contents with n zeroed entries, all flagged 'n'. m_count stays 0, so the caller
// must set it once the entries are filled. Returns 0 and leaves the set empty when n is not
// positive or memory runs out.
int CExchParamSet::Allocate(int n)
{
    Free();
    if (n <= 0)
        return 0;
    m_entries = new (std::nothrow) CExchParamEntry[n];
    m_flags = new (std::nothrow) char[n];
    if (!m_entries || !m_flags) {
        Free();
        return 0;
    }
    std::memset(m_entries, 0, sizeof(CExchParamEntry) * static_cast<size_t>(n));
    std::memset(m_flags, 'n', static_cast<size_t>(n));
    m_capacity = n;
    m_count = 0;
    return 1;
}

void CExchParamSet::Copy(const CExchParamSet& src)
{
    if (&src == this)
        return;
    Free();
    if (!src.IsValid() || src.m_count <= 0)
        return;
    // Allocates for the stored entries only, so the copy's capacity can be smaller than the
    // source's.
    if (!Allocate(src.m_count))
        return;
    std::memcpy(m_entries, src.m_entries, sizeof(CExchParamEntry) * static_cast<size_t>(src.m_count));
    std::memcpy(m_flags, src.m_flags, static_cast<size_t>(src.m_count));
    m_count = src.m_count;
}

bool CExchParamSet::IsValid() const noexcept
{
    return m_entries && m_flags && m_capacity > 0 && m_count >= 0 && m_count <= m_capacity;
}

bool CExchParamSet::IsOptimised(int i) const noexcept
{
    return IsValid() && i >= 0 && i < m_count && m_flags[i] == 'y';
}

int CExchParamSet::GetOptimisedCount() const noexcept
{
    if (!IsValid())
        return 0;
    int n = 0;
    for (int i = 0; i < m_count; ++i)
        if (m_flags[i] == 'y')
            ++n;
    return n;
}

// Multiplies the value counts of the optimised entries. With none optimised the result is 0, not
// 1, so ApplyCombination then accepts no number.
int CExchParamSet::GetCombinationCount() const noexcept
{
    if (!IsValid() || GetOptimisedCount() == 0)
        return 0;
    long long product = 1;
    for (int i = 0; i < m_count; ++i) {
        if (m_flags[i] != 'y')
            continue;
        product *= m_entries[i].GetValueCount();
        // Stopping here keeps the product below INT_MAX before each multiplication by an int, so
        // it cannot overflow 64 bits.
        if (product >= INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(product);
}

int CExchParamSet::GetOptimisedIndex(int k) const noexcept
{
    if (k < 0 || k >= GetOptimisedCount())
        return -1;
    // k counts down only on entries flagged 'y', because && skips the decrement for the rest: with
    // flags "nyny", k = 1 gives index 3.
    for (int i = 0; i < m_count; ++i)
        if (m_flags[i] == 'y' && k-- == 0)
            return i;
    return -1;
}

CExchParamEntry* CExchParamSet::GetOptimisedEntry(int k) const noexcept
{
    const int i = GetOptimisedIndex(k);
    return i < 0 ? nullptr : &m_entries[i];
}

// Reads k as a mixed-radix number whose last optimised entry changes fastest. With A from 10 to 20
// by 5 (3 values) and B from 1 to 4 by 1 (4 values), k = 7 gives B digit 7 % 4 = 3, value 4, then
// A digit 7 / 4 = 1, value 15. Entries that are not optimised leave their slot in pResult
// unchanged.
int CExchParamSet::ApplyCombination(int k, CExchValueHolder* pResult) const
{
    if (!IsValid() || k < 0 || k >= GetCombinationCount() || !pResult || !pResult->m_values)
        return 0;
    for (int i = m_count - 1; i >= 0; --i) {
        if (m_flags[i] != 'y')
            continue;
        const CExchParamEntry& e = m_entries[i];
        const int radix = e.GetValueCount();
        const int digit = k % radix;
        k /= radix;
        double v = e.m_from + digit * e.m_step;
        // Rounding in the multiplication can carry the last value just past m_to.
        if (v > e.m_to)
            v = e.m_to;
        // An entry without a slot in the result still uses up its digit above, so the entries
        // before it get the right ones.
        if (i < pResult->m_valueCount)
            pResult->m_values[i] = v;
    }
    return 1;
}

// A missing or empty parameter map is a success with an empty set; 0 means that memory ran out or
// an entry was null, and the set is empty then too. The set takes the map's order, so entry i
// belongs to parameter i.
int CExchParamSet::InitFromFormula(CExprNameMap* pParams, int optimiseAll)
{
    if (!pParams) {
        Free();
        return 1;
    }
    const int n = static_cast<int>(pParams->GetOrderCount());
    if (n <= 0) {
        Free();
        return 1;
    }
    if (!Allocate(n))
        return 0;
    for (int i = 0; i < n; ++i) {
        CObject* pObject = pParams->GetOrderAt(i);
        if (!pObject) {
            Free();
            return 0;
        }
        const CString name = pParams->FindName(pObject);
        m_entries[i].InitFromParam(name, static_cast<const CNumericValue*>(pObject), optimiseAll);
        m_flags[i] = optimiseAll ? 'y' : 'n';
    }
    m_count = n;
    return 1;
}

void CExchParamSet::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        const int n = IsValid() ? m_count : 0;
        ar << n << (IsValid() ? m_capacity : 0);
        for (int i = 0; i < n; ++i) {
            const CExchParamEntry& e = m_entries[i];
            ar << CString(e.m_name) << e.m_from << e.m_to << e.m_step;
        }
        // The flags have no terminating zero, so the length has to be passed.
        ar << CString(m_flags ? m_flags : "", n);
        return;
    }
    int count = 0, capacity = 0;
    ar >> count >> capacity;
    if (count < 0 || capacity < 0)
        ThrowDamaged();
    // Each entry takes at least 25 bytes and the flag string at least one, so a count of 3 needs
    // 76 bytes.
    ar.EnsureAvailable(static_cast<ULONGLONG>(count) * kMinParamEntry + 1);
    // Slots beyond the stored entries are never read: keep only those.
    const int keep = capacity < count ? capacity : count;
    if (keep <= 0 || !Allocate(keep))
        Free();
    // Reads every stored entry, even those without a slot, so that the flag string is found at the
    // right place in the stream.
    for (int i = 0; i < count; ++i) {
        CString name;
        double from = 0, to = 0, step = 0;
        ar >> name >> from >> to >> step;
        if (i < m_capacity) {
            m_entries[i].SetName(name);
            m_entries[i].m_from = from;
            m_entries[i].m_to = to;
            m_entries[i].m_step = step;
        }
    }
    CString flags;
    ar >> flags;
    if (m_capacity > 0) {
        // Flags missing from a short string count as not optimised.
        for (int i = 0; i < m_capacity; ++i)
            m_flags[i] = i < flags.GetLength() ? flags[i] : 'n';
        m_count = m_capacity;
    }
}
