// The linkage analysis of the module DLL in the sample host (request
// 0xC00): columns added, replaced and deleted through the header's menu,
// the sort, the column file written at close, the shares handed over by a
// double click, a missing company file, two dialogs at once.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builtins/StockInfo.h"
#include "screening/LinkageData.h"
#include "tests/harness/Screenshot.h"
#include "tests/module/win/AnalysisTestSupport.h"

namespace {

using namespace analysistest;

std::string I16(int16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }

constexpr int kList = 1104;

// The dialog runs a nested loop of its own while it shows (from the first
// message after the request): every step below runs inside it.
class Linkage : public AnalysisTest {
protected:
    void PrepareSetting() override
    {
        ASSERT_TRUE(CHostAnalysis::WriteLinkageFixture(module.SettingFolder()));
        if (!columns.empty())
            WriteBytes(Setting("UniteAnalyseColName.def"), CLinkageTable::ColumnBytes(columns));
    }
    static HWND List(HWND hDialog) { return ::GetDlgItem(hDialog, kList); }
    static HWND Header(HWND hDialog)
    {
        return reinterpret_cast<HWND>(::SendMessageA(List(hDialog), LVM_GETHEADER, 0, 0));
    }
    static int ColumnX(HWND hDialog, int nColumn)
    {
        RECT rc = {};
        if (!::SendMessageA(Header(hDialog), HDM_GETITEMRECT, nColumn, reinterpret_cast<LPARAM>(&rc)))
            return 600;  // beyond the last column
        return (rc.left + rc.right) / 2;
    }
    // A right click on column nColumn of the header (beyond the last one
    // when it has none); once its menu is up the menu is closed and the
    // command goes to the dialog as the menu's choice would; then the
    // captions must become the expected ones.
    void Menu(StepScript& script, const HWND* ph, int nColumn, int nCommand, std::string captions)
    {
        const std::string what = "command " + std::to_string(nCommand);
        script
            .Step(what + ": right click", StepScript::Always(),
                  [ph, nColumn] {
                      ::SetForegroundWindow(*ph);
                      ::SendMessageA(Header(*ph), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(ColumnX(*ph, nColumn), 5));
                  })
            .Step(what + ": the menu", StepScript::PopupMenuShown(),
                  [ph, nCommand] {
                      ::EndMenu();
                      ::PostMessageA(*ph, WM_COMMAND, static_cast<WPARAM>(nCommand), 0);
                  })
            .Step(what + ": columns " + captions, [ph, captions] { return ColumnCaptions(List(*ph)) == captions; },
                  StepScript::Nothing());
    }
    static std::vector<std::string> Column(HWND hDialog, int nColumn) { return ColumnCells(List(hDialog), nColumn); }
    static void ClickHeader(HWND hDialog, int nColumn)
    {
        const LPARAM at = MAKELPARAM(ColumnX(hDialog, nColumn), 5);
        ::SendMessageA(Header(hDialog), WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageA(Header(hDialog), WM_LBUTTONUP, 0, at);
    }
    static void DoubleClickRow(HWND hDialog, int nRow) { moduletest::DoubleClickListRow(List(hDialog), nRow, 20); }
    static StepScript::Condition Shown(HWND* ph, const std::vector<HWND>& not_)
    {
        return [ph, not_] {
            HWND h = ::FindWindowA(nullptr, "联动分析");
            while (h && std::find(not_.begin(), not_.end(), h) != not_.end())
                h = ::FindWindowExA(nullptr, h, nullptr, "联动分析");
            *ph = h && ::IsWindowVisible(h) ? h : nullptr;
            return *ph != nullptr;
        };
    }

    std::vector<LinkColumn> columns;
    HWND hDialog = nullptr;
};

TEST_F(Linkage, HeaderMenuColumnsSortingAndTheColumnFileAtClose)
{
    using Cells = std::vector<std::string>;
    std::string rowsBefore, rowsAfterFirst, rowsAfterAll;
    Cells down, up, other;
    StepScript script("columns");
    script.Step("dialog", Shown(&hDialog, {}), [&] { rowsBefore = ListRows(List(hDialog)); });
    Menu(script, &hDialog, 0, 11223, "A股代码");  // no column yet: appended
    script.Step("rows", StepScript::Always(), [&] { rowsAfterFirst = ListRows(List(hDialog)); });
    Menu(script, &hDialog, 5, 11252, "A股代码|H股名称");  // beyond the last column
    Menu(script, &hDialog, 0, 11251, "H股代码|H股名称");  // replaces column 0
    Menu(script, &hDialog, 5, 11271, "H股代码|H股名称");  // beyond: nothing to delete
    Menu(script, &hDialog, 1, 11271, "H股代码");
    Menu(script, &hDialog, 5, 11237, "H股代码|B股代码");
    Menu(script, &hDialog, 5, 11225, "H股代码|B股代码|A股现价");  // a figure the module does not show
    script.Step("sorted", StepScript::Always(), [&] {
              rowsAfterAll = ListRows(List(hDialog));
              ClickHeader(hDialog, 1);  // descending first
              down = Column(hDialog, 1);
              ClickHeader(hDialog, 1);
              up = Column(hDialog, 1);
              ClickHeader(hDialog, 0);
              other = Column(hDialog, 0);
              ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
          })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0xC00, script);

