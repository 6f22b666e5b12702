// The condition selection of the module DLL in the sample host, opened with
// KivOpenExpress as the host opens it: a run with hits to both block files
// and the dialog's close (with its picture), a run without hits, an abort, a
// close in the middle of a run, the indicator sorting mode, a data-field
// run, the quote update, and the condition pick dialog's answers.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostSelectionAnswers.h"
#include "host/SampleHost.h"
#include "screening/SelectionData.h"
#include "screening/UnionCondition.h"
#include "shell/base/HostLink.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/module/win/ModuleTestSupport.h"

namespace {

using harness::StepScript;
using namespace moduletest;

// The tests address the dialog's controls by bare number, so an id changed in the dialog is not
// caught by the compiler and has to be changed here too.
constexpr int kOperand1 = 1258;
constexpr int kLine = 1351;
constexpr int kStatus = 7117;
constexpr int kToBlock = 1811;
constexpr int kUpdate = 1813;
constexpr int kProgress = 1000;

// Binary mode keeps CR LF pairs as they are, which the byte comparisons rely on. A file that
// cannot be opened gives an empty string instead of an error, so a test about a missing file asks
// for its attributes.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The four bytes as they lie in memory, low byte first on Windows: 888 is 0x378 and becomes 78 03
// 00 00.
std::string I32(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// One eight-byte stock record: two bytes of market, low byte first, then six characters of code
// without a terminator. Market 0x1101 with "600005" gives 01 11 and the six digits. The code must
// have at least six characters, because exactly six are read.
std::string Key(uint16_t market, const char* code)
{
    return std::string(reinterpret_cast<const char*>(&market), 2) + std::string(code, 6);
}

// CB_GETCURSEL answers -1 when nothing is selected, and the result is then empty. CB_GETLBTEXT is
// not told the buffer's size, so an entry has to fit in 127 bytes and its terminator.
std::string ComboText(HWND hDialog, int nId)
{
    HWND h = ::GetDlgItem(hDialog, nId);
    const int n = static_cast<int>(::SendMessageA(h, CB_GETCURSEL, 0, 0));
    char text[128] = {};
    if (n >= 0)
        ::SendMessageA(h, CB_GETLBTEXT, n, reinterpret_cast<LPARAM>(text));
    return text;
}

// Each test builds a script of steps, runs it through Express while the dialog is open, and then
// compares what the host recorded. Values that can only be read from a living dialog are copied
// into locals inside the steps and checked after Express returns.
class CondSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The numbers 1 here and 2 below come back as m_nType in the conditions built from these
        // formulas. RISE's line R is the rise in percent: a close going from 10 to 10.6 gives 6,
        // which passes an operand of 5 and fails one of 50.
        ASSERT_TRUE(WriteGroupFile(module.GroupFile("技术指标"), "技术指标", 1, "涨幅",
                                   {{"XRISE", "R: C;"}, {"RISE", "R: (C/REF(C,1)-1)*100;"}}));
        // UP5 is a complete condition with an unnamed result, so it needs neither a line nor an
        // operand. Its ratio of 1.05 is the same limit as RISE's R above 5.
        ASSERT_TRUE(WriteGroupFile(module.GroupFile("条件选股"), "条件选股", 2, "信号",
                                   {{"UP5", "C/REF(C,1)>1.05;"}}));
        // The formula files are written before this point so that they exist whenever the module
        // reads them, and the host exists before the module is loaded into it.
        ASSERT_TRUE(host.Create(true));
        ASSERT_TRUE(host.LoadModule(module.DllPath().c_str())) << host.Module().GetError().GetString();
        ASSERT_TRUE(host.Module().HasAllExports());
        const std::string dll = module.DllPath();
        // The trailing backslash is kept, so file names can be appended directly: "C:\t\m.dll"
        // gives "C:\t\".
        folder = dll.substr(0, dll.find_last_of('\\') + 1);
        // The manager, hidden, with the host window: the launcher's home.
        int nShow = 0;
        int* pShow = &nShow;
        ASSERT_NE(X().pfnOpenCompile(host.GetWindow(), &pShow, 0), 0);
        Pump();
    }
    void TearDown() override
    {
        // The watcher may refer to locals of the test body, which are gone by now, so it is
        // removed before unloading or destroying can send further messages. The module is unloaded
        // while the host window still exists, and the last Pump handles messages left over from
        // both.
        host.WatchDragData(nullptr);
        host.Module().Unload();
        host.Destroy();
        Pump();
    }
    const ModuleExports& X() { return host.Module().Exports(); }
    // The block files lie in the Block folder beside the module; the name is the block's name
    // without its extension.
    std::string Block(const char* name) const { return folder + "Block\\" + name + ".blk"; }

