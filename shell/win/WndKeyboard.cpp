/*
 * Runs a floating window in which typed text is searched and a chosen line is passed on through
 * its list. Keys arrive from the child windows by kKeyInputMessage, from the window's own OnChar
 * and from ShowRequest, and they meet in OnKeyInput, which steers the list or edits the input box.
 * A change of the box, typed or set by code, comes back through OnCommand and starts the search.
 * The file's globals hold the current wizard, the keyboard hook, the window that gets the focus
 * back and the last placement. The constructor must run before Create, because it registers the
 * window class.
 */
#include "shell/win/WndKeyboard.h"

#include <cstring>

#include "framework/win/App.h"
#include "framework/win/Gdi.h"
#include "resources/ShellResourceIds.h"
#include "shell/base/HostLink.h"
#include "shell/win/CellInputEdit.h"
#include "shell/win/KeyWizardList.h"
#include "shell/win/KivButtons.h"
#include "shell/win/ModuleWindows.h"

IMPLEMENT_DYNAMIC(CWndKeyboard, CWnd)

namespace {

const char kClassName[] = "CWndKeyboard";
const char kCaption[] = "键盘精灵";
const char kPinTooltip[] = "总是显示";
const char kCloseTooltip[] = "关闭";
constexpr UINT_PTR kTimerId = 0x4B57;  // unique within the window
// The edit control applies this limit to what the user types into it; text set through
// SetInputText is not cut by it.
constexpr int kInputLimit = 6;

HHOOK g_hKeyboardHook = nullptr;
CWndKeyboard* g_pWizard = nullptr;
// The host main window, to which the focus returns.
HWND g_keyWizardFocusTarget = nullptr;
KeyWizardPlacement g_placement = [] {
    KeyWizardPlacement p;
    p.Clear();
    return p;
}();

// For a first press lParam is, for example, 0x001C0001 and the mask leaves 0. The repeat of a held
// key, 0x401C0001, leaves 0x40000000 and is refused, so holding Enter down counts once.
bool IsEnterPress(WPARAM wParam, LPARAM lParam)
{
    // A key-down (bit 31 clear) that is not an auto-repeat (bit 30 clear).
    return wParam == VK_RETURN && (static_cast<DWORD>(lParam) & 0xC0000000u) == 0;
}

LRESULT CALLBACK KeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    // Only events taken off the queue count (not a peek's look), and only
    // when the focus is outside the wizard: inside it, the input box and the
    // list get Enter themselves, and one press hands over once.
    if (nCode == HC_ACTION && IsEnterPress(wParam, lParam) && g_pWizard && g_pWizard->m_hWnd &&
        ::IsWindowVisible(g_pWizard->m_hWnd) && g_pWizard->GetList() && g_pWizard->GetList()->m_hWnd) {
        HWND hFocus = ::GetFocus();
        if (hFocus != g_pWizard->m_hWnd && !::IsChild(g_pWizard->m_hWnd, hFocus))
            ::SendMessageA(g_pWizard->GetList()->m_hWnd, WM_KEYDOWN, VK_RETURN, lParam);
    }
    // The hook does not swallow the key: after the list has handled its copy, the press goes on
    // along the hook chain towards the focused window.
    return ::CallNextHookEx(g_hKeyboardHook, nCode, wParam, lParam);
}

// The module's unload: the windows go and the worker is asked to stop; it is
// not joined (the loader lock is held).
void ShutdownKeyboardWizard()
{
    // The wizard's destructor clears this pointer, so an unload after a normal delete finds
    // nothing left to do here.
    if (!g_pWizard)
        return;
    CKeyWizardList* pList = g_pWizard->GetList();
    if (g_pWizard->m_hWnd)
        g_pWizard->DestroyWindow();
    if (pList)
        pList->AbandonSearch();
    if (g_hKeyboardHook) {
        ::UnhookWindowsHookEx(g_hKeyboardHook);
        // Cleared so that a destructor running later does not unhook the same handle a second
        // time.
        g_hKeyboardHook = nullptr;
    }
}

}  // namespace

KeyWizardPlacement& GetKeyWizardPlacement() { return g_placement; }

CWndKeyboard* CWndKeyboard::GetCurrent() { return g_pWizard; }

