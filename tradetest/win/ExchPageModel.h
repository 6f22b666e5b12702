// The fourth page of the test sheet, "市场模型设置" (template 137): each stock
// on its own or the whole market with one capital, the whole market's
// limits, the capital, the fee rate, and the stocks to test. Stocks come
// from the host's stock search: 加入股票 (and keys typed on the page) go to
// the search with the sheet as owner, and the chosen stock comes back as
// "Compile Drag Data" through the sheet.
#pragma once

#include "framework/core/Arrays.h"
#include "framework/win/ListCtrl.h"
#include "shell/win/KivEdit.h"
#include "tradetest/ExchSettings.h"
#include "tradetest/win/ExchPage.h"

class CStockInfo;

class CExchPageModel : public CExchPage {
    DECLARE_DYNAMIC(CExchPageModel)
public:
    enum : int {
        kIdMaxHeld = 1847,
        kIdMaxBuy = 1846,
        kIdSingleStock = 1842,
        kIdWholeMarket = 1843,
        kIdBuyAll = 1166,
        kIdBuyLimited = 1845,
        kIdFeeRate = 1164,
        kIdCapital = 1163,
        kIdCapitalLabel = 1372,
        kIdList = 1335,
        kIdAdd = 1014,
        kIdRemove = 1016,
    };

    explicit CExchPageModel(CWnd* pSheet);
    ~CExchPageModel() override;

    int SetBlock(CExchSettingBlock* pBlock) override;
    BOOL SaveToBlock() override;
    void Refresh() override { FillControls(); }
    BOOL OnKillActive(int nDirection) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void FillControls();
    void FillList();
    // SW_SHOW or SW_HIDE for the whole market's controls (a show in the
    // single-stock model hides them).
    void ShowModelControls(int nShowCommand);
    // 1 appended; 0 a stock of that code is listed already (a box says so).
    int AddStock(CStockInfo* pStock);
    void RemoveStock(int nRow);
    void UpdateDeleteButton(BOOL bEnable);

    CKivEdit m_maxHeld;     // 1847
    CKivEdit m_maxBuy;      // 1846
    CPtrArray m_stocks;     // the host's stock records, not owned
    CPtrArray m_groups;     // ExchTestGroup*, owned; stays empty
    CListCtrl m_list;       // 1335
    int m_nClickedRow = -1;
    int m_nModel = 0;       // radio indexes: 0 single stock, 1 whole market
    int m_nBuying = 0;      // 0 buy all, 1 at most m_maxBuyPerBar at once
    CExchTestRange m_block;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void ReadRadios();
    void WriteRadios();
    void SelectRow(int nRow);
    CWnd* Sheet();
};