    // KivOpenExpress with the script running inside the dialog's loop.
    int Express(int32_t nCode, StepScript& script, const char* pszName = nullptr)
    {
        // The request points at this string, so it has to outlive the call. Without a name the
        // request carries null instead of an empty string.
        CString name(pszName ? pszName : "");
        OpenExpressRequest request(0);
        // The third hex digit from the right decides what data2 gets below: 0x900 and 0xA00 pass
        // the address of slot, while 0x712 masks to 0x700 and passes null.
        request.code = nCode;
        request.data = pszName ? &name : nullptr;
        // The selections keep their dialog in the slot; the pick dialog
        // reads a formula to preselect there.
        request.data2 = (nCode & 0xF00) >= 0x900 ? &slot : nullptr;
        // The script has to start before the call, because the dialog's loop runs inside
        // pfnOpenExpress and the steps that close the dialog must be served from there.
        script.Start();
        const int n = X().pfnOpenExpress(0, &request);
        // A last step that waits for the dialog to be gone sees it now.
        harness::PumpUntil([&] { return script.Finished() || script.Failed(); }, 5000);
        // Reached after success, failure and timeout alike, since the steps' lambdas refer to
        // locals of the calling test. The failure text names the step that got stuck.
        script.Stop();
        EXPECT_TRUE(script.Finished()) << script.Failure();
        return n;
    }
    // Takes the address of the handle because the window does not exist yet when the script is
    // built. A handle that is still null does not count as gone, so a dialog that failed to appear
    // cannot pass as closed.
    static StepScript::Condition Gone(const HWND* ph)
    {
        return [ph] { return *ph && !::IsWindow(*ph); };
    }
    // Merges two kinds of host message into one list in the order they were logged, so that tests
    // can compare their positions. Bit 0x10000000 marks drag data, which keeps equal numbers of
    // the two kinds apart.
    std::vector<uint32_t> Codes() const
    {
        std::vector<uint32_t> codes;
        for (const HostRequest& r : host.Log().Entries())
            if (r.message == "Compile Data" || r.message == "Compile Drag Data")
                codes.push_back(r.message == "Compile Data" ? r.wParam : 0x10000000u | r.wParam);
        return codes;
    }
    // A missing code gives the list's size, which is greater than the index of a code that was
    // found. A check that one code comes after another therefore also needs a check that the later
    // one is present.
    static size_t IndexOf(const std::vector<uint32_t>& codes, uint32_t code)
    {
        for (size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == code)
                return i;
        return codes.size();
    }

    // "Union.exp" of the module holding one combined condition: RISE's line
    // R above 5 in one all-of group. Returns the file's path.
    std::string StoreCombinedCondition(const char* pszName)
    {
        // CPtrArray holds bare pointers and frees none of them, hence the explicit DeleteUnionList
        // below once the file is written.
        CPtrArray list;
        auto* u = new CUnionCondition;
        u->m_strName.Set(pszName);
        auto* g = new CConditionGroup;
        g->m_strName.Set(kGroupAllOfText);
        g->m_bAnyOf = kGroupAllOf;
        auto* l = new CLineCondition;
        l->m_strFormula.Set("RISE");
        // Type 1 is the number RISE's group file was written with, and period 6 is shown as 日线 in
        // the dialog's text of this condition.
        l->m_nType = 1;
        l->m_nPeriod = 6;
        l->m_strLine.Set("R");
        l->m_compare.m_nOperator = kCompareGreater;
        l->m_compare.m_strValue1.Set("5");
        g->Add(l);
        u->Add(g);
        list.Add(u);
        const std::string path = folder + "Setting\\Union.exp";
        // A first argument of 0 writes the list to the file and 1 reads it back, as the editor
        // test does; both answer 1 on success.
        CUnionListSlots slots(list);
        EXPECT_EQ(SerializeUnionFile(0, path.c_str(), slots), 1);
        DeleteUnionList(list);
        return path;
    }

    // Members are destroyed in reverse order, so the host goes before the module it had loaded.
    PrivateModule module;
    CSampleHost host;
    std::string folder;
    // Handed to the selection dialog by address: it is filled while the dialog is open and null
    // again after the close.
    void* slot = nullptr;
    HWND hDialog = nullptr;
};