CWndKeyboard::CWndKeyboard() : m_dwFlags(kHideOnFocusLoss)
{
    m_pBrush = new CBrush(::GetSysColor(COLOR_BTNFACE));
    WNDCLASSA wc = {};
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(m_pBrush->m_hObject);
    wc.lpszClassName = kClassName;
    WNDCLASSA existing = {};
    if (!::GetClassInfoA(wc.hInstance, kClassName, &existing))
        ::RegisterClassA(&wc);
    // With a thread id and no module the hook sees this thread's keyboard messages only, so the
    // wizard must be constructed on the thread whose Enter presses it is to catch.
    if (!g_hKeyboardHook)
        g_hKeyboardHook = ::SetWindowsHookExA(WH_KEYBOARD, KeyboardHookProc, nullptr, ::GetCurrentThreadId());
    AddModuleWindowShutdown(&ShutdownKeyboardWizard);
    g_pWizard = this;
}

CWndKeyboard::~CWndKeyboard()
{
    // The hook goes first, since its procedure reaches through g_pWizard to the window and list
    // that are taken apart below.
    if (g_hKeyboardHook) {
        ::UnhookWindowsHookEx(g_hKeyboardHook);
        g_hKeyboardHook = nullptr;
    }
    if (g_pWizard == this)
        g_pWizard = nullptr;
    // Destroyed here, while the object is still a CWndKeyboard, so that its own OnDestroy override
    // can run and kill the timer; from a base destructor the override would no longer be reached.
    // The child objects are deleted only after this.
    if (m_hWnd)
        DestroyWindow();
    // The list's destructor stops the worker once its window is gone.
    delete m_pList;
    m_pList = nullptr;
    delete m_pInputBox;
    m_pInputBox = nullptr;
    delete m_pPinButton;
    m_pPinButton = nullptr;
    delete m_pCloseButton;
    m_pCloseButton = nullptr;
    // The class keeps the brush's handle: the class goes with the module.
    ::UnregisterClassA(kClassName, AfxGetInstanceHandle());
    delete m_pBrush;
}

BOOL CWndKeyboard::Create(CWnd* pParent, int left, int top, int right, int bottom)
{
    return Create(pParent ? pParent->m_hWnd : nullptr, left, top, right, bottom);
}

BOOL CWndKeyboard::Create(HWND hParent, int left, int top, int right, int bottom)
{
    // Kept as the fallback for FocusHost when the host link knows no main window.
    g_keyWizardFocusTarget = hParent;
    // As the window is a popup, hParent becomes its owner and not its parent, which is why
    // CheckHide asks for GW_OWNER. The edges are turned into a size here; an empty rectangle is
    // fine because OnCreate sets the real size.
    return CreateEx(WS_EX_TOOLWINDOW, kClassName, nullptr, WS_POPUP | WS_BORDER | WS_THICKFRAME, left, top,
                    right - left, bottom - top, hParent, nullptr);
}

int CWndKeyboard::OnCreate(LPCREATESTRUCTA)
{
    if (Default() == -1)
        return -1;
    const RECT rcButton = {0, 0, 14, 14};
    // The button object is returned even when its window could not be made, so later code tests
    // m_hWnd as well as the pointer. Both buttons start at the top left corner; OnSize moves the
    // close button, and the pin button stays there.
    auto makeButton = [&](UINT nId, UINT nBitmap, const char* pszTip) {
        CKivButton* pButton = new CKivButton;
        if (pButton->Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rcButton, this, nId)) {
            pButton->m_nBorderStyle = CKivButton::BORDER_FLAT;
            pButton->SetBitmapsById(nBitmap);
            pButton->SetTooltipText(pszTip);
        }
        return pButton;
    };
    m_pPinButton = makeButton(kPinId, IDB_TIP_PIN_OPEN, kPinTooltip);
    m_pCloseButton = makeButton(kCloseId, IDB_TIP_CLOSE, kCloseTooltip);
    const RECT rcEmpty = {0, 0, 0, 0};
    m_pList = new CKeyWizardList;
    m_pList->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                        LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT,
                    rcEmpty, this, kListId);
    m_pInputBox = new CCellInputEdit;
    if (m_pInputBox->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_UPPERCASE | ES_AUTOHSCROLL | ES_WANTRETURN,
                            rcEmpty, this, kInputId)) {
        m_pInputBox->ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
        ::SendMessageA(m_pInputBox->m_hWnd, EM_LIMITTEXT, kInputLimit, 0);
    }
    // Without a list window the size falls back to 200 by 160, which makes the wizard 204 wide and
    // 15 + 160 + 22 = 197 high. The sizing comes after all children are made, so that the OnSize
    // it causes lays them all out.
    const SIZE preferred = m_pList->m_hWnd ? m_pList->GetPreferredSize() : SIZE{200, 160};
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, preferred.cx + 4, kCaptionHeight + preferred.cy + kInputHeight,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    m_nTimer = SetTimer(kTimerId, kHideTimerMs, nullptr);
    return 0;
}

