/*
 * Two owner-drawn buttons keep their own mouse state and repaint from it. CKivShadeButton takes
 * over an existing dialog button; its mouse handlers set the hover and pressing flags, and
 * DrawItem turns these and the item state into background, edges and caption. CKivButton follows
 * the mouse by holding the capture instead of waiting for a leave message; its DrawItem paints the
 * border and passes the rectangle that is left to DrawContent for image and caption. By default
 * its colours and font point into g_GlobalDrawData, so a change there shows at the next paint.
 */
#include "shell/win/KivButtons.h"

#include "framework/win/App.h"
#include "framework/win/Gdi.h"
#include "shell/win/DataTip.h"
#include "shell/win/GlobalDrawData.h"

IMPLEMENT_DYNAMIC(CKivShadeButton, CButton)
IMPLEMENT_DYNAMIC(CKivButton, CButton)

// ---- CKivShadeButton ------------------------------------------------------------

CKivShadeButton::CKivShadeButton()
    : m_bHover(0), m_bPressing(0), m_clrText(::GetSysColor(COLOR_BTNTEXT)), m_bFrame(FALSE)
{
}

CKivShadeButton::~CKivShadeButton()
{
    // Destroyed here, while this class's members still exist, so that messages sent during the
    // destruction still meet a complete object.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CKivShadeButton::SubclassDlgButton(HWND hWndButton)
{
    if (!SubclassWindow(hWndButton))
        return FALSE;
    // The type bits are only added to. BS_PUSHBUTTON (0) and BS_DEFPUSHBUTTON (1) both become
    // BS_OWNERDRAW (11), since 1 is already contained in 11.
    ModifyStyle(0, BS_OWNERDRAW);
    return TRUE;
}

void CKivShadeButton::SetState(BOOL bHighlight)
{
    // BM_SETSTATE changes the highlight alone; the parent gets no click from it.
    SendMessage(BM_SETSTATE, bHighlight, 0);
}

BOOL CKivShadeButton::IsPushed() const
{
    // Asked from the control each time, so no copy of the state can get out of step with it.
    return (SendMessage(BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
}

BOOL CKivShadeButton::CursorOverButton() const
{
    POINT pt;
    if (!::GetCursorPos(&pt))
        return FALSE;
    // Both the cursor and the window rectangle are in screen coordinates, so nothing is converted.
    RECT rc;
    GetWindowRect(&rc);
    return ::PtInRect(&rc, pt);
}

BOOL CKivShadeButton::DrawBackground(HDC hDC, RECT rect, int nMode)
{
    if (!hDC)
        return FALSE;
    if (nMode == 1)
        ::FillRect(hDC, &rect, ::GetSysColorBrush(COLOR_WINDOW));
    else if (nMode == 2) {
        // While pressing, mode 2 leaves the earlier fill in place and only the frame below is
        // drawn again.
        if (!m_bPressing)
            ::FillRect(hDC, &rect, ::GetSysColorBrush(COLOR_INFOBK));
    } else
        ::FillRect(hDC, &rect, ::GetSysColorBrush(COLOR_BTNFACE));
    ::FrameRect(hDC, &rect, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    return TRUE;
}

void CKivShadeButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    if (!lpDIS || !lpDIS->hDC)
        return;
    // While the press is held the pushed look follows the cursor; the state
    // change repaints, so this paint ends here.
    if (m_bPressing && ::GetCapture() == m_hWnd) {
        // SetState is called only when cursor and look disagree. In the repaint it causes they
        // normally agree, so painting does not go round in circles.
        BOOL bOver = CursorOverButton();
        BOOL bPushed = IsPushed();
        if (bOver && !bPushed) {
            SetState(TRUE);
            return;
        }
        if (!bOver && bPushed) {
            SetState(FALSE);
            return;
        }
    }

    HDC hDC = lpDIS->hDC;
    RECT rc = lpDIS->rcItem;
    RECT rcText = rc;
    UINT state = lpDIS->itemState;
    // The DC belongs to the caller: mode, font and text colour are remembered here and put back at
    // the end.
    int nOldMode = ::SetBkMode(hDC, TRANSPARENT);
    HGDIOBJ hOldFont = ::SelectObject(hDC, ::GetStockObject(DEFAULT_GUI_FONT));
    CString strCaption = m_hWnd ? GetWindowText() : CString();
    COLORREF clrOld = ::GetTextColor(hDC);
    const UINT kFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

    if (state & ODS_DISABLED) {
        DrawBackground(hDC, rc, 0);
        if (m_bFrame)
            ::DrawEdge(hDC, &rc, EDGE_RAISED, BF_RECT);
        ::SetTextColor(hDC, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        ::DrawTextA(hDC, strCaption.GetString(), strCaption.GetLength(), &rcText, kFormat);
        ::SetTextColor(hDC, ::GetSysColor(COLOR_GRAYTEXT));
    } else {
        if (state & ODS_SELECTED) {
            DrawBackground(hDC, rc, 0);
            if (m_bFrame)
                ::DrawEdge(hDC, &rc, EDGE_SUNKEN, BF_RECT);
        } else {
            DrawBackground(hDC, rc, m_bHover ? 1 : 0);
            if (m_bFrame) {
                // The default button gets a second edge one pixel further in. rcText shrinks with
                // it, from 80 by 24 to 78 by 22, but keeps its centre, so the caption does not
                // move.
                if (state & ODS_DEFAULT) {
                    ::DrawEdge(hDC, &rc, EDGE_SUNKEN, BF_RECT);
                    ::InflateRect(&rcText, -1, -1);
                    ::DrawEdge(hDC, &rcText, EDGE_RAISED, BF_RECT);
                } else {
                    ::DrawEdge(hDC, &rc, EDGE_RAISED, BF_RECT);
                }
            }
        }
        // Comes after the hover fill, so on a focused button the focus colour replaces the hover
        // colour.
        if (state & ODS_FOCUS)
            DrawBackground(hDC, rc, 2);
        ::SetTextColor(hDC, m_clrText);
    }
    ::DrawTextA(hDC, strCaption.GetString(), strCaption.GetLength(), &rcText, kFormat);

    ::SetTextColor(hDC, clrOld);
    ::SelectObject(hDC, hOldFont);
    ::SetBkMode(hDC, nOldMode);
}

BOOL CKivShadeButton::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased, because DrawItem fills the whole rectangle; a separate
    // erase would only flicker.
    return TRUE;
}

void CKivShadeButton::OnMouseMove(UINT nFlags, CPoint point)
{
    POINT ptCursor = point;
    ::ClientToScreen(m_hWnd, &ptCursor);
    OpenDataTip(ptCursor.x, ptCursor.y, "", m_strTipText, TIP_FROM_FILE, this, FALSE);
    if (!m_hWnd)
        return;  // the tip's owner took the button down
    if (m_bPressing && ::GetCapture() == m_hWnd) {
        BOOL bOver = CursorOverButton();
        // The state changes only when the cursor crosses the edge, so moves on one side of it
        // cause no repaint.
        if (bOver != IsPushed())
            SetState(bOver);
    } else if (!m_bHover) {
        // A leave request is good for one WM_MOUSELEAVE. m_bHover marks that one is pending and is
        // set only when the request succeeded; otherwise nothing would clear the hover look.
        TRACKMOUSEEVENT tme = {};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = m_hWnd;
        if (::TrackMouseEvent(&tme)) {
            m_bHover = 1;
            Invalidate();
        }
    }
    CButton::OnMouseMove(nFlags, point);
}

void CKivShadeButton::OnMouseLeave()
{
    m_bHover = 0;
    Invalidate();
}

void CKivShadeButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    // The press ends the hover look and withdraws the pending leave request. With m_bHover at 0,
    // the first move after the release asks for a new one.
    if (m_bHover) {
        TRACKMOUSEEVENT tme = {};
        tme.cbSize = sizeof(tme);
        tme.dwFlags = TME_LEAVE | TME_CANCEL;
        tme.hwndTrack = m_hWnd;
        if (::TrackMouseEvent(&tme))
            m_bHover = 0;
    }
    // Set before the base class handles the press, so that painting done meanwhile already sees
    // it.
    m_bPressing = 1;
    CButton::OnLButtonDown(nFlags, point);
    // A press without key flags at (0, 0) is a synthetic one: it clicks.
    if (nFlags == 0 && point.x == 0 && point.y == 0 && m_hWnd) {
        // The command is sent at once, without waiting for a release. The high word of wParam is 0
        // (BN_CLICKED) and lParam is 0, so no control handle is passed.
        HWND hParent = ::GetParent(m_hWnd);
        if (hParent)
            ::SendMessageA(hParent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), 0);
    }
}

void CKivShadeButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    // Both steps come before the base class, whose handling of the release can send the click to
    // the parent.
    m_bPressing = 0;
    Invalidate();
    CButton::OnLButtonUp(nFlags, point);
}

