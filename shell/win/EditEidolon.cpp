/*
 * Runs a scrolling panel that mixes text with number fields, each field bound to one numeric
 * parameter. SetParamText and SetParamLines take the two kinds of source; both go through
 * PrepareLayout, which matches the fields to the parameters, then RunLayout, which measures and
 * flows the text, then FinishLayout, which sets the scroll bar and places the fields. OnPaint only
 * draws the stored result. Positions are client coordinates with the scroll offset already taken
 * off, so scrolling and resizing run the whole layout again through Relayout. The line array and
 * parameter map are kept as plain pointers and read again then, so they must outlive their use
 * here.
 */
#include "shell/win/EditEidolon.h"

#include <algorithm>
#include <cstdlib>

#include "formula/ExprNameMap.h"
#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "framework/win/Gdi.h"
#include "shell/base/ShellUtil.h"
#include "shell/win/GlobalDrawData.h"
#include "shell/win/KivNumRangeEdit.h"
#include "shell/win/KivParamSpinEdit.h"

IMPLEMENT_DYNCREATE(CEditEidolon, CWnd)

namespace {

// Drawn centred by OnPaint while m_bNoParams is set.
const char kNoParameters[] = "无参数配置！";

// Module-wide: a relayout resizes the panel (its scroll bar comes and goes),
// and the WM_SIZE that follows must not lay out again inside the first one.
bool g_bInRelayout = false;

// Restores the earlier value instead of clearing the flag, because guards nest: Relayout holds one
// while FinishLayout takes another, and the inner one must leave the flag true when it ends.
class CRelayoutGuard {
public:
    CRelayoutGuard() noexcept : m_bPrevious(g_bInRelayout) { g_bInRelayout = true; }
    ~CRelayoutGuard() { g_bInRelayout = m_bPrevious; }
    CRelayoutGuard(const CRelayoutGuard&) = delete;
    CRelayoutGuard& operator=(const CRelayoutGuard&) = delete;

private:
    bool m_bPrevious;
};

}  // namespace

// The item owns its object: a new one replaces and deletes the old, while setting the same pointer
// again must not delete it.
void CEidolonItem::SetObject(CObject* pObject)
{
    if (pObject != m_pObject)
        delete m_pObject;
    m_pObject = pObject;
}

// Layout starts as ready with no items and no message, so a paint before the first text gives a
// plain background.
CEditEidolon::CEditEidolon()
    : m_pLines(nullptr), m_pParams(nullptr), m_bLayoutReady(1), m_nRows(0), m_nContentHeight(0),
      m_nLineHeight(0), m_nScrollPos(0), m_nEditWidth(0), m_nEditTextHeight(0), m_bNoParams(0)
{
}

// The fields are children of the panel's window, so they are deleted before it is destroyed.
CEditEidolon::~CEditEidolon()
{
    ClearItems();
    DeleteEdits();
    if (m_hWnd)
        DestroyWindow();
}

// Null for an index out of range; FinishLayout relies on this to pass over items that have no
// field.
CKivParamSpinEdit* CEditEidolon::GetEdit(int i) const
{
    return (i >= 0 && i < GetEditCount()) ? m_edits[static_cast<size_t>(i)] : nullptr;
}

CFont* CEditEidolon::PanelFont() const { return static_cast<CFont*>(m_fontItem.m_pObject); }

int CEditEidolon::OnCreate(LPCREATESTRUCTA)
{
    if (Default() == -1)
        return -1;
    // The font comes before MeasureMarker, since the size of every field made later is derived
    // from the marker's extent in it.
    m_fontItem.SetObject(CreateFontEx("GB321", 14, 0));
    if (CFont* pFont = PanelFont())
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont->GetSafeHandle()), TRUE);
    MeasureMarker();
    return 0;
}

void CEditEidolon::MeasureMarker()
{
    if (!m_hWnd)
        return;
    CClientDC dc(this);
    CFont* pFont = PanelFont();
    HGDIOBJ hOld = pFont ? dc.SelectObject(pFont) : nullptr;
    const CSize size = dc.GetTextExtent(paramctl::kParamMarker, paramctl::kParamMarkerLength);
    if (hOld)
        dc.SelectObject(hOld);
    m_nEditWidth = paramctl::EditWidthFor(size.cx);
    m_nEditTextHeight = size.cy;
}

