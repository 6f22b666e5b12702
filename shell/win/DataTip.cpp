/*
 * Shows a small popup with a title, a text and pin and close buttons, near the cursor or at an
 * anchor point. A request goes from OpenDataTip or a registered message to ShowTip, which sizes
 * the window for its text and then shows it at once or starts a timer that leads to ShowNow. Two
 * hooks on the creating thread watch keys and mouse and hide the current tip. The hooks and the
 * request functions share global pointers, which are cleared as windows and objects go.
 * ShutdownDataTips has to run while the module is still loaded.
 */
#include "shell/win/DataTip.h"

#include <cstdio>
#include <vector>

#include "resources/ShellResourceIds.h"
#include "framework/core/Arrays.h"
#include "framework/win/App.h"
#include "framework/win/Gdi.h"
#include "framework/win/Log.h"
#include "shell/base/DataPath.h"
#include "shell/base/HostLink.h"
#include "shell/base/Profile.h"
#include "shell/base/ShellUtil.h"
#include "shell/win/KivButtons.h"
#include "shell/win/KivMenu.h"

IMPLEMENT_DYNAMIC(CZRDataTipText, CEdit)
IMPLEMENT_DYNCREATE(CZRDataTip, CWnd)

short g_nTipShowDelay = kTipDefaultDelay;
// Goes to TipVisibleLines with the line count of the text, which answers how many lines show and
// whether a scroll bar is needed.
short g_nTipMaxLines = 8;

namespace {

const char kTipClassName[] = "CZRDataTip";
const char kPinTooltip[] = "打开总是显示锁定";
const char kUnpinTooltip[] = "取消总是显示锁定";
const char kCloseTooltip[] = "关闭提示";
// Timers belong to a window, so one id serves every tip.
const UINT_PTR kShowTimerId = 0x7A01;

// The shared tip that OpenDataTip uses. It is owned here: GetTipWindow makes and replaces it, and
// ShutdownDataTips deletes it.
CZRDataTip* g_pTipSingleton = nullptr;
// The tip on screen, not owned. ShowNow sets it, and HideTip, OnNcDestroy and the destructor clear
// it; the hooks act on this tip alone.
CZRDataTip* g_pCurrentTip = nullptr;
// Counts tip objects, not windows; the hooks are removed when it falls to zero.
short g_nTipInstances = 0;
HHOOK g_hKeyboardHook = nullptr;
HHOOK g_hMouseHook = nullptr;
BOOL g_bClassRegistered = FALSE;
CBrush* g_pClassBrush = nullptr;
CBrush g_brTextBack;
// Left by the latest cursor placement in ShowTip and read by the mouse hook. They are shared by
// all tips, not kept per tip.
short g_nOverflowX = 10;
short g_nOverflowY = 10;
// Used until SetTipText has measured the text font.
int g_nLineHeight = 16;
// Every tip object alive, for the unload.
std::vector<CZRDataTip*> g_liveTips;

// The system's tooltip colours, read once at load.
const COLORREF g_clrTipBack = ::GetSysColor(COLOR_INFOBK);
const COLORREF g_clrTipText = ::GetSysColor(COLOR_INFOTEXT);

BOOL RegisterTipClass()
{
    if (g_bClassRegistered)
        return TRUE;
    WNDCLASSA wc = {};
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    // The brush is read at registration, so InstallHooks creates it before it calls this function.
    wc.hbrBackground = g_pClassBrush ? static_cast<HBRUSH>(g_pClassBrush->m_hObject) : nullptr;
    wc.lpszClassName = kTipClassName;
    WNDCLASSA existing = {};
    // A class that is already registered under this name counts as success; registering it twice
    // would fail.
    if (!::GetClassInfoA(wc.hInstance, kTipClassName, &existing) && !::RegisterClassA(&wc))
        return FALSE;
    g_bClassRegistered = TRUE;
    return TRUE;
}

bool LiveWindow(const CZRDataTip* pTip)
{
    // The pointer alone proves nothing, since a tip object can outlive its window.
    return pTip && pTip->m_bCreated && pTip->m_hWnd && ::IsWindow(pTip->m_hWnd);
}

CString DialogTipFile()
{
    // Built once, again only when the module folder moves (tests).
    static CString s_path;
    static unsigned s_generation = ~0u;
    if (s_generation != GetModuleFolderGeneration() || s_path.IsEmpty()) {
        s_generation = GetModuleFolderGeneration();
        s_path = GetDataPath(kDataSetting) + "DialogTip.cfg";
    }
    return s_path;
}

// The text a control's tip takes from the file; empty when there is none.
// The entry is written with the title when it is missing, so that the file
// names every control that asked.
bool TipTextFromFile(CWnd* pControl, const CString& strTitle, CString& strText)
{
    CString strKey;
    // The parent names the file section by filling the string whose address it gets. An empty
    // answer means that it has no section, and the caller then shows no tip.
    HWND hParent = ::GetParent(pControl->m_hWnd);
    if (hParent) {
        ::SendMessageA(hParent, OpenDataTipMessage(), 0, reinterpret_cast<LPARAM>(&strKey));
        if (strKey.IsEmpty())
            return false;
    }
    char szEntry[16];
    snprintf(szEntry, sizeof(szEntry), "%i", pControl->GetDlgCtrlID());
    CString strFile = DialogTipFile();
    char szValue[256] = "";
    ReadProfileText(strKey, szEntry, "", szValue, sizeof(szValue), strFile);
    // The first request writes the title as the value and still returns an empty text. Later
    // requests read the title back, and OpenDataTip drops a text equal to the title, so nothing
    // shows until someone edits the entry.
    if (!szValue[0])
        ::WritePrivateProfileStringA(strKey, szEntry, strTitle, strFile);
    strText = szValue;
    return true;
}

}  // namespace

