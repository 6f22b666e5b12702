// The intelligent selection of the module DLL in the sample host (request
// 0x930): the batch request at the start (shown only once the host is done),
// the tabs from IntelligentGroup.ini, an item's stocks handed over with the
// count text, the notes toggle, a host that takes no batch, a second batch.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/harness/Screenshot.h"
#include "tests/module/win/AnalysisTestSupport.h"

namespace {

using namespace analysistest;

constexpr int kTab = 1080, kList = 7040, kCount = 7074, kArea = 10078, kNotesButton = 10080, kNotes = 1200;

class SmartSelection : public AnalysisTest {
protected:
    void PrepareSetting() override
    {
        WriteBytes(Setting("IntelligentGroup.ini"), "[趋势]\r\nUP5=1\r\n ALL =1\r\n[空组]\r\n[其他]\r\nNONE=1\r\n");
        if (!stocks.empty())
            WriteBytes(Setting("IntelligentSelect.ini"), stocks);
    }
    std::vector<std::string> Tabs() const
    {
        std::vector<std::string> tabs;
        const HWND h = ::GetDlgItem(hDialog, kTab);
        const int n = static_cast<int>(::SendMessageA(h, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[64] = {};
            TCITEMA item = {};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            ::SendMessageA(h, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
            tabs.push_back(text);
        }
        return tabs;
    }
    void SelectTab(int nTab)
    {
        const HWND h = ::GetDlgItem(hDialog, kTab);
        ::SendMessageA(h, TCM_SETCURSEL, nTab, 0);
        NMHDR hdr = {h, static_cast<UINT_PTR>(kTab), static_cast<UINT>(TCN_SELCHANGE)};
        ::SendMessageA(hDialog, WM_NOTIFY, kTab, reinterpret_cast<LPARAM>(&hdr));
    }
    void ChooseItem(int nItem)
    {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageA(::GetDlgItem(hDialog, kList), LVM_SETITEMSTATE, nItem, reinterpret_cast<LPARAM>(&item));
    }
    bool Visible(int nId) const { return ::IsWindowVisible(::GetDlgItem(hDialog, nId)) != FALSE; }
    std::vector<std::vector<std::string>> Handed() { return host.Analysis().HandedStocks(); }

    std::string stocks;
    HWND hDialog = nullptr;
};

using Keys = std::vector<std::string>;

TEST_F(SmartSelection, TheBatchThenTabsItemsAndTheirStocks)
{
    int batchesWhenShown = -1;
    std::vector<std::string> tabs, items, emptyItems;
    std::string count, countAll, notesButton, notes, notesAfterAll;
    size_t handedFirst = 0, handedAfterEmptyTab = 0;
    bool bPicture = false, bNotesShown = false, bAreaHidden = false, bAreaBack = false;
    void* slotWhileOpen = nullptr;
    StepScript script("batch");
    script.Step("shown", [&] { return (hDialog = harness::FindThreadDialog(nullptr, "智能选股")) && ::IsWindowVisible(hDialog); },
                [&] {
                    slotWhileOpen = slot;
                    batchesWhenShown = host.Analysis().BatchCount();
                    tabs = Tabs();
                    items = ColumnCells(::GetDlgItem(hDialog, kList), 0);
                    count = harness::ControlTextBytes(hDialog, kCount);
                    ::CreateDirectoryA("artifacts", nullptr);
                    harness::Image image;
                    bPicture = harness::CaptureWindow(hDialog, image) &&
                               harness::SavePng(image, "artifacts\\intelligent-selection.png");
                    handedFirst = Handed().size();
                    notes = harness::ControlTextBytes(hDialog, kNotes);
                    ChooseItem(1);
                    notesAfterAll = harness::ControlTextBytes(hDialog, kNotes);
                    countAll = harness::ControlTextBytes(hDialog, kCount);
                    SelectTab(1);
                    emptyItems = ColumnCells(::GetDlgItem(hDialog, kList), 0);
                    handedAfterEmptyTab = Handed().size();
                    ::SendMessageA(hDialog, WM_COMMAND, MAKEWPARAM(kNotesButton, BN_CLICKED), 0);
                    bNotesShown = Visible(kNotes);
                    bAreaHidden = !Visible(kArea);
                    notesButton = harness::ControlTextBytes(hDialog, kNotesButton);
                    ::SendMessageA(hDialog, WM_COMMAND, MAKEWPARAM(kNotesButton, BN_CLICKED), 0);
                    bAreaBack = Visible(kArea) && !Visible(kNotes);
                    ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
                }, 30000)
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0x930, script);
    EXPECT_NE(slotWhileOpen, nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(batchesWhenShown, 1);
    EXPECT_TRUE(bPicture);
    EXPECT_EQ(host.Analysis().BatchGroupCount(), 1);
    EXPECT_EQ(host.Analysis().BatchFormulas(), (Keys{"UP5", "ALL", "NONE"}));
    EXPECT_EQ(tabs, (Keys{"趋势", "空组", "其他"}));
    EXPECT_EQ(items, (Keys{"UP5", "ALL"}));
    ASSERT_GE(Handed().size(), 2u);
    EXPECT_EQ(Handed()[0], (Keys{"S600005", "S600077", "Z000007", "H000001"}));
    EXPECT_EQ(handedFirst, 1u);
    EXPECT_EQ(count, "共选中4支股票！");
    EXPECT_EQ(Handed()[1].size(), 320u);
    EXPECT_EQ(countAll, "共选中320支股票！");
    EXPECT_EQ(notes, "涨幅超过5%的股票");
    EXPECT_EQ(notesAfterAll, "") << "ALL has no notes";
    EXPECT_TRUE(emptyItems.empty());
    EXPECT_EQ(handedAfterEmptyTab, 2u) << "an empty group chooses nothing";
    EXPECT_TRUE(bNotesShown);
    EXPECT_TRUE(bAreaHidden);
    EXPECT_EQ(notesButton, "选出股票...");
    EXPECT_TRUE(bAreaBack);
    // The batch request, the area before it, code 20 once the window is gone.
    const std::vector<uint32_t> codes = Codes();
    size_t nOpen = codes.size(), nBatch = codes.size();
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == CDC_SMART_SELECT_OPEN && nOpen == codes.size())
            nOpen = i;
        if (codes[i] == CDC_BATCH_SELECT && nBatch == codes.size())
            nBatch = i;
    }
    EXPECT_LT(nOpen, nBatch);
    EXPECT_LT(nBatch, codes.size());
    EXPECT_EQ(codes.back(), static_cast<uint32_t>(CDC_SHOW_STOCK));
    const auto batches = host.Log().Find("Compile Data", CDC_BATCH_SELECT);
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_GE(batches[0].bytes.size(), 2u);
    EXPECT_EQ(batches[0].bytes.substr(0, 2), std::string("\x00\x80", 2)) << "flags 0x8000";
}

class SmartSelectionWithStocks : public SmartSelection {
protected:
    void SetUp() override
    {
        stocks = "[UP5]\r\nS600005=1\r\nS699999=1\r\nZ000007=1\r\nH000001=1\r\n";
        SmartSelection::SetUp();
    }
};

TEST_F(SmartSelectionWithStocks, AHostThatTakesNoBatchStillShowsTheDialog)
{
    host.Analysis().m_nBatchAnswer = 0;
    std::string count;
    int groupsAfterRerun = 0;
    StepScript script("no batch");
    script.Step("shown", [&] { return (hDialog = harness::FindThreadDialog(nullptr, "智能选股")) && ::IsWindowVisible(hDialog); },
                [&] {
                    count = harness::ControlTextBytes(hDialog, kCount);
                    host.Analysis().m_nBatchAnswer = 1;
                    // The host runs the batch again: one more group.
                    ::SendMessageA(hDialog, host.MessageId(HostMessage::CompileData), 8, 0);
                    groupsAfterRerun = host.Analysis().BatchGroupCount();
                    ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
                }, 30000)
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0x930, script);
    EXPECT_EQ(count, "共选中3支股票！") << "the host knows three of the four";
    ASSERT_GE(Handed().size(), 1u);
    EXPECT_EQ(Handed()[0], (Keys{"S600005", "Z000007", "H000001"}));
    EXPECT_EQ(groupsAfterRerun, 2);
    EXPECT_EQ(host.Analysis().BatchCount(), 1);
}

}  // namespace
