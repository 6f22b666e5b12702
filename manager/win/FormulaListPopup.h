// The script view's completion list: a small popup report list owned by the
// editor that offers the built-in functions matching the word being typed,
// every built-in function on demand, or a formula's output lines after its
// name and a point. A chosen entry goes back to the view as an insert
// request (message 0x467). While the list has the focus, the keys it does
// not use itself and every character go on to the view unchanged (a
// double-byte character in either of its message forms), and the focus goes
// back there; losing the focus hides the list.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/win/ListCtrl.h"

class CCompileEditView;

class CFormulaListPopup : public CListCtrl {
    DECLARE_DYNAMIC(CFormulaListPopup)
public:
    CFormulaListPopup() noexcept;
    ~CFormulaListPopup() override;

    // Creates the hidden popup (200 x 170) with its one column "请您选择",
    // owned by the view's top-level window. The view receives the chosen
    // entries and its maps are the ones searched.
    BOOL Create(CCompileEditView* pView);

    // Empties the list and fills it for the word (CompletionEntries in
    // manager/FormulaListRules.h); [nStart, nEnd) is the range of the script
    // that a chosen function replaces. The number of entries.
    int Fill(const CString& word, int nFlag, int nStart, int nEnd);

    // Moves the list to a screen point (its size kept) and shows it when it
    // is hidden, without taking the focus.
    void ShowAt(POINT ptScreen);
    // Hides the list; with bFocusView the view gets the focus back.
    void Hide(bool bFocusView = true);

    // The entry with the selection mark (else the first, which gets the
    // mark) goes to the view; then the list hides and the view has the focus.
    void Choose();

    CCompileEditView* GetView() const noexcept { return m_pView; }

    // The script range that a chosen function replaces.
    int m_nStart;
    int m_nEnd;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

private:
    // A key or character the list does not use: the view gets the focus and
    // the same message.
    void ForwardToView(UINT message, WPARAM wParam, LPARAM lParam);

    CCompileEditView* m_pView;
};
