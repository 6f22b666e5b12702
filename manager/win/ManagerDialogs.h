// The dialogs that the formula manager and its launcher open, each reached
// through one function declared here (the formula editor is the manager's
// own: DlgFormulaManEditor.cpp). A function answers "none" (null, 0 or
// nothing) when its dialog cannot be made, and the manager then does what
// it does without that dialog. Each group of functions is defined in a
// file of its own (ManagerDialogs<Group>.cpp) or beside its dialog.
//
// Dialogs handed back are CKivBaseDialog objects made with new. Modal ones
// (the "New..." functions) are made without their window: the launcher
// keeps them in the request's slot while their own modal loop (DoModal)
// runs, then deletes them. Modeless ones (the "Create..." functions) come
// back with their window made and hidden; who keeps them is said below.
#pragma once

#include <windows.h>

class CDlgFormulaMan;
class CExpression;
class CKivBaseDialog;
class CString;
class CWnd;
struct OpenExpressRequest;

// --- the usage and parameter dialog (ManagerDialogsParam.cpp) -------------------------------
// One instance for usage texts (show mode 0), one for the parameter panel
// (show mode 2); made once by the manager (their parent) and kept.
CKivBaseDialog* CreateFormulaParamDialog(CDlgFormulaMan* pManager, int nShowMode);
// Points the dialog at the formula and fills its usage texts from the
// formula's notes and name.
void ShowFormulaUsage(CKivBaseDialog* pDialog, CExpression* pFormula);
// A text that is no formula's notes (the dialog then points at no formula).
void ShowUsageTextIn(CKivBaseDialog* pDialog, LPCSTR lpszText, LPCSTR lpszTitle);
// Points the dialog at the formula and builds its parameter panel: from
// the parameter-wizard text when it has one, else from the parameter lines
// when there is more than one, else empty.
void ShowFormulaParams(CKivBaseDialog* pDialog, CExpression* pFormula);

// --- import and export (ManagerDialogsImportExport.cpp) ---------------------------------------
// The buttons "输出", "引入" and "临时引入" (bTemporary).
void RunFormulaExport(CDlgFormulaMan* pManager);
void RunFormulaImport(CDlgFormulaMan* pManager, bool bTemporary);
// Request 0x910: imports the file without showing a dialog; the answer of
// the request (0 when nothing was imported).
INT_PTR ImportFormulaFile(CDlgFormulaMan* pManager, const CString& path);

// --- find (DlgFormulaFind.cpp) ----------------------------------------------------------------
// A new modeless find dialog for the request code (0xFFFF from the
// manager's button), parent pParent or, when null, the host window; it
// shows and deletes itself. Null when its window could not be made.
CKivBaseDialog* OpenFormulaFindDialog(int nCode, CWnd* pParent);
// Ends every running search and waits for the workers (the manager before
// it empties the shared maps). Never waits while the module unloads.
void StopAllFormulaSearches();

// --- screening and alarms (ManagerDialogsScreening.cpp) ---------------------------------------
// Modal: requests 0x7xx and 0x8xx (the request as a whole), 0x900 (mode 0)
// and 0xA00 (mode 1), 0x920, 0x930.
CKivBaseDialog* NewConditionPickDialog(CDlgFormulaMan* pManager, OpenExpressRequest* pRequest);
CKivBaseDialog* NewConditionSelectDialog(CDlgFormulaMan* pManager, OpenExpressRequest* pRequest, int nMode);
CKivBaseDialog* NewIndicatorSelectDialog(CDlgFormulaMan* pManager, OpenExpressRequest* pRequest);
CKivBaseDialog* NewSmartSelectDialog(CDlgFormulaMan* pManager, OpenExpressRequest* pRequest);
// Modeless, parent the manager: block analysis (0xB00; one, kept in the
// slot ppOwnerSlot, which it clears when it goes), linkage analysis (0xC00;
// a new one each time, deleting itself when closed), the alarm manager
// (0xE00 and the add-to-alarm requests; one, kept by the launcher until the
// manager releases its data).
CKivBaseDialog* CreateBlockAnalysisDialog(CDlgFormulaMan* pManager, CKivBaseDialog** ppOwnerSlot);
CKivBaseDialog* CreateLinkageAnalysisDialog(CDlgFormulaMan* pManager);
CKivBaseDialog* CreateAlarmManagerDialog(CDlgFormulaMan* pManager);
// Modal: adding the host's current stock to an alarm.
CKivBaseDialog* NewAddStockToAlarmDialog(CKivBaseDialog* pAlarmManager, HWND hHost);

// --- trading-system test (ManagerDialogsTradeTest.cpp) ----------------------------------------
// Modal: the test sheet (0x950) and the trading-system selection (0x960).
CKivBaseDialog* NewTradeTestSheet(CDlgFormulaMan* pManager);
CKivBaseDialog* NewTradeOptimizeDialog(CDlgFormulaMan* pManager);
