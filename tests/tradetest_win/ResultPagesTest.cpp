// The test page, the optimisation page and the result dialog inside the
// test sheet: a run without optimised parameters ends in the result
// dialog; 优化参数 flags parameters, and a run over them adds the
// optimisation page with one row per combination (sorting, 详情, Back
// removing it, a new run building it again); 重新优化 starts a run only
// after the range dialog's OK with a parameter flagged.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ExchSheetTestSupport.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tradetest/ExchDialogRules.h"
#include "tradetest/win/DlgSingleExchCalcResult.h"
#include "tradetest/win/ExchPageOptimize.h"
#include "tradetest/win/ExchPageTest.h"
#include "tradetest/win/ExchResultResource.h"

using harness::StepScript;

namespace {

class ResultPagesTest : public exchwin::SheetTest {
protected:
    CExpression* withParam = nullptr;

    void SetUp() override
    {
        SheetTest::SetUp();
        // A formula with one parameter, N, from 1 to 100: X above 0 while
        // the close is above its N-day average, so each N trades its own way.
        withParam = new CExpression(&host.ExprMap(), &host.VarMap(), &host.FuncMap());
        withParam->SetName("P");
        withParam->SetType(1);
        auto* n = new CNumericValue;
        n->SetValue(5);
        n->SetMin(1);
        n->SetMax(100);
        n->SetStep(1);
        withParam->AddParameter("N", n);
        ASSERT_EQ(withParam->Compile("X: C-MA(C,N); Y: C;"), 0);
        auto* pValue = new CExpValue;
        pValue->SetData(withParam);
        host.ExprMap().SetAt(withParam->GetKey(), pValue);
    }

    // The sheet on its last page, the test page, over every stock, buying
    // while X is above the value.
    void Prepare(CExpression* pFormula, const char* value)
    {
        ASSERT_NE(OpenSheet(), nullptr);
        HandFormula(pFormula);
        TestAllStocks();
        CExchMoneyRule& rule = sheet->m_engine.m_moneyRule;
        rule.m_days = 100;
        rule.m_buyLine = "X";
        rule.m_buyCompare.m_nOperator = 0;
        rule.m_buyCompare.m_strValue1.Set(CString(value));
        ASSERT_TRUE(sheet->ShowLastPage());
        ASSERT_EQ(ActiveId(), kExchPageTest);
    }
    CExchPageTest* TestPage() { return dynamic_cast<CExchPageTest*>(sheet->FindPage(kExchPageTest)); }
    CExchPageOptimize* OptimizePage()
    {
        return dynamic_cast<CExchPageOptimize*>(sheet->FindPage(kExchPageOptimize));
    }
    CDlgSingleExchCalcResult* ResultDialog() { return dynamic_cast<CDlgSingleExchCalcResult*>(sheet->m_pResultDialog); }
    // Execute, then the run's end (the caption back from 停止).
    bool ExecuteToEnd()
    {
        Click(IDC_EXCH_EXECUTE);
        const bool ended = harness::PumpUntil(
            [&] { return ExecuteText() != "停止" && ExchCalcLock.GetState() == kCalcIdle; }, 60000);
        exchwin::Pump();
        return ended;
    }
    // A page command whose handler runs the range dialog, with the steps
    // that work the dialog.
    bool RangeDialog(HWND hPage, int nCommand, const std::function<void(StepScript&, HWND*)>& steps)
    {
        StepScript script("range dialog");
        static HWND hDlg;
        hDlg = nullptr;
        script.Step("dialog shown", StepScript::DialogShown(nullptr, "参数优选设置", &hDlg), StepScript::Nothing());
        steps(script, &hDlg);
        script.Start();
        ::SendMessageA(hPage, WM_COMMAND, MAKEWPARAM(nCommand, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(hPage, nCommand)));
        script.Stop();
        EXPECT_TRUE(script.Finished()) << script.Failure();
        exchwin::Pump();
        return script.Finished();
    }
    // Flags N for the values first..last in steps of 1, and accepts.
    static std::function<void(StepScript&, HWND*)> FlagN(const char* first, const char* last)
    {
        return [=](StepScript& s, HWND* phDlg) {
            s.Step("flag N", StepScript::Always(), StepScript::ClickButton(phDlg, ExchParamCheckId(0)));
            s.Step("first", StepScript::Always(), StepScript::SetControlText(phDlg, ExchParamEditId(0, 0), first));
            s.Step("last", StepScript::Always(), StepScript::SetControlText(phDlg, ExchParamEditId(0, 1), last));
            s.Step("step", StepScript::Always(), StepScript::SetControlText(phDlg, ExchParamEditId(0, 2), "1"));
            s.Step("accept", StepScript::Always(), StepScript::ClickButton(phDlg, 3));
        };
    }
    std::vector<int> RowIds()
    {
        std::vector<int> ids;
        CListCtrl& list = OptimizePage()->GetList();
        for (int i = 0; i < list.GetItemCount(); ++i)
            ids.push_back(static_cast<int>(list.GetItemData(i)));
        return ids;
    }
    std::vector<double> Column(int nColumn)
    {
        std::vector<double> v;
        CListCtrl& list = OptimizePage()->GetList();
        for (int i = 0; i < list.GetItemCount(); ++i)
            v.push_back(std::atof(list.GetItemText(i, nColumn)));
        return v;
    }
    void ClickColumn(int nColumn)
    {
        CListCtrl& list = OptimizePage()->GetList();
        NMLISTVIEW nm = {};
        nm.hdr = {list.GetSafeHwnd(), IDC_EO_LIST, static_cast<UINT>(LVN_COLUMNCLICK)};
        nm.iItem = -1;
        nm.iSubItem = nColumn;
        ::SendMessageA(OptimizePage()->GetSafeHwnd(), WM_NOTIFY, IDC_EO_LIST, reinterpret_cast<LPARAM>(&nm));
    }
    void SelectRow(int row)
    {
        CListCtrl& list = OptimizePage()->GetList();
        if (row >= 0)
            list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        list.SetSelectionMark(row);
    }
};

}  // namespace