void CKivShadeButton::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    // The second press of a quick pair arrives as a double click; treated as a normal press it
    // sets m_bPressing too.
    OnLButtonDown(nFlags, point);
}

void CKivShadeButton::OnKillFocus(HWND hNewWnd)
{
    // Holding the capture means a press is under way. Once the capture is gone the release may
    // reach another window, so the flag is cleared here.
    if (::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
        m_bPressing = 0;
    }
    CButton::OnKillFocus(hNewWnd);
}

// ---- CKivButton -------------------------------------------------------------

CKivButton::CKivButton()
    : m_nBorderStyle(BORDER_3D), m_bImageRight(FALSE), m_pFont(&g_GlobalDrawData.m_fontRegular),
      m_bPressed(FALSE), m_bMouseOver(FALSE), m_bCaptured(FALSE), m_bInside(FALSE),
      m_nImageWidth(0), m_nImageHeight(0), m_hIcon(nullptr), m_hBitmap(nullptr),
      m_hIconHover(nullptr), m_hBitmapHover(nullptr), m_bOwnsImages(FALSE), m_nImageIndex(-1),
      m_hCursor(nullptr), m_nPressedOffsetX(2), m_nPressedOffsetY(2),
      m_pclrBack(&g_GlobalDrawData.m_clrBtnFace), m_pclrText(&g_GlobalDrawData.m_clrBtnText)
{
}

