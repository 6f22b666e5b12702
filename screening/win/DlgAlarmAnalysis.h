// The alarm analysis (template 374, "预警分析"): the manager's hits as a
// history filtered by condition, stock and days, exported to a text file.
// It only reads the hits.
#pragma once

#include <windows.h>

#include <vector>

#include "framework/win/ListCtrl.h"
#include "screening/AlarmDialogRules.h"
#include "shell/win/KivBaseDialog.h"

class CDlgAlarmAnalysis : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgAlarmAnalysis)
public:
    // The condition text (or null) filters the first list and is chosen in
    // the condition choice when a hit has it.
    CDlgAlarmAnalysis(const CPtrArray* pHits, HWND hParent, LPCSTR lpszConditionText);

    void FillHitList(const CString& conditionFilter, const CString& stockFilter, int32_t nBegin, int32_t nEnd);
    void FillFilterChoices();
    // false: the export was cancelled or the file could not be made.
    bool ExportTo(const CString& path);

    CString m_strConditionFilter;
    CString m_strStockFilter;
    int32_t m_nBegin;
    int32_t m_nEnd;
    std::vector<int> m_rowMap;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void ReadDateRange(int32_t& nBegin, int32_t& nEnd) const;
    void SetDateControls(int32_t nBegin, int32_t nEnd);
    void OnDateCloseUp(bool bEnd);
    void OnExport();

    const CPtrArray* m_pHits;
    CListCtrl m_list;
};
