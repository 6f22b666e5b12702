// The two market models: every stock on its own, or all stocks by date
// with one shared cash. Worker thread only.
#include <algorithm>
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
        s.record = GetFlowFormCode(s.key);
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
        } else {
            EnsureStockRecord(s.key);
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
        std::vector<int32_t> bars;  // date, high, low, close
        std::vector<double> values[3];
        int cursor = 0;
        int mark = 0;
        int holding = 0;
        int signals = 0;
        int buySignals = 0;
    };
    std::vector<std::unique_ptr<Kept>> kept;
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
            CExchStockResult* record = EnsureStockRecord(key);
            SendProgress(static_cast<int>(base + si * share / S * 0.3));
            if (!answered)
                continue;
            auto k = std::make_unique<Kept>();
            k->s.key = key;
            k->s.record = record;
            if (!FetchDivisor(k->s))
                continue;
            const int B = buffers.set.m_series[0].count;
            const BYTE* src = reinterpret_cast<const BYTE*>(request.m_bars);
            k->bars.resize(static_cast<size_t>(B) * 4);
            for (int j = 0; j < B; ++j) {
                const BYTE* bar = src + static_cast<ptrdiff_t>(j) * kExchBarSize;
                std::memcpy(&k->bars[j * 4 + 0], bar + kBarDate, 4);
                std::memcpy(&k->bars[j * 4 + 1], bar + kBarHigh, 4);
                std::memcpy(&k->bars[j * 4 + 2], bar + kBarLow, 4);
                std::memcpy(&k->bars[j * 4 + 3], bar + kBarClose, 4);
            }
            for (int sx = 0; sx < 3; ++sx) {
                if ((sx == 1 && !keep1) || (sx == 2 && !keep2))
                    continue;
                const int c = buffers.set.m_series[sx].count;
                k->values[sx].resize(static_cast<size_t>(c));
                for (int j = 0; j < c; ++j)
                    k->values[sx][j] = buffers.data[sx][j].value;
                k->s.series[sx] = reinterpret_cast<const BYTE*>(k->values[sx].data());
                k->s.seriesCount[sx] = c;
            }
            k->s.stride = sizeof(double);
            k->s.bars = reinterpret_cast<const BYTE*>(k->bars.data());
            k->s.barStride = 16;
            k->s.offDate = 0;
            k->s.offHigh = 4;
            k->s.offLow = 8;
            k->s.offClose = 12;
            k->s.count = B;
            if (B > M)
                M = B;
            kept.push_back(std::move(k));
        }
    } catch (const std::bad_alloc&) {
        return kExchNoMemory;
    }
    if (M <= 0)
        return kExchNoInput;

    // The dates of all kept stocks in order; each stock moves on its own
    // bars when its next bar has the date being walked.
    std::vector<int32_t> dates;
    try {
        for (const auto& k : kept)
            for (int j = 0; j < k->s.count; ++j)
                dates.push_back(k->s.Date(j));
    } catch (const std::bad_alloc&) {
        return kExchNoMemory;
    }
    std::sort(dates.begin(), dates.end());
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
    const int D = static_cast<int>(dates.size());
    std::vector<Kept*> active;
    active.reserve(kept.size());

    for (int di = 0; di < D; ++di) {
        const int32_t date = dates[di];
        active.clear();
        for (const auto& k : kept)
            if (k->cursor < k->s.count && k->s.Date(k->cursor) == date)
                active.push_back(k.get());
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
    for (const auto& k : kept) {
        if (k->s.record)
            k->s.record->m_signalEvents = k->signals;
        if (k->holding)
            Sell(k->s, k->s.count - 1, kTradeForced);
    }
    return Statistic() ? kExchDone : kExchStatsFailed;
}
