/*
 * Copies values between controls and variables, with the direction taken from m_bSaveAndValidate.
 * An exchange function first gets its control through PrepareCtrl or PrepareEditCtrl, which also
 * remember it as the last one used. If a number does not parse, ReportAndFail shows the message
 * and calls Fail, which focuses that remembered control and throws. The preparing call must
 * therefore come before any validation, and variables exchanged earlier in the same pass keep
 * their new values after a failure.
 */
#include "framework/win/DataExchange.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/win/MessageBox.h"
#include "framework/win/Wnd.h"

IMPLEMENT_DYNAMIC(CUserException, CException)

void AfxThrowUserException()
{
    // Thrown as a pointer, so handlers have to catch a pointer to CUserException or to one of its
    // bases.
    throw new CUserException;
}

namespace {

CString WindowText(HWND hWnd)
{
    CString str;
    int nLength = ::GetWindowTextLengthA(hWnd);
    if (nLength > 0) {
        // Doubled because the reported length may count characters while double-byte text needs
        // two bytes for one.
        char* pBuf = str.GetBuffer(nLength * 2 + 2);
        int nGot = ::GetWindowTextA(hWnd, pBuf, nLength * 2 + 2);
        str.ReleaseBuffer(nGot > 0 ? nGot : 0);
    }
    return str;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text between leading and trailing blanks must be exactly one number.
bool ParseInt(const char* psz, int& nValue)
{
    while (IsBlank(*psz))
        ++psz;
    if (!*psz)
        return false;
    // strtoll sets errno only on failure, so an old ERANGE would reject a good number if it were
    // not cleared.
    errno = 0;
    char* pEnd = nullptr;
    long long n = strtoll(psz, &pEnd, 10);
    // Parsing in 64 bits lets the range test work: 2147483648 is read correctly and then refused
    // because it exceeds INT_MAX. An unmoved pEnd means there were no digits at all.
    if (pEnd == psz || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return false;
    while (IsBlank(*pEnd))
        ++pEnd;
    // Anything left after the blanks fails the whole text: "12 " passes, "12 x" and "1.5" do not.
    if (*pEnd)
        return false;
    nValue = static_cast<int>(n);
    return true;
}

bool ParseDouble(const char* psz, double& dValue)
{
    while (IsBlank(*psz))
        ++psz;
    if (!*psz)
        return false;
    errno = 0;
    char* pEnd = nullptr;
    double d = strtod(psz, &pEnd);
    // Refuses "inf" and "nan", which strtod accepts, and values such as 1e999 that overflow to
    // infinity.
    if (pEnd == psz || !std::isfinite(d))
        return false;
    while (IsBlank(*pEnd))
        ++pEnd;
    if (*pEnd)
        return false;
    dValue = d;
    return true;
}

// Does not return: Fail throws, so the assignment after a failed parse is never reached and the
// variable keeps its old value.
void ReportAndFail(CDataExchange* pDX, LPCSTR lpszPrompt)
{
    AfxModuleMessageBox(pDX->m_pDlgWnd ? pDX->m_pDlgWnd->m_hWnd : nullptr, lpszPrompt, nullptr,
                        MB_OK | MB_ICONEXCLAMATION);
    pDX->Fail();
}

bool IsDialogWindow(HWND hWnd)
{
    char szClass[16] = "";
    ::GetClassNameA(hWnd, szClass, sizeof(szClass));
    // A longer class name is cut to 15 characters, which still cannot equal the six of the dialog
    // class.
    return strcmp(szClass, "#32770") == 0;
}

}  // namespace

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) noexcept
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd), m_idLastControl(0),
      m_bEditLastControl(FALSE)
{
}

HWND CDataExchange::PrepareCtrl(int nIDC)
{
    HWND hCtl = m_pDlgWnd && m_pDlgWnd->m_hWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC) : nullptr;
    if (!hCtl)
        AfxThrowNotSupportedException();
    // Recorded only once the control is found. Clearing the edit flag keeps Fail from sending
    // EM_SETSEL to, say, a check box prepared after an edit.
    m_idLastControl = nIDC;
    m_bEditLastControl = FALSE;
    return hCtl;
}

HWND CDataExchange::PrepareEditCtrl(int nIDC)
{
    HWND hCtl = PrepareCtrl(nIDC);
    // Has to follow PrepareCtrl, which resets the flag.
    m_bEditLastControl = TRUE;
    return hCtl;
}

