#include "builtins/Intervals.h"

#include <cmath>
#include <cstring>

#include "builtins/DataSource.h"
#include "builtins/Finance.h"
#include "formula/ExprNode.h"
#include "shell/base/HostLink.h"

namespace {

constexpr double kTiny = 0.0001;

// --- interval names ------------------------------------------------------------------

// One series of the data source, read only inside its own elements: an
// index outside them has no value, whatever the window arithmetic gave.
struct SourceSeries {
    const SeriesValue* data = nullptr;
    int64_t count = 0;

    SourceSeries(const CZRDataSource* pSource, int nType)
    {
        data = pSource->GetSeries(nType);
        count = data ? pSource->GetSeriesCount(nType) : 0;
    }
    bool Exists() const noexcept { return data != nullptr; }
    double At(int64_t i) const noexcept { return (i >= 0 && i < count) ? data[i].value : kNoData; }
};

// The bars an interval name works on: the formula's own data source, its
// bar count n and the window length N.
struct Interval {
    CZRDataSource* source = nullptr;
    int64_t n = 0;
    int64_t N = 0;
};

// N from the constant of a number node in the first argument; a missing
// node or any other kind of node gives the default (the bar count when
// nDefault is negative).
bool OpenInterval(BuiltinCall& call, int nDefault, Interval& r)
{
    r.source = call.OwnSource();
    if (!r.source)
        return false;
    r.n = DataSourceBarCount(r.source);
    r.N = nDefault < 0 ? r.n : nDefault;
    const CExprNode* pNode = call.ArgNode(0);
    if (pNode && pNode->m_nCode == kNodeNumber && !(pNode->m_nFlags & kNodeOwnsText))
        r.N = TruncateToInt(pNode->m_dConstant);
    return true;
}

double BetweenOpen(const Interval& in)
{
    const int64_t i = in.n - in.N;
    if (i < 0 || i >= in.n)
        return kNoData;
    return SourceSeries(in.source, kSeriesOpen).At(i);
}

double BetweenClose(const Interval& in)
{
    if (in.n <= 0)
        return kNoData;
    return SourceSeries(in.source, kSeriesClose).At(in.n - 1);
}

// The greatest high (bHighest) or least low of the last N bars.
double BetweenExtreme(const Interval& in, int nType, bool bHighest)
{
    const SourceSeries s(in.source, nType);
    const int64_t N = in.N > in.n ? in.n : in.N;
    double best = kNoData;
    bool found = false;
    for (int64_t i = in.n - 1; i >= in.n - N; --i) {
        const double v = s.At(i);
        if (IsNoData(v))
            continue;
        if (!found || (bHighest ? v > best : v < best))
            best = v;
        found = true;
    }
    return best;
}

// The sum of the valid elements of the last N bars; 0 when there are none.
double BetweenSum(const Interval& in, int nType)
{
    const SourceSeries s(in.source, nType);
    double sum = 0.0;
    for (int64_t i = in.n - in.N < 0 ? 0 : in.n - in.N; i < in.n; ++i) {
        const double v = s.At(i);
        if (!IsNoData(v))
            sum += v;
    }
    return sum;
}

double Turnover(const Interval& in)
{
    const double k = in.source->GetCapital().value;
    if (IsMissingValue(k) || IsNoData(k) || std::fabs(k) <= kTiny)
        return kNoData;
    const double v = BetweenSum(in, kSeriesVolume);
    if (IsMissingValue(v) || IsNoData(v))
        return kNoData;
    return v / k * 100.0;
}

// The mean volume of bar i and the four before it, the values taken as
// they are; 0 before bar 5. Bars past the volume series have no average.
double AverageVolume5(const SourceSeries& volume, int64_t n, int64_t i)
{
    if (i < 5)
        return 0.0;
    if (!volume.Exists() || n <= 5 || i >= n || i >= volume.count)
        return kNoData;
    return (volume.At(i) + volume.At(i - 1) + volume.At(i - 2) + volume.At(i - 3) + volume.At(i - 4)) * 0.2;
}

// 0 (not counted) where there is no average or no bar of the series.
double VolumeRatio(const SourceSeries& volume, int64_t n, int64_t i)
{
    const double a = AverageVolume5(volume, n, i - 1);
    if (IsNoData(a) || a <= 0.0 || std::fabs(a) <= kTiny || i >= volume.count)
        return 0.0;
    return volume.At(i) / a;
}

// The scalar result of an interval name, computed by rule from the
// interval; no-data without the formula's own data source.
template <typename Rule>
SeriesValue* IntervalResult(BuiltinCall& call, int nDefault, Rule rule)
{
    Interval in;
    if (!OpenInterval(call, nDefault, in))
        return call.ReturnNoData();
    return call.ReturnNumber(rule(in));
}

// --- block names ---------------------------------------------------------------------

// The member list of the first argument node, or null when there is none
// or it is empty.
const BlockMemberList* MemberList(BuiltinCall& call)
{
    const CExprNode* pNode = call.ArgNode(0);
    if (!pNode || pNode->m_nCode != kNodeNumber || (pNode->m_nFlags & kNodeOwnsPayload) || !pNode->m_pPayload)
        return nullptr;
    const BlockMemberList* pList = static_cast<const BlockMemberList*>(pNode->m_pPayload);
    if (pList->count <= 0 || !pList->items)
        return nullptr;
    return pList;
}

const BlockMember* ValidMember(const BlockMemberList& list, int i)
{
    const BlockMember* p = list.items[i];
    return (p && p->price > 0) ? p : nullptr;
}

// The change of a member in percent against its base price: the host's
// (the stock record it answers for the code), else the member's own; a
// base of 0 counts as 1.
double MemberChange(const BlockMember& member)
{
    const CString code(StockCodeText(&member.key));
    const CStockInfo* pStock = reinterpret_cast<const CStockInfo*>(CZRDataSource::SendRequest(CDC_DS_FIND_STOCK, &code));
    double base = pStock ? pStock->value1 : member.basePrice;
    if (base == 0.0)
        base = 1.0;
    return (member.price - base) * 100.0 / base;
}

// While the block names read each member's finance data through the data
// source, its stock record and finance block are the member's; both are
// the source's own again afterwards, so that later calls on that source
// read its own stock.
class MemberFinance {
public:
    explicit MemberFinance(CZRDataSource* pSource) noexcept : m_pSource(pSource)
    {
        m_hasStock = pSource->m_pStock != nullptr;
        if (m_hasStock)
            std::memcpy(&m_stock, pSource->m_pStock, sizeof m_stock);
        std::memcpy(&m_finance, &pSource->m_finance, sizeof m_finance);
    }
    ~MemberFinance()
    {
        if (m_hasStock)
            m_pSource->SetStock(&m_stock);
        std::memcpy(&m_pSource->m_finance, &m_finance, sizeof m_finance);
    }
    MemberFinance(const MemberFinance&) = delete;
    MemberFinance& operator=(const MemberFinance&) = delete;

