/*
 * Runs dialogs modally with its own message loops, and lets a dialog's window or object vanish
 * while such a loop is still on the call stack. DoModal and RunModalLoop each put a record on the
 * dialog's list through a stack guard; when the dialog goes, EndRunningLoops marks the records,
 * and the loops then read the guard instead of the object. A dialog whose owner slot is set is
 * deleted by PostNcDestroy or by its outermost loop. ShowDialog starts, ends or hides such runs.
 * The rest replaces push buttons with shaded ones and draws and answers a help button in the
 * caption.
 */
#include "shell/win/KivBaseDialog.h"

#include <cstdio>
#include <cstring>

#include "framework/core/Exceptions.h"
#include "framework/win/App.h"
#include "framework/win/DataExchange.h"
#include "framework/win/Gdi.h"
#include "framework/win/ImageList.h"
#include "framework/win/Log.h"
#include "resources/ShellResourceIds.h"
#include "shell/UiRules.h"
#include "shell/base/DataPath.h"
#include "shell/base/Profile.h"
#include "shell/win/DataTip.h"
#include "shell/win/KivButtons.h"

IMPLEMENT_DYNAMIC(CKivBaseDialog, CDialog)

namespace {

// While this is null, Animate calls the system's AnimateWindow; SetAnimateWindowProc puts another
// function in its place, and passing null there restores the system call.
PFN_ANIMATE_WINDOW g_pfnAnimateWindow = nullptr;

BOOL Animate(HWND hWnd)
{
    const DWORD kFlags = AW_ACTIVATE | AW_CENTER;
    return g_pfnAnimateWindow ? g_pfnAnimateWindow(hWnd, 100, kFlags) : ::AnimateWindow(hWnd, 100, kFlags);
}

// The caption help button's image, made on first use and kept.
CImageList* HelpButtonImages()
{
    static CImageList* s_pImages = nullptr;
    // Kept apart from the pointer so that a failed load is not tried again at each caption paint.
    static bool s_bTried = false;
    if (!s_bTried) {
        s_bTried = true;
        CImageList* pImages = new CImageList;
        // The last argument is the mask colour: pixels of it are left out when the image is drawn
        // with ILD_TRANSPARENT.
        if (pImages->Create(IDB_CAPTION_HELP, 16, 0, RGB(0x00, 0x80, 0x80)))
            s_pImages = pImages;
        else
            delete pImages;
    }
    return s_pImages;
}

// The file-name part of the module's short path, made on first use.
const CString& ModuleShortName()
{
    static CString s_name;
    if (s_name.IsEmpty()) {
        char szPath[MAX_PATH + 1] = "";
        char szShort[MAX_PATH + 1] = "";
        ::GetModuleFileNameA(AfxGetInstanceHandle(), szPath, MAX_PATH);
        // The result is 0 on failure and the needed size when the buffer is too small; in both
        // cases the long path is used instead.
        DWORD n = ::GetShortPathNameA(szPath, szShort, MAX_PATH);
        const char* pszPath = (n > 0 && n <= MAX_PATH) ? szShort : szPath;
        const char* pszName = pszPath;
        // Backslashes are found only on character boundaries (0x5C is also a trail byte).
        for (const char* p = pszPath; *p; p = ::CharNextExA(CP_ACP, p, 0)) {
            // Each separator moves the start of the name behind it, so C:\APPS\TOOL.EXE ends as
            // TOOL.EXE, and a path without separators stays whole.
            if (*p == '\\' || *p == '/')
                pszName = p + 1;
        }
        s_name = pszName;
    }
    return s_name;
}

// RunModalLoop sets both bits on entry, and the code that ends a run clears both together.
const DWORD kModalFlags = WF_MODALLOOP | WF_CONTINUEMODAL;

}  // namespace

