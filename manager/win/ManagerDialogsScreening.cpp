// The screening and alarm dialogs' entry points: not in the module yet.
#include "manager/win/ManagerDialogs.h"

CKivBaseDialog* NewConditionPickDialog(CDlgFormulaMan*, OpenExpressRequest*) { return nullptr; }
CKivBaseDialog* NewConditionSelectDialog(CDlgFormulaMan*, OpenExpressRequest*, int) { return nullptr; }
CKivBaseDialog* NewIndicatorSelectDialog(CDlgFormulaMan*, OpenExpressRequest*) { return nullptr; }
CKivBaseDialog* NewSmartSelectDialog(CDlgFormulaMan*, OpenExpressRequest*) { return nullptr; }
CKivBaseDialog* CreateBlockAnalysisDialog(CDlgFormulaMan*, CKivBaseDialog**) { return nullptr; }
CKivBaseDialog* CreateLinkageAnalysisDialog(CDlgFormulaMan*) { return nullptr; }
CKivBaseDialog* CreateAlarmManagerDialog(CDlgFormulaMan*) { return nullptr; }
CKivBaseDialog* NewAddStockToAlarmDialog(CKivBaseDialog*, HWND) { return nullptr; }
