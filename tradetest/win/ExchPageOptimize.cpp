/*
 * Shows the outcome of an optimisation run as a list and lets the user sort it, open one result or
 * run again. The page keeps no results itself: rows come from the sheet's engine, and each row's
 * item data ties it to a result, so sorting can move rows freely. Clicks arrive through OnNotify
 * and OnCommand, while the sheet calls SetupList, FillList and ShowDetails directly. The list
 * window must be subclassed in OnInitDialog before any of these has an effect.
 */
#include "tradetest/win/ExchPageOptimize.h"

#include <commctrl.h>

#include "tradetest/ExchCalcMain.h"
#include "tradetest/ExchDialogRules.h"
#include "tradetest/win/DlgExchParamSet.h"
#include "tradetest/win/ExchPageTest.h"
#include "tradetest/win/ExchPages.h"
#include "tradetest/win/ExchResultResource.h"
#include "tradetest/win/SheetExchMain.h"

IMPLEMENT_DYNAMIC(CExchPageOptimize, CExchOptimizePage)

CExchOptimizePage* NewExchPageOptimize(CWnd* pSheet) { return new CExchPageOptimize(pSheet); }

namespace {

struct SortOrder {
    const CExchCalcMain* engine;
    int column;
};

int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM order)
{
    const auto* o = reinterpret_cast<const SortOrder*>(order);
    // The minus sign reverses the engine's comparison: when it gives 1 for a against b, the list
    // gets -1 and puts a above b.
    return -o->engine->CompareResults(static_cast<int>(a), static_cast<int>(b), o->column);
}

}  // namespace

CExchPageOptimize::CExchPageOptimize(CWnd* pSheet)
    : CExchOptimizePage(IDD_EXCH_PAGE_OPTIMIZE, pSheet, nullptr, "参数优化")
{
}

CExchCalcMain* CExchPageOptimize::Engine() { return ExchEngineOfPage(this); }

BOOL CExchPageOptimize::OnInitDialog()
{
    CExchOptimizePage::OnInitDialog();
    m_list.SubclassDlgItem(IDC_EO_LIST, this);
    if (ExchSheetEngine) {
        SetupList();
        FillList();
    }
    return TRUE;
}

BOOL CExchPageOptimize::SetupList()
{
    CExchCalcMain* pEngine = Engine();
    if (!pEngine || !m_list.m_hWnd)
        return FALSE;
    return pEngine->SetupResultList(&m_list);
}

void CExchPageOptimize::FillList()
{
    CExchCalcMain* pEngine = Engine();
    if (!pEngine || !m_list.m_hWnd)
        return;
    m_list.DeleteAllItems();
    pEngine->FillResultList(&m_list);
}

void CExchPageOptimize::OnSetActive()
{
    CExchOptimizePage::OnSetActive();
    FillList();
}

BOOL CExchPageOptimize::OnKillActive(int nDirection)
{
    // The sheet's OnExecute chooses its action by the button's caption, so leaving this page must
    // put the caption back or the button would still ask for details.
    if (nDirection != -1) {
        if (auto* pSheet = dynamic_cast<CSheetExchMain*>(GetParent()))
            pSheet->SetExecuteText(kExchExecuteCaption);
    }
    return TRUE;
}

void CExchPageOptimize::ShowDetails()
{
    CExchCalcMain* pEngine = Engine();
    if (!pEngine || !m_hWnd || !IsWindowVisible() || !m_list.m_hWnd)
        return;
    const int row = m_list.GetSelectionMark();
    // The mark is -1 when no row was chosen. It must lie within both the engine's results and the
    // list's rows before item data is read.
    if (row < 0 || row >= pEngine->GetResultCount() || row >= m_list.GetItemCount())
        return;
    // After a sort the row number no longer matches the result, so the id comes from the item
    // data.
    if (auto* pSheet = dynamic_cast<CSheetExchMain*>(GetParent()))
        pSheet->ShowResult(static_cast<int>(m_list.GetItemData(row)));
}

void CExchPageOptimize::SortByColumn(int nColumn)
{
    CExchCalcMain* pEngine = Engine();
    if (!pEngine || !m_list.m_hWnd)
        return;
    // A local is enough here, since SortItems calls CompareRows only until it returns.
    SortOrder order{pEngine, nColumn};
    m_list.SortItems(&CompareRows, reinterpret_cast<DWORD_PTR>(&order));
}

void CExchPageOptimize::OnReoptimize()
{
    CExchCalcMain* pEngine = Engine();
    if (!pEngine) {
        ExchWarningBox(this, "内部数据设置错误!");
        return;
    }
    // The dialog works on the engine's own set, not on a copy, so the check after it reads the
    // ranges just chosen.
    CDlgExchParamSet dlg(&pEngine->m_paramSet, this);
    const int result = static_cast<int>(dlg.DoModal());
    if (!ExchReoptimizeStarts(result, pEngine->m_paramSet))
        return;
    auto* pSheet = dynamic_cast<CSheetExchMain*>(GetParent());
    if (!pSheet) {
        ExchWarningBox(this, "重新优化错误!");
        return;
    }
    // Zero means that the run has started; any other value is a failure.
    if (pSheet->StartEngine() != 0) {
        ExchWarningBox(this, "重新开始交易评测计算失败!");
        return;
    }
    // The rows come back with the run's end.
    FillList();
}

BOOL CExchPageOptimize::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_EO_REOPTIMIZE && HIWORD(wParam) == BN_CLICKED) {
        OnReoptimize();
        return TRUE;
    }
    return CExchOptimizePage::OnCommand(wParam, lParam);
}

BOOL CExchPageOptimize::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader && pHeader->idFrom == IDC_EO_LIST) {
        if (pHeader->code == NM_DBLCLK) {
            ShowDetails();
            *pResult = 0;
            return TRUE;
        }
        if (pHeader->code == LVN_COLUMNCLICK) {
            SortByColumn(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
            *pResult = 0;
            return TRUE;
        }
    }
    return CExchOptimizePage::OnNotify(wParam, lParam, pResult);
}
