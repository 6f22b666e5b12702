// The trading-test sheet: its pages in order with their captions and tab
// items, the notifications of the engine (captions, strip and bar, failure
// boxes, the formula change), Enter, tab clicks, and real runs against the
// sample host's answers that fail by code or are stopped.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ExchSheetTestSupport.h"
#include "tests/harness/Screenshot.h"
#include "tradetest/win/ExchPageBuy.h"
#include "tradetest/win/ExchPageClose.h"
#include "tradetest/win/ExchPageMethod.h"
#include "tradetest/win/ExchPageModel.h"
#include "tradetest/win/ExchSheetIds.h"

namespace {

using namespace exchwin;

const char* TitleOf(int nPageId)
{
    switch (nPageId) {
    case kExchPageMethod: return "选择方法";
    case kExchPageBuy: return "买入设置";
    case kExchPageClose: return "平仓设置";
    case kExchPageModel: return "市场模型设置";
    case kExchPageTest: return "测试设置";
    case kExchPageOptimize: return "参数优化";
    default: return "?";
    }
}

// What the sheet forwards to the page that shows, seen from the page's
// window.
struct ForwardWatch {
    static ForwardWatch* s_pActive;
    HWND hPage = nullptr;
    WNDPROC pfnOld = nullptr;
    UINT nMessage = 0;
    std::vector<WPARAM> codes;
    std::function<void(WPARAM, LPARAM)> onCode;

    ForwardWatch(HWND h, UINT message) : hPage(h), nMessage(message)
    {
        s_pActive = this;
        pfnOld = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ForwardWatch::Proc)));
    }
    ~ForwardWatch()
    {
        if (::IsWindow(hPage))
            ::SetWindowLongPtrA(hPage, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfnOld));
        s_pActive = nullptr;
    }
    // At the run's first progress a click on the sheet's button nId is
    // posted: it arrives through the queue, as a user's click does.
    void ClickAtFirstProgress(HWND hSheet, int nId)
    {
        onCode = [this, hSheet, nId](WPARAM code, LPARAM) {
            if (code == CDC_EXCH_PROGRESS && !bClickPosted) {
                bClickPosted = true;
                ::PostMessageA(hSheet, WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED),
                               reinterpret_cast<LPARAM>(::GetDlgItem(hSheet, nId)));
            }
        };
    }
    bool RunEnded() const
    {
        for (WPARAM c : codes)
            if (c == CDC_EXCH_FAILED || c == CDC_EXCH_DONE)
                return true;
        return false;
    }
    bool bClickPosted = false;

    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l)
    {
        ForwardWatch* self = s_pActive;
        if (self && msg == self->nMessage) {
            self->codes.push_back(w);
            if (self->onCode)
                self->onCode(w, l);
        }
        return ::CallWindowProcA(self ? self->pfnOld : ::DefWindowProcA, h, msg, w, l);
    }
};
ForwardWatch* ForwardWatch::s_pActive = nullptr;

