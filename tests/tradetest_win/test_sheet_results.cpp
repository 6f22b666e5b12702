// How a run's end shows its results: the single result for a run without
// optimised parameters, else the optimisation page as a sixth page (made
// once per run, activated, filled; Execute "详情" asks it for details),
// which Back and tab clicks remove again.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ExchSheetTestSupport.h"
#include "tradetest/win/ExchSheetIds.h"

namespace {

using namespace exchwin;

// An optimisation page on the close-out page's template.
class CFakeOptimizePage : public CExchOptimizePage {
public:
    explicit CFakeOptimizePage(CWnd* pSheet) : CExchOptimizePage(kExchPageOptimize, pSheet, nullptr, "参数优化") {}
    ~CFakeOptimizePage() override { ++s_deleted; }

    BOOL Create(UINT, CWnd* pParent) override { return CExchOptimizePage::Create(IDD_EXCH_PAGE_CLOSE, pParent); }
    BOOL SetupList() override
    {
        ++setups;
        return s_setupAnswer;
    }
    void FillList() override { ++fills; }
    void ShowDetails() override { ++details; }

    int setups = 0, fills = 0, details = 0;
    static int s_deleted;
    static BOOL s_setupAnswer;
};
int CFakeOptimizePage::s_deleted = 0;
BOOL CFakeOptimizePage::s_setupAnswer = TRUE;

class CCountingSheet : public CSheetExchMain {
public:
    using CSheetExchMain::CSheetExchMain;
    int ShowResult(int nResultId) override
    {
        shown.push_back(nResultId);
        return CSheetExchMain::ShowResult(nResultId);
    }
    CExchOptimizePage* MakeOptimizePage() override
    {
        ++made;
        last = new CFakeOptimizePage(this);
        return last;
    }
    std::vector<int> shown;
    int made = 0;
    CFakeOptimizePage* last = nullptr;
};

class SheetResults : public SheetTest {
protected:
    void SetUp() override
    {
        SheetTest::SetUp();
        CFakeOptimizePage::s_deleted = 0;
        CFakeOptimizePage::s_setupAnswer = TRUE;
        counting = OpenSheet<CCountingSheet>();
        ASSERT_NE(counting, nullptr);
        HandFormula(formula);
        ASSERT_TRUE(sheet->ShowLastPage());
    }
    // A run that ends with its results (the engine's notifications).
    void RunToDone()
    {
        Notify(CDC_EXCH_STARTED, 0);
        Notify(CDC_EXCH_PROGRESS, 100);
        Notify(CDC_EXCH_DONE, 0);
    }
    CCountingSheet* counting = nullptr;
};

TEST_F(SheetResults, ARealRunWithoutOptimisedParametersShowsResultZero)
{
    PrepareRun();
    sheet->m_engine.m_paramSet.Free();
    Click(IDC_EXCH_EXECUTE);
    ASSERT_TRUE(harness::PumpUntil([&] { return !counting->shown.empty(); }, 60000));
    Pump();
    EXPECT_EQ(counting->shown, (std::vector<int>{0}));
    EXPECT_EQ(counting->made, 0);
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
    EXPECT_EQ(ExecuteText(), "执行");
    EXPECT_EQ(sheet->m_engine.GetResultCount(), 1);
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
}

TEST_F(SheetResults, OptimisedParametersBringTheOptimisationPageWhichBackRemoves)
{
    const int nFixed = sheet->GetPageCount();
    const int nLastId = sheet->GetPageAt(nFixed - 1)->m_nPageId;
    FlagOneParameter();
    RunToDone();
    ASSERT_NE(counting->last, nullptr);
    EXPECT_TRUE(counting->shown.empty());
    EXPECT_EQ(sheet->GetPageCount(), nFixed + 1);
    EXPECT_EQ(ActiveId(), kExchPageOptimize);
    EXPECT_EQ(counting->last->setups, 1);
    EXPECT_EQ(counting->last->fills, 1);
    EXPECT_EQ(Caption(), "系统评测-T-参数优化");
    EXPECT_EQ(ExecuteText(), "详情");
    EXPECT_TRUE(Enabled(IDC_EXCH_BACK));
    EXPECT_FALSE(Enabled(IDC_EXCH_NEXT));
    EXPECT_TRUE(Enabled(IDC_EXCH_EXECUTE));
    EXPECT_EQ(sheet->m_tabs.GetSelectedIndex(), -1);  // no item for this page

    // Execute reads "详情": the page shows its selected row.
    Click(IDC_EXCH_EXECUTE);
    EXPECT_EQ(counting->last->details, 1);

    // A second run while the page exists: activated and refilled, not made again.
    RunToDone();
    EXPECT_EQ(counting->made, 1);
    EXPECT_EQ(counting->last->fills, 2);
    EXPECT_EQ(counting->last->setups, 1);

    // Back: the page is gone and the last fixed page shows, ready to run.
    Click(IDC_EXCH_BACK);
    EXPECT_EQ(CFakeOptimizePage::s_deleted, 1);
    EXPECT_EQ(sheet->GetPageCount(), nFixed);
    EXPECT_EQ(sheet->FindPage(kExchPageOptimize), nullptr);
    EXPECT_EQ(ActiveId(), nLastId);
    EXPECT_EQ(ExecuteText(), "执行");
    EXPECT_TRUE(Enabled(IDC_EXCH_EXECUTE));
    EXPECT_FALSE(Enabled(IDC_EXCH_NEXT));
    EXPECT_EQ(sheet->m_tabs.GetSelectedIndex(), nFixed - 1);

    // The next run builds it again.
    RunToDone();
    EXPECT_EQ(counting->made, 2);
    EXPECT_EQ(ActiveId(), kExchPageOptimize);
}

TEST_F(SheetResults, ATabClickRemovesTheOptimisationPage)
{
    FlagOneParameter();
    RunToDone();
    ASSERT_EQ(ActiveId(), kExchPageOptimize);
    const DWORD_PTR user = reinterpret_cast<DWORD_PTR>(Sheet());
    EXPECT_EQ(CSheetExchMain::OnTabClicked(user, 0, kExchPageMethod), 0);
    EXPECT_EQ(CFakeOptimizePage::s_deleted, 1);
    EXPECT_EQ(sheet->FindPage(kExchPageOptimize), nullptr);
    EXPECT_EQ(ActiveId(), kExchPageMethod);
    EXPECT_EQ(ExecuteText(), "执行");
    EXPECT_FALSE(Enabled(IDC_EXCH_EXECUTE));
}

TEST_F(SheetResults, APageThatCannotShowItsListEndsTheRunWithABox)
{
    const int nFixed = sheet->GetPageCount();
    FlagOneParameter();
    CFakeOptimizePage::s_setupAnswer = FALSE;
    RunToDone();
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"显示计算结果失败!"}));
    // The sheet is idle again, without the page, on a page that shows.
    EXPECT_EQ(sheet->GetPageCount(), nFixed);
    EXPECT_NE(sheet->GetActivePage(), nullptr);
    EXPECT_EQ(ExecuteText(), "执行");
    EXPECT_TRUE(Visible(IDC_EXCH_TABS));
    EXPECT_EQ(sheet->m_engine.m_acceptBlocks, 1);
}

}  // namespace
