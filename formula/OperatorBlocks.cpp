#include "formula/Operators.h"

bool CanEvaluateByBlocks(const CExprNode*, const CalcContext*) noexcept
{
    return false;
}

double EvaluateByBlocks(CExprNode*, CalcContext*, CExpression*)
{
    return kNoData;
}
