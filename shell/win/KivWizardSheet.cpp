/*
 * Runs a wizard by handing each request to the step functions of the wizard namespace, which see
 * the pages only as list indexes through a short-lived CPageFlow. The adapter holds nothing but a
 * reference to the sheet: the created and active flags sit on the page objects, so making a new
 * adapter for each call loses nothing. Page objects live from AddPage until the sheet's
 * destructor, while their windows are made and destroyed in between. The frame id and the pages
 * are needed before OnInitDialog, which shows the first page.
 */
#include "shell/win/KivWizardSheet.h"

#include "shell/ctlcore/WizardFlow.h"
#include "shell/win/KivWizardPage.h"

IMPLEMENT_DYNAMIC(CKivWizardSheet, CKivBaseDialog)

// The sheet's pages as the page steps see them: by list index, with the
// window work done here.
class CKivWizardSheet::CPageFlow : public wizard::WizardPages {
public:
    explicit CPageFlow(CKivWizardSheet& sheet) : m_sheet(sheet) {}

    int PageCount() const override { return m_sheet.GetPageCount(); }
    int PageIdAt(int i) const override { return Page(i)->m_nPageId; }
    bool IsCreated(int i) const override { return Page(i)->m_bCreated != 0; }
    bool IsActive(int i) const override { return Page(i)->m_bActive != 0; }

    BOOL KillActive(int i, int nDirection) override { return Page(i)->OnKillActive(nDirection); }
    int BackTarget(int i) override { return Page(i)->GetBackPage(); }
    int NextTarget(int i) override { return Page(i)->GetNextPage(); }
    BOOL QueryExecute(int i) override { return Page(i)->QueryExecute(); }
    BOOL QueryCancel(int i) override { return Page(i)->QueryCancel(); }

    BOOL CreatePage(int i) override
    {
        // The window is a child of the sheet, made from the template whose number is the page id.
        CKivWizardPage* pPage = Page(i);
        if (!pPage->Create(static_cast<UINT>(pPage->m_nPageId), &m_sheet))
            return FALSE;
        // Set before OnPageCreated runs, so a page that then refuses with FALSE already counts as
        // created: its window does exist.
        pPage->m_bCreated = 1;
        pPage->m_pSheet = &m_sheet;
        return pPage->OnPageCreated();
    }
    void HidePage(int i) override
    {
        CKivWizardPage* pPage = Page(i);
        if (pPage->m_hWnd)
            pPage->ShowWindow(SW_HIDE);
        // Cleared even when there is no window to hide.
        pPage->m_bActive = 0;
    }
    void ShowPage(int i) override
    {
        CKivWizardPage* pPage = Page(i);
        if (!pPage->m_hWnd)
            return;
        RECT rc;
        HWND hFrame = m_sheet.GetDlgItemHandle(m_sheet.m_nFrameId);
        if (hFrame) {
            ::GetWindowRect(hFrame, &rc);
            // MoveWindow expects coordinates relative to the sheet: with the sheet's client corner
            // at screen (200, 100), a frame at screen (210, 140) becomes (10, 40).
            m_sheet.ScreenToClient(&rc);
        } else {
            m_sheet.GetClientRect(&rc);  // no frame: the page fills the sheet
        }
        pPage->MoveWindow(&rc, TRUE);
        pPage->EnableWindow(TRUE);
        pPage->ShowWindow(SW_SHOW);
        pPage->Invalidate();
        // Paints the page at once instead of waiting for the message loop.
        pPage->UpdateWindow();
    }
    void NotifyShown(int i, int nPrevious, int nDirection) override
    {
        CKivWizardPage* pPage = Page(i);
        pPage->OnSetActive();
        // A negative index means that no page was shown before, and the page then receives null.
        pPage->OnActivated(nPrevious >= 0 ? Page(nPrevious) : nullptr, nDirection);
    }
    void MarkActive(int i) override { Page(i)->m_bActive = 1; }
    void ClosePage(int i) override
    {
        CKivWizardPage* pPage = Page(i);
        // The page is told first, while its window and controls can still be read. Clearing both
        // flags afterwards leaves the object ready for CreatePage to make a new window.
        pPage->OnPageClose();
        pPage->DestroyWindow();
        pPage->m_bCreated = 0;
        pPage->m_bActive = 0;
    }
    void EnableButton(UINT nId, BOOL bEnable) override { m_sheet.EnableDlgItem(static_cast<int>(nId), bEnable); }

private:
    // The methods above dereference the result, so i must lie between 0 and PageCount() - 1.
    CKivWizardPage* Page(int i) const { return m_sheet.GetPageAt(i); }
    CKivWizardSheet& m_sheet;
};

CKivWizardSheet::CKivWizardSheet(UINT nIDTemplate, CWnd* pParentWnd)
    : CKivBaseDialog(nIDTemplate, pParentWnd), m_pages(10), m_nFrameId(0)
{
}

CKivWizardSheet::~CKivWizardSheet()
{
    // GetNext moves pos on before the page is deleted, so the loop does not depend on the deleted
    // object.
    for (POSITION pos = m_pages.GetHeadPosition(); pos;)
        delete static_cast<CKivWizardPage*>(m_pages.GetNext(pos));
    m_pages.RemoveAll();
}

