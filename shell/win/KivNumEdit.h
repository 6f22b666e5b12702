// The number field's edit: takes only number text and shows values with a
// fixed number of decimals. Every change of its text is reported to the
// container it lives in (CKivNumSpinEdit::OnValueChanged).
#pragma once

#include <windows.h>

#include "framework/win/Controls.h"

class CKivNumEdit : public CEdit {
    DECLARE_DYNAMIC(CKivNumEdit)
public:
    CKivNumEdit() noexcept;

    // The text read as a number, brought into the range (the text stays).
    virtual double GetValue();
    // Shows x with the field's decimals, trailing zeros removed.
    virtual void SetValue(double x);
    // -1 below, 0 inside, 1 above the range; the plain edit has no range.
    virtual int CheckRange(double x);
    virtual double GetMinimum();
    virtual double GetMaximum();

    void SetDecimals(int nDecimals) { m_nDecimals = nDecimals; }
    int GetDecimals() const { return m_nDecimals; }
    // Sets the text without reporting it (initial texts).
    void SetTextQuietly(LPCSTR lpszText);

    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;

protected:
    void OnKillFocus(HWND hNewWnd) override;
    BOOL OnReflectedCommand(UINT nCode) override;
    // Sets the text and reports the change.
    void SetText(LPCSTR lpszText);
    void ReportChange();

    int m_nDecimals;

private:
    int m_nQuiet;  // while set, the edit's own change notifications are not reported
};
