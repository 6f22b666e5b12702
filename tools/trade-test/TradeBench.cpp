// trade-bench: the whole-market model over many stocks through a fake host
// with prepared series, against a hand-written loop of the same rule.
// Native, optimised, run by hand:
//   <build>/native/trade-bench [STOCKS] [BARS]
// Prints bars/s of the engine (time beyond the host's answers), of the
// formula's evaluation alone (the host's rules over the same bars, once the
// built-ins it calls give values), of the hand loop, the ratio of engine and
// hand loop, and the peak memory.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "builtins/BuiltinTable.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "tools/formula-calc/CalcEngine.h"
#include "tradetest/ExchCalcMain.h"
#include "tradetest/ExchHostRules.h"

namespace {

// A host bar as the engine reads it (40 bytes).
struct Bar {
    // The engine is handed arrays of this type cast to BarRecord, and EvaluationRate copies them
    // byte by byte, so the order and width of the fields matter as much as the size checked below.
    int32_t date, open, high, low, close;
    int32_t rest[5];
};
static_assert(sizeof(Bar) == kExchBarSize, "host bar");

// Prices are stored as whole numbers of hundredths: 12.34 becomes 1234.
constexpr int kDivisor = 100;

struct Stock {
    // A raw stock record: Make puts the market number at offset 4 and the six characters of the
    // code at offset 6.
    BYTE info[52] = {0};
    std::vector<Bar> bars;
    std::vector<double> ma5, ma20;
};

struct Market {
    std::vector<Stock> stocks;
    // Time spent inside Answer, added up over the requests, so that main can subtract it from the
    // engine's time.
    double hostSeconds = 0;
};

// The fixed seed makes each run build the same market, as long as the order of the calls to Random
// stays the same.
uint32_t g_seed = 20240601u;
double Random()  // 0 .. 1
{
    // The unsigned product wraps modulo 2^32. Dropping the low 8 bits leaves 24, and dividing by
    // 2^24 gives a value from 0 to just below 1.
    g_seed = g_seed * 1664525u + 1013904223u;
    return (g_seed >> 8) / 16777216.0;
}

// A running sum gives each average in constant time. With n = 5 the first value stands at index 4,
// and at index 5 bar 0 leaves the sum as bar 5 enters. Entries before the first full window keep
// the no-data marker.
std::vector<double> MovingAverage(const std::vector<Bar>& bars, int n)
{
    std::vector<double> out(bars.size(), static_cast<double>(kNoDataMarker));
    double sum = 0;
    for (size_t j = 0; j < bars.size(); ++j) {
        sum += bars[j].close / static_cast<double>(kDivisor);
        if (j >= static_cast<size_t>(n))
            sum -= bars[j - n].close / static_cast<double>(kDivisor);
        if (j + 1 >= static_cast<size_t>(n))
            out[j] = sum / n;
    }
    return out;
}

void Make(Market& m, int nStocks, int nBars)
{
    m.stocks.resize(static_cast<size_t>(nStocks));
    for (int s = 0; s < nStocks; ++s) {
        Stock& st = m.stocks[static_cast<size_t>(s)];
        const uint16_t market = 0x1101;
        std::memcpy(st.info + 4, &market, 2);
        char code[8];
        // Stock 42 becomes 600042. Five digits are enough because main admits at most 99999
        // stocks, and Answer reads the index back from these digits.
        std::snprintf(code, sizeof code, "6%05d", s);
        std::memcpy(st.info + 6, code, 6);
        st.bars.resize(static_cast<size_t>(nBars));
        double price = 5 + 45 * Random();
        // Weekdays from 2010-01-04 (a Monday).
        int y = 2010, mo = 1, d = 4, weekday = 0;
        static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        for (int j = 0; j < nBars; ++j) {
            // Each bar moves the price by at most 3 percent either way, with 1 as the floor.
            price *= 1 + (Random() - 0.5) * 0.06;
            if (price < 1)
                price = 1;
            Bar& b = st.bars[static_cast<size_t>(j)];
            std::memset(&b, 0, sizeof b);
            b.date = y * 10000 + mo * 100 + d;
            // The cast drops the part below a hundredth: 12.349 is stored as 1234. High and low
            // then lie a fiftieth away in whole numbers, here 1258 and 1210.
            b.close = static_cast<int32_t>(price * kDivisor);
            b.open = b.close;
            b.high = b.close + b.close / 50;
            b.low = b.close - b.close / 50;
            // Weekday 0 is Monday, and 5 and 6 are the weekend. After a Friday (4) the loop runs
            // three times and stops on Monday, with the date moved on by three days.
            do {
                weekday = (weekday + 1) % 7;
                const int dim = days[mo - 1] + (mo == 2 && y % 4 == 0 ? 1 : 0);
                if (++d > dim) {
                    d = 1;
                    if (++mo > 12) {
                        mo = 1;
                        ++y;
                    }
                }
            } while (weekday >= 5);
        }
        st.ma5 = MovingAverage(st.bars, 5);
        st.ma20 = MovingAverage(st.bars, 20);
    }
}

BOOL Exists(void*) { return TRUE; }
LRESULT Answer(void* c, UINT code, LPARAM l)
{
    // Plays the host for the engine. Only formula requests are timed; the two price questions get
    // the divisor, and other codes get 0.
    Market& m = *static_cast<Market*>(c);
    if (code == CDC_GET_PRICE_DIVISOR)
        return kDivisor;
    if (code == CDC_DS_PRICE_UNIT)
        return kDivisor;
    if (code != CDC_CALC_FORMULA)
        return 0;
    const auto t0 = std::chrono::steady_clock::now();
    auto* r = reinterpret_cast<CExchFormulaRequest*>(l);
    int s = 0;
    // m_stock points at the market number, so the code begins two bytes later. The format skips
    // the leading 6 and reads five digits: 600042 gives stock 42.
    std::sscanf(reinterpret_cast<const char*>(r->m_stock) + 2, "6%5d", &s);
    const Stock& st = m.stocks[static_cast<size_t>(s)];
    // No more values are written than the engine's buffers hold.
    const int n = std::min(static_cast<int>(st.bars.size()), r->m_seriesSet->m_capacity);
    // The bars are lent, not copied, so the market's vectors must not be resized or freed while
    // the engine runs.
    r->m_bars = reinterpret_cast<const BarRecord*>(st.bars.data());
    for (int j = 0; j < n; ++j) {
        // Series 0 gets MA5 and series 1 MA20, matching the lines MA1 and MA2 that main names in
        // the buy rule.
        r->m_seriesSet->m_series[0].data[j].value = st.ma5[static_cast<size_t>(j)];
        r->m_seriesSet->m_series[1].data[j].value = st.ma20[static_cast<size_t>(j)];
    }
    r->m_seriesSet->m_series[0].count = n;
    r->m_seriesSet->m_series[1].count = n;
    m.hostSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return 0;
}
BOOL NoWindow(void*, HWND) { return FALSE; }
LRESULT NoSend(void*, HWND, UINT, WPARAM, LPARAM) { return 0; }
void NoLog(void*, LPCSTR) {}
CString NoPath(void*) { return CString(); }

// The same rule written out: the engine's defaults (all the cash divided by
// the buy limit, 30 stocks held at most, the target-period close after 20
// bars, repeat signals buy nothing) with MA5 crossing above MA20.
struct HandResult {
    long trades = 0;
    double cash = 0;
};

// Each bar takes two passes: the first marks signals for all stocks with the cash as it stands,
// the second trades in stock order, so that each purchase leaves less cash for the stocks after
// it. Merging the passes would change which signals pass the cash test.
HandResult HandLoop(const Market& m, double capital, double fee, int buyLimit, int maxHeld, int targetBars)
{
    struct State {
        int shares = 0;
        double cost = 0;
        double price = 0;
        int buyBar = -1;   // the open buy's bar, -1 without one
        bool lastIsBuy = false;
        // holding is 0 without a position, 1 after the buy, and grows with each repeat signal.
        int holding = 0;
        // mark is 0 for nothing, 1 for a close by the target period and 100 for a buy signal.
        int mark = 0;
    };
    const size_t S = m.stocks.size();
    std::vector<State> st(S);
    double cash = capital;
    int held = 0;
    long trades = 0;
    const int B = static_cast<int>(m.stocks[0].bars.size());
    auto sell = [&](State& s, const Stock& x, int j) {
        if (s.shares <= 0)
            return;
        const double p = x.bars[static_cast<size_t>(j)].close / static_cast<double>(kDivisor);
        cash += p * s.shares * (1 - fee);
        s.shares = 0;
        s.cost = 0;
        s.lastIsBuy = false;
        s.price = p;
        s.buyBar = -1;
        --held;
        ++trades;
    };
    for (int j = 0; j < B; ++j) {
        for (size_t k = 0; k < S; ++k) {
            State& s = st[k];
            const Stock& x = m.stocks[k];
            s.mark = 0;
            // A buy on bar 10 with targetBars 20 is marked for closing from bar 30 on.
            if (s.lastIsBuy && j - s.buyBar >= targetBars)
                s.mark = 1;
            // A cross needs the bar before, so bar 0 cannot give one.
            if (j >= 1) {
                const double a = x.ma5[static_cast<size_t>(j)], b = x.ma20[static_cast<size_t>(j)];
                const double pa = x.ma5[static_cast<size_t>(j - 1)], pb = x.ma20[static_cast<size_t>(j - 1)];
                // Both comparisons are strict, so averages that were equal on the previous bar
                // make no cross. A buy mark replaces a close mark set above; the position is then
                // kept for this bar and marked for closing again on the next.
                if (!IsNoData(a) && !IsNoData(b) && !IsNoData(pa) && !IsNoData(pb) && a > b && pa < pb &&
                    (1 - fee) * cash >= x.bars[static_cast<size_t>(j)].close / static_cast<double>(kDivisor))
                    s.mark = 100;
            }
        }
        for (size_t k = 0; k < S; ++k) {
            State& s = st[k];
            const Stock& x = m.stocks[k];
            if (s.mark == 100) {
                // At the limit of held stocks, a stock that already has shares still passes, so
                // that its repeat signal is counted.
                if (held < maxHeld || s.shares > 0) {
                    if (s.holding) {
                        ++s.holding;  // a repeat signal buys nothing
                    } else {
                        double p = x.bars[static_cast<size_t>(j)].close / static_cast<double>(kDivisor);
                        if (p <= 0.0001)
                            p = 1;
                        // Whole lots of 100 are bought. With cash 1000000, no fee, price 20 and a
                        // limit of 30, 50000 shares divide to 1666 and are cut to 1600. A result
                        // of 0 leaves the stock without a position.
                        int shares = static_cast<int>((1 - fee) * cash / p) / buyLimit;
                        shares -= shares % 100;
                        if (shares > 0) {
                            cash -= shares * p * (1 + fee);
                            s.shares = shares;
                            s.cost = shares * p;
                            s.buyBar = j;
                            s.lastIsBuy = true;
                            ++held;
                            ++trades;
                            s.holding = 1;
                        }
                    }
                }
            } else if (s.mark > 0 && s.holding) {
                sell(s, x, j);
                s.holding = 0;
            }
        }
    }
    // Positions still open after the last bar are sold at its close, so the cash returned contains
    // no unsold shares.
    for (size_t k = 0; k < S; ++k)
        if (st[k].holding)
            sell(st[k], m.stocks[k], B - 1);
    return HandResult{trades, cash};
}

// Bars per second of the formula's own evaluation on every stock, as the
// host's rules answer a request; 0 when the formula gives no values (its
// built-ins are not built yet).
double EvaluationRate(const Market& m, int nBars, const char* text)
{
    formula_calc::InitFormulaModule();
    formula_calc::SharedMaps maps;
    CExprNameMap* pFunctions = &maps.Functions();
    RegisterBuiltinFunctions(&pFunctions);
    CExpression f;
    f.SetName("MACROSS");
    f.SetType(1);
    if (f.Compile(text) > 0)
        return 0;
    CExchHostRules rules(kDivisor);
    for (const Stock& s : m.stocks) {
        std::vector<BarRecord> bars(s.bars.size());
        // The rules get their own copy of the bars, taken before the clock starts.
        std::memcpy(bars.data(), s.bars.data(), s.bars.size() * sizeof(Bar));
        rules.AddStock(reinterpret_cast<const char*>(s.info + 6), 0x1101, "", std::move(bars));
    }
    std::vector<SeriesValue> data[3];
    CExchSeriesSet set{};
    set.m_capacity = nBars;
    for (int k = 0; k < 3; ++k) {
        data[k].resize(static_cast<size_t>(nBars));
        // The series point into these vectors, which are therefore sized first and not resized
        // while requests are being answered.
        set.m_series[k].data = data[k].data();
    }
    CExchFormulaRequest r{};
    r.m_formula = &f;
    r.m_line0 = "MA1";
    r.m_line1 = "MA2";
    r.m_days = nBars;
    r.m_seriesSet = &set;
    const auto t0 = std::chrono::steady_clock::now();
    bool values = false;
    for (const Stock& s : m.stocks) {
        r.m_stock = reinterpret_cast<const StockCode*>(s.info + 4);
        if (rules.AnswerFormula(&r) != 0)
            return 0;
        // The scan for a real value ends with the first one found, so it adds little to the
        // measured time.
        for (int j = 0; j < set.m_series[0].count && !values; ++j)
            values = !IsNoData(data[0][static_cast<size_t>(j)].value);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (auto& d : data)
        for (SeriesValue& v : d)
            v.attachment = nullptr;
    return values && seconds > 0 ? static_cast<double>(m.stocks.size()) * nBars / seconds : 0;
}

// Takes the peak from the VmHWM line of the Linux status file. The text after the six characters
// of the label is read as a number, which skips the blanks before it and ignores the unit behind
// it. Without such a file or line the result is -1.
long PeakKilobytes()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int nStocks = argc > 1 ? std::atoi(argv[1]) : 4000;
    const int nBars = argc > 2 ? std::atoi(argv[2]) : 2500;
    // Text that is no number becomes 0 through atoi and is refused here. The lower limit for bars
    // leaves room for the 20-bar average and a cross after it.
    if (nStocks < 1 || nStocks > 99999 || nBars < 30) {
        std::fprintf(stderr, "usage: trade-bench [STOCKS 1..99999] [BARS >= 30]\n");
        return 1;
    }
    Market market;
    Make(market, nStocks, nBars);
    SetExchHostSeam(ExchHostSeam{&market, &Exists, &Answer});
    SetExchNotifySeam(ExchNotifySeam{nullptr, &NoWindow, &NoSend});
    SetExchServiceSeam(ExchServiceSeam{nullptr, &NoLog, &NoPath});
    // The results are read straight after StartCalc returns, so the calculation has to be finished
    // by then; that is why the inline worker is installed.
    SetExchWorkerSeam(GetInlineExchWorkerSeam());

    CExpression formula;
    formula.SetName("MACROSS");
    // The formula is not compiled here: Answer supplies prepared series whatever its text.
    formula.SetType(1);
    CExchCalcMain e;
    e.SetFormula(&formula);
    CExchTestRange range;
    range.m_singleStock = 0;
    for (Stock& s : market.stocks)
        range.m_stocks.Add(s.info);
    e.SetSettingBlock(&range);
    CExchMoneyRule money;
    money.m_buyLine = "MA1";
    money.m_buyCompare.m_nOperator = 4;  // 上穿
    money.m_buyCompare.m_strValue1.Set(CString("MA2"));
    // All stocks share one calendar, so the first one gives the dates for the whole market.
    ExchStartDate = market.stocks[0].bars.front().date;
    ExchEndDate = market.stocks[0].bars.back().date;
    // Twice the bars exceeds the calendar days they span: 2500 weekdays take about 3500 days.
    money.m_days = nBars * 2;
    e.SetSettingBlock(&money);

    const auto t0 = std::chrono::steady_clock::now();
    const int started = e.StartCalc();
    const double engineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // No parameter is optimised, so exactly one result is expected.
    if (started || e.GetResultCount() != 1) {
        std::fprintf(stderr, "trade-bench: the engine failed\n");
        return 1;
    }
    long engineTrades = 0;
    const CExchResultArray& records = e.FindResult(-1)->m_stocks;
    for (int i = 0; i < records.GetCount(); ++i)
        engineTrades += records.GetAt(i)->GetTradeCount();
    const double engineCash = ExchCash;

    HandResult hand;
    double handSeconds = 1e30;
    // The fastest of three rounds counts, which reduces disturbance from other load. The large
    // starting value is replaced by the first round.
    for (int round = 0; round < 3; ++round) {
        const auto h0 = std::chrono::steady_clock::now();
        // Capital, fee and limits are taken from the engine's own settings, so both sides
        // calculate with the same numbers.
        hand = HandLoop(market, range.m_capital, ExchFeeRate, e.GetBuyLimit(), range.m_maxHeld,
                        static_cast<int>(e.m_closeRule.m_targetBars));
        handSeconds = std::min(handSeconds,
                               std::chrono::duration<double>(std::chrono::steady_clock::now() - h0).count());
    }
    const double bars = static_cast<double>(nStocks) * nBars;
    const double beyond = engineSeconds - market.hostSeconds;
    std::printf("stocks %d bars %d\n", nStocks, nBars);
    std::printf("engine      %.3f s  %.2f Mbars/s (beyond the host's answers: %.3f s, %.2f Mbars/s)\n", engineSeconds,
                bars / engineSeconds / 1e6, beyond, bars / beyond / 1e6);
    const double evaluation = EvaluationRate(market, nBars, "MA1: MA(C,5); MA2: MA(C,20);");
    if (evaluation > 0)
        std::printf("evaluation  %.2f Mbars/s (the formula alone)\n", evaluation / 1e6);
    else
        std::printf("evaluation  not measured: the formula gives no values (MA or C not built yet)\n");
    std::printf("hand loop   %.3f s  %.2f Mbars/s\n", handSeconds, bars / handSeconds / 1e6);
    std::printf("ratio       %.2f (engine beyond the host / hand loop; goal <= 3)\n", beyond / handSeconds);
    // The two sides agree when the trade counts are equal and the cash differs by less than a
    // millionth of the hand loop's cash plus 1e-6: about 1 for a cash of 1000000.
    std::printf("trades      engine %ld  hand %ld   cash engine %.4f  hand %.4f  %s\n", engineTrades, hand.trades,
                engineCash, hand.cash,
                engineTrades == hand.trades && std::fabs(engineCash - hand.cash) < 1e-6 * std::fabs(hand.cash) + 1e-6
                    ? "same"
                    : "DIFFERENT");
    std::printf("peak memory %.1f MB\n", PeakKilobytes() / 1024.0);
    return 0;
}