CKivButton::~CKivButton()
{
    ResetImages();
    if (m_tooltip.m_hWnd)
        m_tooltip.DestroyWindow();
}

BOOL CKivButton::PreCreateWindow(CREATESTRUCTA& cs)
{
    // Owner-drawn however it is made; never the default button.
    cs.style = (cs.style & ~static_cast<LONG>(BS_TYPEMASK)) | BS_OWNERDRAW;
    return CButton::PreCreateWindow(cs);
}

void CKivButton::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    // Serves windows that already exist when they are attached, which PreCreateWindow does not
    // see. The type is a number inside BS_TYPEMASK, not a set of flags, so the old one is removed
    // first.
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

void CKivButton::ResetImages()
{
    if (m_bOwnsImages) {
        if (m_hIcon)
            ::DestroyIcon(m_hIcon);
        if (m_hIconHover)
            ::DestroyIcon(m_hIconHover);
        if (m_hBitmap)
            ::DeleteObject(m_hBitmap);
        if (m_hBitmapHover)
            ::DeleteObject(m_hBitmapHover);
    }
    // Borrowed handles are forgotten without being destroyed. The nulls make a second call
    // harmless.
    m_hIcon = m_hIconHover = nullptr;
    m_hBitmap = m_hBitmapHover = nullptr;
    m_nImageWidth = m_nImageHeight = 0;
    m_nImageIndex = -1;
    m_bOwnsImages = FALSE;
}

void CKivButton::SetBitmaps(HBITMAP hNormal, BOOL bOwned, HBITMAP hHover)
{
    // Owned images are destroyed before the new ones are stored, so a handle that the button
    // already owns must not be passed in again.
    ResetImages();
    if (!hNormal)
        return;
    m_hBitmap = hNormal;
    m_hBitmapHover = hHover;
    // One flag covers both handles: the normal and the hover bitmap are either both owned or both
    // borrowed.
    m_bOwnsImages = bOwned;
    BITMAP bm = {};
    // The size comes from the normal bitmap and is used for the hover one too. If the query fails
    // it stays 0 by 0 and DrawContent draws no image.
    if (::GetObjectA(hNormal, sizeof(bm), &bm)) {
        m_nImageWidth = bm.bmWidth;
        m_nImageHeight = bm.bmHeight;
    }
    if (m_hWnd)
        Invalidate();
}

