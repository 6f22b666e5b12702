// The formula editor: one formula's name, description, password, group,
// chart placement, parameters and script; compiling stores the formula in
// the shared expression map, saving also files it into its group and keeps
// its earlier text in "FomulaDefault.cfg". A modeless singleton of the
// formula manager: created once, hidden on close, reused.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/core/CString.h"
#include "framework/win/Controls.h"
#include "manager/FormulaEditCore.h"
#include "shell/win/KivBaseDialog.h"
#include "shell/win/KivEdit.h"
#include "shell/win/KivTabCtrl.h"

class CDlgFormulaMan;
class CExpression;
class CFormulaTree;
class CGridCtrl;
class CScriptEditViewFormula;


// Template, menu, accelerator and control ids of the editor.
enum : UINT {
    IDD_FORMULA_EDIT = 314,
    IDR_FORMULA_EDIT_MENU = 7125,
    IDR_MAINFRAME = 128,
    IDC_FE_NAME = 1074,
    IDC_FE_PASSWORD_CHECK = 1087,
    IDC_FE_PASSWORD = 1003,
    IDC_FE_DESCRIPTION = 1075,
    IDC_FE_GROUP = 7019,
    IDC_FE_MAIN_CHART = 1095,
    IDC_FE_OWN_CHART = 1096,
    IDC_FE_COMPILE = 1006,
    IDC_FE_SAVE = 7056,
    IDC_FE_GRID_FRAME = 7021,
    IDC_FE_SCRIPT_FRAME = 7022,
    IDC_FE_STATUS = 1090,
    IDC_FE_RESULT_TAB = 7091,
    IDC_FE_GRID = 1025,
    IDC_FE_SCRIPT = 1026,
    IDC_FE_USAGE = 1077,
    IDC_FE_WIZARD = 1637,
    IDC_FE_RESTORE = 7055,
    IDC_FE_INSERT_FUNCTION = 7000,
    IDC_FE_INSERT_FORMULA = 7001,
    IDC_FE_PERIODS = 1021,
    ID_FE_COMPILE = 10000,
    ID_FE_SAVE_EXIT = 10001,
    ID_FE_INSERT_FUNCTION = 10024,
    ID_FE_INSERT_FORMULA = 10025,
    ID_FE_FUNCTION_MANAGER = 10026,
    ID_FE_USAGE = 10050,
    ID_FE_WIZARD = 10051,
    ID_FE_RESTORE = 10052,
    ID_FE_FINANCE_OUTPUT = 10070,
    ID_FE_PROTECTED = 10071,
};

// m_editMode bits.
enum : uint16_t {
    kEditHandedOut = 1,
    kEditExisting = 2,
    kEditNew = 4,
    kEditAnnounce = 8,
};

// The status strip: a read-only edit whose text is red.
class CFormulaStatusEdit : public CKivEdit {
    DECLARE_DYNAMIC(CFormulaStatusEdit)
protected:
    HBRUSH OnReflectedCtlColor(CDC* pDC, UINT nCtlColor) override;
};

