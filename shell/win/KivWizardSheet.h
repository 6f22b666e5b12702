// A wizard: a dialog with Back (12323), Next (12324) and Execute (12325)
// buttons and a placeholder control whose rectangle receives the pages. The
// sheet owns its pages, makes each page window the first time it is shown,
// asks the pages before it moves, executes or cancels, and ends its modal
// run with 12325 on Execute.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/core/Lists.h"
#include "shell/win/KivBaseDialog.h"

class CKivWizardPage;

class CKivWizardSheet : public CKivBaseDialog {
    DECLARE_DYNAMIC(CKivWizardSheet)
public:
    explicit CKivWizardSheet(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // Deletes every page object.
    ~CKivWizardSheet() override;

    // Button 12325: the active page must agree to be left, then every page
    // shown so far must agree; then the controls are read and the sheet
    // ends with 12325. FALSE when refused (or no page is active).
    virtual BOOL OnExecute();
    // Buttons 12323 and 12324; nothing while no page is active.
    virtual void OnBack();
    virtual void OnNext();

    // The placeholder control; set before the window initialises.
    void SetPageFrameId(int nId) { m_nFrameId = nId; }
    // Appends a page (the sheet takes it over) under an id.
    void AddPage(CKivWizardPage* pPage, int nPageId);

    void EnableBack(BOOL bEnable);
    void EnableNext(BOOL bEnable);
    void EnableExecute(BOOL bEnable);
    void SetExecuteText(const CString& text);

    CKivWizardPage* GetActivePage() const;
    int GetActiveIndex() const;
    int GetPageCount() const;
    CKivWizardPage* GetPageAt(int nIndex) const;
    CKivWizardPage* FindPage(int nPageId) const;

    // Direction 0 back, 1 next, -1 any other change.
    BOOL SetActivePage(CKivWizardPage* pPage, int nDirection);
    BOOL ActivatePageById(int nPageId);
    // With no pages nothing shows and Back, Next and Execute are off.
    BOOL ShowFirstPage();
    BOOL ShowLastPage();

    CPtrList m_pages;  // CKivWizardPage*, in the order of AddPage
    int m_nFrameId;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    class CPageFlow;
    int IndexOf(const CKivWizardPage* pPage) const;
};