void CKivWizardSheet::AddPage(CKivWizardPage* pPage, int nPageId)
{
    if (!pPage)
        return;
    // Replaces the id taken from the constructor's template. Since CreatePage loads the template
    // by this id, nPageId must also be the number of a dialog template: a page constructed with
    // 200 and added under 300 gets its window from template 300.
    pPage->m_nPageId = nPageId;
    m_pages.AddTail(pPage);
}

void CKivWizardSheet::EnableBack(BOOL bEnable) { EnableDlgItem(static_cast<int>(wizard::kIdBack), bEnable); }
void CKivWizardSheet::EnableNext(BOOL bEnable) { EnableDlgItem(static_cast<int>(wizard::kIdNext), bEnable); }
void CKivWizardSheet::EnableExecute(BOOL bEnable) { EnableDlgItem(static_cast<int>(wizard::kIdExecute), bEnable); }

void CKivWizardSheet::SetExecuteText(const CString& text)
{
    if (GetDlgItemHandle(static_cast<int>(wizard::kIdExecute)))
        SetDlgItemText(static_cast<int>(wizard::kIdExecute), text.GetString());
}

int CKivWizardSheet::GetPageCount() const { return static_cast<int>(m_pages.GetCount()); }

CKivWizardPage* CKivWizardSheet::GetPageAt(int nIndex) const
{
    // Search results of -1 may be passed straight in and come back as null, which GetActivePage
    // and FindPage rely on.
    if (nIndex < 0 || nIndex >= GetPageCount())
        return nullptr;
    // Walks the list from its head, so the cost grows with the index.
    return static_cast<CKivWizardPage*>(m_pages.GetAt(m_pages.FindIndex(nIndex)));
}

int CKivWizardSheet::IndexOf(const CKivWizardPage* pPage) const
{
    int i = 0;
    for (POSITION pos = m_pages.GetHeadPosition(); pos; ++i) {
        if (m_pages.GetNext(pos) == pPage)
            return i;
    }
    // Reached for null or for a page that was never added to this sheet.
    return -1;
}

int CKivWizardSheet::GetActiveIndex() const
{
    // The adapter needs a non-const sheet because it also carries the window work; the cast lets a
    // const query use it.
    CPageFlow flow(const_cast<CKivWizardSheet&>(*this));
    return wizard::ActiveIndex(flow);
}

CKivWizardPage* CKivWizardSheet::GetActivePage() const { return GetPageAt(GetActiveIndex()); }

CKivWizardPage* CKivWizardSheet::FindPage(int nPageId) const
{
    CPageFlow flow(const_cast<CKivWizardSheet&>(*this));
    return GetPageAt(wizard::FindIndex(flow, nPageId));
}

BOOL CKivWizardSheet::SetActivePage(CKivWizardPage* pPage, int nDirection)
{
    CPageFlow flow(*this);
    return wizard::SetActivePage(flow, IndexOf(pPage), nDirection);
}

BOOL CKivWizardSheet::ActivatePageById(int nPageId)
{
    CPageFlow flow(*this);
    return wizard::ActivatePageById(flow, nPageId);
}

BOOL CKivWizardSheet::ShowFirstPage()
{
    CPageFlow flow(*this);
    return wizard::ShowFirstPage(flow);
}

BOOL CKivWizardSheet::ShowLastPage()
{
    CPageFlow flow(*this);
    return wizard::ShowLastPage(flow);
}

void CKivWizardSheet::OnBack()
{
    CPageFlow flow(*this);
    wizard::GoBack(flow);
}

void CKivWizardSheet::OnNext()
{
    CPageFlow flow(*this);
    wizard::GoNext(flow);
}

BOOL CKivWizardSheet::OnExecute()
{
    CPageFlow flow(*this);
    // The order matters: the controls are read only after the pages have agreed, and a failed
    // UpdateData keeps the sheet open as well.
    if (!wizard::ApproveExecute(flow) || !UpdateData(TRUE))
        return FALSE;
    EndDialog(static_cast<int>(wizard::kIdExecute));
    return TRUE;
}

BOOL CKivWizardSheet::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    // The page controls join the sheet's keyboard navigation.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    // Comes after the base initialisation, because showing a page looks up the frame control and
    // the buttons.
    ShowFirstPage();
    return TRUE;
}

void CKivWizardSheet::OnCancel()
{
    CPageFlow flow(*this);
    // A refusal simply returns, so the dialog stays open.
    if (wizard::ApproveCancel(flow))
        CKivBaseDialog::OnCancel();
}

void CKivWizardSheet::OnDestroy()
{
    CPageFlow flow(*this);
    // WM_DESTROY reaches the sheet before its child windows are destroyed, so the pages can still
    // be closed here with their windows intact.
    wizard::ClosePages(flow);
    CKivBaseDialog::OnDestroy();
}

BOOL CKivWizardSheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // BN_CLICKED is 0, so a menu command with one of these ids takes the same path as a button.
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case wizard::kIdBack:
            OnBack();
            return TRUE;
        case wizard::kIdNext:
            OnNext();
            return TRUE;
        case wizard::kIdExecute:
            // The result is ignored: the click counts as handled even when a page refused.
            OnExecute();
            return TRUE;
        default:
            break;
        }
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}
