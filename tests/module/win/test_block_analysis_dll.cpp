// The block analysis of the module DLL in the sample host, opened with
// KivOpenExpress 0xB00 as the host opens it: the host's classes as tabs and
// their blocks as rows, a start without columns, a column made in the
// column editor with a formula picked through 0x801 and then edited and
// deleted, a calculation with its progress notices and aggregated cells,
// the sort, the export file and the column file, and the chart of a cell
// with its bars, its marker and the stock handed over (with its picture).
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostBlockAnswers.h"
#include "host/SampleHost.h"
#include "screening/BlockAnalysisCore.h"
#include "screening/BlockChartCore.h"
#include "resources/ControlResourceIds.h"
#include "shell/base/HostLink.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/module/win/ModuleTestSupport.h"

namespace {

using harness::StepScript;
using namespace moduletest;

// Controls of the analysis dialog itself.
constexpr int kStart = 7036, kAdd = 7037, kSave = 7055, kClose = 7057, kTabs = 1080, kList = 1104;
// Controls of the column editor.
constexpr int kTitle = 1089, kFormat = 7042, kStatistic = 7043, kFormula = 7051, kPick = 7053;
// Controls of the chart window: its stock list and the area the bars are drawn in.
constexpr int kChartList = 7040, kChartPlot = 7054;
// The blank at the end is part of the caption that Shown searches for.
constexpr char kCaption[] = "板块分析 ";

// Binary mode leaves line ends as they are, so the comparisons are byte for byte. A file that
// cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary, so that "\n" stays one byte in the column file. A file that cannot be opened leaves the
// stream failed and gives false.
bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

// The row travels in the message's WPARAM and the column in iSubItem. The buffer starts as zeros,
// so a cell without text gives an empty string; longer texts are cut at 259 bytes.
std::string CellText(HWND hList, int nRow, int nColumn)
{
    char text[260] = {};
    LVITEMA item = {};
    item.iSubItem = nColumn;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ::SendMessageA(hList, LVM_GETITEMTEXTA, static_cast<WPARAM>(nRow), reinterpret_cast<LPARAM>(&item));
    return text;
}

int RowCount(HWND hList) { return static_cast<int>(::SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0)); }