    // Makes the member the data source's stock and loads its finance block.
    void Select(const BlockMember& member)
    {
        DataSourceStock stock;
        std::memset(&stock, 0, sizeof stock);
        stock.key = member.key;
        m_pSource->SetStock(&stock);
        m_pSource->LoadFinanceBlock(&stock.key);
    }
    double Capital() { return m_pSource->GetCapital().value; }
    double EarningsPerShare() { return m_pSource->GetFinanceItem(11195).value; }

private:
    CZRDataSource* m_pSource;
    bool m_hasStock = false;
    DataSourceStock m_stock;
    FinanceBlock m_finance;
};

// A capital that makes the capital-based block names give no value.
bool UnusableCapital(double k) noexcept
{
    return IsMissingValue(k) || std::fabs(k) <= kTiny;
}

// Calls fn (member, position) for each valid member in list order while it
// gives true. The number of valid members, or -1 when fn stopped the walk.
template <typename Fn>
int ForValidMembers(const BlockMemberList& list, Fn fn)
{
    int valid = 0;
    for (int i = 0; i < list.count; ++i) {
        const BlockMember* p = ValidMember(list, i);
        if (!p)
            continue;
        ++valid;
        if (!fn(*p, i))
            return -1;
    }
    return valid;
}

// A block name: the error word first, then the member list and, with
// bNeedsSource, the formula's own data source (without them no value);
// rule (list, source) gives the result.
template <typename Rule>
SeriesValue* BlockResult(BuiltinCall& call, int nErrorWord, bool bNeedsSource, Rule rule)
{
    if (call.ErrorWord())
        *call.ErrorWord() = nErrorWord;
    const BlockMemberList* pList = MemberList(call);
    CZRDataSource* pSource = call.OwnSource();
    if (!pList || (bNeedsSource && !pSource))
        return call.ReturnNoData();
    return call.ReturnNumber(rule(*pList, pSource));
}

// The sum over the valid members of what value gives for each; no value
// without a valid member.
template <typename Value>
double MemberSum(const BlockMemberList& list, Value value)
{
    double sum = 0.0;
    const int valid = ForValidMembers(list, [&](const BlockMember& m, int) {
        sum += value(m);
        return true;
    });
    return valid > 0 ? sum : kNoData;
}

// The position of the member with the greatest rise (bRise) or fall; -1
// when no member rose (fell).
double LeadingMember(const BlockMemberList& list, bool bRise)
{
    double best = 0.0;
    int result = -1;
    ForValidMembers(list, [&](const BlockMember& m, int i) {
        const double change = MemberChange(m);
        if (bRise ? change > best : change < best) {
            best = change;
            result = i;
        }
        return true;
    });
    return result;
}

}  // namespace