TEST_F(CondSelection, ARunWithHitsWritesBothBlocksHandsTheBlockOverAndCloses)
{
    // The host's own block. A run started with kToBlock has to fill this one as well as 条件选股.
    host.Selection().m_blockName = "我的板块";
    std::string statusAtHandOver, dragName;
    bool bPicture = false;
    // Runs during the hand-over, while the dialog still stands. This is the last chance to read
    // its final status and take its picture, because a run with hits closes the dialog without a
    // further step.
    host.WatchDragData([&](WPARAM nKind, LPARAM lParam) {
        if (nKind != CDD_SHOW_BLOCK || !hDialog)
            return;
        // The name is copied at once, so nothing depends on how long the sender keeps the record.
        dragName = reinterpret_cast<const DragData*>(lParam)->name;
        statusAtHandOver = harness::ControlTextBytes(hDialog, kStatus);
        harness::Image image;
        ::CreateDirectoryA("artifacts", nullptr);
        bPicture = harness::CaptureWindow(hDialog, image) &&
                   harness::SavePng(image, "artifacts\\condition-selection.png");
    });
    void* slotWhileOpen = nullptr;
    std::string line, caption;
    StepScript script("run");
    script.Step("dialog", StepScript::DialogShown(nullptr, "综合选股", &hDialog), [&] {
              // Read here because the slot is cleared by the time Express returns. The line combo
              // already shows R although no tree item was clicked: the name in the request
              // preselected RISE.
              slotWhileOpen = slot;
              line = ComboText(hDialog, kLine);
              ::SetDlgItemTextA(hDialog, kOperand1, "5");
              ::PostMessageA(hDialog, WM_COMMAND, kToBlock, 0);
          })
        .Step("the run ends and the dialog closes", Gone(&hDialog), StepScript::Nothing(), 60000);
    Express(0x900, script, "RISE");
    // The pair shows both halves of the slot's life: filled while the dialog is up, and reset so
    // that no pointer to a closed dialog remains.
    EXPECT_NE(slotWhileOpen, nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(line, "R");

    const CHostSelection& run = host.Selection();
    EXPECT_EQ(run.RunCount(), 1);
    EXPECT_EQ(run.StepsSent(), 240);
    EXPECT_EQ(run.HitCodes(), (std::vector<std::string>{"600005", "600077", "000007"}));
    const auto& seen = run.LastRun();
    // An exact comparison, so a run without a profile must not carry CALC_HISTORY or
    // CALC_UNION_CONDITION.
    EXPECT_EQ(seen.flags, CALC_MARK_KLINE | CALC_LINE_CONDITION);
    EXPECT_EQ(seen.reserved, 0);
    EXPECT_FALSE(seen.hasTargetBlock);
    EXPECT_EQ(seen.blockName, "我的板块");
    // Both condition objects come with the run even though one is in use; the flags tell the host
    // which of them to evaluate.
    ASSERT_TRUE(seen.hasLine && seen.hasUnion);
    EXPECT_EQ(seen.line->m_strFormula.Get(), "RISE");
    EXPECT_EQ(seen.line->m_nType, 1);
    EXPECT_EQ(seen.line->m_nPeriod, 6);
    EXPECT_EQ(seen.line->m_strLine.Get(), "R");
    EXPECT_EQ(seen.line->m_compare.m_nOperator, kCompareGreater);
    EXPECT_EQ(seen.line->m_compare.m_strValue1.Get(), "5");
    ASSERT_EQ(seen.ranges.size(), 2u);
    EXPECT_EQ(seen.ranges[0].first, 0x1101);
    // Dates are integers in the form yyyymmdd, such as 20240301. No end date was set for this run,
    // so the test gives only a lower bound.
    EXPECT_GT(seen.endDate, 20240000);

    // The file is a four-byte head and three records of eight bytes, 28 bytes in all, in the order
    // of the hits.
    const std::string expected = I32(888) + Key(0x1101, "600005") + Key(0x1101, "600077") + Key(0x1201, "000007");
    EXPECT_EQ(ReadBytes(Block("条件选股")), expected);
    EXPECT_EQ(ReadBytes(Block("我的板块")), expected);
    EXPECT_EQ(dragName, "条件选股");
    // The share is hits over stocks examined: 3 of 240 is 1.25 %.
    EXPECT_EQ(statusAtHandOver, "选股完成!选中数: 3,选中比例: 1.25%");
    EXPECT_TRUE(bPicture);
    // The hand-over, then code 20 once the window is gone.
    const std::vector<uint32_t> codes = Codes();
    // The order under test is CDC_RESULT_TO_BLOCK, then the drag data, then CDC_SHOW_STOCK. The
    // last check is needed because a CDC_SHOW_STOCK that was not sent would also lie behind nShow.
    const size_t nShow = IndexOf(codes, 0x10000000u | CDD_SHOW_BLOCK);
    ASSERT_LT(nShow, codes.size());
    EXPECT_LT(IndexOf(codes, CDC_RESULT_TO_BLOCK), nShow);
    EXPECT_GT(IndexOf(codes, CDC_SHOW_STOCK), nShow);
    EXPECT_LT(IndexOf(codes, CDC_SHOW_STOCK), codes.size());
}

TEST_F(CondSelection, ARunWithoutHitsKeepsTheDialogAndWritesNoFile)
{
    host.Selection().m_bRunInsideCall = true;
    std::string status, button;
    StepScript script("no hits");
    script.Step("dialog", StepScript::DialogShown(nullptr, "综合选股", &hDialog), [&] {
              ::SetDlgItemTextA(hDialog, kOperand1, "50");
              ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
          })
        .Step("ended", [&] { return host.Selection().RunCount() == 1 && !host.Selection().IsRunning(); }, [&] {
            // With no hits the dialog stays open, so the texts can be read after the run and the
            // script has to cancel it itself. The step waits for the run count as well as for
            // idleness, since the host is also idle before the run begins.
            status = harness::ControlTextBytes(hDialog, kStatus);
            button = harness::ControlTextBytes(hDialog, IDOK);
            ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
        }, 30000)
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0x900, script, "RISE");
    EXPECT_EQ(status, "选股完成!选中数: 0,选中比例: 0.00%");
    // The same button starts and aborts a run, and its caption shows which it will do next. It
    // must be back at the start caption here.
    EXPECT_EQ(button, "执行选股&Z");
    EXPECT_TRUE(host.Selection().HitCodes().empty());
    EXPECT_EQ(::GetFileAttributesA(Block("条件选股").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(host.Log().Find("Compile Drag Data", CDD_SHOW_BLOCK).empty());
    // The message belongs to the closing of the dialog and not to the hits, so it is sent once
    // here too.
    EXPECT_EQ(host.Log().Find("Compile Data", CDC_SHOW_STOCK).size(), 1u);
}

TEST_F(CondSelection, AnAbortAsksStopsTheHostAndSaysSo)
{
    HWND hBox = nullptr;
    std::string box, status, button;
    StepScript script("abort");
    script.Step("dialog", StepScript::DialogShown(nullptr, "综合选股", &hDialog), [&] {
              ::SetDlgItemTextA(hDialog, kOperand1, "50");
              ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
          })
        .Step("running", [&] { return host.Selection().StepsSent() >= 10; }, [&] {
            // The button now aborts. The command is posted so that this step returns before the
            // question box opens its own loop; a sent message would hold the script until the box
            // was answered. The operand of 50 yields no hits, so the dialog does not close by
            // itself.
            button = harness::ControlTextBytes(hDialog, IDOK);
            ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
        }, 30000)
        .Step("question", StepScript::DialogShownBy(&hDialog, "选股", &hBox), [&] {
            box = harness::MessageBoxTextBytes(hBox);
            ::PostMessageA(hBox, WM_COMMAND, IDYES, 0);
        })
        .Step("stopped", [&] { return host.Selection().StopCount() == 1 && !host.Selection().IsRunning(); }, [&] {
            // Read after the host has stopped and before the dialog is cancelled.
            status = harness::ControlTextBytes(hDialog, kStatus);
            ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
        })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0x900, script, "RISE");
    EXPECT_EQ(button, "中止选股&Z");
    EXPECT_EQ(box, "是否中止选股？");
    // Compares only the beginning, because the rest of the text depends on how far the run had
    // come.
    EXPECT_EQ(status.rfind("选股中止!", 0), 0u) << status;
    EXPECT_LT(host.Selection().StepsSent(), 240);
    // The close after the run sent no second stop.
    EXPECT_EQ(host.Selection().StopCount(), 1);
}

TEST_F(CondSelection, ClosingInTheMiddleOfARunStopsTheHostBeforeAnythingIsFreed)
{
    // Unlike the abort button, closing must not ask. The script has no step for a question, so a
    // box would leave it waiting until it failed.
    StepScript script("close");
    script.Step("dialog", StepScript::DialogShown(nullptr, "综合选股", &hDialog), [&] {
              ::SetDlgItemTextA(hDialog, kOperand1, "5");
              ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
          })
        .Step("running", [&] { return host.Selection().StepsSent() >= 10; },
              [&] { ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0); }, 30000)
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0x900, script, "RISE");
    EXPECT_EQ(host.Selection().StopCount(), 1);
    // The host still finds both ranges when the stop reaches it, so the run's data is intact at
    // that moment.
    EXPECT_EQ(host.Selection().RangeAtStop(), 2);
    EXPECT_FALSE(host.Selection().IsRunning());
    const std::vector<uint32_t> codes = Codes();
    // The stop has to reach the host before the message that goes with the closed dialog.
    EXPECT_LT(IndexOf(codes, CDC_STOP_SELECTION), IndexOf(codes, CDC_SHOW_STOCK));
    // Closing is no finished run: no files, no hand-over.
    EXPECT_EQ(::GetFileAttributesA(Block("条件选股").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(host.Log().Find("Compile Drag Data", CDD_SHOW_BLOCK).empty());
}

TEST_F(CondSelection, IndicatorSortingLeavesTheCombinedConditionFileAsItWas)
{
    // A stored file with one combined condition.
    const std::string unionFile = StoreCombinedCondition("已存");
    // Taken before the dialog opens and compared after it has closed, so a write during the close
    // would be noticed as well.
    const std::string before = ReadBytes(unionFile);
    bool bToBlockShown = true;
    host.Selection().m_bRunInsideCall = true;
    StepScript script("sort");
    script.Step("dialog", StepScript::DialogShown(nullptr, "综合选股", &hDialog), [&] {
              // Sorting picks no stocks for a block, so code 0xA00 must hide the block button.
              bToBlockShown = ::IsWindowVisible(::GetDlgItem(hDialog, kToBlock)) != FALSE;
              ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
          })
        .Step("sorted", [&] { return host.Selection().RunCount() == 1 && !host.Selection().IsRunning(); },
              [&] { ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0); }, 30000)
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0xA00, script, "RISE");
    EXPECT_FALSE(bToBlockShown);
    EXPECT_EQ(ReadBytes(unionFile), before);
    const auto& seen = host.Selection().LastRun();
    // The mask limits the check to the three flags that choose the kind of run; others may be set
    // freely.
    EXPECT_EQ(seen.flags & (CALC_SORT | CALC_LINE_CONDITION | CALC_UNION_CONDITION), CALC_SORT);
    // The line still travels in the condition, to say what to sort by, but without operands to
    // compare against.
    EXPECT_EQ(seen.line->m_compare.m_strValue1.Get(), "");
    EXPECT_EQ(seen.line->m_compare.m_strValue2.Get(), "");
}

