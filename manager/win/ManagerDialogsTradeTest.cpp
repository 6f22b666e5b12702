// The trading-test dialogs' entry points.
#include "manager/win/ManagerDialogs.h"

#include "manager/win/DlgFormulaMan.h"
#include "tradetest/win/DlgExchOptimize.h"
#include "tradetest/win/SheetExchMain.h"

// Both constructors take the manager alone: unlike the condition dialogs, neither of these two is
// given the launcher's request.
CKivBaseDialog* NewTradeTestSheet(CDlgFormulaMan* pManager) { return new CSheetExchMain(pManager); }
CKivBaseDialog* NewTradeOptimizeDialog(CDlgFormulaMan* pManager) { return new CDlgExchOptimize(pManager); }
