// Series helpers for the routines of the evaluator and of the built-ins:
// result series that are recycled between calculations, the view of an
// operand as its child left it, and the element loops of the element-wise
// rules.
//
// A result series that a routine writes element by element (every value,
// no attachment) is taken with AcquireSeries. Such a series is marked
// recyclable in its context; when the context releases it (ReleaseSeries,
// the destructor, AllocSeries of another length), it is kept for the next
// AcquireSeries of the same length instead of being freed, so a calculation
// repeated over the same number of bars allocates nothing. A kept series
// remembers the allocator pair that made it: it is only handed out again
// while that pair is installed, and it is always freed through that pair.
// A context whose series may get attachments (AllocSeries) is never
// recyclable. A few kept series (at most four) stay allocated between
// calculations; they are freed when a formula is destroyed or by
// FlushSeriesPool, so a test that counts the pair's blocks counts after
// its formula has gone.
//
// A rule (series_rules) is a struct with Apply and the flags below; a loop
// over series for a new rule is CombineSeries<Rule> / MapSeries<Rule>, or
// CombineInto / MapInto with the result made in the context.
//
// Typical use in a built-in that combines two arguments element by element:
//
//     CalcContext a(pContext), b(pContext);
//     const SeriesOperand x = SeriesOperand::Of(f->CalcNode(arg0, &a), &a);
//     const SeriesOperand y = SeriesOperand::Of(f->CalcNode(arg1, &b), &b);
//     if (!x.IsSeries() && !y.IsSeries())
//         ...single numbers...
//     return CombineInto<MyRule>(pContext, x, y);   // the series marker, or no-data
#pragma once

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

#include "formula/CalcContext.h"
#include "formula/Evaluator.h"
#include "formula/SeriesValue.h"

// Makes the context's series n elements long for a routine that then writes
// all n elements itself: the values are left unset, every attachment is
// null. The context's previous series is released first. A recycled series
// of n elements made by the current pair is reused, else one is allocated
// with kind 4. Null (and the context without series) for n <= 0 or when
// nothing can be allocated.
SeriesValue* AcquireSeries(CalcContext* pContext, int n);

// Takes a recyclable series out of the context: the pool keeps it, the
// context is left without series. Used by CalcContext::ReleaseSeries; true
// when the context held a recyclable series.
bool RecycleSeries(CalcContext* pContext) noexcept;

// Moves the context's series into (*ppData, *pCount) when it is a
// recyclable series made by the current pair (so it may be handed to the
// host as if allocated there), leaving the context without series. False
// (nothing moved) otherwise.
bool TakeRecyclableSeries(CalcContext* pContext, SeriesValue** ppData, int* pCount) noexcept;

// Frees every kept series through the pair that made it (the calculation
// that follows allocates afresh). Called when the module lets its memory go;
// the kept series are bounded in number, so this is never needed for
// correctness.
void FlushSeriesPool() noexcept;

// The scalar a routine returns for what it left in its context: the series
// marker when it holds a series, else no-data (a routine that meant to make
// a series but ended with none has no value; it never returns the marker
// for an empty context).
inline double SeriesResult(const CalcContext* pContext) noexcept
{
    return HoldsSeries(pContext) ? kSeries : kNoData;
}

// One operand of an element-wise rule as its child left it: a series (its
// elements, their count) or a single number. Whether it is a series is told
// by the context, never by the number: a number equal to the series marker
// is a number.
struct SeriesOperand {
    const SeriesValue* data = nullptr;
    int count = 0;
    double number = kNoData;  // the single number (when no series)

    static SeriesOperand Of(double result, const CalcContext* pChild) noexcept
    {
        SeriesOperand o;
        if (HoldsSeries(pChild)) {
            o.data = pChild->data;
            o.count = pChild->count;
        } else {
            o.number = result;
        }
        return o;
    }
    bool IsSeries() const noexcept { return data != nullptr; }
    // The value at index i: past the end of a series there is none.
    double At(int i) const noexcept { return data ? (i < count ? data[i].value : kNoData) : number; }
};

// --- the element-wise rules -------------------------------------------------------------------
//
// A rule combines two values that both have one (Apply, and Apply2 on two
// pairs at once where the processor has the operation: the same results). kLogical: single numbers
// without value answer 0.0 instead of no value (comparisons and logic).
// kDivide: a zero right operand leaves the element without value.

