// The usage and parameter dialog's entry points: no such dialog in the
// module yet.
#include "manager/win/ManagerDialogs.h"

CKivBaseDialog* CreateFormulaParamDialog(CDlgFormulaMan*, int) { return nullptr; }
void ShowFormulaUsage(CKivBaseDialog*, CExpression*) {}
void ShowFormulaParams(CKivBaseDialog*, CExpression*) {}
