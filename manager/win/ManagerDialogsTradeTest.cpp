// The trading-test dialogs' entry points (those not in the module yet
// answer none).
#include "manager/win/ManagerDialogs.h"

#include "manager/win/DlgFormulaMan.h"
#include "tradetest/win/SheetExchMain.h"

CKivBaseDialog* NewTradeTestSheet(CDlgFormulaMan* pManager) { return new CSheetExchMain(pManager); }
CKivBaseDialog* NewTradeOptimizeDialog(CDlgFormulaMan*) { return nullptr; }
