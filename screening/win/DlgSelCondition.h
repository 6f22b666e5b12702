// The condition pick dialog (template 7003). Request mode: the host asks
// (requests 0x7xx and 0x8xx) for a formula, which the dialog hands over by
// the request's code when the user confirms. Embedded mode: the combined-
// condition editor and panel make or change one line condition with it.
#pragma once

#include <windows.h>

#include "formula/Condition.h"
#include "framework/win/Gdi.h"
#include "manager/win/FormulaTabCtrl.h"
#include "screening/win/ConditionControlsWin.h"
#include "shell/base/HostLink.h"
#include "shell/win/EditEidolon.h"
#include "shell/win/KivBaseDialog.h"

class CExpression;

enum : UINT {
    IDD_SEL_CONDITION = 7003,
    IDC_PICK_PANEL_FRAME = 1093,
    IDC_PICK_PANEL = 1001,
    IDC_PICK_NOTES = 1077,
    IDC_PICK_MODIFY = 1073,
};

// The cancel answer of requests 0x720 and 0x730.
constexpr LPARAM kPickCancelled = -12;

class CDlgSelCondition : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgSelCondition)
public:
    // pRequest null: embedded mode once m_embedded is 1.
    CDlgSelCondition(CWnd* pParent, OpenExpressRequest* pRequest);
    ~CDlgSelCondition() override;

    OpenExpressRequest* m_request;
    CLineCondition m_condition;
    int m_embedded = 0;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    bool IsEmbedded() const noexcept { return m_embedded == 1 || !m_request; }
    CFormulaTree* Tree();
    void FillForRequest();
    void FillEmbedded();
    LRESULT OnChosen(WPARAM wParam, LPARAM lParam);
    void ChooseFormula(CExpression* pFormula);
    void ChooseFieldRoot();
    void LoadPanel(CExpression* pFormula);
    void Answer(CExpression* pFormula);
    void ShowNotes();
    void Show(UINT nId, BOOL bShow);
    CExpression* SelectedFormula();

    CFormulaTabCtrl m_tab;
    CConditionControlSet m_controls;
    CEditEidolon m_panel;
    CFont m_font;
};
