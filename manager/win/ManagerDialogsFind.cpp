// The find dialog's entry point: not in the module yet.
#include "manager/win/ManagerDialogs.h"

CKivBaseDialog* OpenFormulaFindDialog(int, CWnd*) { return nullptr; }