TEST_F(CondSelection, ADataFieldRunSelectsByCapitalAndTellsTheHostTheField)
{
    std::string field;
    bool bSeparator = false, bLeftOut = false;
    StepScript script("field");
    script.Step("dialog", StepScript::DialogShown(nullptr, "综合选股", &hDialog), [&] {
              // The tree 1001 is a child of the tab control 1080 and not of the dialog, hence the
              // two lookups.
              HWND hTree = ::GetDlgItem(::GetDlgItem(hDialog, 1080), 1001);
              HTREEITEM hRoot = FindItem(hTree, "当前<基本面/行情>选股");
              ::SendMessageA(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hRoot));
              // Selecting the root above was a sent message, so the combo has been refilled with
              // data fields by now.
              field = ComboText(hDialog, kLine);
              HWND hFields = ::GetDlgItem(hDialog, kLine);
              bSeparator = ::SendMessageA(hFields, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>("---------------")) != CB_ERR;
              // True would mean that 代码 is in the list, so the test expects false. The start index
              // of -1 makes the search cover the whole list.
              bLeftOut = ::SendMessageA(hFields, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>("代码")) != CB_ERR;
              ::SetDlgItemTextA(hDialog, kOperand1, "200000");
              ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
          })
        .Step("closed", Gone(&hDialog), StepScript::Nothing(), 60000);
    Express(0x900, script);
    // The first field is selected without help from the script. The operand of 200000 is in this
    // field's unit of ten thousand shares.
    EXPECT_EQ(field, "总股本(万)");
    EXPECT_TRUE(bSeparator);
    EXPECT_FALSE(bLeftOut);
    EXPECT_EQ(host.Selection().HitCodes(), (std::vector<std::string>{"600005", "600077", "000007"}));
    const auto& seen = host.Selection().LastRun();
    EXPECT_EQ(seen.line->m_nType, 18);
    // A data field is passed as its number in decimal text. The host gets the same number, 11151,
    // as the lParam of the message checked below.
    EXPECT_EQ(seen.line->m_strLine.Get(), "11151");
    const UINT nKivMain = host.MessageId(HostMessage::GetKivMain);
    const auto sent = host.Log().Find("KIV_GET_KIVMAIN");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].wParam, nKivMain + 4);
    EXPECT_EQ(sent[0].lParam, 11151u);
}

