/*
 * Shows the results of a trading test in a modeless window: tabs, a stock list, and a content area
 * shared by the report pane and the trade list. SetEngine binds an engine and prepares the
 * controls, and ShowResult then selects a result, fills the stock list and shows the window.
 * ShowTab builds the content from the current tab, the marked stock row and the result id; tab
 * changes and stock clicks call it with -1 for the result already chosen. The engine is held as a
 * plain pointer and must stay valid while the window uses it.
 */
#include "tradetest/win/DlgSingleExchCalcResult.h"

#include <commctrl.h>

#include "formula/Expression.h"
#include "framework/win/Log.h"
#include "tradetest/ExchCalcMain.h"
#include "tradetest/ExchDialogRules.h"
#include "tradetest/ExchReport.h"
#include "tradetest/win/ExchPages.h"
#include "tradetest/win/ExchResultResource.h"

IMPLEMENT_DYNAMIC(CDlgSingleExchCalcResult, CKivBaseDialog)

namespace {

// The order must match the kTab constants: SetEngine inserts name i at index i, and ShowTab
// compares the current index with those constants.
const char* const kTabNames[] = {"摘要", "详细", "明细", "设定", "提示"};

UiRect ClientRectOf(CWnd& parent, HWND hChild)
{
    // GetWindowRect gives screen coordinates, while the layout works in the parent's client area,
    // hence the conversion. A missing child gives an all-zero rectangle.
    RECT rc = {0, 0, 0, 0};
    if (hChild) {
        ::GetWindowRect(hChild, &rc);
        parent.ScreenToClient(&rc);
    }
    return UiRect{rc.left, rc.top, rc.right, rc.bottom};
}

}  // namespace

CKivBaseDialog* CreateExchResultDialog(CWnd* pParent, CExchCalcMain* pEngine)
{
    auto* pDialog = new CDlgSingleExchCalcResult(pParent);
    // The constructor has already tried to create the window, so a missing handle means failure,
    // and the object is deleted here because no one else holds it yet.
    if (!pDialog->GetSafeHwnd()) {
        delete pDialog;
        return nullptr;
    }
    pDialog->SetEngine(pEngine, 0);
    return pDialog;
}

BOOL ShowExchResult(CKivBaseDialog* pDialog, int nResultId)
{
    // The cast gives null both for a null pointer and for a dialog of another class. TRUE only
    // says that the type fitted, not that the result id was found.
    auto* pResult = dynamic_cast<CDlgSingleExchCalcResult*>(pDialog);
    if (!pResult)
        return FALSE;
    pResult->ShowResult(nResultId);
    return TRUE;
}

CDlgSingleExchCalcResult::CDlgSingleExchCalcResult(CWnd* pParentWnd)
    : CKivBaseDialog(IDD_EXCH_RESULT, pParentWnd), m_pEngine(nullptr), m_nResultId(0)
{
    // OnInitDialog runs inside this call, and size messages may arrive as well. The engine pointer
    // is already null by then, so RecalcLayout returns early.
    Create(IDD_EXCH_RESULT, pParentWnd);
}

BOOL CDlgSingleExchCalcResult::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    m_tabs.SubclassDlgItem(IDC_ER_TABS, this);
    m_tradeList.SubclassDlgItem(IDC_ER_TRADES, this);
    m_stockList.SubclassDlgItem(IDC_ER_STOCKS, this);
    return TRUE;
}

