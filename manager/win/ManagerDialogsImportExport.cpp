// Import and export entry points: not in the module yet.
#include "manager/win/ManagerDialogs.h"

void RunFormulaExport(CDlgFormulaMan*) {}
void RunFormulaImport(CDlgFormulaMan*, bool) {}
INT_PTR ImportFormulaFile(CDlgFormulaMan*, const CString&) { return 0; }
