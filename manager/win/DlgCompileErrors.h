// The compile-error pane: the strip under the formula editor's script that
// lists the result of the last compile, one row per error (image 0) or the
// success row (image 1), and selects the first error's text in the script.
//
// It is the module's compile owner, but it shows only what belongs to a
// compile the editor started: between BeginCompile and EndCompile. Records
// of other compiles (text the host drags in, a formula compiled on demand)
// add no row and move no selection. Error positions count bytes of the
// compiled text; the pane converts them to the script view's character
// positions before selecting.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/win/ImageList.h"
#include "framework/win/ListCtrl.h"
#include "shell/win/KivBaseDialog.h"

class CExprError;

// The pane's list: report view whose horizontal scroll bar never shows
// (its one column is wider than any row).
class CCompileErrorList : public CListCtrl {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CDlgCompileErrors : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgCompileErrors)
public:
    enum { IDD = 141 };
    enum : int { kImageError = 0, kImageSuccess = 1 };

    // Creates the hidden child window from template 141 and registers the
    // pane as the compile owner. pScriptView is the rich edit whose text is
    // compiled (it may be given later with SetScriptView).
    CDlgCompileErrors(CWnd* pParent, CWnd* pScriptView);
    CDlgCompileErrors(HWND hParent, CWnd* pScriptView);
    ~CDlgCompileErrors() override;

    void SetScriptView(CWnd* pScriptView) { m_pScriptView = pScriptView; }
    CWnd* GetScriptView() const { return m_pScriptView; }

    // Deletes every row.
    void ClearList();
    // A compile of the editor starts: the list is emptied and records are
    // taken until EndCompile. pszCompiledText is the text given to the
    // compiler (its byte positions are the records'); null reads the view's
    // text when the first error arrives.
    void BeginCompile(LPCSTR pszCompiledText = nullptr);
    // The compile ended with nErrors errors: none adds the success row
    // (unless the editor's own success message already did). Later records
    // are no longer this compile's.
    void EndCompile(int nErrors);
    BOOL IsCompiling() const { return m_bCompiling; }

    // Message WM_COMPILE_ERROR (0x465): a record, or none for the success
    // row; only inside a compile of the editor. Answers 0.
    LRESULT OnCompileError(const CExprError* pError);

    CListCtrl& GetList() { return m_list; }
    int GetRowCount() const;
    CString GetRowText(int nRow) const;
    int GetRowImage(int nRow) const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDestroy() override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void CreatePane(HWND hParent);
    void InsertRow(LPCSTR text, int nImage);
    void SelectInScript(int nStart, int nEnd);

    CCompileErrorList m_list;
    CWnd* m_pScriptView;
    CImageList m_images;
    bool m_bCompiling = false;
    bool m_bHaveText = false;
    CString m_strCompiledText;
};
