// The condition selection "综合选股" (template 175): a condition chosen in a
// formula tree (a formula, a stored combined condition or a data field),
// sent to the host as a calculation request; the host reports progress and
// hits back, and the hits become block files. Mode 0 selects (request
// 0x900), mode 1 sorts by an indicator (0xA00).
#pragma once

#include <windows.h>

#include <cstdint>

#include "formula/Condition.h"
#include "framework/core/Arrays.h"
#include "manager/win/FormulaTabCtrl.h"
#include "screening/SelectionData.h"
#include "screening/win/ConditionControlsWin.h"
#include "shell/base/HostLink.h"
#include "shell/win/KivBaseDialog.h"
#include "shell/win/KivProgressCtrl.h"

class CExpression;

enum : UINT {
    IDD_COND_SEL_STOCK = 175,
    IDC_CS_DESCRIPTION = 1023,
    IDC_CS_UNION_TEXT = 7030,
    IDC_CS_UNION_FRAME = 7028,
    IDC_CS_PROGRESS = 1000,
    IDC_CS_STATUS = 7117,
    IDC_CS_SETTINGS = 1156,
    IDC_CS_TO_BLOCK = 1811,
    IDC_CS_UPDATE = 1813,
    IDC_CS_NEW_UNION = 1396,
    IDC_CS_MODIFY_UNION = 1395,
    IDC_CS_MODIFY_FORMULA = 7025,
    IDC_CS_PARAMS = 7024,
    IDC_CS_NOTES = 1393,
};

// The execute button's two captions: the dialog's run state.
extern const char* const kRunIdleCaption;     // "执行选股&Z"
extern const char* const kRunRunningCaption;  // "中止选股&Z"

class CDlgCondSelStock : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgCondSelStock)
public:
    CDlgCondSelStock(CWnd* pParent, const OpenExpressRequest* pRequest, int nMode);
    ~CDlgCondSelStock() override;

    StockRange m_range;
    CLineCondition m_line;
    CUnionCondition m_union;
    CalcRequest m_request;
    CPtrArray m_hits;        // the host's stock records of the current run's hits
    uint32_t m_hitCount = 0;
    BYTE m_mode;
    CString m_formulaName;

    bool IsRunning() const noexcept { return m_bRunning; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void ReleaseData() override;
    void OnDialogDestroyed() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    CFormulaTree* Tree();
    void SetUpMode();
    void ReadProfile();
    void Run();
    void EnableControls(BOOL bOn);
    void SetRunning(bool bRunning);
    LRESULT OnChosen(WPARAM wParam, LPARAM lParam);
    void ChooseFormula(CExpression* pFormula);
    void ChooseSpecialRoot(int nCode);
    void OnProgress(const SelectionProgress* pProgress);
    void OnRunEnded();
    void OnCommData(const CommDataRecord* pRecord);
    void UpdateQuotes();
    void EditUnion(bool bNew);
    void ShowFormulaHelp(bool bParams);
    void Show(UINT nId, BOOL bShow);
    void Enable(UINT nId, BOOL bEnable);
    CExpression* ChosenFormula();

    CFormulaTabCtrl m_tab;
    CConditionControlSet m_controls;
    CKivProgressCtrl m_progress;
    bool m_bRunning = false;
    bool m_bAborted = false;
    bool m_bClosing = false;
    bool m_bEnabled = true;
    unsigned m_nRunEnds = 0;
    bool m_bUnionRoot = false;  // the tree holds the "组合条件" root
};
