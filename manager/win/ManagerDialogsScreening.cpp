// The screening and alarm dialogs' entry points (those not in the module
// yet answer none).
#include "manager/win/ManagerDialogs.h"

#include "manager/win/DlgFormulaMan.h"
#include "screening/win/DlgAlarmMan.h"
#include "screening/win/DlgBlockAnalysis.h"
#include "screening/win/DlgCondSelStock.h"
#include "screening/win/DlgIndicatorSelStock.h"
#include "screening/win/DlgIntelligentSelStock.h"
#include "screening/win/DlgSelCondition.h"
#include "screening/win/DlgUniteAnalysis.h"
#include "screening/win/UnionTreeWin.h"

CKivBaseDialog* NewConditionPickDialog(CDlgFormulaMan* pManager, OpenExpressRequest* pRequest)
{
    if (!pRequest)
        return nullptr;
    // The loader is installed before the dialog is constructed, so it is already in place when the
    // dialog's own code first needs a condition. A null request has left by then, with nothing
    // installed.
    InstallUnionConditionLoader();
    return new CDlgSelCondition(pManager, pRequest);
}

CKivBaseDialog* NewConditionSelectDialog(CDlgFormulaMan* pManager, OpenExpressRequest* pRequest, int nMode)
{
    if (!pRequest)
        return nullptr;
    // Same order as for the pick dialog: loader first, then the dialog. nMode is passed on
    // unchecked, so the caller answers for its range.
    InstallUnionConditionLoader();
    return new CDlgCondSelStock(pManager, pRequest, nMode);
}

CKivBaseDialog* NewIndicatorSelectDialog(CDlgFormulaMan* pManager, OpenExpressRequest* pRequest)
{
    InstallUnionConditionLoader();
    return new CDlgIndicatorSelStock(pManager, pRequest);
}

CKivBaseDialog* NewSmartSelectDialog(CDlgFormulaMan* pManager, OpenExpressRequest* pRequest)
{
    // Unlike the three functions above, this one installs no condition loader before it makes its
    // dialog.
    return new CDlgIntelligentSelStock(pManager, pRequest);
}

CKivBaseDialog* CreateBlockAnalysisDialog(CDlgFormulaMan* pManager, CKivBaseDialog** ppOwnerSlot)
{
    // The address of the slot is passed on, not its content, so the caller's variable must stay
    // valid as long as the dialog does.
    return MakeBlockAnalysis(pManager, ppOwnerSlot);
}
CKivBaseDialog* CreateLinkageAnalysisDialog(CDlgFormulaMan* pManager) { return MakeLinkageDialog(pManager); }
CKivBaseDialog* CreateAlarmManagerDialog(CDlgFormulaMan* pManager) { return MakeAlarmManager(pManager); }
CKivBaseDialog* NewAddStockToAlarmDialog(CKivBaseDialog* pAlarmManager, HWND hHost)
{
    return NewAddStockToAlarm(pAlarmManager, hHost);
}
