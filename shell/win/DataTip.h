// The module's tip window: a popup with a thin border, a title strip with a
// pin and a close button, and a multi-line text field. Tips show after a
// delay (250 ms when anchored at a point, else the module's delay word),
// stay inside the screen, and hide on the next key, on a click elsewhere or
// when the mouse leaves them, unless pinned. Thread hooks on the
// user-interface thread do the hiding; they exist while a tip object does.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/core/Maps.h"
#include "framework/win/Controls.h"
#include "framework/win/Wnd.h"
#include "shell/UiRules.h"

class CFont;
class CKivButton;

// Command ids of the title-strip buttons and the text field.
enum : UINT {
    IDC_TIP_PIN = 4097,
    IDC_TIP_CLOSE = 4098,
    IDC_TIP_TEXT = 10001,
};

// The text field: a press drags the tip, the cursor is the arrow, mouse
// moves and releases are swallowed.
class CZRDataTipText : public CEdit {
    DECLARE_DYNAMIC(CZRDataTipText)
protected:
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnSetCursor(HWND hWnd, UINT nHitTest, UINT message) override;
};

// The record of "Open DataTip" sent to a tip window: the first word is not
// read.
struct DataTipRequest {
    DWORD dwReserved;
    CString strTitle;
    CString strText;
};

class CZRDataTip : public CWnd {
    DECLARE_DYNCREATE(CZRDataTip)
public:
    CZRDataTip();
    ~CZRDataTip() override;

    // The module's one tip, made (and its window created) when needed.
    static CZRDataTip* GetTipWindow();
    // The tip that is showing, or null.
    static CZRDataTip* GetCurrentTip();

    virtual BOOL Create(CWnd* pParentWnd, DWORD dwFlags);
    BOOL DestroyWindow() override;
    virtual void Reposition(int x, int y);
    virtual const COLORREF* GetBackColor();
    virtual const COLORREF* GetTextColor();
    virtual const COLORREF* GetTitleBackColor();
    virtual const COLORREF* GetTitleTextColor();
    virtual CKivButton* AddButton(UINT nId);
    virtual void RemoveButtons();
    virtual void OnButton(UINT nId);

    // A request: at the cursor, or anchored at (x, y) with TIP_ANCHORED.
    // The two integers are not used.
    void ShowTip(int x, int y, LPCSTR lpszTitle, LPCSTR lpszText, int nUnused1, int nUnused2,
                 CWnd* pArea, DWORD dwFlags);
    void HideTip();
    void SetTipText(LPCSTR lpszText, int nUnused1 = 0, int nUnused2 = 0);
    void ShowNow();

    BOOL IsPinned() const { return (m_dwFlags & TIP_PINNED) != 0; }
    BOOL IsWaiting() const { return m_nShowTimer != 0; }
    CKivButton* GetButton(UINT nId) const;
    CZRDataTipText* GetTextField() const { return m_pTextField; }

    int m_nOffsetX;
    int m_nOffsetY;
    int m_nPointX;
    int m_nPointY;
    BOOL m_bCreated;
    UINT_PTR m_nShowTimer;
    CString m_strTitle;
    CString m_strText;
    RECT m_rcText;
    int m_nWidth;
    int m_nHeight;
    CFont* m_pTitleFont;
    CFont* m_pTextFont;
    CZRDataTipText* m_pTextField;
    DWORD m_dwFlags;
    CMapWordToPtr m_buttons;

    static void InstallHooks();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnPaint() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    HBRUSH OnCtlColor(CDC* pDC, HWND hCtl, UINT nCtlColor) override;
    void OnNcDestroy() override;

private:
    void SetPinned(BOOL bPinned);
};

// The tip of a control or dialog. hide: hides the module's tip, null. With
// TIP_FROM_FILE and a control, a missing title is the control's text and a
// missing text comes from "DialogTip.cfg" (section: the parent dialog's help
// key, entry: the control id); an entry that is missing is written with the
// title, so that the file collects one for every control that asks.
CZRDataTip* OpenDataTip(int x, int y, LPCSTR lpszTitle, LPCSTR lpszText, DWORD dwFlags, CWnd* pControl,
                        BOOL bHide);

LRESULT CALLBACK TipKeyboardHookProc(int nCode, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TipMouseHookProc(int nCode, WPARAM wParam, LPARAM lParam);

// Milliseconds before a cursor tip shows (800; the trading report sets 50).
extern short g_nTipShowDelay;
// More lines than this get a scroll bar.
extern short g_nTipMaxLines;

// The id of the registered message "Open DataTip".
UINT OpenDataTipMessage();

// At unload: destroys every tip window still alive, deletes the module's
// tip, removes the hooks and unregisters the tip's window class.
void ShutdownDataTips();
