/*
 * Wraps six comctl32 controls so that C++ callers get typed methods instead of raw messages. The
 * Create methods prepare the common controls and then build a window of the control's ANSI class;
 * the other methods pack their arguments into a message and convert the result back. No state is
 * kept here: items, ranges, positions and tools live in the control window, so a window must exist
 * before the other methods have any effect. The tooltip methods all identify a tool through one
 * helper, because adding, changing and deleting must name it in the same way.
 */
#include "framework/win/CommonControls.h"

#include "framework/win/App.h"
#include "framework/win/ImageList.h"

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CDateTimeCtrl, CWnd)
IMPLEMENT_DYNAMIC(CAnimateCtrl, CWnd)

static_assert(CToolTipCtrl::kToolInfoSize == 44, "the tool record as comctl32 version 5 knows it");

// ---- CTabCtrl -------------------------------------------------------------------

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // A window can be created only from a registered class, so the common controls are initialised
    // first.
    AfxInitCommonControls();
    return CWnd::Create(WC_TABCONTROLA, nullptr, dwStyle, rect, pParentWnd, nID);
}

int CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem)
{
    TCITEMA item = {};
    // The control reads only the fields named in mask. The const_cast is needed because the same
    // structure also serves for reading text back; an insertion does not write through pszText.
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPSTR>(lpszItem ? lpszItem : "");
    return InsertItem(nItem, &item);
}

int CTabCtrl::InsertItem(int nItem, LPCSTR lpszItem, int nImage)
{
    TCITEMA item = {};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<LPSTR>(lpszItem ? lpszItem : "");
    item.iImage = nImage;
    return InsertItem(nItem, &item);
}

// The other two overloads end here. Returns the index of the new tab; a null record gives -1, the
// same value the control reports on failure.
int CTabCtrl::InsertItem(int nItem, const TCITEMA* pTabCtrlItem)
{
    return pTabCtrlItem ? static_cast<int>(SendMessage(TCM_INSERTITEMA, static_cast<WPARAM>(nItem),
                                                       reinterpret_cast<LPARAM>(pTabCtrlItem)))
                        : -1;
}

// Later tabs move down by one: after DeleteItem(1), the former tab 2 is tab 1. Delete several tabs
// from the highest index to the lowest.
BOOL CTabCtrl::DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(nItem), 0)); }
BOOL CTabCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS, 0, 0)); }
int CTabCtrl::GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT, 0, 0)); }

// The caller sets mask beforehand, and for text also pszText and cchTextMax.
BOOL CTabCtrl::GetItem(int nItem, TCITEMA* pTabCtrlItem) const
{
    return pTabCtrlItem ? static_cast<BOOL>(SendMessage(TCM_GETITEMA, static_cast<WPARAM>(nItem),
                                                        reinterpret_cast<LPARAM>(pTabCtrlItem)))
                        : FALSE;
}

BOOL CTabCtrl::SetItem(int nItem, const TCITEMA* pTabCtrlItem)
{
    return pTabCtrlItem ? static_cast<BOOL>(SendMessage(TCM_SETITEMA, static_cast<WPARAM>(nItem),
                                                        reinterpret_cast<LPARAM>(pTabCtrlItem)))
                        : FALSE;
}

// Returns an empty string for an index out of range or a failed query; text is limited to 511
// characters by the local buffer.
CString CTabCtrl::GetItemText(int nItem) const
{
    CString str;
    char szText[512] = "";
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    item.pszText = szText;
    item.cchTextMax = sizeof(szText);
    if (nItem >= 0 && nItem < GetItemCount() && GetItem(nItem, &item) && item.pszText) {
        // Guarantees an end to the text if it filled the buffer. The copy then reads item.pszText,
        // not szText, because the control may point that field at its own storage instead of
        // filling the buffer.
        szText[sizeof(szText) - 1] = '\0';
        str = item.pszText;
    }
    return str;
}

