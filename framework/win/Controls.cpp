/*
 * Turns method calls on control objects into window messages, so the state lives in the control
 * window and the classes here add no fields of their own. Each Create hands a system window class
 * name to CWnd::Create; after that, or after binding to an existing window, the other methods can
 * talk to the control. Most return the control's raw answer, error codes included, while item
 * texts of list and combo boxes go through one shared reader that turns errors into an empty
 * string. Reflected owner-draw messages travel the other way, from the OnReflected overrides to
 * the virtual DrawItem and MeasureItem.
 */
#include "framework/win/Controls.h"

// Each of these pairs with the DECLARE_DYNAMIC in the class and must name the direct base class,
// or the runtime class chain would be wrong.
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

namespace {

// Reads an item text whose length the control reports first; an index the
// control does not know (LB_ERR / CB_ERR, both -1) gives the empty string.
void ReadItemText(HWND hWnd, UINT nLenMessage, UINT nTextMessage, int nIndex, CString& rString)
{
    // Cleared before any check, so every early return leaves an empty string and not the caller's
    // old text.
    rString.Empty();
    // The index test lets a caller pass the result of GetCurSel straight in: with no selection it
    // is -1 and the text comes out empty.
    if (!hWnd || nIndex < 0)
        return;
    LRESULT nLength = ::SendMessageA(hWnd, nLenMessage, static_cast<WPARAM>(nIndex), 0);
    if (nLength <= 0)
        return;
    // A control that keeps UTF-16 may count characters where the ANSI text
    // needs two bytes each: room for the worst case.
    int nBuf = static_cast<int>(nLength) * 2 + 2;
    // An item reported as 3 long gets 3 * 2 + 2 = 8 bytes: up to six bytes of text, the
    // terminating NUL and one spare.
    char* pBuf = rString.GetBuffer(nBuf);
    LRESULT nGot = ::SendMessageA(hWnd, nTextMessage, static_cast<WPARAM>(nIndex),
                                  reinterpret_cast<LPARAM>(pBuf));
    // The length is given explicitly. An error (-1), a zero count or a count that does not fit the
    // buffer all end as an empty string.
    rString.ReleaseBuffer(nGot > 0 && nGot < nBuf ? static_cast<int>(nGot) : 0);
}

}  // namespace

// ---- CStatic ------------------------------------------------------------------

BOOL CStatic::Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

// Returns the icon that was set before, or null. The control does not destroy the replaced icon,
// so its owner still has to look after it.
HICON CStatic::SetIcon(HICON hIcon)
{
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
}

HICON CStatic::GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON, 0, 0)); }

// Uses the general STM_SETIMAGE message, where wParam names the image type and lParam carries the
// handle; the previous bitmap comes back for the caller to dispose of if it owns it.
HBITMAP CStatic::SetBitmap(HBITMAP hBitmap)
{
    return reinterpret_cast<HBITMAP>(
        SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}

HBITMAP CStatic::GetBitmap() const
{
    return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0));
}

// ---- CButton ------------------------------------------------------------------

BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

// A bit set that combines the check state with the pushed, hot and focus flags; use GetCheck when
// only the check state matters.
UINT CButton::GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE, 0, 0)); }
// Changes only the pushed look. The check state stays as it is and the parent gets no click
// notification.
void CButton::SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, bHighlight, 0); }
int CButton::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK, 0, 0)); }
void CButton::SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck), 0); }
// Keeps the button type and drops the window style bits: a visible child button of type
// BS_OWNERDRAW yields just BS_OWNERDRAW.
UINT CButton::GetButtonStyle() const { return GetStyle() & BS_TYPEMASK; }
void CButton::SetButtonStyle(UINT nStyle, BOOL bRedraw) { SendMessage(BM_SETSTYLE, nStyle, bRedraw); }

// The button shows the bitmap alone only with the BS_BITMAP style. The return value is the
// previous bitmap, which the button does not delete.
HBITMAP CButton::SetBitmap(HBITMAP hBitmap)
{
    return reinterpret_cast<HBITMAP>(
        SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
}

HICON CButton::SetIcon(HICON hIcon)
{
    return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(hIcon)));
}

// Simulates a mouse press and release, so the parent receives BN_CLICKED before this call returns.
void CButton::Click() { SendMessage(BM_CLICK, 0, 0); }
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Forwards to the virtual DrawItem and reports the message as handled, whether or not a derived
// class draws anything.
BOOL CButton::OnReflectedDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    DrawItem(lpDrawItemStruct);
    return TRUE;
}

// ---- CEdit --------------------------------------------------------------------

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("EDIT", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CEdit::CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO, 0, 0)); }
BOOL CEdit::Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO, 0, 0)); }
void CEdit::EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER, 0, 0); }
int CEdit::GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT, 0, 0)); }

