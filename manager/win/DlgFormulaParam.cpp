/*
 * Keeps three child windows in one dialog and shows one at a time, sized to the space above the
 * buttons. New stores the show mode and creates the window, and OnInitDialog builds the views from
 * it. The Show methods then set the caption and view and fill in the text. The show mode decides
 * what reading, clearing and OK act on, while the current view decides only what is visible and
 * laid out. Closing drops the formula pointer, so it has to be set again before the next showing.
 */
#include "manager/win/DlgFormulaParam.h"

#include "formula/Expression.h"
#include "formula/SystemSeam.h"
#include "framework/win/DataExchange.h"
#include "framework/win/Gdi.h"
#include "manager/win/DlgFormulaMan.h"
#include "resources/EditorPaneIds.h"
#include "shell/base/HostLink.h"

IMPLEMENT_DYNAMIC(CDlgFormulaParam, CKivBaseDialog)

CDlgFormulaParam::CDlgFormulaParam() : CKivBaseDialog(IDD, nullptr) {}

CDlgFormulaParam::~CDlgFormulaParam()
{
    // Done here because the member controls still exist; they are destroyed before the base
    // destructor runs.
    if (m_hWnd)
        DestroyWindow();
}

CDlgFormulaParam* CDlgFormulaParam::New(CWnd* pParent, int nShowMode)
{
    auto* pDialog = new CDlgFormulaParam;
    // Must come before Create, since OnInitDialog reads the mode while Create is still running.
    pDialog->m_nShowMode = nShowMode;
    if (!pDialog->Create(pParent)) {
        delete pDialog;
        return nullptr;
    }
    return pDialog;
}

BOOL CDlgFormulaParam::Create(CWnd* pParent)
{
    return Create(AfxGetSafeHwnd(pParent));
}

BOOL CDlgFormulaParam::Create(HWND hParent)
{
    SetParentHandle(hParent);
    return CKivBaseDialog::Create(IDD, hParent);
}

void CDlgFormulaParam::DoDataExchange(CDataExchange* pDX)
{
    CKivBaseDialog::DoDataExchange(pDX);
    // Only the notes edit comes from the template; OnInitDialog makes the other two views itself.
    DDX_KivControl(pDX, IDC_FORMULA_NOTES, m_usageEdit);
}

BOOL CDlgFormulaParam::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    const RECT rcEmpty = {0, 0, 0, 0};
    // Made with an empty rectangle; RecalcLayout gives a view its real place once it is the
    // current one.
    m_wizardEdit.CreateEx(WS_EX_CLIENTEDGE, "EDIT", "",
                          WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                          rcEmpty, this, IDC_FORMULA_WIZARD_TEXT);
    if (m_usageEdit.m_hWnd)
        m_wizardEdit.SetFont(m_usageEdit.GetFont(), FALSE);
    CenterWindow();
    m_panel.CreateEx(WS_EX_CLIENTEDGE, nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rcEmpty, this,
                     IDC_FORMULA_PARAM_PANEL);
    if (m_panel.m_hWnd) {
        CFont font;
        // The CFont only borrows the dialog's font handle. Without the Detach its destructor would
        // delete a font that the dialog still uses.
        if (font.Attach(GetFont())) {
            m_panel.SetFont(&font, FALSE);
            font.Detach();
        }
    }
    m_nView = m_nShowMode;
    for (int view = kModeUsage; view <= kModeParams; ++view)
        if (CWnd* pView = ViewWindow(view))
            pView->ShowWindow(view == m_nView ? SW_SHOW : SW_HIDE);
    RecalcLayout();
    return TRUE;
}

// Answers null for a number outside 0 to 2 and for a view without a window, so callers can loop
// over the modes at any stage of creation.
CWnd* CDlgFormulaParam::ViewWindow(int nView)
{
    CWnd* pView = nView == kModeUsage ? static_cast<CWnd*>(&m_usageEdit)
                  : nView == kModeWizard ? static_cast<CWnd*>(&m_wizardEdit)
                  : nView == kModeParams ? static_cast<CWnd*>(&m_panel)
                                         : nullptr;
    return pView && pView->m_hWnd ? pView : nullptr;
}

