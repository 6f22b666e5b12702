/*
 * Lets the edit apply a typed character first, then puts the old text back if the result is not
 * number text. Changes go through ReportChange to a CKivNumSpinEdit parent. While m_nQuiet is
 * above zero, EN_CHANGE is swallowed, so code that sets the text decides itself whether to report.
 */
#include "shell/win/KivNumEdit.h"

#include <cstdlib>

#include "shell/ctlcore/NumberField.h"
#include "shell/win/KivNumSpinEdit.h"

IMPLEMENT_DYNAMIC(CKivNumEdit, CEdit)

CKivNumEdit::CKivNumEdit() noexcept : m_nDecimals(numfield::kDefaultDecimals), m_nQuiet(0) {}

double CKivNumEdit::GetValue()
{
    // atof gives 0 for empty text, so an empty field reads as 0 before the range check.
    const double x = std::atof(GetWindowText());
    const int nRange = CheckRange(x);
    if (nRange < 0)
        return GetMinimum();
    if (nRange > 0)
        return GetMaximum();
    return x;
}

void CKivNumEdit::SetValue(double x) { SetText(numfield::FormatValue(x, m_nDecimals)); }

int CKivNumEdit::CheckRange(double) { return 0; }
double CKivNumEdit::GetMinimum() { return 0.0; }
double CKivNumEdit::GetMaximum() { return 0.0; }

void CKivNumEdit::SetTextQuietly(LPCSTR lpszText)
{
    ++m_nQuiet;
    SetWindowText(lpszText);
    --m_nQuiet;
}

void CKivNumEdit::SetText(LPCSTR lpszText)
{
    SetTextQuietly(lpszText);
    ReportChange();
}

void CKivNumEdit::ReportChange()
{
    if (auto* pContainer = dynamic_cast<CKivNumSpinEdit*>(GetParent()))
        pContainer->OnValueChanged();
}

void CKivNumEdit::OnChar(UINT nChar, UINT, UINT)
{
    if (!numfield::IsAcceptedChar(nChar))
        return;
    const CString before = GetWindowText();
    int nStart = 0, nEnd = 0;
    GetSel(nStart, nEnd);
    ++m_nQuiet;
    Default();
    if (!numfield::IsNumberText(GetWindowText())) {
        SetWindowText(before);
        SetSel(nStart, nEnd);
    }
    --m_nQuiet;
    // One report for the keystroke, and none when it was taken back.
    if (GetWindowText() != before)
        ReportChange();
}

void CKivNumEdit::OnKillFocus(HWND)
{
    Default();
    // Losing the focus can lead to the window's destruction inside Default, so the handle is
    // tested again before the text is read.
    if (!m_hWnd)
        return;
    if (CheckRange(std::atof(GetWindowText())) != 0)
        SetValue(GetValue());
}

BOOL CKivNumEdit::OnReflectedCommand(UINT nCode)
{
    if (nCode != EN_CHANGE)
        return FALSE;
    if (!m_nQuiet)
        ReportChange();
    return TRUE;
}