void CDataExchange::Fail()
{
    HWND hDlg = m_pDlgWnd ? m_pDlgWnd->m_hWnd : nullptr;
    HWND hCtl = (hDlg && m_idLastControl) ? ::GetDlgItem(hDlg, m_idLastControl) : nullptr;
    // Focus moves only when saving, and only to a control that can take it; the exception is
    // thrown either way.
    if (m_bSaveAndValidate && hCtl && ::IsWindowEnabled(hCtl) && ::IsWindowVisible(hCtl)) {
        // WM_NEXTDLGCTL keeps the dialog's default button right.
        if (IsDialogWindow(hDlg))
            ::SendMessageA(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hCtl), TRUE);
        else
            ::SetFocus(hCtl);
        if (m_bEditLastControl)
            ::SendMessageA(hCtl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hCtl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = WindowText(hCtl);
    else
        ::SetWindowTextA(hCtl, value.GetString());
}

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hCtl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        int n = 0;
        if (!ParseInt(WindowText(hCtl).GetString(), n))
            ReportAndFail(pDX, "请输入一个整数。");
        value = n;
    } else {
        // Enough for the longest int, "-2147483648": 11 characters and the NUL.
        char sz[16];
        snprintf(sz, sizeof(sz), "%d", value);
        ::SetWindowTextA(hCtl, sz);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    HWND hCtl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        double d = 0;
        if (!ParseDouble(WindowText(hCtl).GetString(), d))
            ReportAndFail(pDX, "请输入一个数字。");
        value = d;
    } else {
        char sz[40];
        // The longest results, such as "-1.23456789012345e-308", take 22 characters and the NUL,
        // well within 40.
        snprintf(sz, sizeof(sz), "%.15g", value);
        ::SetWindowTextA(hCtl, sz);
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hCtl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessageA(hCtl, BM_GETCHECK, 0, 0));
    } else {
        int nCheck = (value >= BST_UNCHECKED && value <= BST_INDETERMINATE) ? value : BST_UNCHECKED;
        ::SendMessageA(hCtl, BM_SETCHECK, static_cast<WPARAM>(nCheck), 0);
    }
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hFirst = pDX->PrepareCtrl(nIDC);
    // Stays -1 if the loop finds no checked button.
    if (pDX->m_bSaveAndValidate)
        value = -1;
    int nIndex = 0;
    // Walks the siblings in z-order, which for a dialog is the tab order, so the buttons must
    // follow one another there.
    for (HWND hCtl = hFirst; hCtl; hCtl = ::GetWindow(hCtl, GW_HWNDNEXT)) {
        // The first button usually carries WS_GROUP itself and is exempt; the next control with
        // that style begins another group.
        if (hCtl != hFirst && (::GetWindowLongA(hCtl, GWL_STYLE) & WS_GROUP))
            break;
        // Other controls in between are skipped without being counted: radio, label, radio gives
        // the buttons indexes 0 and 1.
        if (!(::SendMessageA(hCtl, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON))
            continue;
        if (pDX->m_bSaveAndValidate) {
            if (::SendMessageA(hCtl, BM_GETCHECK, 0, 0) == BST_CHECKED)
                value = nIndex;
        } else {
            ::SendMessageA(hCtl, BM_SETCHECK, nIndex == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++nIndex;
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& value)
{
    HWND hCtl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessageA(hCtl, CB_GETCURSEL, 0, 0));
    else
        ::SendMessageA(hCtl, CB_SETCURSEL, static_cast<WPARAM>(value), 0);
}

namespace {

bool IsDropDownList(HWND hCombo)
{
    // The combo type sits in the low two bits, and CBS_DROPDOWNLIST sets both, so a plain bit test
    // would also match the other types.
    return (::GetWindowLongA(hCombo, GWL_STYLE) & 0x3) == CBS_DROPDOWNLIST;
}

CString SelectedComboText(HWND hCombo)
{
    CString str;
    int nSel = static_cast<int>(::SendMessageA(hCombo, CB_GETCURSEL, 0, 0));
    if (nSel < 0)
        return str;
    int nLength = static_cast<int>(::SendMessageA(hCombo, CB_GETLBTEXTLEN, nSel, 0));
    if (nLength <= 0)
        return str;
    char* pBuf = str.GetBuffer(nLength * 2 + 2);
    int nGot = static_cast<int>(::SendMessageA(hCombo, CB_GETLBTEXT, nSel, reinterpret_cast<LPARAM>(pBuf)));
    str.ReleaseBuffer(nGot > 0 ? nGot : 0);
    return str;
}

void ExchangeComboString(CDataExchange* pDX, int nIDC, CString& value, UINT nFindMessage)
{
    HWND hCtl = pDX->PrepareEditCtrl(nIDC);
    bool bList = IsDropDownList(hCtl);
    if (pDX->m_bSaveAndValidate) {
        // A drop-down list has no edit field, so its text is read from the selected item.
        value = bList ? SelectedComboText(hCtl) : WindowText(hCtl);
        return;
    }
    // An empty text would match the first item as a prefix: it selects nothing.
    LRESULT nFound = value.IsEmpty() ? CB_ERR
                                     : ::SendMessageA(hCtl, nFindMessage, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(value.GetString()));
    // Selecting an item also puts its full text in the edit field. Without a match the selection
    // is cleared first, as that empties the edit, and only then is the value written.
    if (nFound != CB_ERR) {
        ::SendMessageA(hCtl, CB_SETCURSEL, static_cast<WPARAM>(nFound), 0);
    } else {
        ::SendMessageA(hCtl, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        if (!bList)
            ::SetWindowTextA(hCtl, value.GetString());
    }
}

}  // namespace

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    ExchangeComboString(pDX, nIDC, value, CB_FINDSTRING);
}

void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value)
{
    ExchangeComboString(pDX, nIDC, value, CB_FINDSTRINGEXACT);
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // The exchange runs many times in both directions, but a window may be bound only once; later
    // passes leave here.
    if (rControl.m_hWnd)
        return;
    HWND hCtl = pDX->PrepareCtrl(nIDC);
    if (!rControl.SubclassWindow(hCtl))
        AfxThrowNotSupportedException();
}
