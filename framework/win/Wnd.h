// The window object: one CWnd per window handle, kept in a permanent
// per-thread map for as long as the object is attached. There are no
// temporary wrapper objects: FromHandle answers null for a window that has
// no object, and the getters that would hand out such wrappers return
// handles instead.
//
// Messages reach an object through AfxWndProc (ANSI), which calls the virtual
// WindowProc. Its default decodes the common messages into the virtual
// handlers below; every handler that is not overridden runs Default(), the
// window's previous procedure with the message as it arrived. No C++
// exception ever leaves AfxWndProc: it is logged (Log.h) and the message gets
// a neutral result (-1 for WM_CREATE, FALSE for WM_NCCREATE, else 0).
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/core/Object.h"
#include "framework/win/Geometry.h"

class CDC;
class CDataExchange;
class CFont;
class CWnd;

// Sent by modal loops when the queue runs empty; wParam MSGF_*, lParam the
// idle count. A handler that returns non-zero asks for more idle calls.
#define WM_KICKIDLE 0x036A
// The system's caret-blink and menu timer message (not idle, shows a modal
// dialog that waits for its first idle moment).
#define WM_SYSTIMER 0x0118

// CWnd::m_nFlags bits.
enum : UINT {
    WF_MODALLOOP = 0x0008,      // RunModalLoop is running for this window
    WF_CONTINUEMODAL = 0x0010,  // cleared by EndModalLoop to end it
};

// RunModalLoop flags.
enum : DWORD {
    MLF_NOIDLEMSG = 0x0001,   // no WM_ENTERIDLE to the parent
    MLF_NOKICKIDLE = 0x0002,  // no WM_KICKIDLE to the window
    MLF_SHOWONIDLE = 0x0004,  // show the window when the queue first runs empty
};

// A registered window message whose id is computed once, when the object is
// constructed: a namespace-scope instance is registered at load. Compare it
// with a message id like an integer.
class CRegisteredMessage {
public:
    explicit CRegisteredMessage(LPCSTR lpszName) noexcept;
    operator UINT() const noexcept { return m_nId; }
    UINT Id() const noexcept { return m_nId; }
    LPCSTR Name() const noexcept { return m_lpszName; }

private:
    UINT m_nId;
    LPCSTR m_lpszName;
};

// The window procedure of every subclassed window of this binary.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The class that Create and CreateEx use when no class name is given
// (registered once per binary, in its own instance).
LPCSTR AfxGetGenericWndClass();

// The handle of pWnd, null for a null pointer.
inline HWND AfxGetSafeHwnd(const CWnd* pWnd) noexcept;

// The next window created on this thread is attached to pWnd and subclassed
// at its HCBT_CREATEWND, before any message reaches it. Unhook after the
// creating call returns; FALSE from Unhook means the window never came.
BOOL AfxHookWindowCreate(CWnd* pWnd);  // FALSE: the thread hook could not be set
BOOL AfxUnhookWindowCreate();

class CWnd : public CObject {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd() noexcept;
    // Destroys a window that is still attached (the derived part is already
    // gone, so only CWnd's handlers see its last messages).
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd;
    UINT m_nFlags;        // WF_* bits
    int m_nModalResult;   // set by EndModalLoop

    HWND GetSafeHwnd() const noexcept { return m_hWnd; }
    operator HWND() const noexcept { return m_hWnd; }

    // The permanent object of a window of this thread, or null.
    static CWnd* FromHandle(HWND hWnd);
    static CWnd* FromHandlePermanent(HWND hWnd) { return FromHandle(hWnd); }

    // Map without subclassing / unmap. Attach fails for a null handle or a
    // window that already has an object.
    BOOL Attach(HWND hWndNew);
    HWND Detach();

    // Map and route the window's messages through this object. Fails for a
    // window that already has an object or belongs to another process.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    BOOL SubclassDlgItem(UINT nID, HWND hParent);
    // Puts the previous procedure back and detaches; only possible while
    // AfxWndProc is the window's current procedure (else null, nothing
    // changes: restoring would cut whoever subclassed after us out of the
    // chain).
    HWND UnsubclassWindow();

    // Creation. className null means the generic class; PreCreateWindow may
    // change every field. The window is subclassed at its HCBT_CREATEWND so
    // that WM_NCCREATE and WM_CREATE reach the object for system classes too.
    // If creation fails after the window existed, PostNcDestroy has run.
    virtual BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName,
                          DWORD dwStyle, int x, int y, int nWidth, int nHeight,
                          HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                  const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                        const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                HWND hWndParent, UINT nID, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();

