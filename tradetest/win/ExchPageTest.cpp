/*
 * Shows the test's settings as a coloured read-only report and opens the dialog for the
 * optimisation ranges. The page works on its own copy of the engine's parameter set: PlaceSummary
 * and OnSetActive refresh it, the dialog edits it, and OnKillActive applies it. WriteSummary
 * builds the report afresh from the engine and that copy each time.
 */
#include "tradetest/win/ExchPageTest.h"

#include "tradetest/ExchCalcMain.h"
#include "tradetest/ExchReport.h"
#include "tradetest/win/DlgExchParamSet.h"
#include "tradetest/win/ExchPages.h"
#include "tradetest/win/ExchResultResource.h"
#include "tradetest/win/SheetExchMain.h"

IMPLEMENT_DYNAMIC(CExchPageTest, CExchPage)

CExchPage* NewExchPageTest(CWnd* pSheet) { return new CExchPageTest(pSheet); }

CExchPageTest::CExchPageTest(CWnd* pSheet) : CExchPage(IDD_EXCH_PAGE_TEST, pSheet, &m_params, "测试设置") {}

CExchCalcMain* ExchEngineOfPage(CWnd* pPage)
{
    // The engine found through the parent sheet is kept in the global, so later calls skip the
    // lookup. The result is null when neither source gives one.
    if (!ExchSheetEngine && pPage) {
        if (auto* pSheet = dynamic_cast<CSheetExchMain*>(pPage->GetParent()))
            ExchSheetEngine = &pSheet->m_engine;
    }
    return ExchSheetEngine;
}

int CExchPageTest::SetBlock(CExchSettingBlock* pBlock)
{
    auto* pSet = dynamic_cast<CExchParamSet*>(pBlock);
    if (!pSet)
        return 0;
    // The caller may pass the page's own set, which needs no copying onto itself.
    if (pSet != &m_params)
        m_params.Copy(*pSet);
    return 1;
}

BOOL CExchPageTest::OnInitDialog()
{
    CExchPage::OnInitDialog();
    PlaceSummary();
    WriteSummary();
    return TRUE;
}

int CExchPageTest::PlaceSummary()
{
    CExchCalcMain* pEngine = Engine();
    if (!pEngine)
        return -1;
    m_params.Copy(pEngine->m_paramSet);
    // The edit is created once; a later call only moves it.
    if (!m_summary.m_hWnd && !m_summary.Create(this, IDC_ET_SUMMARY))
        return -1;
    RECT rc;
    if (HWND hFrame = GetDlgItemHandle(IDC_ET_FRAME)) {
        ::GetWindowRect(hFrame, &rc);
        ScreenToClient(&rc);
    } else {
        GetWindowRect(&rc);
        ScreenToClient(&rc);
        ::OffsetRect(&rc, -2, -2);
    }
    m_summary.MoveWindow(&rc, TRUE);
    m_summary.ShowWindow(SW_SHOW);
    return 1;
}

void CExchPageTest::WriteSummary()
{
    if (!m_summary.m_hWnd)
        return;
    CExchReport report;
    report.Clear();
    ExchReportSettings(report, Engine(), 1, 0, &m_params);
    m_summary.ShowReport(report);
}

void CExchPageTest::OnSetActive()
{
    // The copy comes first, so that the base class and the summary both see the engine's current
    // set.
    if (CExchCalcMain* pEngine = Engine())
        m_params.Copy(pEngine->m_paramSet);
    CExchPage::OnSetActive();
    WriteSummary();
}

BOOL CExchPageTest::OnKillActive(int nDirection)
{
    if (nDirection != -1)
        ApplyBlock();
    return TRUE;
}

void CExchPageTest::OnOptimizeParams()
{
    if (!ExchSheetEngine) {
        ExchWarningBox(this, "内部数据设置错误!");
        return;
    }
    CDlgExchParamSet dlg(&m_params, this);
    // The dialog was given m_params itself, so after OK the summary only has to be written again.
    if (dlg.DoModal() == IDOK)
        WriteSummary();
}

BOOL CExchPageTest::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_ET_OPTIMIZE && HIWORD(wParam) == BN_CLICKED) {
        OnOptimizeParams();
        return TRUE;
    }
    return CExchPage::OnCommand(wParam, lParam);
}
