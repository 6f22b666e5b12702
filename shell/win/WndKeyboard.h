// The keyboard wizard: a small floating tool window over the host's window
// with a caption strip (pin and close buttons), the result list and an input
// box. Every change of the box starts a search; Enter or a double click hands
// the chosen line to the host. A thread keyboard hook brings Enter pressed
// outside the wizard to its list; a timer hides the wizard when the user has
// moved on.
//
// Made by its owner (the formula manager) with the host main window and an
// empty rectangle: new CWndKeyboard, m_dwFlags |= 0x220, Create (host, 0, 0,
// 0, 0), ShowWizard (0); then SetItemList, ShowRequest and delete.
#pragma once

#include <windows.h>

#include "framework/win/Wnd.h"
#include "shell/KeyWizardCore.h"

class CBrush;
class CKeyWizardList;
class CCellInputEdit;
class CKivButton;

class CWndKeyboard : public CWnd {
    DECLARE_DYNAMIC(CWndKeyboard)
public:
    // Keys and characters for the window (wParam: the key, lParam: the
    // sender's window, the input box or the list).
    static constexpr UINT kKeyInputMessage = WM_USER + 10;
    enum : DWORD { kHideOnFocusLoss = 0x800, kPinned = 0x400, kWizardLayout = 0x200, kNoDocking = 0x20 };
    enum : UINT { kListId = 101, kInputId = 102, kPinId = 103, kCloseId = 104 };
    static constexpr UINT kHideTimerMs = 800;
    static constexpr int kCaptionHeight = 15;
    static constexpr int kInputHeight = 22;

    CWndKeyboard();
    ~CWndKeyboard() override;

    // The window, owned by the parent (the host main window).
    BOOL Create(CWnd* pParent, int left, int top, int right, int bottom);
    BOOL Create(HWND hParent, int left, int top, int right, int bottom);

    // 0 hides (the input box emptied first), 5 shows; any other command goes
    // to the window unchanged. The previous visibility, or 0.
    int ShowWizard(int nCmdShow);
    // The host's show request: the typed text (first word, a CString*) and
    // the placement (second word, a KeyWizardPlacement*). The window handle.
    HWND ShowRequest(int nCmdShow, const OpenExpressRequest* pRequest);
    // The host's list request (stock ranges or a host text entry).
    void SetItemList(int nSubCommand, const OpenExpressRequest* pRequest);

    BOOL IsPinned() const { return (m_dwFlags & kPinned) != 0; }
    CKeyWizardList* GetList() const { return m_pList; }
    CCellInputEdit* GetInputBox() const { return m_pInputBox; }
    // The input box's text; setting it starts a search.
    CString GetInputText() const;
    void SetInputText(LPCSTR lpszText);
    CKivButton* GetPinButton() const { return m_pPinButton; }
    CKivButton* GetCloseButton() const { return m_pCloseButton; }
    // The timer's step (every 800 ms).
    void CheckHide();
    // The one wizard alive, or null.
    static CWndKeyboard* GetCurrent();

    DWORD m_dwFlags;

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnDestroy() override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    LRESULT OnKeyInput(UINT nKey, LPARAM sender);
    static bool IsSender(const CWnd* pWnd, LPARAM sender);
    void OnPinButton();
    void OnCloseButton();
    void Escape();
    void EmptyInput();
    void FocusHost();
    bool FocusInside() const;

    CBrush* m_pBrush = nullptr;
    CKeyWizardList* m_pList = nullptr;
    CCellInputEdit* m_pInputBox = nullptr;
    CKivButton* m_pPinButton = nullptr;
    CKivButton* m_pCloseButton = nullptr;
    UINT_PTR m_nTimer = 0;
    KeyWizardByteCollector m_collector;
};

// The module's copy of the last placement the host sent (cleared at load).
KeyWizardPlacement& GetKeyWizardPlacement();
