// The tree evaluator: the operator table that CExpression::CalcNode
// dispatches on, the evaluation of named values, statements, lists,
// definitions and calls, and the helpers the routines share.
//
// Every node evaluates to a double in a CalcContext: a number (the no-data
// marker meaning "no value"), or the series marker with the series left in
// the context's data and count. Whether a child produced a series is told by
// its context, never by the number alone.
//
// Recursion follows the tree; the parser bounds the height of every tree it
// builds (Parser.h), so evaluation depth is bounded too.
#pragma once

#include <cstdint>

#include "formula/CalcContext.h"
#include "formula/ExprNode.h"
#include "formula/SeriesValue.h"
#include "framework/core/Types.h"

class CExpression;
class CExpValue;
class CValue;
struct CalcCache;
struct OutputLine;

// A routine of the operator table: the node, its context, the formula being
// evaluated, the left and right operands' scalar results (both preset to the
// no-data marker), and a fresh child context for each operand (inheriting
// the node context's data source and extra word, not its flags). Returns the
// node's scalar result; a series goes into the node's context.
typedef double (*PFN_OPERATOR)(CExprNode* pNode, CalcContext* pContext, CExpression* pFormula, double* pLeft,
                               double* pRight, CalcContext* pLeftContext, CalcContext* pRightContext);

constexpr double kNoData = static_cast<double>(kNoDataMarker);
constexpr double kSeries = static_cast<double>(kSeriesMarker);

// The 256 routines indexed by node code, filled on first use; codes without
// a routine (96 named values and literals, 255, unknown codes) are null.
void InitOperatorTable() noexcept;
PFN_OPERATOR GetOperatorRoutine(BYTE nCode) noexcept;

// The reporting rule of the routines: run-time errors go to the
// compile-error list only without a context or with kCalcReportErrors (the
// parser's trial evaluation); otherwise they are silent.
bool ShouldReport(const CalcContext* pContext) noexcept;
void ReportRunError(const CalcContext* pContext, int nCode, int nStart = -1, int nEnd = -1,
                    LPCSTR pszToken = nullptr) noexcept;

// Whether a context holds a series (the child produced one).
inline bool HoldsSeries(const CalcContext* pContext) noexcept
{
    return pContext && pContext->data && pContext->count > 0;
}

// The number a built-in's scalar result stands for: a result that claims a
// series the context does not hold has no value. CalcNode applies this to
// the calls and references it evaluates, so the result of CalcNode is
// already a number whenever the context holds no series: one equal to the
// series marker is a number like any other.
inline double ScalarOf(double d, const CalcContext* pContext) noexcept
{
    return (d == kSeries && !HoldsSeries(pContext)) ? kNoData : d;
}

// Whether a result counts as "no value" where a whole number is compared
// with the no-data marker: every double that truncates to 2147483647. No
// integer conversion is made, so no value can trap or wrap.
inline bool TruncatesToNoData(double d) noexcept
{
    return d >= 2147483647.0 && d < 2147483648.0;
}

// A node without table routine: a named value (variable, parameter, shared
// variable) or a string literal, looked up by its text at run time.
double CalcNamedNode(CExpression* pFormula, CExprNode* pNode, CalcContext* pContext);

// Copies the items after the first of a list node (and of the list nodes
// along its left children) into attribute formulas of a drawn line, last
// item first, each put in front of the line's argument map.
void AttachLineAttributes(CExpValue* pLine, CExprNode* pList, CalcContext* pContext);

// The single number left by the last calculation of a variable or line
// whose result was no series; false when its last result was a series or
// had no value, or when it has not been calculated.
bool GetScalarResult(const CValue* pValue, double& rValue);
// Records (bHas) or forgets the single-number result of a formula value's
// calculation; CExpValue::Calc keeps it up to date.
void SetScalarResult(CExpValue* pValue, bool bHas, double d);

// The number of CalcNode calls under way on this thread, and its limit (a
// node deeper than that has no value). An evaluation that skips the calls
// of inner nodes sets the depth its inner calls would have had.
int GetCalcDepth() noexcept;
int GetMaxCalcDepth() noexcept;
void SetCalcDepth(int nDepth) noexcept;

// How many lines this thread has made forget their results before a
// calculation of theirs (a line forgets its own and the later lines'
// results; in-order calculation of all lines forgets each line once).
// For tests and diagnostics.
uint64_t ForgottenLineCount() noexcept;

// Routines of this layer (the arithmetic, comparison, logical and
// mathematical ones are in Operators.h).
double OpConstant(CExprNode*, CalcContext*, CExpression*, double*, double*, CalcContext*, CalcContext*);
double OpStatement(CExprNode*, CalcContext*, CExpression*, double*, double*, CalcContext*, CalcContext*);
double OpList(CExprNode*, CalcContext*, CExpression*, double*, double*, CalcContext*, CalcContext*);
double OpAssign(CExprNode*, CalcContext*, CExpression*, double*, double*, CalcContext*, CalcContext*);
double OpOutput(CExprNode*, CalcContext*, CExpression*, double*, double*, CalcContext*, CalcContext*);
double OpCall(CExprNode*, CalcContext*, CExpression*, double*, double*, CalcContext*, CalcContext*);

// CExpression::CalcRange, also telling whether the result was a single
// number (*pScalar) and which (*pScalarValue).
int CalcRangeOf(CExpression* pFormula, OutputLine** ppLine, int nStart, int nEnd, CalcContext* pCaller,
                CalcCache* pCache, bool* pScalar, double* pScalarValue);

// The formula references and other-stock data references are read and
// evaluated by a layer of their own, which installs its routines here; until
// then their nodes have no routine.
void SetReferenceRoutines(PFN_OPERATOR pfnFormulaRef, PFN_OPERATOR pfnDataRef) noexcept;