class CDlgFormulaEdit : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgFormulaEdit)
public:
    // Loads the accelerator table and creates the window (modeless,
    // template 314) with the manager as parent.
    explicit CDlgFormulaEdit(CDlgFormulaMan* pManager);
    ~CDlgFormulaEdit() override;

    int m_placement;
    CFormulaStatusEdit m_status;
    DWORD m_flagCopy;
    CScriptEditViewFormula* m_pView;
    CGridCtrl* m_pGrid;
    CDlgFormulaMan* m_pManager;
    CString m_confirmedPassword;
    uint16_t m_editMode;
    CFormulaTree* m_pInsertTree;
    int m_nType;
    CString m_openedName;
    int m_savedFlag;
    CString m_defaultKey;
    CString m_defaultText;
    CComboBox m_group;
    CKivTabCtrl m_resultTab;

    // Message 0x468: TRUE when the formula was loaded.
    BOOL LoadFormula(CExpression* pFormula);
    void PrepareNewFormula();
    // Caption "<type name>-<name>"; empty for an unknown type.
    void SetTitle(int nType, const CString& name);
    // 1 hides the status strip and shows the compile-error pane; 0 only
    // moves the hidden tab; -1 is the current selection.
    void SelectResultTab(int nIndex);
    void ShowEditor(int nCmd);
    // Reads or writes the formula's entry of "FomulaDefault.cfg".
    void DefaultTextEntry(bool bWrite);

    // The script's text with CR LF breaks.
    CString GetScriptText() const;
    // The password field as a save sees it.
    PasswordFieldState GetPasswordField() const;

    // The period dialog of the script view and what a save stores.
    CWnd* CreatePeriodDialog(CWnd* pView);
    void ShowPeriodDialog(CWnd* pDialog);
    void GetPeriodsToStore(int16_t& rDisabled, int16_t& rDefault) const;

    void RecalcLayout();
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void ReleaseData() override;

    // The popup tree of functions (made once, mode 4), shown over the right
    // half of a screen rectangle; nWhat 3 lists the functions by category.
    CFormulaTree* GetInsertTree();
    void ShowInsertTree(const RECT& rcScreen, int nCmd, int nWhat);
    void FillFunctionCategory(LPCSTR lpszName, int nIndex, CFormulaTree* pTree);
    void OnInsertFunction();
    // The popup tree of every page's formulas; a chosen one's body goes into
    // the script.
    void OnInsertFormula();
    // "函数管理": the function picker, made on the first request and shown
    // (DlgFormulaEditPicker.cpp); it is shown and hidden with the editor.
    void OnFunctionManager();
    void ShowFunctionPicker(int nCmd);

    void OnCompile();
    void OnSave();
    void OnRestoreDefault();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnGetMinMaxInfo(MINMAXINFO* lpMMI) override;
    void OnInitMenuPopup(HMENU hPopupMenu, UINT nIndex, BOOL bSysMenu) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void PostNcDestroy() override;

private:
    friend class CCompileEditView;
    // Message 0x467 from the insert tree: kind 4 a function's text.
    LRESULT OnInsertChoice(int nKind, LPARAM lParam);

    // The parameter grid, the compile-error pane, the usage and wizard
    // panes and the period dialog (DlgFormulaEditPanes.cpp).
    void CreateHelperPanes();
    void DestroyHelperPanes();
    void LoadHelperPanes(CExpression* pFormula);
    void ShowHelperPanes(int nCmd);
    void ShowUsagePane();
    void ShowWizardPane();
    void StoreHelperTexts(CExpression* pFormula);
    void ApplyGridParams(CExpression* pFormula);
    void LayoutErrorPane(const RECT& rcBand);
    void ClearErrorPane();
    // The compile-error pane takes the records of this compile only.
    void BeginErrorPane(const CString& text);
    void EndErrorPane(int nErrors);
    void ShowErrorPane();
    bool ErrorPaneShown() const;
    void ResetPeriodDialog();
    void ReadPeriodDialog(int16_t& rDisabled, int16_t& rDefault) const;
    // Tells the trees that the shared expression map changed.
    static void NoteSharedMapChanged();

    void OnPasswordCheck();
    void OnPasswordKillFocus();
    // Asks for the typed password a second time; TRUE when it was confirmed
    // (or needs no confirmation).
    BOOL ConfirmTypedPassword();
    void SetPlacement(int nPlacement);
    void ShowMessage(LPCSTR lpszText);

    // The password, periods and the period dialog's use of the formula
    // being edited.
    CString m_keptPassword;
    int16_t m_keptDisabledPeriods;
    int16_t m_keptDefaultPeriod;
    bool m_bPeriodsFromDialog;
    bool m_bConfirming;
    // Translated with the script view as the target (F7, Ctrl+Space).
    HACCEL m_hEditorAccel;
};

// Shows a module message box with the editor's caption "提示" and the
// information icon.
int FormulaEditMessage(CWnd* pOwner, LPCSTR lpszText);