TEST_F(ResultPagesTest, ARunWithoutOptimisedParametersEndsInTheResultDialog)
{
    Prepare(formula, "1");
    CExchPageTest* page = TestPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Caption(), "系统评测-T-测试设置");
    // The summary over the page's frame.
    const std::string summary(page->GetSummary().GetTextRange(0, -1));
    EXPECT_NE(summary.find("系统测试设定"), std::string::npos);
    EXPECT_NE(summary.find("技术指标-T"), std::string::npos);
    EXPECT_TRUE(::IsWindowVisible(page->GetSummary().GetSafeHwnd()));
    EXPECT_EQ(page->GetSummary().GetTip(), nullptr);
    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(Sheet(), image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("tradetest-test-page.png")));

    ASSERT_TRUE(ExecuteToEnd());
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
    EXPECT_EQ(ExecuteText(), "执行");
    EXPECT_EQ(OptimizePage(), nullptr);
    CDlgSingleExchCalcResult* dlg = ResultDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(::IsWindowVisible(dlg->GetSafeHwnd()));
    EXPECT_EQ(harness::WindowTextBytes(dlg->GetSafeHwnd()), "技术指标-T无参数-评测结果");
    EXPECT_EQ(dlg->GetResultId(), 0);
    EXPECT_EQ(dlg->GetTabs().GetItemCount(), 5);
    EXPECT_EQ(dlg->GetTabs().GetCurSel(), 0);
    const int stocks = static_cast<int>(sheet->m_engine.m_testRange.m_stocks.GetSize());
    EXPECT_EQ(dlg->GetStockList().GetItemCount(), stocks + 1);
    EXPECT_TRUE(::IsWindowVisible(dlg->GetStockList().GetSafeHwnd()));

    // A second run shows its result in the same dialog.
    ::ShowWindow(dlg->GetSafeHwnd(), SW_HIDE);
    ASSERT_TRUE(ExecuteToEnd());
    EXPECT_EQ(ResultDialog(), dlg);
    EXPECT_TRUE(::IsWindowVisible(dlg->GetSafeHwnd()));
}