int CTabCtrl::GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL, 0, 0)); }
// Returns the previously selected index, or -1. The parent gets no TCN_SELCHANGE for a change made
// this way, so the caller must update the page itself.
int CTabCtrl::SetCurSel(int nItem) { return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(nItem), 0)); }
int CTabCtrl::GetCurFocus() const { return static_cast<int>(SendMessage(TCM_GETCURFOCUS, 0, 0)); }
// With TCS_BUTTONS only the focus moves; without it the selection changes too, and the parent is
// sent TCN_SELCHANGING and TCN_SELCHANGE.
void CTabCtrl::SetCurFocus(int nItem) { SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(nItem), 0); }

BOOL CTabCtrl::GetItemRect(int nItem, LPRECT lpRect) const
{
    return lpRect ? static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)))
                  : FALSE;
}

// The caller puts the point, in client coordinates, in pHitTestInfo->pt. The result is -1 when no
// tab lies there.
int CTabCtrl::HitTest(TCHITTESTINFO* pHitTestInfo) const
{
    return pHitTestInfo ? static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo))) : -1;
}

BOOL CTabCtrl::HighlightItem(int nItem, BOOL bHighlight)
{
    return static_cast<BOOL>(SendMessage(TCM_HIGHLIGHTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(bHighlight, 0)));
}

// Converts the rectangle in place: TRUE turns a display area into the window rectangle that
// surrounds it, FALSE turns a window rectangle into the area left for the page.
void CTabCtrl::AdjustRect(BOOL bLarger, LPRECT lpRect)
{
    if (lpRect)
        SendMessage(TCM_ADJUSTRECT, bLarger, reinterpret_cast<LPARAM>(lpRect));
}

// Null detaches the current list. The previous list is returned, and the control destroys neither,
// so their owner must keep a list alive while it is attached.
HIMAGELIST CTabCtrl::SetImageList(CImageList* pImageList)
{
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr)));
}

CSize CTabCtrl::SetItemSize(CSize size)
{
    // Width goes in the low word and height in the high word: 80 by 20 is sent as 0x00140050. The
    // old size comes back packed the same way.
    LRESULT r = SendMessage(TCM_SETITEMSIZE, 0, MAKELPARAM(size.cx, size.cy));
    return CSize(LOWORD(r), HIWORD(r));
}

void CTabCtrl::SetPadding(CSize size) { SendMessage(TCM_SETPADDING, 0, MAKELPARAM(size.cx, size.cy)); }
int CTabCtrl::GetRowCount() const { return static_cast<int>(SendMessage(TCM_GETROWCOUNT, 0, 0)); }

// ---- CSpinButtonCtrl --------------------------------------------------------------

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    AfxInitCommonControls();
    return CWnd::Create(UPDOWN_CLASSA, nullptr, dwStyle, rect, pParentWnd, nID);
}

void CSpinButtonCtrl::SetRange(short nLower, short nUpper)
{
    // The up-down control takes the upper limit in the low word, the reverse of
    // CProgressCtrl::SetRange: 0 to 100 is sent as 0x00000064. Swapping the arguments would
    // reverse the direction of the arrows.
    SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower));
}

void CSpinButtonCtrl::SetRange32(int nLower, int nUpper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }

void CSpinButtonCtrl::GetRange32(int& nLower, int& nUpper) const
{
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&nLower), reinterpret_cast<LPARAM>(&nUpper));
}

int CSpinButtonCtrl::SetPos(int nPos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, nPos)); }

int CSpinButtonCtrl::GetPos(BOOL* pbError) const
{
    // A local flag receives the error state, so the caller may pass null and still get the
    // position.
    BOOL bError = FALSE;
    int nPos = static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&bError)));
    if (pbError)
        *pbError = bError;
    return nPos;
}

HWND CSpinButtonCtrl::SetBuddy(HWND hWndBuddy)
{
    return reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(hWndBuddy), 0));
}

HWND CSpinButtonCtrl::GetBuddy() const { return reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY, 0, 0)); }
int CSpinButtonCtrl::SetBase(int nBase) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(nBase), 0)); }