int CDlgSingleExchCalcResult::SetEngine(CExchCalcMain* pEngine, int nResultId)
{
    m_nResultId = nResultId;
    if (m_tabs.m_hWnd) {
        // Emptied first, so that binding an engine again does not double the tabs.
        m_tabs.DeleteAllItems();
        for (int i = 0; i < kTabCount; ++i)
            m_tabs.InsertItem(i, kTabNames[i]);
    }
    // A null argument selects the current engine of the process; without that one either, the call
    // ends with -1.
    m_pEngine = pEngine ? pEngine : ExchCurrentEngine;
    if (!m_pEngine)
        return -1;
    if (CExchResultArray* pStocks = m_pEngine->FindStockResults(-1))
        pStocks->SetupList(&m_tradeList, m_pEngine->m_images);
    if (CExchStatistics* pStats = m_pEngine->FindStatistics(-1))
        pStats->SetupList(&m_stockList, m_pEngine->m_images);
    // The report pane is created once and kept for later engines; the tip is set up only after a
    // successful creation.
    if (!m_report.m_hWnd && m_report.Create(this, IDC_ER_REPORT))
        m_report.InitTip();
    RecalcLayout();
    return ShowTab(nResultId);
}

void CDlgSingleExchCalcResult::ShowResult(int nResultId)
{
    if (!m_pEngine || !m_hWnd)
        return;
    m_nResultId = nResultId;
    CExchResult* pResult = m_pEngine->FindResult(nResultId);
    if (!pResult)
        return;
    const CExpression* pFormula = m_pEngine->m_header.m_formula;
    SetWindowText(ExchResultCaption(m_pEngine->m_header.GetTypeName(), pFormula ? pFormula->GetName() : CString(),
                                    pResult->GetParamText()));
    // SetCurSel sends no TCN_SELCHANGE, so ShowTab has to be called explicitly below.
    m_tabs.SetCurSel(kTabSummary);
    FillStockList();
    // Row 0 is marked before ShowTab runs, because ShowTab derives the stock from the mark.
    m_stockList.SetSelectionMark(0);
    ShowTab(nResultId);
    AnimateShow(SW_SHOW);
}

void CDlgSingleExchCalcResult::FillStockList()
{
    if (!m_pEngine || !m_stockList.m_hWnd)
        return;
    // Without statistics for this result the rows are removed, so those of an earlier result do
    // not stay visible.
    if (CExchStatistics* pStats = m_pEngine->FindStatistics(m_nResultId))
        pStats->FillList(&m_stockList);
    else
        m_stockList.DeleteAllItems();
}

int CDlgSingleExchCalcResult::ShowTab(int nResultId)
{
    if (nResultId == -1)
        nResultId = m_nResultId;
    // Row 0 stands before the first stock: mark 0 gives -1 and mark 3 gives stock 2. Without the
    // list window the value is -1 too.
    const int stock = (m_stockList.m_hWnd ? m_stockList.GetSelectionMark() : 0) - 1;
    CExchReport report;
    switch (m_tabs.m_hWnd ? m_tabs.GetCurSel() : kTabSummary) {
    case kTabSummary:
        // Summary and detail come from the same function and differ only in the last argument.
        ExchReportShow(report, m_pEngine, stock, nResultId, true);
        m_report.ShowReport(report);
        break;
    case kTabDetail:
        ExchReportShow(report, m_pEngine, stock, nResultId, false);
        m_report.ShowReport(report);
        break;
    case kTabTrades:
        if (m_pEngine) {
            // This tab fills the list control directly and leaves the local report unused.
            if (CExchResultArray* pStocks = m_pEngine->FindStockResults(nResultId))
                pStocks->FillTradeList(&m_tradeList, stock);
        }
        break;
    case kTabSettings:
        ExchReportSettings(report, m_pEngine, 0, nResultId, nullptr);
        m_report.ShowReport(report);
        break;
    case kTabTips:
        ExchReportTips(report);
        m_report.ShowReport(report);
        break;
    default:
        break;
    }
    // Comes last because it also swaps the visible pane: the trade list for its own tab, the
    // report pane for the others.
    RecalcLayout();
    return 1;
}