TEST_F(SheetTest, PagesComeInOrderWithTheirTabItemsAndCaptions)
{
    ASSERT_NE(OpenSheet(), nullptr);
    EXPECT_EQ(ExchSheetEngine, &sheet->m_engine);
    // The pages that are part of the module, in the fixed order.
    const int n = sheet->GetPageCount();
    ASSERT_GE(n, 2);
    EXPECT_EQ(sheet->GetPageAt(0)->m_nPageId, kExchPageMethod);
    ASSERT_NE(sheet->FindPage(kExchPageClose), nullptr);
    for (int i = 1; i < n; ++i)
        EXPECT_LT(sheet->GetPageAt(i - 1)->m_nPageId, sheet->GetPageAt(i)->m_nPageId);
    EXPECT_EQ(sheet->FindPage(kExchPageOptimize), nullptr);

    // One tab item per page, numbered by its place in the full order.
    const char* numbers[5] = {"①", "②", "③", "④", "⑤"};
    ASSERT_EQ(sheet->m_tabs.GetItemCount(), n);
    for (int i = 0; i < n; ++i) {
        const int id = sheet->GetPageAt(i)->m_nPageId;
        EXPECT_EQ(sheet->m_tabs.GetItem(i)->id, id);
        EXPECT_STREQ(sheet->m_tabs.GetItem(i)->text.GetString(), numbers[id - kExchPageMethod]);
    }
    EXPECT_EQ(sheet->m_tabs.GetSelectedIndex(), 0);
    EXPECT_TRUE(Visible(IDC_EXCH_TABS));
    EXPECT_FALSE(Visible(IDC_EXCH_PROGRESS));
    EXPECT_EQ(ExecuteText(), "执行");
    // The strip and the bar share the place left of Back.
    RECT rcTabs, rcBar, rcBack;
    ::GetWindowRect(sheet->m_tabs.GetSafeHwnd(), &rcTabs);
    ::GetWindowRect(sheet->m_progress.GetSafeHwnd(), &rcBar);
    ::GetWindowRect(::GetDlgItem(Sheet(), IDC_EXCH_BACK), &rcBack);
    EXPECT_TRUE(::EqualRect(&rcTabs, &rcBar));
    EXPECT_EQ(rcTabs.right, rcBack.left - 8);
    EXPECT_EQ(rcTabs.top, rcBack.top + 1);
    EXPECT_EQ(rcTabs.bottom, rcBack.bottom - 1);

    // Without a formula the caption names the page alone; with one, the
    // formula too.
    EXPECT_EQ(Caption(), "系统评测-选择方法");
    HandFormula(formula);
    ASSERT_EQ(sheet->m_engine.m_header.m_formula, formula);
    for (int i = n - 1; i >= 0; --i) {
        const int id = sheet->GetPageAt(i)->m_nPageId;
        ASSERT_TRUE(Activate(id)) << id;
        EXPECT_EQ(Caption(), std::string("系统评测-T-") + TitleOf(id)) << id;
    }
    // The close-out page as the user sees it, the strip's second item red.
    ASSERT_TRUE(Activate(kExchPageClose));
    sheet->SyncTabStrip();
    Pump();
    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(Sheet(), image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("tradetest-sheet-close.png")));
}

TEST_F(SheetTest, TheMethodPageNeedsAFormulaAndStoresPeriodAndExRights)
{
    ASSERT_NE(OpenSheet(), nullptr);
    auto* pMethod = static_cast<CExchPageMethod*>(sheet->FindPage(kExchPageMethod));
    ASSERT_TRUE(pMethod && pMethod->GetSafeHwnd());
    // A stored period outside 1 to 9 shows 日线.
    EXPECT_EQ(harness::WindowTextBytes(pMethod->m_period.GetSafeHwnd()), "日线");

    Click(IDC_EXCH_NEXT);
    ASSERT_EQ(boxes.texts, (std::vector<std::string>{"请选择指标!"}));
    EXPECT_EQ(boxes.captions[0], "评测系统提示");
    EXPECT_TRUE(boxes.types[0] & MB_ICONWARNING);
    EXPECT_EQ(ActiveId(), kExchPageMethod);

    // A formula chosen, then a group node: the formula is gone again.
    HandFormula(formula);
    EXPECT_TRUE(pMethod->m_panel.IsWindowVisible());
    ::SendMessageA(pMethod->GetSafeHwnd(), 0x468, 7, 0);
    EXPECT_EQ(pMethod->m_block.m_formula, nullptr);
    EXPECT_FALSE(pMethod->m_panel.IsWindowVisible());
    boxes.Clear();
    Click(IDC_EXCH_NEXT);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"请选择指标!"}));

    // Chosen again, with 周线 and exact ex-rights: Next hands them over.
    HandFormula(formula);
    pMethod->m_period.SetCurSel(pMethod->m_period.FindStringExact(-1, "周线"));
    pMethod->CheckDlgButton(IDC_METHOD_EXACT, BST_CHECKED);
    boxes.Clear();
    Click(IDC_EXCH_NEXT);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_NE(ActiveId(), kExchPageMethod);
    EXPECT_EQ(sheet->m_engine.m_header.m_formula, formula);
    EXPECT_EQ(sheet->m_engine.m_header.m_period, PeriodNameToIndex("周线"));
    EXPECT_EQ(sheet->m_engine.m_header.m_exactExRights, 1);
    EXPECT_TRUE(Enabled(IDC_EXCH_BACK));
}