    virtual BOOL PreCreateWindow(CREATESTRUCTA& cs);
    // Called by SubclassWindow after the object is mapped, before the
    // procedure is replaced (not for windows made by CreateEx).
    virtual void PreSubclassWindow();
    // Called after WM_NCDESTROY, once the handle is unmapped and cleared;
    // the place where a self-owned object deletes itself.
    virtual void PostNcDestroy();

    // Message dispatch.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Decodes message into the handlers; FALSE when it is not one of them.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // The previous window procedure (or DefWindowProcA).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default processing of the message being handled.
    LRESULT Default();

    // Pre-translation: a message taken from the queue is offered to the
    // objects from its window up to (and including) hWndStop before it is
    // translated and dispatched; TRUE means handled, not dispatched.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);

    // Notifications of child controls come to the child's object first
    // (WM_COMMAND from a control, WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM,
    // WM_COMPAREITEM, WM_DELETEITEM, WM_CTLCOLOR*, WM_HSCROLL/WM_VSCROLL from
    // a control). TRUE means the child handled it and *pResult is the answer.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // What ReflectChildNotify decodes to; the defaults decline.
    virtual BOOL OnReflectedCommand(UINT nCode);
    virtual BOOL OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult);
    virtual BOOL OnReflectedDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual BOOL OnReflectedMeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    // A brush (non-null) handles the colour message.
    virtual HBRUSH OnReflectedCtlColor(CDC* pDC, UINT nCtlColor);
    virtual BOOL OnReflectedScroll(UINT message, UINT nSBCode, UINT nPos);

    // Messages in the registered range (0xC000-0xFFFF) and the application
    // range (WM_USER-0x7FFF) go to these first; compare with
    // CRegisteredMessage ids. TRUE means handled with *pResult.
    virtual BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    // Handlers. Parameters that the system gives as window handles stay
    // handles (an object may not exist for them).
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);  // TRUE: handled
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnNcCreate(LPCREATESTRUCTA lpCreateStruct);
    virtual int OnCreate(LPCREATESTRUCTA lpCreateStruct);
    virtual void OnDestroy();
    // Runs Default(), then unmaps the handle, clears m_hWnd and calls
    // PostNcDestroy. An override must call this one last.
    virtual void OnNcDestroy();
    virtual void OnClose();
    virtual void OnPaint();
    virtual BOOL OnEraseBkgnd(CDC* pDC);
    virtual void OnSize(UINT nType, int cx, int cy);
    virtual void OnMove(int x, int y);
    virtual void OnShowWindow(BOOL bShow, UINT nStatus);
    virtual void OnWindowPosChanged(WINDOWPOS* lpwndpos);
    virtual void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    virtual void OnActivate(UINT nState, HWND hWndOther, BOOL bMinimized);
    virtual int OnMouseActivate(HWND hDesktopWnd, UINT nHitTest, UINT message);
    virtual void OnEnable(BOOL bEnable);
    virtual void OnTimer(UINT_PTR nIDEvent);
    virtual void OnSetFocus(HWND hOldWnd);
    virtual void OnKillFocus(HWND hNewWnd);
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnSysChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual UINT OnGetDlgCode();
    virtual void OnMouseMove(UINT nFlags, CPoint point);
    virtual void OnLButtonDown(UINT nFlags, CPoint point);
    virtual void OnLButtonUp(UINT nFlags, CPoint point);
    virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnRButtonDown(UINT nFlags, CPoint point);
    virtual void OnRButtonUp(UINT nFlags, CPoint point);
    virtual void OnRButtonDblClk(UINT nFlags, CPoint point);
    virtual void OnMButtonDown(UINT nFlags, CPoint point);
    virtual void OnMButtonUp(UINT nFlags, CPoint point);
    virtual BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    virtual void OnMouseHover(UINT nFlags, CPoint point);
    virtual void OnMouseLeave();
    virtual BOOL OnSetCursor(HWND hWnd, UINT nHitTest, UINT message);
    virtual void OnCaptureChanged(HWND hWndNewCapture);
    virtual void OnCancelMode();
    virtual void OnContextMenu(HWND hWnd, CPoint pos);
    virtual void OnHScroll(UINT nSBCode, UINT nPos, HWND hScrollBar);
    virtual void OnVScroll(UINT nSBCode, UINT nPos, HWND hScrollBar);
    virtual HBRUSH OnCtlColor(CDC* pDC, HWND hCtl, UINT nCtlColor);
    virtual void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    virtual LRESULT OnNcHitTest(CPoint point);
    virtual void OnNcPaint();
    virtual BOOL OnNcActivate(BOOL bActive);
    virtual void OnNcLButtonDown(UINT nHitTest, CPoint point);
    virtual void OnNcMouseMove(UINT nHitTest, CPoint point);
    virtual BOOL OnHelpInfo(HELPINFO* pHelpInfo);
    virtual void OnSysCommand(UINT nID, LPARAM lParam);
    virtual void OnInitMenuPopup(HMENU hPopupMenu, UINT nIndex, BOOL bSysMenu);
    virtual void OnSetFont(HFONT hFont, BOOL bRedraw);

    // Dialog data exchange (DataExchange.h): DoDataExchange moves values
    // between members and controls; UpdateData(TRUE) reads and validates,
    // FALSE fills the controls. FALSE when a validation failed (the user was
    // told and the offending control has the focus).
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    // Modal loops (Dialog.h uses them; any window can run one).
    virtual int RunModalLoop(DWORD dwFlags = 0);
    // Continues while WF_CONTINUEMODAL is set and the window still exists.
    virtual BOOL ContinueModal();
    // Stores the result, clears WF_CONTINUEMODAL and posts WM_NULL so that a
    // loop waiting in GetMessage wakes up and sees it.
    virtual void EndModalLoop(int nResult);

    // Timers.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // Capture and focus.
    HWND SetCapture();
    static BOOL ReleaseCapture() { return ::ReleaseCapture(); }
    static HWND GetCapture() { return ::GetCapture(); }
    HWND SetFocus();
    static HWND GetFocus() { return ::GetFocus(); }
    HWND SetActiveWindow();
    BOOL SetForegroundWindow();

    // Text. Bytes are code page 936; embedded NULs end the window text.
    void SetWindowText(LPCSTR lpszString);
    int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    CString GetWindowText() const;
    int GetWindowTextLength() const;

    // Fonts.
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    void SetFont(HFONT hFont, BOOL bRedraw = TRUE);
    HFONT GetFont() const;

    // Styles.
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    static BOOL ModifyStyle(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags);
    static BOOL ModifyStyleEx(HWND hWnd, DWORD dwRemove, DWORD dwAdd, UINT nFlags);

    // Placement and painting.
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(HWND hWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    BOOL GetWindowPlacement(WINDOWPLACEMENT* lpwndpl) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* lpwndpl);
    // Centres on hAlternateOwner, else the owner or parent, else the work area.
    void CenterWindow(HWND hAlternateOwner = nullptr);
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    void BringWindowToTop();
    void UpdateWindow();
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    BOOL RedrawWindow(LPCRECT lpRectUpdate = nullptr, HRGN hrgnUpdate = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void SetRedraw(BOOL bRedraw = TRUE);
    void SetIcon(HICON hIcon, BOOL bBigIcon);

    // Scroll bars of the window itself.
    int GetScrollPos(int nBar) const;
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    void GetScrollRange(int nBar, LPINT lpMinPos, LPINT lpMaxPos) const;
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask = SIF_ALL) const;
    BOOL SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw = TRUE);
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE);

    // Relatives. The CWnd* forms answer permanent objects or null.
    CWnd* GetParent() const;
    HWND GetParentHandle() const;
    HWND SetParent(HWND hWndNewParent);
    HWND GetWindow(UINT nCmd) const;
    HWND GetTopLevelHandle() const;
    BOOL IsChild(HWND hWnd) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);

    // Dialog items, by id.
    CWnd* GetDlgItem(int nID) const;
    HWND GetDlgItemHandle(int nID) const;
    void SetDlgItemText(int nID, LPCSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const;
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL EnableDlgItem(int nID, BOOL bEnable = TRUE);
    BOOL ShowDlgItem(int nID, int nCmdShow);

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                                  BOOL bDeep = TRUE) const;

    // A message box owned by this window (through AfxModuleMessageBox).
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);

protected:
    // The procedure that was current before the object subclassed the window.
    WNDPROC m_pfnSuper;

private:
    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend struct CWndCreateHook;
    void FinishNcDestroy();
    // The result a handler without one of its own gives: Default()'s, if it
    // ran, else lFallback.
    static LRESULT DefaultResultOr(LRESULT lFallback);
};

inline HWND AfxGetSafeHwnd(const CWnd* pWnd) noexcept { return pWnd ? pWnd->m_hWnd : nullptr; }