// Puts a record of a running loop on the dialog's list for the loop's life;
// the outermost loop of a dialog that asked for it deletes the dialog.
class CKivLoopGuard {
public:
    // The new record points to the previous head of the list, so the chain runs from the innermost
    // loop to the outermost. In a plain DoModal, the record of RunModalLoop comes first and links
    // to the one of DoModal.
    explicit CKivLoopGuard(CKivBaseDialog* pDialog) : m_record{pDialog, pDialog->m_pLoops, false, false, -1}
    {
        pDialog->m_pLoops = &m_record;
    }
    ~CKivLoopGuard()
    {
        // The dialog is touched here only if it has not ended, or if this record was chosen to
        // delete it. Once ended, the list was already detached and the object may be gone, so
        // there is nothing to unlink.
        if (!m_record.bEnded) {
            m_record.pDialog->m_pLoops = m_record.pOuter;
        } else if (m_record.bDeleteOnExit) {
            // An exception leaving a destructor would terminate the program, so it is logged and
            // dropped here.
            try {
                delete m_record.pDialog;
            } catch (...) {
                AfxLogCurrentException("dialog deleted after its loop");
            }
        }
    }
    // A copy would unlink or delete the dialog a second time.
    CKivLoopGuard(const CKivLoopGuard&) = delete;
    CKivLoopGuard& operator=(const CKivLoopGuard&) = delete;

    bool Ended() const { return m_record.bEnded; }
    int Result() const { return m_record.nResult; }

private:
    // Lives in the loop's stack frame, not in the dialog, so Ended and Result can still be read
    // after the dialog is deleted.
    CKivLoopRecord m_record;
};

// ---- CKivButtonSkinner -------------------------------------------------------------

CKivButtonSkinner::~CKivButtonSkinner()
{
    // Works from the map rather than from the window's children, so it also frees buttons whose
    // windows have already gone. Where the old window procedure cannot be restored, Detach makes
    // the object drop the handle before it is deleted.
    POSITION pos = m_map.GetStartPosition();
    while (pos) {
        void* hWnd = nullptr;
        void* pButton = nullptr;
        m_map.GetNextAssoc(pos, hWnd, pButton);
        auto* pShade = static_cast<CKivShadeButton*>(pButton);
        if (pShade->m_hWnd && !pShade->UnsubclassWindow())
            pShade->Detach();
        delete pShade;
    }
    m_map.RemoveAll();
}

// Visits direct children only. Windows of class #32770, the system's dialog class, are passed
// over, so the buttons of an embedded dialog are left alone.
void CKivButtonSkinner::SkinChildren(HWND hDialog)
{
    if (!hDialog)
        return;
    for (HWND hChild = ::GetWindow(hDialog, GW_CHILD); hChild; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        if (!(::GetWindowLongA(hChild, GWL_STYLE) & WS_CHILD))
            continue;
        char szClass[65] = "";
        ::GetClassNameA(hChild, szClass, sizeof(szClass));
        if (strcmp(szClass, "#32770") != 0)
            SubclassButton(hChild, szClass);
    }
}

// Returns FALSE for a null handle, for a window that already has a permanent CWnd and for one
// already in the map, so a control bound to a member object keeps that object. With a null class
// name the name is read from the window.
BOOL CKivButtonSkinner::SubclassButton(HWND hButton, const char* className)
{
    void* pExisting = nullptr;
    if (!hButton || CWnd::FromHandlePermanent(hButton) || m_map.Lookup(hButton, pExisting))
        return FALSE;
    char szClass[65] = "";
    if (!className) {
        ::GetClassNameA(hButton, szClass, sizeof(szClass));
        className = szClass;
    }
    if (!IsSkinnablePushButton(className, static_cast<DWORD>(::GetWindowLongA(hButton, GWL_STYLE))))
        return FALSE;
    CKivShadeButton* pButton = new CKivShadeButton;
    if (!pButton->SubclassDlgButton(hButton)) {
        delete pButton;
        return FALSE;
    }
    // Entered only after the subclassing worked; from here on the map owns the object, and
    // UnskinChildren or the destructor deletes it.
    m_map.SetAt(hButton, pButton);
    return TRUE;
}

