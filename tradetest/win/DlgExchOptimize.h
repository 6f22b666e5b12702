// The trading-system selection "交易优选" (template 7124): every formula of
// the manager's "交易系统" page with a check box, the test stocks (the
// default stock, or a list edited in the test stock list), the ranking
// criterion and the test period; "开始" runs the checked formulas one
// after another (CExchOptimizeCalc) and each row shows its formula's best
// values. Opened modally by the launcher with the manager as parent.
#pragma once

#include <windows.h>

#include "framework/win/ListCtrl.h"
#include "shell/win/KivBaseDialog.h"
#include "tradetest/ExchOptimize.h"

class CDlgFormulaMan;
class CFormulaTreeCore;

// The dialog's own message: the posted start of the next formula (wParam
// the index of the formula that ended, lParam the batch's serial).
constexpr UINT kRunNextFormulaMessage = WM_USER + 0x3A1;

class CDlgExchOptimize : public CKivBaseDialog, private CExchOptimizeView {
    DECLARE_DYNAMIC(CDlgExchOptimize)
public:
    // Without a manager the list shows what m_calc.LoadFormulas was given.
    explicit CDlgExchOptimize(CDlgFormulaMan* pManager);
    ~CDlgExchOptimize() override;

    // The formulas of a tree's node records, in node order (the manager's
    // "交易系统" page when the dialog opens).
    static void CollectFormulas(const CFormulaTreeCore* pTree, CPtrArray& out);

    void SetupList();
    void FillList();
    void CollectChecked();
    void CheckAllRows(BOOL bChecked);
    void EditTestStocks();

    CExchOptimizeCalc m_calc;
    CListCtrl m_list;

protected:
    BOOL OnInitDialog() override;
    // "开始" / "停止".
    void OnOK() override;
    // "退出": the batch is stopped first; a worker that does not stop keeps
    // the dialog open.
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void ShowRow(CExpression* pFormula, int row) override;
    void SetProgress(int percent) override;
    void PostRunNext(int index, int serial) override;
    void Start();
    void Stop();
    void EnableDates();

    CDlgFormulaMan* m_pManager;
};
