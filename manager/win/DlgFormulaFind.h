// The formula find dialog: searches the formulas of the shared expression
// map for a keyword in the chosen texts on a worker thread and lists the
// hits; activating a hit hands the formula to the window that opened the
// dialog ("Compile Drag Data" 0x1002). Each opening makes a new modeless
// dialog that deletes itself when its window is gone.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/core/CString.h"
#include "framework/win/CommonControls.h"
#include "framework/win/Controls.h"
#include "framework/win/ListCtrl.h"
#include "shell/win/KivBaseDialog.h"

struct FormulaFindHit;
struct FormulaFindSearch;

// Template and control ids of the dialog.
enum : UINT {
    IDD_FORMULA_FIND = 7073,
    IDR_FORMULA_FIND_AVI = 7075,
    IDC_FF_ANIMATE = 7061,
    IDC_FF_KEYWORD = 7057,
    IDC_FF_LIST = 7062,
    IDC_FF_DESCRIPTION = 1453,
    IDC_FF_WIZARD = 1455,
    IDC_FF_NAME = 7066,
    IDC_FF_SOURCE = 1456,
    IDC_FF_NOTES = 1454,
    IDC_FF_ALL = 1457,
    IDC_FF_SEARCH = 7055,
    IDC_FF_STOP = 7059,
    IDC_FF_STATUS = 7065,
};

class CDlgFormulaFind : public CKivBaseDialog {
    DECLARE_DYNCREATE(CDlgFormulaFind)
public:
    // No window (dynamic creation).
    CDlgFormulaFind();
    // Makes the window from template 7073 under the parent (the host window
    // when none) and shows it; see GetSafeHwnd for a failure.
    CDlgFormulaFind(int nTypeMask, HWND hParent);
    ~CDlgFormulaFind() override;

    CAnimateCtrl m_animate;
    CComboBox m_keyword;
    CListCtrl m_list;
    int m_checkDescription = 0;
    int m_checkWizard = 0;
    int m_checkName = 0;
    int m_checkSource = 0;
    int m_checkNotes = 0;
    int m_checkAll = 0;
    // Its low bits filter formula types (0xFFFF: every type).
    int m_typeMask = 0xFFFF;
    HWND m_hParent = nullptr;  // receives the hand-overs
    WORD m_scope = 0;

    void OnSearch();
    // The run flag becomes 0: the worker ends before the next formula.
    void OnStop();
    // The check boxes as scope bits (also into the six check values).
    WORD GetScope();
    bool IsSearching() const;
    // Stops a running search and waits for its worker, answering the
    // messages it sends meanwhile.
    void StopAndWait();
    // The formula key of a row.
    CString GetRowKey(int nRow) const;
    // Enter in the keyword box searches.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Messages of the worker (sent to the dialog).
    enum : UINT {
        kMsgVisit = WM_USER + 0x301,  // lParam: const CString* key
        kMsgHit = WM_USER + 0x302,    // lParam: const FormulaFindHit*
        kMsgEnd = WM_USER + 0x303,    // wParam: the rows found
    };

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;
    void PostNcDestroy() override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    LRESULT OnItemActivate(int nItem);
    void AddRow(const FormulaFindHit& hit);
    void EndOfSearch(int nFound);
    void SetStatus(LPCSTR text);
    void MoveBesideParent();

    std::shared_ptr<FormulaFindSearch> m_search;  // the running or last search
    std::vector<CString> m_rowKeys;               // row i's formula key is m_rowKeys[item data]
    bool m_bAttached = false;
};

// OpenFormulaFindDialog and StopAllFormulaSearches: ManagerDialogs.h.