// Lays out from the current client area and ignores the arguments. A client area 197 high gives
// the list rows 15 to 174 (197 - 22 - 15 = 160) and the box rows 176 to 196, with one row free
// between them. Children not yet made are skipped, as a size message can come before OnCreate has
// finished.
void CWndKeyboard::OnSize(UINT nType, int cx, int cy)
{
    Default();
    (void)nType;
    (void)cx;
    (void)cy;
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    if (m_pList && m_pList->m_hWnd)
        ::MoveWindow(m_pList->m_hWnd, rc.left, rc.top + kCaptionHeight, rc.right - rc.left,
                     rc.bottom - kInputHeight - rc.top - kCaptionHeight, TRUE);
    if (m_pInputBox && m_pInputBox->m_hWnd)
        ::MoveWindow(m_pInputBox->m_hWnd, rc.left, rc.bottom - 21, rc.right - rc.left, 21, TRUE);
    if (m_pCloseButton && m_pCloseButton->m_hWnd)
        ::MoveWindow(m_pCloseButton->m_hWnd, rc.right - kCaptionHeight, rc.top, kCaptionHeight, kCaptionHeight,
                     TRUE);
}

void CWndKeyboard::OnPaint()
{
    PAINTSTRUCT ps;
    HDC hDC = ::BeginPaint(m_hWnd, &ps);
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    // The strip leaves a 15-pixel square free at each end for the buttons: in a client area 204
    // wide it runs from 15 to 189. The text colour set below is a COLORREF with blue in the high
    // byte, so 0xFF0000 is blue.
    RECT rcCaption = {rc.left + kCaptionHeight, rc.top, rc.right - kCaptionHeight, rc.top + kCaptionHeight};
    ::FillRect(hDC, &rcCaption, static_cast<HBRUSH>(m_pBrush->m_hObject));
    ::SetTextColor(hDC, 0xFF0000);
    ::SetBkMode(hDC, TRANSPARENT);
    HGDIOBJ hOld = nullptr;
    if (m_pList && m_pList->m_hWnd) {
        // The list's font: the system font may lack the caption's glyphs.
        if (HFONT hFont = reinterpret_cast<HFONT>(::SendMessageA(m_pList->m_hWnd, WM_GETFONT, 0, 0)))
            hOld = ::SelectObject(hDC, hFont);
    }
    ::OffsetRect(&rcCaption, 0, -1);
    ::DrawTextA(hDC, kCaption, -1, &rcCaption, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The font belongs to the list, so it is taken out of the device context again before the
    // painting ends.
    if (hOld)
        ::SelectObject(hDC, hOld);
    ::EndPaint(m_hWnd, &ps);
}

// Reports a press on the bare client area as one on a title bar, so that the default handling lets
// the user drag a window that has no system caption.
void CWndKeyboard::OnLButtonDown(UINT, CPoint point)
{
    ::PostMessageA(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

void CWndKeyboard::OnDestroy()
{
    Default();
    if (m_nTimer)
        ::KillTimer(m_hWnd, kTimerId);
    m_nTimer = 0;
}

// The result is nonzero only when a visible window was there and the command reached it. SW_SHOW
// on a visible wizard changes nothing and gives 0, so the result does not tell whether the wizard
// is on screen.
int CWndKeyboard::ShowWizard(int nCmdShow)
{
    if (!m_hWnd)
        return 0;
    const bool bVisible = ::IsWindowVisible(m_hWnd) != FALSE;
    if (nCmdShow == SW_HIDE) {
        // Done even when the window is already hidden, so no old text or half-collected character
        // is left for the next showing.
        EmptyInput();
        if (!bVisible)
            return 0;
        return ::ShowWindow(m_hWnd, SW_HIDE);
    }
    if (nCmdShow == SW_SHOW) {
        if (bVisible)
            return 0;
        return ::ShowWindow(m_hWnd, SW_SHOW);
    }
    return ::ShowWindow(m_hWnd, nCmdShow);
}

HWND CWndKeyboard::ShowRequest(int nCmdShow, const OpenExpressRequest* pRequest)
{
    if (!m_hWnd)
        return nullptr;
    if (pRequest && pRequest->data) {
        const CString& text = *static_cast<const CString*>(pRequest->data);
        // Only the first byte of the text is used. The cast keeps bytes from 128 up positive; an
        // empty text gives 0, which OnKeyInput drops.
        const unsigned char first = text.IsEmpty() ? 0 : static_cast<unsigned char>(text[0]);
        // A fresh opening with a plain ASCII character starts from an empty box. A byte of 128 or
        // more skips this, because EmptyInput would also reset the collector and lose bytes
        // already fed to it.
        if (nCmdShow == SW_SHOW && !::IsWindowVisible(m_hWnd) && first < 128) {
            EmptyInput();
            if (m_pInputBox && m_pInputBox->m_hWnd)
                ::SetFocus(m_pInputBox->m_hWnd);
            if (m_pList)
                m_pList->ClearLastText();
        }
        ::SendMessageA(m_hWnd, kKeyInputMessage, first, reinterpret_cast<LPARAM>(m_pList ? m_pList->m_hWnd : nullptr));
    }
    if (pRequest && pRequest->data2) {
        const KeyWizardPlacement& placement = *static_cast<const KeyWizardPlacement*>(pRequest->data2);
        // Copies the first 40 bytes of the structure as they lie, and the field last by itself.
        // Adding or moving fields in KeyWizardPlacement changes what these 40 bytes cover.
        std::memcpy(static_cast<void*>(&g_placement), &placement, 40);
        g_placement.last = placement.last;
        if (placement.replyWnd) {
            HWND hReply = static_cast<const CWnd*>(placement.replyWnd)->m_hWnd;
            if (::IsWindow(hReply))
                SetKeyWizardReplyWindow(hReply);
        }
        RECT rcWindow;
        ::GetWindowRect(m_hWnd, &rcWindow);
        const UiRect current{rcWindow.left, rcWindow.top, rcWindow.right, rcWindow.bottom};
        UiRect placed;
        // When no place is found the window stays where it is. Moving comes before ShowWizard, so
        // a hidden wizard appears at its final position.
        if (PlaceKeyWizard(placement.target, placement.anchors, IsPinned(), current, placed))
            ::MoveWindow(m_hWnd, placed.left, placed.top, placed.Width(), placed.Height(), TRUE);
    }
    ShowWizard(nCmdShow);
    return m_hWnd;
}

void CWndKeyboard::SetItemList(int nSubCommand, const OpenExpressRequest* pRequest)
{
    if (m_pList)
        m_pList->SetItemList(nSubCommand, pRequest);
}

void CWndKeyboard::EmptyInput()
{
    // Setting the text raises EN_CHANGE and with it a search, so an already empty box is left
    // alone. The collector is reset in either case, since it can hold bytes while the box is
    // empty.
    if (m_pInputBox && m_pInputBox->m_hWnd && ::GetWindowTextLengthA(m_pInputBox->m_hWnd) > 0)
        SetInputText("");
    m_collector.Reset();
}

void CWndKeyboard::FocusHost()
{
    HWND hHost = GetHostMainWindow();
    if (!hHost)
        hHost = g_keyWizardFocusTarget;
    // The window found is remembered, so the fallback is the latest one known.
    g_keyWizardFocusTarget = hHost;
    if (hHost && ::IsWindow(hHost))
        ::SetFocus(hHost);
}

// Compares with the wizard and its four children by handle. No focus window in this thread, as
// when another program is active, counts as outside.
bool CWndKeyboard::FocusInside() const
{
    HWND hFocus = ::GetFocus();
    if (!hFocus)
        return false;
    for (const CWnd* p : {static_cast<const CWnd*>(this), static_cast<const CWnd*>(m_pList),
                          static_cast<const CWnd*>(m_pInputBox), static_cast<const CWnd*>(m_pPinButton),
                          static_cast<const CWnd*>(m_pCloseButton)}) {
        if (p && p->m_hWnd == hFocus)
            return true;
    }
    return false;
}

void CWndKeyboard::Escape()
{
    EmptyInput();
    if (m_pList)
        m_pList->ClearLastText();
    FocusHost();
    // A pinned wizard stays up and takes the focus back from the host; an unpinned one is hidden
    // and the focus stays with the host.
    if (IsPinned()) {
        if (m_pInputBox && m_pInputBox->m_hWnd)
            ::SetFocus(m_pInputBox->m_hWnd);
    } else {
        ShowWizard(SW_HIDE);
    }
}

// A zero sender is refused first; otherwise it would match a child whose window handle is null.
bool CWndKeyboard::IsSender(const CWnd* pWnd, LPARAM sender)
{
    // Senders pass themselves as their object or as their window.
    return pWnd && sender && (sender == reinterpret_cast<LPARAM>(pWnd) || sender == reinterpret_cast<LPARAM>(pWnd->m_hWnd));
}

CString CWndKeyboard::GetInputText() const
{
    CString text;
    HWND hBox = m_pInputBox ? m_pInputBox->m_hWnd : nullptr;
    const int len = hBox ? ::GetWindowTextLengthA(hBox) : 0;
    if (len <= 0)
        return text;
    char* p = text.GetBuffer(len + 1);
    const int got = ::GetWindowTextA(hBox, p, len + 1);
    // The length asked for beforehand can be larger than the text really copied, so the string is
    // cut to the count that GetWindowTextA returned.
    text.ReleaseBuffer(got < 0 ? 0 : got);
    return text;
}

void CWndKeyboard::SetInputText(LPCSTR lpszText)
{
    if (m_pInputBox && m_pInputBox->m_hWnd)
        ::SetWindowTextA(m_pInputBox->m_hWnd, lpszText ? lpszText : "");
}

// Escape is handled for any sender. After that the sender decides: keys from the input box steer
// the list, keys from the list become text in the box, and a key from anyone else is left alone
// with 0.
LRESULT CWndKeyboard::OnKeyInput(UINT nKey, LPARAM sender)
{
    if (nKey == VK_ESCAPE) {
        Escape();
        return 1;
    }
    HWND hBox = m_pInputBox ? m_pInputBox->m_hWnd : nullptr;
    HWND hList = m_pList ? m_pList->m_hWnd : nullptr;
    if (IsSender(m_pInputBox, sender)) {
        switch (nKey) {
        case VK_RETURN:
            EmptyInput();
            if (hList)
                ::SendMessageA(hList, WM_KEYDOWN, VK_RETURN, 0);
            return 1;
        case VK_PRIOR:
        case VK_NEXT:
        case VK_UP:
        case VK_DOWN:
            // With no lines to move through, the focus stays in the box.
            if (!hList || m_pList->GetCount() <= 0)
                return 0;
            ::SetFocus(hList);
            ::SendMessageA(hList, WM_KEYDOWN, nKey, 0);
            return 1;
        // Nothing to do for ordinary typing in the box: the edit control changes its own text and
        // EN_CHANGE starts the search.
        default:
            return 1;
        }
    }
    if (!IsSender(m_pList, sender))
        return 0;
    switch (nKey) {
    case VK_RETURN:
        // Enter from the list is not sent back to it, unlike Enter from the box, as the list is
        // the one reporting it.
        EmptyInput();
        return 1;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_UP:
    case VK_DOWN:
    case 10:
    case 11:
        return 0;
    case VK_LEFT:
    case VK_RIGHT:
        if (hBox)
            ::SetFocus(hBox);
        return 0;
    default:
        break;
    }
    // The collector takes single bytes, so 0 and codes above 0xFF are dropped here.
    if (nKey == 0 || nKey > 0xFF || !m_pInputBox || !hBox)
        return 1;
    const CString typed = m_collector.Feed(static_cast<unsigned char>(nKey));
    // An empty result means there is no complete text to add yet; the box is not touched and no
    // needless search starts.
    if (typed.IsEmpty())
        return 1;
    const CString text = KeyWizardTyped(GetInputText(), typed);
    // Starts the search by way of EN_CHANGE and puts the caret at the start, so the caret is then
    // moved to the end. The box also gets the focus, and the keys that follow go straight to it.
    SetInputText(text);
    ::SetFocus(hBox);
    ::SendMessageA(hBox, EM_SETSEL, text.GetLength(), text.GetLength());
    ::SendMessageA(hBox, EM_SCROLLCARET, 0, 0);
    return 1;
}

BOOL CWndKeyboard::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == kKeyInputMessage) {
        *pResult = OnKeyInput(static_cast<UINT>(wParam), lParam);
        return TRUE;
    }
    return CWnd::OnUserMessage(message, wParam, lParam, pResult);
}

void CWndKeyboard::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_ESCAPE) {
        Escape();
        return;
    }
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CWndKeyboard::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // One press of Escape produces both a key-down and a character; OnKeyDown has already acted on
    // it, so the character must not run Escape again. Other characters are treated as if typed in
    // the list.
    if (nChar != VK_ESCAPE)
        OnKeyInput(nChar, reinterpret_cast<LPARAM>(m_pList));
    CWnd::OnChar(nChar, nRepCnt, nFlags);
}

