// The script views of the formula editor: CCompileEditView, a rich edit
// view with the shared name maps, compiling (SaveFormula), the period
// dialog, the insert requests (texts and formula bodies), the delete
// service of the trees, hover help, completion and its context menu;
// CScriptEditViewFormula, the one instance inside the editor (child 1026),
// which colours the formula language while the user types.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/core/Cp936.h"
#include "framework/win/RichEditView.h"
#include "manager/ScriptEditCore.h"

class CDlgFormulaEdit;
class CExpression;
class CExprNameMap;
class CFormulaListPopup;
class CKivMenu;
class CZRDataTip;

// Commands and messages of the script view.
enum : UINT {
    ID_SCRIPT_COMPILE = 1006,
    ID_SCRIPT_PERIODS = 1007,
    ID_SCRIPT_COMPLETION = 32774,
    WM_SCRIPT_INSERT = 0x467,
    WM_SCRIPT_DELETE_QUERY = 0x469,
    // wParam of an insert request that carries a formula.
    kInsertFormulaBody = 0x800000,
    // The menu whose popup "EDITMENU" is the view's context menu.
    IDR_SCRIPT_EDIT_MENU = 130,
};

class CCompileEditView : public CRichEditView {
    DECLARE_DYNAMIC(CCompileEditView)
public:
    CCompileEditView() noexcept;
    ~CCompileEditView() override;

    // The shared expression, variable and function maps (borrowed).
    void SetNameMaps(CExprNameMap* pExprMap, CExprNameMap* pVarMap, CExprNameMap* pFuncMap) noexcept;
    CExprNameMap* GetExprMap() const noexcept { return m_pExprMap; }
    CExprNameMap* GetVarMap() const noexcept { return m_pVarMap; }
    CExprNameMap* GetFuncMap() const noexcept { return m_pFuncMap; }

    // Compiles the editor's script and, without errors, stores the formula
    // in the shared expression map (DlgFormulaEdit.cpp). Null when nothing
    // was stored.
    CExpression* SaveFormula(CDlgFormulaEdit* pEditor);

    // The period dialog, made by the first command 1007; null until then.
    CWnd* GetPeriodDialog() const noexcept { return m_pPeriodDialog; }

    // Keyword lists of the colouring (the formula view keeps them).
    virtual void SetKeywords(LPCSTR lpszText);
    virtual void SetConstants(LPCSTR lpszText);
    virtual void ClearKeywords();
    virtual void ClearConstants();
    // The names of the built-in functions of a non-zero category, each with
    // a space on either side, in map order, go to SetKeywords.
    void BuildKeywords();

    // The help of the word under a client point: with flag 2 the word itself
    // (rWord, and its character range from the character under the point),
    // else its help text. Empty when no character is under the point.
    virtual CString HelpAtPoint(CString& rWord, int nFlags, int x, int y, long* pStart, long* pEnd);
    // The help text of the built-in function of that name (any case), else empty.
    virtual CString HelpForName(LPCSTR lpszName);
    // The word that contains a column (characters) of a line.
    virtual CString WordAroundColumn(LPCSTR lpszLine, long nColumn);
    // The trailing (bFromEnd) or leading word of a text.
    virtual CString WordPart(LPCSTR lpszText, BOOL bFromEnd);
    // Offers the completion list under the caret for the word that the
    // range [nStart, nEnd) holds; with flag 0 the word at the caret is taken
    // (every built-in function when there is none). A list without entries
    // is hidden.
    virtual void ShowCompletion(long nStart, long nEnd, const CString& word, int nFlag);

    // The completion list, made by the first request; null until then.
    CFormulaListPopup* GetCompletionList() const noexcept { return m_pCompletion; }
    BOOL IsCompletionVisible() const;
    HWND GetCompletionWindow() const;
    void HideCompletion();