void CKivButton::SetBitmapsById(UINT nNormalId, UINT nHoverId)
{
    ResetImages();
    if (nNormalId == 0)
        return;
    HINSTANCE hInst = AfxGetResourceHandle();
    HBITMAP hNormal = ::LoadBitmapA(hInst, MAKEINTRESOURCEA(nNormalId));
    if (!hNormal) {
        if (m_hWnd)
            ShowWindow(SW_HIDE);
        return;
    }
    // Without a hover bitmap, by id 0 or a failed load, DrawContent keeps showing the normal one.
    HBITMAP hHover = nHoverId ? ::LoadBitmapA(hInst, MAKEINTRESOURCEA(nHoverId)) : nullptr;
    SetBitmaps(hNormal, TRUE, hHover);
}

void CKivButton::SetTooltipText(const char* pszText)
{
    if (!m_hWnd)
        return;
    if (!pszText) {
        if (m_tooltip.m_hWnd)
            m_tooltip.Activate(FALSE);
        return;
    }
    if (!m_tooltip.m_hWnd && !m_tooltip.Create(this))
        return;
    // The tool is registered once; later calls replace its text, as another AddTool would register
    // it twice.
    if (m_tooltip.GetToolCount() == 0)
        m_tooltip.AddTool(m_hWnd, pszText);
    else
        m_tooltip.UpdateTipText(pszText, m_hWnd);
    m_tooltip.Activate(TRUE);
}

CString CKivButton::GetTooltipText() const
{
    if (!m_tooltip.m_hWnd)
        return CString();
    return m_tooltip.GetText(m_hWnd);
}

BOOL CKivButton::PreTranslateMessage(MSG* pMsg)
{
    // The tooltip does not receive the button's mouse messages itself; they are relayed before
    // they are dispatched.
    if (pMsg && m_tooltip.m_hWnd &&
        (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_LBUTTONUP))
        m_tooltip.RelayEvent(pMsg);
    return CButton::PreTranslateMessage(pMsg);
}

BOOL CKivButton::OnSetCursor(HWND hWnd, UINT nHitTest, UINT message)
{
    if (m_hCursor) {
        POINT pt;
        RECT rc;
        ::GetCursorPos(&pt);
        ::ScreenToClient(m_hWnd, &pt);
        GetClientRect(&rc);
        if (::PtInRect(&rc, pt)) {
            ::SetCursor(m_hCursor);
            return TRUE;
        }
    }
    return CButton::OnSetCursor(hWnd, nHitTest, message);
}