// Works in three steps: line number to index of its first character, that index to the line's
// length, then the text itself. A line that does not exist and an empty line both give an empty
// string.
CString CEdit::GetLine(int nIndex) const
{
    CString str;
    // EM_LINEINDEX answers -1 for a line past the end, which the next test catches.
    int nStart = LineIndex(nIndex);
    if (nStart < 0)
        return str;
    int nLength = LineLength(nStart);
    if (nLength <= 0)
        return str;
    // EM_GETLINE reads the buffer size from the first WORD of the buffer;
    // the line length may count characters, the text is bytes.
    int nBuf = nLength * 2 + 2;
    // The buffer serves twice: its first two bytes carry the size to the control, which then
    // overwrites them with the text.
    char* pBuf = str.GetBuffer(nBuf);
    *reinterpret_cast<WORD*>(pBuf) = static_cast<WORD>(nBuf > 0xFFFF ? 0xFFFF : nBuf);
    int nGot = static_cast<int>(SendMessage(EM_GETLINE, static_cast<WPARAM>(nIndex),
                                            reinterpret_cast<LPARAM>(pBuf)));
    // EM_GETLINE appends no NUL, so the count it returns has to set the length. On 0 the string is
    // emptied, which also discards the size word still in the buffer.
    str.ReleaseBuffer(nGot > 0 && nGot < nBuf ? nGot : 0);
    return str;
}

// Copies the line into the caller's buffer and returns the number of characters copied. The
// control adds no terminating NUL, so the caller must rely on the count.
int CEdit::GetLine(int nIndex, LPSTR lpszBuffer, int nMaxLength) const
{
    // The size word needs two bytes, so a smaller buffer is refused before anything is written to
    // it.
    if (!lpszBuffer || nMaxLength < 2)
        return 0;
    *reinterpret_cast<WORD*>(lpszBuffer) = static_cast<WORD>(nMaxLength > 0xFFFF ? 0xFFFF : nMaxLength);
    return static_cast<int>(SendMessage(EM_GETLINE, static_cast<WPARAM>(nIndex),
                                        reinterpret_cast<LPARAM>(lpszBuffer)));
}

// Index of the first character of a line, or -1 when there is no such line; -1 as argument means
// the line with the caret.
int CEdit::LineIndex(int nLine) const { return static_cast<int>(SendMessage(EM_LINEINDEX, nLine, 0)); }
// The reverse of LineIndex; -1 asks for the line with the caret or, with a selection, the line
// where it starts.
int CEdit::LineFromChar(int nIndex) const { return static_cast<int>(SendMessage(EM_LINEFROMCHAR, nIndex, 0)); }
// Despite the parameter's name, the value is the index of a character within the line. Combine it
// with LineIndex to measure a line by number.
int CEdit::LineLength(int nLine) const { return static_cast<int>(SendMessage(EM_LINELENGTH, nLine, 0)); }

// For a multiline edit this is the top visible line; for a single-line edit the message returns
// the index of the first visible character instead.
int CEdit::GetFirstVisibleLine() const
{
    return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0));
}

// Passes two 32-bit receivers, so positions above 65535 arrive whole, unlike with the packed
// overload.
void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    // Starting from zero makes the result 0, 0 if the message is not processed.
    DWORD dwStart = 0;
    DWORD dwEnd = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart), reinterpret_cast<LPARAM>(&dwEnd));
    nStartChar = static_cast<int>(dwStart);
    nEndChar = static_cast<int>(dwEnd);
}

// Start in the low word and end in the high word: a selection from 3 to 7 comes back as
// 0x00070003. Use the two-reference overload for long texts, where 16 bits are not enough.
DWORD CEdit::GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL, 0, 0)); }

// SetSel(0, -1) selects the whole text, and a start of -1 removes the selection.
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll)
{
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
    // EM_SETSEL moves the selection without scrolling, so bringing the caret into view takes a
    // second message.
    if (!bNoScroll)
        SendMessage(EM_SCROLLCARET, 0, 0);
}

// Replaces the selection, or inserts at the caret if there is none. A null text counts as empty
// and so deletes the selection.
void CEdit::ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo)
{
    SendMessage(EM_REPLACESEL, bCanUndo, reinterpret_cast<LPARAM>(lpszNewText ? lpszNewText : ""));
}