// Asks the list's header control, which owns the column headings, so the result has the columns in
// the header's item order, fixed ones included.
std::vector<std::string> HeaderTitles(HWND hList)
{
    HWND hHeader = reinterpret_cast<HWND>(::SendMessageA(hList, LVM_GETHEADER, 0, 0));
    std::vector<std::string> titles;
    const int n = static_cast<int>(::SendMessageA(hHeader, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[64] = {};
        HDITEMA item = {};
        item.mask = HDI_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        ::SendMessageA(hHeader, HDM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        titles.push_back(text);
    }
    return titles;
}

std::vector<std::string> TabTexts(HWND hTabs)
{
    std::vector<std::string> texts;
    const int n = static_cast<int>(::SendMessageA(hTabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[64] = {};
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        ::SendMessageA(hTabs, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        texts.push_back(text);
    }
    return texts;
}

// TCM_SETCURSEL moves the selection without sending TCN_SELCHANGE, so the notification is sent by
// hand; without it the dialog would not learn of the new tab.
void ChooseTab(HWND hDialog, int nTab)
{
    HWND hTabs = ::GetDlgItem(hDialog, kTabs);
    ::SendMessageA(hTabs, TCM_SETCURSEL, static_cast<WPARAM>(nTab), 0);
    NMHDR hdr = {hTabs, static_cast<UINT_PTR>(kTabs), static_cast<UINT>(TCN_SELCHANGE)};
    ::SendMessageA(hDialog, WM_NOTIFY, kTabs, reinterpret_cast<LPARAM>(&hdr));
}

// Sends the notification a heading click would cause, without moving the mouse. The item is -1
// because a heading belongs to no row; the column is in iSubItem.
void ClickColumn(HWND hDialog, int nColumn)
{
    NMLISTVIEW nm = {};
    nm.hdr = {::GetDlgItem(hDialog, kList), static_cast<UINT_PTR>(kList), static_cast<UINT>(LVN_COLUMNCLICK)};
    nm.iItem = -1;
    nm.iSubItem = nColumn;
    ::SendMessageA(hDialog, WM_NOTIFY, kList, reinterpret_cast<LPARAM>(&nm));
}

// A double click on a cell of the list, as the mouse makes it.
void DoubleClickCell(HWND hList, int nRow, int nColumn)
{
    RECT rc = {LVIR_BOUNDS, nColumn, 0, 0};  // the sub-item in top, the part in left
    ::SendMessageA(hList, LVM_GETSUBITEMRECT, static_cast<WPARAM>(nRow), reinterpret_cast<LPARAM>(&rc));
    // For column 0 the bounds are those of the whole row, so their middle would fall into a later
    // column: in a row 400 pixels wide with a first column of 100, x would be 200. Ten pixels from
    // the left edge stays in the name column.
    const int x = nColumn == 0 ? rc.left + 10 : (rc.left + rc.right) / 2;
    const LPARAM at = MAKELPARAM(x, (rc.top + rc.bottom) / 2);
    ::SendMessageA(hList, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageA(hList, WM_LBUTTONUP, 0, at);
    ::SendMessageA(hList, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::SendMessageA(hList, WM_LBUTTONUP, 0, at);
}

std::string Format(const char* pszFormat, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pszFormat, v);
    return buffer;
}

// Carries the search through the LPARAM of the enumeration: hExcept goes in, hFound comes out.
struct BoxSearch {
    HWND hExcept, hFound;
};

// Returning TRUE goes on to the next window, FALSE stops at the first match. "#32770" is the class
// of every standard dialog, not just of message boxes, so the analysis is excluded by its handle
// and other dialogs by having no message text.
BOOL CALLBACK FindBox(HWND h, LPARAM l)
{
    auto* p = reinterpret_cast<BoxSearch*>(l);
    if (h == p->hExcept || !::IsWindowVisible(h) || harness::ClassNameOf(h) != "#32770" ||
        harness::MessageBoxTextBytes(h).empty())
        return TRUE;
    p->hFound = h;
    return FALSE;
}

// A message box of this thread other than the dialog, by its text.
HWND FindMessageBox(HWND hExcept)
{
    // Starts with null, which stays the answer when no window matches; the steps poll on that.
    BoxSearch search = {hExcept, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindBox, reinterpret_cast<LPARAM>(&search));
    return search.hFound;
}

// Takes a pointer, because the handle is not known yet when the script is put together. A handle
// that is still null does not count as gone, so the step cannot pass before its window has been
// seen.
StepScript::Condition Gone(const HWND* ph)
{
    return [ph] { return *ph && !::IsWindow(*ph); };
}

// The system's save dialog: a dialog of this thread with a file-name field.
StepScript::Condition SaveDialog(HWND* ph)
{
    return [ph] {
        *ph = nullptr;
        // The caption depends on the language of the system, so several are tried. What identifies
        // the dialog is its file-name field, under either of two control numbers; *ph stays null
        // until a dialog with one of them is found.
        for (const char* caption : {"另存为", "Save As", "保存", ""}) {
            HWND h = harness::FindThreadDialog(nullptr, caption);
            if (h && (::GetDlgItem(h, 1148) || ::GetDlgItem(h, 1152))) {
                *ph = h;
                break;
            }
        }
        return *ph != nullptr;
    };
}

class BlockAnalysisDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Written before the host exists, because WriteGroupFile detaches and attaches this
        // program's own maps, and before the module is loaded, so that the file is there when the
        // formula manager opens. BAHALF is half of BACLOSE, which lets the tests derive its
        // expected sums from those of BACLOSE.
        ASSERT_TRUE(WriteGroupFile(module.GroupFile("技术指标"), "技术指标", 1, "板块",
                                   {{"BACLOSE", "X: C;"}, {"BAHALF", "Y: C/2;"}}));
        ASSERT_TRUE(host.Create(true));
        ASSERT_TRUE(host.LoadModule(module.DllPath().c_str())) << host.Module().GetError().GetString();
        int nShow = 0;
        int* pShow = &nShow;
        ASSERT_NE(X().pfnOpenCompile(host.GetWindow(), &pShow, 0), 0);
        Pump();
    }
    void TearDown() override
    {
        // The watcher set by the chart test refers to local variables of the test body, which no
        // longer exist here. It is taken off before unloading and destroying can send anything
        // more.
        host.WatchDragData(nullptr);
        host.Module().Unload();
        host.Destroy();
        Pump();
    }
    const ModuleExports& X() { return host.Module().Exports(); }
    // Lies in the private copy's Setting folder, so a test can write it before the dialog opens
    // and read it after the dialog has closed.
    std::string ColumnFile() const { return module.SettingFolder() + "\\blockanalyse.def"; }

    // KivOpenExpress 0xB00 as the host sends it. The dialog runs its own
    // loop while it shows, so the script does the work inside it; its last
    // steps close the dialog.
    void Run(StepScript& script)
    {
        script.Start();
        OpenExpressRequest request(0);
        request.code = 0xB00;
        X().pfnOpenExpress(0, &request);
        // The final step waits for the dialog to be destroyed, which it may notice just after the
        // request has returned; messages are therefore run on for up to 5 seconds before the
        // script is stopped and judged.
        harness::PumpUntil([&] { return script.Finished() || script.Failed(); }, 5000);
        script.Stop();
        EXPECT_TRUE(script.Finished()) << script.Failure();
        Pump();
    }
    static StepScript::Condition Shown(HWND* ph)
    {
        // Looks the dialog up afresh at each poll and stores the handle for the later steps.
        // Existing is not enough: the step waits until the dialog is visible.
        return [ph] {
            *ph = harness::FindThreadDialog(nullptr, kCaption);
            return *ph && ::IsWindowVisible(*ph);
        };
    }
    static StepScript::Action Click(const HWND* ph, int nID)
    {
        // Posted, not sent: a command that opens a modal dialog would otherwise keep the step from
        // returning until that dialog closed. The handle is read when the click is made, not when
        // the script is built.
        return [ph, nID] { ::PostMessageA(*ph, WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), 0); };
    }
    // The host's last calculation of class 0 for the block: mean, float
    // weighted mean and sum of the stocks' first values.
    struct Expected {
        double mean = 0, weighted = 0, sum = 0;
    };
    // Works out from the host's records what the dialog should show for a block, as a check that
    // does not use the dialog's own sums. It needs a calculation to have filled values and
    // weights. Values 10 and 20 with weights 1 and 3 give the sum 30, the mean 15 and the weighted
    // mean (10 + 60) / 4 = 17.5.
    Expected Aggregate(int nBlock)
    {
        BlockClassRecord& cls = host.Blocks().ClassAt(0);
        const BlockRecord* pBlock = BlockAt(cls, nBlock);
        Expected e;
        double w = 0;
        for (INT_PTR i = 0; i < pBlock->stocks.GetSize(); ++i) {
            for (INT_PTR k = 0; k < cls.stocks.GetSize(); ++k) {
                // Values and weights are stored by a stock's position in the class, not in the
                // block, so each stock of the block is first looked up in the class's list.
                if (cls.stocks.GetAt(k) != pBlock->stocks.GetAt(i))
                    continue;
                const auto* pValues = static_cast<const CBlockValueArray*>(cls.values.GetAt(k));
                const double weight = *static_cast<const double*>(cls.weights.GetAt(k));
                // Entry 0 belongs to the first column's formula, which is BACLOSE in the tests
                // that calculate; sums for BAHALF are derived from it by halving.
                const double v = pValues->GetAt(0);
                e.sum += v;
                e.weighted += v * weight;
                w += weight;
            }
        }
        const double n = static_cast<double>(pBlock->stocks.GetSize());
        // An empty block has no stocks to divide by and gives 0, as does a total weight of 0 on
        // the next line.
        e.mean = n > 0 ? e.sum / n : 0;
        e.weighted = w != 0 ? e.weighted / w : 0;
        return e;
    }

    PrivateModule module;
    CSampleHost host;
};

// The dialog is open only while the script runs, so most checks sit inside the steps. They use
// EXPECT rather than ASSERT, since an ASSERT would leave the step early, before it posts the
// command that lets the script go on and the dialog close.
TEST_F(BlockAnalysisDll, ClassesBecomeTabsAndBlocksRowsAndAStartNeedsColumns)
{
    HWND hDialog = nullptr, hBox = nullptr;
    std::string text;
    StepScript script("open");
    script.Step("shown", Shown(&hDialog), [&] {
            const auto opened = host.Log().Find("Compile Data", CDC_BLOCK_ANALYSIS_OPEN);
            EXPECT_EQ(opened.size(), 1u);
            // The announcement carries the dialog's window. An empty log is compared as null, so
            // it fails the check instead of reading an element that is not there.
            EXPECT_EQ(opened.empty() ? nullptr : reinterpret_cast<HWND>(opened[0].lParam), hDialog);
            const auto asked = host.Log().Find("Compile Data", CDC_BLOCK_CLASS);
            EXPECT_EQ(asked.size(), 1u);
            // The substitute for an empty log is 1, which differs from the expected class 0, so a
            // missing question cannot pass.
            EXPECT_EQ(asked.empty() ? 1u : asked[0].lParam, 0u);
            EXPECT_EQ(TabTexts(::GetDlgItem(hDialog, kTabs)),
                      (std::vector<std::string>{"市场分类", "行业板块", "概念板块"}));
            HWND hList = ::GetDlgItem(hDialog, kList);
            EXPECT_EQ(HeaderTitles(hList), (std::vector<std::string>{"板块名", "股票数"}));
            EXPECT_EQ(RowCount(hList), 6);
            const char* const names[] = {"上证A股", "上证B股", "深证A股", "深证B股", "其他市场", "空板块"};
            const char* const counts[] = {"120", "30", "120", "30", "20", "0"};
            // The rows stand in the block order of class 0; the last block has no stocks and still
            // gets a row, with the count 0.
            for (int r = 0; r < 6; ++r) {
                EXPECT_EQ(CellText(hList, r, 0), names[r]);
                EXPECT_EQ(CellText(hList, r, 1), counts[r]);
            }
            for (int nID : {kStart, kAdd, kSave, kTabs})
                EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(hDialog, nID))) << nID;
            // Without a user column a start only says so.
            ::PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(kStart, BN_CLICKED), 0);
        })
        .Step("message", [&] { return (hBox = FindMessageBox(hDialog)) != nullptr; },
              [&] {
                  // Read before the OK is posted, because the text goes with the box; it is
                  // compared after the run.
                  text = harness::MessageBoxTextBytes(hBox);
                  ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
              })
        .Step("box closed", Gone(&hBox), [&] {
            // The refused start must not have reached the host: no calculation request is in the
            // log.
            EXPECT_TRUE(host.Log().Find("Compile Data", CDC_START_BLOCK_CALC).empty());
            // Another class is asked for once, when its tab is first chosen.
            HWND hList = ::GetDlgItem(hDialog, kList);
            ChooseTab(hDialog, 1);
            EXPECT_EQ(RowCount(hList), 8);
            EXPECT_EQ(CellText(hList, 0, 0), "银行");
            EXPECT_EQ(CellText(hList, 0, 1), "40");
            ChooseTab(hDialog, 0);
            EXPECT_EQ(RowCount(hList), 6);
            // The second visit to class 1 must be served from what the dialog already has. The log
            // then holds two questions: class 0 at opening and class 1 at its first choice.
            ChooseTab(hDialog, 1);
            const auto classes = host.Log().Find("Compile Data", CDC_BLOCK_CLASS);
            EXPECT_EQ(classes.size(), 2u);
            EXPECT_EQ(classes.size() < 2 ? 0u : classes[1].lParam, 1u);
            ::PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(kClose, BN_CLICKED), 0);
        })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Run(script);
    EXPECT_EQ(text, "请增加项目(列)再开始计算!");
    EXPECT_EQ(host.Log().Find("Compile Data", CDC_BLOCK_ANALYSIS_CLOSED).size(), 2u) << "while and after it goes";
    EXPECT_EQ(ReadBytes(ColumnFile()), "") << "no user column: an empty file";
    EXPECT_EQ(host.Blocks().ClassAt(0).formulaNames, nullptr) << "the names the host could read are gone";
}

