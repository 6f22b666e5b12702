/*
 * Wraps the system rich edit window: creation first loads the DLL that registers its class, and
 * the other methods mostly turn into messages to the control, which holds the text, selection,
 * formats and undo history. No text or position is cached here, so a result is good only until the
 * next edit. Reading text funnels into GetTextRange, which does the clamping and buffer sizing for
 * GetSelText, GetLine and GetTextByteLength.
 */
#include "framework/win/RichEdit.h"

IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

BOOL AfxInitRichEdit2()
{
    // The handle is kept for the life of the process because the window class depends on the DLL
    // staying loaded. A failed load leaves it null, so the next call tries again.
    static HMODULE s_hRichEdit = nullptr;
    if (!s_hRichEdit)
        s_hRichEdit = ::LoadLibraryA("riched20.dll");
    return s_hRichEdit != nullptr;
}

BOOL CRichEditCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    if (!AfxInitRichEdit2())
        return FALSE;
    return CWnd::Create(kClassName, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CRichEditCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    if (!AfxInitRichEdit2())
        return FALSE;
    return CWnd::CreateEx(dwExStyle, kClassName, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

long CRichEditCtrl::GetTextLength() const
{
    GETTEXTLENGTHEX gtl = {};
    // Counting characters rather than bytes makes the result usable as a position: "A" plus one
    // two-byte character gives 2. GTL_PRECISE asks for an exact count instead of a quick estimate.
    gtl.flags = GTL_NUMCHARS | GTL_PRECISE;
    gtl.codepage = 1200;  // UTF-16: one unit per position
    return static_cast<long>(SendMessage(EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gtl), 0));
}

long CRichEditCtrl::GetTextByteLength() const
{
    return GetTextRange(0, -1).GetLength();
}

void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const
{
    CHARRANGE cr = {0, 0};
    GetSel(cr);
    nStartChar = cr.cpMin;
    nEndChar = cr.cpMax;
}

void CRichEditCtrl::GetSel(CHARRANGE& cr) const { SendMessage(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&cr)); }

void CRichEditCtrl::SetSel(long nStartChar, long nEndChar)
{
    CHARRANGE cr = {nStartChar, nEndChar};
    SetSel(cr);
}

void CRichEditCtrl::SetSel(CHARRANGE& cr) { SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr)); }

CString CRichEditCtrl::GetSelText() const
{
    long nStart = 0;
    long nEnd = 0;
    GetSel(nStart, nEnd);
    return GetTextRange(nStart, nEnd);
}

CString CRichEditCtrl::GetTextRange(long nFirst, long nLast) const
{
    CString str;
    long nChars = GetTextLength();
    // A negative end means the end of the text, and an end past it is pulled back. If the length
    // query returned a negative error, nLast becomes negative too and the range test below returns
    // the empty string.
    if (nLast < 0 || nLast > nChars)
        nLast = nChars;
    if (nFirst < 0)
        nFirst = 0;
    if (nFirst >= nLast)
        return str;
    // Positions count characters; each may need two bytes.
    int nBuf = static_cast<int>((nLast - nFirst) * 2 + 2);
    // For positions 2 to 5 the buffer is 3 * 2 + 2 = 8 bytes: six for text, the rest for the
    // terminator and a spare.
    TEXTRANGEA tr = {};
    tr.chrg.cpMin = nFirst;
    tr.chrg.cpMax = nLast;
    tr.lpstrText = str.GetBuffer(nBuf);
    tr.lpstrText[0] = '\0';
    int nGot = static_cast<int>(SendMessage(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr)));
    // A count that is zero, negative or too large for the buffer is taken as failure and gives an
    // empty string.
    str.ReleaseBuffer(nGot > 0 && nGot < nBuf ? nGot : 0);
    return str;
}

// Without a selection the text is inserted at the caret. Null acts as an empty string, which
// deletes the selected text.
void CRichEditCtrl::ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo)
{
    SendMessage(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText ? lpszNewText : ""));
}

void CRichEditCtrl::HideSelection(BOOL bHide, BOOL bPerm) { SendMessage(EM_HIDESELECTION, bHide, bPerm); }

DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMATA& cf) const
{
    // The control tells CHARFORMATA from CHARFORMAT2A by cbSize, so it is set here before sending.
    // The returned mask names the attributes that are uniform over the selection; do not rely on
    // the others in cf.
    cf.cbSize = sizeof(cf);
    return static_cast<DWORD>(SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
}

DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT2A& cf) const
{
    cf.cbSize = sizeof(cf);
    return static_cast<DWORD>(SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
}

// Only attributes whose bits the caller has set in cf.dwMask are changed; the rest of the
// selection's format stays.
BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMATA& cf)
{
    cf.cbSize = sizeof(cf);
    return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
}

BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT2A& cf)
{
    cf.cbSize = sizeof(cf);
    return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)));
}

DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMATA& cf) const
{
    cf.cbSize = sizeof(cf);
    return static_cast<DWORD>(SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
}

BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMATA& cf)
{
    cf.cbSize = sizeof(cf);
    return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
}

BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT2A& cf)
{
    cf.cbSize = sizeof(cf);
    return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
}

