// The result lists of the trading tester's dialogs (list-view controls in
// report style) and the image list they show.
#ifdef _WIN32

#include <windows.h>
#include <commctrl.h>

#include "framework/win/ImageList.h"
#include "framework/win/ListCtrl.h"
#include "tradetest/ExchCalcMain.h"
#include "tradetest/ExchResourceIds.h"

namespace {

struct Column {
    const char* text;
    int width;
};

constexpr int kMaxColumns = 300;

BOOL SetupColumns(CListCtrl* pList, CImageList* pImages, const Column* columns, int n, bool flatScrollBars)
{
    if (!pList || !pList->GetSafeHwnd())
        return FALSE;
    for (int i = 0; i < kMaxColumns && pList->DeleteColumn(0); ++i) {
    }
    pList->ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
    DWORD ex = pList->GetExtendedStyle() | LVS_EX_FULLROWSELECT;
    if (flatScrollBars)
        ex |= LVS_EX_FLATSB;
    pList->SetExtendedStyle(ex);
    if (pImages)
        pList->SetImageList(pImages, LVSIL_SMALL);
    for (int i = 0; i < n; ++i)
        if (pList->InsertColumn(i, columns[i].text, i == 0 ? LVCFMT_CENTER : LVCFMT_RIGHT, columns[i].width) < 0)
            return FALSE;
    return TRUE;
}

CString Percent(double v)
{
    CString s;
    s.Format("%.2f%%", v);
    return s;
}

// The five figures after a row's first column.
void SetFigures(CListCtrl* pList, int row, const CExchStatBlock& b)
{
    CString trades;
    trades.Format("%d次", static_cast<int>(b.m_trades));
    pList->SetItemText(row, 1, Percent(b.m_netProfitRate));
    pList->SetItemText(row, 2, Percent(b.m_annualReturn));
    pList->SetItemText(row, 3, Percent(b.m_winRate));
    pList->SetItemText(row, 4, trades);
    pList->SetItemText(row, 5, Percent(b.m_signalSuccessRate));
}

int ImageOf(const CExchStatBlock& b) { return b.m_netProfit >= 0 ? 1 : 0; }

int CALLBACK CompareDates(LPARAM a, LPARAM b, LPARAM)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

CImageList* CreateExchImages()
{
    CImageList* p = new CImageList;
    if (!p->Create(IDB_EXCH_IMAGES, 16, 2, RGB(255, 255, 255))) {
        delete p;
        return nullptr;
    }
    return p;
}

void DestroyExchImages(CImageList* pImages) noexcept { delete pImages; }

int CExchTrade::AddRow(CListCtrl* pList, LPCSTR stockName) const
{
    CString text;
    text.Format("%d", static_cast<int>(m_date));
    const int row = pList->InsertItem(pList->GetItemCount(), text, IsBuy() ? 1 : 0);
    if (row < 0)
        return row;
    pList->SetItemData(row, static_cast<DWORD_PTR>(m_date));
    pList->SetItemText(row, 1, stockName);
    pList->SetItemText(row, 2, GetTypeText());
    text.Format("%.2f", static_cast<double>(m_price));
    pList->SetItemText(row, 3, text);
    text.Format("%d", static_cast<int>(m_volume));
    pList->SetItemText(row, 4, text);
    if (!IsBuy())
        text.Format("%.2f", static_cast<double>(m_profit));
    else
        text.Empty();
    pList->SetItemText(row, 5, text);
    return row;
}

BOOL CExchResultArray::SetupList(CListCtrl* pList, CImageList* pImages)
{
    static const Column columns[] = {{"成交日期", 80}, {"股票代码", 80}, {"交易类型", 70},
                                     {"成交价", 70},   {"成交量", 70},   {"收益(元)", 80}};
    return SetupColumns(pList, pImages, columns, 6, false);
}

void CExchResultArray::FillTradeList(CListCtrl* pList, int stockIndex) const
{
    if (!pList || !pList->GetSafeHwnd())
        return;
    pList->DeleteAllItems();
    const bool all = stockIndex < 0 || stockIndex >= GetCount();
    for (int i = all ? 0 : stockIndex; i < (all ? GetCount() : stockIndex + 1); ++i) {
        const CExchStockResult* s = GetAt(i);
        if (!s)
            continue;
        for (int t = 0; t < s->GetTradeCount(); ++t)
            s->GetTrade(t)->AddRow(pList, s->m_name);
    }
    if (all)
        pList->SortItems(&CompareDates, 0);
    pList->SetSelectionMark(0);
}

BOOL CExchStatistics::SetupList(CListCtrl* pList, CImageList* pImages)
{
    static const Column columns[] = {{"股票代码", 80}, {"利润率", 80}, {"年回报", 80},
                                     {"胜率", 80},     {"交易数", 80}, {"成功率", 80}};
    return SetupColumns(pList, pImages, columns, 6, true);
}

void CExchStatistics::FillList(CListCtrl* pList) const
{
    if (!pList || !pList->GetSafeHwnd())
        return;
    pList->DeleteAllItems();
    auto add = [&](const CExchStatBlock& b) {
        const int row = pList->InsertItem(pList->GetItemCount(), b.IsSummary() ? CString("全市场") : b.m_code.GetCode(),
                                          ImageOf(b));
        if (row >= 0)
            SetFigures(pList, row, b);
    };
    add(m_summary);
    for (int i = 0; i < GetBlockCount(); ++i)
        add(*GetBlock(i));
    pList->SetFocus();
    pList->SetSelectionMark(0);
}

BOOL CExchCalcMain::SetupResultList(CListCtrl* pList, CImageList* pImages)
{
    static const Column columns[] = {{"参数", 100}, {"利润率", 60}, {"年回报", 60},
                                     {"胜率", 60},  {"交易数", 60}, {"成功率", 60}};
    return SetupColumns(pList, pImages ? pImages : m_images, columns, 6, true);
}

int CExchCalcMain::FillResultList(CListCtrl* pList)
{
    if (!pList || !pList->GetSafeHwnd() || !ExchCalcLock.IsState(kCalcIdle))
        return 0;
    for (int i = 0; i < GetResultCount(); ++i) {
        const CExchResult* r = static_cast<const CExchResult*>(m_results[i]);
        if (!r)
            continue;
        const int row = pList->InsertItem(pList->GetItemCount(), r->GetParamText(), ImageOf(r->m_stats.m_summary));
        if (row < 0)
            continue;
        pList->SetItemData(row, static_cast<DWORD_PTR>(r->m_id));
        SetFigures(pList, row, r->m_stats.m_summary);
    }
    return 1;
}

#endif
