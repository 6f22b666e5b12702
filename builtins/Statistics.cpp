#include "builtins/Statistics.h"

#include <cmath>
#include <cstdint>

namespace {

enum class Statistic { AveDev, DevSq, Std, StdP, Var, VarP };

// Sum and sum of squares of the values with data in data[j, i].
struct WindowSums {
    double sx = 0.0;
    double sxx = 0.0;
};

WindowSums SumWindow(const SeriesValue* data, int64_t j, int64_t i) noexcept
{
    WindowSums s;
    for (int64_t k = j; k <= i; ++k) {
        const double v = data[k].value;
        if (IsNoData(v))
            continue;
        s.sx += v;
        s.sxx += v * v;
    }
    return s;
}

// The value of one window of period nPeriod ending at bar i; false when the
// bar stays without value. Elements without data are left out of the sums,
// while the divisors are the whole period.
bool WindowValue(Statistic kind, const SeriesValue* data, int64_t i, int64_t nPeriod, double& rOut) noexcept
{
    const int64_t j = i - nPeriod + 1;
    const double n = static_cast<double>(nPeriod);
    const WindowSums s = SumWindow(data, j, i);
    switch (kind) {
    case Statistic::AveDev: {
        if (nPeriod < 2 || IsNoData(data[i].value) || s.sx == 0.0)
            return false;
        const double mean = s.sx * (1.0 / n);
        double d = 0.0;
        for (int64_t k = j; k <= i; ++k)
            if (!IsNoData(data[k].value))
                d += std::fabs(data[k].value - mean);
        if (d == 0.0)
            return false;
        rOut = d * (1.0 / n);
        return true;
    }
    case Statistic::DevSq: {
        const double mean = s.sx * (1.0 / n);
        if (mean == 0.0)
            return false;
        double d = 0.0;
        for (int64_t k = j; k <= i; ++k)
            if (!IsNoData(data[k].value))
                d += (data[k].value - mean) * (data[k].value - mean);
        rOut = d;
        return true;
    }
    default:
        break;
    }
    const bool bSample = kind == Statistic::Std || kind == Statistic::Var;
    // A sample of one has no spread: its divisor N * (N - 1) is 0.
    if (bSample && nPeriod < 2)
        return false;
    const double p = n * s.sxx;
    const double q = s.sx * s.sx;
    if (p == 0.0 || q == 0.0)
        return false;
    // Rounding can take N * Sxx a little below Sx * Sx for equal values; a
    // variance is never negative (and its root never NaN).
    const double spread = p > q ? p - q : 0.0;
    const double v = spread / (bSample ? n * (n - 1.0) : n * n);
    rOut = (kind == Statistic::Std || kind == Statistic::StdP) ? std::sqrt(v) : v;
    return true;
}

// The frame of the six window statistics: the period as a number in the
// caller's context first, then the series, then one window per bar.
SeriesValue* WindowStatistic(Statistic kind, BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!call.CheckArgs())
        return call.Result();
    if (!call.HasArgNodes(2))
        return call.ReturnNoData();
    const int64_t nPeriod = TruncateToInt(call.EvaluateNumber(1));
    if (!call.RequireSource(true) || nPeriod <= 0)
        return call.ReturnNoData();
    const BuiltinArg& x = call.Evaluate(0);
    if (!x.IsSeries())
        return call.ReturnNoData();
    SeriesValue* out = call.BeginOutput(x.count, x.count);
    if (!out)
        return call.ReturnNoData();
    // STD starts where the series does; the others at the first whole window.
    const int64_t nLead = kind == Statistic::Std ? CountLeadingInvalid(x.data, x.count) : 0;
    for (int64_t i = nLead + nPeriod - 1; i < x.count; ++i) {
        double d = 0.0;
        if (WindowValue(kind, x.data, i, nPeriod, d))
            out[i].value = d;
    }
    return call.ReturnSeries();
}

// The least-squares line over the elements with data in x[j, i], x being
// the element's index in the series and nCount the window's count; writes
// the slope (bSlope) or the line's value at bar i. False for a window
// without data or one whose indexes give no line.
bool FitLine(const SeriesValue* x, int64_t j, int64_t i, int64_t nCount, bool bSlope, double& rOut) noexcept
{
    double sy = 0.0, sx = 0.0, sxx = 0.0, sxy = 0.0;
    bool bAny = false;
    for (int64_t k = j; k <= i; ++k) {
        const double y = x[k].value;
        if (IsNoData(y))
            continue;
        const double xk = static_cast<double>(k);
        sy += y;
        sx += xk;
        sxx += xk * xk;
        sxy += xk * y;
        bAny = true;
    }
    const double n = static_cast<double>(nCount);
    const double denominator = n * sxx - sx * sx;
    if (!bAny || denominator == 0.0)
        return false;
    const double b = (n * sxy - sx * sy) / denominator;
    const double a = sy / n - b * (sx / n);
    rOut = bSlope ? b : a + b * static_cast<double>(i);
    return true;
}

// FORCAST and SLOPE: a number period or one per bar, in either order. A
// period of 1 or less fits no line: such bars stay without value.
SeriesValue* Regression(bool bSlope, BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    SeriesPeriod args;
    if (!call.SeriesWithPeriod(args))
        return call.Result();
    const int n = args.n;
    SeriesValue* out = call.BeginOutput(n, n);
    if (!out)
        return call.ReturnNoData();
    if (args.PerBar()) {
        for (int i = CountLeadingInvalid(args.period, n); i < n; ++i) {
            const double v = args.period[i].value;
            const int64_t s = IsNoData(v) ? 1 : TruncateToInt(v);
            const int64_t j = static_cast<int64_t>(i) - s + 1;
            double d = 0.0;
            if (s > 1 && j >= 0 && FitLine(args.x, j, i, s, bSlope, d))
                out[i].value = d;
        }
    } else {
        // A fractional period is truncated like a per-bar one, so that the
        // window and the count of the fit agree.
        const int64_t p = TruncateToInt(args.number);
        if (p > 1) {
            for (int64_t i = CountLeadingInvalid(args.x, n) + p - 1; i < n; ++i) {
                double d = 0.0;
                if (FitLine(args.x, i - p + 1, i, p, bSlope, d))
                    out[i].value = d;
            }
        }
    }
    return call.ReturnSeries();
}

}  // namespace

SeriesValue* BuiltinAveDev(BUILTIN_PARAMS) { return WindowStatistic(Statistic::AveDev, BUILTIN_ARGS); }
SeriesValue* BuiltinDevSq(BUILTIN_PARAMS) { return WindowStatistic(Statistic::DevSq, BUILTIN_ARGS); }
SeriesValue* BuiltinStd(BUILTIN_PARAMS) { return WindowStatistic(Statistic::Std, BUILTIN_ARGS); }
SeriesValue* BuiltinStdP(BUILTIN_PARAMS) { return WindowStatistic(Statistic::StdP, BUILTIN_ARGS); }
SeriesValue* BuiltinVar(BUILTIN_PARAMS) { return WindowStatistic(Statistic::Var, BUILTIN_ARGS); }
SeriesValue* BuiltinVarP(BUILTIN_PARAMS) { return WindowStatistic(Statistic::VarP, BUILTIN_ARGS); }
SeriesValue* BuiltinForcast(BUILTIN_PARAMS) { return Regression(false, BUILTIN_ARGS); }
SeriesValue* BuiltinSlope(BUILTIN_PARAMS) { return Regression(true, BUILTIN_ARGS); }
