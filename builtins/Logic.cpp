#include "builtins/Logic.h"

#include <algorithm>
#include <cmath>

#include "builtins/DataSource.h"
#include "formula/EvaluatorSeries.h"
#include "formula/NumericUtil.h"

namespace {

constexpr double ND = kNoData;

using series_loops::NumberIn;
using series_loops::SeriesIn;

// Calls fn with argument i as an element input over n elements: its series
// (read as no-data past its end), or its number for every element (taken as
// it is, never tested for a value).
template <class Fn>
void WithInput(BuiltinCall& call, int i, int n, Fn&& fn)
{
    if (const SeriesValue* p = call.SeriesOf(i, n))
        fn(SeriesIn{p});
    else
        fn(NumberIn{call.Evaluate(i).number});
}

// The per-bar answer of IF, MAX, MIN and MOD: after the arguments went
// through their own contexts, each one is evaluated again as the bar's
// number in the caller's context.
template <class Rule>
SeriesValue* PerBar(BuiltinCall& call, int nArgs, Rule rule)
{
    double v[3] = {ND, ND, ND};
    for (int i = 0; i < nArgs; ++i)
        v[i] = call.EvaluateNumber(i);
    return call.ReturnNumber(rule(v));
}

// The checks of IF, ABS, MAX, MIN and MOD: the argument list, some data
// source, every node.
bool CheckElementwise(BuiltinCall& call, int nArgs)
{
    if (!call.CheckArgs())
        return false;
    if (!call.RequireSource(false) || !call.HasArgNodes(nArgs)) {
        call.ReturnNoData();
        return false;
    }
    return true;
}

template <bool kMax>
struct LargerRule {
    static constexpr bool kLogical = false, kDivide = false;
    static double Apply(double x, double y) noexcept { return (kMax ? x > y : x < y) ? x : y; }
};

// MAX and MIN (kMax false).
template <bool kMax>
SeriesValue* Larger(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!CheckElementwise(call, 2))
        return call.Result();
    const BuiltinArg& a = call.Evaluate(0);
    const BuiltinArg& b = call.Evaluate(1);
    auto pick = [](double x, double y) { return (kMax ? x > y : x < y) ? x : y; };
    auto numbers = [&](const double* v) { return (!HasData(v[0]) || !HasData(v[1])) ? ND : pick(v[0], v[1]); };
    if (call.OneBar())
        return PerBar(call, 2, numbers);
    if (!a.IsSeries() && !b.IsSeries()) {
        const double v[2] = {a.number, b.number};
        return call.ReturnNumber(numbers(v));
    }
    using Rule = LargerRule<kMax>;
    const int n = call.LongestSeries();
    SeriesValue* out = call.BeginOutput(n, 0);
    if (!out)
        return call.ReturnNoData();
    WithInput(call, 0, n, [&](auto x) {
        WithInput(call, 1, n, [&](auto y) { series_loops::Combine<Rule>(series_loops::SeriesOut{out}, x, y, n); });
    });
    return call.ReturnSeries();
}

// The remainder of MOD for a pair that takes part, else no-data. The
// operands truncate toward zero; a divisor of -1 always leaves 0 (the
// dividend INT_MIN would trap).
inline double Remainder(double a, double b) noexcept
{
    if (!HasData(a) || !HasData(b) || b == 0.0)
        return ND;
    const int32_t d = TruncateToInt(b);
    if (d == 0)
        return ND;
    if (d == -1)
        return 0.0;
    return TruncateToInt(a) % d;
}

struct ModRule {
    static constexpr bool kLogical = false, kDivide = false;
    static double Apply(double a, double b) noexcept { return Remainder(a, b); }
};

// Element inputs that the MOD rule tests itself.
struct ModSeriesIn {
    const SeriesValue* p;
    static constexpr bool kAlwaysValid = true;
    double operator[](int i) const noexcept { return p[i].value; }
};
struct ModNumberIn {
    double v;
    static constexpr bool kAlwaysValid = true;
    double operator[](int) const noexcept { return v; }
};

