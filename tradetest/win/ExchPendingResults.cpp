// The test and optimisation pages and the single-result dialog are not
// part of the module yet: the sheet goes without them. (Removed when they
// are built.)
#include "tradetest/win/ExchPages.h"

CExchPage* NewExchPageTest(CWnd*) { return nullptr; }
CExchOptimizePage* NewExchPageOptimize(CWnd*) { return nullptr; }
CKivBaseDialog* CreateExchResultDialog(CWnd*, CExchCalcMain*) { return nullptr; }
BOOL ShowExchResult(CKivBaseDialog*, int) { return FALSE; }