    EXPECT_EQ(rowsBefore, "") << "no column file: the rows wait for a column";
    EXPECT_EQ(rowsAfterFirst, "600000\n600001\n000002\n\n\n");
    EXPECT_EQ(rowsAfterAll, "000001|900901|\n000002||\n|200011|\n000003||\n|900902|\n");
    EXPECT_EQ(down, (Cells{"900902", "900901", "200011", "", ""}));
    EXPECT_EQ(up, (Cells{"", "", "200011", "900901", "900902"}));
    EXPECT_EQ(other, (Cells{"000003", "000002", "000001", "", ""}));
    const std::string expected = I32(3) + I16(11251) + "\x07" "H股代码" + I16(11237) + "\x07" "B股代码" + I16(11225) +
                                 "\x07" "A股现价";
    EXPECT_EQ(ReadBytes(Setting("UniteAnalyseColName.def")), expected);
}

class LinkageWithColumns : public Linkage {
protected:
    void SetUp() override
    {
        columns = {{11223, "A股代码"}, {11238, "B股名称"}, {11251, "H股代码"}};
        Linkage::SetUp();
    }
};

TEST_F(LinkageWithColumns, DoubleClicksHandTheSharesOver)
{
    std::vector<std::string> dragged;
    host.WatchDragData([&](WPARAM nKind, LPARAM lParam) {
        if (nKind == host.MessageId(HostMessage::CompileDragData) && lParam)
            dragged.push_back(
                std::string(reinterpret_cast<const char*>(reinterpret_cast<const DragData*>(lParam)->values), 8));
    });
    const struct {
        int row;
        std::string first;
        std::vector<std::string> further;
    } cases[] = {
        {0, Key(0x1101, "600000"), {Key(0x8101, "000001"), Key(0x1102, "900901")}},
        {1, Key(0x1101, "600001"), {Key(0x8101, "000002")}},
        {2, Key(0x1201, "000002"), {Key(0x1202, "200011")}},
        {3, Key(0x8101, "000003"), {}},
        {4, Key(0x1102, "900902"), {}},  // the A share the host does not know
    };
    std::string captions, rows;
    bool bPicture = false;
    StepScript script("double clicks");
    script.Step("dialog", Shown(&hDialog, {}), [&] {
        captions = ColumnCaptions(List(hDialog));
        rows = ListRows(List(hDialog));
        ::CreateDirectoryA("artifacts", nullptr);
        harness::Image image;
        bPicture = harness::CaptureWindow(hDialog, image) && harness::SavePng(image, "artifacts\\linkage-analysis.png");
        for (const auto& c : cases) {
            dragged.clear();
            const size_t nFrom = host.Log().Entries().size();
            DoubleClickRow(hDialog, c.row);
            ASSERT_EQ(dragged.size(), 1u) << c.row;
            EXPECT_EQ(dragged[0], c.first) << c.row;
            std::vector<std::string> further;
            const auto& entries = host.Log().Entries();
            for (size_t i = nFrom; i < entries.size(); ++i)
                if (entries[i].message == "Compile Data" && entries[i].wParam == CDC_SHOW_STOCK)
                    further.push_back(KeyOf(reinterpret_cast<const void*>(static_cast<uintptr_t>(entries[i].lParam))));
            EXPECT_EQ(further, c.further) << c.row;
        }
        ::PostMessageA(hDialog, WM_CLOSE, 0, 0);
    });
    script.Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0xC00, script);
    EXPECT_EQ(captions, "A股代码|B股名称|H股代码");
    EXPECT_EQ(rows, "600000|样本900901|000001\n600001||000002\n000002|样本200011|\n||000003\n|样本900902|\n");
    EXPECT_TRUE(bPicture);
}

TEST_F(LinkageWithColumns, EveryRequestOpensADialogOfItsOwn)
{
    HWND hSecond = nullptr;
    std::string afterSecond, firstCaptions;
    StepScript script("two dialogs");
    script.Step("first", Shown(&hDialog, {}), [&] {
        OpenExpressRequest request(0);
        request.code = 0xC00;
        X().pfnOpenExpress(0, &request);
    });
    script.Step("second", [&] { return Shown(&hSecond, {hDialog})(); }, StepScript::Nothing());
    Menu(script, &hSecond, 2, 11271, "A股代码|B股名称");
    script.Step("second closed", StepScript::Always(), [&] { ::PostMessageA(hSecond, WM_CLOSE, 0, 0); })
        .Step("gone", Gone(&hSecond), [&] {
            afterSecond = ReadBytes(Setting("UniteAnalyseColName.def")).substr(0, 4);
            firstCaptions = ColumnCaptions(List(hDialog));
            ::PostMessageA(hDialog, WM_CLOSE, 0, 0);
        })
        .Step("first closed", Gone(&hDialog), StepScript::Nothing());
    Express(0xC00, script);
    EXPECT_EQ(afterSecond, I32(2));
    EXPECT_EQ(firstCaptions, "A股代码|B股名称|H股代码");
    EXPECT_EQ(ReadBytes(Setting("UniteAnalyseColName.def")).substr(0, 4), I32(3)) << "the last closed decides";
}

TEST_F(Linkage, AMissingCompanyFileIsSaidOnceAndLeavesTheListEmpty)
{
    ::DeleteFileA(Setting("UniteAnalyseStock.ini").c_str());
    HWND hBox = nullptr;
    std::string text, rows;
    StepScript script("missing");
    script.Step("the box", StepScript::DialogShown(nullptr, "提示", &hBox), [&] {
        text = harness::MessageBoxTextBytes(hBox);
        ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
    });
    script.Step("dialog", Shown(&hDialog, {}), StepScript::Nothing());
    Menu(script, &hDialog, 0, 11223, "A股代码");
    script.Step("close", StepScript::Always(), [&] {
              rows = ListRows(List(hDialog));
              ::PostMessageA(hDialog, WM_CLOSE, 0, 0);
          })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0xC00, script);
    EXPECT_EQ(text, "文件" + Setting("UniteAnalyseStock.ini") + "不存在!");
    EXPECT_EQ(rows, "");
}

}  // namespace
