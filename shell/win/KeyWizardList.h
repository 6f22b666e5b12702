// The keyboard wizard's result list: its code table (from the shortcut
// profiles or built in) and the host's stock ranges, the lines of the latest
// search, and the hand-over of the chosen line to the host with "Compile
// Drag Data".
//
// Searches run on one worker thread per list. The worker reads only the
// snapshot that StartSearch takes on the user-interface thread and adds
// lines through a message sent to the list, so the list, its item data and
// its tables are only ever touched on the user-interface thread.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "shell/KeyWizardCore.h"
#include "shell/win/KeyListBoxBase.h"

class CWndKeyboard;
struct KeyWizardSearchState;

class CKeyWizardList : public CKeyListBoxBase {
    DECLARE_DYNAMIC(CKeyWizardList)
public:
    // Message a worker sends to add a line (lParam: the KeyWizardLine).
    static constexpr UINT kAddLineMessage = WM_APP + 0x310;
    // Sub-command of SetItemList that replaces the stock ranges.
    static constexpr int kSetRanges = 0x500;

    // Builds the code table from "windowstyle.ini" and "KeyShortCut.ini" of
    // the settings folder, or the built-in table.
    CKeyWizardList();
    ~CKeyWizardList() override;

    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // The size the wizard window takes its own from.
    SIZE GetPreferredSize();
    // The host's list request (the request's first word: the remove flag,
    // its second: a KeyWizardListRequest).
    void SetItemList(int nSubCommand, const OpenExpressRequest* pRequest);
    int UpdateFormulaEntry(const CString& name, const CString& description, BOOL bRemove);

    // A new search of the text (the input box's text); 0 when it is the
    // text being searched already (ignoring case).
    BOOL StartSearch(const CString& text);
    // Stops the worker and waits for its end, answering messages sent to
    // this thread meanwhile. Never call it under the loader lock.
    BOOL StopSearch();
    // Asks the worker to stop without waiting (the module's unload).
    void AbandonSearch();

    // Hands the chosen line over (Enter): as a key-down Enter does.
    void HandOver();

    const KeyWizardCodeTable& CodeTable() const { return m_codeTable; }
    const std::vector<std::unique_ptr<CKeyWizardItem>>& Items() const { return m_items; }
    // The text being searched and the last one that found lines.
    CString SearchText() const;
    CString LastText() const;
    void ClearLastText();
    // The worker's state word: 0 none, 1 starting, -2 running, 2 stop
    // requested, -1 leaving.
    int WorkerState() const;
    bool IsIdle() const;
    // How many search runs the worker has finished or abandoned (tests).
    int RunCount() const;

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CWndKeyboard* Wizard() const;
    LRESULT AddLine(const KeyWizardLine& line);
    std::shared_ptr<KeyWizardSnapshot> TakeSnapshot() const;
    bool HasEntry(const void* pEntry) const;

    KeyWizardCodeTable m_codeTable;
    std::vector<std::unique_ptr<CKeyWizardItem>> m_items;
    std::shared_ptr<KeyWizardSearchState> m_search;
};