int CDlgSingleExchCalcResult::RecalcLayout()
{
    // Size messages can arrive before the children or the engine exist; nothing is moved then.
    if (!m_pEngine || !m_hWnd || !m_tradeList.m_hWnd || !m_stockList.m_hWnd)
        return -1;
    RECT rcClient;
    GetClientRect(&rcClient);
    const UiRect client{rcClient.left, rcClient.top, rcClient.right, rcClient.bottom};
    // The present rectangles of both lists are an input, so each layout starts from the positions
    // the previous one left.
    const ExchResultLayout layout =
        ExchLayoutResult(client, ClientRectOf(*this, m_tradeList.m_hWnd), ClientRectOf(*this, m_stockList.m_hWnd),
                         static_cast<int>(m_pEngine->m_testRange.m_stocks.GetSize()));
    const bool trades = m_tabs.m_hWnd && m_tabs.GetCurSel() == kTabTrades;
    CWnd& content = trades ? static_cast<CWnd&>(m_tradeList) : static_cast<CWnd&>(m_report);
    // Both panes use the same area, so the one not wanted is hidden before the other is moved and
    // shown.
    if (m_report.m_hWnd && trades)
        m_report.ShowWindow(SW_HIDE);
    if (!trades)
        m_tradeList.ShowWindow(SW_HIDE);
    if (layout.showStocks) {
        m_stockList.MoveWindow(layout.stocks.left, layout.stocks.top, layout.stocks.Width(), layout.stocks.Height(),
                               TRUE);
        m_stockList.ShowWindow(SW_SHOW);
    } else {
        m_stockList.ShowWindow(SW_HIDE);
    }
    // The report pane may be missing, before SetEngine has created it or after a failed creation.
    if (content.m_hWnd) {
        content.MoveWindow(layout.content.left, layout.content.top, layout.content.Width(), layout.content.Height(),
                           TRUE);
        content.ShowWindow(SW_SHOW);
    }
    return 1;
}

void CDlgSingleExchCalcResult::OnSaveResult()
{
    if (m_pEngine)
        m_pEngine->SaveResult(m_hWnd);
}

void CDlgSingleExchCalcResult::OnSize(UINT nType, int cx, int cy)
{
    CKivBaseDialog::OnSize(nType, cx, cy);
    RecalcLayout();
}

BOOL CDlgSingleExchCalcResult::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_ER_SAVE:
        if (HIWORD(wParam) == BN_CLICKED) {
            try {
                OnSaveResult();
            } catch (...) {
                // A failed save is logged and ends here; the window stays usable.
                AfxLogCurrentException("CDlgSingleExchCalcResult::OnSaveResult");
            }
        }
        return TRUE;
    case IDC_ER_CLOSE:
        if (HIWORD(wParam) == BN_CLICKED)
            OnCancel();
        return TRUE;
    default:
        return CKivBaseDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlgSingleExchCalcResult::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (!pHeader)
        return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
    const UINT_PTR id = pHeader->idFrom;
    // The notification comes after the change, so GetCurSel in ShowTab already gives the new tab.
    if (id == IDC_ER_TABS && pHeader->code == TCN_SELCHANGE) {
        ShowTab(-1);
        *pResult = 0;
        return TRUE;
    }
    // A result of 0 lets the tab change go ahead; any other value would block it.
    if (id == IDC_ER_TABS && pHeader->code == TCN_SELCHANGING) {
        *pResult = 0;
        return TRUE;
    }
    if (id == IDC_ER_STOCKS && pHeader->code == NM_CLICK) {
        ShowTab(-1);
        *pResult = 0;
        return TRUE;
    }
    // Column clicks are taken without sorting. ShowTab works out the stock from the row number, so
    // reordered rows would point to the wrong stocks.
    if (id == IDC_ER_STOCKS && pHeader->code == LVN_COLUMNCLICK) {
        *pResult = 0;
        return TRUE;
    }
    return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
}

void CDlgSingleExchCalcResult::OnCancel()
{
    // The window is only hidden, so the object and its contents remain and ShowResult can bring it
    // back. The base handler is not called, since it would end the dialog.
    AnimateShow(SW_HIDE);
    if (CWnd* pParent = GetParent())
        pParent->SetFocus();
}

// Enter keeps the dialog open.
void CDlgSingleExchCalcResult::OnOK() {}
