// A formula value made for a test (not in any map).
#pragma once

#include "formula/Expression.h"
#include "formula/Values.h"

// Fills a new CExpression from the arguments and attaches it to a new CExpValue through SetData;
// the caller gets the value. Only name and type must be given, and flags default to 16.
inline CExpValue* MakeTestFormulaValue(LPCSTR name, BYTE type, LPCSTR description = "", DWORD flags = 16,
                                       LPCSTR password = "", LPCSTR source = "X: CLOSE;")
{
    auto* pValue = new CExpValue;
    auto* pFormula = new CExpression(nullptr, nullptr, nullptr);
    pFormula->SetName(name);
    pFormula->SetType(type);
    pFormula->SetDescription(description);
    pFormula->SetFlags(flags);
    pFormula->SetPassword(password);
    pFormula->SetSourceText(source);
    pValue->SetData(pFormula);
    return pValue;
}
