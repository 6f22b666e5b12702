/*
 * Creates dialog windows from templates and runs them either modeless or as a blocking modal call.
 * The Create overloads and DoModal settle a template and a parent, then meet in CreateDlgIndirect,
 * which ties the new window to its object. From then on messages reach OnWndMsg and OnCommand,
 * which turn them into the virtual OnInitDialog, OnOK and OnCancel. EndDialog reports back through
 * m_nFlags and m_nModalResult, which DoModal reads once its loop has ended.
 */
#include "framework/win/Dialog.h"

#include <cstring>

#include "framework/win/App.h"
#include "framework/win/Log.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {

bool IsDialogClass(HWND hWnd)
{
    // The empty initial value makes a failed GetClassNameA compare as no dialog. A class name
    // longer than 15 characters is cut, which cannot turn it into a match.
    char szClass[16] = "";
    ::GetClassNameA(hWnd, szClass, sizeof(szClass));
    return strcmp(szClass, "#32770") == 0;
}

// Every message reaches the object through its subclass first; the dialog
// procedure only sees what the object passes down, and answers nothing. If
// a window ever came without its object (the creation hook was refused),
// WM_INITDIALOG still reaches OnInitDialog from here.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    // An exception must not unwind through the system's frames that called this procedure, so it
    // is logged and ends here.
    try {
        CDialog* pDlg = static_cast<CDialog*>(CWnd::FromHandle(hWnd));
        // The static_cast checks nothing at run time; this test keeps OnInitDialog from being
        // called on an object of another window class.
        if (pDlg && pDlg->IsKindOf(RUNTIME_CLASS(CDialog)))
            return pDlg->OnInitDialog();
    } catch (...) {
        AfxLogCurrentException("dialog procedure (WM_INITDIALOG)");
    }
    return FALSE;
}

}  // namespace

CDialog::CDialog() noexcept
    : m_lpszTemplateName(nullptr), m_hDialogTemplate(nullptr), m_lpDialogTemplate(nullptr),
      m_pParentWnd(nullptr), m_hWndParent(nullptr), m_nIDHelp(0), m_hWndTop(nullptr)
{
}

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) noexcept : CDialog()
{
    m_lpszTemplateName = MAKEINTRESOURCEA(nIDTemplate);
    m_nIDHelp = nIDTemplate;
    m_pParentWnd = pParentWnd;
}

CDialog::CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd) noexcept : CDialog()
{
    // Just the pointer is kept, so a real name string must stay alive until LoadTemplate has used
    // it.
    m_lpszTemplateName = lpszTemplateName;
    // An id made by MAKEINTRESOURCE is a number inside a pointer: 130 gives help id 130, while a
    // real string leaves m_nIDHelp at 0.
    if (IS_INTRESOURCE(lpszTemplateName))
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(lpszTemplateName));
    m_pParentWnd = pParentWnd;
}

DWORD CDialog::GetTemplateStyle(LPCDLGTEMPLATEA lpTemplate) noexcept
{
    if (!lpTemplate)
        return 0;
    // DLGTEMPLATEEX: WORD dlgVer (1), WORD signature (0xFFFF), DWORD helpID,
    // DWORD exStyle, DWORD style.
    const WORD* pWords = reinterpret_cast<const WORD*>(lpTemplate);
    // A plain DLGTEMPLATE begins with its style, so these two words would there have to be the
    // style 0xFFFF0001; that is how the two layouts are told apart.
    if (pWords[0] == 1 && pWords[1] == 0xFFFF) {
        DWORD dwStyle;
        // The style follows 2 + 2 + 4 + 4 = 12 bytes of other fields.
        memcpy(&dwStyle, reinterpret_cast<const BYTE*>(lpTemplate) + 12, sizeof(dwStyle));
        return dwStyle;
    }
    return lpTemplate->style;
}

HWND CDialog::EffectiveParent() const
{
    // A parent object whose window does not exist yet is passed over, and the raw handle or the
    // main window takes its place.
    if (m_pParentWnd && m_pParentWnd->m_hWnd)
        return m_pParentWnd->m_hWnd;
    if (m_hWndParent)
        return m_hWndParent;
    return AfxGetSafeHwnd(AfxGetMainWnd());
}