SIZE* CKivButton::SizeToContent(SIZE* pSize, BOOL bNoResize)
{
    CString strCaption = GetWindowText();
    SIZE szText = {0, 0};
    HDC hDC = ::GetDC(m_hWnd);
    if (hDC) {
        HGDIOBJ hOld = ::SelectObject(hDC, g_GlobalDrawData.m_fontRegular.m_hObject);
        ::GetTextExtentPoint32A(hDC, strCaption.GetString(), strCaption.GetLength(), &szText);
        ::SelectObject(hDC, hOld);
        ::ReleaseDC(m_hWnd, hDC);
    }
    SIZE sz;
    // A 16 by 16 image with a 40 by 13 caption gives 16 + 40 + 10 + 10 = 76 wide and 16 + 10 = 26
    // high; without a caption it is 26 by 26.
    sz.cx = m_nImageWidth + szText.cx + 10 + (strCaption.IsEmpty() ? 0 : 10);
    sz.cy = (m_nImageHeight > szText.cy ? m_nImageHeight : szText.cy) + 10;
    if (!bNoResize)
        SetWindowPos(nullptr, 0, 0, sz.cx, sz.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (pSize)
        *pSize = sz;
    return pSize;
}

void CKivButton::DrawFocus(CDC* pDC, RECT* pRect)
{
    if (!pDC || !pRect)
        return;
    // Shrinks a copy, because DrawItem goes on using its rectangle.
    RECT rc = *pRect;
    int nShrink = m_nBorderStyle == BORDER_FLAT ? 2 : 3;
    ::InflateRect(&rc, -nShrink, -nShrink);
    pDC->DrawFocusRect(&rc);
}

void CKivButton::DrawItem(LPDRAWITEMSTRUCT lpDIS)
{
    if (!lpDIS || !lpDIS->hDC)
        return;
    CDC dc;
    dc.Attach(lpDIS->hDC);
    CRect rc(lpDIS->rcItem);
    const CGlobalDrawData& scheme = g_GlobalDrawData;

    dc.FillSolidRect(&rc, m_pclrBack ? *m_pclrBack : scheme.m_clrBtnFace);
    if (lpDIS->itemState & ODS_FOCUS)
        DrawFocus(&dc, &rc);

    // The own flags cover the mouse; ODS_SELECTED also covers a press by keyboard.
    bool bPressed = (m_bPressed && m_bMouseOver) || (lpDIS->itemState & ODS_SELECTED);
    bool bFlat = m_nBorderStyle == BORDER_FLAT;
    if (m_nBorderStyle != BORDER_NONE) {
        if (bPressed) {
            dc.Draw3dRect(&rc, scheme.m_clr3DDkShadow, scheme.m_clrBtnHilite);
            rc.DeflateRect(1, 1);
            if (!bFlat) {
                dc.Draw3dRect(&rc, scheme.m_clrBtnShadow, scheme.m_clr3DLight);
                rc.DeflateRect(1, 1);
            }
            // The content moves instead of shrinking, so it seems to sink. A pressed 80 by 24
            // BORDER_3D button leaves 76 by 20, shifted by the offsets (2 and 2 by default).
            rc.OffsetRect(m_nPressedOffsetX, m_nPressedOffsetY);
        } else if (!bFlat || m_bMouseOver) {
            dc.Draw3dRect(&rc, scheme.m_clrBtnHilite, scheme.m_clr3DDkShadow);
            rc.DeflateRect(1, 1);
            // BORDER_HOVER_3D always has the outer ring and gains the inner one under the mouse;
            // BORDER_FLAT has one ring, and only under the mouse.
            if (m_nBorderStyle == BORDER_3D || (m_nBorderStyle == BORDER_HOVER_3D && m_bMouseOver)) {
                dc.Draw3dRect(&rc, scheme.m_clr3DLight, scheme.m_clrBtnShadow);
                rc.DeflateRect(1, 1);
            }
        } else {
            rc.DeflateRect(2, 2);
        }
    }
    DrawContent(&dc, &rc, lpDIS->itemState);
    // Gives the handle back before dc goes out of scope, as the DC is the caller's.
    dc.Detach();
}

void CKivButton::DrawContent(CDC* pDC, RECT* pRect, UINT nItemState)
{
    if (!pDC || !pRect)
        return;
    CString strCaption = m_hWnd ? GetWindowText() : CString();
    CRect rcText(*pRect);
    CRect rcImage(*pRect);
    bool bImage = m_hIcon || m_hBitmap;
    if (bImage) {
        if (!strCaption.IsEmpty()) {
            // In a rectangle from 0 to 100 with a 16-pixel image, an image on the right takes 79
            // to 95 and the text ends at 79; on the left it takes 5 to 21 and the text starts at
            // 21.
            if (m_bImageRight) {
                rcText.right = pRect->right - m_nImageWidth - 5;
                rcImage.left = rcText.right;
                rcImage.right = pRect->right - 5;
            } else {
                rcText.left = pRect->left + m_nImageWidth + 5;
                rcImage.left = pRect->left + 5;
                rcImage.right = rcText.left;
            }
        }
        // Shrunk to the image, centred horizontally, and vertically when taller.
        rcImage.left += (rcImage.Width() - m_nImageWidth) / 2;
        // Without a caption, a 16-pixel image in 0 to 100 lands on 42 to 58. Beside a caption the
        // area is already as wide as the image and stays put.
        rcImage.right = rcImage.left + m_nImageWidth;
        if (rcImage.Height() > m_nImageHeight)
            rcImage.top += (rcImage.Height() - m_nImageHeight) / 2;
        rcImage.bottom = rcImage.top + m_nImageHeight;
    } else {
        rcImage.SetRectEmpty();
    }

    HFONT hOldFont = pDC->SelectObject(m_pFont);
    int nOldMode = pDC->SetBkMode(TRANSPARENT);
    COLORREF clrText = m_pclrText ? *m_pclrText : g_GlobalDrawData.m_clrBtnText;
    const UINT kFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    // The highlight copy, one pixel right and down, goes first so that the caption lies over it.
    if (nItemState & ODS_DISABLED) {
        CRect rcShadow(rcText);
        rcShadow.OffsetRect(1, 1);
        pDC->SetTextColor(g_GlobalDrawData.m_clrBtnHilite);
        pDC->DrawText(strCaption, &rcShadow, kFormat);
    }
    pDC->SetTextColor(clrText);
    pDC->DrawText(strCaption, &rcText, kFormat);
    pDC->SetBkMode(nOldMode);
    if (hOldFont)
        pDC->SelectObject(hOldFont);

    if (!rcImage.IsRectEmpty()) {
        UINT nFlags = (nItemState & ODS_DISABLED) ? DSS_DISABLED : DSS_NORMAL;
        CPoint pt(rcImage.left, rcImage.top);
        CSize size(m_nImageWidth, m_nImageHeight);
        if (m_hIcon) {
            HICON hIcon = (m_bMouseOver && m_hIconHover) ? m_hIconHover : m_hIcon;
            pDC->DrawState(pt, size, hIcon, nFlags);
        } else {
            HBITMAP hBitmap = (m_bMouseOver && m_hBitmapHover) ? m_hBitmapHover : m_hBitmap;
            pDC->DrawState(pt, size, hBitmap, nFlags);
        }
    }
}

BOOL CKivButton::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CKivButton::Repaint()
{
    if (!m_hWnd)
        return;
    Invalidate();
    // Paints now instead of when the queue runs empty, so the new look is visible before the
    // caller continues.
    UpdateWindow();
}

void CKivButton::OnMouseMove(UINT nFlags, CPoint point)
{
    // With BORDER_3D a move without the left button starts neither hover nor capture.
    if (!(nFlags & MK_LBUTTON) && m_nBorderStyle == BORDER_3D) {
        CButton::OnMouseMove(nFlags, point);
        return;
    }
    RECT rc;
    GetClientRect(&rc);
    // The capture also brings moves from outside the button, which is how leaving is noticed.
    BOOL bInside = ::PtInRect(&rc, point);
    m_bInside = bInside;
    BOOL bChanged = FALSE;
    if (bInside) {
        if (!m_bMouseOver) {
            m_bMouseOver = TRUE;
            bChanged = TRUE;
        }
        if ((nFlags & MK_LBUTTON) && !m_bPressed) {
            m_bPressed = TRUE;
            bChanged = TRUE;
        }
        if (!m_bCaptured) {
            SetCapture();
            m_bCaptured = TRUE;
            Repaint();
            return;
        }
    } else {
        // Dragging off with the button held only lifts the pressed look. The capture stays, so
        // coming back presses it again.
        if (nFlags & MK_LBUTTON) {
            if (m_bPressed) {
                m_bPressed = FALSE;
                bChanged = TRUE;
            }
        } else if (m_bMouseOver) {
            m_bMouseOver = FALSE;
            bChanged = TRUE;
        }
        // The capture is let go only when no mouse button and no Shift or Ctrl key is down.
        if (nFlags == 0 && ReleaseHeldCapture())
            bChanged = TRUE;
    }
    if (bChanged)
        Repaint();
    CButton::OnMouseMove(nFlags, point);
}

void CKivButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_bPressed = TRUE;
    m_bMouseOver = TRUE;
    if (!m_bCaptured) {
        SetCapture();
        m_bCaptured = TRUE;
    }
    Repaint();
    CButton::OnLButtonDown(nFlags, point);
}

void CKivButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    m_bPressed = FALSE;
    m_bMouseOver = FALSE;
    Repaint();
    CButton::OnLButtonUp(nFlags, point);
    // Released after the base class has finished with the click.
    ReleaseHeldCapture();
}

void CKivButton::OnCancelMode()
{
    CButton::OnCancelMode();
    if (ReleaseHeldCapture())
        Repaint();
}

BOOL CKivButton::ReleaseHeldCapture()
{
    if (!m_bCaptured)
        return FALSE;
    // The base class may have released the capture already or another window may have taken it, so
    // the flag is cleared in any case but ReleaseCapture is called only for this window.
    m_bCaptured = FALSE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    return TRUE;
}