namespace series_rules {

struct Add {
    static constexpr bool kLogical = false, kDivide = false;
    static double Apply(double a, double b) noexcept { return a + b; }
    static __m128d Apply2(__m128d a, __m128d b) noexcept { return _mm_add_pd(a, b); }
};
struct Subtract {
    static constexpr bool kLogical = false, kDivide = false;
    static double Apply(double a, double b) noexcept { return a - b; }
    static __m128d Apply2(__m128d a, __m128d b) noexcept { return _mm_sub_pd(a, b); }
};
struct Multiply {
    static constexpr bool kLogical = false, kDivide = false;
    static double Apply(double a, double b) noexcept { return a * b; }
    static __m128d Apply2(__m128d a, __m128d b) noexcept { return _mm_mul_pd(a, b); }
};
struct Divide {
    static constexpr bool kLogical = false, kDivide = true;
    static double Apply(double a, double b) noexcept { return a / b; }
    static __m128d Apply2(__m128d a, __m128d b) noexcept { return _mm_div_pd(a, b); }
};
struct Less {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return a < b ? 1.0 : 0.0; }
    static __m128d Apply2(__m128d a, __m128d b) noexcept { return _mm_and_pd(_mm_cmplt_pd(a, b), _mm_set1_pd(1.0)); }
};
struct Greater {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return a > b ? 1.0 : 0.0; }
    static __m128d Apply2(__m128d a, __m128d b) noexcept { return _mm_and_pd(_mm_cmpgt_pd(a, b), _mm_set1_pd(1.0)); }
};
struct Equal {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return a == b ? 1.0 : 0.0; }
    static __m128d Apply2(__m128d a, __m128d b) noexcept { return _mm_and_pd(_mm_cmpeq_pd(a, b), _mm_set1_pd(1.0)); }
};
struct GreaterEqual {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return a >= b ? 1.0 : 0.0; }
    static __m128d Apply2(__m128d a, __m128d b) noexcept { return _mm_and_pd(_mm_cmpge_pd(a, b), _mm_set1_pd(1.0)); }
};
struct LessEqual {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return a <= b ? 1.0 : 0.0; }
    static __m128d Apply2(__m128d a, __m128d b) noexcept { return _mm_and_pd(_mm_cmple_pd(a, b), _mm_set1_pd(1.0)); }
};
struct NotEqual {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return a != b ? 1.0 : 0.0; }
    static __m128d Apply2(__m128d a, __m128d b) noexcept { return _mm_and_pd(_mm_cmpneq_pd(a, b), _mm_set1_pd(1.0)); }
};
struct Or {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return (a != 0.0 || b != 0.0) ? 1.0 : 0.0; }
    static __m128d Apply2(__m128d a, __m128d b) noexcept { return _mm_and_pd(_mm_or_pd(_mm_cmpneq_pd(a, _mm_setzero_pd()), _mm_cmpneq_pd(b, _mm_setzero_pd())), _mm_set1_pd(1.0)); }
};
struct And {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return (a != 0.0 && b != 0.0) ? 1.0 : 0.0; }
    static __m128d Apply2(__m128d a, __m128d b) noexcept { return _mm_and_pd(_mm_and_pd(_mm_cmpneq_pd(a, _mm_setzero_pd()), _mm_cmpneq_pd(b, _mm_setzero_pd())), _mm_set1_pd(1.0)); }
};
struct Power {
    static constexpr bool kLogical = false, kDivide = false;
    static double Apply(double a, double b) noexcept { return std::pow(a, b); }
};

// One-operand rules: the values they are defined for, and the function.
// kNotRule: a single number without value answers 0.0 (logical not).
#define FORMULA_SERIES_MAP_RULE(name, domain, expr)                  \
    struct name {                                                    \
        static constexpr bool kNotRule = false;                      \
        static bool InDomain(double v) noexcept { return domain; }   \
        static double Apply(double v) noexcept { return expr; }      \
    };
FORMULA_SERIES_MAP_RULE(Sin, ((void)v, true), std::sin(v))
FORMULA_SERIES_MAP_RULE(Cos, ((void)v, true), std::cos(v))
FORMULA_SERIES_MAP_RULE(Exp, ((void)v, true), std::exp(v))
FORMULA_SERIES_MAP_RULE(Ln, !(v <= 0.0), std::log(v))
FORMULA_SERIES_MAP_RULE(Tan, ((void)v, true), std::tan(v))
FORMULA_SERIES_MAP_RULE(Cot, ((void)v, true), 1.0 / std::tan(v))
FORMULA_SERIES_MAP_RULE(ArcSin, ((void)v, true), std::asin(v))
FORMULA_SERIES_MAP_RULE(ArcCos, ((void)v, true), std::acos(v))
FORMULA_SERIES_MAP_RULE(ArcTan, ((void)v, true), std::atan(v))
#undef FORMULA_SERIES_MAP_RULE
// With Apply2 and InDomain2 (a mask) on two values at once.
struct Abs {
    static constexpr bool kNotRule = false;
    static bool InDomain(double) noexcept { return true; }
    static double Apply(double v) noexcept { return std::fabs(v); }
    static __m128d InDomain2(__m128d) noexcept { return _mm_castsi128_pd(_mm_set1_epi32(-1)); }
    static __m128d Apply2(__m128d v) noexcept { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
};
struct Sqrt {
    static constexpr bool kNotRule = false;
    static bool InDomain(double v) noexcept { return !(v < 0.0); }
    static double Apply(double v) noexcept { return std::sqrt(v); }
    static __m128d InDomain2(__m128d v) noexcept { return _mm_cmpnlt_pd(v, _mm_setzero_pd()); }
    static __m128d Apply2(__m128d v) noexcept { return _mm_sqrt_pd(v); }
};
struct Not {
    static constexpr bool kNotRule = true;
    static bool InDomain(double) noexcept { return true; }
    static double Apply(double v) noexcept { return v == 0.0 ? 1.0 : 0.0; }
    static __m128d InDomain2(__m128d) noexcept { return _mm_castsi128_pd(_mm_set1_epi32(-1)); }
    static __m128d Apply2(__m128d v) noexcept
    {
        return _mm_and_pd(_mm_cmpeq_pd(v, _mm_setzero_pd()), _mm_set1_pd(1.0));
    }
};

}  // namespace series_rules

