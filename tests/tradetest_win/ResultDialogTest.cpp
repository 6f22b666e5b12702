// The result dialog over a result the engine produced on the sample host's
// market: caption, tabs, the per-stock list and its rows, the trade list,
// the layout, the report's tips, and a picture of the 详细 tab.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <string>

#include "TradeWinSupport.h"
#include "shell/base/DataPath.h"
#include "shell/win/DataTip.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/WindowFind.h"
#include "tradetest/win/DlgSingleExchCalcResult.h"
#include "tradetest/win/ExchResultResource.h"

namespace {

RECT ClientRectIn(HWND hParent, HWND hChild)
{
    RECT rc;
    GetWindowRect(hChild, &rc);
    MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

std::string EditText(CRichEditCtrl& edit) { return std::string(edit.GetTextRange(0, -1)); }

// The character position of a text in the edit, or -1.
long FindInEdit(CRichEditCtrl& edit, const char* text)
{
    FINDTEXTEXA ft = {};
    ft.chrg.cpMin = 0;
    ft.chrg.cpMax = -1;
    ft.lpstrText = text;
    return static_cast<long>(edit.SendMessage(EM_FINDTEXTEX, FR_DOWN, reinterpret_cast<LPARAM>(&ft)));
}

}  // namespace

class ResultDialogTest : public tradewin::EngineOnHostTest {
protected:
    CDlgSingleExchCalcResult* dlg = nullptr;