void CEdit::Clear() { SendMessage(WM_CLEAR, 0, 0); }
void CEdit::Copy() { SendMessage(WM_COPY, 0, 0); }
void CEdit::Cut() { SendMessage(WM_CUT, 0, 0); }
void CEdit::Paste() { SendMessage(WM_PASTE, 0, 0); }
BOOL CEdit::GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY, 0, 0)); }
void CEdit::SetModify(BOOL bModified) { SendMessage(EM_SETMODIFY, bModified, 0); }
BOOL CEdit::SetReadOnly(BOOL bReadOnly) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, bReadOnly, 0)); }
// Limits what the user can type or paste; text already present or set by the program is not cut.
// Zero selects the control's default maximum.
void CEdit::SetLimitText(UINT nMax) { SendMessage(EM_SETLIMITTEXT, nMax, 0); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT, 0, 0)); }
// The cast to BYTE stops sign extension: where char is signed, a value above 0x7F would otherwise
// reach the control as a huge WPARAM. Zero turns masking off.
void CEdit::SetPasswordChar(char ch) { SendMessage(EM_SETPASSWORDCHAR, static_cast<BYTE>(ch), 0); }

// Both flags are passed, so the two margins change together; lefts of 4 and rights of 6 pixels
// travel as 0x00060004.
void CEdit::SetMargins(UINT nLeft, UINT nRight)
{
    SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(nLeft, nRight));
}

CPoint CEdit::PosFromChar(UINT nChar) const
{
    LRESULT r = SendMessage(EM_POSFROMCHAR, nChar, 0);
    // The halves are signed: a character scrolled out to the left or above has negative
    // coordinates, and a word of 0xFFF0 must read as -16, not 65520.
    return CPoint(static_cast<short>(LOWORD(r)), static_cast<short>(HIWORD(r)));
}

int CEdit::CharFromPos(CPoint pt) const
{
    return static_cast<int>(SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(pt.x, pt.y)));
}

// The message takes the horizontal amount in wParam and the vertical one in lParam, the reverse of
// this method's parameter order.
void CEdit::LineScroll(int nLines, int nChars) { SendMessage(EM_LINESCROLL, static_cast<WPARAM>(nChars), nLines); }

// ---- CListBox -----------------------------------------------------------------

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CListBox::GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT, 0, 0)); }
int CListBox::GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL, 0, 0)); }
// Passing -1 clears the selection, and LB_SETCURSEL then returns LB_ERR although nothing failed.
// Meant for single-selection lists.
int CListBox::SetCurSel(int nSelect) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(nSelect), 0)); }
int CListBox::GetSel(int nIndex) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(nIndex), 0)); }
// For multiple-selection lists. The index goes in lParam here, and -1 applies the change to all
// items.
int CListBox::SetSel(int nIndex, BOOL bSelect) { return static_cast<int>(SendMessage(LB_SETSEL, bSelect, nIndex)); }
int CListBox::GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT, 0, 0)); }

// Returns how many indexes were stored, at most nMaxItems; a single-selection list answers LB_ERR.
int CListBox::GetSelItems(int nMaxItems, LPINT rgIndex) const
{
    if (!rgIndex || nMaxItems <= 0)
        return 0;
    return static_cast<int>(SendMessage(LB_GETSELITEMS, static_cast<WPARAM>(nMaxItems),
                                        reinterpret_cast<LPARAM>(rgIndex)));
}

int CListBox::GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX, 0, 0)); }
int CListBox::SetTopIndex(int nIndex) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(nIndex), 0)); }

// Returns the index the item received. In a sorted list that need not be the last one, so use this
// result for a following SetItemData.
int CListBox::AddString(LPCSTR lpszItem)
{
    return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem ? lpszItem : "")));
}

// Puts the item exactly at nIndex, even in a list with LBS_SORT; -1 appends it.
int CListBox::InsertString(int nIndex, LPCSTR lpszItem)
{
    return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(nIndex),
                                        reinterpret_cast<LPARAM>(lpszItem ? lpszItem : "")));
}

// Returns the number of items left, or LB_ERR. Later items move down by one, so delete several
// from the highest index to the lowest.
int CListBox::DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(LB_DELETESTRING, nIndex, 0)); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT, 0, 0); }
int CListBox::GetTextLen(int nIndex) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(nIndex), 0)); }

void CListBox::GetText(int nIndex, CString& rString) const
{
    ReadItemText(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, nIndex, rString);
}

CString CListBox::GetText(int nIndex) const
{
    CString str;
    GetText(nIndex, str);
    return str;
}

// An error comes back as LB_ERR, which looks the same as a stored value of -1.
DWORD_PTR CListBox::GetItemData(int nIndex) const
{
    return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0));
}

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
}

void* CListBox::GetItemDataPtr(int nIndex) const
{
    LRESULT r = SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0);
    // The error code is mapped to null, so a bad index and an item holding a null pointer look
    // alike.
    return r == LB_ERR ? nullptr : reinterpret_cast<void*>(r);
}

int CListBox::SetItemDataPtr(int nIndex, void* pData)
{
    return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
}

