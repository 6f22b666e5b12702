/*
 * Compiles a fixed set of formula sources against the host's three maps and stores each result in
 * the expression map, where the finder looks it up by name and type. The maps must be set up
 * first, as the sources call functions such as MA and CROSS.
 */
#include "host/HostTradeFormulas.h"

#include "formula/Expression.h"
#include "formula/Values.h"
#include "host/SampleHost.h"

const HostTradeFormula kHostTradeFormulas[] = {
    {"MACROSS", 4, "ENTERLONG: CROSS(MA(C,5),MA(C,20)); EXITLONG: CROSS(MA(C,20),MA(C,5));"},
    {"MATWO", 1, "FAST: MA(C,5); SLOW: MA(C,20);"},
    {"MAONE", 1, "MA(C,5);"},
    {"UPDAY", 2, "C>REF(C,1);"},
    {"REDBAR", 8, "C>O;"},
};
const int kHostTradeFormulaCount = static_cast<int>(sizeof kHostTradeFormulas / sizeof kHostTradeFormulas[0]);

int AddHostTradeFormulas(CSampleHost& host)
{
    int nPlaced = 0;
    for (const HostTradeFormula& f : kHostTradeFormulas) {
        auto* pFormula = new CExpression(&host.ExprMap(), &host.VarMap(), &host.FuncMap());
        pFormula->SetName(f.name);
        pFormula->SetType(f.type);
        // A nonzero result means failure: the formula is deleted here, as no value holds it yet,
        // and is not counted.
        if (pFormula->Compile(f.source) != 0) {
            delete pFormula;
            continue;
        }
        auto* pValue = new CExpValue;
        pValue->SetData(pFormula);
        // The old entry goes first, since SetAt alone would overwrite the pointer and leave the
        // former value undeleted.
        host.ExprMap().RemoveAndDelete(pFormula->GetKey());
        host.ExprMap().SetAt(pFormula->GetKey(), pValue);
        ++nPlaced;
    }
    return nPlaced;
}

CExpression* FindHostTradeFormula(CSampleHost& host, const char* pszName, BYTE nType)
{
    CObject* pObject = nullptr;
    if (!host.ExprMap().LookupFormula(pszName, nType, pObject) || !pObject)
        return nullptr;
    return static_cast<CValue*>(pObject)->GetFormula();
}
