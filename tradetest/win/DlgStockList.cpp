/*
 * Edits a test's stock rows in m_rows and mirrors them in the list control, one line per row in
 * the same order. Stocks arrive by way of the host: a key press is offered to it, and a chosen
 * stock comes back as a registered message, is looked up by its code and appended. Adding and
 * deleting change m_rows first and the control only on success, which keeps the row numbers equal.
 * SetStocks belongs before the window is initialised, because it redraws nothing itself.
 */
#include "tradetest/win/DlgStockList.h"

#include <commctrl.h>

#include <cstring>

#include "formula/SystemSeam.h"
#include "framework/win/MessageBox.h"
#include "shell/base/HostLink.h"
#include "tradetest/win/ExchSelectResource.h"

IMPLEMENT_DYNAMIC(CDlgStockList, CKivBaseDialog)

CDlgStockList::CDlgStockList(CWnd* pParent) : CKivBaseDialog(IDD_EXCH_STOCK_LIST, pParent) {}

void CDlgStockList::SetStocks(void* pFixedStock, const CPtrArray& stocks) { m_rows.Set(pFixedStock, stocks); }

void CDlgStockList::GetStocks(CPtrArray& out) const { m_rows.Get(out); }

BOOL CDlgStockList::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_SL_LIST, this);
    m_list.SetListType(2);
    FillRows();
    return TRUE;
}

void CDlgStockList::FillRows()
{
    if (!m_list.m_hWnd)
        return;
    m_list.DeleteAllItems();
    // No item data: a double click hands the parent the data, and a row
    // must never pass for a hand-over record.
    for (int row = 0; row < m_rows.GetRowCount(); ++row)
        m_list.InsertItem(row, ExchStockName(m_rows.GetRowStock(row)));
}

void CDlgStockList::AddStock(void* pStock)
{
    switch (m_rows.Add(pStock)) {
    case CExchStockList::kAdded:
        // Without a window the row is kept in m_rows alone, and FillRows shows it when the dialog
        // is initialised.
        if (m_list.m_hWnd)
            m_list.InsertItem(m_list.GetItemCount(), ExchStockName(pStock));
        break;
    case CExchStockList::kDuplicate:
        AfxModuleMessageBox(GetSafeHwnd(), "重复加入", "提示", MB_OK);
        break;
    case CExchStockList::kNoStock:
        break;
    }
}

LRESULT CDlgStockList::OfferKey(const MSG& msg)
{
    // The record lives on this stack frame and points at the caller's message, so it is good only
    // for the duration of the call.
    KeyHandOver handOver = {&msg, this};
    return SendCompileDataToHost(CDC_KEY_TO_HOST, reinterpret_cast<LPARAM>(&handOver));
}

void CDlgStockList::OnCancel()
{
    // The base is not called, so Escape leaves the dialog open; IDC_SL_CANCEL is the command that
    // ends it. The zeroed message offers character 0, a key press without a letter.
    try {
        MSG msg = {};
        msg.hwnd = GetSafeHwnd();
        msg.message = WM_CHAR;
        OfferKey(msg);
    } catch (...) {
    }
}

void CDlgStockList::OnDelete()
{
    // The mark can be -1. m_rows judges the number, and the control loses its line only after
    // kRemoved.
    const int row = m_list.GetSelectionMark();
    switch (m_rows.RemoveRow(row)) {
    case CExchStockList::kRemoved:
        m_list.DeleteItem(row);
        break;
    case CExchStockList::kFixedRow:
        AfxModuleMessageBox(GetSafeHwnd(), "固定股票，不能删除!", "提示", MB_OK);
        break;
    case CExchStockList::kNoSelection:
        break;
    }
}

BOOL CDlgStockList::OnCommand(WPARAM wParam, LPARAM lParam)
{
    try {
        switch (LOWORD(wParam)) {
        case IDC_SL_DELETE:
            OnDelete();
            return TRUE;
        case IDC_SL_CANCEL:
            EndDialog(IDCANCEL);
            return TRUE;
        default:
            break;
        }
    } catch (...) {
        return TRUE;
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}

BOOL CDlgStockList::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == GetHostMessageId(HostMessage::CompileDragData)) {
        *pResult = -1;
        try {
            auto* pData = reinterpret_cast<DragData*>(lParam);
            if (!pData)
                return TRUE;
            StockCodeRecord key;
            static_assert(sizeof key == sizeof pData->values, "the stock key fills the two values");
            // The two values are the raw bytes of the stock key, so they are copied and not
            // converted.
            std::memcpy(&key, pData->values, sizeof key);
            void* pStock = reinterpret_cast<void*>(SendCompileDataToHost(CDC_FIND_STOCK, reinterpret_cast<LPARAM>(&key)));
            if (!pStock)
                return TRUE;
            AddStock(pStock);
            *pResult = 0;
        } catch (...) {
        }
        return TRUE;
    }
    return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
}

BOOL CDlgStockList::PreTranslateMessage(MSG* pMsg)
{
    // IsChild lets keys typed in the list or on a button count too. A nonzero answer from the host
    // uses up the key.
    if (pMsg && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_CHAR) && m_hWnd &&
        (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) {
        try {
            if (OfferKey(*pMsg) != 0)
                return TRUE;
        } catch (...) {
        }
    }
    return CKivBaseDialog::PreTranslateMessage(pMsg);
}
