// The control library's tab control. Its handlers are virtual so that
// derived tab controls (the formula tabs) replace creation, sizing, painting
// and hit testing; the background takes the colour scheme's base colour.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "framework/win/CommonControls.h"

class CKivTabCtrl : public CTabCtrl {
    DECLARE_DYNCREATE(CKivTabCtrl)
public:
    // Where derived controls draw their tabs from; (0, 0) here.
    virtual CPoint GetOffset();
    virtual BOOL GetItemRect(int nItem, LPRECT lpRect);
    virtual int HitTest(TCHITTESTINFO* pHitTestInfo);
    virtual BOOL HighlightItem(int nItem, BOOL bHighlight = TRUE);

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    // The tabs' own scroll arrows leave stale tabs behind: repaint the whole
    // control after they scrolled it.
    void OnHScroll(UINT nSBCode, UINT nPos, HWND hScrollBar) override;
};