LPCDLGTEMPLATEA CDialog::LoadTemplate() const
{
    // The sources are ranked, not tried in turn: a name that finds no resource gives null even if
    // a handle or pointer is also set.
    if (m_lpszTemplateName) {
        HINSTANCE hInst = AfxGetResourceHandle();
        HRSRC hRes = ::FindResourceA(hInst, m_lpszTemplateName, reinterpret_cast<LPCSTR>(RT_DIALOG));
        HGLOBAL hGlobal = hRes ? ::LoadResource(hInst, hRes) : nullptr;
        return hGlobal ? static_cast<LPCDLGTEMPLATEA>(::LockResource(hGlobal)) : nullptr;
    }
    if (m_hDialogTemplate)
        return static_cast<LPCDLGTEMPLATEA>(::LockResource(m_hDialogTemplate));
    return m_lpDialogTemplate;
}

BOOL CDialog::CreateDlgIndirect(LPCDLGTEMPLATEA lpTemplate, HWND hWndParent, HINSTANCE hInst)
{
    // One object serves one window at a time; a second creation is refused while the first window
    // lives.
    if (!lpTemplate || m_hWnd)
        return FALSE;
    if (!hInst)
        hInst = AfxGetResourceHandle();
    // The hook covers just the one creation call, so that this object is bound early enough to
    // receive WM_INITDIALOG. It is removed before the result is looked at, on success and failure
    // alike.
    if (!AfxHookWindowCreate(this))
        return FALSE;
    HWND hWnd = ::CreateDialogIndirectParamA(hInst, lpTemplate, hWndParent, AfxDlgProc, 0);
    AfxUnhookWindowCreate();
    // A dialog destroyed during its own creation has already been let go of
    // in WM_NCDESTROY: touch nothing.
    if (!hWnd)
        return FALSE;
    // If the hook did not bind the window, it is bound now; a window that cannot be bound is
    // destroyed rather than left without its object.
    if (m_hWnd != hWnd && !SubclassWindow(hWnd)) {
        ::DestroyWindow(hWnd);
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    // A null argument leaves the constructor's parent in place. The member is set first because
    // EffectiveParent reads it.
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    return Create(MAKEINTRESOURCEA(nIDTemplate), EffectiveParent());
}

BOOL CDialog::Create(UINT nIDTemplate, HWND hParentWnd)
{
    return Create(MAKEINTRESOURCEA(nIDTemplate), hParentWnd);
}

BOOL CDialog::Create(LPCSTR lpszTemplateName, HWND hParentWnd)
{
    m_lpszTemplateName = lpszTemplateName;
    if (IS_INTRESOURCE(lpszTemplateName) && m_nIDHelp == 0)
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(lpszTemplateName));
    // The handle is remembered when there is no parent object to prefer. For this creation a
    // non-null hParentWnd wins either way.
    if (hParentWnd && !m_pParentWnd)
        m_hWndParent = hParentWnd;
    return CreateDlgIndirect(LoadTemplate(), hParentWnd ? hParentWnd : EffectiveParent(),
                             AfxGetResourceHandle());
}

BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEA lpDialogTemplate, HWND hParentWnd, HINSTANCE hInst)
{
    // The pointer is kept, not the data: a later LoadTemplate returns it when neither a name nor a
    // handle is set.
    m_lpDialogTemplate = lpDialogTemplate;
    if (hParentWnd && !m_pParentWnd)
        m_hWndParent = hParentWnd;
    return CreateDlgIndirect(lpDialogTemplate, hParentWnd ? hParentWnd : EffectiveParent(), hInst);
}

HWND CDialog::PreModal()
{
    HWND hOwner = EffectiveParent();
    if (hOwner && !::IsWindow(hOwner))
        hOwner = nullptr;
    // A child window cannot own a dialog, and disabling it alone would leave the rest of its
    // top-level window usable, so the root is taken.
    if (hOwner && (::GetWindowLongA(hOwner, GWL_STYLE) & WS_CHILD))
        hOwner = ::GetAncestor(hOwner, GA_ROOT);
    m_hWndTop = hOwner;
    return hOwner;
}

void CDialog::PostModal()
{
    m_hWndTop = nullptr;
}