// The panel keeps its own copy, built from the LOGFONT, and measures the marker again with it. If
// the copy can't be made, the former font and measurements stay. A null font leaves the copy alone
// and only reaches the window as WM_SETFONT.
void CEditEidolon::SetFont(CFont* pFont, BOOL bRedraw)
{
    if (pFont) {
        LOGFONTA lf;
        if (pFont->GetLogFont(&lf)) {
            CFont* pCopy = new CFont;
            if (pCopy->CreateFontIndirect(&lf)) {
                m_fontItem.SetObject(pCopy);
                MeasureMarker();
            } else {
                delete pCopy;
            }
        }
    }
    if (m_hWnd)
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->GetSafeHandle() : nullptr), bRedraw);
}

void CEditEidolon::MoveWindow(const RECT& rect, BOOL)
{
    if (!m_hWnd)
        return;
    // Swapped edges still give a positive size: left 110 and right 10 make a width of 100, with
    // the origin staying at rect.left.
    const int cx = std::abs(rect.right - rect.left);
    const int cy = std::abs(rect.bottom - rect.top);
    CWnd::MoveWindow(rect.left, rect.top, cx, cy, FALSE);
    RECT rcOwn = {rect.left, rect.top, rect.left + cx, rect.top + cy};
    InvalidateRect(&rcOwn, TRUE);
    if (HWND hParent = GetParentHandle())
        ::InvalidateRect(hParent, nullptr, TRUE);
}

// ---- fields ---------------------------------------------------------------------------

void CEditEidolon::DeleteEdits()
{
    for (CKivParamSpinEdit* pEdit : m_edits)
        delete pEdit;
    m_edits.clear();
}

void CEditEidolon::ResizeEdits(int nCount)
{
    // Surplus fields go from the back, so field i keeps standing for parameter i + 1.
    while (GetEditCount() > nCount) {
        delete m_edits.back();
        m_edits.pop_back();
    }
    // Without a window no field can be made, as the panel is their parent. The index doubles as
    // the control id.
    while (m_hWnd && GetEditCount() < nCount) {
        auto* pEdit = new CKivParamSpinEdit;
        const RECT rc = {0, 0, m_nEditWidth, m_nEditTextHeight + 4};
        if (!pEdit->Create(this, rc, static_cast<UINT>(GetEditCount()))) {
            delete pEdit;
            break;  // the fields that exist are shown; the rest stay without one
        }
        pEdit->SetFont(PanelFont());
        m_edits.push_back(pEdit);
    }
    // All are hidden, kept ones too, so a field that the new text no longer refers to does not
    // stay on screen at its old place.
    for (CKivParamSpinEdit* pEdit : m_edits)
        pEdit->ShowWindow(SW_HIDE);
}

void CEditEidolon::ClearItems() { m_items.clear(); }

int CEditEidolon::ParameterCount(const CExprNameMap* pParameters)
{
    return pParameters ? static_cast<int>(pParameters->GetCount()) : 0;
}

// Numbers count from 1 and the map's order from 0, so number 3 reads GetOrderAt(2). Null for a
// number out of range, an empty slot or a value that is not numeric.
CNumericValue* CEditEidolon::ParameterAt(int nNumber) const
{
    if (!m_pParams || nNumber < 1 || nNumber > m_pParams->GetOrderCount())
        return nullptr;
    // Told by the flag word: a parameter the host made has the host's own
    // run-time class.
    auto* pValue = static_cast<CValue*>(m_pParams->GetOrderAt(nNumber - 1));
    if (!pValue || !(pValue->GetFlags() & kValueNumeric))
        return nullptr;
    return static_cast<CNumericValue*>(pValue);
}

// ---- layout ---------------------------------------------------------------------------

paramctl::TextWidthFn CEditEidolon::Measure(CDC& dc) const
{
    // The function holds the DC by reference: it must be used before the DC goes, and with the
    // layout font selected.
    return [&dc](const char* text, int n) { return static_cast<int>(dc.GetTextExtent(text, n).cx); };
}