UINT OpenDataTipMessage()
{
    // Registered once and kept. The message has two uses: TipTextFromFile sends a CString address
    // to ask for a section name, and a tip that receives it expects a DataTipRequest.
    static const UINT s_nId = ::RegisterWindowMessageA(HostMessageText(HostMessage::OpenDataTip));
    return s_nId;
}

// ---- CZRDataTipText -------------------------------------------------------------

void CZRDataTipText::OnLButtonDown(UINT, CPoint point)
{
    // A press in the text drags the whole tip.
    HWND hTip = ::GetParent(m_hWnd);
    // Non-client messages carry screen coordinates. HTCAPTION makes the system move the tip as if
    // its caption had been pressed, though it has none.
    ClientToScreen(&point);
    if (hTip)
        ::PostMessageA(hTip, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

// Left empty, like the move handler below, so the edit control does not run its own mouse
// selection.
void CZRDataTipText::OnLButtonUp(UINT, CPoint) {}
void CZRDataTipText::OnMouseMove(UINT, CPoint) {}

BOOL CZRDataTipText::OnSetCursor(HWND, UINT, UINT)
{
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    // TRUE ends the handling here; otherwise the edit control would put its text cursor back.
    return TRUE;
}

// ---- CZRDataTip: life -------------------------------------------------------------

CZRDataTip::CZRDataTip()
    : m_nOffsetX(kTipCursorOffset), m_nOffsetY(kTipCursorOffset), m_nPointX(0), m_nPointY(0),
      m_bCreated(FALSE), m_nShowTimer(0), m_rcText{}, m_nWidth(kTipMinWidth), m_nHeight(0),
      m_pTitleFont(CreateFontEx("Arial", 12, 2)), m_pTextFont(CreateFontEx("Arial", 12, 0)),
      m_pTextField(nullptr), m_dwFlags(0)
{
    // Done in the constructor, so the window class and its brush exist before Create needs them.
    InstallHooks();
    ++g_nTipInstances;
    g_liveTips.push_back(this);
}

CZRDataTip::~CZRDataTip()
{
    for (auto it = g_liveTips.begin(); it != g_liveTips.end(); ++it) {
        if (*it == this) {
            g_liveTips.erase(it);
            break;
        }
    }
    // The globals let go of this tip before its window is destroyed, so a hook call during the
    // teardown does not reach it.
    if (g_pCurrentTip == this)
        g_pCurrentTip = nullptr;
    if (g_pTipSingleton == this)
        g_pTipSingleton = nullptr;
    // The last tip takes the hooks with it; the next constructor installs them again.
    if (--g_nTipInstances <= 0) {
        g_nTipInstances = 0;
        if (g_hKeyboardHook)
            ::UnhookWindowsHookEx(g_hKeyboardHook);
        if (g_hMouseHook)
            ::UnhookWindowsHookEx(g_hMouseHook);
        g_hKeyboardHook = g_hMouseHook = nullptr;
    }
    // The window goes first and takes its child windows along. The text field and button objects
    // follow, and the fonts go last because the text field was using them.
    if (m_hWnd)
        DestroyWindow();
    delete m_pTextField;
    m_pTextField = nullptr;
    RemoveButtons();
    delete m_pTitleFont;
    delete m_pTextFont;
}

void CZRDataTip::InstallHooks()
{
    if (!g_pClassBrush)
        g_pClassBrush = new CBrush(g_clrTipBack);
    RegisterTipClass();
    DWORD nThread = ::GetCurrentThreadId();
    // Installed for the current thread only, which is why no module handle is passed. The null
    // checks make repeated calls harmless to hooks already in place.
    if (!g_hKeyboardHook)
        g_hKeyboardHook = ::SetWindowsHookExA(WH_KEYBOARD, TipKeyboardHookProc, nullptr, nThread);
    if (!g_hMouseHook)
        g_hMouseHook = ::SetWindowsHookExA(WH_MOUSE, TipMouseHookProc, nullptr, nThread);
}

BOOL CZRDataTip::Create(CWnd* pParentWnd, DWORD dwFlags)
{
    m_dwFlags = dwFlags;
    // The popup is owned by this window and is destroyed along with it; the desktop stands in when
    // there is no parent.
    HWND hParent = pParentWnd && pParentWnd->m_hWnd ? pParentWnd->m_hWnd : ::GetDesktopWindow();
    m_nWidth = kTipMinWidth;
    m_nHeight = 0;
    g_brTextBack.CreateSolidBrush(*GetBackColor());
    if (!RegisterTipClass())
        return FALSE;
    // Created hidden and without height. SetTipText works out the size and ShowNow makes it
    // visible.
    if (!CreateEx(WS_EX_TOOLWINDOW, kTipClassName, nullptr, WS_POPUP | WS_CLIPSIBLINGS | WS_BORDER, 0, 0,
                  kTipMinWidth, 0, hParent, nullptr))
        return FALSE;
    m_bCreated = TRUE;
    m_pTextField = new CZRDataTipText;
    RECT rc = {0, 0, kTipMinWidth, 0};
    // A text field that fails does not fail Create; SetTipText and Reposition check for its window
    // before they use it.
    if (m_pTextField->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, rc,
                             this, IDC_TIP_TEXT))
        m_pTextField->SetFont(m_pTextFont, FALSE);
    AddButton(IDC_TIP_PIN);
    AddButton(IDC_TIP_CLOSE);
    return TRUE;
}

BOOL CZRDataTip::DestroyWindow()
{
    // Stopped while the window still exists, since KillTimer needs its handle.
    if (m_nShowTimer && m_hWnd)
        KillTimer(m_nShowTimer);
    m_nShowTimer = 0;
    return CWnd::DestroyWindow();
}

void CZRDataTip::OnNcDestroy()
{
    // Runs also when the owner's destruction takes the tip along. With the flag cleared,
    // LiveWindow fails and GetTipWindow knows that it must build a new tip.
    m_bCreated = FALSE;
    m_nShowTimer = 0;
    if (g_pCurrentTip == this)
        g_pCurrentTip = nullptr;
    CWnd::OnNcDestroy();
}

CZRDataTip* CZRDataTip::GetTipWindow()
{
    if (g_pTipSingleton) {
        // The object may have lost its window together with the main window; it is then deleted
        // and made anew.
        if (LiveWindow(g_pTipSingleton))
            return g_pTipSingleton;
        delete g_pTipSingleton;
        g_pTipSingleton = nullptr;
    }
    CZRDataTip* pTip = new CZRDataTip;
    g_pTipSingleton = pTip;
    if (!pTip->Create(AfxGetMainWnd(), 0)) {
        // The destructor also clears g_pTipSingleton, so the next call starts from nothing.
        delete pTip;
        return nullptr;
    }
    return pTip;
}

CZRDataTip* CZRDataTip::GetCurrentTip()
{
    return g_pCurrentTip;
}

// ---- buttons ----------------------------------------------------------------------

CKivButton* CZRDataTip::GetButton(UINT nId) const
{
    void* p = nullptr;
    return m_buttons.Lookup(static_cast<WORD>(nId), p) ? static_cast<CKivButton*>(p) : nullptr;
}

CKivButton* CZRDataTip::AddButton(UINT nId)
{
    // A second call for the same id hands back the button already there, so the map never loses
    // one that it owns.
    if (CKivButton* pExisting = GetButton(nId))
        return pExisting;
    if (nId != IDC_TIP_PIN && nId != IDC_TIP_CLOSE)
        return nullptr;
    RECT rc = {0, 0, 14, 14};
    if (nId == IDC_TIP_CLOSE) {
        RECT rcClient;
        GetClientRect(&rcClient);
        // Placed at the top right corner; OnSize keeps it there as the width changes.
        rc = {rcClient.right - 14, rcClient.top, rcClient.right, rcClient.top + 14};
    }
    CKivButton* pButton = new CKivButton;
    if (!pButton->Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, rc, this, nId)) {
        delete pButton;
        return nullptr;
    }
    pButton->m_nBorderStyle = CKivButton::BORDER_FLAT;
    pButton->SetBitmapsById(nId == IDC_TIP_PIN ? IDB_TIP_PIN_OPEN : IDB_TIP_CLOSE);
    pButton->SetTooltipText(nId == IDC_TIP_PIN ? kPinTooltip : kCloseTooltip);
    // Entered only once its window exists. From here on the map owns the button until
    // RemoveButtons deletes it.
    m_buttons.SetAt(static_cast<WORD>(nId), pButton);
    return pButton;
}

