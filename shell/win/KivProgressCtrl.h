// The control library's progress bar: a gradient from a start to an end
// colour up to the position, the background colour after it, and the
// percentage in the middle. The bands are painted off screen and copied in
// one transfer so that the bar does not flicker while it fills.
#pragma once

#include <windows.h>

#include "framework/win/CommonControls.h"

class CKivProgressCtrl : public CProgressCtrl {
public:
    CKivProgressCtrl();
    ~CKivProgressCtrl() override;

    // A fraction 0 to 1; always repaints.
    void SetPos(float fPosition);
    float GetPosition() const noexcept { return m_fPosition; }

    float m_fPosition;
    COLORREF m_clrStart;
    COLORREF m_clrEnd;
    COLORREF m_clrBack;
    COLORREF m_clrText;
    BOOL m_bShowText;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnPaint() override;

private:
    // bDirect: into hDC itself (printing), else through an off-screen bitmap
    // covering rcClip.
    void Paint(HDC hDC, const RECT& rcClip, bool bDirect);
};
