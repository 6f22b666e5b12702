/*
 * Evaluates one operator node, with two templates supplying the control flow and a rule type
 * supplying the arithmetic. A routine first offers its whole subtree to EvaluateByBlocks. If that
 * declines, it evaluates its children in their own contexts and combines them, as plain numbers
 * when no operand is a series, otherwise into a new series in the node's context. The operand
 * series are released only after the result has been computed from them.
 */
#include "formula/Operators.h"

#include "formula/CompileError.h"
#include "formula/EvaluatorSeries.h"
#include "formula/Expression.h"

namespace {

namespace rules = series_rules;

// The series of the children have been consumed once the node's own result
// is made: they go (or are recycled) before the parent goes on.
void ReleaseOperands(CalcContext* pLeftContext, CalcContext* pRightContext) noexcept
{
    pLeftContext->ReleaseSeries();
    if (pRightContext)
        pRightContext->ReleaseSeries();
}

template <class R>
double BinaryRoutine(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double* pLeft,
                     double* pRight, CalcContext* pLeftContext, CalcContext* pRightContext)
{
    double dBlocks = kNoData;
    // A refusal comes before any leaf is evaluated, so falling through still evaluates each child
    // once. On success *pLeft, *pRight and the child contexts stay untouched, because the block
    // evaluator uses contexts of its own.
    if (EvaluateByBlocks(pNode, pContext, pFormula, &dBlocks))
        return dBlocks;
    *pLeft = pFormula->CalcNode(pNode->m_pLeft, pLeftContext);
    *pRight = pFormula->CalcNode(pNode->m_pRight, pRightContext);
    const SeriesOperand a = SeriesOperand::Of(*pLeft, pLeftContext);
    const SeriesOperand b = SeriesOperand::Of(*pRight, pRightContext);
    if (!a.IsSeries() && !b.IsSeries()) {
        // Reported only when both operands have values: 5 / 0 is an error, while a missing value
        // divided by 0 just has no value.
        if (R::kDivide && !IsNoData(a.number) && !IsNoData(b.number) && b.number == 0.0)
            ReportRunError(pContext, kErrDivisionByZero);
        return CombineNumbers<R>(a.number, b.number);
    }
    // A series result needs a context to live in; without one the node can only answer no value.
    if (!pContext)
        return kNoData;
    const double d = CombineInto<R>(pContext, a, b);
    ReleaseOperands(pLeftContext, pRightContext);
    return d;
}

// One operand: the right child for the logical not, the left child for the
// others.
template <class R>
double UnaryRoutine(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double* pLeft, double*,
                    CalcContext* pOperandContext, CalcContext*)
{
    double dBlocks = kNoData;
    if (EvaluateByBlocks(pNode, pContext, pFormula, &dBlocks))
        return dBlocks;
    *pLeft = pFormula->CalcNode(R::kNotRule ? pNode->m_pRight : pNode->m_pLeft, pOperandContext);
    const SeriesOperand a = SeriesOperand::Of(*pLeft, pOperandContext);
    if (!a.IsSeries()) {
        const double v = a.number;
        // Tested before the domain, so a missing operand is never reported as a domain error. The
        // logical not turns it into 0.0; the square root, for example, passes on no value.
        if (IsNoData(v))
            return R::kNotRule ? 0.0 : kNoData;
        if (!R::InDomain(v)) {
            ReportRunError(pContext, kErrDomain);
            return kNoData;
        }
        return R::Apply(v);
    }
    if (!pContext)
        return kNoData;
    const double d = MapInto<R>(pContext, a);
    ReleaseOperands(pOperandContext, nullptr);
    return d;
}

}  // namespace

// The templates are local to this file, so each use wraps one instantiation in an ordinary
// function. The parameter list must match FORMULA_OPERATOR in the header; a different one would
// define an overload and leave the declared function without a body.
#define FORMULA_DEFINE_OPERATOR(name, routine, rule)                                                        \
    double name(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double* pLeft, double* pRight, \
                CalcContext* pLeftContext, CalcContext* pRightContext)                                       \
    {                                                                                                        \
        return routine<rule>(pNode, pContext, pFormula, pLeft, pRight, pLeftContext, pRightContext);        \
    }

// Each rule here must stay the one that WithBinaryRule or WithUnaryRule picks for the same
// operator, or a formula's result would depend on whether its subtree ran by blocks.
FORMULA_DEFINE_OPERATOR(OpAdd, BinaryRoutine, rules::Add)
FORMULA_DEFINE_OPERATOR(OpSubtract, BinaryRoutine, rules::Subtract)
FORMULA_DEFINE_OPERATOR(OpMultiply, BinaryRoutine, rules::Multiply)
FORMULA_DEFINE_OPERATOR(OpDivide, BinaryRoutine, rules::Divide)
FORMULA_DEFINE_OPERATOR(OpPower, BinaryRoutine, rules::Power)
FORMULA_DEFINE_OPERATOR(OpLess, BinaryRoutine, rules::Less)
FORMULA_DEFINE_OPERATOR(OpGreater, BinaryRoutine, rules::Greater)
FORMULA_DEFINE_OPERATOR(OpEqual, BinaryRoutine, rules::Equal)
FORMULA_DEFINE_OPERATOR(OpGreaterEqual, BinaryRoutine, rules::GreaterEqual)
FORMULA_DEFINE_OPERATOR(OpLessEqual, BinaryRoutine, rules::LessEqual)
FORMULA_DEFINE_OPERATOR(OpNotEqual, BinaryRoutine, rules::NotEqual)
FORMULA_DEFINE_OPERATOR(OpOr, BinaryRoutine, rules::Or)
FORMULA_DEFINE_OPERATOR(OpAnd, BinaryRoutine, rules::And)

FORMULA_DEFINE_OPERATOR(OpNot, UnaryRoutine, rules::Not)
FORMULA_DEFINE_OPERATOR(OpAbs, UnaryRoutine, rules::Abs)
FORMULA_DEFINE_OPERATOR(OpSin, UnaryRoutine, rules::Sin)
FORMULA_DEFINE_OPERATOR(OpCos, UnaryRoutine, rules::Cos)
FORMULA_DEFINE_OPERATOR(OpExp, UnaryRoutine, rules::Exp)
FORMULA_DEFINE_OPERATOR(OpSqrt, UnaryRoutine, rules::Sqrt)
FORMULA_DEFINE_OPERATOR(OpLn, UnaryRoutine, rules::Ln)
FORMULA_DEFINE_OPERATOR(OpTan, UnaryRoutine, rules::Tan)
FORMULA_DEFINE_OPERATOR(OpCot, UnaryRoutine, rules::Cot)
FORMULA_DEFINE_OPERATOR(OpArcSin, UnaryRoutine, rules::ArcSin)
FORMULA_DEFINE_OPERATOR(OpArcCos, UnaryRoutine, rules::ArcCos)
FORMULA_DEFINE_OPERATOR(OpArcTan, UnaryRoutine, rules::ArcTan)

#undef FORMULA_DEFINE_OPERATOR
