/*
 * Paints the bar from a plan computed afresh on every paint out of the client width, the stored
 * fraction and the colours. A position change stores the fraction and invalidates; the drawing
 * follows through WM_PAINT, or through WM_PRINTCLIENT into a DC supplied by the sender. Both paths
 * end in the same painting routine, which draws the bands first and the text over them.
 */
#include "shell/win/KivProgressCtrl.h"

#include "framework/win/Gdi.h"
#include "shell/ctlcore/ProgressPaint.h"

CKivProgressCtrl::CKivProgressCtrl()
    : m_fPosition(0.0f),
      m_clrStart(RGB(255, 0, 0)),
      m_clrEnd(RGB(0, 0, 255)),
      m_clrBack(::GetSysColor(COLOR_BTNFACE)),
      m_clrText(RGB(255, 255, 255)),
      m_bShowText(TRUE)
{
}

CKivProgressCtrl::~CKivProgressCtrl() { DestroyWindow(); }

void CKivProgressCtrl::SetPos(float fPosition)
{
    m_fPosition = fPosition;
    // Without a window the fraction is still kept, so the first paint shows it.
    if (!m_hWnd)
        return;
    Invalidate();
    // The integer part (for readers of the standard position); a NaN or a
    // huge value must not reach the conversion.
    int nPos = 0;
    // A NaN fails this comparison and leaves 0; 2.7 gives 2, and 1e9 or more is capped at
    // 1000000000.
    if (fPosition > 0.0f)
        nPos = fPosition < 1e9f ? static_cast<int>(fPosition) : 1000000000;
    CProgressCtrl::SetPos(nPos);
}

// TRUE without drawing: a separate erase would flash the background before the bands arrive.
BOOL CKivProgressCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

LRESULT CKivProgressCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PRINTCLIENT) {
        RECT rc;
        GetClientRect(&rc);
        Paint(reinterpret_cast<HDC>(wParam), rc, true);
        return 0;
    }
    return CProgressCtrl::WindowProc(message, wParam, lParam);
}

void CKivProgressCtrl::OnPaint()
{
    CPaintDC dc(this);
    RECT rcClip;
    // With no usable clip box the whole client area is painted instead.
    if (dc.GetClipBox(&rcClip) == ERROR || ::IsRectEmpty(&rcClip))
        GetClientRect(&rcClip);
    Paint(dc, rcClip, false);
}

void CKivProgressCtrl::Paint(HDC hDC, const RECT& rcClip, bool bDirect)
{
    RECT rcClient;
    GetClientRect(&rcClient);
    // Only borrows hDC: both exits must Detach, or the CDC destructor would delete the caller's
    // DC.
    CDC dc;
    dc.Attach(hDC);
    const ProgressPaintPlan plan = PlanProgressPaint(rcClient.right - rcClient.left, m_fPosition, m_clrStart,
                                                     m_clrEnd, m_clrBack, m_bShowText);
    if (plan.bEmptyFace) {
        dc.FillSolidRect(&rcClient, ::GetSysColor(COLOR_BTNFACE));
        dc.Detach();
        return;
    }
    if (!plan.fills.empty()) {
        CDC memDC;
        CBitmap bitmap;
        const int cx = rcClip.right - rcClip.left;
        const int cy = rcClip.bottom - rcClip.top;
        // If the memory DC or the bitmap cannot be made, the bands are drawn straight into the
        // target DC.
        bool bOffScreen = !bDirect && cx > 0 && cy > 0 && memDC.CreateCompatibleDC(&dc) &&
                          bitmap.CreateCompatibleBitmap(hDC, cx, cy);
        CDC& target = bOffScreen ? memDC : dc;
        HBITMAP hOldBitmap = nullptr;
        if (bOffScreen) {
            // The bitmap is only as large as the clip box, so the origin is shifted: with a clip
            // box starting at x 100, a band at client x 120 lands at bitmap x 20.
            hOldBitmap = memDC.SelectObject(&bitmap);
            ::SetViewportOrgEx(memDC, -rcClip.left, -rcClip.top, nullptr);
        }
        for (const ProgressFill& fill : plan.fills) {
            RECT rc = {rcClient.left + fill.left, rcClient.top, rcClient.left + fill.right, rcClient.bottom + 1};
            target.FillSolidRect(&rc, fill.color);
        }
        if (bOffScreen) {
            ::SetViewportOrgEx(memDC, 0, 0, nullptr);
            // The origin is back at 0, so source (0, 0) is the bitmap's corner. The old bitmap is
            // selected again afterwards because a bitmap still selected in a DC cannot be deleted.
            dc.BitBlt(rcClip.left, rcClip.top, cx, cy, &memDC, 0, 0, SRCCOPY);
            memDC.SelectObject(hOldBitmap);
        }
    }
    if (!plan.text.empty()) {
        HFONT hFont = GetFont();
        if (!hFont)
            hFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        HGDIOBJ hOldFont = dc.SelectObject(hFont);
        const int nOldMode = dc.SetBkMode(TRANSPARENT);
        const COLORREF clrOld = dc.SetTextColor(m_clrText);
        dc.DrawText(plan.text.c_str(), static_cast<int>(plan.text.size()), &rcClient,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc.SetTextColor(clrOld);
        dc.SetBkMode(nOldMode);
        dc.SelectObject(hOldFont);
    }
    dc.Detach();
}