// The rule on two single numbers: no-data in gives no-data (0.0 for a
// logical rule); a zero divisor gives no-data (the caller reports it).
template <class Rule>
double CombineNumbers(double x, double y) noexcept
{
    if (IsNoData(x) || IsNoData(y))
        return Rule::kLogical ? 0.0 : kNoData;
    if (Rule::kDivide && y == 0.0)
        return kNoData;
    return Rule::Apply(x, y);
}

// --- element loops ------------------------------------------------------------------------------
//
// Inputs of the loops: the values of a series, a plain array of doubles, or
// one number for every element. kAlwaysValid: the loop does not test the
// input for no-data (a number is tested once, before the loop).

namespace series_loops {

struct SeriesIn {
    const SeriesValue* p;
    static constexpr bool kAlwaysValid = false;
    double operator[](int i) const noexcept { return p[i].value; }
    __m128d Load2(int i) const noexcept { return _mm_loadh_pd(_mm_load_sd(&p[i].value), &p[i + 1].value); }
};
struct ArrayIn {
    const double* p;
    static constexpr bool kAlwaysValid = false;
    double operator[](int i) const noexcept { return p[i]; }
    __m128d Load2(int i) const noexcept { return _mm_loadu_pd(p + i); }
};
struct NumberIn {
    double v;  // has a value (and is no zero divisor)
    static constexpr bool kAlwaysValid = true;
    double operator[](int) const noexcept { return v; }
    __m128d Load2(int) const noexcept { return _mm_set1_pd(v); }
};

// Outputs: the elements of a series (value written, attachment null), or a
// plain array.
struct SeriesOut {
    SeriesValue* p;
    void Set(int i, double v) const noexcept
    {
        p[i].value = v;
        p[i].attachment = nullptr;
    }
    void Set2(int i, __m128d v) const noexcept
    {
        _mm_storel_pd(&p[i].value, v);
        _mm_storeh_pd(&p[i + 1].value, v);
        p[i].attachment = nullptr;
        p[i + 1].attachment = nullptr;
    }
};
struct ArrayOut {
    double* p;
    void Set(int i, double v) const noexcept { p[i] = v; }
    void Set2(int i, __m128d v) const noexcept { _mm_storeu_pd(p + i, v); }
};


// out[i] = rule(a[i], b[i]) where both have a value (and b[i] is no zero
// divisor for a dividing rule), else no-data; one pass, each element
// written once.
template <class Rule, class A, class B, class Out>
inline void Combine(Out out, A a, B b, int n) noexcept
{
    constexpr double ND = kNoData;
    int i = 0;
    if constexpr (requires { Rule::Apply2(_mm_setzero_pd(), _mm_setzero_pd()); }) {
        const __m128d nd = _mm_set1_pd(ND);
        const __m128d all = _mm_castsi128_pd(_mm_set1_epi32(-1));
        for (; i + 2 <= n; i += 2) {
            const __m128d x = a.Load2(i);
            const __m128d y = b.Load2(i);
            __m128d ok = all;
            if constexpr (!A::kAlwaysValid)
                ok = _mm_and_pd(ok, _mm_cmpneq_pd(x, nd));
            if constexpr (!B::kAlwaysValid)
                ok = _mm_and_pd(ok, _mm_cmpneq_pd(y, nd));
            if constexpr (Rule::kDivide && !B::kAlwaysValid)
                ok = _mm_and_pd(ok, _mm_cmpneq_pd(y, _mm_setzero_pd()));
            const __m128d r = Rule::Apply2(x, y);
            out.Set2(i, _mm_or_pd(_mm_and_pd(ok, r), _mm_andnot_pd(ok, nd)));
        }
    }
    for (; i < n; ++i) {
        const double x = a[i];
        const double y = b[i];
        // Tested without branches: the rule is computed either way (no
        // double operation traps) and the tests only choose the result.
        bool ok = true;
        if constexpr (!A::kAlwaysValid)
            ok &= x != ND;
        if constexpr (!B::kAlwaysValid)
            ok &= y != ND;
        if constexpr (Rule::kDivide && !B::kAlwaysValid)
            ok &= y != 0.0;
        const double r = Rule::Apply(x, y);
        out.Set(i, ok ? r : ND);
    }
}

// out[i] = rule(a[i]) where a[i] has a value in the rule's domain, else
// no-data.
template <class Rule, class A, class Out>
inline void Map(Out out, A a, int n) noexcept
{
    constexpr double ND = kNoData;
    int i = 0;
    if constexpr (requires { Rule::Apply2(_mm_setzero_pd()); }) {
        const __m128d nd = _mm_set1_pd(ND);
        for (; i + 2 <= n; i += 2) {
            const __m128d x = a.Load2(i);
            const __m128d ok = _mm_and_pd(_mm_cmpneq_pd(x, nd), Rule::InDomain2(x));
            // Out of the domain the operation may give NaN: it is not kept.
            const __m128d r = Rule::Apply2(_mm_and_pd(ok, x));
            out.Set2(i, _mm_or_pd(_mm_and_pd(ok, r), _mm_andnot_pd(ok, nd)));
        }
    }
    for (; i < n; ++i) {
        const double x = a[i];
        out.Set(i, (x != ND && Rule::InDomain(x)) ? Rule::Apply(x) : ND);
    }
}

template <class Out>
inline void Fill(Out out, int n, double v) noexcept
{
    for (int i = 0; i < n; ++i)
        out.Set(i, v);
}

}  // namespace series_loops