void CZRDataTip::RemoveButtons()
{
    POSITION pos = m_buttons.GetStartPosition();
    while (pos) {
        WORD nId = 0;
        void* p = nullptr;
        m_buttons.GetNextAssoc(pos, nId, p);
        // Deletes the button but leaves the map entry, so the walk stays valid; RemoveAll drops
        // the entries afterwards.
        delete static_cast<CKivButton*>(p);
    }
    m_buttons.RemoveAll();
}

void CZRDataTip::SetPinned(BOOL bPinned)
{
    if (bPinned)
        m_dwFlags |= TIP_PINNED;
    else
        m_dwFlags &= ~TIP_PINNED;
    // The tooltip names what the next press does, so a pinned tip offers to unpin.
    if (CKivButton* pPin = GetButton(IDC_TIP_PIN)) {
        pPin->SetBitmapsById(bPinned ? IDB_TIP_PIN_DOWN : IDB_TIP_PIN_OPEN);
        pPin->SetTooltipText(bPinned ? kUnpinTooltip : kPinTooltip);
    }
}

void CZRDataTip::OnButton(UINT nId)
{
    CKivButton* pButton = GetButton(nId);
    // Without its button an id does nothing, so ShowTip's pinning also depends on the pin button
    // having been created.
    if (!pButton)
        return;
    if (nId == IDC_TIP_PIN) {
        SetPinned(!IsPinned());
    } else if (nId == IDC_TIP_CLOSE) {
        SetPinned(FALSE);
        HideTip();
    }
    if (pButton->m_hWnd)
        pButton->RedrawWindow();
}