TEST_F(CondSelection, TheQuoteUpdateFollowsOnlyItsOwnRecords)
{
    bool bShownForOther = false, bHiddenWhenDone = false;
    StepScript script("update");
    script.Step("dialog", StepScript::DialogShown(nullptr, "综合选股", &hDialog), [&] {
              // The update command is sent, not posted, and the host's records arrive within that
              // call, so the bar can be read straight afterwards.
              HWND hBar = ::GetDlgItem(hDialog, kProgress);
              // Records of another owner leave the bar as it is.
              host.Selection().m_hUpdateOwner = host.GetWindow();
              ::SendMessageA(hDialog, WM_COMMAND, kUpdate, 0);
              bShownForOther = ::IsWindowVisible(hBar) != FALSE;
              host.Selection().m_hUpdateOwner = nullptr;
              ::SendMessageA(hDialog, WM_COMMAND, kUpdate, 0);
              bHiddenWhenDone = !::IsWindowVisible(hBar);
              ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
          })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0x900, script, "RISE");
    EXPECT_TRUE(bShownForOther);
    EXPECT_TRUE(bHiddenWhenDone);
    // Both commands reached the host, including the first, whose records belonged to another
    // window.
    EXPECT_EQ(host.Log().Find("Compile Data", CDC_UPDATE_QUOTES).size(), 2u);
}

