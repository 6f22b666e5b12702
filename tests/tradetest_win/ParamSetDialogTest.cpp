// The optimisation range dialog run modally: the rows a formula's
// parameters fill, the count label as rows are checked and edited, the
// 10000 limit, 取消 leaving the caller's set alone, and a formula without
// parameters.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "framework/win/MessageBox.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/host/HostTestSupport.h"
#include "tests/tradetest/ExchTestSupport.h"
#include "tradetest/ExchDialogRules.h"
#include "tradetest/win/DlgExchParamSet.h"
#include "tradetest/win/ExchResultResource.h"

using harness::StepScript;

namespace {

// Runs the optimisation range dialog in a real modal loop and checks what it shows and what it
// writes back. A test fills a CExchParamSet and passes Run a function that adds steps to a script;
// the steps act on the dialog while DoModal blocks, and the last one must click a closing button.
// What a step reads goes into locals of the test, since the controls are gone once Run returns,
// and most checks follow there. Message boxes go to a recorder that answers them, so a refusal
// cannot stall the script.
struct Box {
    std::string text, caption;
    UINT type;
};

// context must be the fixture's vector of Box. Null text or caption is stored as an empty string,
// because building a std::string from null is undefined.
int RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT type, void* context)
{
    static_cast<std::vector<Box>*>(context)->push_back({text ? text : "", caption ? caption : "", type});
    return IDOK;
}

// A control that does not exist reads as not shown: GetDlgItem gives null and IsWindowVisible of
// null is FALSE. A false result therefore covers both a hidden and an absent row.
bool Shown(HWND hDlg, int id) { return ::IsWindowVisible(::GetDlgItem(hDlg, id)) != FALSE; }
bool Enabled(HWND hDlg, int id) { return ::IsWindowEnabled(::GetDlgItem(hDlg, id)) != FALSE; }

}  // namespace

// Holds the dialog handle and the recorded boxes that the script steps and the checks after the
// run share.
class ParamSetDialogTest : public ::testing::Test {
protected:
    std::vector<Box> boxes;
    // The responder and context in force before the test, put back by TearDown.
    AfxMessageBoxResponder oldResponder = nullptr;
    void* oldContext = nullptr;
    HWND hDlg = nullptr;

    void SetUp() override { AfxSetMessageBoxResponder(&RecordBox, &boxes, &oldResponder, &oldContext); }
    void TearDown() override
    {
        // Restored while boxes still exists, since the installed context points at that member.
        AfxSetMessageBoxResponder(oldResponder, oldContext);
        hosttest::DrainMessages();
    }
    // Runs the dialog on set with the steps after it is shown.
    int Run(CExchParamSet& set, const std::function<void(StepScript&)>& steps)
    {
        StepScript script("range dialog");
        // Cleared so that no step can act on the handle of an earlier run; the first step fills it
        // in. Later steps take &hDlg because they are built before the dialog exists.
        hDlg = nullptr;
        script.Step("dialog shown", StepScript::DialogShown(nullptr, "参数优选设置", &hDlg), StepScript::Nothing());
        steps(script);
        // Must come before DoModal, which returns only when the dialog has closed.
        script.Start();
        CDlgExchParamSet dlg(&set, nullptr);
        const int result = static_cast<int>(dlg.DoModal());
        script.Stop();
        // An expectation, not an assertion, so the result still reaches the caller when a step did
        // not complete.
        EXPECT_TRUE(script.Finished()) << script.Failure();
        return result;
    }
    // Usable only from a step, while hDlg is a live window.
    std::string Text(int id) const { return harness::ControlTextBytes(hDlg, id); }
};

