/*
 * Wraps dialogs with different lifetimes in plain C exports. The caption dialog is modeless and
 * tracked by one global pointer, the name dialog lives on the stack for one modal run, and the
 * panel belongs to its window. The modeless ones delete themselves in PostNcDestroy, so after a
 * failed Create the code must work out whether the object still exists. The exports that open
 * dialogs catch everything, log it and return null or -1.
 */
#include "TestDll.h"

#include <cstring>

#include "TestDllIds.h"
#include "framework/core/Exceptions.h"
#include "framework/win/App.h"
#include "framework/win/DataExchange.h"
#include "framework/win/Dialog.h"
#include "framework/win/Log.h"

namespace {

class CCaptionDialog;
CCaptionDialog* g_pCaptionDialog = nullptr;

// A modeless singleton: OK and Cancel destroy the window, and the object
// deletes itself once the window is gone, clearing its global first.
class CCaptionDialog : public CDialog {
public:
    CCaptionDialog() : CDialog(IDD_CAPTION) {}

protected:
    // EndDialog belongs to modal dialogs; a modeless one has to destroy its window, which then
    // leads to PostNcDestroy.
    void OnOK() override { DestroyWindow(); }
    void OnCancel() override { DestroyWindow(); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // The low word holds the command id. The throw happens while a message is dispatched, not
        // inside the export that opened the dialog.
        if (LOWORD(wParam) == IDC_THROW)
            AfxThrowNotSupportedException();
        return CDialog::OnCommand(wParam, lParam);
    }
    void PostNcDestroy() override
    {
        if (g_pCaptionDialog == this)
            g_pCaptionDialog = nullptr;
        delete this;
    }
};

class CNameDialog : public CDialog {
public:
    explicit CNameDialog(HWND hOwner) : CDialog(IDD_NAME) { SetParentHandle(hOwner); }

    CString m_strName;
    int m_nCount = 5;

protected:
    // Serves both directions: it fills the controls from the members, so the count starts at 5,
    // and reads them back for UpdateData(TRUE).
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_NAME, m_strName);
        DDX_Text(pDX, IDC_COUNT, m_nCount);
    }
    void OnOK() override
    {
        if (!UpdateData(TRUE))
            return;
        // Trimming comes before the test, so a name of blanks counts as empty, and the caller
        // receives the trimmed text.
        m_strName.Trim();
        if (m_strName.IsEmpty()) {
            MessageBox("公式名称不能为空！", "提示", MB_OK | MB_ICONWARNING);
            GotoDlgCtrl(GetDlgItemHandle(IDC_NAME));
            return;
        }
        EndDialog(IDOK);
    }
};

}  // namespace

HINSTANCE TestDll_InstanceHandle()
{
    return AfxGetInstanceHandle();
}

HINSTANCE TestDll_ResourceHandle()
{
    return AfxGetResourceHandle();
}

void TestDll_SetLogSink(TestDllLogSink pfnSink, void* pContext)
{
    AfxSetLogSink(pfnSink, pContext);
}

HWND TestDll_ShowCaptionDialog(HWND hOwner)
{
    try {
        if (!g_pCaptionDialog) {
            CCaptionDialog* pDlg = new CCaptionDialog;
            // Set before Create, so that PostNcDestroy can clear it if the window dies during
            // creation.
            g_pCaptionDialog = pDlg;
            if (!pDlg->Create(IDD_CAPTION, hOwner)) {
                // A window that existed and died has deleted the object and
                // cleared the global; one that never came has not.
                if (g_pCaptionDialog == pDlg)
                    delete pDlg;
                g_pCaptionDialog = nullptr;
                return nullptr;
            }
        }
        // A second call shows the existing dialog again; its hOwner is then not used.
        g_pCaptionDialog->ShowWindow(SW_SHOW);
        return g_pCaptionDialog->m_hWnd;
    } catch (...) {
        AfxLogCurrentException("TestDll_ShowCaptionDialog");
        return nullptr;
    }
}

BOOL TestDll_CaptionDialogAlive()
{
    return g_pCaptionDialog != nullptr;
}

int TestDll_RunNameDialog(HWND hOwner, const char* pszInitialName, char* pszName, int nNameSize, int* pnCount)
{
    try {
        CNameDialog dlg(hOwner);
        dlg.m_strName = pszInitialName;
        int nResult = dlg.DoModal();
        if (nResult == IDOK) {
            if (pszName && nNameSize > 0) {
                // Leaves room for the terminator: with a size of 4, "ABCDEF" becomes "ABC".
                strncpy(pszName, dlg.m_strName.GetString(), static_cast<size_t>(nNameSize) - 1);
                pszName[nNameSize - 1] = '\0';
            }
            if (pnCount)
                *pnCount = dlg.m_nCount;
        }
        return nResult;
    } catch (...) {
        AfxLogCurrentException("TestDll_RunNameDialog");
        return -1;
    }
}

HWND TestDll_CreatePanel(HWND hParent)
{
    try {
        // Owned by its window: deleted when the parent takes it down.
        struct CPanel : CDialog {
            CPanel() : CDialog(IDD_PANEL) {}
            void PostNcDestroy() override { delete this; }
        };
        CPanel* pPanel = new CPanel;
        if (!pPanel->Create(IDD_PANEL, hParent))
            return nullptr;  // not deleted: a window that died took the object with it
        return pPanel->m_hWnd;
    } catch (...) {
        AfxLogCurrentException("TestDll_CreatePanel");
        return nullptr;
    }
}