void CDlgFormulaParam::RecalcLayout()
{
    // WM_SIZE can arrive while the dialog is still being made. Views that do not exist yet are
    // skipped, and OnInitDialog lays out again at its end.
    if (!m_hWnd)
        return;
    RECT rcClient;
    GetClientRect(&rcClient);
    const int W = rcClient.right;
    const int H = rcClient.bottom;
    HWND hOk = GetDlgItemHandle(IDOK);
    HWND hCancel = GetDlgItemHandle(IDCANCEL);
    RECT rcButton = {0, 0, 0, 0};
    if (hOk)
        ::GetWindowRect(hOk, &rcButton);
    // Both buttons are placed by the size of OK. Without an OK button the size is 0 by 0.
    const int w = rcButton.right - rcButton.left;
    const int h = rcButton.bottom - rcButton.top;
    // In the wizard view OK sits against Cancel.
    const int xOk = m_nShowMode == kModeWizard ? W - 2 * w - 5 : W - 2 * w - 10;
    if (hOk)
        ::SetWindowPos(hOk, nullptr, xOk, H - h, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (hCancel)
        ::SetWindowPos(hCancel, nullptr, W - w - 5, H - h, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (CWnd* pView = ViewWindow(m_nView)) {
        // Four pixels stay free above the buttons: H = 200 and h = 23 give a height of 173. A
        // window with H = 20 would give -7, which becomes 0.
        const RECT rcView = {0, 0, W, H - h - 4 > 0 ? H - h - 4 : 0};
        // The panel's own MoveWindow takes the rectangle itself, so it is called on m_panel and
        // not through the CWnd pointer.
        if (pView == &m_panel)
            m_panel.MoveWindow(rcView, TRUE);
        else
            pView->MoveWindow(&rcView, TRUE);
    }
}

void CDlgFormulaParam::OnSize(UINT nType, int cx, int cy)
{
    CKivBaseDialog::OnSize(nType, cx, cy);
    RecalcLayout();
}

// Changes the visible view but not m_nShowMode. GetText, Clear, OnOK and OnCancel therefore still
// act on the mode chosen at creation.
void CDlgFormulaParam::SetView(LPCSTR lpszCaption, int nView)
{
    if (!m_hWnd)
        return;
    SetWindowText(lpszCaption ? lpszCaption : "");
    m_nView = nView;
    for (int view = kModeUsage; view <= kModeParams; ++view) {
        CWnd* pView = ViewWindow(view);
        if (!pView)
            continue;
        if (view != nView)
            pView->ShowWindow(SW_HIDE);
        else if (!pView->IsWindowVisible())
            pView->ShowWindow(SW_SHOW);
    }
    // Only the current view is ever sized, so a view shown for the first time still has its empty
    // rectangle until this call.
    RecalcLayout();
}

void CDlgFormulaParam::ShowUsage(LPCSTR lpszNotes, LPCSTR lpszName)
{
    // A null name leaves just the fixed part of the caption, and null notes empty the edit.
    SetView(CString(lpszName ? lpszName : "") + "指标用法", kModeUsage);
    if (m_usageEdit.m_hWnd)
        m_usageEdit.SetWindowText(lpszNotes ? lpszNotes : "");
}

void CDlgFormulaParam::ShowWizard(LPCSTR lpszText, LPCSTR lpszName)
{
    SetView(CString(lpszName ? lpszName : "") + "参数精灵", kModeWizard);
    if (m_wizardEdit.m_hWnd)
        m_wizardEdit.SetWindowText(lpszText ? lpszText : "");
}

void CDlgFormulaParam::ShowParamEdit(LPCSTR lpszWizardText, CExprNameMap* pParams, LPCSTR lpszName)
{
    SetView(CString(lpszName ? lpszName : "") + "参数修改", kModeParams);
    if (m_panel.m_hWnd)
        m_panel.SetParamText(lpszWizardText ? lpszWizardText : "", pParams, TRUE);
}

void CDlgFormulaParam::ShowParamLines(CStringArray* pLines, CExprNameMap* pParams, LPCSTR lpszName)
{
    SetView(CString(lpszName ? lpszName : "") + "参数修改", kModeParams);
    if (m_panel.m_hWnd)
        m_panel.SetParamLines(pLines, pParams, TRUE);
}

CString CDlgFormulaParam::GetText() const
{
    if (m_nShowMode == kModeUsage && m_usageEdit.m_hWnd)
        return m_usageEdit.GetWindowText();
    if (m_nShowMode == kModeWizard && m_wizardEdit.m_hWnd)
        return m_wizardEdit.GetWindowText();
    return CString();
}

void CDlgFormulaParam::Clear()
{
    if (m_nShowMode == kModeWizard && m_wizardEdit.m_hWnd)
        m_wizardEdit.SetWindowText("");
    else if (m_nShowMode == kModeParams && m_panel.m_hWnd)
        m_panel.ClearText();
    else if (m_nShowMode == kModeUsage && m_usageEdit.m_hWnd)
        m_usageEdit.SetWindowText("");
    // Forgotten in each mode, even when the view of that mode has no window.
    m_pFormula = nullptr;
}

void CDlgFormulaParam::ShowAnimated(int nCmd)
{
    if (m_hWnd)
        AnimateShow(nCmd ? SW_SHOW : SW_HIDE);
}

void CDlgFormulaParam::Finish()
{
    // From here on an update message finds no formula, and OnCompileUpdateData sends the host
    // nothing.
    m_pFormula = nullptr;
    // Show command 0 also ends the nested loop of a dialog its owner showed
    // with ShowDialog.
    ShowDialog(0);
}

void CDlgFormulaParam::OnOK()
{
    if (m_nShowMode == kModeParams && m_panel.m_hWnd) {
        // Parameter changes have already reached the formula through the panel, so OK has nothing
        // left to store in this mode.
        m_panel.ClearText();
    } else if (m_nShowMode == kModeUsage) {
        UpdateData(TRUE);
        // The notes must be stored before Finish, which clears m_pFormula.
        if (m_pFormula)
            m_pFormula->SetNotes(GetText());
    }
    Finish();
    // Changed notes reach the group files at once.
    if (CDlgFormulaMan* pManager = GetFormulaManDialog())
        pManager->NotifyPagesClose();
}

// Edited notes are not written to the formula. Values changed in the panel are not taken back,
// because they were applied when they were made.
void CDlgFormulaParam::OnCancel()
{
    if (m_nShowMode == kModeParams && m_panel.m_hWnd)
        m_panel.ClearText();
    else if (m_nShowMode == kModeUsage)
        UpdateData(TRUE);
    Finish();
}

BOOL CDlgFormulaParam::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const UINT nUpdate = GetHostMessageId(HostMessage::CompileUpdateData);
    // An id of 0 would match WM_NULL, so it is ruled out before the comparison.
    if (nUpdate != 0 && message == nUpdate) {
        *pResult = OnCompileUpdateData(wParam, lParam);
        return TRUE;
    }
    return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
}

LRESULT CDlgFormulaParam::OnCompileUpdateData(WPARAM, LPARAM)
{
    // The panel wrote the value into the formula; the host redraws it.
    HWND hHost = GetHostMainWindow();
    // SendMessage returns only after the host has handled the update, so the formula has to stay
    // alive during the call.
    if (hHost && ::IsWindow(hHost) && m_pFormula)
        ::SendMessageA(hHost, GetHostMessageId(HostMessage::CompileUpdateData), 0,
                       reinterpret_cast<LPARAM>(m_pFormula));
    return 0;
}