// Follows one column through its life: made, given a picked formula, edited, deleted. The editor,
// the picker and the question box open on top of one another's owners, so each step waits for the
// window it needs. Selecting in a combo box by message sends no notification, so the edit step
// adds CBN_SELCHANGE itself.
TEST_F(BlockAnalysisDll, AColumnIsMadeInTheEditorWithAPickedFormulaThenEditedAndDeleted)
{
    HWND hDialog = nullptr, hEditor = nullptr, hPick = nullptr, hBox = nullptr;
    // These start with the opposite of what is expected, and the selections below with -1, so a
    // step that never ran fails the checks at the end.
    bool bOkAtFirst = true, bOwnerEnabled = true, bOkAfterTitle = true;
    int nFormat = -1, nStatistic = -1;
    std::string formula, question, fileAfterEdit;
    std::vector<std::string> afterAdd, afterDelete;
    const UINT nCompileData = host.MessageId(HostMessage::CompileData);
    StepScript script("columns");
    script.Step("shown", Shown(&hDialog), Click(&hDialog, kAdd))
        .Step("editor", StepScript::DialogShown(nullptr, "增加项目", &hEditor),
              [&] {
                  bOkAtFirst = ::IsWindowEnabled(::GetDlgItem(hEditor, IDOK)) != FALSE;
                  bOwnerEnabled = ::IsWindowEnabled(hDialog) != FALSE;
                  nFormat = static_cast<int>(::SendDlgItemMessageA(hEditor, kFormat, CB_GETCURSEL, 0, 0));
                  nStatistic = static_cast<int>(::SendDlgItemMessageA(hEditor, kStatistic, CB_GETCURSEL, 0, 0));
                  ::SetDlgItemTextA(hEditor, kTitle, "收盘");
                  bOkAfterTitle = ::IsWindowEnabled(::GetDlgItem(hEditor, IDOK)) != FALSE;
                  ::PostMessageA(hEditor, WM_COMMAND, MAKEWPARAM(kPick, BN_CLICKED), 0);
              })
        .Step("pick",
              [&] {
                  // The picker is accepted under either of two captions.
                  hPick = harness::FindThreadDialog(nullptr, "选择指标!");
                  if (!hPick)
                      hPick = harness::FindThreadDialog(nullptr, "选择条件");
                  return hPick != nullptr;
              },
              [&] {
                  // The formula tree is a child of the tab control, not of the dialog, so it is
                  // reached in two lookups. Selecting the item sets what the posted OK then takes
                  // over.
                  HWND hTree = ::GetDlgItem(::GetDlgItem(hPick, 1080), 1001);
                  ::SendMessageA(hTree, TVM_SELECTITEM, TVGN_CARET,
                                 reinterpret_cast<LPARAM>(FindItem(hTree, "BACLOSE")));
                  ::PostMessageA(hPick, WM_COMMAND, IDOK, 0);
              })
        .Step("picked", [&] { return !::IsWindow(hPick) && ::IsWindowEnabled(::GetDlgItem(hEditor, IDOK)); },
              [&] {
                  // Taken while the editor still exists; the OK that follows destroys it.
                  formula = harness::ControlTextBytes(hEditor, kFormula);
                  ::PostMessageA(hEditor, WM_COMMAND, IDOK, 0);
              })
        .Step("added", Gone(&hEditor),
              [&] {
                  // Columns count from 0: the name is 0, the stock count 1, so the new one is 2.
                  // Code 10 with that number tells the dialog which column the menu commands mean,
                  // and has to arrive before the command; it is sent while the command is posted.
                  afterAdd = HeaderTitles(::GetDlgItem(hDialog, kList));
                  // The header tells the dialog the column before its menu.
                  ::SendMessageA(hDialog, nCompileData, 10, 2);
                  ::PostMessageA(hDialog, WM_COMMAND, ID_COLUMN_EDIT, 0);
              })
        .Step("edit", StepScript::DialogShown(nullptr, "修改收盘项目", &hEditor),
              [&] {
                  ::SendDlgItemMessageA(hEditor, kStatistic, CB_SETCURSEL, 2, 0);
                  ::SendMessageA(hEditor, WM_COMMAND, MAKEWPARAM(kStatistic, CBN_SELCHANGE),
                                 reinterpret_cast<LPARAM>(::GetDlgItem(hEditor, kStatistic)));
                  ::PostMessageA(hEditor, WM_COMMAND, IDOK, 0);
              })
        .Step("edited", Gone(&hEditor),
              [&] {
                  ::SendMessageA(hDialog, nCompileData, 10, 2);
                  ::PostMessageA(hDialog, WM_COMMAND, ID_COLUMN_DELETE, 0);
              })
        .Step("question", StepScript::DialogShown(nullptr, "提示...", &hBox),
              [&] {
                  // The question names the column's number and title, so it shows that code 10
                  // reached the right column before anything is deleted.
                  question = harness::MessageBoxTextBytes(hBox);
                  ::PostMessageA(hBox, WM_COMMAND, IDYES, 0);
              })
        .Step("deleted", Gone(&hBox),
              [&] {
                  // Read after the question box has gone, when the answer has been given; just the
                  // two fixed columns should be left.
                  afterDelete = HeaderTitles(::GetDlgItem(hDialog, kList));
                  ::PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(kClose, BN_CLICKED), 0);
              })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Run(script);
    EXPECT_FALSE(bOkAtFirst);
    EXPECT_FALSE(bOwnerEnabled) << "the analysis waits for the editor";
    EXPECT_FALSE(bOkAfterTitle) << "no formula yet";
    EXPECT_EQ(nFormat, 1);
    EXPECT_EQ(nStatistic, 0);
    EXPECT_EQ(formula, "BACLOSE");
    EXPECT_EQ(afterAdd, (std::vector<std::string>{"板块名", "股票数", "收盘"}));
    EXPECT_EQ(question, "确实要删除第2列:\"收盘\"吗？");
    EXPECT_EQ(afterDelete, (std::vector<std::string>{"板块名", "股票数"}));
    EXPECT_EQ(ReadBytes(ColumnFile()), "");
}

