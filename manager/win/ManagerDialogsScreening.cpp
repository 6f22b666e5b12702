// The screening and alarm dialogs' entry points: not in the module yet.
#include "manager/win/ManagerDialogs.h"

#include "manager/win/DlgFormulaMan.h"
#include "screening/win/DlgAlarmMan.h"

CKivBaseDialog* NewConditionPickDialog(CDlgFormulaMan*, OpenExpressRequest*) { return nullptr; }
CKivBaseDialog* NewConditionSelectDialog(CDlgFormulaMan*, OpenExpressRequest*, int) { return nullptr; }
CKivBaseDialog* NewIndicatorSelectDialog(CDlgFormulaMan*, OpenExpressRequest*) { return nullptr; }
CKivBaseDialog* NewSmartSelectDialog(CDlgFormulaMan*, OpenExpressRequest*) { return nullptr; }
CKivBaseDialog* CreateBlockAnalysisDialog(CDlgFormulaMan*, CKivBaseDialog**) { return nullptr; }
CKivBaseDialog* CreateLinkageAnalysisDialog(CDlgFormulaMan*) { return nullptr; }
CKivBaseDialog* CreateAlarmManagerDialog(CDlgFormulaMan* pManager) { return MakeAlarmManager(pManager); }
CKivBaseDialog* NewAddStockToAlarmDialog(CKivBaseDialog* pAlarmManager, HWND hHost)
{
    return NewAddStockToAlarm(pAlarmManager, hHost);
}
