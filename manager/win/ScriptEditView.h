// The script views of the formula editor: CCompileEditView, a rich edit
// view with the shared name maps, compiling (SaveFormula), the period
// dialog and the text insert request; CScriptEditViewFormula, the one
// instance inside the editor (child 1026), with the formula language's
// comment, string and case settings.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/win/RichEditView.h"

class CDlgFormulaEdit;
class CExpression;
class CExprNameMap;

// Commands and messages of the script view.
enum : UINT {
    ID_SCRIPT_COMPILE = 1006,
    ID_SCRIPT_PERIODS = 1007,
    ID_SCRIPT_COMPLETION = 32774,
    WM_SCRIPT_INSERT = 0x467,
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

    // The bit that enables the formula commands (always set).
    DWORD m_dwFlags;

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult) override;
    void PostNcDestroy() override;

    // Command 1007: the period dialog, made once with the view as parent,
    // then shown.
    void OpenPeriodDialog();
    // Message 0x467 with a text request: the text replaces the selection.
    LRESULT OnInsertRequest(WPARAM wParam, LPARAM lParam);

    CExprNameMap* m_pExprMap;
    CExprNameMap* m_pVarMap;
    CExprNameMap* m_pFuncMap;
    CWnd* m_pPeriodDialog;
};

class CScriptEditViewFormula : public CCompileEditView {
    DECLARE_DYNCREATE(CScriptEditViewFormula)
public:
    CScriptEditViewFormula() noexcept;

    void SetKeywords(LPCSTR lpszText) override;
    void ClearKeywords() override;
    // " word " (lower-cased) in the keyword list: the position of its
    // leading space, else -1.
    int IsKeyword(LPCSTR lpszWord) const;
    int IsConstant(LPCSTR lpszWord) const;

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

private:
    CString m_strKeywords;
    CString m_strKeywordsLower;
    CString m_strConstants;
    CString m_strConstantsLower;
};

// The editor the script view works for (one module-wide instance), or null.
CDlgFormulaEdit* GetFormulaEditDialog() noexcept;
void SetFormulaEditDialog(CDlgFormulaEdit* pEditor) noexcept;