// --- interval names ------------------------------------------------------------------

SeriesValue* BuiltinQiangDu(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return IntervalResult(call, 5, [](const Interval& in) {
        const SourceSeries close(in.source, kSeriesClose);
        double up = 0.0, down = 0.0, previous = 0.0;
        bool first = true;
        for (int64_t i = in.n > in.N ? in.n - in.N : 0; i < in.n; ++i) {
            const double c = close.At(i);
            if (IsNoData(c))
                continue;
            if (!first) {
                const double d = c - previous;
                (d > 0.0 ? up : down) += d;
            }
            first = false;
            previous = c;
        }
        const double total = up - down;
        if (std::fabs(total) < kTiny)
            return kNoData;
        return (up + down) / total * 100.0;
    });
}

SeriesValue* BuiltinLiangBiFuDu(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return IntervalResult(call, -1, [](const Interval& in) {
        const int64_t m = in.n < in.N ? in.n : in.N;
        if (m <= 0)
            return kNoData;
        const SourceSeries volume(in.source, kSeriesVolume);
        double sum = 0.0;
        int counted = 0;
        for (int64_t i = in.n - 1; i >= in.n - m; --i) {
            const double v = VolumeRatio(volume, in.n, i);
            if (v != 0.0) {
                sum += v;
                ++counted;
            }
        }
        return counted ? sum / counted : kNoData;
    });
}

SeriesValue* BuiltinBetweenOpen(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return IntervalResult(call, -1, BetweenOpen);
}

SeriesValue* BuiltinBetweenClose(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return IntervalResult(call, -1, BetweenClose);
}

SeriesValue* BuiltinBetweenHigh(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return IntervalResult(call, -1, [](const Interval& in) { return BetweenExtreme(in, kSeriesHigh, true); });
}

SeriesValue* BuiltinBetweenLow(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return IntervalResult(call, -1, [](const Interval& in) { return BetweenExtreme(in, kSeriesLow, false); });
}

