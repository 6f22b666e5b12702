// The linkage analysis "联动分析" (template 7010, modeless, resizable): one
// row per company with shares in several markets, the columns chosen from
// the host's dictionary through the header's menu and kept in the column
// file; a double click hands the row's shares to the host. A new dialog for
// every request; it deletes itself once its window is gone.
#pragma once

#include <windows.h>

#include "screening/LinkageData.h"
#include "shell/win/KivBaseDialog.h"
#include "shell/win/ReportListCtrl.h"

class CDlgUniteAnalysis : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgUniteAnalysis)
public:
    // Makes the window (hidden); the caller shows it.
    explicit CDlgUniteAnalysis(CWnd* pParent);
    ~CDlgUniteAnalysis() override;

    const CLinkageTable& Table() const noexcept { return m_table; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnSize(UINT nType, int cx, int cy) override;

private:
    void RebuildList();
    void OnColumnCommand(int nId);
    void OnDoubleClick(int nItem, int nSubItem);
    static int CALLBACK CompareItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

    CLinkageTable m_table;
    CReportListCtrl m_list;  // its header is a link header with the linkage fields
    CString m_stockPath;
    CString m_columnPath;
    CKivBaseDialog* m_pSelf = nullptr;  // the owner slot: the object goes with its window
};

// A new linkage dialog for the request 0xC00 (null when its window could
// not be made).
CKivBaseDialog* MakeLinkageDialog(CWnd* pParent);