// The one-argument series rules of NOT, REVERSE and SGN (series_rules form).
struct Reverse {
    static constexpr bool kNotRule = false;
    static bool InDomain(double) noexcept { return true; }
    static double Apply(double v) noexcept { return -v; }
};
struct Sign {
    static constexpr bool kNotRule = false;
    static bool InDomain(double) noexcept { return true; }
    static double Apply(double v) noexcept { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }
};

template <class Rule>
SeriesValue* MapOne(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    const SeriesValue* x;
    int n;
    if (!call.SingleSeries(x, n))
        return call.Result();
    SeriesValue* out = call.BeginOutput(n, 0);
    if (!out)
        return call.ReturnNoData();
    series_loops::Map<Rule>(series_loops::SeriesOut{out}, SeriesIn{x}, n);
    return call.ReturnSeries();
}

template <class Base>
struct LogRule {
    static constexpr bool kNotRule = false;
    static bool InDomain(double v) noexcept { return v > 0.0; }
    static double Apply(double v) noexcept { return std::log(v) / std::log(Base::kValue); }
};

// LN and LOG: ln(x) / ln(base).
template <class Base>
SeriesValue* Logarithm(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!call.CheckArgs())
        return call.Result();
    if (!call.RequireSource(true) || !call.HasArgNodes(1))
        return call.ReturnNoData();
    using Rule = LogRule<Base>;
    const BuiltinArg& x = call.Evaluate(0);
    if (!x.IsSeries())
        return call.ReturnNumber((HasData(x.number) && Rule::InDomain(x.number)) ? Rule::Apply(x.number) : ND);
    SeriesValue* out = call.BeginOutput(x.count, 0);
    if (!out)
        return call.ReturnNoData();
    series_loops::Map<Rule>(series_loops::SeriesOut{out}, SeriesIn{x.data}, x.count);
    return call.ReturnSeries();
}

// LN's base is 2.71828, not e: LN(x) is ln(x) / 0.9999993273...
struct BaseOfLn {
    static constexpr double kValue = 2.71828;
};
struct BaseOfLog {
    static constexpr double kValue = 10.0;
};

// The bar-shape tests of ISUP, ISDOWN and ISEQUAL on a bar's close and open.
struct ShapeUp {
    static bool Test(double close, double open) noexcept { return close > open; }
};
struct ShapeDown {
    static bool Test(double close, double open) noexcept { return close < open; }
};
struct ShapeEqual {
    static bool Test(double close, double open) noexcept { return close == open; }
};

// No arguments are read: the shape of the bar (per bar) or of every bar,
// from the data source's open and close series.
template <class Shape>
SeriesValue* BarShape(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    const CZRDataSource* pSource = call.Source();
    const int nBars = call.BarCount();
    const SeriesValue* open = pSource ? pSource->GetSeries(kSeriesOpen) : nullptr;
    const SeriesValue* close = pSource ? pSource->GetSeries(kSeriesClose) : nullptr;
    if (nBars < 1 || !open || !close)
        return call.ReturnNoData();
    // The series are read only as far as each one goes.
    const int nRead = std::min({nBars, pSource->GetSeriesCount(kSeriesOpen), pSource->GetSeriesCount(kSeriesClose)});
    auto shape = [&](int i) {
        const double c = close[i].value, o = open[i].value;
        return (HasData(c) && HasData(o)) ? (Shape::Test(c, o) ? 1.0 : 0.0) : ND;
    };
    if (call.OneBar()) {
        const int bar = call.Bar();
        return call.ReturnNumber(bar >= 0 && bar < nRead ? shape(bar) : ND);
    }
    SeriesValue* out = call.BeginOutput(nBars, 0);
    if (!out)
        return call.ReturnNoData();
    for (int i = 0; i < nRead; ++i)
        out[i].value = shape(i);
    for (int i = nRead; i < nBars; ++i)
        out[i].value = ND;
    return call.ReturnSeries();
}

}  // namespace