TEST_F(ParamSetDialogTest, RowsShowTheParametersAndTheCountFollowsChecksAndEdits)
{
    CExchParamSet set;
    // N with step 0 over 10..50: shown (and taken) with step 2.
    ASSERT_TRUE(FillParamSet(set, {{"N", 10, 50, 0, 'y'}, {"M", 1, 3, 0.5, 'n'}}));
    // The three enabled flags start opposite to what is expected, so a step that never ran fails
    // the test.
    struct Seen {
        bool rows[4] = {};
        std::string names[2], edits[2][3], count, afterCheck, afterUncheck, afterEdit;
        bool enabledM = true, enabledMAfter = false, enabledNAfter = true;
    } seen;
    const int result = Run(set, [&](StepScript& s) {
        s.Step("read rows", StepScript::Always(), [&] {
            // Asks for all four rows though the set has two parameters; rows 2 and 3 must stay
            // hidden.
            for (int i = 0; i < 4; ++i)
                seen.rows[i] = Shown(hDlg, ExchParamCheckId(i)) && Shown(hDlg, ExchParamEditId(i, 0)) &&
                               Shown(hDlg, ExchParamLabelId(i, 2));
            for (int i = 0; i < 2; ++i) {
                seen.names[i] = Text(ExchParamCheckId(i));
                for (int f = 0; f < 3; ++f)
                    seen.edits[i][f] = Text(ExchParamEditId(i, f));
            }
            seen.count = Text(IDC_EP_COUNT);
            // Joined with "or" since false is expected: one enabled control is enough to fail.
            // Where true is expected the checks are joined with "and".
            seen.enabledM = Enabled(hDlg, ExchParamEditId(1, 0)) || Enabled(hDlg, ExchParamLabelId(1, 2));
        });
        // Checking M: both in the count, its row enabled.
        s.Step("check M", StepScript::Always(), StepScript::ClickButton(&hDlg, ExchParamCheckId(1)));
        // N gives (50 - 10) / 2 + 1 = 21 values and M gives (3 - 1) / 0.5 + 1 = 5, so 21 * 5 =
        // 105.
        s.Step("M counted", StepScript::ControlTextIs(&hDlg, IDC_EP_COUNT, "总共要进行105次计算"), [&] {
            seen.afterCheck = Text(IDC_EP_COUNT);
            seen.enabledMAfter = Enabled(hDlg, ExchParamEditId(1, 2)) && Enabled(hDlg, ExchParamLabelId(1, 0));
        });
        // Unchecking N: out of the count at once, its row disabled.
        s.Step("uncheck N", StepScript::Always(), StepScript::ClickButton(&hDlg, ExchParamCheckId(0)));
        // Only M's 5 values are left; an unchecked row does not multiply the count.
        s.Step("N out", StepScript::ControlTextIs(&hDlg, IDC_EP_COUNT, "总共要进行5次计算"), [&] {
            seen.afterUncheck = Text(IDC_EP_COUNT);
            seen.enabledNAfter = Enabled(hDlg, ExchParamEditId(0, 1)) || Enabled(hDlg, ExchParamLabelId(0, 1));
        });
        // An edit counts at once; text that is no number reads as 0.
        s.Step("edit M", StepScript::Always(), StepScript::SetControlText(&hDlg, ExchParamEditId(1, 1), "5"));
        // M now runs 1 to 5 by 0.5: 4 / 0.5 + 1 = 9. The next edit waits for this count, so each
        // recount is seen separately.
        s.Step("M recounted", StepScript::ControlTextIs(&hDlg, IDC_EP_COUNT, "总共要进行9次计算"),
               StepScript::SetControlText(&hDlg, ExchParamEditId(1, 0), "abc"));
        // With "abc" read as 0, M runs 0 to 5 by 0.5, which is 11 values.
        s.Step("M from 0", StepScript::ControlTextIs(&hDlg, IDC_EP_COUNT, "总共要进行11次计算"),
               StepScript::ClickButton(&hDlg, IDCANCEL));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(seen.rows[0]);
    EXPECT_TRUE(seen.rows[1]);
    EXPECT_FALSE(seen.rows[2]);
    EXPECT_FALSE(seen.rows[3]);
    EXPECT_EQ(seen.names[0], "N");
    EXPECT_EQ(seen.names[1], "M");
    EXPECT_EQ(seen.edits[0][0], "10");
    EXPECT_EQ(seen.edits[0][1], "50");
    EXPECT_EQ(seen.edits[0][2], "2");
    EXPECT_EQ(seen.edits[1][2], "0.5");
    EXPECT_EQ(seen.count, "总共要进行21次计算");
    EXPECT_FALSE(seen.enabledM);
    EXPECT_TRUE(seen.enabledMAfter);
    EXPECT_FALSE(seen.enabledNAfter);
    // 取消: the caller's set is as it was.
    EXPECT_EQ(set.m_entries[0].m_step, 0);
    // N was unchecked and M checked in the dialog, yet both flags keep their values from before
    // the run.
    EXPECT_EQ(set.m_flags[0], 'y');
    EXPECT_EQ(set.m_flags[1], 'n');
    EXPECT_EQ(set.m_entries[1].m_to, 3);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ParamSetDialogTest, TenThousandCombinationsAreRefusedAndFewerTaken)
{
    CExchParamSet set;
    // A and B give 100 * 100 = 10000, exactly the refused count. C, D and E are flagged 'n' and
    // add nothing to it. Five parameters are one more than the dialog has rows.
    ASSERT_TRUE(FillParamSet(set, {{"A", 1, 100, 1, 'y'}, {"B", 1, 100, 1, 'y'}, {"C", 1, 9, 1, 'n'}, {"D", 0, 1, 1, 'n'},
               {"E", 7, 8, 1, 'n'}}));
    std::string countBefore;
    bool stillOpen = false;
    const int result = Run(set, [&](StepScript& s) {
        s.Step("count", StepScript::ControlTextIs(&hDlg, IDC_EP_COUNT, "总共要进行10000次计算"),
               [&] { countBefore = Text(IDC_EP_COUNT); });
        s.Step("accept", StepScript::Always(), StepScript::ClickButton(&hDlg, 3));
        // The click is refused once a box has been recorded; the dialog must still be visible
        // then, so that the range can be corrected.
        s.Step("refused", [&] { return !boxes.empty(); }, [&] { stillOpen = ::IsWindowVisible(hDlg) != FALSE; });
        // One value fewer: 9900 combinations.
        s.Step("fewer", StepScript::Always(), StepScript::SetControlText(&hDlg, ExchParamEditId(1, 1), "99"));
        s.Step("recounted", StepScript::ControlTextIs(&hDlg, IDC_EP_COUNT, "总共要进行9900次计算"),
               StepScript::ClickButton(&hDlg, 3));
    });
    EXPECT_EQ(countBefore, "总共要进行10000次计算");
    // Exactly one box: the second accept, at 100 * 99 = 9900, raised none.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "优化计算次数不能大于10000次!\n请您重新设置!");
    EXPECT_EQ(boxes[0].caption, "评测系统提示");
    // Only the icon bits are compared, as type also carries the button flags.
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, IDOK);
    // Accepting keeps all five entries, not just the four with rows. Asserted because the entries
    // are indexed below.
    ASSERT_EQ(set.m_count, 5);
    EXPECT_EQ(set.m_entries[1].m_to, 99);
    EXPECT_EQ(set.GetCombinationCount(), 9900);
    // The fifth parameter, never shown, keeps its values and flag.
    EXPECT_EQ(set.m_entries[4].m_from, 7);
    EXPECT_EQ(set.m_flags[4], 'n');
}

TEST_F(ParamSetDialogTest, AFormulaWithoutParametersShowsNoRows)
{
    CExchParamSet set;
    // Starts true, so the check fails if the step never runs.
    bool anyRow = true;
    const int result = Run(set, [&](StepScript& s) {
        s.Step("no rows", StepScript::ControlTextIs(&hDlg, IDC_EP_COUNT, "无参数，无法进行优化设置!"), [&] {
            anyRow = false;
            for (int i = 0; i < 4; ++i)
                anyRow = anyRow || Shown(hDlg, ExchParamCheckId(i)) || Shown(hDlg, ExchParamEditId(i, 1));
        });
        // With nothing to optimise, accepting still closes the dialog with IDOK and raises no box.
        s.Step("accept", StepScript::Always(), StepScript::ClickButton(&hDlg, 3));
    });
    EXPECT_FALSE(anyRow);
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(ExchParamHasRows(set));
    EXPECT_TRUE(boxes.empty());
}