TEST_F(CondSelection, ThePickDialogAnswersByTheRequestsCode)
{
    // 0x712: condition formulas in one tree without tabs, those with the
    // formula flag 0x8 (the copy's filter of that request); OK hands one over.
    CExpression* pUp = FormulaInMap(host.ExprMap(), "UP5");
    ASSERT_NE(pUp, nullptr);
    // The bit is added to the flags already there. RISE is left without it, which makes its
    // absence from the tree meaningful.
    pUp->SetFlags(pUp->GetFlags() | 0x8);
    HWND hPick = nullptr;
    int nTabs = -1;
    std::string tree;
    StepScript pick("0x712");
    pick.Step("pick", StepScript::DialogShown(nullptr, "选择条件", &hPick), [&] {
            HWND hTab = ::GetDlgItem(hPick, 1080);
            // Starts at -1, so a step that did not run cannot be taken for a count of 0. The tree
            // is still a child of the tab control when that has no tabs.
            nTabs = static_cast<int>(::SendMessageA(hTab, TCM_GETITEMCOUNT, 0, 0));
            HWND hTree = ::GetDlgItem(hTab, 1001);
            tree = DumpTree(hTree);
            ::SendMessageA(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(FindItem(hTree, "UP5")));
            ::PostMessageA(hPick, WM_COMMAND, IDOK, 0);
        })
        .Step("closed", Gone(&hPick), StepScript::Nothing());
    Express(0x712, pick);
    EXPECT_EQ(nTabs, 0);
    EXPECT_EQ(tree.find("RISE"), std::string::npos) << tree;
    EXPECT_NE(tree.find("UP5"), std::string::npos) << tree;
    const auto dropped = host.Log().Find("Compile Drag Data", CDD_FORMULA_DROPPED);
    ASSERT_EQ(dropped.size(), 1u);
    // The host receives a pointer to the formula in the shared map and not to a copy.
    EXPECT_EQ(FormulaInMap(host.ExprMap(), "UP5"), reinterpret_cast<CExpression*>(dropped[0].lParam));

    // 0x720 cancelled answers 30028 with -12; 0x740 cancelled answers nothing.
    for (int32_t code : {0x720, 0x740}) {
        // Emptied so that the counts below cover this code's dialog and not the one before.
        host.Log().Clear();
        hPick = nullptr;
        StepScript cancel("cancel");
        cancel.Step("pick", StepScript::DialogShown(nullptr, "选择条件", &hPick), StepScript::PostCommand(&hPick, IDCANCEL))
            .Step("closed", Gone(&hPick), StepScript::Nothing());
        Express(code, cancel);
        const auto answers = host.Log().Find("Compile Data", CDC_PICKED_CONDITION_A);
        if (code == 0x720) {
            ASSERT_EQ(answers.size(), 1u);
            // The cast brings back the sign, whatever width the log stores the value in.
            EXPECT_EQ(static_cast<int32_t>(answers[0].lParam), -12);
        } else {
            EXPECT_TRUE(answers.empty());
            EXPECT_TRUE(host.Log().Find("Compile Drag Data").empty());
        }
    }

    // 0x801 confirmed stores the formula in the request's slot, sends nothing.
    host.Log().Clear();
    hPick = nullptr;
    CExpression* pRise = FormulaInMap(host.ExprMap(), "RISE");
    ASSERT_NE(pRise, nullptr);
    slot = nullptr;
    StepScript store("0x801");
    store.Step("pick", StepScript::DialogShown(nullptr, "选择条件", &hPick), [&] {
            HWND hTree = ::GetDlgItem(::GetDlgItem(hPick, 1080), 1001);
            ::SendMessageA(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(FindItem(hTree, "RISE")));
            ::PostMessageA(hPick, WM_COMMAND, IDOK, 0);
        })
        .Step("closed", Gone(&hPick), StepScript::Nothing());
    // Built by hand instead of through Express, whose request is local to it, because the answer
    // has to be read from data2 after the call. Start, wait and stop follow the same order as
    // there.
    OpenExpressRequest request(0);
    request.code = 0x801;
    store.Start();
    X().pfnOpenExpress(0, &request);
    harness::PumpUntil([&] { return store.Finished() || store.Failed(); }, 5000);
    store.Stop();
    EXPECT_TRUE(store.Finished()) << store.Failure();
    EXPECT_EQ(request.data2, pRise);
    EXPECT_TRUE(host.Log().Find("Compile Drag Data").empty());
}

TEST_F(CondSelection, TheProfileGivesTheOptionsDatesAndRanges)
{
    // The profile lies beside the module and is written before the dialog is opened, so that the
    // dialog starts with these settings.
    const std::string ini = folder + "FormulaModule.ini";
    ASSERT_TRUE(::WritePrivateProfileStringA("选股-时间-股票范围-选项", "时间", "20240201;20240301", ini.c_str()));
    // A range is a market number and a name: 33025 is 0x8101, the value expected in the first
    // range below.
    ASSERT_TRUE(::WritePrivateProfileStringA("选股-时间-股票范围-选项", "股票范围", "33025,其他;", ini.c_str()));
    ASSERT_TRUE(::WritePrivateProfileStringA("选股-时间-股票范围-选项", "选项", "4160", ini.c_str()));
    host.Selection().m_bRunInsideCall = true;
    StepScript script("profile");
    script.Step("dialog", StepScript::DialogShown(nullptr, "综合选股", &hDialog), [&] {
              ::SetDlgItemTextA(hDialog, kOperand1, "5");
              ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
          })
        .Step("ended", [&] { return host.Selection().RunCount() == 1 && !host.Selection().IsRunning(); },
              [&] { ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0); }, 30000)
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0x900, script, "RISE");
    const auto& seen = host.Selection().LastRun();
    // Compared with a run without a profile, CALC_HISTORY has been added.
    EXPECT_EQ(seen.flags, CALC_HISTORY | CALC_MARK_KLINE | CALC_LINE_CONDITION);
    EXPECT_EQ(seen.startDate, 20240201);
    EXPECT_EQ(seen.endDate, 20240301);
    // The range from the profile replaces the two default ones instead of joining them.
    ASSERT_EQ(seen.ranges.size(), 1u);
    EXPECT_EQ(seen.ranges[0].first, 0x8101);
    EXPECT_EQ(seen.ranges[0].second, "其他");
    // The market's 000001 of the other market rose on its last day, which
    // lies after the end date: nothing before it rose 5 %.
    EXPECT_TRUE(host.Selection().HitCodes().empty());
}