// Finds its buttons by walking the window's present children, so it has to run while they still
// exist. Entries it does not meet stay in the map for the skinner's destructor.
void CKivButtonSkinner::UnskinChildren(HWND hDialog)
{
    if (m_map.IsEmpty() || !hDialog)
        return;
    for (HWND hChild = ::GetWindow(hDialog, GW_CHILD); hChild; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        void* p = nullptr;
        if (!m_map.Lookup(hChild, p))
            continue;
        auto* pButton = static_cast<CKivShadeButton*>(p);
        // The window stays; only the object lets go of it.
        if (!pButton->UnsubclassWindow())
            pButton->Detach();
        m_map.RemoveKey(hChild);
        delete pButton;
    }
}

// ---- life ---------------------------------------------------------------------------

CKivBaseDialog::CKivBaseDialog()
    : m_hAccel(nullptr), m_nShowMode(0), m_ppOwnerSlot(nullptr), m_pLoops(nullptr)
{
    m_nFlags = 0;
}

CKivBaseDialog::CKivBaseDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd), m_hAccel(nullptr), m_nShowMode(0), m_ppOwnerSlot(nullptr),
      m_pLoops(nullptr)
{
    m_nFlags = 0;
}

CKivBaseDialog::~CKivBaseDialog()
{
    // Deleted while its loops run (by an owner that broke the rule): they
    // must leave without touching it.
    EndRunningLoops(false);
    try {
        m_skinner.UnskinChildren(m_hWnd);
    } catch (...) {
        AfxLogCurrentException("CKivBaseDialog destructor");
    }
}

// Marks the records of the running loops as ended and copies the result into them, because the
// loops may no longer read the dialog. Only the outermost record may get the delete order: inner
// frames unwind first, and the object has to last until the final one leaves.
void CKivBaseDialog::EndRunningLoops(bool bDeleteAfter)
{
    CKivLoopRecord* pOutermost = nullptr;
    for (CKivLoopRecord* p = m_pLoops; p; p = p->pOuter) {
        p->bEnded = true;
        p->nResult = m_nModalResult;
        pOutermost = p;
    }
    if (pOutermost && bDeleteAfter)
        pOutermost->bDeleteOnExit = true;
    // With the list emptied, the destructor's own call finds no records when a guard later deletes
    // the dialog.
    m_pLoops = nullptr;
}

void CKivBaseDialog::PostNcDestroy()
{
    // Called before the slot is cleared and before any deletion, so an override still has a
    // complete object to work with.
    OnDialogDestroyed();
    // A filled slot marks a dialog that owns itself. Without one the object is not deleted here
    // and stays with its creator. After this block the object may be gone.
    if (m_ppOwnerSlot && *m_ppOwnerSlot) {
        // The global never points at a deleted dialog.
        *m_ppOwnerSlot = nullptr;
        if (m_pLoops)
            EndRunningLoops(true);  // the outermost loop deletes it as it leaves
        else
            delete this;
    }
}

BOOL CKivBaseDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (AfxGetApp()) {
        // The resources hold no icon under this id: the dialog ends up with none.
        HICON hIcon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_KIV_DIALOG));
        SetIcon(hIcon, TRUE);
        SetIcon(hIcon, FALSE);
    }
    // Comes after CDialog::OnInitDialog, so controls bound to member objects by then are
    // recognised by SubclassButton and skipped.
    m_skinner.SkinChildren(m_hWnd);
    return TRUE;
}

void CKivBaseDialog::OnOK()
{
    // Destroying the window leads to PostNcDestroy, which clears the slot and may delete this
    // object, so nothing may follow. No result is stored on this path: a running loop returns
    // m_nModalResult as it stands, for instance the -1 set by DoModal.
    if (m_ppOwnerSlot && *m_ppOwnerSlot)
        DestroyWindow();
    else
        CDialog::OnOK();
}

void CKivBaseDialog::OnCancel()
{
    // Runs before either way of closing, while the window and the object still exist.
    ReleaseData();
    if (m_ppOwnerSlot && *m_ppOwnerSlot)
        DestroyWindow();
    else
        CDialog::OnCancel();
}

void CKivBaseDialog::OnDestroy()
{
    // WM_DESTROY reaches a parent before its children are destroyed, so the buttons can still be
    // found and given back their own window procedure.
    m_skinner.UnskinChildren(m_hWnd);
    OpenDataTip(0, 0, nullptr, nullptr, 0, nullptr, TRUE);
    CDialog::OnDestroy();
}

