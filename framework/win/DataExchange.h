// Dialog data exchange: moving values between a dialog's members and its
// controls in both directions (CWnd::UpdateData runs DoDataExchange with a
// CDataExchange). A value that does not parse is reported with a message
// box owned by the dialog, the control gets the focus, and the exchange ends
// with a CUserException that UpdateData turns into FALSE.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/core/Exceptions.h"

class CWnd;

// The "already reported to the user" failure of a data exchange.
class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
public:
    explicit CUserException(BOOL bAutoDelete = TRUE) : CException(bAutoDelete) {}
};

[[noreturn]] void AfxThrowUserException();

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) noexcept;

    BOOL m_bSaveAndValidate;  // TRUE: controls to members, with validation
    CWnd* m_pDlgWnd;

    // The control with id nIDC; a missing control is a programming error
    // and throws CNotSupportedException.
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    // Puts the focus on the last prepared control (selecting an edit's
    // text) and throws CUserException.
    [[noreturn]] void Fail();

    int m_idLastControl;
    BOOL m_bEditLastControl;
};

// Texts: code page 936 bytes, up to the first NUL.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// Decimal integer in the range of int, surrounding blanks allowed; anything
// else is reported ("请输入一个整数。") and fails.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
// A finite decimal number; written back with up to 15 significant digits.
// Anything else is reported ("请输入一个数字。") and fails.
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
// Check box state 0, 1 or 2 (BST_*); other values load as unchecked.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The index of the checked radio button of the group that starts at nIDC
// (-1 when none); loading checks exactly the button with that index.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// The combo box selection index (-1 none).
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& value);
// The combo box text: the selected item of a drop-down list, else the edit
// text. Loading selects the first item that starts with the value (no case)
// or, without one (or for an empty value), puts the value in the edit (a
// drop-down list selects nothing).
void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value);
// As DDX_CBString, but loading selects only an item equal to the value.
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, CString& value);
// Binds the control to the object once (subclassing it); a control that
// cannot be bound throws CNotSupportedException.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