TEST_F(CondSelection, OddHostRecordsAreIgnored)
{
    // The records cover several depths of emptiness: a null lParam, a zeroed progress record, a
    // progress record whose hit is zeroed, and the address of a null string pointer.
    SelectionProgress empty{};
    SelectionHit noStock{};
    SelectionProgress hitWithoutStock{};
    hitWithoutStock.total = 0;
    hitWithoutStock.hit = &noStock;
    const char* pszNone = nullptr;
    std::string statusAfter;
    StepScript script("odd");
    script.Step("dialog", StepScript::DialogShown(nullptr, "综合选股", &hDialog), [&] {
              ::SetDlgItemTextA(hDialog, kOperand1, "5");
              ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
          })
        .Step("running", [&] { return host.Selection().StepsSent() >= 3; }, [&] {
            // These are sent in the middle of a real run, when the dialog is accepting such
            // messages. The run must then finish with the same hits and the same file as an
            // undisturbed one, so a record counted by mistake would show.
            const UINT nData = host.MessageId(HostMessage::CompileData);
            ::SendMessageA(hDialog, nData, 4, 0);
            ::SendMessageA(hDialog, nData, 4, reinterpret_cast<LPARAM>(&empty));
            ::SendMessageA(hDialog, nData, 4, reinterpret_cast<LPARAM>(&hitWithoutStock));
            ::SendMessageA(hDialog, nData, 2, 0);
            ::SendMessageA(hDialog, nData, 2, reinterpret_cast<LPARAM>(&pszNone));
            ::SendMessageA(hDialog, nData, 1, 0);
        }, 30000)
        .Step("closed", Gone(&hDialog), StepScript::Nothing(), 60000);
    Express(0x900, script, "RISE");
    EXPECT_EQ(host.Selection().RunCount(), 1);
    EXPECT_EQ(host.Selection().HitCodes().size(), 3u);
    const std::string expected = I32(888) + Key(0x1101, "600005") + Key(0x1101, "600077") + Key(0x1201, "000007");
    EXPECT_EQ(ReadBytes(Block("条件选股")), expected);
}

TEST_F(CondSelection, AStoredCombinedConditionRunsAsACopy)
{
    const std::string unionFile = StoreCombinedCondition("涨停");
    // Serves as the reference for the file the dialog writes on closing: loading and storing again
    // must change no byte.
    const std::string before = ReadBytes(unionFile);
    std::string text;
    StepScript script("union");
    script.Step("dialog", StepScript::DialogShown(nullptr, "综合选股", &hDialog), [&] {
              HWND hTree = ::GetDlgItem(::GetDlgItem(hDialog, 1080), 1001);
              ::SendMessageA(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(FindItem(hTree, "涨停")));
              // The description shown for the selected tree item; the tree selection was sent, so
              // it is up to date here.
              text = harness::ControlTextBytes(hDialog, 7030);
              ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
          })
        .Step("closed", Gone(&hDialog), StepScript::Nothing(), 60000);
    Express(0x900, script);
    // Group 1 comes first with its all-of wording, then its first condition as 1.1 with period,
    // group and formula name.
    EXPECT_EQ(text.rfind("1.下列条件同时成立\r\n1.1[日线]技术指标:RISE", 0), 0u) << text;
    const auto& seen = host.Selection().LastRun();
    EXPECT_EQ(seen.flags & (CALC_LINE_CONDITION | CALC_UNION_CONDITION), CALC_UNION_CONDITION);
    ASSERT_TRUE(seen.hasUnion);
    EXPECT_EQ(seen.unionCondition->m_strName.Get(), "涨停");
    // The stored condition is R above 5, so it finds the same three stocks as the single line with
    // that operand.
    EXPECT_EQ(host.Selection().HitCodes(), (std::vector<std::string>{"600005", "600077", "000007"}));
    // Closing wrote the file again from the tree: the same bytes.
    EXPECT_EQ(ReadBytes(unionFile), before);
}