    // The bit that enables the formula commands (always set).
    DWORD m_dwFlags;

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    // Notes what each message that edits the text is about to change (the
    // control announces nothing before an edit).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonDblClk(UINT nFlags, CPoint point) override;
    BOOL OnSetCursor(HWND hWnd, UINT nHitTest, UINT message) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult) override;
    BOOL OnReflectedCommand(UINT nCode) override;
    void PostNcDestroy() override;

    // The text changed (EN_CHANGE); the formula view re-colours it.
    virtual void OnScriptChanged();

    // Command 1007: the period dialog, made once with the view as parent,
    // then shown.
    void OpenPeriodDialog();
    // Message 0x467: a text replaces the selection, a formula's body goes
    // to the end of the script (after its password).
    LRESULT OnInsertRequest(WPARAM wParam, LPARAM lParam);
    void InsertFormulaBody(CExpression* pFormula);
    // The context menu "EDITMENU" of menu 130 at a client point.
    void ShowContextMenu(CPoint point);
    // Notes an edit of the selection that is about to happen; text holding a
    // comment bracket that the edit takes away re-colours everything.
    void RecordEdit(ScriptEditSource source, long nRemoveStart = -1, long nRemoveEnd = -1);
    // Undo (EM_UNDO) or redo (EM_REDO) of the user's last edit of the text.
    LRESULT UndoText(UINT message);
    // The size of the letter "A" in the view's font (the cell of a character).
    CSize LetterCell();
    // The word at the caret and its range, for Ctrl+Space.
    CString WordAtCaretForCompletion(long& rStart, long& rEnd);
    // A key for the visible completion list: it gets the focus and the key.
    void ForwardKeyToCompletion(UINT nChar, UINT nRepCnt, UINT nFlags);
    void DestroyCompletion();

    CExprNameMap* m_pExprMap;
    CExprNameMap* m_pVarMap;
    CExprNameMap* m_pFuncMap;
    CWnd* m_pPeriodDialog;
    CKivMenu* m_pContextMenu;
    BOOL m_bArrowCursor;
    CZRDataTip* m_pTip;
    BOOL m_bTyped;
    CFormulaListPopup* m_pCompletion;
    // Set while the view changes its own text or formats it.
    BOOL m_bFormatting;
    CScriptChangeTracker m_changes;
    CCp936CharAssembler m_typing;
    CSize m_letterCell;
};

class CScriptEditViewFormula : public CCompileEditView {
    DECLARE_DYNCREATE(CScriptEditViewFormula)
public:
    CScriptEditViewFormula() noexcept;

    void SetKeywords(LPCSTR lpszText) override;
    void SetConstants(LPCSTR lpszText) override;
    void ClearKeywords() override;
    void ClearConstants() override;
    // " word " (lower-cased) in the keyword list: the position of its
    // leading space, else -1.
    int IsKeyword(LPCSTR lpszWord) const;
    int IsConstant(LPCSTR lpszWord) const;

    // Colours the lines from the one of position a to the one of position b.
    void FormatLines(long a, long b);
    // Colours [nStart, nEnd); a comment bracket outside the whole-text pass
    // colours the whole text instead. Afterwards a typed character offers
    // the completion list for the word before the caret.
    void FormatTextRange(long nStart, long nEnd, BOOL bWhole);
    // The word being typed in text that starts at rStart: its range goes to
    // rStart and rEnd.
    virtual CString WordAtCaret(const CString& text, long& rStart, long& rEnd, long nCaret);

    CString HelpAtPoint(CString& rWord, int nFlags, int x, int y, long* pStart, long* pEnd) override;

    int m_nCaseSensitive;  // 0: keywords compared without case
    int m_nReplaceCase;    // 1: a keyword is rewritten as the list spells it
    char m_chCommentOpen;
    char m_chCommentClose;
    CString m_strLineComment;
    CString m_strStringDelimiters;

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    // The view deletes itself after its window is gone.
    void PostNcDestroy() override;
    void OnScriptChanged() override;

private:
    // Colour and weight of a span, set only where they differ.
    void ColourSpan(long nStart, long nEnd, int nClass);
    ScriptSyntax Syntax() const;

    CScriptWordList m_keywords;
    CScriptWordList m_constants;
    // Cleared while re-colouring after undo or redo, which must not put the
    // respelling that was undone back.
    BOOL m_bRespell;
};

// The editor the script view works for (one module-wide instance), or null.
CDlgFormulaEdit* GetFormulaEditDialog() noexcept;
void SetFormulaEditDialog(CDlgFormulaEdit* pEditor) noexcept;
