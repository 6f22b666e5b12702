// The screening and alarm dialogs' entry points (those not in the module
// yet answer none).
#include "manager/win/ManagerDialogs.h"

#include "manager/win/DlgFormulaMan.h"
#include "screening/win/DlgAlarmMan.h"
#include "screening/win/DlgCondSelStock.h"
#include "screening/win/DlgSelCondition.h"
#include "screening/win/UnionTreeWin.h"

CKivBaseDialog* NewConditionPickDialog(CDlgFormulaMan* pManager, OpenExpressRequest* pRequest)
{
    if (!pRequest)
        return nullptr;
    InstallUnionConditionLoader();
    return new CDlgSelCondition(pManager, pRequest);
}

CKivBaseDialog* NewConditionSelectDialog(CDlgFormulaMan* pManager, OpenExpressRequest* pRequest, int nMode)
{
    if (!pRequest)
        return nullptr;
    InstallUnionConditionLoader();
    return new CDlgCondSelStock(pManager, pRequest, nMode);
}

CKivBaseDialog* NewIndicatorSelectDialog(CDlgFormulaMan*, OpenExpressRequest*) { return nullptr; }
CKivBaseDialog* NewSmartSelectDialog(CDlgFormulaMan*, OpenExpressRequest*) { return nullptr; }
CKivBaseDialog* CreateBlockAnalysisDialog(CDlgFormulaMan*, CKivBaseDialog**) { return nullptr; }
CKivBaseDialog* CreateLinkageAnalysisDialog(CDlgFormulaMan*) { return nullptr; }
CKivBaseDialog* CreateAlarmManagerDialog(CDlgFormulaMan* pManager) { return MakeAlarmManager(pManager); }
CKivBaseDialog* NewAddStockToAlarmDialog(CKivBaseDialog* pAlarmManager, HWND hHost)
{
    return NewAddStockToAlarm(pAlarmManager, hHost);
}
