// The formula manager: the module's main window and the hub of its dialogs.
// Four tabs, one formula tree page per formula type, the buttons of the
// formula work, the handshake with the host and the launcher of the
// dialogs that the host's requests open.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "framework/core/Arrays.h"
#include "framework/core/Maps.h"
#include "formula/ExprNameMap.h"
#include "framework/win/ImageList.h"
#include "manager/FormulaImport.h"
#include "manager/FormulaManagerCore.h"
#include "manager/win/FormulaTree.h"
#include "shell/base/HostLink.h"
#include "shell/win/KivBaseDialog.h"
#include "shell/win/KivTabCtrl.h"

class CDlgFormulaEdit;
class CExpValue;
class CExpression;
class CWndKeyboard;
class CValue;

// Dialog template and control ids of the manager.
enum : UINT {
    IDD_FORMULA_MAN = 139,
    IDC_FM_TAB = 1080,
    IDC_FM_NEW = 1069,
    IDC_FM_MODIFY = 1073,
    IDC_FM_DELETE = 1016,
    IDC_FM_NOTES = 1077,
    IDC_FM_PARAMS = 1093,
    IDC_FM_EXPORT = 1084,
    IDC_FM_IMPORT = 1083,
    IDC_FM_TEMP_IMPORT = 1085,
    IDC_FM_FIND = 7003,
    IDC_FM_FIRST_PAGE = 1001,
    IDB_FM_TAB_IMAGES = 264,
    IDB_FM_STATE_IMAGES = 311,
    IDB_FM_TREE_IMAGES = 28601,
};

constexpr int kFormulaTabCount = 4;
// Caption and formula type of each tab, in tab order.
struct FormulaTabInfo {
    const char* caption;
    BYTE type;
};
extern const FormulaTabInfo kFormulaTabs[kFormulaTabCount];
// The tab of a formula type (1 -> 0, 4 -> 1, 2 -> 2, 8 -> 3), -1 for others.
int TabOfFormulaType(int nType) noexcept;

class CDlgFormulaMan : public CKivBaseDialog, public CFormulaManagerBase {
    DECLARE_DYNAMIC(CDlgFormulaMan)
public:
    // ppOwnerSlot: the module global that holds the manager.
    CDlgFormulaMan(CWnd* pParent, CDlgFormulaMan** ppOwnerSlot);
    ~CDlgFormulaMan() override;

    CKivTabCtrl m_tab;
    CPtrArray m_pages;  // CFormulaTree* per tab, in tab order
    WORD m_flags;
    CMapPtrToPtr m_embeddedTrees;  // CFormulaTree* -> EmbeddedTreeInfo*

    // The page of a tab (-1: the current one) or null.
    CFormulaTree* GetPage(int nTab = -1) const;
    // The first page whose tree type is the byte; the page of a formula's
    // type; the first page of that name (case-insensitive).
    CFormulaTree* GetPageByType(BYTE type) const;
    CFormulaTree* GetPageByFormula(const CExpression* pFormula) const;
    CFormulaTree* GetPageByName(LPCSTR name) const;
    int GetPageCount() const override { return static_cast<int>(m_pages.GetSize()); }
    CFormulaTreeCore* GetPageAt(int nIndex) const override;
    // The target tree copies every page's items (0x10000: the first page
    // with 0x20000 so that the target is emptied first).
    void ForEachPage(CFormulaTreeCore* pTarget, DWORD mask) const;
    // The tree image list and the state images for a tree, the manager as
    // its owner.
    void AttachTreeImages(CFormulaTree* pTree);
    int GetCurrentTab() const;
    void ShowPage(CWnd* pPage, BOOL bShow);
    void RecalcLayout();
    void UpdateButtons(BOOL bEnable, const OpenExpressRequest* pRequest = nullptr);
    void EnableFormulaButtons(BOOL bEnable);
    int NotifyPagesClose();
    // Ctrl+Left / Ctrl+Right: previous / next tab, wrapping; 0 when Ctrl is up.
    int SwitchTab(UINT nKey) override;
    void ShowUsageText(LPCSTR lpszText, LPCSTR lpszTitle) override;
    void SelectTab(int nTab);

    CExpression* ShowExpression(LPCSTR lpszName);

    // The usage and the parameter dialog, made on first use with the
    // manager as parent (ManagerDialogs.h); null while the module has none.
    CKivBaseDialog* GetUsageDialog();
    CKivBaseDialog* GetParamDialog();
    // The keyboard wizard, made when missing (with a host window only).
    CWndKeyboard* GetKeyboardWizard();
    // The formula of the current page's selected item, or null.
    CExpression* GetSelectedFormula() const;

