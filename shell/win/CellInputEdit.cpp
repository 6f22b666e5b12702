/*
 * Edits one line of text, either over a grid cell or as the input box of a wizard window, with
 * m_nMode choosing the path in each handler. In cell mode a finishing key goes through EndByKey,
 * which moves the focus to the parent; losing the focus then calls EndEdit, which notifies the
 * owner and posts the close. The object deletes itself once its window is destroyed. In wizard
 * mode most key presses go to the parent as a message and the object stays its owner's.
 */
#include "shell/win/CellInputEdit.h"

#include <commctrl.h>

#include <algorithm>

#include "framework/core/Cp936.h"
#include "framework/win/Gdi.h"
#include "shell/base/HostLink.h"

namespace {

constexpr UINT kFirstKeyMouse = 1;

bool IsMovementKey(UINT nChar)
{
    return nChar == VK_PRIOR || nChar == VK_NEXT || nChar == VK_LEFT || nChar == VK_UP || nChar == VK_RIGHT ||
           nChar == VK_DOWN;
}

}  // namespace

CCellInputEdit::CCellInputEdit(CWnd* pParent, const RECT& rect, DWORD dwStyle, UINT nID, int nRow, int nColumn,
                               LPCSTR lpszInitialText, UINT nFirstKey)
    : m_nRow(nRow), m_nColumn(nColumn), m_strInitialText(lpszInitialText ? lpszInitialText : ""), m_nLastKey(0),
      m_bExitOnArrows(nFirstKey != kFirstKeyMouse), m_nMode(kModeCell)
{
    if (!Create(dwStyle | WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect, pParent, nID))
        return;
    // Set only after Create succeeded: a window that fails halfway also runs PostNcDestroy, which
    // must not delete the object inside its own constructor.
    m_bSelfDelete = true;
    if (pParent && pParent->m_hWnd)
        SetFont(reinterpret_cast<HFONT>(pParent->SendMessage(WM_GETFONT)), TRUE);
    SetWindowText(m_strInitialText);
    SetFocus();
    const int nLength = m_strInitialText.GetLength();
    // A click or Enter keeps the text and puts the caret at its end.
    if (nFirstKey == kFirstKeyMouse || nFirstKey == VK_RETURN) {
        SetSel(nLength, -1);
        SendMessage(EM_SCROLLCARET);
    } else if (nFirstKey == VK_BACK) {
        // The Backspace that opened the editor is replayed at the end of the text, so "12" opens
        // as "1".
        SetSel(nLength, -1);
        SendMessage(EM_SCROLLCARET);
        SendMessage(WM_CHAR, VK_BACK);
    } else if (nFirstKey >= VK_SPACE && nFirstKey <= VK_DOWN) {
        // The whole text is selected, so the next typed character replaces it.
        SetSel(0, -1);
        SendMessage(EM_SCROLLCARET);
    } else {
        // The key was a typed character: it is sent on over the full selection, so typing 7 over
        // "12" opens with "7".
        SetSel(0, -1);
        SendMessage(EM_SCROLLCARET);
        SendMessage(WM_CHAR, nFirstKey);
    }
}

CCellInputEdit::CCellInputEdit()
    : m_nRow(0), m_nColumn(0), m_nLastKey(0), m_bExitOnArrows(TRUE), m_nMode(kModeWizard)
{
}

CCellInputEdit::~CCellInputEdit() = default;

BOOL CCellInputEdit::PreTranslateMessage(MSG* pMsg)
{
    switch (pMsg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
        // The keys are the editor's alone: no accelerator and no dialog
        // navigation of the windows around it sees them.
        ::TranslateMessage(pMsg);
        ::DispatchMessageA(pMsg);
        return TRUE;
    case WM_SYSCHAR:
        // Characters typed with Alt are swallowed and never reach the control.
        return TRUE;
    default:
        return CKivEdit::PreTranslateMessage(pMsg);
    }
}

void CCellInputEdit::EndByKey(UINT nChar)
{
    // Stored before the focus moves, because SetFocus runs OnKillFocus and EndEdit before it
    // returns, and EndEdit reports this key.
    m_nLastKey = nChar;
    if (HWND hParent = GetParentHandle())
        ::SetFocus(hParent);  // the grid takes the focus, and the editor ends
}

void CCellInputEdit::WizardKeyDown(UINT nChar)
{
    HWND hParent = GetParentHandle();
    if (nChar == VK_LEFT || nChar == VK_RIGHT || nChar == VK_HOME || nChar == VK_END || nChar == VK_DELETE ||
        !hParent) {
        // These keys work inside the box; without a parent, all keys do.
        Default();
        return;
    }
    // Backspace in an empty box closes the wizard by hiding it and hands the focus to the reply
    // window.
    if (nChar == VK_BACK && GetWindowTextLength() == 0) {
        ::ShowWindow(hParent, SW_HIDE);
        if (HWND hReply = GetKeyWizardReplyWindow())
            ::SetFocus(hReply);
        return;
    }
    // The parent may destroy this window while it handles the key, so the handle is copied and
    // checked afterwards instead of the member.
    const HWND hSelf = m_hWnd;
    ::SendMessageA(hParent, kWizardKeyMessage, nChar, reinterpret_cast<LPARAM>(this));
    if (nChar == VK_RETURN && ::IsWindow(hSelf)) {
        // Enter was translated before it came here: its character message
        // waits in the queue for this window and must not reach the box.
        MSG msg;
        // Looked at first without removing, so that a waiting character other than Enter stays in
        // the queue.
        if (::PeekMessageA(&msg, hSelf, WM_CHAR, WM_CHAR, PM_NOREMOVE) && msg.wParam == VK_RETURN)
            ::PeekMessageA(&msg, hSelf, WM_CHAR, WM_CHAR, PM_REMOVE);
    }
}

