#include "formula/Operators.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "formula/CompileError.h"
#include "formula/Expression.h"

namespace {

// Each rule says how to combine two values that both have one, whether
// single numbers without value answer 0.0 (comparisons and logic) instead of
// no value, and whether a zero divisor leaves the result without value.
struct AddRule {
    static constexpr bool kLogical = false, kDivide = false;
    static double Apply(double a, double b) noexcept { return a + b; }
};
struct SubtractRule {
    static constexpr bool kLogical = false, kDivide = false;
    static double Apply(double a, double b) noexcept { return a - b; }
};
struct MultiplyRule {
    static constexpr bool kLogical = false, kDivide = false;
    static double Apply(double a, double b) noexcept { return a * b; }
};
struct DivideRule {
    static constexpr bool kLogical = false, kDivide = true;
    static double Apply(double a, double b) noexcept { return a / b; }
};
struct PowerRule {
    static constexpr bool kLogical = false, kDivide = false;
    static double Apply(double a, double b) noexcept { return std::pow(a, b); }
};
struct LessRule {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return a < b ? 1.0 : 0.0; }
};
struct GreaterRule {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return a > b ? 1.0 : 0.0; }
};
struct EqualRule {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return a == b ? 1.0 : 0.0; }
};
struct GreaterEqualRule {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return a >= b ? 1.0 : 0.0; }
};
struct LessEqualRule {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return a <= b ? 1.0 : 0.0; }
};
struct NotEqualRule {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return a != b ? 1.0 : 0.0; }
};
struct OrRule {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return (a != 0.0 || b != 0.0) ? 1.0 : 0.0; }
};
struct AndRule {
    static constexpr bool kLogical = true, kDivide = false;
    static double Apply(double a, double b) noexcept { return (a != 0.0 && b != 0.0) ? 1.0 : 0.0; }
};

// The node's result series, n elements without value; null when the node
// has no context to hold it or nothing could be allocated.
SeriesValue* ResultSeries(CalcContext* pContext, int n)
{
    if (!pContext || n <= 0)
        return nullptr;
    pContext->AllocSeries(n, kNoData);
    return pContext->data;
}

template <class R>
double BinaryRoutine(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double* pLeft,
                     double* pRight, CalcContext* pLeftContext, CalcContext* pRightContext)
{
    *pLeft = pFormula->CalcNode(pNode->m_pLeft, pLeftContext);
    *pRight = pFormula->CalcNode(pNode->m_pRight, pRightContext);
    const bool bLeftSeries = HoldsSeries(pLeftContext);
    const bool bRightSeries = HoldsSeries(pRightContext);

    if (!bLeftSeries && !bRightSeries) {
        const double x = ScalarOf(*pLeft, pLeftContext);
        const double y = ScalarOf(*pRight, pRightContext);
        if (IsNoData(x) || IsNoData(y))
            return R::kLogical ? 0.0 : kNoData;
        if (R::kDivide && y == 0.0) {
            ReportRunError(pContext, kErrDivisionByZero);
            return kNoData;
        }
        return R::Apply(x, y);
    }

    const int nLeft = bLeftSeries ? pLeftContext->count : 0;
    const int nRight = bRightSeries ? pRightContext->count : 0;
    SeriesValue* out = ResultSeries(pContext, std::max(nLeft, nRight));
    if (!out)
        return kNoData;

    if (bLeftSeries && bRightSeries) {
        // Past the end of the shorter series the elements have no value.
        const SeriesValue* a = pLeftContext->data;
        const SeriesValue* b = pRightContext->data;
        const int n = std::min(nLeft, nRight);
        for (int i = 0; i < n; ++i) {
            const double x = a[i].value, y = b[i].value;
            if (!IsNoData(x) && !IsNoData(y) && (!R::kDivide || y != 0.0))
                out[i].value = R::Apply(x, y);
        }
    } else if (bLeftSeries) {
        const double s = ScalarOf(*pRight, pRightContext);
        if (IsNoData(s) || (R::kDivide && s == 0.0))
            return kSeries;
        const SeriesValue* a = pLeftContext->data;
        for (int i = 0; i < nLeft; ++i)
            if (!IsNoData(a[i].value))
                out[i].value = R::Apply(a[i].value, s);
    } else {
        const double s = ScalarOf(*pLeft, pLeftContext);
        if (IsNoData(s))
            return kSeries;
        const SeriesValue* b = pRightContext->data;
        for (int i = 0; i < nRight; ++i) {
            const double y = b[i].value;
            if (!IsNoData(y) && (!R::kDivide || y != 0.0))
                out[i].value = R::Apply(s, y);
        }
    }
    return kSeries;
}

// One-operand rules: the operand child, the domain, and the function.
struct NotRule {
    static constexpr bool kRightChild = true;
    static bool InDomain(double) noexcept { return true; }
    static double Apply(double v) noexcept { return v == 0.0 ? 1.0 : 0.0; }
};
#define FORMULA_UNARY_RULE(name, expr)                          \
    struct name {                                               \
        static constexpr bool kRightChild = false;              \
        static bool InDomain(double) noexcept { return true; } \
        static double Apply(double v) noexcept { return expr; } \
    };