TEST_F(SheetTest, ANewFormulaResetsTheBuyRuleAndTheSameOneChangesNothing)
{
    ASSERT_NE(OpenSheet(), nullptr);
    HandFormula(formula);
    CExchMoneyRule& rule = sheet->m_engine.m_moneyRule;
    rule.m_buyLine = "kept";
    rule.m_buyCompare.m_nOperator = 3;

    ForwardWatch watch(sheet->GetActivePage()->GetSafeHwnd(), CompileData());
    // The engine's own formula, or none: nothing happens, nothing is passed on.
    Notify(CDC_EXCH_FORMULA_CHANGED, reinterpret_cast<LPARAM>(formula));
    Notify(CDC_EXCH_FORMULA_CHANGED, 0);
    EXPECT_TRUE(watch.codes.empty());
    EXPECT_STREQ(rule.m_buyLine.GetString(), "kept");
    HandFormula(formula);  // the same formula chosen again
    EXPECT_STREQ(rule.m_buyLine.GetString(), "kept");
    EXPECT_EQ(rule.m_buyCompare.m_nOperator, 3);

    // Another formula: the rule starts again from it and the page hears it.
    watch.codes.clear();
    HandFormula(other);
    EXPECT_EQ(sheet->m_engine.m_header.m_formula, other);
    EXPECT_EQ(rule.m_buyCompare.m_nOperator, 0);
    EXPECT_STREQ(rule.m_buyCompare.m_strValue1.Get().GetString(), "5");
    EXPECT_EQ(watch.codes, (std::vector<WPARAM>{CDC_EXCH_FORMULA_CHANGED}));
    // The buy page took the rule made for the new formula: its last line.
    if (auto* pBuy = dynamic_cast<CExchPageBuy*>(sheet->FindPage(kExchPageBuy))) {
        EXPECT_STREQ(pBuy->m_block.m_buyLine.GetString(), "Z");
        EXPECT_EQ(pBuy->m_block.m_buyCompare.m_nOperator, 0);
    }
}