// pAccel must point to at least nAccel entries, since the control reads that many.
BOOL CSpinButtonCtrl::SetAccel(int nAccel, UDACCEL* pAccel)
{
    return (pAccel && nAccel > 0) ? static_cast<BOOL>(SendMessage(UDM_SETACCEL, static_cast<WPARAM>(nAccel),
                                                                  reinterpret_cast<LPARAM>(pAccel)))
                                  : FALSE;
}

// ---- CProgressCtrl ----------------------------------------------------------------

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    AfxInitCommonControls();
    return CWnd::Create(PROGRESS_CLASSA, nullptr, dwStyle, rect, pParentWnd, nID);
}

// Here the lower limit is in the low word: 0 to 100 is sent as 0x00640000. Use SetRange32 for
// limits that do not fit in 16 bits.
void CProgressCtrl::SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
void CProgressCtrl::SetRange32(int nLower, int nUpper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), nUpper); }

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    PBRANGE range = {};
    // The message's return value carries just one limit, chosen by wParam; both are taken from the
    // record instead.
    SendMessage(PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    nLower = range.iLow;
    nUpper = range.iHigh;
}

int CProgressCtrl::SetPos(int nPos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos), 0)); }
int CProgressCtrl::GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS, 0, 0)); }
int CProgressCtrl::OffsetPos(int nPos) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(nPos), 0)); }
int CProgressCtrl::SetStep(int nStep) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(nStep), 0)); }
// Advances by the increment from SetStep, 10 until it is set, and starts over from the beginning
// once the maximum is passed. The result is the previous position.
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT, 0, 0)); }
// This colour and the background colour have no effect while the control is drawn with visual
// styles.
COLORREF CProgressCtrl::SetBarColor(COLORREF clrBar) { return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(clrBar))); }
COLORREF CProgressCtrl::SetBkColor(COLORREF clrNew) { return static_cast<COLORREF>(SendMessage(PBM_SETBKCOLOR, 0, static_cast<LPARAM>(clrNew))); }

// ---- CToolTipCtrl -------------------------------------------------------------------

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    return Create(AfxGetSafeHwnd(pParentWnd), dwStyle);
}

BOOL CToolTipCtrl::Create(HWND hParentWnd, DWORD dwStyle)
{
    AfxInitCommonControls();
    // TTS_ALWAYSTIP shows tips even while the owner window is inactive. dwStyle can only add to
    // these styles. The default coordinates suffice because the control places itself when a tip
    // appears.
    return CWnd::CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | dwStyle,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hParentWnd, nullptr);
}

// Builds the key, hwnd plus uId, by which the control finds a tool. For a child button with
// nIDTool 0, hwnd is its parent and uId is the button's handle, marked by TTF_IDISHWND; with
// nIDTool 5, hwnd is the window itself and uId is 5. The record is cleared first, so callers set
// further fields only afterwards.
void CToolTipCtrl::FillInToolInfo(TTTOOLINFOA& ti, HWND hTool, UINT_PTR nIDTool)
{
    ti = TTTOOLINFOA();
    ti.cbSize = kToolInfoSize;
    if (nIDTool == 0) {
        // A window without parent or owner stands in for its own parent.
        ti.hwnd = ::GetParent(hTool) ? ::GetParent(hTool) : hTool;
        ti.uFlags = TTF_IDISHWND;
        ti.uId = reinterpret_cast<UINT_PTR>(hTool);
    } else {
        ti.hwnd = hTool;
        ti.uId = nIDTool;
    }
}

BOOL CToolTipCtrl::AddTool(HWND hTool, LPCSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    if (!hTool)
        return FALSE;
    TTTOOLINFOA ti;
    FillInToolInfo(ti, hTool, nIDTool);
    // A window tool is subclassed, so the tooltip sees its mouse messages unaided. A rectangle
    // tool is not, and needs them passed through RelayEvent. Its default rectangle is the client
    // area measured now; after a resize, call SetToolRect.
    if (nIDTool == 0) {
        ti.uFlags |= TTF_SUBCLASS;
    } else if (lpRectTool) {
        ti.rect = *lpRectTool;
    } else {
        ::GetClientRect(hTool, &ti.rect);
    }
    // The instance matters only when lpszText is a string resource identifier rather than a
    // pointer to text.
    ti.hinst = AfxGetResourceHandle();
    ti.lpszText = const_cast<LPSTR>(lpszText ? lpszText : "");
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* pTool, LPCSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    return AddTool(AfxGetSafeHwnd(pTool), lpszText, lpRectTool, nIDTool);
}

