// The sixth page of the test sheet "参数优化", added after a run with
// optimised parameters: one row per parameter combination with its figures
// (the row's item data is the result's id), sorted by a clicked column with
// the greatest first; a double click or Execute ("详情") shows the row's
// result in the result dialog, and 重新优化 runs again over changed ranges.
#pragma once

#include <windows.h>

#include "framework/win/ListCtrl.h"
#include "tradetest/win/ExchPage.h"

class CExchPageOptimize : public CExchOptimizePage {
    DECLARE_DYNAMIC(CExchPageOptimize)
public:
    explicit CExchPageOptimize(CWnd* pSheet);

    BOOL SetupList() override;
    // Empties the list, then a row per result (none while a run goes on).
    void FillList() override;
    // The selected row's result in the result dialog; nothing without a
    // selected row or while the page is hidden.
    void ShowDetails() override;
    // 重新优化: a new run only after the range dialog's OK with at least
    // one parameter flagged.
    void OnReoptimize();
    // The rows by column (0 id, 1 net profit rate, 2 annual return, 3 win
    // rate, 4 trades, 5 signal success rate), the greatest first.
    void SortByColumn(int nColumn);

    CListCtrl& GetList() { return m_list; }

    void OnSetActive() override;
    BOOL OnKillActive(int nDirection) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    CExchCalcMain* Engine();  // ExchEngineOfPage

    CListCtrl m_list;
};