SeriesValue* BuiltinIf(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!CheckElementwise(call, 3))
        return call.Result();
    const BuiltinArg& c = call.Evaluate(0);
    const BuiltinArg& a = call.Evaluate(1);
    const BuiltinArg& b = call.Evaluate(2);
    auto numbers = [](const double* v) {
        return (!HasData(v[0]) || !HasData(v[1]) || !HasData(v[2])) ? ND : (v[0] != 0.0 ? v[1] : v[2]);
    };
    if (call.OneBar())
        return PerBar(call, 3, numbers);
    if (!c.IsSeries() && !a.IsSeries() && !b.IsSeries()) {
        const double v[3] = {c.number, a.number, b.number};
        return call.ReturnNumber(numbers(v));
    }
    const int n = call.LongestSeries();
    // A number condition without value chooses nothing.
    if (!c.IsSeries() && !HasData(c.number))
        return call.ReturnEmptySeries(n);
    SeriesValue* out = call.BeginOutput(n, 0);
    if (!out)
        return call.ReturnNoData();
    // Every series argument needs a value at the bar; a number A or B is
    // taken as it is.
    WithInput(call, 0, n, [&](auto cond) {
        WithInput(call, 1, n, [&](auto yes) {
            WithInput(call, 2, n, [&](auto no) {
                using C = decltype(cond);
                using A = decltype(yes);
                using B = decltype(no);
                for (int i = 0; i < n; ++i) {
                    const double cv = cond[i], av = yes[i], bv = no[i];
                    const bool ok = (C::kAlwaysValid || HasData(cv)) && (A::kAlwaysValid || HasData(av)) &&
                                    (B::kAlwaysValid || HasData(bv));
                    out[i].value = ok ? (cv != 0.0 ? av : bv) : ND;
                }
            });
        });
    });
    return call.ReturnSeries();
}

SeriesValue* BuiltinIsDown(BUILTIN_PARAMS)
{
    return BarShape<ShapeDown>(BUILTIN_ARGS);
}

SeriesValue* BuiltinIsEqual(BUILTIN_PARAMS)
{
    return BarShape<ShapeEqual>(BUILTIN_ARGS);
}

SeriesValue* BuiltinIsUp(BUILTIN_PARAMS)
{
    return BarShape<ShapeUp>(BUILTIN_ARGS);
}

SeriesValue* BuiltinAbs(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!CheckElementwise(call, 1))
        return call.Result();
    if (call.OneBar()) {
        const double v = call.EvaluateNumber(0);
        return call.ReturnNumber(HasData(v) ? std::fabs(v) : ND);
    }
    const BuiltinArg& x = call.Evaluate(0);
    if (!x.IsSeries())
        return call.ReturnNoData();
    SeriesValue* out = call.BeginOutput(x.count, 0);
    if (!out)
        return call.ReturnNoData();
    series_loops::Map<series_rules::Abs>(series_loops::SeriesOut{out}, SeriesIn{x.data}, x.count);
    return call.ReturnSeries();
}

SeriesValue* BuiltinCross(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!call.CheckArgs())
        return call.Result();
    if (!call.RequireSource(true) || !call.HasArgNodes(2))
        return call.ReturnNoData();
    const BuiltinArg& a = call.Evaluate(0);
    const BuiltinArg& b = call.Evaluate(1);
    const int n = call.LongestSeries();
    if (n < 1)
        return call.ReturnNoData();
    const SeriesValue* pa = call.SeriesOf(0, n);
    const SeriesValue* pb = call.SeriesOf(1, n);
    // The first bar with a bar before it where both lines have values.
    const int s = std::max(pa ? CountLeadingInvalid(pa, n) : 0, pb ? CountLeadingInvalid(pb, n) : 0);
    SeriesValue* out = call.BeginOutput(n, static_cast<int64_t>(s) + 1);
    if (!out)
        return call.ReturnNoData();
    // A number B is crossed when A rises through it; a number A when B
    // falls through it. Touching the other line is no crossing.
    auto cross = [&](auto x, auto y, bool bFall) {
        for (int i = s + 1; i < n; ++i) {
            const double x0 = x[i - 1], x1 = x[i], y0 = y[i - 1], y1 = y[i];
            const bool ok = HasData(x0) && HasData(x1) && HasData(y0) && HasData(y1);
            const bool hit = bFall ? (x0 > y0 && x1 < y1) : (x0 < y0 && x1 > y1);
            out[i].value = ok ? (hit ? 1.0 : 0.0) : ND;
        }
    };
    if (pa && pb)
        cross(SeriesIn{pa}, SeriesIn{pb}, false);
    else if (pa)
        cross(SeriesIn{pa}, NumberIn{b.number}, false);
    else
        cross(SeriesIn{pb}, NumberIn{a.number}, true);
    return call.ReturnSeries();
}