// Matches the start of items without regard to case. The search begins after nStartAfter and wraps
// round; -1 searches from the top.
int CListBox::FindString(int nStartAfter, LPCSTR lpszItem) const
{
    return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(nStartAfter),
                                        reinterpret_cast<LPARAM>(lpszItem ? lpszItem : "")));
}

int CListBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const
{
    return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart),
                                        reinterpret_cast<LPARAM>(lpszFind ? lpszFind : "")));
}

int CListBox::SelectString(int nStartAfter, LPCSTR lpszItem)
{
    return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(nStartAfter),
                                        reinterpret_cast<LPARAM>(lpszItem ? lpszItem : "")));
}

// The index matters only for lists with LBS_OWNERDRAWVARIABLE; otherwise all items share one
// height and 0 is the index to pass.
int CListBox::GetItemHeight(int nIndex) const
{
    return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(nIndex), 0));
}

int CListBox::SetItemHeight(int nIndex, UINT cyItemHeight)
{
    return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(nIndex), MAKELONG(cyItemHeight, 0)));
}

int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const
{
    return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)));
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

BOOL CListBox::OnReflectedDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    DrawItem(lpDrawItemStruct);
    return TRUE;
}

// Lets a derived class fill in the item size; with the empty default the structure goes back
// unchanged.
BOOL CListBox::OnReflectedMeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    MeasureItem(lpMeasureItemStruct);
    return TRUE;
}

// ---- CComboBox ----------------------------------------------------------------

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("COMBOBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT, 0, 0)); }
int CComboBox::GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL, 0, 0)); }
// Passing -1 clears the selection and empties the edit field; the CB_ERR returned then is no
// failure.
int CComboBox::SetCurSel(int nSelect) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(nSelect), 0)); }

int CComboBox::AddString(LPCSTR lpszString)
{
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString ? lpszString : "")));
}

// Like its list box counterpart, this ignores CBS_SORT and appends for -1.
int CComboBox::InsertString(int nIndex, LPCSTR lpszString)
{
    return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(nIndex),
                                        reinterpret_cast<LPARAM>(lpszString ? lpszString : "")));
}

int CComboBox::DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(CB_DELETESTRING, nIndex, 0)); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT, 0, 0); }

int CComboBox::GetLBTextLen(int nIndex) const
{
    return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex), 0));
}

// Shares the list box reader, so only the pair of messages differs.
void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    ReadItemText(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, nIndex, rString);
}

CString CComboBox::GetLBText(int nIndex) const
{
    CString str;
    GetLBText(nIndex, str);
    return str;
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const
{
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(nIndex), 0));
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(nIndex), static_cast<LPARAM>(dwItemData)));
}

int CComboBox::FindString(int nStartAfter, LPCSTR lpszString) const
{
    return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(nStartAfter),
                                        reinterpret_cast<LPARAM>(lpszString ? lpszString : "")));
}

int CComboBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const
{
    return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(nIndexStart),
                                        reinterpret_cast<LPARAM>(lpszFind ? lpszFind : "")));
}

int CComboBox::SelectString(int nStartAfter, LPCSTR lpszString)
{
    return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(nStartAfter),
                                        reinterpret_cast<LPARAM>(lpszString ? lpszString : "")));
}

void CComboBox::ShowDropDown(BOOL bShowIt) { SendMessage(CB_SHOWDROPDOWN, bShowIt, 0); }
BOOL CComboBox::GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE, 0, 0)); }
BOOL CComboBox::LimitText(int nMaxChars) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(nMaxChars), 0)); }

// Both positions are squeezed into 16 bits. SetEditSel(0, -1) becomes 0xFFFF0000, which selects
// the whole edit text.
BOOL CComboBox::SetEditSel(int nStartChar, int nEndChar)
{
    return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELONG(nStartChar, nEndChar)));
}

DWORD CComboBox::GetEditSel() const { return static_cast<DWORD>(SendMessage(CB_GETEDITSEL, 0, 0)); }
int CComboBox::SetDroppedWidth(UINT nWidth) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, nWidth, 0)); }

// Index -1 asks for the height of the selection field, 0 for that of the list items; other indexes
// need CBS_OWNERDRAWVARIABLE.
int CComboBox::GetItemHeight(int nIndex) const
{
    return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(nIndex), 0));
}

int CComboBox::SetItemHeight(int nIndex, UINT cyItemHeight)
{
    return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(nIndex), cyItemHeight));
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

// Dispatches to the most derived DrawItem and returns TRUE regardless of what it did.
BOOL CComboBox::OnReflectedDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    DrawItem(lpDrawItemStruct);
    return TRUE;
}

BOOL CComboBox::OnReflectedMeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct)
{
    MeasureItem(lpMeasureItemStruct);
    return TRUE;
}
