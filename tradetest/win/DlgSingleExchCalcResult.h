// The result dialog of a trading-system test ("评测结果"): five tabs (摘要,
// 详细, 明细, 设定, 提示) over the report edit or the trade list, the
// per-stock list below them when more than one stock was tested (row 0
// all stocks, row k the k-th), and 保存结果. Modeless; the test sheet makes
// it once and keeps it, the optimisation page shows a chosen row in it.
#pragma once

#include <windows.h>

#include "framework/win/ListCtrl.h"
#include "shell/win/KivBaseDialog.h"
#include "shell/win/KivTabCtrl.h"
#include "tradetest/win/ExchResultEdit.h"

class CExchCalcMain;

class CDlgSingleExchCalcResult : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgSingleExchCalcResult)
public:
    // Creates the window at once, hidden.
    explicit CDlgSingleExchCalcResult(CWnd* pParentWnd);

    // Tabs, the lists' columns and the report edit; the engine null means
    // the running engine. -1 without an engine.
    int SetEngine(CExchCalcMain* pEngine, int nResultId);
    // Caption, first tab, per-stock rows and the dialog shown.
    void ShowResult(int nResultId);
    // The selected tab's page of a result (-1 the current one); 1.
    int ShowTab(int nResultId = -1);
    // -1 without an engine.
    int RecalcLayout();
    void FillStockList();
    void OnSaveResult();

    CExchCalcMain* GetEngine() const { return m_pEngine; }
    int GetResultId() const { return m_nResultId; }
    CExchResultEdit& GetReport() { return m_report; }
    CKivTabCtrl& GetTabs() { return m_tabs; }
    CListCtrl& GetTradeList() { return m_tradeList; }
    CListCtrl& GetStockList() { return m_stockList; }

    // The tabs in their order.
    enum : int { kTabSummary = 0, kTabDetail, kTabTrades, kTabSettings, kTabTips, kTabCount };

protected:
    BOOL OnInitDialog() override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnCancel() override;
    void OnOK() override;

private:
    CExchResultEdit m_report;
    CExchCalcMain* m_pEngine;
    int m_nResultId;
    CKivTabCtrl m_tabs;
    CListCtrl m_tradeList;
    CListCtrl m_stockList;
};