TEST_F(CondSelection, ANewCombinedConditionIsMadeWithTheEditorAndStored)
{
    // Three dialogs are nested here: selection, editor, pick. Each is opened by a posted command,
    // so that the step can end while the new dialog runs its own loop.
    HWND hEditor = nullptr, hPick = nullptr;
    std::string lineText, stored;
    StepScript script("new union");
    script.Step("dialog", StepScript::DialogShown(nullptr, "综合选股", &hDialog), [&] {
              HWND hTree = ::GetDlgItem(::GetDlgItem(hDialog, 1080), 1001);
              ::SendMessageA(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(FindItem(hTree, "组合条件")));
              ::PostMessageA(hDialog, WM_COMMAND, 1396, 0);
          })
        .Step("editor", StepScript::DialogShown(nullptr, "条件组合", &hEditor),
              [&] { ::PostMessageA(hEditor, WM_COMMAND, 1069, 0); })
        .Step("pick", StepScript::DialogShown(nullptr, "选择条件", &hPick), [&] {
            HWND hTree = ::GetDlgItem(::GetDlgItem(hPick, 1080), 1001);
            ::SendMessageA(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(FindItem(hTree, "UP5")));
            ::PostMessageA(hPick, WM_COMMAND, IDOK, 0);
        })
        .Step("back in the editor", Gone(&hPick), [&] {
            // The pick dialog has to be gone first, because the editor adds the line from its
            // answer. The root is the group and its first child is the new line.
            HWND hTree = ::GetDlgItem(hEditor, 1802);
            lineText = ItemText(hTree, NextItem(hTree, NextItem(hTree, nullptr, TVGN_ROOT), TVGN_CHILD));
            ::SetDlgItemTextA(hEditor, 1321, "信号组合");
            ::PostMessageA(hEditor, WM_COMMAND, IDOK, 0);
        })
        .Step("stored", Gone(&hEditor), [&] {
            HWND hTree = ::GetDlgItem(::GetDlgItem(hDialog, 1080), 1001);
            // The editor's result is expected as the first child under 组合条件, which works because
            // no combined condition was stored before.
            stored = ItemText(hTree, NextItem(hTree, FindItem(hTree, "组合条件"), TVGN_CHILD));
            ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
        })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0x900, script);
    EXPECT_EQ(lineText.rfind("[日线]条件选股:UP5", 0), 0u) << lineText;
    EXPECT_EQ(stored, "信号组合");
    // The file is read back by the test itself, so the check does not rest on what the dialog's
    // tree displayed.
    CPtrArray back;
    CUnionListSlots slots(back);
    ASSERT_EQ(SerializeUnionFile(1, (folder + "Setting\\Union.exp").c_str(), slots), 1);
    ASSERT_EQ(back.GetSize(), 1);
    const auto* u = static_cast<const CUnionCondition*>(back.GetAt(0));
    EXPECT_EQ(u->m_strName.Get(), "信号组合");
    ASSERT_EQ(u->GetCount(), 1);
    ASSERT_EQ(u->GetAt(0)->GetCount(), 1);
    const CLineCondition* l = u->GetAt(0)->GetAt(0);
    // Type 2 is the number of UP5's group file. Its line and operand stay empty, since the
    // formula's own result is the condition.
    EXPECT_EQ(l->m_nType, 2);
    EXPECT_EQ(l->m_compare.m_nOperator, 8);
    EXPECT_EQ(l->m_strLine.Get(), "");
    EXPECT_EQ(l->m_compare.m_strValue1.Get(), "");
    // The objects read from the file belong to the test. The pointers u and l must not be used
    // after this.
    DeleteUnionList(back);
}

TEST_F(CondSelection, ARunTheHostRefusesLeavesTheDialogIdle)
{
    // The host answers the run request with 0, which the dialog has to take as a refusal.
    host.Selection().m_nRunAnswer = 0;
    std::string button;
    // Both start at the opposite of what is expected, so a step that was skipped fails the test.
    bool bBar = true, bTreeEnabled = false;
    StepScript script("refused");
    script.Step("dialog", StepScript::DialogShown(nullptr, "综合选股", &hDialog), [&] {
              ::SetDlgItemTextA(hDialog, kOperand1, "5");
              ::SendMessageA(hDialog, WM_COMMAND, IDOK, 0);
              // The start command was sent, so the refusal has been handled by now and the
              // controls must be back in their idle state.
              button = harness::ControlTextBytes(hDialog, IDOK);
              bBar = ::IsWindowVisible(::GetDlgItem(hDialog, kProgress)) != FALSE;
              bTreeEnabled = ::IsWindowEnabled(::GetDlgItem(hDialog, 1080)) != FALSE;
              ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
          })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0x900, script, "RISE");
    // The request did reach the host and is counted although it was refused. As no run began,
    // closing the dialog must not send a stop.
    EXPECT_EQ(host.Selection().RunCount(), 1);
    EXPECT_EQ(button, "执行选股&Z");
    EXPECT_FALSE(bBar);
    EXPECT_TRUE(bTreeEnabled);
    EXPECT_EQ(host.Selection().StopCount(), 0);
}


}  // namespace
