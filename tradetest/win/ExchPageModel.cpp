/*
 * Edits the list of stocks to test together with the market model, its limits, the capital and the
 * fee rate. The page works on its own list of stock pointers, filled from the engine or with one
 * default stock, and FillList rebuilds the visible rows from it after each change. Adding is a
 * round trip: a key message goes to the host, and a chosen stock comes back as a registered
 * message that ends in AddStock. m_nClickedRow links list clicks to the delete button. SaveToBlock
 * gathers the raw input, and ExchSaveModelPage either fills the block or returns a message that
 * keeps the page open.
 */
#include "tradetest/win/ExchPageModel.h"

#include <commctrl.h>

#include "builtins/StockInfo.h"
#include "formula/SystemSeam.h"
#include "framework/win/MessageBox.h"
#include "tradetest/ExchCalcMain.h"
#include "tradetest/ExchPageRules.h"
#include "tradetest/win/ExchPages.h"

namespace {

// The whole market's controls.
const int kWholeMarketIds[] = {CExchPageModel::kIdMaxHeld, 1888, 1889, 1890, CExchPageModel::kIdBuyAll,
                               CExchPageModel::kIdBuyLimited, 1892, CExchPageModel::kIdMaxBuy};

// The first test when nothing is stored: 000001 of the Shenzhen market.
constexpr uint16_t kDefaultMarket = 0x1201;
const char kDefaultCode[] = "000001";

}  // namespace

IMPLEMENT_DYNAMIC(CExchPageModel, CExchPage)

CExchPage* NewExchPageModel(CWnd* pSheet) { return new CExchPageModel(pSheet); }

CExchPageModel::CExchPageModel(CWnd* pSheet) : CExchPage(kExchPageModel, pSheet, &m_block, "市场模型设置") {}

CExchPageModel::~CExchPageModel()
{
    // Only the groups are deleted here. The entries of m_stocks are records of the host and must
    // not be freed by the page.
    for (INT_PTR i = 0; i < m_groups.GetSize(); ++i)
        delete static_cast<ExchTestGroup*>(m_groups[i]);
}

CWnd* CExchPageModel::Sheet()
{
    return m_pSheet ? m_pSheet : GetParent();
}

int CExchPageModel::SetBlock(CExchSettingBlock* pBlock)
{
    if (!pBlock || pBlock->m_nType != kExchBlockTestRange)
        return 0;
    m_block.Copy(*static_cast<CExchTestRange*>(pBlock));
    return 1;
}

BOOL CExchPageModel::OnInitDialog()
{
    CExchPage::OnInitDialog();
    m_maxHeld.SubclassDlgItem(kIdMaxHeld, this);
    m_maxBuy.SubclassDlgItem(kIdMaxBuy, this);
    m_list.SubclassDlgItem(kIdList, this);
    // The present styles are read and extended, because setting the new flag alone would clear the
    // others.
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    if (ExchSheetEngine) {
        // A stored stock the host no longer knows is an empty entry: it has
        // no row to show or delete, and is no stock to test.
        m_stocks.RemoveAll();
        // Only the pointers are copied, so adding or removing rows on the page does not touch the
        // engine's array.
        const CPtrArray& stored = ExchSheetEngine->m_testRange.m_stocks;
        for (INT_PTR i = 0; i < stored.GetSize(); ++i)
            if (stored[i])
                m_stocks.Add(stored[i]);
    }
    // Reached with nothing stored or with empty entries only. If the host does not find the
    // default stock either, the list simply starts empty.
    if (m_stocks.GetSize() == 0) {
        StockCode key = {kDefaultMarket, {}};
        memcpy(key.code, kDefaultCode, sizeof key.code);
        if (LRESULT pStock = SendCompileDataToHost(CDC_FIND_STOCK, reinterpret_cast<LPARAM>(&key)))
            m_stocks.Add(reinterpret_cast<void*>(pStock));
    }
    m_list.InsertColumn(0, "股票代码", LVCFMT_CENTER, 70);
    m_list.InsertColumn(1, "股票名称", LVCFMT_CENTER, 70);
    FillControls();
    // This has to follow FillControls: ShowModelControls reads the model from the radio buttons,
    // which FillControls has just set.
    ShowModelControls(m_block.m_singleStock ? SW_HIDE : SW_SHOW);
    ::EnableWindow(GetDlgItemHandle(kIdAdd), TRUE);
    ::EnableWindow(GetDlgItemHandle(kIdRemove), FALSE);
    return TRUE;
}

