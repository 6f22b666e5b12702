/*
 * Displays reports in a rich edit and finds the explanation of the word under the mouse.
 * ShowReport replays a report's runs through AppendText and AppendLine, each in its own colour. On
 * a plain mouse move WordAtPoint turns the position into a character, then a line, then a word,
 * whose text GetExchTip reads from the ini file. Tips appear only after InitTip has made the tip
 * window.
 */
#include "tradetest/win/ExchResultEdit.h"

#include "framework/win/Gdi.h"
#include "shell/base/DataPath.h"
#include "shell/base/Profile.h"
#include "shell/win/DataTip.h"
#include "tradetest/ExchDialogRules.h"
#include "tradetest/ExchReport.h"

IMPLEMENT_DYNAMIC(CRichEditCtrlEx, CRichEditCtrl)
IMPLEMENT_DYNAMIC(CExchResultEdit, CRichEditCtrlEx)

namespace {

constexpr int kMaxLineChars = 1024;
// The rich edit's option of scrolling sideways while text is added.
constexpr DWORD kAutoHScroll = 0x80;

}  // namespace

// --- CRichEditCtrlEx ---

BOOL CRichEditCtrlEx::Create(CWnd* pParentWnd, UINT nID)
{
    const RECT rc = {0, 0, 0, 0};
    const BOOL ok = CRichEditCtrl::Create(
        WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_READONLY | ES_MULTILINE, rc, pParentWnd,
        nID);
    if (ok)
        SetFont(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    return ok;
}

int CRichEditCtrlEx::OnCreate(LPCREATESTRUCTA lpCreateStruct)
{
    const int result = CRichEditCtrl::OnCreate(lpCreateStruct);
    // ECOOP_SET replaces the whole option set, so the current options are read first and written
    // back without this one bit.
    const DWORD options = static_cast<DWORD>(SendMessage(EM_GETOPTIONS, 0, 0));
    SendMessage(EM_SETOPTIONS, ECOOP_SET, options & ~kAutoHScroll);
    return result;
}

void CRichEditCtrlEx::Clear()
{
    // WM_CLEAR does not delete text from a read-only edit, so the state is lifted for the deletion
    // and then set again.
    SetReadOnly(FALSE);
    SetSel(0, -1);
    SendMessage(WM_CLEAR, 0, 0);
    SetReadOnly(TRUE);
}

void CRichEditCtrlEx::AppendText(LPCSTR lpszText, COLORREF colour)
{
    // An empty selection at the end makes the colour apply to the inserted text alone and leaves
    // earlier runs as they are.
    const long end = GetTextLength();
    SetSel(end, end);
    CHARFORMATA cf = {};
    cf.cbSize = sizeof cf;
    GetSelectionCharFormat(cf);
    // While CFE_AUTOCOLOR is set the control ignores crTextColor. The mask is written after the
    // format was read, because reading fills it in, and CFM_COLOR alone leaves font and size
    // untouched.
    cf.dwEffects &= ~CFE_AUTOCOLOR;
    cf.crTextColor = colour;
    cf.dwMask = CFM_COLOR;
    SetSelectionCharFormat(cf);
    ReplaceSel(lpszText ? lpszText : "");
}

void CRichEditCtrlEx::AppendLine(LPCSTR lpszText, COLORREF colour)
{
    CString text = lpszText ? lpszText : "";
    text += "\r\n";
    AppendText(text, colour);
}

void CRichEditCtrlEx::ShowReport(const CExchReport& report)
{
    if (!m_hWnd)
        return;
    // One repaint for the page, not one per run.
    SendMessage(WM_SETREDRAW, FALSE, 0);
    if (report.m_cleared)
        Clear();
    for (const ExchReportRun& run : report.m_runs) {
        if (run.lineBreak)
            AppendLine(run.text, run.colour);
        else
            AppendText(run.text, run.colour);
    }
    if (report.m_caretToStart) {
        SetSel(0, 0);
        SendMessage(WM_VSCROLL, SB_TOP, 0);
    }
    SendMessage(WM_SETREDRAW, TRUE, 0);
    Invalidate(TRUE);
}

// --- tips ---

CString GetExchTip(LPCSTR lpszKey)
{
    CString text;
    if (!lpszKey || !*lpszKey)
        return text;
    const CString path = GetDataPath(4) + "EXCHTIP.INI";
    if (!ReadIniString("设置", lpszKey, text, path))
        text.Empty();
    return text;
}

CExchResultEdit::~CExchResultEdit()
{
    // OnDestroy ends only the tip's window; the object lives until here. The window is checked
    // again for an edit that never went through OnDestroy.
    if (m_pTip) {
        if (m_pTip->m_hWnd)
            m_pTip->DestroyWindow();
        delete m_pTip;
    }
}

void CExchResultEdit::OnDestroy()
{
    // The tip is owned by the edit's window and goes with it.
    if (m_pTip && m_pTip->m_hWnd)
        m_pTip->DestroyWindow();
    CRichEditCtrlEx::OnDestroy();
}

void CExchResultEdit::InitTip()
{
    if (m_pTip)
        return;
    m_pTip = new CZRDataTip;
    // A failed creation leaves the pointer null, so the next call can try again.
    if (!m_pTip->Create(this, 0)) {
        delete m_pTip;
        m_pTip = nullptr;
        return;
    }
    g_nTipShowDelay = 50;
}

void CExchResultEdit::OnMouseMove(UINT nFlags, CPoint point)
{
    constexpr UINT kButtonsAndKeys = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL;
    // No tip appears while a mouse button, Shift or Ctrl is held, for instance during a selection
    // by dragging.
    if (!(nFlags & kButtonsAndKeys) && m_pTip && m_pTip->m_hWnd) {
        CString word;
        const CString text = WordAtPoint(point, 0, &word);
        if (!text.IsEmpty())
            m_pTip->ShowTip(point.x, point.y, word, text, 30, 5, nullptr, 0);
    }
    CRichEditCtrlEx::OnMouseMove(nFlags, point);
}

CString CExchResultEdit::WordAtPoint(CPoint point, UINT nFlags, CString* pWord)
{
    if (pWord)
        pWord->Empty();
    if (!m_hWnd)
        return CString();
    // The character cell in the edit's font.
    int w = 8, h = 16;
    {
        CClientDC dc(this);
        HFONT hFont = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
        HGDIOBJ hOld = hFont ? ::SelectObject(dc.GetSafeHdc(), hFont) : nullptr;
        const CSize size = dc.GetTextExtent("A", 1);
        if (hOld)
            ::SelectObject(dc.GetSafeHdc(), hOld);
        if (size.cx > 0)
            w = size.cx;
        if (size.cy > 0)
            h = size.cy;
    }
    const long length = GetTextLength();
    long p = LineIndex(GetFirstVisibleLine());
    if (p < 0)
        return CString();
    long hit = -1;
    // The walk starts at the first visible line and skips rows above the point a line at a time.
    // With h 16 and the point at y 100, a row whose top is above 84 is passed in one step.
    while (p < length) {
        const CPoint at = PosFromChar(p);
        const long line = LineFromChar(p);
        if (at.y < point.y - h) {
            // A row above the point: on to the next line.
            const long next = LineIndex(static_cast<int>(line + 1));
            // A line index that does not move forward means there is no further line; without this
            // stop the loop would never end.
            if (next <= p)
                break;
            p = next;
            continue;
        }
        if (point.y < at.y)
            break;
        // A character reaches to the next one on its row: a cell of "A"
        // would miss the right half of a double-width character and reach
        // into the one after a narrow blank. The last of a row is an "A".
        int right = at.x + w - 1;
        // With a cell width of 8, a character at x 40 followed by one at 56 reaches to 55, where
        // the plain cell would end at 47.
        if (p + 1 < length && LineFromChar(p + 1) == line) {
            const CPoint next = PosFromChar(p + 1);
            if (next.y == at.y && next.x > at.x)
                right = next.x - 1;
        }
        // Both ends of the height count, so a point on the edge between two rows is tried against
        // the upper row first.
        if (at.x <= point.x && point.x <= right && at.y <= point.y && point.y <= at.y + h) {
            hit = p;
            break;
        }
        ++p;
    }
    if (hit < 0)
        return CString();
    const int line = static_cast<int>(LineFromChar(hit));
    const int start = LineIndex(line);
    int count = LineLength(start);
    // A longer line is cut here, and only its first kMaxLineChars characters are searched for the
    // word.
    if (count > kMaxLineChars)
        count = kMaxLineChars;
    const CString text = GetTextRange(start, start + count);
    if (text.IsEmpty())
        return CString();
    // The control counts characters but the text is a byte string, so the offset within the line
    // is converted before the word is looked up.
    const CString word = ExchWordAtColumn(text, ExchByteColumn(text, static_cast<int>(hit - start)));
    if (word.IsEmpty())
        return CString();
    if (pWord)
        *pWord = word;
    if (nFlags & kWordOnly)
        return word;
    return GetExchTip(word);
}