// Here the combo boxes are set without CBN_SELCHANGE, unlike in the test before, so the expected
// result depends on what they hold when OK is pressed.
TEST_F(BlockAnalysisDll, AnEditedColumnIsWrittenToTheColumnFileAtClose)
{
    // A column takes three lines: its title in brackets, its formula after a semicolon, then the
    // format and the statistic as combo box positions. It must be written before the dialog opens,
    // so that column 2 exists when the first step edits it.
    ASSERT_TRUE(WriteBytes(ColumnFile(), "[收盘]\n;BACLOSE\n1-0\n"));
    HWND hDialog = nullptr, hEditor = nullptr;
    StepScript script("edit");
    script.Step("shown", Shown(&hDialog), [&] {
            ::SendMessageA(hDialog, host.MessageId(HostMessage::CompileData), 10, 2);
            ::PostMessageA(hDialog, WM_COMMAND, ID_COLUMN_EDIT, 0);
        })
        .Step("edit", StepScript::DialogShown(nullptr, "修改收盘项目", &hEditor), [&] {
            ::SendDlgItemMessageA(hEditor, kStatistic, CB_SETCURSEL, 2, 0);
            ::SendDlgItemMessageA(hEditor, kFormat, CB_SETCURSEL, 3, 0);
            ::PostMessageA(hEditor, WM_COMMAND, IDOK, 0);
        })
        .Step("edited", Gone(&hEditor), Click(&hDialog, kClose))
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Run(script);
    // Title and formula stay; format 1 became 3 and statistic 0 became 2, in that order.
    EXPECT_EQ(ReadBytes(ColumnFile()), "[收盘]\n;BACLOSE\n3-2\n");
}