// Needs the layout font selected in dc. Also stores the line height, which FinishLayout and
// OnVScroll use afterwards.
paramctl::FlowFrame CEditEidolon::MakeFrame(CDC& dc)
{
    RECT rc;
    GetClientRect(&rc);
    m_nLineHeight = static_cast<int>(dc.GetTextExtent("A", 1).cy);
    paramctl::FlowFrame frame;
    // At scroll position 40 the flow starts at -40, so the lines scrolled past lie above the
    // client area.
    frame.nTop = rc.top - m_nScrollPos;
    frame.nRight = rc.right - 2 * ::GetSystemMetrics(SM_CXHSCROLL);
    frame.nLineHeight = m_nLineHeight;
    frame.nEditWidth = m_nEditWidth;
    frame.nEditTextHeight = m_nEditTextHeight;
    frame.nEditCount = GetEditCount();
    return frame;
}

void CEditEidolon::FinishLayout(paramctl::FlowResult&& flow, BOOL bFocusFirst)
{
    CRelayoutGuard guard;
    m_nRows = flow.nRows;
    m_nContentHeight = flow.nContentHeight;
    RECT rc;
    GetClientRect(&rc);
    // One spare line is asked for: with content 200, line height 14 and client height 210, 214 is
    // more than 210 and the bar shows.
    if (m_nContentHeight + m_nLineHeight > rc.bottom - rc.top) {
        SetScrollRange(SB_VERT, 0, m_nContentHeight, FALSE);
        SetScrollPos(SB_VERT, m_nScrollPos, TRUE);
        ShowScrollBar(SB_VERT, TRUE);
    } else {
        ShowScrollBar(SB_VERT, FALSE);
        // The flow was made for the old position: everything moves down by it.
        const int nShift = m_nScrollPos;
        // With position 28 the first line was laid at -28; adding 28 brings it back to 0.
        m_nScrollPos = 0;
        for (paramctl::FlowItem& item : flow.items) {
            item.rcFirst.top += nShift;
            item.rcFirst.bottom += nShift;
            item.rcSecond.top += nShift;
            item.rcSecond.bottom += nShift;
            item.nEditY += nShift;
        }
    }
    // A field referenced twice ends at its last reference.
    for (const paramctl::FlowItem& item : flow.items) {
        CKivParamSpinEdit* pEdit = GetEdit(item.nEdit);
        if (!pEdit)
            continue;
        // nEdit counts from 0, ParameterAt from 1.
        pEdit->BindParameter(ParameterAt(item.nEdit + 1));
        pEdit->MoveTo(item.nEditX, item.nEditY);
    }
    // Moved only now, since the loops above still read flow.items; the ready flag then lets
    // OnPaint draw them.
    m_items = std::move(flow.items);
    m_bLayoutReady = 1;
    if (bFocusFirst) {
        // The first field, or the first shown one when no marker places it.
        for (CKivParamSpinEdit* pEdit : m_edits) {
            if (pEdit->IsWindowVisible()) {
                pEdit->SetFocus();
                break;
            }
        }
    }
}

// The fields are deleted here when there is no text or line array; with zero parameters
// ResizeEdits has already removed them.
void CEditEidolon::ShowNoParameters(bool bDeleteEdits)
{
    if (bDeleteEdits)
        DeleteEdits();
    ClearItems();
    m_bNoParams = 1;
    Invalidate();
}

// False means there is nothing to flow: no parameters, or no window yet. In the second case the
// source and map are remembered, so a later WM_SIZE lays them out.
bool CEditEidolon::PrepareLayout(CExprNameMap* pParameters, bool bInvalidate)
{
    m_pParams = pParameters;
    const int nCount = ParameterCount(pParameters);
    ResizeEdits(nCount);
    if (nCount == 0) {
        ShowNoParameters(false);
        return false;
    }
    if (bInvalidate)
        Invalidate();
    m_bNoParams = 0;
    ClearItems();
    // Until FinishLayout sets this again, OnPaint fills the background and draws no text.
    m_bLayoutReady = 0;
    return m_hWnd != nullptr;
}

// The font is selected before MakeFrame and the flow, as both measure with it. The inner block
// releases the DC before FinishLayout moves windows and changes the scroll bar.
void CEditEidolon::RunLayout(const FlowFn& flowFn, BOOL bFocusFirst)
{
    paramctl::FlowResult flow;
    {
        CClientDC dc(this);
        // The panel's own font, else the window's.
        HGDIOBJ hFont = PanelFont() ? PanelFont()->GetSafeHandle() : reinterpret_cast<HGDIOBJ>(GetFont());
        HGDIOBJ hOld = hFont ? dc.SelectObject(hFont) : nullptr;
        const paramctl::FlowFrame frame = MakeFrame(dc);
        flow = flowFn(frame, Measure(dc));
        if (hOld)
            dc.SelectObject(hOld);
    }
    FinishLayout(std::move(flow), bFocusFirst);
}