TEST_F(ResultPagesTest, FlaggedParametersAddTheOptimisationPage)
{
    Prepare(withParam, "0");
    CExchPageTest* page = TestPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetParams().m_count, 1);
    EXPECT_EQ(page->GetParams().GetOptimisedCount(), 0);

    // 优化参数: N from 3 to 7, five combinations; the summary says so.
    ASSERT_TRUE(RangeDialog(page->GetSafeHwnd(), IDC_ET_OPTIMIZE, FlagN("3", "7")));
    EXPECT_EQ(page->GetParams().GetCombinationCount(), 5);
    const std::string summary(page->GetSummary().GetTextRange(0, -1));
    EXPECT_NE(summary.find("系统将对以下参数进行优化"), std::string::npos) << summary;
    // Not in the engine before the page is left or Execute is pressed.
    EXPECT_EQ(sheet->m_engine.m_paramSet.GetOptimisedCount(), 0);
    // Leaving the page hands the set over, Execute or not.
    Click(IDC_EXCH_BACK);
    EXPECT_NE(ActiveId(), kExchPageTest);
    EXPECT_EQ(sheet->m_engine.m_paramSet.GetCombinationCount(), 5);
    Click(IDC_EXCH_NEXT);
    ASSERT_EQ(ActiveId(), kExchPageTest);
    EXPECT_EQ(page->GetParams().GetCombinationCount(), 5);

    ASSERT_TRUE(ExecuteToEnd());
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
    CExchPageOptimize* opt = OptimizePage();
    ASSERT_NE(opt, nullptr);
    EXPECT_EQ(ActiveId(), kExchPageOptimize);
    EXPECT_EQ(Caption(), "系统评测-P-参数优化");
    EXPECT_EQ(ExecuteText(), "详情");
    EXPECT_TRUE(Enabled(IDC_EXCH_BACK));
    EXPECT_FALSE(Enabled(IDC_EXCH_NEXT));
    EXPECT_EQ(sheet->m_engine.GetResultCount(), 5);
    ASSERT_EQ(opt->GetList().GetItemCount(), 5);
    EXPECT_EQ(ResultDialog(), nullptr);  // no single result shown
    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(Sheet(), image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("tradetest-optimize.png")));

    // Sorted by a column, the greatest first, the same way every time.
    for (int column : {1, 2, 3, 4, 5}) {
        ClickColumn(column);
        const std::vector<int> once = RowIds();
        const std::vector<double> values = Column(column);
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_GE(values[i - 1], values[i]) << "column " << column << " row " << i;
        ClickColumn(column);
        EXPECT_EQ(RowIds(), once) << column;
    }
    // Each N trades its own way, so the order means something.
    ClickColumn(1);
    EXPECT_GT(Column(1).front(), Column(1).back());
    ClickColumn(0);
    EXPECT_EQ(RowIds(), (std::vector<int>{4, 3, 2, 1, 0}));

    // 详情 with no row selected shows nothing; with one, that result.
    SelectRow(-1);
    Click(IDC_EXCH_EXECUTE);
    EXPECT_EQ(ResultDialog(), nullptr);
    SelectRow(1);  // result 3: N = 6
    Click(IDC_EXCH_EXECUTE);
    ASSERT_NE(ResultDialog(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(ResultDialog()->GetSafeHwnd()));
    EXPECT_EQ(ResultDialog()->GetResultId(), 3);
    EXPECT_EQ(harness::WindowTextBytes(ResultDialog()->GetSafeHwnd()), "技术指标-P(6)-评测结果");
    // A double click on a row does the same.
    SelectRow(4);
    NMITEMACTIVATE nm = {};
    nm.hdr = {opt->GetList().GetSafeHwnd(), IDC_EO_LIST, static_cast<UINT>(NM_DBLCLK)};
    nm.iItem = 4;
    ::SendMessageA(opt->GetSafeHwnd(), WM_NOTIFY, IDC_EO_LIST, reinterpret_cast<LPARAM>(&nm));
    EXPECT_EQ(ResultDialog()->GetResultId(), 0);
    EXPECT_EQ(harness::WindowTextBytes(ResultDialog()->GetSafeHwnd()), "技术指标-P(3)-评测结果");

    // Back: the page is gone, the test page shows with Execute.
    Click(IDC_EXCH_BACK);
    EXPECT_EQ(OptimizePage(), nullptr);
    EXPECT_EQ(ActiveId(), kExchPageTest);
    EXPECT_EQ(ExecuteText(), "执行");
    EXPECT_TRUE(Enabled(IDC_EXCH_EXECUTE));
    EXPECT_FALSE(Enabled(IDC_EXCH_NEXT));
    // The flagged set is the engine's; a new run builds the page again.
    EXPECT_EQ(sheet->m_engine.m_paramSet.GetCombinationCount(), 5);
    ASSERT_TRUE(ExecuteToEnd());
    ASSERT_NE(OptimizePage(), nullptr);
    EXPECT_EQ(OptimizePage()->GetList().GetItemCount(), 5);
    EXPECT_EQ(ExecuteText(), "详情");
}