    // The sub-commands of KivOpenExpress.
    int EditUsage(int nSub, OpenExpressRequest* pRequest);
    int EditParams(int nSub, OpenExpressRequest* pRequest);
    INT_PTR CreateEmbeddedTree(OpenExpressRequest* pRequest);
    void RefreshEmbeddedTrees(DWORD nMask) override;
    void CreateKeyboardWizard();
    int SetKeyboardList(int nSub, OpenExpressRequest* pRequest);
    INT_PTR ShowKeyboardWizard(int nShow, OpenExpressRequest* pRequest);
    INT_PTR NewFormula(int nType, int nEditorMode);

    // The formula editor (DlgFormulaManEditor.cpp): made once with the
    // manager as parent; each call sets its mode word to 1.
    CDlgFormulaEdit* GetEditorDialog();
    // The editor's group combo from the formula's page (the current page
    // without a formula), then the editor is shown.
    void FillEditorGroups(CDlgFormulaEdit* pEditor, CExpression* pFormula);
    // A formula the editor stored for the first time, and where a save
    // files it (the combo's item data, else the group's text).
    void AddEditedFormula(CValue* pValue);
    void MoveEditedFormula(CExpression* pFormula, const CString& group, DWORD_PTR groupItem);
    // Stops, releases and deletes the editor.
    void ReleaseEditor();
    INT_PTR OpenDialogByCommand(OpenExpressRequest* pRequest);

    // --- import and export (DlgFormulaManImport.cpp) ---
    // The whole file; an empty path is asked for first. False without a
    // file, or for an empty or unreadable one.
    bool ReadFormulaFile(std::vector<BYTE>& rBuffer, CString& rPath);
    // 2 an archive, 0 not recognised, 1 handled (no buffer, or a foreign
    // file imported through the dialog).
    int ParseFormulaFile(const std::vector<BYTE>* pBuffer);
    static int CutForeignRecord(const BYTE* pRecord, size_t nSpan, size_t nFileLength, LegacyRecordList& list);
    static CExpValue* ImportLegacyRecord(CExprNameMap* pMap, WORD flags, const LegacyFormulaRecord& record,
                                         CFormulaTreeCore* pTree);
    void OnExport();
    void OnImport();
    void OnTempImport();
    // Request 0x910: every formula of the archive at the path.
    INT_PTR ImportFile(const CString& path);

    // Makes the window from template 139 under hParent: a popup overlapped
    // window (bPopup) or a child, the style given when the window is made.
    BOOL CreatePopupOrChild(HWND hParent, bool bPopup);

    // The handshake: a non-null window becomes the host window.
    CExprNameMap* AttachHost(HWND hWnd);
    // "Compile Data" 38 with the manager to the host window.
    virtual LRESULT NotifyHost();
    // "Compile Drag Data": 0x1002 selects the formula, 0x100A refreshes it.
    virtual LRESULT OnDragData(WPARAM nKind, LPARAM lParam);

    // Calls of the manager that may run nested loops count here, so that a
    // close that arrives meanwhile deletes the object only after the last.
    class CCallGuard {
    public:
        explicit CCallGuard(CDlgFormulaMan* p) noexcept;
        ~CCallGuard();
        CCallGuard(const CCallGuard&) = delete;
        CCallGuard& operator=(const CCallGuard&) = delete;

    private:
        CDlgFormulaMan* m_p;
    };
    // Destroys the window; the object goes now or when the last guarded call
    // has returned.
    void CloseAndRelease();

    void ReleaseData() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The tab, state and tree image lists (made once in the module's life).
    static CImageList* TabImages();
    static CImageList* StateImages();
    static HIMAGELIST TreeImages();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void PostNcDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void OnTabSelChange();
    void OnNew();
    void OnModify();
    void OnNotes();
    void OnParams();
    void HideAuxDialogs();
    LRESULT OnFormulaChosen(WPARAM wParam, LPARAM lParam);
    bool CreatePages();

    int m_nCallDepth;
    bool m_bDeletePending;
    CWndKeyboard* m_pKeyboard;
};

// The formula manager or null.
CDlgFormulaMan* GetFormulaManDialog() noexcept;
// The global slot that holds it (the module's owner slot).
CDlgFormulaMan** FormulaManSlot() noexcept;
// The mode of the last KivOpenCompile (0, 1 or 2).
int GetOpenMode() noexcept;
void SetOpenMode(int nMode) noexcept;

// Activates the manager when it exists, is not the caller and is visible,
// else the host window.
void ActivateManagerOrHost(CWnd* pCaller);

// The formula tree page of a tab, made as a child of pParent (the tab
// control) and filled from its group file and the expression map; null when
// the window cannot be made.
CFormulaTree* CreateFormulaPage(CDlgFormulaMan* pManager, CWnd* pParent, int nTab);
