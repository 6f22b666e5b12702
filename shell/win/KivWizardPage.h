// One page of a wizard sheet: a child dialog that the sheet creates the
// first time it is shown, inside the sheet's page frame. The page answers
// whether it may be left, which page Back and Next go to, and whether the
// sheet may execute or cancel; Esc inside a page does nothing.
#pragma once

#include <windows.h>

#include "framework/win/Gdi.h"
#include "shell/win/KivBaseDialog.h"

class CKivWizardPage : public CKivBaseDialog {
    DECLARE_DYNAMIC(CKivWizardPage)
public:
    explicit CKivWizardPage(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CKivWizardPage() override;

    // Once, right after the page window was made; FALSE aborts the showing.
    virtual BOOL OnPageCreated();
    // Before the sheet destroys the page window.
    virtual void OnPageClose();
    // The page is about to be left (0 back, 1 next, -1 any other change);
    // FALSE keeps it.
    virtual BOOL OnKillActive(int nDirection);
    // After the page was shown, with the page shown before (or null).
    virtual void OnActivated(CKivWizardPage* pPrevious, int nDirection);
    // The page has become visible, before OnActivated.
    virtual void OnSetActive();
    virtual BOOL QueryCancel();
    // -1 stay, 0 the neighbour in list order, else the id of the target page.
    virtual int GetBackPage();
    virtual int GetNextPage();
    virtual BOOL QueryExecute();

    CFont m_fontPage;  // bold title font, made by OnInitDialog
    CWnd* m_pSheet;    // the sheet that made the page window
    int m_bCreated;
    int m_bActive;
    int m_nPageId;     // the template the window is made from

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
};
