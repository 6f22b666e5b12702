// The trading-test dialogs' entry points: not in the module yet.
#include "manager/win/ManagerDialogs.h"

CKivBaseDialog* NewTradeTestSheet(CDlgFormulaMan*) { return nullptr; }
CKivBaseDialog* NewTradeOptimizeDialog(CDlgFormulaMan*) { return nullptr; }
