// The indicator selection of the module DLL in the sample host (request
// 0x920): a formula handed over and chosen, the lines and the 介于 layout, a
// run with the line condition and one with a combined condition from the
// panel (the request's flags, the host's counts in 7069 and 7032), the hits
// into the block the host names, a run without a condition and one with the
// bare "组合条件" root, and a progress notice without its record.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "formula/Expression.h"
#include "tests/harness/Screenshot.h"
#include "host/HostSelectionAnswers.h"
#include "manager/FormulaTreeItem.h"
#include "tests/module/win/AnalysisTestSupport.h"

namespace {

using namespace analysistest;

// These ids address controls of the dialog itself, except kPanelAdd, which belongs to the panel
// embedded in it: its command has to be sent to the panel's window.
constexpr int kLine = 1351, kOperator = 1465, kOperand1 = 1258, kOperand2 = 1278;
constexpr int kAnd = 1805, kBetween = 7015, kSelected = 7069, kTotal = 7032, kRangeText = 1364;
constexpr int kToBlock = 1811, kExact = 7106, kPanelAdd = 1069;

// A test's first step fills hDialog, and the helpers work on that handle, so they are of use only
// inside the steps. What the window shows is copied into strings there, because the dialog is gone
// when Express returns and the checks begin.
class IndicatorSelection : public AnalysisTest {
protected:
    // The formula handed over as the formula search does; the answer.
    LRESULT Hand(const char* pszName, WPARAM wKind = CDD_FORMULA)
    {
        CExpression* pFormula = moduletest::FormulaInMap(host.ExprMap(), pszName);
        // EXPECT and not ASSERT, since ASSERT needs a function returning void. A name missing from
        // the map is recorded as a failure and the message still goes out, with a null pointer.
        EXPECT_NE(pFormula, nullptr) << pszName;
        return ::SendMessageA(hDialog, host.MessageId(HostMessage::CompileDragData), wKind,
                              reinterpret_cast<LPARAM>(pFormula));
    }
    // The entries of a combo box in list order. A control that does not exist reports a count of 0
    // and gives an empty vector.
    std::vector<std::string> Items(int nId) const
    {
        std::vector<std::string> items;
        const HWND h = ::GetDlgItem(hDialog, nId);
        const int n = static_cast<int>(::SendMessageA(h, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // CB_GETLBTEXT is not told the buffer's size, so an entry with its terminator has to
            // fit in these 128 bytes.
            char text[128] = {};
            ::SendMessageA(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
    // IsWindowVisible also asks the parents, so this is true only while the dialog itself is on
    // screen.
    bool Visible(int nId) const { return ::IsWindowVisible(::GetDlgItem(hDialog, nId)) != FALSE; }
    // CB_SETCURSEL raises no CBN_SELCHANGE of its own. The notification is sent by hand, otherwise
    // the dialog would not learn of the new operator and the layout would stay.
    void SelectOperator(int nIndex)
    {
        ::SendMessageA(::GetDlgItem(hDialog, kOperator), CB_SETCURSEL, nIndex, 0);
        ::SendMessageA(hDialog, WM_COMMAND, MAKEWPARAM(kOperator, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(::GetDlgItem(hDialog, kOperator)));
    }
    // Counts the dialog shows when the host's run has sent its last answer.
    void WatchCounts()
    {
        // Register this before Express: the finished run ends the dialog, so the callback is the
        // last chance to read its controls. It writes into the fixture through the captured
        // pointer.
        host.Analysis().OnIndicatorRunEnd([this](HWND hDlg) {
            selected = harness::ControlTextBytes(hDlg, kSelected);
            total = harness::ControlTextBytes(hDlg, kTotal);
            button = harness::ControlTextBytes(hDlg, IDOK);
        });
    }
    // The folder is joined without a separator and must therefore end with one.
    std::string Block(const char* name) const { return folder + "Block\\" + name + ".blk"; }

    HWND hDialog = nullptr;
    // These stay empty unless WatchCounts was called and a run came to its end.
    std::string selected, total, button;
};

// The codes hit by RISE with line R greater than 5. The order counts, as whole vectors are
// compared.
const std::vector<std::string> kPlanted = {"600005", "600077", "000007"};

TEST_F(IndicatorSelection, ALineConditionRunsWithTheHostsCountsAndEndsTheDialog)
{
    WatchCounts();
    std::string rangeText, line, operand;
    std::vector<std::string> operators;
    // Both start as the opposite of what is expected (1 and 0), so a step that never ran fails the
    // checks.
    LRESULT handed = 0, refused = 1;
    void* slotWhileOpen = nullptr;
    StepScript script("line condition");
    script.Step("dialog", StepScript::DialogShown(nullptr, "指标选股", &hDialog), [&] {
              // The slot is sampled while the dialog is up, to be set against its null value after
              // the dialog has closed.
              slotWhileOpen = slot;
              rangeText = harness::ControlTextBytes(hDialog, kRangeText);
              // The same formula under another kind is answered with 0. This goes first, so that
              // the readings below show the effect of the accepted one alone.
              refused = Hand("RISE", CDD_SHOW_BLOCK);
              handed = Hand("RISE");
              line = harness::ControlTextBytes(hDialog, kLine);
              operators = Items(kOperator);
              operand = harness::ControlTextBytes(hDialog, kOperand1);
              ::SetDlgItemTextA(hDialog, kOperand1, "5");
              ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
          })
        .Step("the run ends the dialog", Gone(&hDialog), StepScript::Nothing(), 60000);
    Express(0x920, script);
    EXPECT_NE(slotWhileOpen, nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(rangeText, "不使用历史时段选股!\r\n上海Ａ股,深圳Ａ股");
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(line, "R");
    EXPECT_EQ(operators, (std::vector<std::string>{"大于", "小于", "等于", "介于", "上穿", "下破"}));
    EXPECT_EQ(operand, "0") << "one line: nothing to compare it with but numbers";

    const CHostAnalysis::IndicatorRun& run = host.Analysis().LastIndicatorRun();
    EXPECT_EQ(host.Analysis().IndicatorRunCount(), 1);
    // A run with the line alone still carries the union flag; CALC_LINE_CONDITION is what tells it
    // from a run with a combined condition. Equality also proves that no other flag is set.
    EXPECT_EQ(run.flags, CALC_UNION_CONDITION | CALC_LINE_CONDITION);
    // The checks below dereference the line condition, so the test has to stop here without one.
    ASSERT_TRUE(run.line);
    EXPECT_EQ(run.line->m_strFormula.Get(), "RISE");
    EXPECT_EQ(run.line->m_nType, 1);
    EXPECT_EQ(run.line->m_strLine.Get(), "R");
    EXPECT_EQ(run.line->m_compare.m_nOperator, kCompareGreater);
    EXPECT_EQ(run.line->m_compare.m_strValue1.Get(), "5");
    // A target is present but its name is empty, and accordingly no block file is reported further
    // down.
    EXPECT_TRUE(run.hasTarget);
    EXPECT_EQ(run.targetBlock, "");
    EXPECT_GT(run.endDate, 20240000);
    EXPECT_EQ(run.stocks, 240);
    EXPECT_EQ(run.hitCodes, kPlanted);
    // The shown counts agree with the run's record: three hit codes out of 240 stocks.
    EXPECT_EQ(selected, "3");
    EXPECT_EQ(total, "240");
    EXPECT_EQ(button, "执行");
    EXPECT_TRUE(run.blockFile.empty());
    // Code 20 once the window is gone.
    const std::vector<uint32_t> codes = Codes();
    // Calling back() on an empty vector is undefined, hence ASSERT.
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), static_cast<uint32_t>(CDC_SHOW_STOCK));
}

TEST_F(IndicatorSelection, TwoLinesAndTheBetweenLayout)
{
    std::vector<std::string> lines, operands, operandsBetween;
    std::string selectedLine, andText;
    // Each flag starts as the opposite of its expected value, so a skipped step cannot pass.
    bool bSecondBefore = true, bSecondBetween = false, bBetweenLabel = false, bSecondAfter = true, bPicture = false;
    StepScript script("layout");
    script.Step("dialog", StepScript::DialogShown(nullptr, "指标选股", &hDialog), [&] {
              Hand("TWO");
              lines = Items(kLine);
              selectedLine = harness::ControlTextBytes(hDialog, kLine);
              operands = Items(kOperand1);
              bSecondBefore = Visible(kOperand2);
              // Index 3 is 介于 in the operator list, counted from 0: the one that needs a second
              // operand.
              SelectOperator(3);
              bSecondBetween = Visible(kOperand2);
              bBetweenLabel = Visible(kBetween) && Visible(kAnd);
              andText = harness::ControlTextBytes(hDialog, kAnd);
              operandsBetween = Items(kOperand2);
              ::CreateDirectoryA("artifacts", nullptr);
              harness::Image image;
              // The picture is saved only if the capture succeeded, so true stands for both.
              bPicture = harness::CaptureWindow(hDialog, image) &&
                         harness::SavePng(image, "artifacts\\indicator-selection.png");
              // Index 4 is 上穿, which takes one operand, so the second box has to disappear again.
              SelectOperator(4);
              bSecondAfter = Visible(kOperand2);
              ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
          })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0x920, script);
    EXPECT_EQ(lines, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(selectedLine, "B");
    // The chosen line is B, and a line is not offered for comparison with itself: of A and B only
    // A remains.
    EXPECT_EQ(operands, (std::vector<std::string>{"A"}));
    EXPECT_FALSE(bSecondBefore);
    EXPECT_TRUE(bSecondBetween);
    EXPECT_TRUE(bBetweenLabel);
    EXPECT_EQ(andText, "与");
    EXPECT_EQ(operandsBetween, (std::vector<std::string>{"A"}));
    EXPECT_FALSE(bSecondAfter);
    EXPECT_TRUE(bPicture);
    // Cancelling sends the host no run.
    EXPECT_EQ(host.Analysis().IndicatorRunCount(), 0);
}

TEST_F(IndicatorSelection, ACombinedConditionOfThePanelGoesBeforeTheLine)
{
    WatchCounts();
    StepScript script("panel");
    script.Step("dialog", StepScript::DialogShown(nullptr, "指标选股", &hDialog), [&] {
              Hand("RISE");
              ::SetDlgItemTextA(hDialog, kOperand1, "5");
              // "#32770" is the window class of standard dialogs; the panel is found as the
              // dialog's first child of that class.
              const HWND hPanel = ::FindWindowExA(hDialog, nullptr, "#32770", nullptr);
              // A failure here leaves only this step's lambda, not the test.
              ASSERT_NE(hPanel, nullptr);
              ::SendMessageA(hPanel, WM_COMMAND, MAKEWPARAM(kPanelAdd, BN_CLICKED), 0);
              // The line condition now says something else: the panel's goes.
              ::SetDlgItemTextA(hDialog, kOperand1, "50");
              ::SendMessageA(::GetDlgItem(hDialog, kExact), BM_SETCHECK, BST_CHECKED, 0);
              ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
          })
        .Step("the run ends the dialog", Gone(&hDialog), StepScript::Nothing(), 60000);
    Express(0x920, script);
    const CHostAnalysis::IndicatorRun& run = host.Analysis().LastIndicatorRun();
    // CALC_LINE_CONDITION is absent although the dialog still holds a line and an operand; the
    // exact flag comes from the checked box.
    EXPECT_EQ(run.flags, CALC_UNION_CONDITION | CALC_EXACT_EXRIGHTS);
    ASSERT_TRUE(run.unionCondition);
    // Both counts are asserted first because GetAt(0) is used on the outer and the inner list.
    ASSERT_EQ(run.unionCondition->GetCount(), 1);
    ASSERT_EQ(run.unionCondition->GetAt(0)->GetCount(), 1);
    const CLineCondition* pLine = run.unionCondition->GetAt(0)->GetAt(0);
    EXPECT_EQ(pLine->m_strFormula.Get(), "RISE");
    EXPECT_EQ(pLine->m_strLine.Get(), "R");
    // The panel took the value when its button was pressed: 5 is kept, and the 50 typed afterwards
    // has no effect.
    EXPECT_EQ(pLine->m_compare.m_strValue1.Get(), "5");
    EXPECT_EQ(run.hitCodes, kPlanted);
    EXPECT_EQ(selected, "3");
    EXPECT_EQ(total, "240");
}

TEST_F(IndicatorSelection, TheHostsBlockNameRunsAgainIntoThatBlock)
{
    // The name has to be in place before the dialog's block button is pressed.
    host.Selection().m_blockName = "指标板块";
    StepScript script("block");
    script.Step("dialog", StepScript::DialogShown(nullptr, "指标选股", &hDialog), [&] {
              Hand("RISE");
              ::SetDlgItemTextA(hDialog, kOperand1, "5");
              ::PostMessageA(hDialog, WM_COMMAND, kToBlock, 0);
          })
        .Step("the run ends the dialog", Gone(&hDialog), StepScript::Nothing(), 60000);
    Express(0x920, script);
    const CHostAnalysis::IndicatorRun& run = host.Analysis().LastIndicatorRun();
    // The block button starts the run by itself: no IDOK is posted, and the host counts one run.
    EXPECT_EQ(host.Analysis().IndicatorRunCount(), 1);
    EXPECT_EQ(run.targetBlock, "指标板块");
    // The whole file is compared: the leading number, then one key per hit in the order of the
    // hits. The two codes starting with 6 go with 0x1101, 000007 with 0x1201.
    const std::string expected = I32(888) + Key(0x1101, "600005") + Key(0x1101, "600077") + Key(0x1201, "000007");
    EXPECT_EQ(ReadBytes(Block("指标板块")), expected);
    EXPECT_EQ(run.blockFile, Block("指标板块"));
}

TEST_F(IndicatorSelection, WithoutAConditionNothingIsSent)
{
    HWND hBox = nullptr;
    std::string text, caption;
    StepScript script("no condition");
    script.Step("dialog", StepScript::DialogShown(nullptr, "指标选股", &hDialog),
                [&] { ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0); })
        .Step("the box", StepScript::DialogShownBy(&hDialog, "提示", &hBox), [&] {
            // The text is read before the box is told to close. The commands are posted, so that
            // the step returns to the modal loop that handles them.
            text = harness::MessageBoxTextBytes(hBox);
            ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
        })
        .Step("the dialog stays", [&] { return !::IsWindow(hBox) && ::IsWindowVisible(hDialog); },
              [&] { ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0); })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0x920, script);
    EXPECT_EQ(text, "请输入选股条件再执行,谢谢！");
    EXPECT_EQ(host.Analysis().IndicatorRunCount(), 0);
}

TEST_F(IndicatorSelection, TheCombinedConditionRootAloneIsNoConditionAndOddHostRecordsAreIgnored)
{
    HWND hBox = nullptr;
    std::string text, selectedAfterNull, counts;
    StepScript script("root");
    script.Step("dialog", StepScript::DialogShown(nullptr, "指标选股", &hDialog), [&] {
              const UINT nCompileData = host.MessageId(HostMessage::CompileData);
              ::SetDlgItemTextA(hDialog, kSelected, "7");
              ::SendMessageA(hDialog, nCompileData, 5, 0);  // no progress record
              // The 7 written beforehand has to survive a notice with a null record.
              selectedAfterNull = harness::ControlTextBytes(hDialog, kSelected);
              // 5 fills the stock count only while it is empty, 6 always.
              char first[36] = {}, second[36] = {};
              // In pairs, the selected count and the stock count: 2 of 10 for the first record, 3
              // of 20 for the second. They lie at byte offsets 16 and 24.
              const int32_t values[] = {2, 10, 3, 20};
              std::memcpy(first + 16, &values[0], 4);
              std::memcpy(first + 24, &values[1], 4);
              std::memcpy(second + 16, &values[2], 4);
              std::memcpy(second + 24, &values[3], 4);
              ::SetDlgItemTextA(hDialog, kTotal, "");
              ::SendMessageA(hDialog, nCompileData, 5, reinterpret_cast<LPARAM>(first));
              ::SendMessageA(hDialog, nCompileData, 5, reinterpret_cast<LPARAM>(second));
              // The first record gives 2 and 10. The second raises the selected count to 3, but
              // its 20 is ignored as the total is already filled: "3/10".
              counts = harness::ControlTextBytes(hDialog, kSelected) + "/" + harness::ControlTextBytes(hDialog, kTotal);
              ::SendMessageA(hDialog, nCompileData, 6, 30);
              // Here the count is the lParam itself, not a pointer. It replaces the 10, so the
              // string ends as "3/10 30".
              counts += " " + harness::ControlTextBytes(hDialog, kTotal);
              // The root "组合条件" chosen: its node record is no combined condition.
              static CFormulaTreeItem root;
              // The node is static, so the pointer given to the dialog stays valid when the posted
              // IDOK is handled after this step has returned.
              root.m_kind = kNodeSpecialRoot;
              root.m_value = 17;
              ::SendMessageA(hDialog, WM_TREE_ITEM_CHOSEN, 7, reinterpret_cast<LPARAM>(&root));
              ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
          })
        .Step("the box", StepScript::DialogShownBy(&hDialog, "提示", &hBox), [&] {
            text = harness::MessageBoxTextBytes(hBox);
            ::PostMessageA(hBox, WM_COMMAND, IDOK, 0);
        })
        .Step("the dialog stays", [&] { return !::IsWindow(hBox) && ::IsWindowVisible(hDialog); },
              [&] { ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0); })
        .Step("closed", Gone(&hDialog), StepScript::Nothing());
    Express(0x920, script);
    EXPECT_EQ(selectedAfterNull, "7");
    EXPECT_EQ(counts, "3/10 30");
    // The same message as with nothing chosen at all, and again no run reaches the host.
    EXPECT_EQ(text, "请输入选股条件再执行,谢谢！");
    EXPECT_EQ(host.Analysis().IndicatorRunCount(), 0);
}

}  // namespace