TEST_F(ResultPagesTest, ReoptimisingNeedsOkAndAFlaggedParameter)
{
    Prepare(withParam, "0");
    ASSERT_TRUE(RangeDialog(TestPage()->GetSafeHwnd(), IDC_ET_OPTIMIZE, FlagN("3", "7")));
    ASSERT_TRUE(ExecuteToEnd());
    CExchPageOptimize* opt = OptimizePage();
    ASSERT_NE(opt, nullptr);
    ASSERT_EQ(opt->GetList().GetItemCount(), 5);
    const HWND hPage = opt->GetSafeHwnd();
    const auto runs = [&] { return sheet->m_engine.GetResultCount(); };

    // 取消: nothing starts, the rows stay.
    ASSERT_TRUE(RangeDialog(hPage, IDC_EO_REOPTIMIZE, [](StepScript& s, HWND* phDlg) {
        s.Step("cancel", StepScript::Always(), StepScript::ClickButton(phDlg, IDCANCEL));
    }));
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
    EXPECT_EQ(ExecuteText(), "详情");
    EXPECT_EQ(opt->GetList().GetItemCount(), 5);

    // OK with N no longer flagged: still nothing starts.
    ASSERT_TRUE(RangeDialog(hPage, IDC_EO_REOPTIMIZE, [](StepScript& s, HWND* phDlg) {
        s.Step("unflag N", StepScript::Always(), StepScript::ClickButton(phDlg, ExchParamCheckId(0)));
        s.Step("zero", StepScript::ControlTextIs(phDlg, IDC_EP_COUNT, "总共要进行0次计算"),
               StepScript::ClickButton(phDlg, 3));
    }));
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
    EXPECT_EQ(ExecuteText(), "详情");
    EXPECT_EQ(opt->GetList().GetItemCount(), 5);
    EXPECT_EQ(runs(), 5);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];

    // Flagged again over 10 to 11: a new run, two rows when it ends.
    ASSERT_TRUE(RangeDialog(hPage, IDC_EO_REOPTIMIZE, FlagN("10", "11")));
    ASSERT_TRUE(harness::PumpUntil(
        [&] { return ExecuteText() != "停止" && ExchCalcLock.GetState() == kCalcIdle && runs() == 2; }, 60000));
    exchwin::Pump();
    ASSERT_EQ(OptimizePage(), opt);
    EXPECT_EQ(opt->GetList().GetItemCount(), 2);
    EXPECT_EQ(ExecuteText(), "详情");
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
}