SeriesValue* BuiltinBetweenVol(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return IntervalResult(call, -1, [](const Interval& in) { return BetweenSum(in, kSeriesVolume); });
}

SeriesValue* BuiltinBetweenAmount(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return IntervalResult(call, -1, [](const Interval& in) { return BetweenSum(in, kSeriesAmount); });
}

SeriesValue* BuiltinBetweenBeginDate(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (pError)
        *pError = kIntervalDateWord;
    return IntervalResult(call, -1, [](const Interval& in) {
        const int64_t i = in.n - in.N < 0 ? 0 : in.n - in.N;
        if (i >= in.n)
            return kNoData;
        return SourceSeries(in.source, kSeriesDate).At(i);
    });
}

SeriesValue* BuiltinBetweenEndDate(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (pError)
        *pError = kIntervalDateWord;
    return IntervalResult(call, -1, [](const Interval& in) {
        if (in.n <= 0)
            return kNoData;
        return SourceSeries(in.source, kSeriesDate).At(in.n - 1);
    });
}

SeriesValue* BuiltinZhangDieFuDu(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return IntervalResult(call, -1, [](const Interval& in) {
        const double o = BetweenOpen(in);
        const double c = BetweenClose(in);
        if (IsNoData(o) || IsNoData(c) || std::fabs(o) <= kTiny)
            return kNoData;
        return (c - o) / o * 100.0;
    });
}

SeriesValue* BuiltinZhengDangFuDu(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return IntervalResult(call, -1, [](const Interval& in) {
        const double h = BetweenExtreme(in, kSeriesHigh, true);
        const double l = BetweenExtreme(in, kSeriesLow, false);
        if (IsNoData(h) || IsNoData(l) || std::fabs(l) <= kTiny)
            return kNoData;
        return (h - l) / l * 100.0;
    });
}

SeriesValue* BuiltinHuanShouLv(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return IntervalResult(call, -1, Turnover);
}

SeriesValue* BuiltinBetweenShiChangBiLi(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return IntervalResult(call, -1, Turnover);
}

SeriesValue* BuiltinCenterPrice(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return call.ReturnNoData();
}

// --- block names ---------------------------------------------------------------------

SeriesValue* BuiltinBkVol(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return BlockResult(call, kBlockSumWord, false, [](const BlockMemberList& list, CZRDataSource*) {
        return MemberSum(list, [](const BlockMember& m) -> double {
            return m.volumeFlag <= 0 ? m.volume / 100u : m.volume;
        });
    });
}

SeriesValue* BuiltinBkAmount(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return BlockResult(call, kBlockSumWord, false, [](const BlockMemberList& list, CZRDataSource*) {
        return MemberSum(list, [](const BlockMember& m) -> double { return m.amount; });
    });
}

SeriesValue* BuiltinBkNum(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return BlockResult(call, kBlockCountWord, false,
                       [](const BlockMemberList& list, CZRDataSource*) -> double { return list.count; });
}

SeriesValue* BuiltinBkDeal(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return BlockResult(call, kBlockSumWord, true, [](const BlockMemberList& list, CZRDataSource* pSource) {
        MemberFinance finance(pSource);
        double capital = 0.0, volume = 0.0;
        const int valid = ForValidMembers(list, [&](const BlockMember& m, int) {
            finance.Select(m);
            const double k = finance.Capital();
            capital += k;
            volume += m.volume;
            return !UnusableCapital(k);
        });
        if (valid <= 0 || std::fabs(capital) <= kTiny)
            return kNoData;
        return volume / capital;
    });
}

SeriesValue* BuiltinBkHuanShouLv(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return BlockResult(call, kBlockSumWord, true, [](const BlockMemberList& list, CZRDataSource* pSource) {
        MemberFinance finance(pSource);
        double sum = 0.0;
        const int valid = ForValidMembers(list, [&](const BlockMember& m, int) {
            finance.Select(m);
            const double k = finance.Capital();
            if (UnusableCapital(k))
                return false;
            sum += m.volume / k;
            return true;
        });
        return valid > 0 ? sum / valid : kNoData;
    });
}

