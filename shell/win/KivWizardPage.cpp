/*
 * Supplies the neutral answers of a wizard page, so that a derived page overrides only the steps
 * it cares about: leaving, executing and cancelling are allowed, and Back and Next follow the list
 * order.
 */
#include "shell/win/KivWizardPage.h"

IMPLEMENT_DYNAMIC(CKivWizardPage, CKivBaseDialog)

CKivWizardPage::CKivWizardPage(UINT nIDTemplate, CWnd* pParentWnd)
    : CKivBaseDialog(nIDTemplate, pParentWnd),
      m_pSheet(nullptr),
      m_bCreated(0),
      m_bActive(0),
      m_nPageId(static_cast<int>(nIDTemplate))
{
}

CKivWizardPage::~CKivWizardPage() = default;

BOOL CKivWizardPage::OnPageCreated() { return TRUE; }
void CKivWizardPage::OnPageClose() {}
BOOL CKivWizardPage::OnKillActive(int) { return TRUE; }
void CKivWizardPage::OnActivated(CKivWizardPage*, int) {}
void CKivWizardPage::OnSetActive() {}
BOOL CKivWizardPage::QueryCancel() { return TRUE; }
int CKivWizardPage::GetBackPage() { return 0; }
int CKivWizardPage::GetNextPage() { return 0; }
BOOL CKivWizardPage::QueryExecute() { return TRUE; }

BOOL CKivWizardPage::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    // The font outlives the window, so a page whose window is made again keeps the first one.
    if (!m_fontPage.GetSafeHandle()) {
        LOGFONTA lf = {};
        // A negative height asks for the character height, here 16 units, without the internal
        // leading.
        lf.lfHeight = -16;
        lf.lfWeight = FW_BOLD;
        lf.lfCharSet = DEFAULT_CHARSET;
        lstrcpynA(lf.lfFaceName, "MS Sans Serif", LF_FACESIZE);
        m_fontPage.CreateFontIndirect(&lf);
    }
    return TRUE;
}

// Esc inside a page must not close it: the sheet decides about cancelling.
void CKivWizardPage::OnCancel() {}
