// The number field: a container window holding a range edit and an up-down
// control side by side. Page Up and Page Down step by ten steps.
#pragma once

#include <windows.h>

#include "framework/win/Wnd.h"

class CFont;
class CKivNumRangeEdit;
class CKivSpin;

class CKivNumSpinEdit : public CWnd {
    DECLARE_DYNAMIC(CKivNumSpinEdit)
public:
    // Child ids of the edit and the spin.
    enum : UINT { kEditId = 1, kSpinId = 2 };
    // Width of the spin.
    static constexpr int kSpinWidth = 15;

    CKivNumSpinEdit();
    ~CKivNumSpinEdit() override;

    // Called by the edit on every change of its text.
    virtual int OnValueChanged();

    // Moves the container and lays its children out (the spin keeps its
    // room down to a width of 20).
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    // Moves the container keeping its size and shows it.
    void MoveTo(int x, int y);

    CKivNumRangeEdit* GetEdit() const { return m_pEdit; }
    CKivSpin* GetSpin() const { return m_pSpin; }
    double GetValue();
    void SetStep(double dStep);
    void SetTextColor(BYTE r, BYTE g, BYTE b) { m_clrText = RGB(r, g, b); }
    COLORREF GetTextColor() const { return m_clrText; }
    // The font of the edit (the container itself keeps none).
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    // Range, wrap-around and the text of value (three decimals, trailing
    // zeros removed); the spin gets the range widened by one at each end.
    void SetParams(double dMinimum, double dMaximum, double dValue, BOOL bWrap);

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnSetFocus(HWND hOldWnd) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    HBRUSH OnCtlColor(CDC* pDC, HWND hCtl, UINT nCtlColor) override;
    // Steps for Page Up and Page Down; FALSE for other keys.
    BOOL StepForPageKey(UINT nChar);
    void LayOutChildren(int cx, int cy, int nMinWidthForSpin);

    CKivSpin* m_pSpin;
    CKivNumRangeEdit* m_pEdit;
    COLORREF m_clrText;
};