void CExchPageModel::ReadRadios()
{
    // An unchecked pair of buttons reads as 0, the same as the first choice.
    m_nModel = IsDlgButtonChecked(kIdWholeMarket) == BST_CHECKED ? 1 : 0;
    m_nBuying = IsDlgButtonChecked(kIdBuyLimited) == BST_CHECKED ? 1 : 0;
}

void CExchPageModel::WriteRadios()
{
    CheckDlgButton(kIdSingleStock, m_nModel == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kIdWholeMarket, m_nModel == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kIdBuyAll, m_nBuying == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kIdBuyLimited, m_nBuying == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void CExchPageModel::FillControls()
{
    if (!GetSafeHwnd())
        return;
    // The block stores the first choice of each pair as a flag, the radio index counts the other
    // way: m_singleStock 1 gives index 0, and 0 gives index 1.
    m_nModel = 1 - (m_block.m_singleStock ? 1 : 0);
    m_nBuying = 1 - (m_block.m_buyAll ? 1 : 0);
    WriteRadios();
    CString text;
    text.Format("%d", static_cast<int>(m_block.m_maxHeld));
    SetDlgItemText(kIdMaxHeld, text.GetString());
    text.Format("%d", static_cast<int>(m_block.m_maxBuyPerBar));
    SetDlgItemText(kIdMaxBuy, text.GetString());
    text.Format("%.f", m_block.m_capital);
    SetDlgItemText(kIdCapital, text.GetString());
    // The fee rate field is optional in the dialog, so its presence is tested here and again in
    // SaveToBlock.
    if (GetDlgItemHandle(kIdFeeRate)) {
        text.Format("%.4f", ExchFeeRate);
        SetDlgItemText(kIdFeeRate, text.GetString());
    }
    FillList();
}

void CExchPageModel::FillList()
{
    if (!m_list.GetSafeHwnd())
        return;
    m_list.DeleteAllItems();
    // RemoveStock takes a row number as an index into m_stocks, so rows and entries must run in
    // parallel. OnInitDialog and AddStock keep null pointers out of the array; a null entry would
    // be skipped here and shift the rows after it.
    for (INT_PTR i = 0; i < m_stocks.GetSize(); ++i) {
        const auto* pStock = static_cast<const CStockInfo*>(m_stocks[i]);
        if (!pStock)
            continue;
        const int nRow = m_list.InsertItem(m_list.GetItemCount(), ExchStockCodeCell(*pStock).GetString());
        if (nRow < 0)
            continue;
        m_list.SetItemText(nRow, 1, ExchStockNameCell(*pStock).GetString());
        m_list.SetItemData(nRow, static_cast<DWORD_PTR>(i));
    }
}

void CExchPageModel::ShowModelControls(int nShowCommand)
{
    ReadRadios();
    // The radio buttons overrule the caller: a request to show while the single-stock model is
    // selected turns into a hide.
    if (nShowCommand == SW_SHOW && m_nModel == 0)
        nShowCommand = SW_HIDE;
    for (int id : kWholeMarketIds)
        if (HWND h = GetDlgItemHandle(id))
            ::ShowWindow(h, nShowCommand);
    SetDlgItemText(kIdCapitalLabel, ExchCapitalCaption(m_nModel == 1));
    ReadRadios();
}

void CExchPageModel::SelectRow(int nRow)
{
    if (nRow < 0)
        return;
    m_list.SetItemState(nRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(nRow, FALSE);
}

int CExchPageModel::AddStock(CStockInfo* pStock)
{
    if (!pStock)
        return 0;
    // The comparison goes by stock code rather than by pointer, so a second record of the same
    // stock is refused too.
    if (ExchFindStockCode(m_stocks, *pStock) >= 0) {
        AfxModuleMessageBox(GetSafeHwnd(), ExchAlreadyListedText(*pStock).GetString(), "提示...",
                            MB_OK | MB_ICONWARNING);
        return 0;
    }
    m_stocks.Add(pStock);
    FillList();
    // The new stock was appended, so it is the last row: with 4 rows after the refill, row 3.
    // Making it the clicked row lets the delete button act on it without a click.
    m_nClickedRow = m_list.GetItemCount() - 1;
    SelectRow(m_nClickedRow);
    UpdateDeleteButton(TRUE);
    return 1;
}

void CExchPageModel::RemoveStock(int nRow)
{
    if (nRow < 0 || nRow >= m_stocks.GetSize())
        return;
    m_stocks.RemoveAt(nRow);
    FillList();
    // The count is taken after the refill, so it no longer includes the removed stock. A negative
    // answer means there is no row to select, and the delete command then does nothing until
    // another row is set.
    const int nSelect = ExchRowAfterRemove(nRow, m_list.GetItemCount());
    if (nSelect >= 0) {
        m_list.SetFocus();
        SelectRow(nSelect);
    }
    // The row the user sees selected is the one 删除股票 takes next.
    m_nClickedRow = nSelect;
    UpdateDeleteButton(TRUE);
}

void CExchPageModel::UpdateDeleteButton(BOOL bEnable)
{
    HWND hAdd = GetDlgItemHandle(kIdAdd);
    // Deleting needs a selected row and also an enabled add button, so disabling the add button
    // keeps both off at the next update.
    const bool bOn = bEnable && m_list.GetSafeHwnd() && m_list.GetNextItem(-1, LVNI_SELECTED) >= 0 && hAdd &&
                     ::IsWindowEnabled(hAdd);
    ::EnableWindow(GetDlgItemHandle(kIdRemove), bOn ? TRUE : FALSE);
}

BOOL CExchPageModel::OnKillActive(int nDirection)
{
    // Input is checked and stored only on the way forwards; any other move leaves the block
    // unchanged.
    if (nDirection != 1)
        return TRUE;
    return SaveToBlock();
}

BOOL CExchPageModel::SaveToBlock()
{
    if (GetSafeHwnd()) {
        // The fields are passed on as text, so parsing, limits and messages are all left to
        // ExchSaveModelPage.
        ExchModelPageInput in;
        in.pStocks = &m_stocks;
        in.bSingleStock = IsDlgButtonChecked(kIdSingleStock) == BST_CHECKED;
        in.bBuyAll = IsDlgButtonChecked(kIdBuyAll) == BST_CHECKED;
        GetDlgItemText(kIdMaxHeld, in.maxHeld);
        GetDlgItemText(kIdMaxBuy, in.maxBuyPerBar);
        GetDlgItemText(kIdCapital, in.capital);
        in.bHasFeeRate = GetDlgItemHandle(kIdFeeRate) != nullptr;
        if (in.bHasFeeRate)
            GetDlgItemText(kIdFeeRate, in.feeRate);
        // The host's answer lives until its next request: it is merged at once.
        const auto* pAnswer = reinterpret_cast<const CPtrArray*>(
            SendCompileDataToHost(CDC_GET_TEST_STOCKS, reinterpret_cast<LPARAM>(&m_groups)));
        // A message means the input was refused: ApplyBlock is not reached, and FALSE keeps the
        // user on the page.
        if (const char* pszMessage = ExchSaveModelPage(in, m_block, pAnswer)) {
            ExchWarningBox(this, pszMessage);
            return FALSE;
        }
    }
    return ApplyBlock() ? TRUE : FALSE;
}

BOOL CExchPageModel::OnCommand(WPARAM wParam, LPARAM lParam)
{
    try {
        switch (LOWORD(wParam)) {
        case kIdWholeMarket:
            ShowModelControls(SW_SHOW);
            return TRUE;
        case kIdSingleStock:
            ShowModelControls(SW_HIDE);
            return TRUE;
        case kIdBuyAll:
        case kIdBuyLimited:
            ReadRadios();
            return TRUE;
        case kIdAdd: {
            ::EnableWindow(GetDlgItemHandle(kIdRemove), FALSE);
            // The button imitates a typed character to start the search. No key is filled in, so
            // wParam stays 0. The message and the hand-over record live on this stack frame and
            // must not be used by the receiver after the call returns.
            MSG msg = {};
            msg.hwnd = GetSafeHwnd();
            msg.message = WM_CHAR;
            KeyHandOver handOver{&msg, Sheet()};
            SendCompileDataToHost(CDC_KEY_TO_HOST, reinterpret_cast<LPARAM>(&handOver));
            return TRUE;
        }
        case kIdRemove:
            // The row is checked again because m_nClickedRow is -1 before the first click and
            // after a click on the empty part of the list.
            if (m_nClickedRow >= 0 && m_nClickedRow < m_list.GetItemCount()) {
                // RemoveStock may turn the button on for the newly selected row. It is turned off
                // again right after, until the next list event or added stock updates it.
                RemoveStock(m_nClickedRow);
                ::EnableWindow(GetDlgItemHandle(kIdRemove), FALSE);
            }
            return TRUE;
        default:
            break;
        }
    } catch (...) {
        return TRUE;
    }
    return CExchPage::OnCommand(wParam, lParam);
}

BOOL CExchPageModel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!pHdr || pHdr->idFrom != static_cast<UINT_PTR>(kIdList))
        return CExchPage::OnNotify(wParam, lParam, pResult);
    if (pHdr->code == NM_CLICK) {
        // A click beside the rows reports item -1, which is stored as it is and makes the delete
        // command do nothing.
        m_nClickedRow = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
        UpdateDeleteButton(TRUE);
    } else if (pHdr->code == NM_SETFOCUS) {
        UpdateDeleteButton(TRUE);
    } else {
        return CExchPage::OnNotify(wParam, lParam, pResult);
    }
    *pResult = 0;
    return TRUE;
}

BOOL CExchPageModel::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != GetHostMessageId(HostMessage::CompileDragData))
        return CExchPage::OnRegisteredMessage(message, wParam, lParam, pResult);
    *pResult = -1;
    // The result stays -1 unless the host knows the stock. A stock that is already listed still
    // counts as found and gives 0, although AddStock adds nothing.
    try {
        const auto* pData = reinterpret_cast<const DragData*>(lParam);
        if (!pData)
            return TRUE;
        StockCode key;
        // The key is copied out byte by byte rather than read through a cast pointer, which avoids
        // reading the message data as a type it was not declared with.
        memcpy(&key, pData->values, sizeof key);
        if (auto* pStock = reinterpret_cast<CStockInfo*>(
                SendCompileDataToHost(CDC_FIND_STOCK, reinterpret_cast<LPARAM>(&key)))) {
            AddStock(pStock);
            *pResult = 0;
        }
    } catch (...) {
    }
    return TRUE;
}

BOOL CExchPageModel::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_CHAR)) {
        // Enter is passed to the sheet and goes no further here, so it reaches neither the focused
        // control nor the stock search.
        if (pMsg->wParam == VK_RETURN) {
            if (CWnd* pSheet = Sheet())
                ::SendMessageA(pSheet->GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0);
            return TRUE;
        }
        // Numbers typed into the page's own fields stay there; any other
        // key may start the host's stock search.
        static const int kOwnFields[] = {kIdMaxHeld, kIdMaxBuy, kIdCapital, kIdFeeRate};
        // Only the exact window of a field counts as its own. A key pressed in the stock list, for
        // example, is offered to the host.
        bool bOwnField = false;
        for (int id : kOwnFields)
            bOwnField = bOwnField || (pMsg->hwnd && pMsg->hwnd == GetDlgItemHandle(id));
        if (!bOwnField) {
            KeyHandOver handOver{pMsg, Sheet()};
            // A nonzero answer means the host took the key; with 0 it continues to the normal
            // dialog handling.
            if (SendCompileDataToHost(CDC_KEY_TO_HOST, reinterpret_cast<LPARAM>(&handOver)))
                return TRUE;
        }
    }
    return CExchPage::PreTranslateMessage(pMsg);
}
