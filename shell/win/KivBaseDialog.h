// The base of every dialog of the module. Beyond the framework dialog it
// has its own DoModal and modal loop (the first show animated), ShowDialog,
// which makes an existing modeless dialog run a nested loop while it is
// visible, the owner slot of modeless singletons (they delete themselves
// once their window is gone), a caption help button whose click shows the
// dialog's help text from "HelpID.cfg" in the data tip, the skinning of
// plain push buttons, DDX_KivControl, F1 and accelerator handling.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/core/Maps.h"
#include "framework/win/Dialog.h"

class CDataExchange;
class CKivBaseDialog;

// The push buttons of a dialog that now draw as CKivShadeButton; owns the
// button objects.
class CKivButtonSkinner {
public:
    CKivButtonSkinner() : m_map(10) {}
    virtual ~CKivButtonSkinner();
    CKivButtonSkinner(const CKivButtonSkinner&) = delete;
    CKivButtonSkinner& operator=(const CKivButtonSkinner&) = delete;

    // The dialog's direct children; nested dialogs are not walked.
    void SkinChildren(HWND hDialog);
    // FALSE for a window that has an object already, is skinned already or
    // is not a plain push button. className null: read from the window.
    BOOL SubclassButton(HWND hButton, const char* className);
    void UnskinChildren(HWND hDialog);

    CMapPtrToPtr m_map;  // button window -> CKivShadeButton*
};

// One running loop (DoModal or RunModalLoop) of a dialog, kept on the
// loop's own stack. When the dialog's window goes while loops run, the
// records are marked ended and the loops leave without touching the object;
// a dialog that deletes itself is deleted by its outermost loop as it leaves.
struct CKivLoopRecord {
    CKivBaseDialog* pDialog;
    CKivLoopRecord* pOuter;
    bool bEnded;
    bool bDeleteOnExit;
    int nResult;  // the modal result when the loop was ended from outside
};

class CKivBaseDialog : public CDialog {
    DECLARE_DYNAMIC(CKivBaseDialog)
public:
    CKivBaseDialog();
    explicit CKivBaseDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CKivBaseDialog() override;

    HACCEL m_hAccel;
    // 0 animated first show, 1 a close command arrived, 2 never animate.
    BYTE m_nShowMode;
    // A modeless singleton: the global that holds it, cleared when its
    // window is gone and the object deletes itself.
    CKivBaseDialog** m_ppOwnerSlot;
    CKivButtonSkinner m_skinner;

    // Reached from WM_HELP; swallows the request.
    BOOL OnHelpInfo(HELPINFO* pHelpInfo) override;
    // The command IDHELP.
    virtual void OnHelp();
    LRESULT OnNcHitTest(CPoint point) override;
    // A click on the caption help button shows the help text.
    void OnNcLButtonDown(UINT nHitTest, CPoint point) override;
    // After the window is gone, before a singleton deletes itself.
    virtual void OnDialogDestroyed();
    // Called by OnCancel so that a dialog frees what it owns.
    virtual void ReleaseData();
    // 18 cancel, 273 close with OK, 0 and 6 hide, 1 to 5 show with a
    // nested loop; without a window the dialog runs modally and its result
    // is returned.
    virtual int ShowDialog(int nCommand);
    // Ends a running loop of this dialog after its next message.
    virtual void StopModalLoop(int nUnused = 0);

    int DoModal() override;
    int RunModalLoop(DWORD dwFlags = 0) override;
    // ShowWindow with an animated activation.
    BOOL AnimateShow(int nCmdShow);
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // "<module short file name>-<help id>".
    CString GetHelpKey() const;
    // Whether a loop of this dialog is running.
    BOOL InOwnLoop() const { return m_pLoops != nullptr; }

protected:
    void PostNcDestroy() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    void OnNcPaint() override;
    BOOL OnNcActivate(BOOL bActive) override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT OnOpenDataTip(WPARAM wParam, LPARAM lParam);

private:
    friend class CKivLoopGuard;
    void FirstShow();
    void DrawCaptionHelpButton();
    void EndRunningLoops(bool bDeleteAfter);

    CKivLoopRecord* m_pLoops;  // the innermost running loop
};

// Binds a dialog item to a control member once: a CKivShadeButton through
// SubclassDlgButton, anything else through SubclassWindow; a failure throws
// CNotSupportedException.
void DDX_KivControl(CDataExchange* pDX, int nIDC, CWnd& rControl);

// Replaces AnimateWindow (tests watch which shows are animated); null
// restores the system's.
typedef BOOL(WINAPI* PFN_ANIMATE_WINDOW)(HWND hWnd, DWORD dwTime, DWORD dwFlags);
void SetAnimateWindowProc(PFN_ANIMATE_WINDOW pfn);
