// The block analysis (template 7008, "板块分析 "): one tab per block class of
// the host, one row per block with its stock count and a statistic per user
// column, aggregated from the stock values the host computes
// (screening/BlockAnalysisCore.h). A modeless singleton of the launcher;
// it clears the launcher's slot and deletes itself once its window is gone.
//
// Requests to the host: 22 at opening (lParam the window), 10 for a class's
// blocks, 11 to compute a class, 13 and 14 for the aggregation's progress,
// 12 when it closes (twice: while and after its window goes). The host
// answers with "Compile Data" 0 (the class array), 1 (a class computed), 2
// (a class's blocks), 3 (ended without results); the list header sends 10
// (the clicked column).
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/win/ListCtrl.h"
#include "screening/BlockAnalysisCore.h"
#include "shell/win/KivBaseDialog.h"
#include "shell/win/KivTabCtrl.h"
#include "shell/win/ReportListCtrl.h"

class CDlgBlockAnalysis : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgBlockAnalysis)
public:
    // Makes the window at once, hidden; *ppOwnerSlot holds the dialog until
    // it goes. dwLauncherValue is kept for the launcher.
    CDlgBlockAnalysis(CWnd* pParent, CKivBaseDialog** ppOwnerSlot, DWORD_PTR dwLauncherValue = 0);
    ~CDlgBlockAnalysis() override;

    const std::vector<BlockColumn>& Columns() const noexcept { return m_columns; }
    int CurrentClass() const;

    void FillHeader();
    void FillRows(int nClass);
    void EnableControls(BOOL bEnable);
    void PublishFormulaNames();

    void OnStart();
    void OnAddColumn();
    void OnEditColumn();
    void OnDeleteColumn();
    void OnSaveResult();
    // The current class's export; false when the file could not be written.
    bool ExportTo(const CString& path);

protected:
    BOOL OnInitDialog() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDestroy() override;
    void OnDialogDestroyed() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void Layout();
    void SetClasses(CPtrArray* pClasses);
    void FreeTables();
    void ClearPublishedNames();
    void OnClassComputed(int nClass);
    void OnClassBlocks(int nClass);
    void OnTabChanged();
    void OnColumnClick(int nColumn);
    void OnListDblClk(int nRow, int nColumn);
    void AfterColumnChange();
    void CloseCharts();
    BlockClassRecord* ClassAt(int nClass) const;
    bool ValidClass(int nClass) const;
    LRESULT Request(int nCode, LPARAM lParam);

    CKivTabCtrl m_tabs;
    CReportListCtrl m_list;  // its header opens the column menu
    std::vector<BlockColumn> m_columns;
    CPtrArray* m_pClasses;  // the host's, not owned
    std::vector<std::unique_ptr<BlockResultTable>> m_tables;
    CString m_columnFile;
    int m_nCurrentColumn;
    DWORD_PTR m_dwLauncherValue;
    CWnd* m_pParent;
    CStringArray m_formulaNames;
    std::vector<int> m_requested;
    std::vector<std::unique_ptr<CBlockCodeIndex>> m_indexes;
    std::vector<HWND> m_charts;
    bool m_bSorting;
};

// The one block analysis, made hidden under the parent (null when its
// window could not be made).
CDlgBlockAnalysis* MakeBlockAnalysis(CWnd* pParent, CKivBaseDialog** ppOwnerSlot);