int CDialog::DoModal()
{
    LPCDLGTEMPLATEA lpTemplate = LoadTemplate();
    // Both checks come before the owner is disabled, so this early return has nothing to undo.
    if (!lpTemplate || m_hWnd)
        return -1;

    HWND hWndOwner = PreModal();
    BOOL bEnableOwner = FALSE;
    // An owner that is already disabled, as in a nested modal run, is left alone; otherwise the
    // inner dialog would enable it again while the outer one still runs.
    if (hWndOwner && hWndOwner != ::GetDesktopWindow() && ::IsWindowEnabled(hWndOwner)) {
        ::EnableWindow(hWndOwner, FALSE);
        bEnableOwner = TRUE;
    }

    try {
        // Set before creation so that EndDialog in OnInitDialog ends the run
        // before the loop starts.
        m_nFlags |= WF_CONTINUEMODAL;
        m_nModalResult = -1;
        // The second test skips the loop when OnInitDialog has already called EndDialog.
        if (CreateDlgIndirect(lpTemplate, hWndOwner, AfxGetResourceHandle()) &&
            (m_nFlags & WF_CONTINUEMODAL)) {
            DWORD dwFlags = MLF_SHOWONIDLE;
            if (GetTemplateStyle(lpTemplate) & DS_NOIDLEMSG)
                dwFlags |= MLF_NOIDLEMSG;
            RunModalLoop(dwFlags);
        }
        if (m_hWnd)
            SetWindowPos(nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    } catch (...) {
        AfxLogCurrentException("CDialog::DoModal");
        m_nModalResult = -1;
    }
    // Cleared on the exception path too; a stale flag would send a later modeless EndDialog to a
    // loop that no longer runs.
    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);

    // The owner is enabled while the dialog still exists. Destroying the dialog first would make
    // the system look past the disabled owner and activate some other window.
    if (bEnableOwner)
        ::EnableWindow(hWndOwner, TRUE);
    if (hWndOwner && m_hWnd && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(hWndOwner);
    DestroyWindow();
    PostModal();
    return m_nModalResult;
}

BOOL CDialog::OnInitDialog()
{
    // A nonzero return lets the system place the initial focus; an override that sets the focus
    // itself returns FALSE.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed UpdateData keeps the dialog open, so the user can correct the input.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int nResult)
{
    // A run started by DoModal uses the layer's own loop and must end through it; DoModal then
    // destroys the window. Outside such a run the window is hidden but continues to exist until it
    // is destroyed separately.
    if (m_nFlags & (WF_MODALLOOP | WF_CONTINUEMODAL)) {
        EndModalLoop(nResult);
    } else {
        m_nModalResult = nResult;
        if (m_hWnd)
            ::EndDialog(m_hWnd, nResult);
    }
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    if (!m_hWnd || !pMsg || pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST)
        return FALSE;
    if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd))
        return FALSE;
    // A panel inside another dialog leaves the keys to the enclosing dialog,
    // whose navigation takes the panel's controls in.
    if ((GetStyle() & WS_CHILD) && IsDialogClass(::GetParent(m_hWnd)))
        return FALSE;
    // A nonzero result means the message has already been translated and dispatched, so the caller
    // must not dispatch it again.
    return ::IsDialogMessageA(m_hWnd, pMsg);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_INITDIALOG) {
        *pResult = OnInitDialog();
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Buttons notify with BN_CLICKED (0); Enter and Esc in IsDialogMessage,
    // WM_CLOSE and menus send code 0, accelerators code 1.
    UINT nCode = HIWORD(wParam);
    // Code 1 counts just without a control handle: a list box also sends 1 for LBN_SELCHANGE, but
    // with its window in lParam, and must not act as OK or Cancel.
    if (nCode == BN_CLICKED || (lParam == 0 && nCode == 1)) {
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        default:
            break;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

// With a zero lParam, wParam is a direction: 0 moves to the next control, nonzero to the previous
// one.
void CDialog::NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
void CDialog::PrevDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0); }

void CDialog::GotoDlgCtrl(HWND hWndCtrl)
{
    // The TRUE in lParam makes the system read wParam as a control handle instead of a direction.
    if (hWndCtrl)
        ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hWndCtrl), TRUE);
}

void CDialog::SetDefID(UINT nID) { ::SendMessageA(m_hWnd, DM_SETDEFID, nID, 0); }
// The id is in the low word; the high word holds DC_HASDEFID when there is a default button, so
// the value is not the bare id.
DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }
void CDialog::MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }
