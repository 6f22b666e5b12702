/*
 * Makes daily bars by a random walk that depends only on the seed, and turns them into CSV text or
 * into bar records. Prices are whole cents throughout, so the walk involves no floating-point
 * rounding. The two converters only read the bars and can be used in either order.
 */
#include "host/store/SampleBars.h"

#include <algorithm>
#include <cstdio>

namespace {

// xorshift32: a tiny generator whose sequence is fixed by its definition.
class SampleRandom {
public:
    // From a state of 0 the shifts would give 0 for ever, so seed 0 is replaced by a fixed value.
    explicit SampleRandom(uint32_t seed) : m_state(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Uniform enough in [lo, hi].
    int32_t Between(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1)); }

private:
    uint32_t m_state;
};

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// 0 Monday ... 6 Sunday (Sakamoto's method).
int Weekday(int y, int m, int d)
{
    // Month offsets for a year counted from March; January and February are taken with the year
    // before, which puts the leap day at its end.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3)
        y -= 1;
    // For 2024-01-02 the year becomes 2023: 2023 + 505 - 20 + 5 + 0 + 2 = 2515, remainder 2,
    // Tuesday counted from Sunday. The next line turns it into 1, counted from Monday.
    const int sunday0 = (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
    return (sunday0 + 6) % 7;
}

void NextDay(int& y, int& m, int& d)
{
    if (++d > DaysInMonth(y, m)) {
        d = 1;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
}

}  // namespace

std::vector<SampleBar> MakeSampleBars(uint32_t seed, int nDays, int32_t firstDate)
{
    std::vector<SampleBar> bars;
    SampleRandom rnd(seed);
    int y = firstDate / 10000, m = firstDate / 100 % 100, d = firstDate % 100;
    int32_t close = 1000;  // 10.00
    while (static_cast<int>(bars.size()) < nDays) {
        // Weekends draw no numbers, so another first date moves the dates but leaves the prices
        // and volumes as they were.
        if (Weekday(y, m, d) < 5) {
            SampleBar bar;
            bar.date = y * 10000 + m * 100 + d;
            // Opens within 1 % of the close before. The floor of 50 cents keeps the walk from
            // sinking to 0, where percentage moves would have no effect.
            bar.open = std::max(50, close + close * rnd.Between(-10, 10) / 1000);
            // A slow drift around the start price keeps the walk in range.
            const int32_t pull = close > 1500 ? -3 : (close < 600 ? 3 : 0);
            // The pull shifts the draw of -30 to 30 per mille: above 1500 it becomes -33 to 27,
            // below 600 -27 to 33.
            bar.close = std::max(50, bar.open + bar.open * (rnd.Between(-30, 30) + pull) / 1000);
            bar.high = std::max(bar.open, bar.close) + rnd.Between(0, std::max(1, bar.open / 50));
            // The low goes up to 2 % of the open under the lower of open and close, but stays at 1
            // cent or more.
            bar.low = std::max(1, std::min(bar.open, bar.close) - rnd.Between(0, std::max(1, bar.open / 50)));
            bar.volume = 100u * static_cast<uint32_t>(rnd.Between(2000, 60000));
            // Whole yuan at the mean of open and close.
            bar.amount = static_cast<int32_t>(static_cast<int64_t>(bar.volume) * (bar.open + bar.close) / 200);
            bars.push_back(bar);
            close = bar.close;
        }
        NextDay(y, m, d);
    }
    return bars;
}

std::string SampleBarsCsv(const std::vector<SampleBar>& bars)
{
    std::string csv = "date,open,high,low,close,amount,volume\n";
    char line[160];
    auto price = [](int32_t cents, char* out, size_t n) {
        // Built from integers, so the decimal point does not depend on the locale. 1005 gives
        // 10.05, the %02d keeping the zero.
        std::snprintf(out, n, "%d.%02d", static_cast<int>(cents / 100), static_cast<int>(cents % 100));
    };
    for (const SampleBar& b : bars) {
        char o[16], h[16], l[16], c[16];
        price(b.open, o, sizeof o);
        price(b.high, h, sizeof h);
        price(b.low, l, sizeof l);
        price(b.close, c, sizeof c);
        std::snprintf(line, sizeof line, "%d,%s,%s,%s,%s,%d,%u\n", static_cast<int>(b.date), o, h, l, c,
                      static_cast<int>(b.amount), static_cast<unsigned>(b.volume));
        csv += line;
    }
    return csv;
}

std::vector<BarRecord> SampleBarRecords(const std::vector<SampleBar>& bars, int32_t nPriceUnit)
{
    std::vector<BarRecord> records;
    records.reserve(bars.size());
    for (const SampleBar& b : bars) {
        BarRecord r = {};
        r.date = b.date;
        // Cents to price units: 1005 with a unit of 1000 gives 10050. Widened first so the product
        // cannot overflow 32 bits; a unit that is no multiple of 100 may cut off a fraction.
        r.open = static_cast<int32_t>(static_cast<int64_t>(b.open) * nPriceUnit / 100);
        r.high = static_cast<int32_t>(static_cast<int64_t>(b.high) * nPriceUnit / 100);
        r.low = static_cast<int32_t>(static_cast<int64_t>(b.low) * nPriceUnit / 100);
        r.close = static_cast<int32_t>(static_cast<int64_t>(b.close) * nPriceUnit / 100);
        // Amount and volume are no prices and go over unscaled.
        r.amount = b.amount;
        r.volume = b.volume;
        records.push_back(r);
    }
    return records;
}
