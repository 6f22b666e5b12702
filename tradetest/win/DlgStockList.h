// The test stock list "测试股票" (template 7125): a fixed stock heading the
// list that cannot be removed, and further stocks added through the host's
// stock search and removed again. The dialog edits a copy; the caller reads
// it back after IDOK. The records are the host's and never owned.
#pragma once

#include <windows.h>

#include "framework/core/Arrays.h"
#include "shell/win/KivBaseDialog.h"
#include "shell/win/KivListCtrlBase.h"
#include "tradetest/ExchOptimize.h"

class CDlgStockList : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgStockList)
public:
    explicit CDlgStockList(CWnd* pParent);

    void SetStocks(void* pFixedStock, const CPtrArray& stocks);
    // The rows below the fixed stock, in order.
    void GetStocks(CPtrArray& out) const;
    // A stock the host found: appended as the last row, or refused with
    // "重复加入" when its code is listed.
    void AddStock(void* pStock);

    CExchStockList m_rows;
    CKivListCtrlBase m_list;

protected:
    BOOL OnInitDialog() override;
    // "加入" (Escape too): the host's stock search.
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

private:
    void FillRows();
    void OnDelete();
    // The host sees the key with this dialog as the owner, so that a stock
    // chosen in its search comes back here.
    LRESULT OfferKey(const MSG& msg);
};