TEST_F(SheetTest, NotificationsDriveCaptionsStripBarAndFailureBoxes)
{
    ASSERT_NE(OpenSheet(), nullptr);
    HandFormula(formula);
    ForwardWatch watch(sheet->GetActivePage()->GetSafeHwnd(), CompileData());

    Notify(CDC_EXCH_STARTED, 0);
    EXPECT_EQ(ExecuteText(), "停止");
    EXPECT_FALSE(Visible(IDC_EXCH_TABS));
    EXPECT_TRUE(Visible(IDC_EXCH_PROGRESS));
    EXPECT_EQ(sheet->m_engine.m_acceptBlocks, 0);
    Notify(CDC_EXCH_PROGRESS, 40);
    EXPECT_EQ(::SendMessageA(sheet->m_progress.GetSafeHwnd(), PBM_GETPOS, 0, 0), 40);
    // A page applying its block meanwhile changes nothing in the engine.
    CExchHeader header;
    header.m_formula = other;
    sheet->m_engine.SetSettingBlock(&header);
    EXPECT_EQ(sheet->m_engine.m_header.m_formula, formula);
    Notify(CDC_EXCH_STOPPED, 0);
    EXPECT_EQ(ExecuteText(), "执行");
    EXPECT_TRUE(Visible(IDC_EXCH_TABS));
    EXPECT_FALSE(Visible(IDC_EXCH_PROGRESS));
    EXPECT_EQ(::SendMessageA(sheet->m_progress.GetSafeHwnd(), PBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(sheet->m_engine.m_acceptBlocks, 1);
    EXPECT_TRUE(boxes.texts.empty());

    struct Case {
        int code;
        const char* text;  // null: no box
    };
    const Case cases[] = {
        {1, "计算失败:未知的原因!"},
        {100, "计算失败:没有用于计算的数据!"},
        {101, "计算失败:传入无效的参数!"},
        {102, "计算失败:没有指定公式或公式不正确!"},
        {103, "计算失败:单支股票的计算不成功!"},
        {104, "计算失败:系统内存不足或其它内存错误!"},
        {105, "计算失败:对各股票评测结果的统计不成功!"},
        {106, nullptr},  // the user's stop
        {0, nullptr},
        {2, nullptr},
        {999, nullptr},
    };
    for (const Case& c : cases) {
        boxes.Clear();
        Notify(CDC_EXCH_STARTED, 0);
        Notify(CDC_EXCH_FAILED, c.code);
        if (c.text) {
            ASSERT_EQ(boxes.texts.size(), 1u) << c.code;
            EXPECT_EQ(boxes.texts[0], c.text);
            EXPECT_EQ(boxes.captions[0], "评测系统提示");
            EXPECT_TRUE(boxes.types[0] & MB_ICONWARNING);
        } else {
            EXPECT_TRUE(boxes.texts.empty()) << c.code;
        }
        EXPECT_EQ(ExecuteText(), "执行") << c.code;
        EXPECT_TRUE(Visible(IDC_EXCH_TABS)) << c.code;
        EXPECT_EQ(sheet->m_engine.m_acceptBlocks, 1) << c.code;
    }
    // Every notification went on to the page, the others (7775-7778) too.
    Notify(7775, 0);
    Notify(7778, 0);
    ASSERT_GE(watch.codes.size(), 5u);
    EXPECT_EQ(watch.codes[0], static_cast<WPARAM>(CDC_EXCH_STARTED));
    EXPECT_EQ(watch.codes[1], static_cast<WPARAM>(CDC_EXCH_PROGRESS));
    EXPECT_EQ(watch.codes[2], static_cast<WPARAM>(CDC_EXCH_STOPPED));
    EXPECT_EQ(watch.codes[watch.codes.size() - 2], 7775u);
    EXPECT_EQ(watch.codes.back(), 7778u);
}

TEST_F(SheetTest, TheCloseOutPageChecksItsRulesWheneverItIsLeftByTheUser)
{
    ASSERT_NE(OpenSheet(), nullptr);
    ASSERT_TRUE(Activate(kExchPageClose));
    auto* pClose = static_cast<CExchPageClose*>(sheet->GetActivePage());
    // The stored defaults on the page.
    EXPECT_EQ(pClose->IsDlgButtonChecked(IDC_CLOSE_TARGET_ON), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(harness::ControlTextBytes(pClose->GetSafeHwnd(), IDC_CLOSE_TARGET_BARS), "20");
    EXPECT_EQ(harness::ControlTextBytes(pClose->GetSafeHwnd(), IDC_CLOSE_PROFIT), "10");
    EXPECT_EQ(harness::ControlTextBytes(pClose->GetSafeHwnd(), IDC_CLOSE_FALL_BARS), "10");

    struct Case {
        const char* name;
        int checks[5];  // 1194, 1185, 1184, 1186, 1187
        const char* edits[3];  // 1195, 1189, 1188
        const char* box;  // null: accepted
    };
    const Case cases[] = {
        {"target period empty", {1, 0, 0, 0, 0}, {"", "10", "4"}, "平仓周期不能为空"},
        {"target period 0", {1, 0, 0, 0, 0}, {"0", "10", "4"}, "平仓周期必须大于0"},
        {"profit empty", {0, 1, 0, 0, 0}, {"20", " ", "4"}, "目标利润止赢不能为空"},
        {"profit negative", {0, 1, 0, 0, 0}, {"20", "-3", "4"}, "目标利润止赢必须大于0"},
        // Stored by its whole part, 0.5 would become a stop at 0%.
        {"profit below 1", {0, 1, 0, 0, 0}, {"20", "0.5", "4"}, "目标利润止赢必须大于0"},
        {"loss empty", {0, 0, 1, 0, 0}, {"20", "10", ""}, "损失止损不能为空"},
        {"loss 0", {0, 0, 1, 0, 0}, {"20", "10", "0"}, "最大损失止损必须大于0"},
        {"target checked before profit", {1, 1, 0, 0, 0}, {"", "", "4"}, "平仓周期不能为空"},
        {"nothing on", {0, 0, 0, 0, 0}, {"20", "10", "4"}, "平仓条件不能为空"},
        {"unchecked rules are not checked", {0, 0, 0, 1, 0}, {"", "", ""}, nullptr},
        {"all on", {1, 1, 1, 1, 1}, {"20", "2.5", "4"}, nullptr},
    };
    const int checkIds[5] = {IDC_CLOSE_TARGET_ON, IDC_CLOSE_PROFIT_ON, IDC_CLOSE_LOSS_ON, IDC_CLOSE_FALL_ON,
                             IDC_CLOSE_SIDE_ON};
    const int editIds[3] = {IDC_CLOSE_TARGET_BARS, IDC_CLOSE_PROFIT, IDC_CLOSE_LOSS};
    for (const Case& c : cases) {
        for (int i = 0; i < 5; ++i)
            pClose->CheckDlgButton(checkIds[i], c.checks[i] ? BST_CHECKED : BST_UNCHECKED);
        for (int i = 0; i < 3; ++i)
            pClose->SetDlgItemText(editIds[i], c.edits[i]);
        // Leaving by Back and by Next are checked alike.
        for (int direction : {0, 1}) {
            boxes.Clear();
            const BOOL bLeft = pClose->OnKillActive(direction);
            if (c.box) {
                EXPECT_FALSE(bLeft) << c.name;
                EXPECT_EQ(boxes.texts, (std::vector<std::string>{c.box})) << c.name;
            } else {
                EXPECT_TRUE(bLeft) << c.name;
                EXPECT_TRUE(boxes.texts.empty()) << c.name;
            }
        }
        // A change the sheet makes itself is never refused.
        boxes.Clear();
        EXPECT_TRUE(pClose->OnKillActive(-1)) << c.name;
        EXPECT_TRUE(boxes.texts.empty()) << c.name;
    }

    // What the accepted page handed to the engine: whole parts, truncated
    // percents.
    pClose->SetDlgItemText(IDC_CLOSE_FALL_BARS, "7");
    pClose->SetDlgItemText(IDC_CLOSE_FALL_PERCENT, "2.5");
    pClose->SetDlgItemText(IDC_CLOSE_SIDE_BARS, "15");
    pClose->SetDlgItemText(IDC_CLOSE_SIDE_PERCENT, "-3.9");
    ASSERT_TRUE(pClose->OnKillActive(1));
    const CExchCloseRule& rule = sheet->m_engine.m_closeRule;
    EXPECT_EQ(rule.m_targetOn, 1);
    EXPECT_EQ(rule.m_sidewaysOn, 1);
    EXPECT_FLOAT_EQ(rule.m_targetBars, 20.0f);
    EXPECT_FLOAT_EQ(rule.m_takeProfitPercent, 2.0f);
    EXPECT_FLOAT_EQ(rule.m_stopLossPercent, 4.0f);
    EXPECT_EQ(rule.m_fallBackBars, 7);
    EXPECT_EQ(rule.m_fallBackPercent, 2);
    EXPECT_EQ(rule.m_sidewaysBars, 15);
    EXPECT_EQ(rule.m_sidewaysPercent, -3);
    // Shown again as stored.
    pClose->FillControls();
    EXPECT_EQ(harness::ControlTextBytes(pClose->GetSafeHwnd(), IDC_CLOSE_PROFIT), "2");
    EXPECT_EQ(harness::ControlTextBytes(pClose->GetSafeHwnd(), IDC_CLOSE_FALL_PERCENT), "2");
}

TEST_F(SheetTest, TabClicksSwitchPagesThroughTheirChecks)
{
    ASSERT_NE(OpenSheet(), nullptr);
    const int nClose = [&] {
        for (int i = 0; i < sheet->GetPageCount(); ++i)
            if (sheet->GetPageAt(i)->m_nPageId == kExchPageClose)
                return i;
        return -1;
    }();
    ASSERT_GT(nClose, 0);
    const HWND hSheet = Sheet();
    const DWORD_PTR user = reinterpret_cast<DWORD_PTR>(hSheet);

    // The current page: nothing to do. Forward without a formula: refused.
    EXPECT_EQ(CSheetExchMain::OnTabClicked(user, 0, kExchPageMethod), 1);
    EXPECT_EQ(CSheetExchMain::OnTabClicked(user, nClose, kExchPageClose), 1);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"请选择指标!"}));
    EXPECT_EQ(ActiveId(), kExchPageMethod);

    HandFormula(formula);
    EXPECT_EQ(CSheetExchMain::OnTabClicked(user, nClose, kExchPageClose), 0);
    EXPECT_EQ(ActiveId(), kExchPageClose);
    EXPECT_TRUE(Enabled(IDC_EXCH_BACK));
    const bool bLast = nClose == sheet->GetPageCount() - 1;
    EXPECT_EQ(Enabled(IDC_EXCH_NEXT), !bLast);
    EXPECT_EQ(Enabled(IDC_EXCH_EXECUTE), bLast);

    // Back to the method page through a click on its item: the close-out
    // page is checked first.
    auto* pClose = sheet->GetActivePage();
    for (int id : {IDC_CLOSE_TARGET_ON, IDC_CLOSE_PROFIT_ON, IDC_CLOSE_LOSS_ON, IDC_CLOSE_FALL_ON, IDC_CLOSE_SIDE_ON})
        pClose->CheckDlgButton(id, BST_UNCHECKED);
    boxes.Clear();
    const RECT rc = {sheet->m_tabs.GetItem(0)->rect.left, sheet->m_tabs.GetItem(0)->rect.top,
                     sheet->m_tabs.GetItem(0)->rect.right, sheet->m_tabs.GetItem(0)->rect.bottom};
    const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    sheet->m_tabs.SelectIndex(nClose);
    ::SendMessageA(sheet->m_tabs.GetSafeHwnd(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"平仓条件不能为空"}));
    EXPECT_EQ(ActiveId(), kExchPageClose);
    EXPECT_EQ(sheet->m_tabs.GetSelectedIndex(), nClose);  // a refusal moves nothing

    pClose->CheckDlgButton(IDC_CLOSE_TARGET_ON, BST_CHECKED);
    ::SendMessageA(sheet->m_tabs.GetSafeHwnd(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(ActiveId(), kExchPageMethod);
    EXPECT_EQ(sheet->m_tabs.GetSelectedIndex(), 0);
    EXPECT_FALSE(Enabled(IDC_EXCH_BACK));
    EXPECT_TRUE(Enabled(IDC_EXCH_NEXT));
    EXPECT_FALSE(Enabled(IDC_EXCH_EXECUTE));

    // A handle that names no window any more.
    EXPECT_EQ(CSheetExchMain::OnTabClicked(reinterpret_cast<DWORD_PTR>(host.GetWindow()) + 4, 1, 0), 1);
}

TEST_F(SheetTest, EnterMovesOnWhileNextIsEnabledAndExecutesOnTheLastPage)
{
    ASSERT_NE(OpenSheet(), nullptr);
    HandFormula(formula);
    auto* pMethod = static_cast<CExchPageMethod*>(sheet->GetActivePage());
    // Enter in a control of the page, through the thread's message loop.
    ::PostMessageA(pMethod->GetDlgItemHandle(IDC_METHOD_EXACT), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_NE(ActiveId(), kExchPageMethod);
    EXPECT_TRUE(boxes.texts.empty());

    // On the last page Enter is Execute: with nothing to test the run
    // fails with its box.
    ASSERT_TRUE(sheet->ShowLastPage());
    sheet->m_engine.m_testRange.m_stocks.RemoveAll();
    sheet->m_engine.m_testRange.m_singleStock = 0;
    // The market-model page hands its own list over when Execute is pressed on it.
    if (CKivWizardPage* pPage = sheet->FindPage(kExchPageModel)) {
        auto* pModel = static_cast<CExchPageModel*>(pPage);
        pModel->m_stocks.RemoveAll();
        pModel->FillList();
        pModel->CheckDlgButton(CExchPageModel::kIdSingleStock, BST_UNCHECKED);
        pModel->CheckDlgButton(CExchPageModel::kIdWholeMarket, BST_CHECKED);
    }
    ASSERT_FALSE(Enabled(IDC_EXCH_NEXT));
    const std::string failure = "计算失败:没有用于计算的数据!";
    auto failed = [&] { return std::find(boxes.texts.begin(), boxes.texts.end(), failure) != boxes.texts.end(); };
    ::PostMessageA(sheet->GetActivePage()->GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(harness::PumpUntil(failed, 30000));
    ASSERT_TRUE(harness::PumpUntil([&] { return ExecuteText() == "执行"; }, 30000));
    EXPECT_TRUE(Visible(IDC_EXCH_TABS));
}

TEST_F(SheetTest, AStopDuringARunEndsItQuietly)
{
    ASSERT_NE(OpenSheet(), nullptr);
    HandFormula(formula);
    ASSERT_TRUE(sheet->ShowLastPage());
    // Enough stocks that the run is still going when the stop comes.
    PrepareRun(300);

    ForwardWatch watch(sheet->GetActivePage()->GetSafeHwnd(), CompileData());
    watch.ClickAtFirstProgress(Sheet(), IDC_EXCH_EXECUTE);  // "停止" by then
    Click(IDC_EXCH_EXECUTE);
    ASSERT_TRUE(harness::PumpUntil([&] { return watch.RunEnded(); }, 60000));
    Pump();
    EXPECT_TRUE(watch.bClickPosted);
    // Stopped (no box for the user's stop) or, on a fast machine, done.
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
    EXPECT_EQ(ExecuteText(), "执行");
    EXPECT_TRUE(Visible(IDC_EXCH_TABS));
    EXPECT_FALSE(Visible(IDC_EXCH_PROGRESS));
    EXPECT_EQ(sheet->m_engine.m_acceptBlocks, 1);
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
}

TEST_F(SheetTest, ClosingStoresTheSettingsAndForgetsTheEngine)
{
    ASSERT_NE(OpenSheet(), nullptr);
    HandFormula(formula);
    ASSERT_TRUE(Activate(kExchPageClose));
    // Handed to the engine when the page is left.
    sheet->GetActivePage()->SetDlgItemText(IDC_CLOSE_TARGET_BARS, "33");
    ASSERT_TRUE(sheet->GetActivePage()->OnKillActive(0));
    Click(IDC_EXCH_CLOSE_BUTTON);
    // Ended (a modeless sheet is only hidden by its end).
    EXPECT_FALSE(::IsWindowVisible(Sheet()));
    CloseSheet();
    EXPECT_EQ(ExchSheetEngine, nullptr);
    EXPECT_TRUE(std::filesystem::exists(SettingFile()));
    // The next sheet starts from what was stored.
    ASSERT_NE(OpenSheet(), nullptr);
    ASSERT_TRUE(Activate(kExchPageClose));
    EXPECT_EQ(harness::ControlTextBytes(sheet->GetActivePage()->GetSafeHwnd(), IDC_CLOSE_TARGET_BARS), "33");
}

TEST_F(SheetTest, TheParameterPanelAndTheEnginesParameterSetFollowTheChosenFormula)
{
    auto withParams = [&](const char* pszName, const char* pszWizard, int nParams) {
        auto* pFormula = new CExpression(&host.ExprMap(), &host.VarMap(), &host.FuncMap());
        pFormula->SetName(pszName);
        pFormula->SetType(1);
        const char* names[2] = {"N", "M"};
        for (int i = 0; i < nParams; ++i) {
            auto* pValue = new CNumericValue;
            pValue->SetMin(1);
            pValue->SetMax(100);
            pValue->SetValue(5 + i);
            pFormula->AddParameter(names[i], pValue);
        }
        if (pszWizard)
            pFormula->SetParamWizardText(pszWizard);
        EXPECT_EQ(pFormula->Compile(nParams == 2 ? "X: MA(C,N) - MA(C,M);" : nParams ? "X: MA(C,N);" : "X: C;"), 0);
        auto* pValue = new CExpValue;
        pValue->SetData(pFormula);
        host.ExprMap().SetAt(pFormula->GetKey(), pValue);
        return pFormula;
    };
    struct Case {
        const char* name;
        const char* wizard;
        int params;
        bool noParams;  // "无参数配置！"
        bool lineMode;
        int edits;
    };
    const Case cases[] = {
        {"P0", nullptr, 0, true, false, 0},
        {"P1", nullptr, 1, false, true, 1},  // a heading and one line
        {"P2", nullptr, 2, false, true, 2},
        {"PW", "周期Param#1天", 1, false, false, 1},
    };
    ASSERT_NE(OpenSheet(), nullptr);
    auto* pMethod = static_cast<CExchPageMethod*>(sheet->GetActivePage());
    for (const Case& c : cases) {
        HandFormula(withParams(c.name, c.wizard, c.params));
        EXPECT_TRUE(pMethod->m_panel.IsWindowVisible()) << c.name;
        EXPECT_EQ(pMethod->m_panel.HasNoParameters() != FALSE, c.noParams) << c.name;
        EXPECT_EQ(pMethod->m_panel.IsLineMode() != FALSE, c.lineMode) << c.name;
        EXPECT_EQ(pMethod->m_panel.GetEditCount(), c.edits) << c.name;
        // The engine's optimisation set is made again from the new formula,
        // nothing flagged.
        EXPECT_EQ(sheet->m_engine.m_header.m_formula->GetName(), CString(c.name));
        EXPECT_EQ(sheet->m_engine.m_paramSet.m_count, c.params) << c.name;
        EXPECT_EQ(sheet->m_engine.m_paramSet.GetOptimisedCount(), 0) << c.name;
    }
}

TEST_F(SheetTest, ClosingDuringARunWaitsForTheWorkerFirst)
{
    ASSERT_NE(OpenSheet(), nullptr);
    HandFormula(formula);
    ASSERT_TRUE(sheet->ShowLastPage());
    PrepareRun(300);
    ForwardWatch watch(sheet->GetActivePage()->GetSafeHwnd(), CompileData());
    watch.ClickAtFirstProgress(Sheet(), IDC_EXCH_CLOSE_BUTTON);
    Click(IDC_EXCH_EXECUTE);
    ASSERT_TRUE(harness::PumpUntil([&] { return !::IsWindowVisible(Sheet()); }, 60000));
    // The run had ended (its last notice handled) before the sheet went.
    EXPECT_TRUE(watch.bClickPosted);
    EXPECT_EQ(ExchCalcLock.GetState(), kCalcIdle);
    EXPECT_TRUE(watch.RunEnded());
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
}

TEST_F(SheetTest, TheTabStripMarksTheItemUnderTheMouseAndLetsGoWhenItLeaves)
{
    ASSERT_NE(OpenSheet(), nullptr);
    CTabCtrlExch& tabs = sheet->m_tabs;
    ASSERT_GE(tabs.GetItemCount(), 2);
    const HWND hTabs = tabs.GetSafeHwnd();
    auto centre = [&](int i) {
        const exchtab::TabRect& rc = tabs.GetItem(i)->rect;
        return MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    };
    // Over the selected item nothing turns hot; over the next one it does,
    // and the strip holds the mouse so that leaving reaches it.
    ::SendMessageA(hTabs, WM_MOUSEMOVE, 0, centre(0));
    EXPECT_EQ(tabs.GetItem(0)->state, exchtab::kStateSelected);
    ::SendMessageA(hTabs, WM_MOUSEMOVE, 0, centre(1));
    EXPECT_EQ(tabs.GetItem(1)->state, exchtab::kStateHot);
    EXPECT_EQ(::GetCapture(), hTabs);
    // Off the strip: the mark goes, then the mouse is let go.
    ::SendMessageA(hTabs, WM_MOUSEMOVE, 0, MAKELPARAM(-5, -5));
    EXPECT_EQ(tabs.GetItem(1)->state, exchtab::kStateNormal);
    ::SendMessageA(hTabs, WM_MOUSEMOVE, 0, MAKELPARAM(-5, -5));
    EXPECT_NE(::GetCapture(), hTabs);
    // A refused click (no formula for the next page) leaves no mark behind.
    ::SendMessageA(hTabs, WM_MOUSEMOVE, 0, centre(1));
    ::SendMessageA(hTabs, WM_LBUTTONUP, 0, centre(1));
    EXPECT_EQ(boxes.texts, (std::vector<std::string>{"请选择指标!"}));
    EXPECT_EQ(tabs.GetItem(1)->state, exchtab::kStateNormal);
    EXPECT_EQ(tabs.GetSelectedIndex(), 0);
    EXPECT_NE(::GetCapture(), hTabs);
}

}  // namespace