BOOL CRichEditCtrl::SetWordCharFormat(CHARFORMATA& cf)
{
    cf.cbSize = sizeof(cf);
    // With nothing selected, SCF_WORD extends the change to the word at the caret.
    return static_cast<BOOL>(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, reinterpret_cast<LPARAM>(&cf)));
}

BOOL CRichEditCtrl::SetParaFormat(PARAFORMAT& pf)
{
    pf.cbSize = sizeof(pf);
    return static_cast<BOOL>(SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)));
}

long CRichEditCtrl::GetEventMask() const { return static_cast<long>(SendMessage(EM_GETEVENTMASK, 0, 0)); }
// Replaces the whole mask and returns the old one; to add an event, combine its bit with
// GetEventMask first.
DWORD CRichEditCtrl::SetEventMask(DWORD dwEventMask) { return static_cast<DWORD>(SendMessage(EM_SETEVENTMASK, 0, static_cast<LPARAM>(dwEventMask))); }

COLORREF CRichEditCtrl::SetBackgroundColor(BOOL bSysColor, COLORREF cr)
{
    return static_cast<COLORREF>(SendMessage(EM_SETBKGNDCOLOR, bSysColor, static_cast<LPARAM>(cr)));
}

void CRichEditCtrl::LimitText(long nChars) { SendMessage(EM_EXLIMITTEXT, 0, nChars); }
BOOL CRichEditCtrl::SetReadOnly(BOOL bReadOnly) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, bReadOnly, 0)); }
UINT CRichEditCtrl::GetOptions() const { return static_cast<UINT>(SendMessage(EM_GETOPTIONS, 0, 0)); }
void CRichEditCtrl::SetOptions(WORD wOp, DWORD dwFlags) { SendMessage(EM_SETOPTIONS, wOp, static_cast<LPARAM>(dwFlags)); }
UINT CRichEditCtrl::SetUndoLimit(UINT nLimit) { return static_cast<UINT>(SendMessage(EM_SETUNDOLIMIT, nLimit, 0)); }

int CRichEditCtrl::GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT, 0, 0)); }
int CRichEditCtrl::GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0)); }
long CRichEditCtrl::LineFromChar(long nIndex) const { return static_cast<long>(SendMessage(EM_EXLINEFROMCHAR, 0, nIndex)); }
int CRichEditCtrl::LineIndex(int nLine) const { return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(nLine), 0)); }
// EM_LINELENGTH takes a character position and measures the line holding it, so GetLine passes a
// line's start, not its number.
int CRichEditCtrl::LineLength(int nLine) const { return static_cast<int>(SendMessage(EM_LINELENGTH, static_cast<WPARAM>(nLine), 0)); }

CString CRichEditCtrl::GetLine(int nIndex) const
{
    int nStart = LineIndex(nIndex);
    if (nStart < 0)
        return CString();
    int nLength = LineLength(nStart);
    // A line starting at 10 with length 5 is read as positions 10 to 15, without its break.
    return GetTextRange(nStart, nStart + nLength);
}

// The message wants columns in WPARAM and lines in LPARAM, the reverse of the parameter order.
void CRichEditCtrl::LineScroll(int nLines, int nChars) { SendMessage(EM_LINESCROLL, static_cast<WPARAM>(nChars), nLines); }

CPoint CRichEditCtrl::PosFromChar(long nChar) const
{
    POINTL pt = {0, 0};
    SendMessage(EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), nChar);
    return CPoint(static_cast<int>(pt.x), static_cast<int>(pt.y));
}

long CRichEditCtrl::CharFromPos(CPoint pt) const
{
    POINTL ptl = {pt.x, pt.y};
    return static_cast<long>(SendMessage(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&ptl)));
}

BOOL CRichEditCtrl::CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO, 0, 0)); }
BOOL CRichEditCtrl::CanRedo() const { return static_cast<BOOL>(SendMessage(EM_CANREDO, 0, 0)); }
BOOL CRichEditCtrl::Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO, 0, 0)); }
BOOL CRichEditCtrl::Redo() { return static_cast<BOOL>(SendMessage(EM_REDO, 0, 0)); }
void CRichEditCtrl::EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER, 0, 0); }
void CRichEditCtrl::Clear() { SendMessage(WM_CLEAR, 0, 0); }
void CRichEditCtrl::Copy() { SendMessage(WM_COPY, 0, 0); }
void CRichEditCtrl::Cut() { SendMessage(WM_CUT, 0, 0); }
void CRichEditCtrl::Paste() { SendMessage(WM_PASTE, 0, 0); }
BOOL CRichEditCtrl::GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY, 0, 0)); }
void CRichEditCtrl::SetModify(BOOL bModified) { SendMessage(EM_SETMODIFY, bModified, 0); }

// The control calls es.pfnCallback repeatedly before SendMessage returns, so es and whatever its
// cookie points to must stay alive for the length of this call. A callback error is left in
// es.dwError.
long CRichEditCtrl::StreamIn(int nFormat, EDITSTREAM& es)
{
    return static_cast<long>(SendMessage(EM_STREAMIN, static_cast<WPARAM>(nFormat), reinterpret_cast<LPARAM>(&es)));
}

long CRichEditCtrl::StreamOut(int nFormat, EDITSTREAM& es)
{
    return static_cast<long>(SendMessage(EM_STREAMOUT, static_cast<WPARAM>(nFormat), reinterpret_cast<LPARAM>(&es)));
}
