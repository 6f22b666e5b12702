/*
 * Sorts the box's key presses: caret keys and Delete stay with the edit, Backspace in an empty box
 * hides the wizard and returns the focus, and other keys are sent to the parent.
 */
#include "shell/win/KeyWizardInputBox.h"

#include "shell/base/HostLink.h"
#include "shell/win/WndKeyboard.h"

IMPLEMENT_DYNAMIC(CKeyWizardInputBox, CKivEdit)

CString CKeyWizardInputBox::GetText() const
{
    CString text;
    if (!m_hWnd)
        return text;
    const int len = ::GetWindowTextLengthA(m_hWnd);
    if (len <= 0)
        return text;
    char* p = text.GetBuffer(len + 1);
    const int got = ::GetWindowTextA(m_hWnd, p, len + 1);
    text.ReleaseBuffer(got < 0 ? 0 : got);
    return text;
}

void CKeyWizardInputBox::SetText(LPCSTR lpszText)
{
    if (m_hWnd)
        ::SetWindowTextA(m_hWnd, lpszText ? lpszText : "");
}

void CKeyWizardInputBox::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    HWND hParent = ::GetParent(m_hWnd);
    // Without a parent there is no receiver, so the edit handles every key itself.
    if (nChar == VK_LEFT || nChar == VK_RIGHT || nChar == VK_HOME || nChar == VK_END || nChar == VK_DELETE ||
        !hParent) {
        CKivEdit::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    // With text present, Backspace is forwarded like other keys; the edit deletes on the WM_CHAR
    // that follows.
    if (nChar == VK_BACK && ::GetWindowTextLengthA(m_hWnd) == 0) {
        CWnd* pParent = CWnd::FromHandlePermanent(hParent);
        if (pParent && pParent->IsKindOf(RUNTIME_CLASS(CWndKeyboard)))
            static_cast<CWndKeyboard*>(pParent)->ShowWizard(SW_HIDE);
        else
            ::ShowWindow(hParent, SW_HIDE);
        if (HWND hReply = GetKeyWizardReplyWindow())
            ::SetFocus(hReply);
        return;
    }
    // Handling the key may destroy this box, so its handle is saved first and no member is used
    // after the send.
    HWND hBox = m_hWnd;
    ::SendMessageA(hParent, CWndKeyboard::kKeyInputMessage, nChar, reinterpret_cast<LPARAM>(hBox));
    if (nChar == VK_RETURN && ::IsWindow(hBox)) {
        // The character Enter produced would only beep.
        MSG msg;
        ::PeekMessageA(&msg, hBox, WM_CHAR, WM_CHAR, PM_REMOVE);
    }
}
