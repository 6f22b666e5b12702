#include "builtins/References.h"

#include <algorithm>

namespace {

constexpr double ND = kNoData;
// HHV's starting value; elements equal to it are passed over.
constexpr double kLowest = -2147483648.0;

// The period of bar i of a routine that takes a number or a per-bar period.
inline double PeriodAt(const SeriesPeriod& a, int i) noexcept
{
    return a.period ? a.period[i].value : a.number;
}

// The truncated i - P + 1 for a period P above 0. P is capped at 2^31 (a
// longer period reaches before bar 0 all the same), so the difference
// fits an int and no bar needs a truncation call.
inline int StartBefore(double period, int i) noexcept
{
    const double p = period < 2147483648.0 ? period : 2147483648.0;
    return static_cast<int>(static_cast<double>(i) - p + 1.0);
}

// Start of the window of bar i of HHV and LLV: the bars that exist when the
// period reaches before the first one (or is 0 or less).
inline int ShortenedWindowStart(double period, int i) noexcept
{
    if (!(period > 0.0) || period > i)
        return 0;
    return StartBefore(period, i);
}

// Start of the window of bar i of HHVBARS and LLVBARS; below 0 when the
// bars are not there yet.
inline int FullWindowStart(double period, int i) noexcept
{
    return period > 0.0 ? StartBefore(period, i) : 0;
}

// Bars of a window routine: from the first valid index of the data with a
// number period; every bar with a per-bar period (the bars whose period has
// no value are passed over).
inline int FirstBar(const SeriesPeriod& a)
{
    return a.PerBar() ? 0 : CountLeadingInvalid(a.x, a.n);
}

template <bool kHighest>
SeriesValue* Extreme(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    SeriesPeriod a;
    if (!call.SeriesWithPeriod(a))
        return call.Result();
    const int f = FirstBar(a);
    SeriesValue* out = call.BeginOutput(a.n, f);
    if (!out)
        return call.ReturnNoData();
    const SeriesValue* x = a.x;
    for (int i = f; i < a.n; ++i) {
        const double period = PeriodAt(a, i);
        double best = kHighest ? kLowest : ND;
        if (HasData(period)) {
            for (int m = ShortenedWindowStart(period, i); m <= i; ++m) {
                const double v = x[m].value;
                if (kHighest ? (v != kLowest && v > best) : (HasData(v) && v < best))
                    best = v;
            }
        }
        out[i].value = best != (kHighest ? kLowest : ND) ? best : ND;
    }
    return call.ReturnSeries();
}

template <bool kHighest>
SeriesValue* ExtremeBars(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    SeriesPeriod a;
    if (!call.SeriesWithPeriod(a))
        return call.Result();
    const int f = FirstBar(a);
    SeriesValue* out = call.BeginOutput(a.n, f);
    if (!out)
        return call.ReturnNoData();
    const SeriesValue* x = a.x;
    constexpr double kStart = kHighest ? kLowest : ND;
    for (int i = f; i < a.n; ++i) {
        const double period = PeriodAt(a, i);
        const int j = HasData(period) ? FullWindowStart(period, i) : -1;
        double best = kStart;
        int bars = 0;
        for (int m = j < 0 ? i + 1 : j; m <= i; ++m) {
            const double v = x[m].value;
            if (HasData(v) && (kHighest ? v > best : v < best)) {
                best = v;
                bars = 0;
            } else if (best != kStart) {
                ++bars;
            }
        }
        out[i].value = best != kStart ? bars : ND;
    }
    return call.ReturnSeries();
}

// COUNT and SUM: the true elements of a window, or the sum of its values.
template <bool kCount>
SeriesValue* WindowTotal(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    SeriesPeriod a;
    if (!call.SeriesWithPeriod(a))
        return call.Result();
    const SeriesValue* x = a.x;
    const int n = a.n;
    const NumberWindow window(a.number);
    const int i0 = a.PerBar() ? CountLeadingInvalid(a.period, n)
                              : static_cast<int>(std::min<int64_t>(window.FirstBar(CountLeadingInvalid(x, n)), n));
    SeriesValue* out = call.BeginOutput(n, i0);
    if (!out)
        return call.ReturnNoData();
    for (int i = i0; i < n; ++i) {
        int64_t j;
        if (a.PerBar()) {
            const double p = a.period[i].value;
            const int32_t v = TruncateToInt(p);
            // The current bar and the v bars before it; the whole series
            // up to the bar without a period of at least 1.
            j = (!HasData(p) || v < 1) ? 0 : static_cast<int64_t>(i) - v;
        } else {
            // A period of 1 or less: the running total from the first bar.
            j = window.h == 0.0 ? 0 : window.Start(i);
        }
        if (kCount) {
            int trues = 0;
            for (int m = j < 0 ? i + 1 : static_cast<int>(j); m <= i; ++m)
                trues += HasData(x[m].value) && x[m].value != 0.0;
            out[i].value = trues > 0 ? trues : ND;
        } else {
            int valid;
            const double sum = WindowSum(x, j, i, valid);
            out[i].value = valid > 0 ? sum : ND;
        }
    }
    return call.ReturnSeries();
}

}  // namespace