void CWndKeyboard::OnPinButton()
{
    // Unpinning also empties and hides the wizard, while pinning only sets the flag that Escape,
    // CheckHide and the placement read. The bitmap has to change together with kPinned.
    if (IsPinned()) {
        m_pPinButton->SetBitmapsById(IDB_TIP_PIN_OPEN);
        m_dwFlags &= ~kPinned;
        EmptyInput();
        ShowWizard(SW_HIDE);
    } else {
        m_pPinButton->SetBitmapsById(IDB_TIP_PIN_DOWN);
        m_dwFlags |= kPinned;
    }
    if (m_pInputBox && m_pInputBox->m_hWnd)
        ::SetFocus(m_pInputBox->m_hWnd);
}

void CWndKeyboard::OnCloseButton()
{
    EmptyInput();
    ShowWizard(SW_HIDE);
    FocusHost();
    if (m_pPinButton)
        m_pPinButton->SetBitmapsById(IDB_TIP_PIN_OPEN);
    // Closing also unpins, so at the next showing the timer may hide the wizard again.
    m_dwFlags &= ~kPinned;
}

BOOL CWndKeyboard::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nId = LOWORD(wParam);
    const UINT nCode = HIWORD(wParam);
    // OnPinButton uses the button without testing it, hence the pointer check here.
    if (nId == kPinId && nCode == BN_CLICKED && m_pPinButton) {
        OnPinButton();
        return TRUE;
    }
    if (nId == kCloseId && nCode == BN_CLICKED) {
        OnCloseButton();
        return TRUE;
    }
    if (nId == kInputId && nCode == EN_CHANGE && m_pList && m_pInputBox) {
        m_pList->StartSearch(GetInputText());
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CWndKeyboard::CheckHide()
{
    // Gathers the facts for DecideKeyWizardTimer and carries out its answer. The two hiding
    // actions differ only in the focus: plain Hide leaves it where the user has put it.
    HWND hParent = m_hWnd ? ::GetWindow(m_hWnd, GW_OWNER) : nullptr;
    switch (DecideKeyWizardTimer(m_hWnd && ::IsWindowVisible(m_hWnd), hParent != nullptr,
                                 hParent && ::IsIconic(hParent), IsPinned(), (m_dwFlags & kHideOnFocusLoss) != 0,
                                 FocusInside())) {
    case KeyWizardTimerAction::HideAndFocusHost:
        EmptyInput();
        ShowWizard(SW_HIDE);
        FocusHost();
        break;
    case KeyWizardTimerAction::Hide:
        EmptyInput();
        ShowWizard(SW_HIDE);
        break;
    case KeyWizardTimerAction::None:
        break;
    }
}

void CWndKeyboard::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kTimerId)
        CheckHide();
    else
        CWnd::OnTimer(nIDEvent);
}
