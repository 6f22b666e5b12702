// The arithmetic, comparison, logical and mathematical routines of the
// operator table.
//
// Each evaluates its child or children in the child contexts it is given and
// combines the results, as two single numbers or element by element over
// series. An operand without value gives a result without value, except that
// comparisons and logical operators on single numbers answer 0.0. A series
// result is a new array in the node's context, preset to the no-data marker;
// its elements carry no attachment. Comparisons are exact.
//
// Only doubles are computed here: no integer arithmetic, so nothing traps.
#pragma once

#include "formula/Evaluator.h"

#define FORMULA_OPERATOR(name)                                                                          \
    double name(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double* pLeft, double* pRight, \
                CalcContext* pLeftContext, CalcContext* pRightContext)

// Two operands: left and right child.
FORMULA_OPERATOR(OpAdd);
FORMULA_OPERATOR(OpSubtract);
FORMULA_OPERATOR(OpMultiply);
// Single numbers: a zero divisor reports -1001 and gives no value. Series:
// an element divided by zero has no value, and nothing is reported.
FORMULA_OPERATOR(OpDivide);
FORMULA_OPERATOR(OpPower);
FORMULA_OPERATOR(OpLess);
FORMULA_OPERATOR(OpGreater);
FORMULA_OPERATOR(OpEqual);
FORMULA_OPERATOR(OpGreaterEqual);
FORMULA_OPERATOR(OpLessEqual);
FORMULA_OPERATOR(OpNotEqual);
FORMULA_OPERATOR(OpOr);
FORMULA_OPERATOR(OpAnd);

// One operand: the right child for OpNot, the left child for the others; the
// operand's scalar goes to *pLeft and its series to the left child context.
FORMULA_OPERATOR(OpNot);
FORMULA_OPERATOR(OpAbs);
FORMULA_OPERATOR(OpSin);
FORMULA_OPERATOR(OpCos);
FORMULA_OPERATOR(OpExp);
// Single numbers out of the domain (v < 0, v <= 0) report -1004 and give no
// value; series elements out of the domain have no value, unreported.
FORMULA_OPERATOR(OpSqrt);
FORMULA_OPERATOR(OpLn);
FORMULA_OPERATOR(OpTan);
FORMULA_OPERATOR(OpCot);
FORMULA_OPERATOR(OpArcSin);
FORMULA_OPERATOR(OpArcCos);
FORMULA_OPERATOR(OpArcTan);

#undef FORMULA_OPERATOR

// A subtree of these routines over series is evaluated a block of elements
// at a time through the whole subtree (OperatorBlocks.cpp), with the same
// results as node by node. Errors of single numbers are only reported node
// by node, so a context that reports errors never takes this way, nor does
// a subtree too large for it. True (and *pResult set) when the node's
// subtree was evaluated so.
bool EvaluateByBlocks(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double* pResult);