TEST_F(BlockAnalysisDll, ACalculationAggregatesSortsAndExports)
{
    // Three columns with different formats and statistics. As the checks below read them, format 0
    // shows whole numbers, 1 two decimals and 2 three; statistic 0 is the mean, 1 the weighted
    // mean and 2 the sum. So "2-1" is a weighted mean with three decimals.
    const std::string columns = "[均价]\n;BACLOSE\n1-0\n[加权价]\n;BACLOSE\n2-1\n[合计]\n;BAHALF\n0-2\n";
    ASSERT_TRUE(WriteBytes(ColumnFile(), columns));
    // A full path, so the export lands in the private folder whatever folder the save dialog opens
    // in.
    const std::string path = module.SettingFolder() + "\\result.Bak";
    // The system's file dialog moves the current folder: it comes back.
    char folder[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, folder);
    HWND hDialog = nullptr, hFile = nullptr, hBox = nullptr;
    std::vector<std::string> titles, names, cells, sortedByMean, sortedByName;
    std::vector<uint32_t> codes, progress;
    std::string blanked;
    StepScript script("calculate");
    script.Step("shown", Shown(&hDialog), [&] {
            HWND hList = ::GetDlgItem(hDialog, kList);
            titles = HeaderTitles(hList);
            // Drops the requests made while opening, so that the entries read below come from the
            // calculation alone. The start is sent, not posted: the results are read right after
            // it returns.
            host.Log().Clear();
            ::SendMessageA(hDialog, WM_COMMAND, MAKEWPARAM(kStart, BN_CLICKED), 0);
            for (const HostRequest& r : host.Log().Entries()) {
                if (r.message != "Compile Data")
                    continue;
                codes.push_back(r.wParam);
                if (r.wParam == CDC_BLOCK_PROGRESS)
                    progress.push_back(r.lParam);
            }
            // Taken before the two sorts, so names and cells are in block order. The three user
            // columns of a row follow one another: block b, column c is at b * 3 + c - 2, so block
            // 4, column 3 is at 13.
            for (int b = 0; b < RowCount(hList); ++b) {
                names.push_back(CellText(hList, b, 0));
                for (int c = 2; c < 5; ++c)
                    cells.push_back(CellText(hList, b, c));
            }
            // Sorts by the mean, then by the name, and keeps the order of the names after each.
            // The export is started while the list is still sorted by name, which is what makes
            // its own row order worth checking.
            ClickColumn(hDialog, 2);
            for (int r = 0; r < RowCount(hList); ++r)
                sortedByMean.push_back(CellText(hList, r, 0));
            ClickColumn(hDialog, 0);
            for (int r = 0; r < RowCount(hList); ++r)
                sortedByName.push_back(CellText(hList, r, 0));
            ::PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(kSave, BN_CLICKED), 0);
        })
        .Step("the save dialog", SaveDialog(&hFile), [&] {
            // The name field has one of two control numbers depending on the kind of dialog, as in
            // SaveDialog.
            HWND hName = ::GetDlgItem(hFile, 1152);
            if (!hName)
                hName = ::GetDlgItem(hFile, 1148);
            ::SetWindowTextA(hName, path.c_str());
            ::PostMessageA(hFile, WM_COMMAND, IDOK, 0);
        })
        .Step("saved", Gone(&hFile), [&] {
            // A column change blanks the statistics until the next calculation.
            ::SendMessageA(hDialog, host.MessageId(HostMessage::CompileData), 10, 4);
            ::PostMessageA(hDialog, WM_COMMAND, ID_COLUMN_DELETE, 0);
        })
        .Step("question", StepScript::DialogShown(nullptr, "提示...", &hBox), StepScript::PostCommand(&hBox, IDYES))
        .Step("deleted", Gone(&hBox), [&] {
            // Column 2 was not the one deleted (that was 4), yet its cell must be blank as well.
            blanked = CellText(::GetDlgItem(hDialog, kList), 0, 2);
            ::PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(kClose, BN_CLICKED), 0);
        })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Run(script);
    ::SetCurrentDirectoryA(folder);

    EXPECT_EQ(titles, (std::vector<std::string>{"板块名", "股票数", "均价", "加权价", "合计"}));
    // One formula per column in column order; the one used by two columns is listed twice.
    EXPECT_EQ(host.Blocks().LastFormulas(), (std::vector<std::string>{"BACLOSE", "BACLOSE", "BAHALF"}));
    // The host answers inside 11 (logged when it returns): the notices and
    // 14 come within it.
    EXPECT_EQ(codes.back(), static_cast<uint32_t>(CDC_START_BLOCK_CALC));
    // The check below reads the last entry but one, so there must be two. ASSERT is fine from here
    // on, since the dialog has closed.
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[codes.size() - 2], static_cast<uint32_t>(CDC_BLOCK_DONE));
    // The notices fit 100 + 100 * b / 6 in whole numbers for block b: block 1 gives 116, block 4
    // gives 166. Block 5 would give 183, but it is the empty one.
    EXPECT_EQ(progress, (std::vector<uint32_t>{100, 116, 133, 150, 166})) << "the empty block sends none";
    ASSERT_EQ(names.size(), 6u);
    ASSERT_EQ(cells.size(), 18u);
    std::vector<std::pair<double, std::string>> means;
    for (int b = 0; b < 6; ++b) {
        const Expected e = Aggregate(b);
        const size_t i = static_cast<size_t>(b) * 3;
        // Block 5 is the empty block: its cells show zero in the column's own format, not a blank.
        EXPECT_EQ(cells[i], b == 5 ? "0.00" : Format("%.2f", e.mean)) << b;
        EXPECT_EQ(cells[i + 1], b == 5 ? "0.000" : Format("%.3f", e.weighted)) << b;
        // The column's formula is C/2, so its sum is half the sum of BACLOSE. Turning it into an
        // int drops the fraction, as the whole-number format is expected to do.
        EXPECT_EQ(cells[i + 2], b == 5 ? "0" : std::to_string(static_cast<int>(e.sum / 2))) << b;
        // Negated, so that the ascending sort below puts the largest mean first. The sort is
        // stable: blocks with equal means keep their block order.
        means.emplace_back(-e.mean, names[static_cast<size_t>(b)]);
    }
    // Largest mean first; the name column orders by name.
    std::stable_sort(means.begin(), means.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> byMean;
    for (const auto& m : means)
        byMean.push_back(m.second);
    EXPECT_EQ(sortedByMean, byMean);
    std::vector<std::string> byName = names;
    // Compares the names byte by byte, and the list is expected to agree with that order.
    std::sort(byName.begin(), byName.end());
    EXPECT_EQ(sortedByName, byName);

    // The export: every heading, the rows in the table's order (the blocks'
    // order, whatever the list's), two decimals.
    std::string expected = "板块名\t\t股票数\t\t均价\t\t加权价\t\t合计\t\t\r\n";
    for (int b = 0; b < 6; ++b) {
        const std::string& name = names[static_cast<size_t>(b)];
        const Expected e = Aggregate(b);
        const char* const counts[] = {"120", "30", "120", "30", "20", "0"};
        // A name longer than 7 bytes gets one tab, a shorter one two, so that the columns line up.
        // In code page 936 上证A股 is 7 bytes and gets two tabs, 其他市场 is 8 and gets one. The numbers
        // ignore the columns' formats: the sum keeps its fraction here although the list shows a
        // whole number.
        expected += name + (name.size() > 7 ? "\t" : "\t\t") + counts[b] + "\t\t" + Format("%.2f", e.mean) +
                    "\t\t" + Format("%.2f", e.weighted) + "\t\t" + Format("%.2f", e.sum / 2) + "\t\t\r\n";
    }
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(blanked, "");
    // The deletion reached the file at closing: the two remaining columns are there with their
    // formats unchanged.
    EXPECT_EQ(ReadBytes(ColumnFile()), "[均价]\n;BACLOSE\n1-0\n[加权价]\n;BACLOSE\n2-1\n");
}