SeriesValue* BuiltinMax(BUILTIN_PARAMS)
{
    return Larger<true>(BUILTIN_ARGS);
}

SeriesValue* BuiltinMin(BUILTIN_PARAMS)
{
    return Larger<false>(BUILTIN_ARGS);
}

SeriesValue* BuiltinMod(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!CheckElementwise(call, 2))
        return call.Result();
    const BuiltinArg& a = call.Evaluate(0);
    const BuiltinArg& b = call.Evaluate(1);
    if (call.OneBar())
        return PerBar(call, 2, [](const double* v) { return Remainder(v[0], v[1]); });
    if (!a.IsSeries() && !b.IsSeries())
        return call.ReturnNumber(Remainder(a.number, b.number));
    const int n = call.LongestSeries();
    SeriesValue* out = call.BeginOutput(n, 0);
    if (!out)
        return call.ReturnNoData();
    const SeriesValue* pa = call.SeriesOf(0, n);
    const SeriesValue* pb = call.SeriesOf(1, n);
    const series_loops::SeriesOut o{out};
    if (pa && pb)
        series_loops::Combine<ModRule>(o, ModSeriesIn{pa}, ModSeriesIn{pb}, n);
    else if (pa)
        series_loops::Combine<ModRule>(o, ModSeriesIn{pa}, ModNumberIn{b.number}, n);
    else
        series_loops::Combine<ModRule>(o, ModNumberIn{a.number}, ModSeriesIn{pb}, n);
    return call.ReturnSeries();
}

SeriesValue* BuiltinNot(BUILTIN_PARAMS)
{
    return MapOne<series_rules::Not>(BUILTIN_ARGS);
}

SeriesValue* BuiltinReverse(BUILTIN_PARAMS)
{
    return MapOne<Reverse>(BUILTIN_ARGS);
}

SeriesValue* BuiltinSgn(BUILTIN_PARAMS)
{
    return MapOne<Sign>(BUILTIN_ARGS);
}

SeriesValue* BuiltinLn(BUILTIN_PARAMS)
{
    return Logarithm<BaseOfLn>(BUILTIN_ARGS);
}

SeriesValue* BuiltinLog(BUILTIN_PARAMS)
{
    return Logarithm<BaseOfLog>(BUILTIN_ARGS);
}

SeriesValue* BuiltinPow(BUILTIN_PARAMS)
{
    BuiltinCall call(BUILTIN_ARGS);
    if (!call.CheckArgs())
        return call.Result();
    // The exponent is a number, evaluated in the caller's context first; one
    // without value (or a series there) gives no power.
    const double exponent = call.EvaluateNumber(1);
    if (!call.RequireSource(true) || !call.HasArgNodes(2) || !HasData(exponent))
        return call.ReturnNoData();
    const int32_t k = TruncateToInt(exponent);
    const BuiltinArg& x = call.Evaluate(0);
    if (!x.IsSeries())
        return call.ReturnNumber(HasData(x.number) ? PowInt(x.number, k) : ND);
    SeriesValue* out = call.BeginOutput(x.count, 0);
    if (!out)
        return call.ReturnNoData();
    const double dk = k;
    for (int i = 0; i < x.count; ++i) {
        const double v = x.data[i].value;
        out[i].value = HasData(v) ? std::pow(v, dk) : ND;
    }
    return call.ReturnSeries();
}
