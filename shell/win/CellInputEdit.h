// A one-line edit with two modes. Mode 1 is the grid's in-place cell
// editor: made over a cell, it reports the new text, the row, the column and
// the key that ended editing to the grid (WM_NOTIFY, LVN_ENDLABELEDIT) and
// then closes and deletes itself. Mode 2 is the keyboard wizard's input box:
// it hands almost every key to the wizard window (WM_USER + 10).
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/core/Cp936.h"
#include "shell/win/KivEdit.h"

class CCellInputEdit : public CKivEdit {
public:
    enum : unsigned char { kModeCell = 1, kModeWizard = 2 };
    // The message that carries a key to the wizard window.
    static constexpr UINT kWizardKeyMessage = WM_USER + 10;

    // Mode 1: made on the heap over the cell; check m_hWnd for success (a
    // failed editor is the caller's to delete, a working one deletes itself).
    // nFirstKey is the key that started editing: 1 a left click, 13 Enter,
    // 8 Backspace, 32 to 40 space and the movement keys, or a typed
    // character that replaces the text.
    CCellInputEdit(CWnd* pParent, const RECT& rect, DWORD dwStyle, UINT nID, int nRow, int nColumn,
                   LPCSTR lpszInitialText, UINT nFirstKey);
    // Mode 2: the wizard window creates the window itself and owns the object.
    CCellInputEdit();
    ~CCellInputEdit() override;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Sends the end-edit notification and closes the editor (mode 1).
    void EndEdit();

    int GetRow() const { return m_nRow; }
    int GetColumn() const { return m_nColumn; }
    UINT GetLastKey() const { return m_nLastKey; }
    unsigned char GetMode() const { return m_nMode; }

protected:
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKillFocus(HWND hNewWnd) override;
    void PostNcDestroy() override;

private:
    void WizardKeyDown(UINT nChar);
    void EndByKey(UINT nChar);
    void WidenToText();
    // A double-byte character typed into the cell editor, whole.
    void InsertCharacter(unsigned char lead, unsigned char trail);

    int m_nRow;
    int m_nColumn;
    CString m_strInitialText;
    UINT m_nLastKey;
    BOOL m_bExitOnArrows;
    unsigned char m_nMode;
    bool m_bSelfDelete = false;  // set once the cell editor's window exists
    bool m_bEnded = false;       // the grid is told once
    // Double-byte characters typed in either form.
    CCp936CharAssembler m_typed;
};