// The expected chart is computed in the test from the host's records and compared with pixels of
// the real window. Later steps depend on earlier ones: the geometry from the "chart" step is used
// again in "marked", and the chosen stock's bin decides where the mark is looked for.
TEST_F(BlockAnalysisDll, TheChartOfACellDrawsBothHistogramsAndMarksAStock)
{
    ASSERT_TRUE(WriteBytes(ColumnFile(), "[收盘]\n;BACLOSE\n2-0\n"));
    std::vector<std::pair<WPARAM, DragData>> handed;
    // The record is copied, because the pointer is looked at just during the message and the
    // checks come after the run.
    host.WatchDragData([&](WPARAM w, LPARAM l) {
        if (l)
            handed.emplace_back(w, *reinterpret_cast<const DragData*>(l));
    });
    const UINT nDrag = host.MessageId(HostMessage::CompileDragData);
    HWND hDialog = nullptr, hChart = nullptr;
    std::vector<std::pair<WPARAM, DragData>> blockHanded;
    BlockChartData data;
    BlockChartGeometry g;
    int nListed = 0, nRed = 0, nGreen = 0, nMarked = -1;
    COLORREF notch = 0, oldNotch = 0;
    bool bOldNotchChecked = false;
    StockCode markedKey = {};
    BlockClassRecord& cls = host.Blocks().ClassAt(0);
    CBlockCodeIndex index;
    harness::Image image;
    // Forces the window and its controls to paint at once before the picture is taken; otherwise
    // the pixels could show the state before the last command. It has to succeed before pixel is
    // used.
    auto capture = [&]() {
        ::RedrawWindow(hChart, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        return harness::CaptureWindow(hChart, image);
    };
    // Takes client coordinates, while the image covers the whole window with its frame. The
    // difference between the client origin and the window corner on the screen is added: with the
    // window at (280, 396) and the client origin at (288, 427), client point (0, 0) is image point
    // (8, 31).
    auto pixel = [&](int x, int y) {
        POINT origin = {0, 0};
        ::ClientToScreen(hChart, &origin);
        RECT rc;
        ::GetWindowRect(hChart, &rc);
        return image.At(x + origin.x - rc.left, y + origin.y - rc.top);
    };
    StepScript script("chart");
    script.Step("shown", Shown(&hDialog), [&] {
            HWND hList = ::GetDlgItem(hDialog, kList);
            ::SendMessageA(hDialog, WM_COMMAND, MAKEWPARAM(kStart, BN_CLICKED), 0);
            // The name column hands the block over.
            DoubleClickCell(hList, 0, 0);
            // Sets the block's record aside and empties the list, so that the stock handed over
            // later is the sole entry in it. The next double click, on a value cell, opens the
            // chart.
            blockHanded = handed;
            handed.clear();
            DoubleClickCell(hList, 0, 2);
        })
        .Step("chart", StepScript::DialogShown(nullptr, "上证A股", &hChart), [&] {
            nListed = static_cast<int>(::SendDlgItemMessageA(hChart, kChartList, LB_GETCOUNT, 0, 0));
            // What the chart should show, from the host's own records.
            index.Build(cls);
            data = BuildBlockChart(cls, index, 0, 0, 1);
            // The plot's rectangle is moved from screen to client coordinates of the chart, two
            // points at once for its two corners, so that the geometry and pixel use the same
            // coordinates.
            RECT rcPlot;
            ::GetWindowRect(::GetDlgItem(hChart, kChartPlot), &rcPlot);
            ::MapWindowPoints(nullptr, hChart, reinterpret_cast<POINT*>(&rcPlot), 2);
            g = BlockChartGeometry(rcPlot.left, rcPlot.top, rcPlot.right, rcPlot.bottom);
            // Without a picture nothing is counted and no stock is marked; the counts stay 0 and
            // nMarked stays -1, which the checks after the run report.
            if (!capture())
                return;
            // Leaves out the first and last bin, since each bin is compared with both neighbours.
            for (int k = 1; k + 1 < kChartBins; ++k) {
                // Rows shared with a neighbouring bin prove nothing.
                if (g.BarY(k) == g.BarY(k - 1) || g.BarY(k) == g.BarY(k + 1))
                    continue;
                const int x = g.PlotLeft() + 3, y = g.BarY(k);
                // The block's bar is tested first: a bin that has both bars must be red at its
                // left end, even though the class has stocks there too. Green is looked for just
                // where the block has none.
                if (data.blockCounts[static_cast<size_t>(k)] > 0) {
                    EXPECT_EQ(pixel(x, y), RGB(255, 0, 0)) << "bin " << k;
                    ++nRed;
                } else if (data.classCounts[static_cast<size_t>(k)] > 0) {
                    const COLORREF green = RGB(0, 255, 0);
                    // A green bar may lie one pixel row above or below the computed one.
                    EXPECT_TRUE(pixel(x, y) == green || pixel(x, y - 1) == green || pixel(x, y + 1) == green)
                        << "bin " << k;
                    ++nGreen;
                }
            }
            // A stock double-clicked in the list: handed over, its bin marked.
            HWND hStocks = ::GetDlgItem(hChart, kChartList);
            char text[64] = {};
            for (int i = 0; i < nListed && nMarked < 0; ++i) {
                ::SendMessageA(hStocks, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                // Finds the chart item behind the listed text, to learn its bin and its place in
                // the class. Bins up to 5 are passed over to keep the new mark away from bin 0,
                // where the first mark is expected.
                for (const BlockChartItem& item : data.items)
                    if (item.text == text && item.bin > 5) {
                        nMarked = item.bin;
                        markedKey = BlockStockKey(cls.stocks.GetAt(item.position));
                        ::SendMessageA(hStocks, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
                    }
            }
            ::SendMessageA(hChart, WM_COMMAND, MAKEWPARAM(kChartList, LBN_DBLCLK), reinterpret_cast<LPARAM>(hStocks));
        })
        .Step("marked", StepScript::Always(), [&] {
            if (nMarked >= 0 && capture()) {
                // The spot is 3 pixels in from the right edge and 2 rows above the bar's row:
                // white where the mark is, red where it is not. A fresh picture is needed, since
                // the last one was taken before the double click.
                notch = pixel(g.right - 3, g.BarY(nMarked) - 2);
                // With the two rows 6 pixels apart or less, the new mark could cover the old spot,
                // so the old one is not judged then.
                if (std::abs(g.BarY(nMarked) - g.BarY(0)) > 6) {
                    oldNotch = pixel(g.right - 3, g.BarY(0) - 2);
                    bOldNotchChecked = true;
                }
            }
            // The picture: the analysis with its chart below it.
            ::SetWindowPos(hDialog, nullptr, 0, 0, 760, 400, SWP_NOZORDER | SWP_NOACTIVATE);
            ::SetWindowPos(hChart, HWND_TOP, 280, 396, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
            ::RedrawWindow(hDialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            ::RedrawWindow(hChart, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            Pump();
            harness::Image desktop;
            RECT rcAnalysis, rcChart, rcBoth;
            ::GetWindowRect(hDialog, &rcAnalysis);
            ::GetWindowRect(hChart, &rcChart);
            ::UnionRect(&rcBoth, &rcAnalysis, &rcChart);
            // Taken from the desktop because one picture must hold two separate windows. If it
            // cannot be taken, the picture is skipped and the test goes on.
            if (harness::CaptureWindow(::GetDesktopWindow(), desktop)) {
                harness::Image cut;
                // The cut is limited to the desktop's image on every side, so that a window
                // reaching past the screen edge does not lead to reading outside the pixels.
                const int left = std::max(0, static_cast<int>(rcBoth.left));
                const int top = std::max(0, static_cast<int>(rcBoth.top));
                cut.width = std::min(desktop.width, static_cast<int>(rcBoth.right)) - left;
                cut.height = std::min(desktop.height, static_cast<int>(rcBoth.bottom)) - top;
                for (int y = 0; y < cut.height; ++y)
                    for (int x = 0; x < cut.width; ++x)
                        cut.pixels.push_back(
                            desktop.pixels[static_cast<size_t>(y + top) * static_cast<size_t>(desktop.width) +
                                           static_cast<size_t>(x + left)]);
                ::CreateDirectoryA(BesideProgram("artifacts").c_str(), nullptr);
                // Written beside the test program, not into the private folder, which is removed
                // after the test.
                EXPECT_TRUE(harness::SavePng(cut, BesideProgram("artifacts\\block-analysis-chart.png")));
            }
            // Closing the analysis takes the chart with it.
            ::PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(kClose, BN_CLICKED), 0);
        })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Run(script);
    ASSERT_EQ(blockHanded.size(), 1u);
    // The kind is derived from the registered message number, which is fixed at run time, so it is
    // computed here as well instead of being a constant.
    EXPECT_EQ(blockHanded[0].first, DragKindShowBlockName(nDrag));
    EXPECT_STREQ(blockHanded[0].second.name, "上证A股");
    EXPECT_EQ(nListed, 120);
    EXPECT_GT(nRed, 0);
    EXPECT_GT(nGreen, 0);
    ASSERT_GE(nMarked, 0) << "a stock with a value in a bin";
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].first, DragKindShowStock(nDrag));
    // The stock's key is expected as the first bytes of the values, so it is compared as raw
    // memory of the key's size.
    EXPECT_EQ(std::memcmp(handed[0].second.values, &markedKey, sizeof markedKey), 0);
    EXPECT_EQ(notch, RGB(255, 255, 255)) << "the notch of the marked bin";
    if (bOldNotchChecked) {
        EXPECT_EQ(oldNotch, RGB(255, 0, 0)) << "the first mark moved";
    }
    // The chart was never closed by the script; the end of the analysis must have destroyed it.
    EXPECT_FALSE(::IsWindow(hChart));
}

}  // namespace

namespace {

// Plays a host that sends class data the dialog did not ask for. The classes are 0 to 2, so -1
// lies before them, 3 is the first one past them and 70000 does not fit into 16 bits.
TEST_F(BlockAnalysisDll, OddHostAnswersChangeNothingAndASecondClassListStartsAfresh)
{
    HWND hDialog = nullptr;
    // The values of -1 are no possible counts, so a step that did not run is noticed.
    int nRowsAfterOdd = -1, nRowsAfterSecond = -1, nTabsAfterSecond = -1;
    std::string cellAfterSecond;
    const UINT nCompileData = host.MessageId(HostMessage::CompileData);
    StepScript script("odd");
    script.Step("shown", Shown(&hDialog), [&] {
            // Class indexes the host does not have: no rows change, nothing is read.
            for (LPARAM nClass : {-1, 3, 70000}) {
                ::SendMessageA(hDialog, nCompileData, 1, nClass);
                ::SendMessageA(hDialog, nCompileData, 2, nClass);
            }
            // The odd codes were sent, not posted, so they have been dealt with by now; class 0 is
            // still chosen and must still have its 6 rows.
            nRowsAfterOdd = RowCount(::GetDlgItem(hDialog, kList));
            // The classes again: the tabs and class 0's rows anew.
            ChooseTab(hDialog, 1);
            ::SendMessageA(hDialog, nCompileData, 0, reinterpret_cast<LPARAM>(&host.Blocks().Classes()));
            // Class 1, with 8 rows, was chosen just before the list of classes was sent again. Six
            // rows therefore show that the dialog went back to class 0, and three tabs that the
            // old ones were replaced; added to them there would be six.
            nRowsAfterSecond = RowCount(::GetDlgItem(hDialog, kList));
            nTabsAfterSecond = static_cast<int>(::SendDlgItemMessageA(hDialog, kTabs, TCM_GETITEMCOUNT, 0, 0));
            cellAfterSecond = CellText(::GetDlgItem(hDialog, kList), 0, 0);
            ::PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(kClose, BN_CLICKED), 0);
        })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Run(script);
    EXPECT_EQ(nRowsAfterOdd, 6);
    EXPECT_EQ(nRowsAfterSecond, 6);
    EXPECT_EQ(nTabsAfterSecond, 3);
    EXPECT_EQ(cellAfterSecond, "上证A股");
}

}  // namespace