// hTool and nIDTool must be the pair given to AddTool; nothing else in the record is needed to
// find the tool.
void CToolTipCtrl::DelTool(HWND hTool, UINT_PTR nIDTool)
{
    TTTOOLINFOA ti;
    FillInToolInfo(ti, hTool, nIDTool);
    SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCSTR lpszText, HWND hTool, UINT_PTR nIDTool)
{
    TTTOOLINFOA ti;
    FillInToolInfo(ti, hTool, nIDTool);
    ti.hinst = AfxGetResourceHandle();
    ti.lpszText = const_cast<LPSTR>(lpszText ? lpszText : "");
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
}

// Meant for rectangle tools: the control ignores the rectangle of a tool that is a whole window.
void CToolTipCtrl::SetToolRect(HWND hTool, UINT_PTR nIDTool, LPCRECT lpRect)
{
    if (!lpRect)
        return;
    TTTOOLINFOA ti;
    FillInToolInfo(ti, hTool, nIDTool);
    ti.rect = *lpRect;
    SendMessage(TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&ti));
}

CString CToolTipCtrl::GetText(HWND hTool, UINT_PTR nIDTool) const
{
    // Version 5 copies without a size (up to its own limit of 1024
    // characters); later versions take the size in wParam.
    const int kBuffer = 4096;
    CString str;
    TTTOOLINFOA ti;
    FillInToolInfo(ti, hTool, nIDTool);
    char* pBuf = str.GetBuffer(kBuffer);
    // If no tool matches, the control writes nothing and this terminator makes the result empty.
    pBuf[0] = '\0';
    ti.lpszText = pBuf;
    SendMessage(TTM_GETTEXTA, kBuffer, reinterpret_cast<LPARAM>(&ti));
    // Bounds the text before ReleaseBuffer, which is given no length. pBuf must not be used after
    // that call.
    pBuf[kBuffer - 1] = '\0';
    str.ReleaseBuffer();
    return str;
}

int CToolTipCtrl::GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT, 0, 0)); }
void CToolTipCtrl::Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, bActivate, 0); }

// Call it before the message is dispatched, for tools that were added without TTF_SUBCLASS.
void CToolTipCtrl::RelayEvent(MSG* pMsg)
{
    if (pMsg)
        SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(pMsg));
}

// Sets all three delays in proportion to nDelay milliseconds: 500 gives 500 before the tip
// appears, 5000 until it disappears and 100 when moving to another tool.
void CToolTipCtrl::SetDelayTime(UINT nDelay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, nDelay); }
// dwDuration is the TTDT_ value that selects which delay to set; iTime is the time in
// milliseconds, of which only the low 16 bits are passed.
void CToolTipCtrl::SetDelayTime(DWORD dwDuration, int iTime) { SendMessage(TTM_SETDELAYTIME, dwDuration, MAKELPARAM(iTime, 0)); }
// Setting a width is what allows a tip to break into several lines; -1 removes the limit. The
// previous width is returned.
int CToolTipCtrl::SetMaxTipWidth(int iWidth) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth)); }
void CToolTipCtrl::SetTipBkColor(COLORREF clr) { SendMessage(TTM_SETTIPBKCOLOR, clr, 0); }
void CToolTipCtrl::SetTipTextColor(COLORREF clr) { SendMessage(TTM_SETTIPTEXTCOLOR, clr, 0); }
void CToolTipCtrl::Pop() { SendMessage(TTM_POP, 0, 0); }

// ---- CDateTimeCtrl ------------------------------------------------------------------

BOOL CDateTimeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    AfxInitCommonControls();
    return CWnd::Create(DATETIMEPICK_CLASSA, nullptr, dwStyle, rect, pParentWnd, nID);
}

