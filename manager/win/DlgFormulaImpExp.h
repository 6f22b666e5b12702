// The import and export dialog: a check-box tree of formulas with the
// chosen formula's texts. Export: the manager's pages, the checked formulas
// written to a file in the group-file form. Import: a file's formulas in a
// preview with its own map, the checked ones (or all, for request 0x910)
// handed to the manager after the same-name choice.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "manager/FormulaImport.h"
#include "manager/win/FormulaTree.h"
#include "shell/win/KivBaseDialog.h"

class CDlgFormulaMan;
class CExprNameMap;

enum : UINT {
    IDD_FORMULA_IMPEXP = 307,
    IDC_IMPEXP_TREE = 1557,
    IDC_IMPEXP_DESCRIPTION = 1089,
    IDC_IMPEXP_NOTES = 1004,
    IDC_IMPEXP_SOURCE = 1053,
    IDC_IMPEXP_SYSTEM = 1452,
    IDC_IMPEXP_HINT = 1566,
};

// The file dialog of import (bOpen) and export: the three formula file
// patterns and all files; IDOK with the chosen path written to rPath.
int ChooseFormulaFile(BOOL bOpen, CString& rPath);

class CDlgFormulaImpExp : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgFormulaImpExp)
public:
    enum : int { kModeExport = 0, kModeImport = 1 };

    CDlgFormulaImpExp(CWnd* pParent, CKivBaseDialog** ppOwnerSlot = nullptr);
    ~CDlgFormulaImpExp() override;

    CFormulaTree m_tree;
    CString m_hint;
    CDlgFormulaMan* m_pManager = nullptr;
    // Cut records of a foreign file (owned; freed once the preview has them).
    LegacyRecordList* m_pLegacy = nullptr;
    WORD m_flags = 0;
    CExprNameMap* m_pImportMap = nullptr;
    CString m_path;
    int m_mode = kModeImport;
    // The window deletes its object when it is gone (request 0x910).
    bool m_bDeleteSelf = false;
    bool m_bFailed = false;  // the preview did not fill

    // Request 0x910: every formula of the file to the manager after the
    // same-name choice, then the window goes.
    void ImportAll();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void PostNcDestroy() override;

private:
    void FillPreview();
    LRESULT OnItemPicked(WPARAM wParam, LPARAM lParam);
    void OnShowSystemFormula();
    void ShowTexts(const CExpression* pFormula);
    void SetHint(LPCSTR text);
    // The host's formula with the key of the selected preview formula.
    CExpression* SelectedSystemFormula() const;
    // Asks for the same-name choice when a listed formula clashes (flags 8
    // or 24): false when the import is given up.
    bool ResolveClash(DWORD nListFlags);
    void Commit();
    void ReleaseImportMap();
};