BOOL CZRDataTip::OnCommand(WPARAM wParam, LPARAM lParam)
{
    UINT nId = LOWORD(wParam);
    // Ids from 4096 to 4352 end here, even when no button has the id; others go on to the base
    // class.
    if (nId >= 4096 && nId <= 4352) {
        OnButton(nId);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// ---- colours ----------------------------------------------------------------------

const COLORREF* CZRDataTip::GetBackColor() { return &g_clrTipBack; }
const COLORREF* CZRDataTip::GetTextColor() { return &g_clrTipText; }
const COLORREF* CZRDataTip::GetTitleBackColor() { return &g_clrTipBack; }
const COLORREF* CZRDataTip::GetTitleTextColor() { return &g_clrTipText; }

// ---- requests -------------------------------------------------------------------

void CZRDataTip::ShowTip(int x, int y, LPCSTR lpszTitle, LPCSTR lpszText, int, int, CWnd* pArea,
                         DWORD dwFlags)
{
    // The new flags replace the old ones except for the pin, which outlasts a new request.
    m_dwFlags = dwFlags | (m_dwFlags & TIP_PINNED);
    // A tip shown at once is pinned through its button, so that bitmap and tooltip follow.
    // OnButton toggles, hence the test that it is not pinned yet.
    if ((dwFlags & TIP_SHOW_NOW) && !IsPinned())
        OnButton(IDC_TIP_PIN);
    // An anchor counts only from x = 1 upwards. An anchored request at x = 0 takes the cursor
    // position like any other.
    if (!((dwFlags & TIP_ANCHORED) && x >= 1)) {
        POINT pt;
        if (!::GetCursorPos(&pt))
            return;
        x = pt.x;
        y = pt.y;
    }
    // The same request again: the first one stands.
    if (x == m_nPointX && y == m_nPointY && !(dwFlags & TIP_SHOW_NOW))
        return;
    m_nPointX = x;
    m_nPointY = y;
    m_strTitle = lpszTitle ? lpszTitle : "";
    // Comes before the offsets below, which need the width and height that it works out.
    SetTipText(lpszText);
    if (dwFlags & TIP_SHOW_NOW) {
        ShowNow();
        return;
    }
    // A pinned tip on screen has its new text already and stays where it is, without a timer.
    if (IsPinned() && m_hWnd && IsWindowVisible())
        return;
    if (!m_hWnd)
        return;

    // The delay starts over with each new request, so the tip waits from the latest one.
    if (m_nShowTimer)
        KillTimer(m_nShowTimer);
    m_nShowTimer = 0;
    // Cursor tips get their offsets now; ShowNow works out those of anchored tips. Without a
    // usable area window the desktop is the area.
    if (!(dwFlags & TIP_ANCHORED)) {
        RECT rcArea;
        ::GetWindowRect(pArea && pArea->m_hWnd ? pArea->m_hWnd : ::GetDesktopWindow(), &rcArea);
        UiRect area{rcArea.left, rcArea.top, rcArea.right, rcArea.bottom};
        TipAxisOffset ox = TipCursorOffsetX(x, m_nWidth, area);
        TipAxisOffset oy = TipCursorOffsetY(y, m_nHeight, area);
        m_nOffsetX = ox.offset;
        m_nOffsetY = oy.offset;
        g_nOverflowX = static_cast<short>(ox.widening);
        g_nOverflowY = static_cast<short>(oy.widening);
    }
    m_nShowTimer = SetTimer(kShowTimerId, static_cast<UINT>(TipShowDelay(dwFlags, g_nTipShowDelay)));
}

void CZRDataTip::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kShowTimerId) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    // A window timer repeats, so it is stopped at its first tick.
    KillTimer(kShowTimerId);
    m_nShowTimer = 0;
    POINT pt = {0, 0};
    // The match is exact: for a request made at (100, 50), a cursor now at (101, 50) cancels the
    // tip.
    bool bStill = ::GetCursorPos(&pt) && pt.x == m_nPointX && pt.y == m_nPointY;
    // A cursor that moved on cancels a cursor tip.
    if ((m_dwFlags & TIP_ANCHORED) || bStill)
        ShowNow();
}