void CCellInputEdit::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (m_nMode == kModeWizard) {
        WizardKeyDown(nChar);
        return;
    }
    if (IsMovementKey(nChar)) {
        // An editor opened with the mouse keeps the arrows for its caret unless Ctrl is held; one
        // opened by a key ends on them.
        if (m_bExitOnArrows || ::GetKeyState(VK_CONTROL) < 0)
            EndByKey(nChar);
        else
            Default();
        return;
    }
    if (nChar == VK_ESCAPE) {
        // Restored before the focus leaves, so EndEdit reports the original text together with
        // VK_ESCAPE.
        SetWindowText(m_strInitialText);
        EndByKey(VK_ESCAPE);
        return;
    }
    Default();
}

void CCellInputEdit::OnKeyUp(UINT nChar, UINT, UINT)
{
    // Tab and Enter end the edit when they are released; their key-down takes the default path.
    if (m_nMode == kModeCell && (nChar == VK_TAB || nChar == VK_RETURN || nChar == VK_ESCAPE)) {
        EndByKey(nChar);
        return;
    }
    Default();
}

void CCellInputEdit::OnChar(UINT nChar, UINT, UINT)
{
    if (m_nMode == kModeCell) {
        // A double-byte character comes as one message (lead << 8 | trail)
        // or as two; the edit control would take either half as a character
        // of its own, so the cell gets the character whole as text.
        char bytes[2];
        switch (m_typed.Feed(nChar, bytes)) {
        case CCp936CharAssembler::kPending:
            return;
        case CCp936CharAssembler::kDoubleByte:
            InsertCharacter(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]));
            return;
        default:
            break;
        }
    }
    Default();
    if (m_nMode == kModeCell && m_hWnd)
        WidenToText();
}

void CCellInputEdit::InsertCharacter(unsigned char lead, unsigned char trail)
{
    const char text[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
    // Replaces the selection as one edit; TRUE lets the user undo it.
    DefWindowProc(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
    if (m_hWnd)
        WidenToText();
}

void CCellInputEdit::WidenToText()
{
    HWND hParent = GetParentHandle();
    if (!hParent)
        return;
    const CString text = GetWindowText();
    int nTextWidth = 0;
    {
        CClientDC dc(this);
        // A fresh device context holds the system font, so the edit's own font is selected for
        // measuring.
        HGDIOBJ hOld = dc.SelectObject(reinterpret_cast<HGDIOBJ>(GetFont()));
        nTextWidth = dc.GetTextExtent(text).cx;
        if (hOld)
            dc.SelectObject(hOld);
    }
    RECT rc;
    GetWindowRect(&rc);
    ::MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&rc), 2);
    if (nTextWidth + 5 <= rc.right - rc.left)
        return;
    RECT rcParent;
    ::GetClientRect(hParent, &rcParent);
    // The left edge stays and the right one stops at the parent's. With left 10, text 90 and a
    // parent 100 wide, 105 is cut to 100. Text that already fits returns above, so deleting
    // characters does not shrink the editor.
    const int nRight = std::min<int>(rc.left + nTextWidth + 5, rcParent.right);
    MoveWindow(rc.left, rc.top, nRight - rc.left, rc.bottom - rc.top, TRUE);
}

void CCellInputEdit::OnKillFocus(HWND)
{
    Default();
    if (m_nMode == kModeCell)
        EndEdit();
}

void CCellInputEdit::EndEdit()
{
    if (m_nMode != kModeCell || m_bEnded || !m_hWnd)
        return;
    // Set before the notification, because its handler may move the focus and so enter EndEdit
    // again.
    m_bEnded = true;
    CString text = GetWindowText();
    const int nId = GetDlgCtrlID();
    NMLVDISPINFOA info = {};
    info.hdr.hwndFrom = m_hWnd;
    info.hdr.idFrom = static_cast<UINT_PTR>(nId);
    info.hdr.code = static_cast<UINT>(LVN_ENDLABELEDITA);
    info.item.mask = LVIF_TEXT | LVIF_PARAM;
    info.item.iItem = m_nRow;
    info.item.iSubItem = m_nColumn;
    // Points into a local string, valid only while the message is being sent; a receiver that
    // keeps the text must copy it.
    info.item.pszText = text.GetBuffer(text.GetLength());
    info.item.cchTextMax = text.GetLength();
    info.item.lParam = static_cast<LPARAM>(m_nLastKey);
    HWND hOwner = GetWindow(GW_OWNER);
    if (!hOwner)
        hOwner = GetParentHandle();
    const HWND hSelf = m_hWnd;
    if (hOwner)
        ::SendMessageA(hOwner, WM_NOTIFY, static_cast<WPARAM>(nId), reinterpret_cast<LPARAM>(&info));
    text.ReleaseBuffer();
    // Posted rather than destroyed here: the handlers that led to this call are still running on
    // the object, which is deleted when its window goes.
    if (::IsWindow(hSelf))
        ::PostMessageA(hSelf, WM_CLOSE, 0, 0);
}

void CCellInputEdit::PostNcDestroy()
{
    CKivEdit::PostNcDestroy();
    // Nothing may touch the object after the delete.
    if (m_nMode == kModeCell && m_bSelfDelete)
        delete this;
}
