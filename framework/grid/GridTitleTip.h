// The grid's title tip (window class "ZTitleTip"): a borderless popup over a
// cell whose text is cut, showing the text whole in the cell's font. It
// never takes the activation; a click on it goes to the grid under it.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/win/Wnd.h"

constexpr const char kTitleTipWindowClass[] = "ZTitleTip";

// Registers a window class of this binary, with the default procedure (the
// framework subclasses each window), unless it exists; FALSE on failure.
BOOL RegisterGridWindowClass(LPCSTR lpszClassName, UINT nClassStyle);

class CGridTitleTip : public CWnd {
    DECLARE_DYNAMIC(CGridTitleTip)
public:
    // The popup, owned by the grid; hidden until shown.
    BOOL Create(HWND hGrid);
    // Shows text at the cell rectangle (screen coordinates), widened to the
    // text; does nothing when the text fits the cell.
    void Show(const RECT& rcCellScreen, const CString& text, HFONT hFont, UINT nFormat);
    void Hide();
    BOOL IsShown() const { return m_hWnd && ::IsWindowVisible(m_hWnd); }
    const CString& GetTipText() const { return m_strText; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HWND m_hGrid = nullptr;
    HFONT m_hFont = nullptr;
    UINT m_nFormat = 0;
    CString m_strText;
};