void CZRDataTip::ShowNow()
{
    if (!m_bCreated || !m_hWnd)
        return;
    // A tip over an open popup menu would cover it.
    if (CKivMenu::IsPopupActive())
        return;
    // One tip shows at a time. The other tip is put away with HideTip, which also takes its pin
    // off.
    if (g_pCurrentTip && g_pCurrentTip != this)
        g_pCurrentTip->HideTip();
    // Showing this tip again keeps its pin.
    else if (g_pCurrentTip == this && IsWindowVisible())
        ShowWindow(SW_HIDE);

    UiPoint pos{m_nPointX, m_nPointY};
    UiPoint offset{m_nOffsetX, m_nOffsetY};
    if (m_dwFlags & TIP_ANCHORED) {
        UiRect r = TipAnchoredRect(pos, m_nWidth, m_nHeight, m_dwFlags);
        CWnd* pMain = AfxGetMainWnd();
        HWND hMain = pMain && pMain->m_hWnd ? pMain->m_hWnd : ::GetDesktopWindow();
        RECT rcClient;
        ::GetClientRect(hMain, &rcClient);
        ::MapWindowPoints(hMain, nullptr, reinterpret_cast<POINT*>(&rcClient), 2);
        offset = TipAnchoredOffset(r, {rcClient.left, rcClient.top, rcClient.right, rcClient.bottom});
        // Stored before Reposition, which reads both offsets from the members when it moves an
        // unpinned tip.
        m_nOffsetX = offset.x;
        m_nOffsetY = offset.y;
        Reposition(r.left, r.top);
        pos = {r.left, r.top};
    }
    UiPoint final = TipFinalPosition(pos, offset, m_nWidth, m_nHeight, ::GetSystemMetrics(SM_CXSCREEN),
                                     ::GetSystemMetrics(SM_CYSCREEN));
    // The size was set by Reposition and is left alone. The tip is shown without activation, so
    // the user's control keeps the focus.
    SetWindowPos(HWND_TOP, final.x, final.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
    // Set once the tip is up; from here on the hooks may hide it.
    g_pCurrentTip = this;
}

void CZRDataTip::HideTip()
{
    if (!m_bCreated || !m_hWnd)
        return;
    if (IsWindowVisible())
        ShowWindow(SW_HIDE);
    // A request still waiting for its delay is dropped too, otherwise the tip would appear after
    // it was hidden.
    if (m_nShowTimer)
        KillTimer(m_nShowTimer);
    m_nShowTimer = 0;
    if (IsPinned())
        SetPinned(FALSE);
    if (g_pCurrentTip == this)
        g_pCurrentTip = nullptr;
}

void CZRDataTip::SetTipText(LPCSTR lpszText, int, int)
{
    m_strText = lpszText ? lpszText : "";
    if (!m_pTextField || !m_pTextField->m_hWnd)
        return;

    CStringArray lines;
    SplitString(m_strText, "\r", lines);
    // The longest line is chosen by byte count, the first one on a tie, and it alone is measured.
    // Lines of 2, 6 and 6 bytes give index 1; -1 stands for no lines and leads to an empty text.
    int nLongest = -1;
    for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
        if (nLongest < 0 || lines[i].GetLength() > lines[nLongest].GetLength())
            nLongest = static_cast<int>(i);
    }
    CString strLongest = nLongest >= 0 ? lines[nLongest] : CString();
    SIZE sz = {0, 0};
    HDC hDC = ::GetDC(m_pTextField->m_hWnd);
    if (hDC) {
        // A fresh device context holds the system font, so the tip's font is selected before
        // measuring and the old object put back after.
        HGDIOBJ hOld = ::SelectObject(hDC, m_pTextFont ? m_pTextFont->m_hObject : ::GetStockObject(DEFAULT_GUI_FONT));
        ::GetTextExtentPoint32A(hDC, strLongest.GetString(), strLongest.GetLength(), &sz);
        TEXTMETRICA tm = {};
        if (::GetTextMetricsA(hDC, &tm))
            g_nLineHeight = tm.tmHeight;
        ::SelectObject(hDC, hOld);
        ::ReleaseDC(m_pTextField->m_hWnd, hDC);
    }
    RECT rcDesktop;
    ::GetWindowRect(::GetDesktopWindow(), &rcDesktop);
    m_nWidth = TipContentWidth(sz.cx, rcDesktop.right - rcDesktop.left);

    // The field gets its new width before the text, because the wrapping, and with it the line
    // count asked for below, depends on the width.
    m_pTextField->SetWindowPos(nullptr, 0, 0, m_nWidth + 4, m_rcText.bottom - m_rcText.top,
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_pTextField->SetWindowText(m_strText);
    TipLines shown = TipVisibleLines(m_pTextField->GetLineCount(), g_nTipMaxLines);
    m_pTextField->ShowScrollBar(SB_VERT, shown.scrollBar);
    m_nHeight = TipContentHeight(g_nLineHeight, shown.shown);
    // An anchored tip is placed later by ShowNow; here (0, 0) stands for the requested point.
    if (!(m_dwFlags & TIP_ANCHORED))
        Reposition(0, 0);
}

void CZRDataTip::Reposition(int x, int y)
{
    if (!m_hWnd)
        return;
    // The pair (0, 0) means the stored request point, not the corner of the screen.
    if (x == 0 && y == 0) {
        x = m_nPointX;
        y = m_nPointY;
    }
    if (IsPinned()) {
        // A pinned tip takes its new size but stays where the user left it.
        SetWindowPos(nullptr, 0, 0, m_nWidth, m_nHeight + 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        // For x 100, y 50, a 120 by 32 content and offsets of 10, the window becomes 106, 58 to
        // 234, 94: 4 pixels more on each side, 2 above and below, then moved by the offsets.
        CRect rc(x, y, x + m_nWidth, y + m_nHeight);
        rc.InflateRect(4, 2);
        rc.OffsetRect(m_nOffsetX, m_nOffsetY);
        SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT rcClient;
    GetClientRect(&rcClient);
    // Read after the resize, so the text field fills what the new window leaves below the title
    // strip.
    m_rcText = rcClient;
    m_rcText.top += kTipTitleHeight;
    if (m_pTextField && m_pTextField->m_hWnd)
        m_pTextField->MoveWindow(&m_rcText);
    // The strip starts at 15, to the right of the 14 pixel pin button, so the button is not
    // repainted with the title.
    RECT rcTitle = {rcClient.left + 15, rcClient.top, rcClient.right, rcClient.top + kTipTitleHeight};
    InvalidateRect(&rcTitle);
}

// ---- messages --------------------------------------------------------------------

void CZRDataTip::OnPaint()
{
    CPaintDC dc(this);
    RECT rcClient;
    GetClientRect(&rcClient);
    RECT rcTitle = {rcClient.left, rcClient.top, rcClient.right, rcClient.top + kTipTitleHeight};
    dc.FillSolidRect(&rcTitle, *GetTitleBackColor());
    HFONT hOld = m_pTitleFont ? dc.SelectObject(m_pTitleFont) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(*GetTitleTextColor());
    dc.DrawText(m_strTitle, &rcTitle, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (hOld)
        dc.SelectObject(hOld);
}

void CZRDataTip::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // An empty size has no right edge to place the button at. While the window is being created
    // the button is not in the map yet, and the lookup below finds nothing.
    if (cx == 0 && cy == 0)
        return;
    if (CKivButton* pClose = GetButton(IDC_TIP_CLOSE))
        pClose->SetWindowPos(nullptr, cx - 14, 0, 14, 14, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CZRDataTip::OnLButtonDown(UINT nFlags, CPoint point)
{
    CWnd::OnLButtonDown(nFlags, point);
    ClientToScreen(&point);
    // Drags the tip in the same way as a press in its text.
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

void CZRDataTip::OnLButtonUp(UINT, CPoint) {}

HBRUSH CZRDataTip::OnCtlColor(CDC* pDC, HWND hCtl, UINT nCtlColor)
{
    if (m_pTextField && hCtl == m_pTextField->m_hWnd) {
        pDC->SetTextColor(*GetTextColor());
        pDC->SetBkColor(*GetBackColor());
        // The control paints with this brush after the call returns, so the brush has to outlive
        // the handler.
        return static_cast<HBRUSH>(g_brTextBack.m_hObject);
    }
    return CWnd::OnCtlColor(pDC, hCtl, nCtlColor);
}

BOOL CZRDataTip::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != OpenDataTipMessage())
        return CWnd::OnRegisteredMessage(message, wParam, lParam, pResult);
    // Both parameters are plain pointers, so the sender must be in this process. The result is 1
    // when a request with a text was passed on; TRUE says that the message was handled in either
    // case.
    const DataTipRequest* pRequest = reinterpret_cast<const DataTipRequest*>(lParam);
    *pResult = 0;
    if (pRequest && !pRequest->strText.IsEmpty()) {
        ShowTip(0, 0, pRequest->strTitle, pRequest->strText, 20, 5, reinterpret_cast<CWnd*>(wParam), 0);
        *pResult = 1;
    }
    return TRUE;
}

// ---- OpenDataTip and the hooks -----------------------------------------------------

CZRDataTip* OpenDataTip(int x, int y, LPCSTR lpszTitle, LPCSTR lpszText, DWORD dwFlags, CWnd* pControl,
                        BOOL bHide)
{
    try {
        if (bHide) {
            // Acts on the shared tip even if it is still waiting for its timer, and does not
            // create one just to hide it.
            if (LiveWindow(g_pTipSingleton))
                g_pTipSingleton->HideTip();
            return nullptr;
        }
        CZRDataTip* pTip = CZRDataTip::GetTipWindow();
        if (!pTip)
            return nullptr;
        if (!(dwFlags & TIP_FROM_FILE)) {
            pTip->ShowTip(x, y, lpszTitle, lpszText, 20, 5, pControl, dwFlags);
            return pTip;
        }
        CString strTitle = lpszTitle ? lpszTitle : "";
        CString strText = lpszText ? lpszText : "";
        if (pControl && pControl->m_hWnd) {
            // The caption fills an empty title before the file is read, because the title is what
            // gets written for a missing entry.
            if (strTitle.IsEmpty())
                strTitle = pControl->GetWindowText();
            if (strText.IsEmpty() && !TipTextFromFile(pControl, strTitle, strText))
                return nullptr;
        }
        // A text that only repeats the title, in whatever case, counts as none.
        if (strText.CompareNoCase(strTitle) == 0)
            strText.Empty();
        if (!strText.IsEmpty())
            pTip->ShowTip(x, y, strTitle, strText, 20, 5, AfxGetMainWnd(), dwFlags);
        // Returned also when the text was empty and nothing was requested, so a pointer does not
        // mean that a tip will show.
        return pTip;
    } catch (...) {
        AfxLogCurrentException("OpenDataTip");
        return nullptr;
    }
}

LRESULT CALLBACK TipKeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    try {
        // F1 and Shift leave the tip up; other keys hide it, pinned or not. A negative code must
        // be passed on without handling.
        if (nCode >= 0 && wParam != VK_F1 && wParam != VK_SHIFT && LiveWindow(g_pCurrentTip))
            g_pCurrentTip->HideTip();
    } catch (...) {
        AfxLogCurrentException("tip keyboard hook");
    }
    return ::CallNextHookEx(g_hKeyboardHook, nCode, wParam, lParam);
}

LRESULT CALLBACK TipMouseHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    try {
        // Copied because HideTip clears the global.
        CZRDataTip* pTip = g_pCurrentTip;
        if (nCode >= 0 && lParam && LiveWindow(pTip)) {
            POINT pt = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam)->pt;
            RECT rcWindow;
            pTip->GetWindowRect(&rcWindow);
            UINT nMsg = static_cast<UINT>(wParam);
            // A double click on the tip hides it even when pinned; this test therefore comes
            // before the one for the pin.
            if (nMsg == WM_LBUTTONDBLCLK) {
                if (::PtInRect(&rcWindow, pt))
                    pTip->HideTip();
            } else if (!(pTip->m_dwFlags & (TIP_PINNED | TIP_SHOW_NOW))) {
                // The area in which the cursor may move without hiding the tip, worked out from
                // the window and the widening of the latest placement.
                UiRect hot = TipHotRect({rcWindow.left, rcWindow.top, rcWindow.right, rcWindow.bottom},
                                        pTip->m_dwFlags, g_nOverflowX, g_nOverflowY);
                RECT rcHot = {hot.left, hot.top, hot.right, hot.bottom};
                bool bMove = nMsg == WM_MOUSEMOVE || nMsg == WM_NCMOUSEMOVE;
                bool bButton = (nMsg >= WM_LBUTTONDOWN && nMsg <= WM_RBUTTONDBLCLK) ||
                               (nMsg >= WM_NCLBUTTONDOWN && nMsg <= WM_NCRBUTTONDBLCLK);
                // Moves are tested against the hot area, buttons against the window itself. A
                // click beside the tip hides it even where a mere move would not.
                if ((bMove && !::PtInRect(&rcHot, pt)) || (bButton && !::PtInRect(&rcWindow, pt)))
                    pTip->HideTip();
            }
        }
    } catch (...) {
        AfxLogCurrentException("tip mouse hook");
    }
    return ::CallNextHookEx(g_hMouseHook, nCode, wParam, lParam);
}

void ShutdownDataTips()
{
    try {
        // The destructor takes the tip out of g_liveTips, so the loop below meets only tips owned
        // elsewhere.
        delete g_pTipSingleton;
        g_pTipSingleton = nullptr;
        // Tips that others own lose their windows; no message may reach
        // this code once the module is gone.
        std::vector<CZRDataTip*> tips = g_liveTips;
        for (CZRDataTip* pTip : tips) {
            if (pTip->m_hWnd)
                pTip->DestroyWindow();
        }
        // Needed here because tips owned elsewhere may still count as instances, and the
        // destructor removes the hooks only with the last one.
        if (g_hKeyboardHook)
            ::UnhookWindowsHookEx(g_hKeyboardHook);
        if (g_hMouseHook)
            ::UnhookWindowsHookEx(g_hMouseHook);
        g_hKeyboardHook = g_hMouseHook = nullptr;
        g_pCurrentTip = nullptr;
        // A class can be unregistered only when no window of it is left, so this follows the
        // destruction of the windows.
        if (g_bClassRegistered)
            ::UnregisterClassA(kTipClassName, AfxGetInstanceHandle());
        g_bClassRegistered = FALSE;
    } catch (...) {
        AfxLogCurrentException("ShutdownDataTips");
    }
}