// Writes out[0, n) with the rule applied element by element to a and b (at
// least one of them a series); n is normally the larger series count.
// Elements where either operand has no value (past the end of a shorter
// series too), and for a dividing rule where the divisor is 0, get
// no-data. Which side is the series and whether a number has a value is
// decided once, outside the loop.
template <class Rule>
void CombineSeries(SeriesValue* out, int n, const SeriesOperand& a, const SeriesOperand& b) noexcept
{
    using namespace series_loops;
    const SeriesOut o{out};
    if (a.IsSeries() && b.IsSeries()) {
        const int m = std::min({n, a.count, b.count});
        Combine<Rule>(o, SeriesIn{a.data}, SeriesIn{b.data}, m);
        Fill(SeriesOut{out + m}, n - m, kNoData);
        return;
    }
    const SeriesOperand& s = a.IsSeries() ? a : b;
    const double v = a.IsSeries() ? b.number : a.number;
    const int m = std::min(n, s.count);
    if (IsNoData(v) || (Rule::kDivide && a.IsSeries() && v == 0.0)) {
        Fill(o, n, kNoData);
        return;
    }
    if (a.IsSeries())
        Combine<Rule>(o, SeriesIn{a.data}, NumberIn{v}, m);
    else
        Combine<Rule>(o, NumberIn{v}, SeriesIn{b.data}, m);
    Fill(SeriesOut{out + m}, n - m, kNoData);
}

// Writes out[0, n) with the rule applied to every element of the series a
// that has a value in the rule's domain; the others, and those past a's
// end, get no-data.
template <class Rule>
void MapSeries(SeriesValue* out, int n, const SeriesOperand& a) noexcept
{
    using namespace series_loops;
    const int m = std::min(n, a.count);
    Map<Rule>(SeriesOut{out}, SeriesIn{a.data}, m);
    Fill(SeriesOut{out + m}, n - m, kNoData);
}

// The whole-series case of a two-operand routine: the result series (the
// larger count of the series operands) in the context through
// AcquireSeries. Returns the series marker, or no-data when no series could
// be made.
template <class Rule>
double CombineInto(CalcContext* pContext, const SeriesOperand& a, const SeriesOperand& b)
{
    const int n = std::max(a.IsSeries() ? a.count : 0, b.IsSeries() ? b.count : 0);
    SeriesValue* out = AcquireSeries(pContext, n);
    if (!out)
        return kNoData;
    CombineSeries<Rule>(out, n, a, b);
    return kSeries;
}

// The whole-series case of a one-operand routine (a a series).
template <class Rule>
double MapInto(CalcContext* pContext, const SeriesOperand& a)
{
    SeriesValue* out = AcquireSeries(pContext, a.count);
    if (!out)
        return kNoData;
    MapSeries<Rule>(out, a.count, a);
    return kSeries;
}
