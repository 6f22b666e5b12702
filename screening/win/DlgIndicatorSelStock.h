// The indicator selection "指标选股" (template 7081, modal, request 0x920):
// a formula chosen in a formula tree with a condition on one of its output
// lines, or a combined condition built in the embedded combined-condition
// panel, sent to the host as a calculation request (30024); the host runs
// it inside the call, reports the counts back and may put the hits into a
// block. The dialog ends after each run.
#pragma once

#include <windows.h>

#include "formula/Condition.h"
#include "manager/win/FormulaTabCtrl.h"
#include "screening/SelectionData.h"
#include "screening/win/ConditionControlsWin.h"
#include "screening/win/DlgUnionList.h"
#include "shell/base/HostLink.h"
#include "shell/win/KivBaseDialog.h"

class CExpression;

// "Compile Data" codes the host sends to the indicator selection.
enum : int32_t {
    kIndicatorBlockName = 2,  // lParam: a pointer to the block name's text; runs again
    kIndicatorGetRange = 3,   // answer: the stock range
    kIndicatorRunEnded = 4,
    kIndicatorProgress = 5,   // lParam: the progress record (selected count at 16, stock count at 24)
    kIndicatorStockCount = 6, // lParam: the stock count
};

extern const char* const kIndicatorRunCaption;   // "执行"
extern const char* const kIndicatorStopCaption;  // "终止"

class CDlgIndicatorSelStock : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgIndicatorSelStock)
public:
    CDlgIndicatorSelStock(CWnd* pParent, const OpenExpressRequest* pRequest);
    ~CDlgIndicatorSelStock() override;

    StockRange m_range;
    CLineCondition m_line;
    CUnionCondition m_union;
    CalcRequest m_request;
    int m_nExactExRights = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void ReleaseData() override;
    void OnDialogDestroyed() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    CFormulaTree* Tree();
    void FillFormulaTree();
    void RunSelection();
    void OnRange();
    void ShowRangeText();
    void OnOperatorChanged();
    LRESULT OnTreeNotice(WPARAM wParam, LPARAM lParam);
    void ChooseFormula(CExpression* pFormula);
    void TakeControlsForPanel();
    void Show(UINT nId, BOOL bShow);

    CFormulaTabCtrl m_tab;
    CConditionControlSet m_controls;
    CDlgUnionList m_panel;
};
