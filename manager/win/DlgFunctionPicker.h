// The function picker "函数管理" of the formula editor: the built-in
// functions by category, the help text of the function row last selected,
// and the chosen function's call prototype inserted into the editor's
// script at the caret. It edits nothing. A modeless singleton of the
// editor, deleted once its window is gone.
#pragma once

#include <windows.h>

#include "shell/win/KivBaseDialog.h"
#include "shell/win/KivEdit.h"
#include "shell/win/ReportListCtrl.h"

class CDlgFormulaEdit;
class CExprNameMap;
class CValue;

// Template and control ids of the picker.
enum : UINT {
    IDD_FUNCTION_PICKER = 339,
    IDC_FP_HELP = 1023,
    IDC_FP_CATEGORIES = 1308,
    IDC_FP_FUNCTIONS = 1309,
    IDC_FP_NEW = 1069,
    IDC_FP_MODIFY = 1073,
    IDC_FP_INSERT = 1094,
};

class CDlgFunctionPicker : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgFunctionPicker)
public:
    // Creates the hidden window from template 339 with the editor as
    // parent; ppOwnerSlot is cleared when the picker deletes itself.
    CDlgFunctionPicker(CDlgFormulaEdit* pEditor, CExprNameMap* pFuncMap, CExprNameMap* pExprMap,
                       CKivBaseDialog** ppOwnerSlot);
    ~CDlgFunctionPicker() override;

    CKivEdit m_help;
    CReportListCtrl m_categories;
    CReportListCtrl m_functions;

    // Refills the function list with a category's functions (0: all);
    // nothing for a category outside 0-11.
    void FillFunctions(short nCategory);
    // The prototype of a built-in function goes to the editor's script
    // view; anything else inserts nothing. Answers 0.
    LRESULT OnInsertFunction(CValue* pValue);
    // "插入": the function row with the selection mark.
    void OnInsertButton();

    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    LRESULT OnCategoryChanged(const NMLISTVIEW* pNotice);
    LRESULT OnFunctionChanged(const NMLISTVIEW* pNotice);

    CDlgFormulaEdit* m_pEditor;
    CExprNameMap* m_pFuncMap;
    CExprNameMap* m_pExprMap;  // kept, not read
    bool m_bBound;
};

// The editor's picker: made once (hidden) and kept in the editor's slot,
// or null when it could not be made.
CDlgFunctionPicker* GetFunctionPicker(CDlgFormulaEdit* pEditor, bool bCreate);
// Destroys the picker when there is one (it deletes itself).
void DestroyFunctionPicker();
