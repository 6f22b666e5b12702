/*
 * Joins a range edit and an up-down control in one container window. Both objects exist from the
 * constructor on, but their windows only from OnCreate, so methods that may run earlier test the
 * handles first. Text changes in the edit arrive at OnValueChanged, which derived classes
 * override. Page keys are caught before dispatch and become spin steps.
 */
#include "shell/win/KivNumSpinEdit.h"

#include <commctrl.h>

#include "framework/win/Gdi.h"
#include "shell/ctlcore/NumberField.h"
#include "shell/win/KivNumRangeEdit.h"
#include "shell/win/KivSpin.h"

IMPLEMENT_DYNAMIC(CKivNumSpinEdit, CWnd)

namespace {

// Child, visible, clipping siblings, automatic horizontal scrolling,
// right-aligned text.
constexpr DWORD kEditStyle = 0x54000082;
// Child, visible, clipping siblings, arrow keys, right of its buddy.
constexpr DWORD kSpinStyle = 0x54000024;

}  // namespace

CKivNumSpinEdit::CKivNumSpinEdit() : m_pSpin(new CKivSpin), m_pEdit(new CKivNumRangeEdit), m_clrText(0) {}

CKivNumSpinEdit::~CKivNumSpinEdit()
{
    // The children go before their objects do.
    if (m_hWnd)
        DestroyWindow();
    delete m_pSpin;
    delete m_pEdit;
}

int CKivNumSpinEdit::OnCreate(LPCREATESTRUCTA lpCreateStruct)
{
    if (Default() == -1)
        return -1;
    const int cx = lpCreateStruct->cx;
    const int cy = lpCreateStruct->cy;
    if (!m_pEdit->CreateEx(WS_EX_CLIENTEDGE, "EDIT", "", kEditStyle, 0, 0, cx - kSpinWidth, cy, m_hWnd,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kEditId))))
        return -1;
    if (!m_pSpin->CreateEx(0, UPDOWN_CLASSA, "", kSpinStyle, cx - kSpinWidth, 0, kSpinWidth, cy, m_hWnd,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kSpinId))))
        return -1;
    // The buddy link needs both windows, so it comes after the two creations.
    m_pSpin->SetBuddy(m_pEdit->m_hWnd);
    m_pEdit->SetDecimals(numfield::kDefaultDecimals);
    return 0;
}

// Below the minimum width the edit takes the whole width and the spin shrinks to nothing at the
// right edge. With cx 100 the edit is 85 wide and the spin starts at 85.
void CKivNumSpinEdit::LayOutChildren(int cx, int cy, int nMinWidthForSpin)
{
    if (!m_pEdit->m_hWnd || !m_pSpin->m_hWnd)
        return;
    if (cx >= nMinWidthForSpin) {
        m_pEdit->CWnd::MoveWindow(0, 0, cx - kSpinWidth, cy);
        m_pSpin->CWnd::MoveWindow(cx - kSpinWidth, 0, kSpinWidth, cy);
    } else {
        m_pEdit->CWnd::MoveWindow(0, 0, cx, cy);
        m_pSpin->CWnd::MoveWindow(cx, 0, 0, cy);
    }
}

void CKivNumSpinEdit::OnSize(UINT, int cx, int cy)
{
    Default();
    LayOutChildren(cx, cy, 60);
}

void CKivNumSpinEdit::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint)
{
    CWnd::MoveWindow(x, y, nWidth, nHeight, bRepaint);
    // The move itself can trigger OnSize, which hides the spin below 60. This second layout must
    // come afterwards to bring it back: at width 40 the edit gets 25 and the spin 15.
    LayOutChildren(nWidth, nHeight, 20);
}

void CKivNumSpinEdit::MoveTo(int x, int y)
{
    if (!m_hWnd)
        return;
    RECT rc;
    GetWindowRect(&rc);
    MoveWindow(x, y, rc.right - rc.left, rc.bottom - rc.top, TRUE);
    if (!IsWindowVisible())
        ShowWindow(SW_SHOW);
}

void CKivNumSpinEdit::OnSetFocus(HWND)
{
    if (m_pEdit->m_hWnd)
        m_pEdit->SetFocus();
}

void CKivNumSpinEdit::SetFont(CFont* pFont, BOOL bRedraw)
{
    if (m_pEdit->m_hWnd)
        m_pEdit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont ? pFont->GetSafeHandle() : nullptr),
                             bRedraw);
}

double CKivNumSpinEdit::GetValue() { return m_pEdit->GetValue(); }

void CKivNumSpinEdit::SetStep(double dStep) { m_pSpin->SetStep(dStep); }

HBRUSH CKivNumSpinEdit::OnCtlColor(CDC* pDC, HWND hCtl, UINT nCtlColor)
{
    HBRUSH hBrush = CWnd::OnCtlColor(pDC, hCtl, nCtlColor);
    if (hCtl && hCtl == m_pEdit->m_hWnd)
        pDC->SetTextColor(m_clrText);
    return hBrush;
}

BOOL CKivNumSpinEdit::StepForPageKey(UINT nChar)
{
    if (nChar == VK_PRIOR)
        m_pSpin->Step(10);
    else if (nChar == VK_NEXT)
        m_pSpin->Step(-10);
    else
        return FALSE;
    return TRUE;
}

void CKivNumSpinEdit::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (!StepForPageKey(nChar))
        Default();
}

BOOL CKivNumSpinEdit::PreTranslateMessage(MSG* pMsg)
{
    // The focus is normally in the edit, so its key messages would not reach this window's
    // OnKeyDown. Returning TRUE keeps the key from being dispatched, so it does not step twice.
    if (pMsg->message == WM_KEYDOWN && m_hWnd && (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)) &&
        StepForPageKey(static_cast<UINT>(pMsg->wParam)))
        return TRUE;
    return CWnd::PreTranslateMessage(pMsg);
}

void CKivNumSpinEdit::SetParams(double dMinimum, double dMaximum, double dValue, BOOL bWrap)
{
    const CString text = numfield::FormatParamValue(dValue);
    m_pEdit->SetRange(dMinimum, dMaximum);
    m_pEdit->SetWrap(bWrap);
    if (m_pSpin->m_hWnd)
        m_pSpin->SetRange(numfield::SpinRangeLow(dMinimum), numfield::SpinRangeHigh(dMaximum));
    // Set quietly, so loading new parameters does not call OnValueChanged. The range is already in
    // place by then, but the text is not clamped to it here.
    if (m_pEdit->m_hWnd)
        m_pEdit->SetTextQuietly(text);
}

int CKivNumSpinEdit::OnValueChanged() { return 0; }