void CEditEidolon::SetParamText(CString text, CExprNameMap* pParameters, BOOL bFocusFirst)
{
    // A change from lines to text asks PrepareLayout for a repaint; SetParamLines does the same
    // the other way round.
    const bool bWasLines = m_pLines != nullptr;
    m_pLines = nullptr;
    CString flowText = text;
    // Relayout passes m_strText itself, which compares equal and is flowed as it stands, its line
    // breaks already stripped.
    if (text.CompareNoCase(m_strText) != 0) {
        m_strText = paramctl::StripLineBreaks(text);
        flowText = m_strText;
    }
    if (flowText.IsEmpty()) {
        ShowNoParameters(true);
        return;
    }
    if (!PrepareLayout(pParameters, bWasLines))
        return;
    RunLayout([&](const paramctl::FlowFrame& frame, const paramctl::TextWidthFn& width) {
        return paramctl::FlowParamText(flowText, frame, width);
    }, bFocusFirst);
}

void CEditEidolon::SetParamLines(CStringArray* pLines, CExprNameMap* pParameters, BOOL bFocusFirst)
{
    const bool bHadText = !m_strText.IsEmpty();
    // Only one source is active at a time: Relayout picks the lines whenever m_pLines is set, else
    // the text.
    m_strText.Empty();
    m_pLines = pLines;
    if (!pLines) {
        ShowNoParameters(true);
        return;
    }
    if (!PrepareLayout(pParameters, bHadText))
        return;
    std::vector<CString> lines;
    for (INT_PTR i = 0; i < pLines->GetSize(); ++i)
        lines.push_back(pLines->GetAt(i));
    RunLayout([&](const paramctl::FlowFrame& frame, const paramctl::TextWidthFn& width) {
        return paramctl::LayParamLines(lines, frame, width);
    }, bFocusFirst);
}

// With m_pParams null, OnSize stops laying out again; the items and fields already there are left
// as they are.
void CEditEidolon::ClearText()
{
    m_pParams = nullptr;
    m_strText.Empty();
}

// Repeats the last call with the stored source. The guard spans all of it, and the focus goes to
// the first shown field each time.
void CEditEidolon::Relayout()
{
    CRelayoutGuard guard;
    if (m_pLines)
        SetParamLines(m_pLines, m_pParams, TRUE);
    else
        SetParamText(m_strText, m_pParams, TRUE);
}

// ---- messages -------------------------------------------------------------------------

BOOL CEditEidolon::PreTranslateMessage(MSG* pMsg)
{
    // With at least one field, Tab and Enter are consumed here even if no field can take the
    // focus.
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_TAB || pMsg->wParam == VK_RETURN) &&
        !m_edits.empty()) {
        // The next shown field after the one that has the focus, round to
        // the first; a hidden field is never given the focus.
        const HWND hFocus = ::GetFocus();
        const int n = GetEditCount();
        int nFocused = -1;
        for (int i = 0; i < n; ++i) {
            CKivParamSpinEdit* pEdit = m_edits[static_cast<size_t>(i)];
            if (pEdit->IsWindowVisible() && hFocus && pEdit->GetEdit()->m_hWnd == hFocus) {
                nFocused = i;
                break;
            }
        }
        for (int step = 1; step <= n; ++step) {
            // With three fields and the focus on index 2, step 1 gives (2 + 1 + 3) % 3 = 0, the
            // first. With none focused, -1 also leads to 0. The last step comes back to the
            // starting field.
            CKivParamSpinEdit* pNext = m_edits[static_cast<size_t>((nFocused + step + n) % n)];
            if (pNext->IsWindowVisible()) {
                pNext->SetFocus();
                break;
            }
        }
        return TRUE;
    }
    return CWnd::PreTranslateMessage(pMsg);
}

BOOL CEditEidolon::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const UINT nUpdate = GetHostMessageId(HostMessage::CompileUpdateData);
    // An id of 0 matches nothing, so the base class gets the message.
    if (nUpdate == 0 || message != nUpdate)
        return CWnd::OnRegisteredMessage(message, wParam, lParam, pResult);
    // The parent's answer becomes the panel's; without a parent the message still counts as
    // handled, with result 0.
    HWND hParent = GetParentHandle();
    *pResult = hParent ? ::SendMessageA(hParent, message, wParam, lParam) : 0;
    return TRUE;
}

