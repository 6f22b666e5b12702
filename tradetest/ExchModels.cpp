// The two market models: every stock on its own, or all stocks by date
// with one shared cash. Worker thread only.
#include <algorithm>
#include <iterator>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "formula/Expression.h"
#include "tradetest/ExchCalcMain.h"

namespace {

constexpr int kKeyOffset = 4;  // the key inside a host stock record

uint16_t KeyMarket(const void* pKey)
{
    uint16_t m;
    std::memcpy(&m, pKey, sizeof(m));
    return m;
}

}  // namespace

// The request's series buffers, allocated once per model run.
struct CExchCalcMain::RunBuffers {
    CExchSeriesSet set{};
    std::unique_ptr<SeriesValue[]> data[3];
    int allocated = 0;

    ~RunBuffers()
    {
        // The host wrote the elements: their attachment words are not ours.
        for (auto& d : data)
            if (d)
                for (int i = 0; i < allocated; ++i)
                    d[i].attachment = nullptr;
    }
};

bool CExchCalcMain::BuildRequest(CExchFormulaRequest& request, RunBuffers& buffers, int startDate)
{
    request.m_stock = nullptr;
    request.m_formula = m_header.m_formula;
    request.m_line0 = m_moneyRule.m_buyLine == kExchDefaultLine ? CString() : m_moneyRule.m_buyLine;
    request.m_line1 = m_moneyRule.m_buyCompare.m_strValue1.Get();
    request.m_line2 = m_moneyRule.m_buyCompare.m_strValue2.Get();
    PrepareOperands();
    request.m_endDate = ExchEndDate;
    request.m_startDate = startDate;
    request.m_days = m_moneyRule.m_days;
    request.m_barBufferCount = 0;
    request.m_one = 1;
    request.m_period = m_header.m_period;
    request.m_bars = nullptr;
    request.m_seriesSet = &buffers.set;
    request.m_exactExRights = m_header.m_exactExRights;
    const int capacity = m_moneyRule.m_days > 0 ? m_moneyRule.m_days : 0;
    buffers.set.m_capacity = capacity;
    for (int s = 0; s < 3; ++s) {
        if (capacity > 0) {
            buffers.data[s].reset(new (std::nothrow) SeriesValue[capacity]);
            if (!buffers.data[s]) {
                buffers.set.m_capacity = 0;
                return false;
            }
            buffers.allocated = capacity;
        }
        buffers.set.m_series[s].count = 0;
        buffers.set.m_series[s].data = buffers.data[s].get();
    }
    return true;
}

bool CExchCalcMain::SendRequest(CExchFormulaRequest& request, RunBuffers& buffers, const void* pKey)
{
    CExchSeriesSet& set = buffers.set;
    // What the host leaves is input: nothing of the previous stock may
    // pass for this one's.
    request.m_stock = static_cast<const StockCode*>(pKey);
    request.m_bars = nullptr;
    set.m_capacity = buffers.data[0] ? request.m_days : 0;
    for (int s = 0; s < 3; ++s) {
        set.m_series[s].count = 0;
        set.m_series[s].data = buffers.data[s].get();
    }
    const int answer = RequestFormulaData(&request);
    for (int s = 0; s < 3; ++s) {
        int& n = set.m_series[s].count;
        if (n < 0 || !buffers.data[s])
            n = 0;
        if (n > set.m_capacity)
            n = set.m_capacity;
        set.m_series[s].data = buffers.data[s].get();
    }
    if (!request.m_bars)
        set.m_series[0].count = 0;
    return answer == 0;
}

int CExchCalcMain::BeginRun(CExchFormulaRequest& request, RunBuffers& buffers)
{
    if (!m_header.m_formula) {
        ExchReport(__LINE__, "传入数据不正确");
        return kExchNoInput;
    }
    return BuildRequest(request, buffers, ExchStartDate) ? kExchDone : kExchNoMemory;
}