SeriesValue* BuiltinBkShiYing(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return BlockResult(call, kBlockSumWord, true, [](const BlockMemberList& list, CZRDataSource* pSource) {
        MemberFinance finance(pSource);
        double sum = 0.0;
        int counted = 0;
        ForValidMembers(list, [&](const BlockMember& m, int) {
            finance.Select(m);
            const double e = finance.EarningsPerShare();
            int unit = static_cast<int16_t>(CZRDataSource::SendRequest(CDC_DS_PRICE_UNIT, &m.key) & 0xFFFF);
            if (unit == 0)
                unit = 1;
            if (e != 0.0 && !IsMissingValue(e)) {
                sum += m.price / (unit * e);
                ++counted;
            }
            return true;
        });
        return counted ? sum / counted : kNoData;
    });
}

SeriesValue* BuiltinBkZhangDieFuDu(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return BlockResult(call, kBlockSumWord, true, [](const BlockMemberList& list, CZRDataSource*) {
        double sum = 0.0;
        const int valid = ForValidMembers(list, [&](const BlockMember& m, int) {
            sum += MemberChange(m);
            return true;
        });
        return valid > 0 ? sum / valid : kNoData;
    });
}

SeriesValue* BuiltinBkQZhangDieFuDu(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return BlockResult(call, kBlockSumWord, true, [](const BlockMemberList& list, CZRDataSource* pSource) {
        MemberFinance finance(pSource);
        double weighted = 0.0, weights = 0.0;
        const int valid = ForValidMembers(list, [&](const BlockMember& m, int) {
            finance.Select(m);
            double w = finance.Capital();
            if (w == 0.0 || IsMissingValue(w))
                w = 1.0;
            weighted += MemberChange(m) * w;
            weights += w;
            return true;
        });
        if (valid <= 0 || std::fabs(weights) <= kTiny)
            return kNoData;
        return weighted / weights;
    });
}

SeriesValue* BuiltinBkLingZhang(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return BlockResult(call, 0, true, [](const BlockMemberList& list, CZRDataSource*) { return LeadingMember(list, true); });
}

SeriesValue* BuiltinBkLingDie(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    return BlockResult(call, 0, true, [](const BlockMemberList& list, CZRDataSource*) { return LeadingMember(list, false); });
}

// --- BLOCKCALC -----------------------------------------------------------------------

SeriesValue* BuiltinBlockCalc(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!call.CheckArgs())
        return call.Result();
    CZRDataSource* pSource = call.Source();
    if (!pSource || !call.Formula() || !call.ArgNode(0) || !call.Context())
        return call.ReturnNoData();

    const CString item = ArgumentText(call.ArgNode(0));
    CString block = ArgumentText(call.ArgNode(1));
    const StatementQuery* pQuery = call.Context()->extra;
    if (block.IsEmpty() && pQuery)
        block = StatementBlockName(*pQuery);
    if (block.IsEmpty())
        return call.ReturnNoData();

    int32_t from = 0, to = 0;
    if (pQuery) {
        from = pQuery->from;
        to = pQuery->to;
    } else {
        from = ArgumentNumber(call, 2);
        to = ArgumentNumber(call, 3);
    }
    CalcContext dates(call.Context());
    const CalcContext* pDates = ArgumentDates(call, 4, dates);
    const int nYearOffset = ArgumentNumber(call, 5);
    ArgumentNumber(call, 6);  // evaluated and not used

    // A block name that is no plain file name reads no file: the block-file
    // reader refuses it, and the result is a series without elements.
    pSource->GetStatementSeries(item, block, from, to, pDates, nYearOffset, call.Context());
    return call.ReturnNumber(kSeries);
}