DWORD CDateTimeCtrl::GetTime(SYSTEMTIME* pTimeDest) const
{
    // The control reports failure with the same value, so callers have one error to test.
    if (!pTimeDest)
        return static_cast<DWORD>(GDT_ERROR);
    return static_cast<DWORD>(SendMessage(DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(pTimeDest)));
}

BOOL CDateTimeCtrl::SetTime(const SYSTEMTIME* pTimeNew)
{
    // GDT_NONE ignores the record, but some systems refuse a null one.
    SYSTEMTIME stNone = {};
    return static_cast<BOOL>(SendMessage(DTM_SETSYSTEMTIME, pTimeNew ? GDT_VALID : GDT_NONE,
                                         reinterpret_cast<LPARAM>(pTimeNew ? pTimeNew : &stNone)));
}

// Null is passed on deliberately: it restores the default format of the control's style.
BOOL CDateTimeCtrl::SetFormat(LPCSTR pstrFormat)
{
    return static_cast<BOOL>(SendMessage(DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(pstrFormat)));
}

BOOL CDateTimeCtrl::SetRange(const SYSTEMTIME* pMinRange, const SYSTEMTIME* pMaxRange)
{
    // Slot 0 is always the minimum and slot 1 the maximum. With only pMaxRange given, flags is
    // GDTR_MAX and the zeroed slot 0 is not used as a limit.
    SYSTEMTIME range[2] = {};
    WPARAM flags = 0;
    if (pMinRange) {
        range[0] = *pMinRange;
        flags |= GDTR_MIN;
    }
    if (pMaxRange) {
        range[1] = *pMaxRange;
        flags |= GDTR_MAX;
    }
    return static_cast<BOOL>(SendMessage(DTM_SETRANGE, flags, reinterpret_cast<LPARAM>(range)));
}

// Test the returned GDTR_MIN and GDTR_MAX bits before using a limit, because a limit that is not
// set yields no valid date. Either pointer may be null.
DWORD CDateTimeCtrl::GetRange(SYSTEMTIME* pMinRange, SYSTEMTIME* pMaxRange) const
{
    SYSTEMTIME range[2] = {};
    DWORD flags = static_cast<DWORD>(SendMessage(DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(range)));
    if (pMinRange)
        *pMinRange = range[0];
    if (pMaxRange)
        *pMaxRange = range[1];
    return flags;
}

// ---- CAnimateCtrl -------------------------------------------------------------------

BOOL CAnimateCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    AfxInitCommonControls();
    return CWnd::Create(ANIMATE_CLASSA, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CAnimateCtrl::Open(UINT nID)
{
    return static_cast<BOOL>(SendMessage(ACM_OPENA, reinterpret_cast<WPARAM>(AfxGetResourceHandle()),
                                         reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(nID))));
}

BOOL CAnimateCtrl::Open(LPCSTR lpszFileName)
{
    // A null name is refused here because the same message with a null lParam closes the current
    // clip, as Close does.
    return lpszFileName ? static_cast<BOOL>(SendMessage(ACM_OPENA, 0, reinterpret_cast<LPARAM>(lpszFileName))) : FALSE;
}

BOOL CAnimateCtrl::Play(UINT nFrom, UINT nTo, UINT nRep)
{
    // Frame numbers are cut to 16 bits. Passing (UINT)-1 as nTo therefore sends 0xFFFF, meaning
    // the last frame, and (UINT)-1 as nRep repeats until stopped.
    return static_cast<BOOL>(SendMessage(ACM_PLAY, nRep, MAKELPARAM(nFrom, nTo)));
}

BOOL CAnimateCtrl::Stop() { return static_cast<BOOL>(SendMessage(ACM_STOP, 0, 0)); }
BOOL CAnimateCtrl::Close() { return static_cast<BOOL>(SendMessage(ACM_OPENA, 0, 0)); }
// Plays a range of one frame once, so Seek(5) leaves frame 5 on display.
BOOL CAnimateCtrl::Seek(UINT nTo) { return Play(nTo, nTo, 1); }
