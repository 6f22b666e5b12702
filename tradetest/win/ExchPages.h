// The functions that make the test sheet's pages and its result dialog.
// Each is defined beside its page or dialog; while one is not part of the
// module its function answers null and the sheet goes without it.
#pragma once

#include <windows.h>

class CExchCalcMain;
class CExchOptimizePage;
class CExchPage;
class CKivBaseDialog;
class CWnd;

// The pages, without their windows, parent the sheet (CSheetExchMain).
CExchPage* NewExchPageMethod(CWnd* pSheet);    // 134 "选择方法"
CExchPage* NewExchPageBuy(CWnd* pSheet);       // 135 "买入设置"
CExchPage* NewExchPageClose(CWnd* pSheet);     // 136 "平仓设置"
CExchPage* NewExchPageModel(CWnd* pSheet);     // 137 "市场模型设置"
CExchPage* NewExchPageTest(CWnd* pSheet);      // 138 "测试设置"
CExchOptimizePage* NewExchPageOptimize(CWnd* pSheet);  // 7121 "参数优化"

// The single-result dialog (modeless): its window made and hidden, parent
// pParent, bound to the engine (result 0). The sheet keeps it, centres it
// on itself, and in its destructor destroys its window and deletes it (so
// the dialog must not delete itself). Null when it cannot be made.
CKivBaseDialog* CreateExchResultDialog(CWnd* pParent, CExchCalcMain* pEngine);
// Shows the engine's result of that id in the dialog (and the dialog).
BOOL ShowExchResult(CKivBaseDialog* pDialog, int nResultId);
