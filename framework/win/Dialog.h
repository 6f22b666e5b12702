// Dialogs from templates in the module's resources: modal (DoModal, the
// layer's own loop), modeless, or child panels embedded in another window.
#pragma once

#include <windows.h>

#include "framework/win/Wnd.h"

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog() noexcept;
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr) noexcept;
    explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr) noexcept;

    // Modeless or child creation. The parent is pParentWnd, else the one
    // given to the constructor or SetParentHandle, else the main window.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    BOOL Create(UINT nIDTemplate, HWND hParentWnd);
    BOOL Create(LPCSTR lpszTemplateName, HWND hParentWnd);
    BOOL CreateIndirect(LPCDLGTEMPLATEA lpDialogTemplate, HWND hParentWnd, HINSTANCE hInst = nullptr);

    // Runs the dialog modally: the owner (see PreModal) is disabled while
    // it runs and enabled again before the window is destroyed. Returns the
    // value given to EndDialog, or -1 when there is no template or the
    // window could not be made.
    virtual int DoModal();

    // A parent or owner that has no object (a host window).
    void SetParentHandle(HWND hWndParent) noexcept { m_hWndParent = hWndParent; }

    virtual BOOL OnInitDialog();  // default: UpdateData(FALSE), TRUE
    virtual void OnOK();          // default: UpdateData(TRUE), then EndDialog(IDOK)
    virtual void OnCancel();      // default: EndDialog(IDCANCEL)
    // Stores the result; a running modal loop ends after the WM_NULL this
    // posts; a modeless dialog is hidden.
    void EndDialog(int nResult);

    BOOL PreTranslateMessage(MSG* pMsg) override;

    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(HWND hWndCtrl);
    void SetDefID(UINT nID);
    DWORD GetDefID() const;
    void MapDialogRect(LPRECT lpRect) const;

    // The style of a DLGTEMPLATE or DLGTEMPLATEEX.
    static DWORD GetTemplateStyle(LPCDLGTEMPLATEA lpTemplate) noexcept;

    // The template: a resource name or id, else a handle, else a pointer.
    LPCSTR m_lpszTemplateName;
    HGLOBAL m_hDialogTemplate;
    LPCDLGTEMPLATEA m_lpDialogTemplate;
    CWnd* m_pParentWnd;
    HWND m_hWndParent;
    UINT m_nIDHelp;

protected:
    // The owner of a modal run: the given parent (its top-level window when
    // it is a child), else the main window; null when there is none.
    HWND PreModal();
    void PostModal();
    // The template of m_lpszTemplateName from AfxGetResourceHandle(), else
    // the handle's or the pointer's; null when none is found.
    LPCDLGTEMPLATEA LoadTemplate() const;
    BOOL CreateDlgIndirect(LPCDLGTEMPLATEA lpTemplate, HWND hWndParent, HINSTANCE hInst);
    HWND EffectiveParent() const;

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // IDOK and IDCANCEL (buttons, Enter, Esc, accelerators) to OnOK/OnCancel.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    HWND m_hWndTop;  // the owner found by PreModal
};
