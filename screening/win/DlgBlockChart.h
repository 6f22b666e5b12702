// The block-analysis chart (template 7009): for one block and one user
// column, the distribution of the column's stock values in 100 bins over
// the block's class (green) and over the block (red), the block's stocks
// listed with their values, and a marker on the bin of the stock that is
// double-clicked, which the host is also asked to show. Modeless; it
// deletes itself once its window is gone. Everything it shows is worked
// out when it opens (screening/BlockChartCore.h), so it reads nothing of
// the host's records afterwards.
#pragma once

#include <windows.h>

#include <vector>

#include "screening/BlockChartCore.h"
#include "shell/win/KivBaseDialog.h"

class CDlgBlockChart : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgBlockChart)
public:
    // Makes the window at once, hidden, owned by pOwner. nColumn is the
    // list column (user columns start at 2).
    CDlgBlockChart(CWnd* pOwner, const BlockClassRecord* pClass, const CBlockCodeIndex* pIndex, int nBlock,
                   int nColumn, int nUserColumns);

    const BlockChartData& Data() const noexcept { return m_data; }
    const BlockChartGeometry& Geometry() const noexcept { return m_geometry; }
    int MarkedBin() const noexcept { return m_nMarkedBin; }

    // A double click on a list entry.
    void OnListDblClk();

protected:
    BOOL OnInitDialog() override;
    void OnPaint() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Setup();
    void DrawChart(HDC hDC);
    void DrawMarker(HDC hDC);
    COLORREF Background();

    const BlockClassRecord* m_pClass;
    const CBlockCodeIndex* m_pIndex;
    COLORREF m_background;
    CString m_title;
    int m_nBlock;
    int m_nValueIndex;
    int m_nUserColumns;
    int m_nMarkedBin;
    BlockChartData m_data;
    std::vector<StockCode> m_keys;  // per entry of m_data.items
    BlockChartGeometry m_geometry;
};
