// The module's two owner-drawn buttons. CKivShadeButton is the flat push
// button that the dialog base puts in place of every plain push button and
// that asks the data tip for the control's tip while the mouse moves over
// it. CKivButton is a bitmap or icon button with an optional caption,
// border styles, a hover image, its own cursor and a tooltip.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/win/CommonControls.h"
#include "framework/win/Controls.h"

class CFont;

class CKivShadeButton : public CButton {
    DECLARE_DYNAMIC(CKivShadeButton)
public:
    CKivShadeButton();
    ~CKivShadeButton() override;

    // Takes over a dialog's button window and makes it owner-drawn.
    BOOL SubclassDlgButton(HWND hWndButton);
    void SetState(BOOL bHighlight);

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    // Mode 1 hovered (window colour), 2 focused (info background, not while
    // pressing), else the button face; always a one-pixel black frame.
    virtual BOOL DrawBackground(HDC hDC, RECT rect, int nMode);

    BYTE m_bHover;       // the mouse is over it (mouse-leave tracking runs)
    BYTE m_bPressing;    // the left button went down on it and is still down
    CString m_strTipText;
    COLORREF m_clrText;
    BOOL m_bFrame;       // 3-D edges; off: flat

protected:
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnKillFocus(HWND hNewWnd) override;

private:
    BOOL CursorOverButton() const;
    BOOL IsPushed() const;
};

class CKivButton : public CButton {
    DECLARE_DYNAMIC(CKivButton)
public:
    enum BorderStyle { BORDER_3D = 0, BORDER_FLAT = 1, BORDER_HOVER_3D = 2, BORDER_NONE = 3 };

    CKivButton();
    ~CKivButton() override;

    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

    virtual void ResetImages();
    virtual SIZE* SizeToContent(SIZE* pSize, BOOL bNoResize);
    virtual void DrawFocus(CDC* pDC, RECT* pRect);
    virtual void DrawContent(CDC* pDC, RECT* pRect, UINT nItemState);

    // Owned bitmaps are deleted when replaced or with the button.
    void SetBitmaps(HBITMAP hNormal, BOOL bOwned, HBITMAP hHover = nullptr);
    // From the module's resources; a normal bitmap that cannot be loaded
    // hides the button.
    void SetBitmapsById(UINT nNormalId, UINT nHoverId = 0);
    // Null deactivates the tooltip.
    void SetTooltipText(const char* pszText);
    CString GetTooltipText() const;

    int m_nBorderStyle;
    BOOL m_bImageRight;
    CFont* m_pFont;
    BOOL m_bPressed;
    BOOL m_bMouseOver;
    BOOL m_bCaptured;
    BOOL m_bInside;
    int m_nImageWidth;
    int m_nImageHeight;
    HICON m_hIcon;
    HBITMAP m_hBitmap;
    HICON m_hIconHover;
    HBITMAP m_hBitmapHover;
    BOOL m_bOwnsImages;
    int m_nImageIndex;
    CToolTipCtrl m_tooltip;
    HCURSOR m_hCursor;
    int m_nPressedOffsetX;
    int m_nPressedOffsetY;
    COLORREF* m_pclrBack;
    COLORREF* m_pclrText;

protected:
    BOOL OnEraseBkgnd(CDC* pDC) override;
    BOOL OnSetCursor(HWND hWnd, UINT nHitTest, UINT message) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnCancelMode() override;

private:
    void Repaint();
    BOOL ReleaseHeldCapture();  // FALSE when the button held no capture
};
