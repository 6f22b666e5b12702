// The first page of the test sheet, "选择方法": the formula under test
// (chosen in a formula tree copied from the manager's technical-indicator,
// trading-system and condition-selection pages, or found with 公式查找),
// its period, exact ex-rights and its parameter values.
#pragma once

#include "framework/win/Controls.h"
#include "manager/win/FormulaTabCtrl.h"
#include "shell/win/EditEidolon.h"
#include "tradetest/ExchSettings.h"
#include "tradetest/win/ExchPage.h"

class CExpression;

class CExchPageMethod : public CExchPage {
    DECLARE_DYNAMIC(CExchPageMethod)
public:
    explicit CExchPageMethod(CWnd* pSheet);
    ~CExchPageMethod() override;

    int SetBlock(CExchSettingBlock* pBlock) override;
    BOOL OnKillActive(int nDirection) override;
    int GetNextPage() override { return 0; }

    // The tree's choice (message 0x468): kind 0x800000 a formula.
    LRESULT OnFormulaChosen(WPARAM nKind, LPARAM lValue);
    CFormulaTree* Tree();

    CEditEidolon m_panel;
    CComboBox m_period;
    CFormulaTabCtrl m_tab;
    CExchHeader m_block;
    CButton m_exact;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void ShowParams(CExpression* pFormula);

    CFont m_font;  // the panel's: a copy of the page's
};
