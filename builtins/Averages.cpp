#include "builtins/Averages.h"

#include <algorithm>

namespace {

constexpr double ND = kNoData;

// The series X of EMA and SMA, evaluated after their numbers; false (the
// result set) when it gives no series.
bool RecursiveSource(BuiltinCall& call, const SeriesValue*& rX, int& rCount)
{
    const BuiltinArg& x = call.Evaluate(0);
    if (!x.IsSeries()) {
        call.ReturnNoData();
        return false;
    }
    rX = x.data;
    rCount = x.count;
    return true;
}

// out[i] = Y after Y = next(Y, X[i]) on every element with a value from
// the second one on; the first one only starts Y (as start(X[i])) and stays
// without value, like the elements without value.
template <class Start, class Next>
SeriesValue* Recursive(BuiltinCall& call, const SeriesValue* x, int n, Start start, Next next)
{
    const int f = CountLeadingInvalid(x, n);
    SeriesValue* out = call.BeginOutput(n, f + 1);
    if (!out)
        return call.ReturnNoData();
    if (f >= n)
        return call.ReturnSeries();
    double y = start(x[f].value);
    for (int i = f + 1; i < n; ++i) {
        const double v = x[i].value;
        if (HasData(v)) {
            y = next(y, v);
            out[i].value = y;
        } else {
            out[i].value = ND;
        }
    }
    return call.ReturnSeries();
}

}  // namespace

SeriesValue* BuiltinMa(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    SeriesPeriod a;
    if (!call.SeriesWithPeriod(a))
        return call.Result();
    const SeriesValue* x = a.x;
    const int n = a.n;
    if (a.PerBar()) {
        const int f = CountLeadingInvalid(a.period, n);
        SeriesValue* out = call.BeginOutput(n, f);
        if (!out)
            return call.ReturnNoData();
        for (int i = f; i < n; ++i) {
            const double p = a.period[i].value;
            const int32_t t = TruncateToInt(p);
            const int64_t v = (!HasData(p) || t <= 1) ? 1 : t;
            int valid;
            const double sum = WindowSum(x, i - v + 1, i, valid);
            out[i].value = valid ? sum / static_cast<double>(v) : ND;
        }
        return call.ReturnSeries();
    }
    const NumberWindow window(a.number);
    const int i0 = static_cast<int>(std::min<int64_t>(window.FirstBar(CountLeadingInvalid(x, n)), n));
    SeriesValue* out = call.BeginOutput(n, i0);
    if (!out)
        return call.ReturnNoData();
    if (window.h == 0.0) {
        for (int i = i0; i < n; ++i)
            out[i].value = x[i].value;
        return call.ReturnSeries();
    }
    // Elements without value add nothing, yet the divisor stays P.
    const double period = window.period;
    for (int i = i0; i < n; ++i) {
        int valid;
        const double sum = WindowSum(x, window.Start(i), i, valid);
        out[i].value = valid ? sum / period : ND;
    }
    return call.ReturnSeries();
}

SeriesValue* BuiltinEma(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!call.CheckArgs())
        return call.Result();
    // The length is a number, evaluated in the caller's context; one without
    // value (or a series there) gives no average.
    const double length = call.EvaluateNumber(1);
    const int32_t k = TruncateToInt(length);
    if (!call.RequireSource(true) || !call.HasArgNodes(2) || !HasData(length) || k <= 0)
        return call.ReturnNoData();
    const SeriesValue* x;
    int n;
    if (!RecursiveSource(call, x, n))
        return call.Result();
    const double km1 = static_cast<double>(k) - 1.0;
    const double kp1 = static_cast<double>(k) + 1.0;
    return Recursive(
        call, x, n, [&](double v) { return (km1 * v + 2.0 * v) / kp1; },
        [&](double y, double v) { return (km1 * y + 2.0 * v) / kp1; });
}

SeriesValue* BuiltinSma(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!call.CheckArgs())
        return call.Result();
    const double length = call.EvaluateNumber(1);
    const double weight = call.EvaluateNumber(2);
    const int32_t n = TruncateToInt(length);
    const int32_t m = TruncateToInt(weight);
    if (!call.RequireSource(true) || !call.HasArgNodes(3) || !HasData(length) || !HasData(weight) || n <= 0 || m <= 0 ||
        n < m)
        return call.ReturnNoData();
    const SeriesValue* x;
    int count;
    if (!RecursiveSource(call, x, count))
        return call.Result();
    const double dn = n;
    const double dm = m;
    const double rest = static_cast<double>(n - m);
    return Recursive(
        call, x, count, [&](double v) { return (dm * v + rest * v) / dn; },
        [&](double y, double v) { return (dm * v + rest * y) / dn; });
}

SeriesValue* BuiltinDma(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    SeriesPeriod a;
    if (!call.SeriesWithPeriod(a))
        return call.Result();
    const SeriesValue* x = a.x;
    const int n = a.n;
    SeriesValue* out = call.BeginOutput(n, 0);
    if (!out)
        return call.ReturnNoData();
    // The first element that takes part starts Y at its own value, so it
    // gets X itself.
    bool started = false;
    double y = 0.0;
    for (int i = 0; i < n; ++i) {
        const double v = x[i].value;
        const double w = a.period ? a.period[i].value : a.number;
        if (!HasData(v) || !HasData(w)) {
            out[i].value = ND;
            continue;
        }
        if (!started) {
            y = v;
            started = true;
        }
        y = y * (1.0 - w) + v * w;
        out[i].value = y;
    }
    return call.ReturnSeries();
}
