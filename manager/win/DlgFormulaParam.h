// The parameter and usage dialog: one small modeless dialog with three
// views of a formula — its usage notes ("指标用法", an edit), its
// parameter-wizard text ("参数精灵", an edit) and a live parameter panel
// ("参数修改") in which each change is reported to the host, which
// recalculates and redraws the formula. The owner picks the show mode once
// (0 notes, 1 wizard text, 2 panel), creates the window, sets the formula
// pointer before showing it for a formula, and destroys it in the end; the
// user only ever hides it.
#pragma once

#include <windows.h>

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "shell/win/EditEidolon.h"
#include "shell/win/KivBaseDialog.h"
#include "shell/win/KivEdit.h"

class CExprNameMap;
class CExpression;

class CDlgFormulaParam : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgFormulaParam)
public:
    enum { IDD = 239 };
    enum : int { kModeUsage = 0, kModeWizard = 1, kModeParams = 2 };

    CDlgFormulaParam();
    ~CDlgFormulaParam() override;

    // A new dialog of the show mode with its window made (hidden); null when
    // the window could not be made.
    static CDlgFormulaParam* New(CWnd* pParent, int nShowMode);
    // The modeless window from template 239 (hidden).
    BOOL Create(CWnd* pParent);
    BOOL Create(HWND hParent);

    // Caption "<name>指标用法", the notes view with the notes.
    void ShowUsage(LPCSTR lpszNotes, LPCSTR lpszName);
    // Caption "<name>参数精灵", the wizard view with the text.
    void ShowWizard(LPCSTR lpszText, LPCSTR lpszName);
    // Caption "<name>参数修改", the panel built from the wizard text and the
    // parameter map.
    void ShowParamEdit(LPCSTR lpszWizardText, CExprNameMap* pParams, LPCSTR lpszName);
    // The same from prepared lines (borrowed while shown; null gives the
    // panel's empty state).
    void ShowParamLines(CStringArray* pLines, CExprNameMap* pParams, LPCSTR lpszName);
    // The caption, and only the view given visible, laid out.
    void SetView(LPCSTR lpszCaption, int nView);
    // The notes in mode 0, the wizard text in mode 1, empty in mode 2.
    CString GetText() const;
    // Empties the view of the show mode and forgets the formula.
    void Clear();
    // 1 shows (animated), 0 hides.
    void ShowAnimated(int nCmd);

    int m_nShowMode = kModeUsage;
    CExpression* m_pFormula = nullptr;  // not owned

    CKivEdit& UsageEdit() { return m_usageEdit; }
    CKivEdit& WizardEdit() { return m_wizardEdit; }
    CEditEidolon& Panel() { return m_panel; }
    int GetView() const { return m_nView; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void RecalcLayout();
    // Hides the window and forgets the formula, after OK or Cancel.
    void Finish();
    CWnd* ViewWindow(int nView);
    LRESULT OnCompileUpdateData(WPARAM wParam, LPARAM lParam);

    CKivEdit m_usageEdit;
    CKivEdit m_wizardEdit;
    CEditEidolon m_panel;
    int m_nView = kModeUsage;
};