    void TearDown() override
    {
        if (dlg) {
            dlg->DestroyWindow();
            delete dlg;
        }
        EngineOnHostTest::TearDown();
    }
    void Open()
    {
        dlg = new CDlgSingleExchCalcResult(nullptr);
        ASSERT_NE(dlg->GetSafeHwnd(), nullptr);
        ASSERT_EQ(dlg->SetEngine(e.get(), 0), 1);
        dlg->ShowResult(0);
        hosttest::DrainMessages();
    }
    // A tab chosen as a click chooses it.
    void ChooseTab(int tab)
    {
        dlg->GetTabs().SetCurSel(tab);
        NMHDR nm = {dlg->GetTabs().GetSafeHwnd(), IDC_ER_TABS, static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageA(dlg->GetSafeHwnd(), WM_NOTIFY, IDC_ER_TABS, reinterpret_cast<LPARAM>(&nm));
    }
    void ChooseStockRow(int row)
    {
        CListCtrl& list = dlg->GetStockList();
        list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        list.SetSelectionMark(row);
        NMITEMACTIVATE nm = {};
        nm.hdr = {list.GetSafeHwnd(), IDC_ER_STOCKS, static_cast<UINT>(NM_CLICK)};
        nm.iItem = row;
        SendMessageA(dlg->GetSafeHwnd(), WM_NOTIFY, IDC_ER_STOCKS, reinterpret_cast<LPARAM>(&nm));
    }
    bool Visible(CWnd& w) { return w.GetSafeHwnd() && IsWindowVisible(w.GetSafeHwnd()); }
};

TEST_F(ResultDialogTest, ARunOverSeveralStocksShowsTabsStockRowsAndTrades)
{
    UseStocks(-1);
    const int stocks = static_cast<int>(e->m_testRange.m_stocks.GetSize());
    ASSERT_GE(stocks, 3);
    ASSERT_TRUE(RunToEnd());
    Open();

    EXPECT_TRUE(IsWindowVisible(dlg->GetSafeHwnd()));
    EXPECT_EQ(harness::WindowTextBytes(dlg->GetSafeHwnd()), "技术指标-TT(5)-评测结果");
    CKivTabCtrl& tabs = dlg->GetTabs();
    ASSERT_EQ(tabs.GetItemCount(), 5);
    const char* names[] = {"摘要", "详细", "明细", "设定", "提示"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::string(tabs.GetItemText(i)), names[i]) << i;
    EXPECT_EQ(tabs.GetCurSel(), 0);

    // Row 0 stands for every stock, then one row per tested stock.
    CListCtrl& stockList = dlg->GetStockList();
    ASSERT_TRUE(Visible(stockList));
    ASSERT_EQ(stockList.GetItemCount(), stocks + 1);
    EXPECT_EQ(std::string(stockList.GetItemText(0, 0)), "全市场");
    const std::string firstCode(stockList.GetItemText(1, 0));
    EXPECT_EQ(firstCode.size(), 6u);

    // The summary of all stocks, in the report edit over the trade list's place.
    CExchResultEdit& report = dlg->GetReport();
    EXPECT_TRUE(Visible(report));
    EXPECT_FALSE(Visible(dlg->GetTradeList()));
    std::string text = EditText(report);
    EXPECT_NE(text.find("系统测试摘要"), std::string::npos);
    // Read-only, and each run in its colour: the heading red, a label
    // black, its value blue.
    EXPECT_TRUE(report.GetStyle() & ES_READONLY);
    const auto colourAt = [&](long p) {
        report.SetSel(p, p + 1);
        CHARFORMATA cf = {};
        cf.cbSize = sizeof cf;
        report.GetSelectionCharFormat(cf);
        return cf.crTextColor;
    };
    const long heading = FindInEdit(report, "系统测试摘要");
    const long label = FindInEdit(report, "胜率:");
    ASSERT_GE(heading, 0);
    ASSERT_GE(label, 0);
    EXPECT_EQ(colourAt(heading), static_cast<COLORREF>(0x0000FF));
    EXPECT_EQ(colourAt(label), static_cast<COLORREF>(0));
    EXPECT_EQ(colourAt(label + 3), static_cast<COLORREF>(0xFF0000));
    EXPECT_NE(text.find("共" + std::to_string(stocks) + "支"), std::string::npos) << text.substr(0, 400);

    // The layout: the per-stock list at the bottom, the content above it.
    RECT client;
    GetClientRect(dlg->GetSafeHwnd(), &client);
    const RECT rs = ClientRectIn(dlg->GetSafeHwnd(), stockList.GetSafeHwnd());
    const RECT rr = ClientRectIn(dlg->GetSafeHwnd(), report.GetSafeHwnd());
    EXPECT_EQ(rs.bottom, client.bottom - 5);
    EXPECT_EQ(rr.bottom, rs.top - 5);
    EXPECT_EQ(rr.right, client.right - 6);
    EXPECT_EQ(rs.right, client.right - 6);

    // 明细: the trade list in the report's place, every stock's trades.
    ChooseTab(CDlgSingleExchCalcResult::kTabTrades);
    EXPECT_TRUE(Visible(dlg->GetTradeList()));
    EXPECT_FALSE(Visible(report));
    const int allTrades = dlg->GetTradeList().GetItemCount();
    EXPECT_GT(allTrades, 0);
    const RECT rt = ClientRectIn(dlg->GetSafeHwnd(), dlg->GetTradeList().GetSafeHwnd());
    EXPECT_EQ(rt.bottom, rr.bottom);

    // Row 1: the first stock's trades alone, then its own summary.
    ChooseStockRow(1);
    const int firstTrades = dlg->GetTradeList().GetItemCount();
    EXPECT_GT(firstTrades, 0);
    EXPECT_LT(firstTrades, allTrades);
    ChooseTab(CDlgSingleExchCalcResult::kTabSummary);
    text = EditText(report);
    EXPECT_NE(text.find(firstCode), std::string::npos);
    EXPECT_EQ(text.find("共" + std::to_string(stocks) + "支"), std::string::npos);
    ChooseStockRow(0);
    EXPECT_NE(EditText(report).find("共" + std::to_string(stocks) + "支"), std::string::npos);

    // The other pages, each in place of the one before.
    ChooseTab(CDlgSingleExchCalcResult::kTabSettings);
    EXPECT_NE(EditText(report).find("系统测试设定"), std::string::npos);
    EXPECT_EQ(EditText(report).find("系统测试摘要"), std::string::npos);
    ChooseTab(CDlgSingleExchCalcResult::kTabTips);
    EXPECT_NE(EditText(report).find("本测试结果仅供参考"), std::string::npos);
    ChooseTab(CDlgSingleExchCalcResult::kTabDetail);
    EXPECT_NE(EditText(report).find("系统测试详细结果"), std::string::npos);
    EXPECT_TRUE(Visible(report));

    // 关闭窗口 hides the dialog; a later result shows it again on 摘要.
    SendMessageA(dlg->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_ER_CLOSE, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindowVisible(dlg->GetSafeHwnd()));
    dlg->ShowResult(0);
    EXPECT_TRUE(IsWindowVisible(dlg->GetSafeHwnd()));
    EXPECT_EQ(tabs.GetCurSel(), 0);
    // An id without a result changes nothing.
    dlg->ShowResult(7);
    EXPECT_EQ(dlg->GetResultId(), 7);
    EXPECT_EQ(harness::WindowTextBytes(dlg->GetSafeHwnd()), "技术指标-TT(5)-评测结果");
}

TEST_F(ResultDialogTest, OneStockFillsTheDialogWithoutThePerStockList)
{
    UseStocks(1);
    ASSERT_TRUE(RunToEnd());
    Open();
    EXPECT_FALSE(Visible(dlg->GetStockList()));
    RECT client;
    GetClientRect(dlg->GetSafeHwnd(), &client);
    const RECT rr = ClientRectIn(dlg->GetSafeHwnd(), dlg->GetReport().GetSafeHwnd());
    EXPECT_EQ(rr.bottom, client.bottom - 5);
    // A larger window moves the report's edges with it.
    RECT rw;
    GetWindowRect(dlg->GetSafeHwnd(), &rw);
    SetWindowPos(dlg->GetSafeHwnd(), nullptr, 0, 0, rw.right - rw.left + 80, rw.bottom - rw.top + 60,
                 SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(dlg->GetSafeHwnd(), &client);
    const RECT grown = ClientRectIn(dlg->GetSafeHwnd(), dlg->GetReport().GetSafeHwnd());
    EXPECT_EQ(grown.bottom, client.bottom - 5);
    EXPECT_EQ(grown.right, client.right - 6);
    EXPECT_EQ(grown.top, rr.top);
}

TEST_F(ResultDialogTest, ALabelShowsItsTipAndOthersNone)
{
    UseStocks(-1);
    ASSERT_TRUE(RunToEnd());
    Open();
    ChooseTab(CDlgSingleExchCalcResult::kTabDetail);
    CExchResultEdit& report = dlg->GetReport();
    CZRDataTip* tip = report.GetTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(g_nTipShowDelay, 50);
    const std::string profitTip(GetExchTip("净利润"));
    ASSERT_FALSE(profitTip.empty());  // Setting\EXCHTIP.INI beside the program

    // A point in the middle of the character at position p.
    const auto pointAt = [&](long p) {
        const CPoint at = report.PosFromChar(p);
        return CPoint(at.x + 3, at.y + 4);
    };
    const auto hover = [&](CPoint pt, UINT flags) {
        POINT screen = {pt.x, pt.y};
        ClientToScreen(report.GetSafeHwnd(), &screen);
        SetCursorPos(screen.x, screen.y);
        SendMessageA(report.GetSafeHwnd(), WM_MOUSEMOVE, flags, MAKELPARAM(pt.x, pt.y));
    };

    // A heading no key explains: no tip asked for.
    const long heading = FindInEdit(report, "系统测试详细结果");
    ASSERT_GE(heading, 0);
    hover(pointAt(heading + 1), 0);
    EXPECT_FALSE(tip->IsWaiting());
    EXPECT_TRUE(std::string(tip->m_strTitle).empty());

    const long label = FindInEdit(report, "净利润:");
    ASSERT_GE(label, 0);
    EXPECT_EQ(std::string(report.WordAtPoint(pointAt(label + 1), CExchResultEdit::kWordOnly)), "净利润");
    // With a button held nothing is asked either.
    hover(pointAt(label + 1), MK_LBUTTON);
    EXPECT_FALSE(tip->IsWaiting());
    EXPECT_TRUE(std::string(tip->m_strTitle).empty());

    // Over the label: its explanation, shown after the short delay.
    hover(pointAt(label + 1), 0);
    EXPECT_EQ(std::string(tip->m_strTitle), "净利润");
    EXPECT_EQ(std::string(tip->m_strText), profitTip);
    EXPECT_TRUE(harness::PumpUntil([&] { return IsWindowVisible(tip->GetSafeHwnd()) != FALSE; }, 5000));

    // The two halves of a label joined by "/".
    const long both = FindInEdit(report, "盈利/亏损交易次数");
    ASSERT_GE(both, 0);
    EXPECT_EQ(std::string(report.WordAtPoint(pointAt(both), CExchResultEdit::kWordOnly)), "盈利/亏损交易次数");
    EXPECT_EQ(std::string(report.WordAtPoint(pointAt(both + 4), CExchResultEdit::kWordOnly)), "亏损交易次数");
    // The blank before a label is no part of it.
    const CPoint blank = report.PosFromChar(both - 1);
    EXPECT_TRUE(std::string(report.WordAtPoint(CPoint(blank.x + 1, blank.y + 4), CExchResultEdit::kWordOnly)).empty());
    // Below the last line there is no word.
    RECT rc;
    report.GetClientRect(&rc);
    EXPECT_TRUE(std::string(report.WordAtPoint(CPoint(rc.right - 2, rc.bottom - 2), 0)).empty());
    tip->HideTip();
}

TEST_F(ResultDialogTest, SaveResultWritesTheFileTheUserNames)
{
    UseStocks(2);
    ASSERT_TRUE(RunToEnd());
    Open();
    struct Answer {
        std::string path;
        HWND parent = nullptr;
        int asked = 0;
        static BOOL Ask(void* context, HWND hParent, CString& rPath)
        {
            auto* self = static_cast<Answer*>(context);
            ++self->asked;
            self->parent = hParent;
            rPath = self->path.c_str();
            return !self->path.empty();
        }
    } answer;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    answer.path = std::string(temp) + "tradetest-result.exh";
    DeleteFileA(answer.path.c_str());
    const ExchFileSeam old = SetExchFileSeam(ExchFileSeam{&answer, &Answer::Ask});
    SendMessageA(dlg->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_ER_SAVE, BN_CLICKED), 0);
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(answer.parent, dlg->GetSafeHwnd());
    const DWORD attributes = GetFileAttributesA(answer.path.c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    // Cancelled: nothing written.
    DeleteFileA(answer.path.c_str());
    const std::string path = answer.path;
    answer.path.clear();
    SendMessageA(dlg->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_ER_SAVE, BN_CLICKED), 0);
    EXPECT_EQ(answer.asked, 2);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    SetExchFileSeam(old);
}

TEST(ExchTipFile, AMissingFileOrKeyGivesNoText)
{
    EXPECT_TRUE(std::string(GetExchTip("没有这一项")).empty());
    EXPECT_TRUE(std::string(GetExchTip("")).empty());
    EXPECT_TRUE(std::string(GetExchTip(nullptr)).empty());
    // Another module folder, without the file.
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "exchtip-none";
    CreateDirectoryA(folder.c_str(), nullptr);
    SetModuleFilePath((folder + "\\FormulaModule.dll").c_str());
    EXPECT_TRUE(std::string(GetExchTip("净利润")).empty());
    SetModuleFilePath(nullptr);
    EXPECT_FALSE(std::string(GetExchTip("净利润")).empty());
}

TEST_F(ResultDialogTest, PictureOfTheDetailTab)
{
    UseStocks(-1);
    ASSERT_TRUE(RunToEnd());
    Open();
    ChooseTab(CDlgSingleExchCalcResult::kTabDetail);
    ChooseStockRow(0);
    ChooseTab(CDlgSingleExchCalcResult::kTabDetail);
    RedrawWindow(dlg->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
    hosttest::DrainMessages();
    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(dlg->GetSafeHwnd(), image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("tradetest-result.png")));
}
