// Thin wrappers of the smaller common controls: tabs, up-down, progress bar,
// tooltip, date picker and animation.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstddef>

#include "framework/core/CString.h"
#include "framework/win/Wnd.h"

class CImageList;

class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int InsertItem(int nItem, LPCSTR lpszItem);
    int InsertItem(int nItem, LPCSTR lpszItem, int nImage);
    int InsertItem(int nItem, const TCITEMA* pTabCtrlItem);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL GetItem(int nItem, TCITEMA* pTabCtrlItem) const;
    BOOL SetItem(int nItem, const TCITEMA* pTabCtrlItem);
    CString GetItemText(int nItem) const;
    int GetCurSel() const;
    int SetCurSel(int nItem);
    int GetCurFocus() const;
    void SetCurFocus(int nItem);
    BOOL GetItemRect(int nItem, LPRECT lpRect) const;
    int HitTest(TCHITTESTINFO* pHitTestInfo) const;
    BOOL HighlightItem(int nItem, BOOL bHighlight = TRUE);
    void AdjustRect(BOOL bLarger, LPRECT lpRect);
    HIMAGELIST SetImageList(CImageList* pImageList);
    CSize SetItemSize(CSize size);
    void SetPadding(CSize size);
    int GetRowCount() const;
};

class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    void GetRange32(int& nLower, int& nUpper) const;
    int SetPos(int nPos);
    // The position; *pbError (optional) tells whether the buddy's text was
    // not a number in range.
    int GetPos(BOOL* pbError = nullptr) const;
    HWND SetBuddy(HWND hWndBuddy);
    HWND GetBuddy() const;
    int SetBase(int nBase);
    BOOL SetAccel(int nAccel, UDACCEL* pAccel);
};

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper) const;
    int SetPos(int nPos);
    int GetPos() const;
    int OffsetPos(int nPos);
    int SetStep(int nStep);
    int StepIt();
    COLORREF SetBarColor(COLORREF clrBar);
    COLORREF SetBkColor(COLORREF clrNew);
};

// Tooltips. Tool records carry the structure size of comctl32 version 5
// (the record without its last, reserved field): a larger size makes that
// version refuse every tool.
class CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    static constexpr UINT kToolInfoSize =
        static_cast<UINT>(offsetof(TTTOOLINFOA, lParam) + sizeof(LPARAM));

    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = 0);
    BOOL Create(HWND hParentWnd, DWORD dwStyle = 0);
    // nIDTool 0: the tool is the window hTool itself; else a rectangle
    // (client coordinates of hTool, whole client area when null) of hTool.
    BOOL AddTool(HWND hTool, LPCSTR lpszText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    BOOL AddTool(CWnd* pTool, LPCSTR lpszText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0);
    void DelTool(HWND hTool, UINT_PTR nIDTool = 0);
    void UpdateTipText(LPCSTR lpszText, HWND hTool, UINT_PTR nIDTool = 0);
    void SetToolRect(HWND hTool, UINT_PTR nIDTool, LPCRECT lpRect);
    // The tool's text; empty when there is no such tool.
    CString GetText(HWND hTool, UINT_PTR nIDTool = 0) const;
    int GetToolCount() const;
    void Activate(BOOL bActivate);
    void RelayEvent(MSG* pMsg);
    void SetDelayTime(UINT nDelay);
    void SetDelayTime(DWORD dwDuration, int iTime);
    int SetMaxTipWidth(int iWidth);
    void SetTipBkColor(COLORREF clr);
    void SetTipTextColor(COLORREF clr);
    void Pop();

    // A tool record for hTool/nIDTool with the version 5 size.
    static void FillInToolInfo(TTTOOLINFOA& ti, HWND hTool, UINT_PTR nIDTool);
};

class CDateTimeCtrl : public CWnd {
    DECLARE_DYNAMIC(CDateTimeCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // GDT_VALID with the time, GDT_NONE when the control shows no date.
    DWORD GetTime(SYSTEMTIME* pTimeDest) const;
    // Null clears the date (DTS_SHOWNONE controls).
    BOOL SetTime(const SYSTEMTIME* pTimeNew);
    BOOL SetFormat(LPCSTR pstrFormat);
    BOOL SetRange(const SYSTEMTIME* pMinRange, const SYSTEMTIME* pMaxRange);
    DWORD GetRange(SYSTEMTIME* pMinRange, SYSTEMTIME* pMaxRange) const;
};

class CAnimateCtrl : public CWnd {
    DECLARE_DYNAMIC(CAnimateCtrl)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // An AVI resource of the module (AfxGetResourceHandle), or a file.
    BOOL Open(UINT nID);
    BOOL Open(LPCSTR lpszFileName);
    BOOL Play(UINT nFrom, UINT nTo, UINT nRep);
    BOOL Stop();
    BOOL Close();
    BOOL Seek(UINT nTo);
};
