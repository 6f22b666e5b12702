/*
 * Shows message boxes after filling in a missing owner, caption or text. An installed responder
 * gets the completed arguments in place of the system box, and its return value becomes the user's
 * answer.
 */
#include "framework/win/MessageBox.h"

#include "framework/win/App.h"
#include "framework/win/Wnd.h"

namespace {

// Set on the user-interface thread by tests and the shell only.
AfxMessageBoxResponder g_pfnResponder = nullptr;
void* g_pResponderContext = nullptr;

}  // namespace

void AfxSetMessageBoxResponder(AfxMessageBoxResponder pfnResponder, void* pContext,
                               AfxMessageBoxResponder* ppfnPrevious, void** ppPreviousContext)
{
    if (ppfnPrevious)
        *ppfnPrevious = g_pfnResponder;
    if (ppPreviousContext)
        *ppPreviousContext = g_pResponderContext;
    g_pfnResponder = pfnResponder;
    g_pResponderContext = pfnResponder ? pContext : nullptr;
}

int AfxModuleMessageBox(HWND hOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    if (!hOwner) {
        // This sees only windows of the calling thread, hence the fallback to the main window.
        hOwner = ::GetActiveWindow();
        if (!hOwner)
            hOwner = AfxGetSafeHwnd(AfxGetMainWnd());
    }
    if (hOwner && !::IsWindow(hOwner))
        hOwner = nullptr;
    // A message box disables its owner while open; with a child as owner, the rest of its
    // top-level window would stay usable.
    if (hOwner && (::GetWindowLongA(hOwner, GWL_STYLE) & WS_CHILD))
        hOwner = ::GetAncestor(hOwner, GA_ROOT);
    if (!lpszCaption) {
        CWinApp* pApp = AfxGetApp();
        lpszCaption = (pApp && pApp->m_pszAppName) ? pApp->m_pszAppName : "提示";
    }
    if (!lpszText)
        lpszText = "";
    if (g_pfnResponder)
        return g_pfnResponder(hOwner, lpszText, lpszCaption, nType, g_pResponderContext);
    // A null owner is allowed here and gives a box without one.
    return ::MessageBoxA(hOwner, lpszText, lpszCaption, nType);
}

int AfxMessageBox(LPCSTR lpszText, UINT nType)
{
    return AfxModuleMessageBox(nullptr, lpszText, nullptr, nType);
}
