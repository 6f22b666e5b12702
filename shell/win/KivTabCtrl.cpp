/*
 * Wraps the native tab messages in overridable methods and paints the background in the scheme's
 * colour.
 */
#include "shell/win/KivTabCtrl.h"

#include "framework/win/Gdi.h"
#include "shell/win/GlobalDrawData.h"

IMPLEMENT_DYNCREATE(CKivTabCtrl, CTabCtrl)

CPoint CKivTabCtrl::GetOffset() { return CPoint(0, 0); }

BOOL CKivTabCtrl::GetItemRect(int nItem, LPRECT lpRect)
{
    return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
}

int CKivTabCtrl::HitTest(TCHITTESTINFO* pHitTestInfo)
{
    return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
}

BOOL CKivTabCtrl::HighlightItem(int nItem, BOOL bHighlight)
{
    return static_cast<BOOL>(SendMessage(TCM_HIGHLIGHTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(bHighlight, 0)));
}

int CKivTabCtrl::OnCreate(LPCREATESTRUCTA)
{
    // The native control must process WM_CREATE first; its -1 is passed on so that window creation
    // fails.
    return Default() == -1 ? -1 : 0;
}

BOOL CKivTabCtrl::OnEraseBkgnd(CDC* pDC)
{
    RECT rc;
    GetClientRect(&rc);
    CBrush brush(g_GlobalDrawData.m_clrBase);
    pDC->FillRect(&rc, &brush);
    return TRUE;
}

void CKivTabCtrl::OnHScroll(UINT, UINT, HWND hScrollBar)
{
    Default();
    // The handle is null for a window's standard scroll bar and set when a scroll control, such as
    // the tabs' arrows, sent the message.
    if (hScrollBar)
        Invalidate(TRUE);
}