CExchStockResult* CExchCalcMain::RecordOf(const void* pKey, RecordIndex& index)
{
    uint64_t code = 0;
    std::memcpy(&code, static_cast<const char*>(pKey) + 2, 6);
    const auto it = index.find(code);
    if (it != index.end())
        return it->second;
    // While every record of the result is in the index, a stock not in it
    // has none yet; otherwise the result's records are searched.
    CExchResult* r = GetCurrentResult();
    CExchStockResult* p = nullptr;
    if (r && r->m_stocks.GetCount() == static_cast<int>(index.size())) {
        try {
            p = AddStockRecord(*r, pKey);
        } catch (CException* e) {
            e->Delete();
        } catch (...) {
        }
    } else {
        p = GetFlowFormCode(pKey);
    }
    if (p)
        index.emplace(code, p);
    return p;
}

bool CExchCalcMain::FetchDivisor(ExchStock& s)
{
    RequestStockAttribute(s.key);
    const int d = RequestPriceDivisor(KeyMarket(s.key));
    if (d <= 0) {
        CString text;
        text.Format("价格除数无效(%d): %s", d, s.record ? s.record->m_code.GetCode().GetString() : "");
        ExchReport(__LINE__, text);
        return false;
    }
    s.divisor = d;
    return true;
}

void CExchCalcMain::SendProgress(int percent)
{
    if (percent == m_lastProgress)
        return;
    m_lastProgress = percent;
    NotifyCurrent(CDC_EXCH_PROGRESS, percent);
}

int CExchCalcMain::CalcEachStock(int i, int n)
{
    if (n < 1)
        n = 1;
    CExchFormulaRequest request;
    RunBuffers buffers;
    if (const int code = BeginRun(request, buffers))
        return code;
    const int S = static_cast<int>(m_testRange.m_stocks.GetSize());
    RecordIndex records;
    const int share = 100 / n;
    const int base = i * 100 / n;
    const CExchMoneyRule& m = m_moneyRule;
    for (int si = 0; si < S; ++si) {
        if (StopRequested())
            return kExchStopped;
        const BYTE* info = static_cast<const BYTE*>(m_testRange.m_stocks[si]);
        if (!info)
            continue;
        ExchStock s;
        s.key = info + kKeyOffset;
        s.record = RecordOf(s.key, records);
        const bool answered = SendRequest(request, buffers, s.key);
        const int B = buffers.set.m_series[0].count;
        if (answered && B >= 1 && FetchDivisor(s)) {
            s.bars = reinterpret_cast<const BYTE*>(request.m_bars);
            s.count = B;
            for (int k = 0; k < 3; ++k) {
                s.series[k] = reinterpret_cast<const BYTE*>(buffers.data[k].get());
                s.seriesCount[k] = buffers.set.m_series[k].count;
            }
            SetPrices(s, 0, 1, B);
            SetPrices(s, B - 1, 0, B);
            bool open = false;
            int repeat = 0, signals = 0;
            for (int j = 0; j < B; ++j) {
                if (StopRequested())
                    return kExchStopped;
                UpdateFloat(s, j);
                if (IsBuy(s, j)) {
                    ++signals;
                    CountSignal(s, j, B);
                    if (GetAvailableCash(s.record) >= static_cast<double>(s.Close(j)) * 100 / s.divisor) {
                        if (StopRequested())
                            return kExchStopped;
                        if (repeat == 0) {
                            repeat = 1;
                            Buy(s, j, 1);
                        } else {
                            ++repeat;
                            if (!(m.m_ignoreRepeats && repeat < m.m_ignoreBars))
                                Buy(s, j, 0);
                        }
                        open = true;
                    }
                }
                const int type = IsSell(s, j);
                if (type > 0) {
                    if (StopRequested())
                        return kExchStopped;
                    ++signals;
                    repeat = 0;
                    if (open) {
                        Sell(s, j, static_cast<int16_t>(type));
                        open = false;
                    }
                }
                SendProgress(base + si * share / S + static_cast<int>(static_cast<long long>(j) * share / S / B));
            }
            if (open)
                Sell(s, B - 1, kTradeForced);
            if (s.record)
                s.record->m_signalEvents = signals;
        }
        SendProgress(base + (si + 1) * share / S);
    }
    if (Statistic())
        return kExchDone;
    return StopRequested() ? kExchStopped : kExchStatsFailed;
}