// Empty hooks for derived classes: the first is called from PostNcDestroy, the second at the start
// of OnCancel, and OnHelp for the IDHELP command.
void CKivBaseDialog::OnDialogDestroyed() {}
void CKivBaseDialog::ReleaseData() {}
void CKivBaseDialog::OnHelp() {}

BOOL CKivBaseDialog::OnHelpInfo(HELPINFO*)
{
    return TRUE;
}

LRESULT CKivBaseDialog::OnNcHitTest(CPoint point)
{
    return CDialog::OnNcHitTest(point);
}

BOOL CKivBaseDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Accepts a click on the button as well as a menu or accelerator command, both of which come
    // with lParam 0. Other notifications of the button go on to the base class.
    if (LOWORD(wParam) == IDHELP && (HIWORD(wParam) == BN_CLICKED || lParam == 0)) {
        OnHelp();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

// ---- modal runs -------------------------------------------------------------------

int CKivBaseDialog::DoModal()
{
    LPCDLGTEMPLATEA lpTemplate = LoadTemplate();
    if (!lpTemplate || m_hWnd)
        return -1;

    HWND hWndOwner = PreModal();
    BOOL bEnableOwner = FALSE;
    // Remembers whether the owner was disabled here. An owner that was disabled already, say by
    // another modal dialog, is not enabled at the end.
    if (hWndOwner && hWndOwner != ::GetDesktopWindow() && ::IsWindowEnabled(hWndOwner)) {
        ::EnableWindow(hWndOwner, FALSE);
        bEnableOwner = TRUE;
    }

    // Declared before the window is created, since the dialog may already close during its
    // initialisation, and outside the try block, so it outlives the handler and the checks below.
    CKivLoopGuard guard(this);
    try {
        // Set before creation: if the run is ended while the dialog initialises, the flag is clear
        // afterwards and the loop is not entered. The result of -1 stands until something stores
        // another.
        m_nFlags |= WF_CONTINUEMODAL;
        m_nModalResult = -1;
        if (CreateDlgIndirect(lpTemplate, hWndOwner, AfxGetResourceHandle()) && !guard.Ended() &&
            (m_nFlags & WF_CONTINUEMODAL)) {
            DWORD dwFlags = MLF_SHOWONIDLE;
            if (GetTemplateStyle(lpTemplate) & DS_NOIDLEMSG)
                dwFlags |= MLF_NOIDLEMSG;
            RunModalLoop(dwFlags);
        }
        if (!guard.Ended() && m_hWnd)
            SetWindowPos(nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
    } catch (...) {
        AfxLogCurrentException("CKivBaseDialog::DoModal");
        if (!guard.Ended())
            m_nModalResult = -1;
    }

    // The owner is enabled before the dialog's window is destroyed; if it were still disabled
    // then, Windows would activate some other window.
    if (bEnableOwner)
        ::EnableWindow(hWndOwner, TRUE);
    if (guard.Ended()) {
        // The window went during the run and the object may be gone.
        if (hWndOwner && !::GetActiveWindow())
            ::SetActiveWindow(hWndOwner);
        return guard.Result();
    }
    m_nFlags &= ~kModalFlags;
    if (hWndOwner && m_hWnd && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(hWndOwner);
    // Read before DestroyWindow, after which the members may only be used if the guard has not
    // ended.
    int nResult = m_nModalResult;
    DestroyWindow();
    if (guard.Ended())
        return guard.Result();  // a singleton: deleted as the guard goes
    PostModal();
    return nResult;
}

// Shows the dialog for the first time from within the loop. Mode 2 skips the animation, a
// minimised window is restored, and a maximised one or a failed animation falls back to a plain
// show.
void CKivBaseDialog::FirstShow()
{
    if (m_nShowMode == 2)
        ShowWindow(SW_SHOWNORMAL);
    else if (IsIconic())
        ShowWindow(SW_RESTORE);
    else if (!IsZoomed() && Animate(m_hWnd))
        Invalidate(TRUE);
    else
        ShowWindow(SW_SHOWNORMAL);
}

// Pumps messages until the continue flag is cleared, the dialog ends or WM_QUIT arrives. It
// alternates between an idle phase with an empty queue and a phase that handles what is queued.
// Calls that can run foreign handlers are followed by a check of the guard before members are used
// again.
int CKivBaseDialog::RunModalLoop(DWORD dwFlags)
{
    CKivLoopGuard guard(this);
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    BOOL bShowIdle = (dwFlags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
    HWND hWndParent = ::GetParent(m_hWnd);
    m_nFlags |= kModalFlags;
    MSG msg;

    try {
        for (;;) {
            // Looks without removing, so the message is left for AfxPumpMessage. A hidden dialog
            // is shown on the first pass, when the messages queued at the start have been handled.
            while (bIdle && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                if (bShowIdle) {
                    FirstShow();
                    UpdateWindow();
                    bShowIdle = FALSE;
                }
                // The count is 0 only on the first pass of an idle phase, so the parent is told
                // once per phase and not for each WM_KICKIDLE.
                if (!(dwFlags & MLF_NOIDLEMSG) && hWndParent && lIdleCount == 0)
                    ::SendMessageA(hWndParent, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(m_hWnd));
                if (guard.Ended())
                    return guard.Result();
                // The idle phase goes on while the WM_KICKIDLE handler returns nonzero: answers of
                // 1, 1 and 0 to the counts 0, 1 and 2 end it after three passes.
                if ((dwFlags & MLF_NOKICKIDLE) ||
                    !SendMessage(WM_KICKIDLE, MSGF_DIALOGBOX, static_cast<LPARAM>(lIdleCount++)))
                    bIdle = FALSE;
                if (guard.Ended())
                    return guard.Result();
                if (!ContinueModal())
                    goto ExitModal;
            }
            do {
                // A false return means WM_QUIT was taken from the queue. It is posted again with
                // its exit code so that the outer loops end as well.
                if (!AfxPumpMessage()) {
                    ::PostQuitMessage(static_cast<int>(AfxGetCurrentMessage()->wParam));
                    return -1;
                }
                // The message may have taken the window and the object with it.
                if (guard.Ended())
                    return guard.Result();
                MSG msgPumped = *AfxGetCurrentMessage();
                // These messages show the dialog at once, since a queue that never empties would
                // otherwise keep it hidden.
                if (bShowIdle && (msgPumped.message == WM_SYSTIMER || msgPumped.message == WM_SYSKEYDOWN)) {
                    FirstShow();
                    UpdateWindow();
                    bShowIdle = FALSE;
                }
                if (!ContinueModal())
                    goto ExitModal;
                // Messages that do not count as activity leave bIdle alone, so they do not start a
                // new round of idle work.
                if (AfxIsIdleMessage(&msgPumped)) {
                    bIdle = TRUE;
                    lIdleCount = 0;
                }
            } while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
        }
    } catch (...) {
        // An exception ends the loop: if the dialog still exists, control falls through to the
        // exit below and returns the stored result.
        AfxLogCurrentException("CKivBaseDialog::RunModalLoop");
        if (guard.Ended())
            return guard.Result();
    }

ExitModal:
    m_nFlags &= ~kModalFlags;
    return m_nModalResult;
}

// Animates only when the window is to appear and is neither minimised nor maximised. It returns
// TRUE after an animation and otherwise what ShowWindow returns, which tells whether the window
// was visible before.
BOOL CKivBaseDialog::AnimateShow(int nCmdShow)
{
    if (m_nShowMode != 2 && nCmdShow != SW_HIDE && nCmdShow != SW_MINIMIZE) {
        if (IsIconic())
            nCmdShow = SW_RESTORE;
        else if (!IsZoomed() && Animate(m_hWnd)) {
            Invalidate(TRUE);
            return TRUE;
        }
    }
    return ShowWindow(nCmdShow);
}

int CKivBaseDialog::ShowDialog(int nCommand)
{
    switch (ShowDialogActionFor(nCommand, m_hWnd != nullptr)) {
    case ShowDialogAction::RunModal:
        m_nFlags = (m_nFlags & ~kModalFlags) | WF_CONTINUEMODAL;
        return DoModal();
    case ShowDialogAction::Cancel:
        // Mode 1 records that closing was asked for; the ShowNested case tests it and destroys the
        // window.
        m_nShowMode = 1;
        if (m_nFlags & WF_CONTINUEMODAL)
            EndModalLoop(IDCANCEL);
        else
            CDialog::OnCancel();
        return 0;
    case ShowDialogAction::CloseOk:
        m_nShowMode = 1;
        EndModalLoop(IDOK);
        return 0;
    case ShowDialogAction::Hide:
        // A running nested loop ends after its next message; the posted
        // wake-up makes sure there is one.
        m_nFlags &= ~kModalFlags;
        PostMessage(WM_NULL);
        AnimateShow(nCommand);
        return 0;
    case ShowDialogAction::ShowNested: {
        try {
            m_nFlags = (m_nFlags & ~kModalFlags) | WF_CONTINUEMODAL;
            m_nModalResult = -1;
            AnimateShow(nCommand);
            // Cleared until the posted message starts the loop, which sets the flags itself. A
            // Cancel arriving in between therefore goes to CDialog::OnCancel and not to
            // EndModalLoop.
            m_nFlags &= ~kModalFlags;
            UINT nMsg = OpenDataTipMessage();
            // Posted, so ShowDialog returns without waiting for the nested loop. The message's own
            // number in wParam tells OnOpenDataTip to run a loop, and lParam becomes that loop's
            // flags.
            PostMessage(nMsg, nMsg, 5);
            SetFocus();
        } catch (...) {
            AfxLogCurrentException("CKivBaseDialog::ShowDialog");
        }
        if (m_nShowMode == 1 && m_hWnd)
            DestroyWindow();
        return 0;
    }
    case ShowDialogAction::Ignore:
    default:
        return 0;
    }
}

// The argument is ignored and m_nModalResult is left as it is, so the loop returns the value
// stored earlier.
void CKivBaseDialog::StopModalLoop(int)
{
    m_nFlags &= ~kModalFlags;
    // Posted: a loop waiting for a message wakes only for a posted one.
    if (m_hWnd)
        PostMessage(WM_NULL);
}

LRESULT CKivBaseDialog::OnOpenDataTip(WPARAM wParam, LPARAM lParam)
{
    // One message has two uses. Its own number in wParam starts a nested loop; with any other
    // wParam, a nonzero lParam is the address of a CString that receives the help key, so the
    // caller must send it and keep the string alive.
    if (wParam == OpenDataTipMessage()) {
        RunModalLoop(static_cast<DWORD>(lParam));
        return 0;  // the dialog may be gone: nothing more here
    }
    if (lParam) {
        *reinterpret_cast<CString*>(lParam) = GetHelpKey();
        return lParam;
    }
    return 0;
}

BOOL CKivBaseDialog::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // A registered message gets its number at run time, so it is compared here and cannot be a
    // case label.
    if (message == OpenDataTipMessage()) {
        *pResult = OnOpenDataTip(wParam, lParam);
        return TRUE;
    }
    return CDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
}

CString CKivBaseDialog::GetHelpKey() const
{
    CString key;
    // A module TOOL.EXE with help id 130 gives the key TOOL.EXE-130.
    key.Format("%s-%i", ModuleShortName().GetString(), static_cast<int>(m_nIDHelp));
    return key;
}

// ---- keys --------------------------------------------------------------------------

BOOL CKivBaseDialog::PreTranslateMessage(MSG* pMsg)
{
    if (!pMsg)
        return FALSE;
    const UINT WM_KEYF1_ = 0x004D;
    // This message is swallowed unless Shift is held down, in which case the base class handles
    // it.
    if (pMsg->message == WM_KEYF1_)
        return ::GetKeyState(VK_SHIFT) < 0 ? CDialog::PreTranslateMessage(pMsg) : TRUE;
    // The dialog's accelerators come before the base class's key handling, so a key they use does
    // not also move the focus or press a button.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && m_hAccel && m_hWnd &&
        ::TranslateAcceleratorA(m_hWnd, m_hAccel, pMsg))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// ---- caption help button -------------------------------------------------------------

void CKivBaseDialog::DrawCaptionHelpButton()
{
    // Windows does not show its own help button in a caption with minimise or maximise boxes, so
    // one is drawn here only when those boxes, the system menu and the context-help style are all
    // present.
    const DWORD kNeeded = WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_SYSMENU;
    if (!m_hWnd || (GetStyle() & kNeeded) != kNeeded || !(GetExStyle() & WS_EX_CONTEXTHELP))
        return;
    CImageList* pImages = HelpButtonImages();
    if (!pImages)
        return;
    RECT rc;
    GetWindowRect(&rc);
    UiPoint pt = CaptionHelpButtonPos(rc.right - rc.left, ::GetSystemMetrics(SM_CXSIZE),
                                      ::GetSystemMetrics(SM_CYFRAME), ::GetSystemMetrics(SM_CYCAPTION),
                                      ::GetSystemMetrics(SM_CYSIZE));
    // A window DC has its origin at the window's top left corner, which is why the position is
    // worked out from the width and not from screen coordinates.
    CWindowDC dc(this);
    pImages->Draw(&dc, 0, CPoint(pt.x, pt.y), ILD_TRANSPARENT);
}

void CKivBaseDialog::OnNcPaint()
{
    // The default handling paints the caption, so the button has to be drawn after it or it would
    // be covered.
    Default();
    DrawCaptionHelpButton();
}

BOOL CKivBaseDialog::OnNcActivate(BOOL)
{
    // Default passes on the message being handled with its original parameters, so the argument is
    // not needed. Returning TRUE lets the change of activation go ahead.
    Default();
    DrawCaptionHelpButton();
    return TRUE;
}

void CKivBaseDialog::OnPaint()
{
    Default();
    DrawCaptionHelpButton();
}

void CKivBaseDialog::OnNcLButtonDown(UINT nHitTest, CPoint point)
{
    RECT rc;
    GetWindowRect(&rc);
    // Hit-test messages carry screen coordinates, as does GetWindowRect, so the two can be
    // compared directly.
    bool bHelp = nHitTest == HTHELP ||
                 ((GetExStyle() & WS_EX_CONTEXTHELP) && InCaptionHelpBand(point.x, rc.right) &&
                  point.y >= rc.top && point.y < rc.bottom);
    if (!bHelp) {
        Default();
        return;
    }
    CString key;
    // Sent and not posted, because the key must be filled in when the call returns. The zero
    // wParam selects the help-key use in OnOpenDataTip.
    SendMessage(OpenDataTipMessage(), 0, reinterpret_cast<LPARAM>(&key));
    if (key.IsEmpty())
        return;
    // A key the file lacks is added to it, and its text is the "no help" one.
    CString text = GetHelpText(GetDataPath(kDataSetting) + "HelpID.cfg", "[" + key + "]");
    OpenDataTip(point.x, point.y, "", text, TIP_SHOW_NOW, AfxGetMainWnd(), FALSE);
}

// ---- data exchange ------------------------------------------------------------------

void DDX_KivControl(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // Data exchange can run many times for one dialog, but a control may be subclassed only once,
    // so later passes stop here.
    if (rControl.m_hWnd)
        return;
    HWND hCtl = pDX->PrepareCtrl(nIDC);
    // Shade buttons are bound through their own SubclassDlgButton, as SubclassButton does; other
    // controls take the general way. A failure throws and so breaks off the exchange.
    BOOL bBound = rControl.IsKindOf(RUNTIME_CLASS(CKivShadeButton))
                      ? static_cast<CKivShadeButton&>(rControl).SubclassDlgButton(hCtl)
                      : rControl.SubclassWindow(hCtl);
    if (!bBound)
        AfxThrowNotSupportedException();
}

void SetAnimateWindowProc(PFN_ANIMATE_WINDOW pfn)
{
    g_pfnAnimateWindow = pfn;
}