// OnPaint fills the whole client area itself, so erasing first would only add flicker.
BOOL CEditEidolon::OnEraseBkgnd(CDC*) { return FALSE; }

void CEditEidolon::OnPaint()
{
    CPaintDC dc(this);
    RECT rc;
    GetClientRect(&rc);
    const CDrawColorGroup& group = g_GlobalDrawData.Group(2);
    CBrush brush;
    brush.CreateSolidBrush(group.m_clrBack);
    dc.FillRect(&rc, &brush);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(group.m_clrText);
    HGDIOBJ hOld = PanelFont() ? dc.SelectObject(PanelFont()) : nullptr;
    if (m_bLayoutReady == 1) {
        for (const paramctl::FlowItem& item : m_items) {
            RECT rcFirst = {item.rcFirst.left, item.rcFirst.top, item.rcFirst.right, item.rcFirst.bottom};
            RECT rcSecond = {item.rcSecond.left, item.rcSecond.top, item.rcSecond.right, item.rcSecond.bottom};
            if (!item.first.IsEmpty())
                dc.DrawText(item.first, &rcFirst, DT_SINGLELINE | DT_WORDBREAK);
            if (!item.second.IsEmpty())
                dc.DrawText(item.second, &rcSecond, DT_SINGLELINE | DT_WORDBREAK);
        }
        if (m_bNoParams) {
            const CSize size = dc.GetTextExtent(kNoParameters, -1);
            // Centred both ways: a text 100 wide in a client 300 wide starts 100 from the left.
            dc.TextOut(rc.left + (rc.right - rc.left - size.cx) / 2, rc.top + (rc.bottom - rc.top - size.cy) / 2,
                       kNoParameters, -1);
        }
    }
    if (hOld)
        dc.SelectObject(hOld);
}

// Positions are pixels from 0 to m_nContentHeight. Each case only works out nNew; the common end
// applies it.
void CEditEidolon::OnVScroll(UINT nSBCode, UINT nPos, HWND hScrollBar)
{
    if (hScrollBar)
        return;  // a scroll-bar control of the panel's own is not the panel's bar
    RECT rc;
    GetClientRect(&rc);
    const int nClient = rc.bottom - rc.top;
    int nNew = m_nScrollPos;
    switch (nSBCode) {
    case SB_LINEUP:
        if (m_nScrollPos == 0)
            break;
        nNew = m_nScrollPos - m_nLineHeight;
        // A remainder under one line snaps to the top: from 20 with line height 14, 6 becomes 0.
        if (nNew < m_nLineHeight)
            nNew = 0;
        break;
    case SB_LINEDOWN:
        if (m_nScrollPos == m_nContentHeight)
            break;
        nNew = m_nScrollPos + m_nLineHeight;
        // The same at the bottom: with content 200 and line height 14, 180 leads to 194, past 186,
        // so it becomes 200.
        if (nNew > m_nContentHeight - m_nLineHeight)
            nNew = m_nContentHeight;
        break;
    case SB_PAGEUP:
        if (m_nScrollPos == 0)
            break;
        nNew = std::max(0, m_nScrollPos - nClient);
        break;
    case SB_PAGEDOWN:
        if (m_nScrollPos == m_nContentHeight)
            break;
        nNew = std::min(m_nContentHeight, m_nScrollPos + nClient);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        if (static_cast<int>(nPos) == m_nScrollPos)
            return;
        nNew = static_cast<int>(nPos);
        break;
    default:
        Default();
        return;
    }
    if (nNew == m_nScrollPos) {
        SetScrollPos(SB_VERT, m_nScrollPos, TRUE);
        return;
    }
    // Stored before Relayout, because MakeFrame takes it off the top of the flow; FinishLayout may
    // set it back to 0 if everything fits.
    m_nScrollPos = nNew;
    SetScrollPos(SB_VERT, m_nScrollPos, TRUE);
    Relayout();
    Invalidate();
    Default();
}

void CEditEidolon::OnSize(UINT, int, int)
{
    Default();
    // The width decides where the flow ends its lines, so a new size needs a new layout, once
    // there are parameters to lay out.
    if (m_pParams && !g_bInRelayout)
        Relayout();
}