int CExchCalcMain::CalcWholeMarket(int i, int n)
{
    if (n < 1)
        n = 1;
    CExchFormulaRequest request;
    RunBuffers buffers;
    if (const int code = BeginRun(request, buffers))
        return code;
    const int S = static_cast<int>(m_testRange.m_stocks.GetSize());
    const double share = 100.0 / n;
    const double base = i * 100 / n;
    const CExchMoneyRule& m = m_moneyRule;
    const CExpression* f = m_header.m_formula;
    const BYTE op = m.m_buyCompare.m_nOperator;
    // Only the series the rules read are kept.
    const bool keep1 = (op <= 7 && OperandIsLine(0)) || (f && f->GetType() == 4);
    const bool keep2 = (op == 3 || op == 6 || op == 7) && OperandIsLine(1);

    struct Kept {
        ExchStock s;
        // date, high, low, close of every bar, then the kept series' values
        std::unique_ptr<BYTE[]> data;
        int cursor = 0;
        int mark = 0;
        int holding = 0;
        int signals = 0;
        int buySignals = 0;
    };
    // One block of stocks, walked in order on every date.
    std::vector<Kept> kept;
    RecordIndex records;
    int M = 0;
    try {
        for (int si = 0; si < S; ++si) {
            if (StopRequested())
                return kExchStopped;
            const BYTE* info = static_cast<const BYTE*>(m_testRange.m_stocks[si]);
            if (!info)
                continue;
            const void* key = info + kKeyOffset;
            const bool answered = SendRequest(request, buffers, key);
            CExchStockResult* record = RecordOf(key, records);
            SendProgress(static_cast<int>(base + si * share / S * 0.3));
            if (!answered)
                continue;
            if (kept.capacity() == 0)
                kept.reserve(static_cast<size_t>(S));
            kept.emplace_back();
            Kept* k = &kept.back();
            k->s.key = key;
            k->s.record = record;
            if (!FetchDivisor(k->s)) {
                kept.pop_back();
                continue;
            }
            const int B = buffers.set.m_series[0].count;
            const BYTE* src = reinterpret_cast<const BYTE*>(request.m_bars);
            int counts[3] = {buffers.set.m_series[0].count, keep1 ? buffers.set.m_series[1].count : 0,
                             keep2 ? buffers.set.m_series[2].count : 0};
            const size_t bytes = static_cast<size_t>(B) * 16 + (static_cast<size_t>(counts[0]) + counts[1] + counts[2]) * 8;
            k->data.reset(new (std::nothrow) BYTE[bytes ? bytes : 1]);
            if (!k->data)
                return kExchNoMemory;
            BYTE* out = k->data.get();
            for (int j = 0; j < B; ++j, out += 16) {
                const BYTE* bar = src + static_cast<ptrdiff_t>(j) * kExchBarSize;
                std::memcpy(out + 0, bar + kBarDate, 4);
                std::memcpy(out + 4, bar + kBarHigh, 4);
                std::memcpy(out + 8, bar + kBarLow, 4);
                std::memcpy(out + 12, bar + kBarClose, 4);
            }
            for (int sx = 0; sx < 3; ++sx) {
                if (counts[sx] == 0)
                    continue;
                k->s.series[sx] = out;
                k->s.seriesCount[sx] = counts[sx];
                for (int j = 0; j < counts[sx]; ++j, out += 8)
                    std::memcpy(out, &buffers.data[sx][j].value, 8);
            }
            k->s.stride = sizeof(double);
            k->s.bars = k->data.get();
            k->s.barStride = 16;
            k->s.offDate = 0;
            k->s.offHigh = 4;
            k->s.offLow = 8;
            k->s.offClose = 12;
            k->s.count = B;
            if (B > M)
                M = B;
        }
    } catch (const std::bad_alloc&) {
        return kExchNoMemory;
    }
    if (M <= 0)
        return kExchNoInput;

    // The dates of all kept stocks in order; each stock moves on its own
    // bars when its next bar has the date being walked.
    std::vector<int32_t> dates, own, merged;
    bool uniform = true;  // every kept stock has bars on every date
    try {
        for (const Kept& kr : kept) {
            const Kept* k = &kr;
            own.resize(static_cast<size_t>(k->s.count));
            for (int j = 0; j < k->s.count; ++j)
                own[static_cast<size_t>(j)] = k->s.Date(j);
            if (!std::is_sorted(own.begin(), own.end()))  // the host's order is input
                std::sort(own.begin(), own.end());
            own.erase(std::unique(own.begin(), own.end()), own.end());
            if (own == dates)
                continue;  // the common case: the same trading days
            uniform = uniform && dates.empty() && static_cast<int>(own.size()) == k->s.count;
            merged.clear();
            std::set_union(dates.begin(), dates.end(), own.begin(), own.end(), std::back_inserter(merged));
            dates.swap(merged);
        }
    } catch (const std::bad_alloc&) {
        return kExchNoMemory;
    }
    const int D = static_cast<int>(dates.size());

    std::vector<Kept*> active;
    active.reserve(kept.size());

    for (int di = 0; di < D; ++di) {
        const int32_t date = dates[di];
        if (!uniform || di == 0) {
            active.clear();
            for (Kept& k : kept)
                if (k.cursor < k.s.count && k.s.Date(k.cursor) == date)
                    active.push_back(&k);
        }
        for (Kept* k : active) {
            if (StopRequested())
                return kExchStopped;
            ExchStock& s = k->s;
            const int j = k->cursor;
            if (j == 0)
                SetPrices(s, 0, 1, s.count);
            if (j == s.count - 1)
                SetPrices(s, j, 0, s.count);
            UpdateFloat(s, j);
            k->mark = 0;
            const int type = IsSell(s, j);
            if (type > 0) {
                ++k->signals;
                k->mark = type;
            }
            if (IsBuy(s, j)) {
                ++k->signals;
                ++k->buySignals;
                CountSignal(s, j, s.count);
                if (GetAvailableCash(nullptr) >= static_cast<double>(s.Close(j)) / s.divisor)
                    k->mark = kTradeBuy;
            }
        }
        int bought = 0;
        for (Kept* k : active) {
            if (StopRequested())
                return kExchStopped;
            ExchStock& s = k->s;
            const int j = k->cursor;
            if (k->mark == kTradeBuy) {
                if (CanBuy(s, bought)) {
                    if (k->holding) {
                        if (!(m.m_ignoreRepeats && k->holding < m.m_ignoreBars)) {
                            Buy(s, j, 0);
                            ++bought;
                            ++k->holding;
                        }
                    } else {
                        if (Buy(s, j, 1))
                            k->holding = 1;
                        ++bought;
                    }
                }
            } else if (k->mark > 0 && k->holding) {
                Sell(s, j, static_cast<int16_t>(k->mark));
                k->holding = 0;
            }
            ++k->cursor;
        }
        SendProgress(static_cast<int>(base + share * 0.3 + share * 0.7 * (di + 1) / D));
    }
    for (Kept& kr : kept) {
        Kept* k = &kr;
        if (k->s.record)
            k->s.record->m_signalEvents = k->signals;
        if (k->holding)
            Sell(k->s, k->s.count - 1, kTradeForced);
    }
    return Statistic() ? kExchDone : kExchStatsFailed;
}