FORMULA_UNARY_RULE(AbsRule, std::fabs(v))
FORMULA_UNARY_RULE(SinRule, std::sin(v))
FORMULA_UNARY_RULE(CosRule, std::cos(v))
FORMULA_UNARY_RULE(ExpRule, std::exp(v))
FORMULA_UNARY_RULE(TanRule, std::tan(v))
FORMULA_UNARY_RULE(CotRule, 1.0 / std::tan(v))
FORMULA_UNARY_RULE(ArcSinRule, std::asin(v))
FORMULA_UNARY_RULE(ArcCosRule, std::acos(v))
FORMULA_UNARY_RULE(ArcTanRule, std::atan(v))
#undef FORMULA_UNARY_RULE
struct SqrtRule {
    static constexpr bool kRightChild = false;
    static bool InDomain(double v) noexcept { return !(v < 0.0); }
    static double Apply(double v) noexcept { return std::sqrt(v); }
};
struct LnRule {
    static constexpr bool kRightChild = false;
    static bool InDomain(double v) noexcept { return !(v <= 0.0); }
    static double Apply(double v) noexcept { return std::log(v); }
};

template <class R>
double UnaryRoutine(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double* pLeft, double*,
                    CalcContext* pOperandContext, CalcContext*)
{
    *pLeft = pFormula->CalcNode(R::kRightChild ? pNode->m_pRight : pNode->m_pLeft, pOperandContext);
    if (!HoldsSeries(pOperandContext)) {
        const double v = ScalarOf(*pLeft, pOperandContext);
        if (IsNoData(v))
            return std::is_same_v<R, NotRule> ? 0.0 : kNoData;
        if (!R::InDomain(v)) {
            ReportRunError(pContext, kErrDomain);
            return kNoData;
        }
        return R::Apply(v);
    }
    const int n = pOperandContext->count;
    SeriesValue* out = ResultSeries(pContext, n);
    if (!out)
        return kNoData;
    const SeriesValue* a = pOperandContext->data;
    for (int i = 0; i < n; ++i) {
        const double v = a[i].value;
        if (!IsNoData(v) && R::InDomain(v))
            out[i].value = R::Apply(v);
    }
    return kSeries;
}

}  // namespace

#define FORMULA_DEFINE_OPERATOR(name, routine, rule)                                                        \
    double name(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double* pLeft, double* pRight, \
                CalcContext* pLeftContext, CalcContext* pRightContext)                                       \
    {                                                                                                        \
        return routine<rule>(pNode, pContext, pFormula, pLeft, pRight, pLeftContext, pRightContext);        \
    }

FORMULA_DEFINE_OPERATOR(OpAdd, BinaryRoutine, AddRule)
FORMULA_DEFINE_OPERATOR(OpSubtract, BinaryRoutine, SubtractRule)
FORMULA_DEFINE_OPERATOR(OpMultiply, BinaryRoutine, MultiplyRule)
FORMULA_DEFINE_OPERATOR(OpDivide, BinaryRoutine, DivideRule)
FORMULA_DEFINE_OPERATOR(OpPower, BinaryRoutine, PowerRule)
FORMULA_DEFINE_OPERATOR(OpLess, BinaryRoutine, LessRule)
FORMULA_DEFINE_OPERATOR(OpGreater, BinaryRoutine, GreaterRule)
FORMULA_DEFINE_OPERATOR(OpEqual, BinaryRoutine, EqualRule)
FORMULA_DEFINE_OPERATOR(OpGreaterEqual, BinaryRoutine, GreaterEqualRule)
FORMULA_DEFINE_OPERATOR(OpLessEqual, BinaryRoutine, LessEqualRule)
FORMULA_DEFINE_OPERATOR(OpNotEqual, BinaryRoutine, NotEqualRule)
FORMULA_DEFINE_OPERATOR(OpOr, BinaryRoutine, OrRule)
FORMULA_DEFINE_OPERATOR(OpAnd, BinaryRoutine, AndRule)

FORMULA_DEFINE_OPERATOR(OpNot, UnaryRoutine, NotRule)
FORMULA_DEFINE_OPERATOR(OpAbs, UnaryRoutine, AbsRule)
FORMULA_DEFINE_OPERATOR(OpSin, UnaryRoutine, SinRule)
FORMULA_DEFINE_OPERATOR(OpCos, UnaryRoutine, CosRule)
FORMULA_DEFINE_OPERATOR(OpExp, UnaryRoutine, ExpRule)
FORMULA_DEFINE_OPERATOR(OpSqrt, UnaryRoutine, SqrtRule)
FORMULA_DEFINE_OPERATOR(OpLn, UnaryRoutine, LnRule)
FORMULA_DEFINE_OPERATOR(OpTan, UnaryRoutine, TanRule)
FORMULA_DEFINE_OPERATOR(OpCot, UnaryRoutine, CotRule)
FORMULA_DEFINE_OPERATOR(OpArcSin, UnaryRoutine, ArcSinRule)
FORMULA_DEFINE_OPERATOR(OpArcCos, UnaryRoutine, ArcCosRule)
FORMULA_DEFINE_OPERATOR(OpArcTan, UnaryRoutine, ArcTanRule)

#undef FORMULA_DEFINE_OPERATOR