SeriesValue* BuiltinRef(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    SeriesPeriod a;
    if (!call.SeriesWithPeriod(a))
        return call.Result();
    const SeriesValue* x = a.x;
    const int64_t n = a.n;
    if (a.PerBar()) {
        SeriesValue* out = call.BeginOutput(a.n, 0);
        if (!out)
            return call.ReturnNoData();
        for (int64_t i = 0; i < n; ++i) {
            const double p = a.period[i].value;
            const int64_t src = i - TruncateToInt(p);
            out[i].value = (HasData(p) && src >= 0 && src < n) ? x[src].value : ND;
        }
        return call.ReturnSeries();
    }
    // Element i is x[i - k] on [lo, hi); before and after there is none.
    const int64_t k = TruncateToInt(a.number);
    const int64_t lo = std::clamp<int64_t>(k, 0, n);
    const int64_t hi = std::max(lo, std::min(n, n + k));
    SeriesValue* out = call.BeginOutput(a.n, lo);
    if (!out)
        return call.ReturnNoData();
    for (int64_t i = lo; i < hi; ++i)
        out[i].value = x[i - k].value;
    for (int64_t i = hi; i < n; ++i)
        out[i].value = ND;
    return call.ReturnSeries();
}

SeriesValue* BuiltinBackSet(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    SeriesPeriod a;
    if (!call.SeriesWithPeriod(a))
        return call.Result();
    const SeriesValue* x = a.x;
    SeriesValue* out = call.BeginOutput(a.n, a.n);
    if (!out)
        return call.ReturnNoData();
    // A later bar's marks overwrite the 0 of an earlier bar.
    for (int i = 0; i < a.n; ++i) {
        const double c = x[i].value;
        const double p = PeriodAt(a, i);
        if (!HasData(c) || !HasData(p))
            continue;
        if (c == 0.0) {
            out[i].value = 0.0;
            continue;
        }
        const int64_t j = static_cast<int64_t>(i) - TruncateToInt(p) + 1;
        if (j < 0)
            continue;
        for (int64_t m = j; m <= i; ++m)
            if (HasData(x[m].value))
                out[m].value = 1.0;
    }
    return call.ReturnSeries();
}

SeriesValue* BuiltinBarsCount(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    const SeriesValue* x;
    int n;
    if (!call.SingleSeries(x, n))
        return call.Result();
    const int f = CountLeadingInvalid(x, n);
    SeriesValue* out = call.BeginOutput(n, f);
    if (!out)
        return call.ReturnNoData();
    double valid = 0.0;
    for (int i = f; i < n; ++i) {
        const bool has = HasData(x[i].value);
        valid += has ? 1.0 : 0.0;
        out[i].value = has ? valid : ND;
    }
    return call.ReturnSeries();
}

SeriesValue* BuiltinBarsLast(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    const SeriesValue* x;
    int n;
    if (!call.SingleSeries(x, n))
        return call.Result();
    const int f = CountLeadingInvalid(x, n);
    SeriesValue* out = call.BeginOutput(n, f);
    if (!out)
        return call.ReturnNoData();
    // Bars before the first true one count 0.
    double since = 0.0;
    bool seen = false;
    for (int i = f; i < n; ++i) {
        const double v = x[i].value;
        if (!HasData(v)) {
            out[i].value = ND;
            continue;
        }
        if (v != 0.0) {
            since = 1.0;
            seen = true;
        } else if (seen) {
            since += 1.0;
        }
        out[i].value = since;
    }
    return call.ReturnSeries();
}

SeriesValue* BuiltinBarsSince(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    const SeriesValue* x;
    int n;
    if (!call.SingleSeries(x, n))
        return call.Result();
    int f = 0;
    while (f < n && !(HasData(x[f].value) && x[f].value != 0.0))
        ++f;
    SeriesValue* out = call.BeginOutput(n, f);
    if (!out)
        return call.ReturnNoData();
    double since = -1.0;
    for (int i = f; i < n; ++i) {
        const bool has = HasData(x[i].value);
        since += has ? 1.0 : 0.0;
        out[i].value = has ? since : ND;
    }
    return call.ReturnSeries();
}

SeriesValue* BuiltinCount(BUILTIN_PARAMS)
{
    return WindowTotal<true>(BUILTIN_ARGS);
}

SeriesValue* BuiltinSum(BUILTIN_PARAMS)
{
    return WindowTotal<false>(BUILTIN_ARGS);
}

SeriesValue* BuiltinSumBars(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    SeriesPeriod a;
    if (!call.SeriesWithPeriod(a))
        return call.Result();
    const SeriesValue* x = a.x;
    const int f = a.PerBar() ? 0 : CountLeadingInvalid(x, a.n);
    SeriesValue* out = call.BeginOutput(a.n, f);
    if (!out)
        return call.ReturnNoData();
    for (int i = f; i < a.n; ++i) {
        const double threshold = PeriodAt(a, i);
        double result = ND;
        if (HasData(threshold)) {
            double sum = 0.0;
            int bars = 0;
            for (int m = i; m >= 0; --m) {
                const double v = x[m].value;
                if (HasData(v)) {
                    sum += v;
                    ++bars;
                }
                if (sum >= threshold) {
                    result = bars;
                    break;
                }
            }
        }
        out[i].value = result;
    }
    return call.ReturnSeries();
}

SeriesValue* BuiltinHhv(BUILTIN_PARAMS)
{
    return Extreme<true>(BUILTIN_ARGS);
}

SeriesValue* BuiltinLlv(BUILTIN_PARAMS)
{
    return Extreme<false>(BUILTIN_ARGS);
}

SeriesValue* BuiltinHhvBars(BUILTIN_PARAMS)
{
    return ExtremeBars<true>(BUILTIN_ARGS);
}

SeriesValue* BuiltinLlvBars(BUILTIN_PARAMS)
{
    return ExtremeBars<false>(BUILTIN_ARGS);
}
