// The period dialog and the parameter and usage dialog: the default-period
// list following the check boxes (refill keeping the selection by prefix,
// OK refused without a default, all ten checked), a formula's periods shown
// and reset; the three views of the parameter dialog, OK storing notes and
// Cancel not, and a changed parameter reaching the sample host as "Compile
// Update Data" with the formula, or nothing without a host window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/win/MessageBox.h"
#include "host/SampleHost.h"
#include "manager/win/DlgFormulaParam.h"
#include "manager/win/DlgPeriodSelect.h"
#include "resources/EditorPaneIds.h"
#include "shell/base/HostLink.h"
#include "shell/win/KivNumRangeEdit.h"
#include "shell/win/KivParamSpinEdit.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/controls/InputTestSupport.h"
#include "tests/harness/Screenshot.h"

namespace {

using ctltest::HostWindowTest;
using inputtest::TextOf;
using inputtest::TypeChars;

// One message box as the responder saw it. The texts are held as std::string copies, so a test can
// read them after the call that showed the box has returned.
struct Box {
    std::string text;
    std::string caption;
    UINT type;
};
// Shared by the responder and the period tests. It grows through a test and is emptied only in
// SetUp, so an unchanged size means that no further box appeared.
std::vector<Box> g_boxes;

// Answers IDOK at once instead of waiting for a user. A null text or caption is stored as "",
// because a std::string must not be built from a null pointer.
int RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT type, void*)
{
    g_boxes.push_back({text ? text : "", caption ? caption : "", type});
    return IDOK;
}

// Runs the period dialog on a plain child window, with message boxes going to RecordBox. The
// helpers read and drive the real controls through window messages, so the tests compare what is
// on screen with what the dialog reports.
class PeriodDialogTest : public HostWindowTest {
protected:
    void SetUp() override
    {
        HostWindowTest::SetUp();
        g_boxes.clear();
        AfxSetMessageBoxResponder(RecordBox, nullptr);
        ASSERT_TRUE(view.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, host.Handle(),
                                  reinterpret_cast<HMENU>(1026)));
        dlg = new CDlgPeriodSelect(&view);
        ASSERT_NE(dlg->m_hWnd, nullptr);
    }
    void TearDown() override
    {
        // The dialog goes before the view it was built on. If SetUp stopped early, dlg is still
        // null and the delete does nothing.
        delete dlg;
        view.DestroyWindow();
        AfxSetMessageBoxResponder(nullptr, nullptr);
        HostWindowTest::TearDown();
    }
    // Reads the combo box entry by entry in list order. CB_GETLBTEXT takes no buffer size, so buf
    // has to be longer than the longest period name plus its terminator.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        const HWND hCombo = dlg->GetDlgItemHandle(IDC_DEFAULT_PERIOD);
        const int n = static_cast<int>(::SendMessageA(hCombo, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char buf[64] = {};
            ::SendMessageA(hCombo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
            names.push_back(buf);
        }
        return names;
    }
    // CB_GETCURSEL gives a negative value when nothing is selected, which becomes "" here.
    std::string Selected() const
    {
        const HWND hCombo = dlg->GetDlgItemHandle(IDC_DEFAULT_PERIOD);
        const int i = static_cast<int>(::SendMessageA(hCombo, CB_GETCURSEL, 0, 0));
        if (i < 0)
            return "";
        char buf[64] = {};
        ::SendMessageA(hCombo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
        return buf;
    }
    // CB_SELECTSTRING takes the first entry that begins with name, and -1 starts the search at the
    // top. "1分钟线" does not hit "15分钟线", as the second character already differs. The message
    // itself sends the dialog no selection notice.
    void Select(const char* name)
    {
        ::SendMessageA(dlg->GetDlgItemHandle(IDC_DEFAULT_PERIOD), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(name));
    }
    // A click on a check box, as the user makes it.
    void Click(int nId)
    {
        const HWND hBox = dlg->GetDlgItemHandle(nId);
        // BM_SETCHECK changes the mark without telling the parent, so the box is flipped first and
        // BN_CLICKED is then sent by hand. The handler thus finds the new state, as after a real
        // click.
        const bool bChecked = ::SendMessageA(hBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
        ::SendMessageA(hBox, BM_SETCHECK, bChecked ? BST_UNCHECKED : BST_CHECKED, 0);
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(nId, BN_CLICKED), reinterpret_cast<LPARAM>(hBox));
    }
    void PressOk() { dlg->SendMessage(WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(dlg->GetDlgItemHandle(IDOK))); }

    CWnd view;
    CDlgPeriodSelect* dlg = nullptr;
};

TEST_F(PeriodDialogTest, TheListFollowsTheCheckBoxesKeepingTheSelectionByPrefix)
{
    const std::vector<std::string> all = {"分笔成交", "1分钟线", "5分钟线", "15分钟线", "30分钟线",
                                          "60分钟线", "日线",     "周线",    "月线",     "多日线"};
    EXPECT_EQ(Names(), all);
    EXPECT_EQ(Selected(), "日线");
    // A period's value is 1 shifted by its place in the full list: 日线 has index 6, so 64. The
    // disabled mask uses the same bits, and a checked box means a disabled period.
    EXPECT_EQ(dlg->GetDefaultPeriod(), 64);
    EXPECT_EQ(dlg->GetDisabledMask(), 0);
    dlg->ShowPeriods();
    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(dlg->m_hWnd, image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("period-dialog.png")));

    Select("1分钟线");
    Click(IDC_PERIOD_MIN5);  // another period: the selection stays
    EXPECT_EQ(Selected(), "1分钟线");
    EXPECT_EQ(Names().size(), 9u);
    // 5分钟线 has index 2, so its bit is 1 << 2 = 4.
    EXPECT_EQ(dlg->GetDisabledMask(), 4);

    Select("日线");
    Click(IDC_PERIOD_DAY);  // the selected one: out of the list, nothing selected
    // Ten periods less 5分钟线 and 日线.
    EXPECT_EQ(Names().size(), 8u);
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(dlg->GetDefaultPeriod(), 0);
    PressOk();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "请选择默认周期，谢谢！");
    EXPECT_EQ(g_boxes[0].caption, "禁用周期");
    // The mask leaves only the icon bits, so the button flags do not matter to the check.
    EXPECT_EQ(g_boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_TRUE(dlg->IsWindowVisible());  // refused: it stays

    Click(IDC_PERIOD_DAY);  // back in its place; nothing was selected, so 日线 is
    // With 5分钟线 out, the list runs 分笔成交, 1, 15, 30 and 60分钟线, which puts 60分钟线 at index 4 and 日线
    // right after it.
    EXPECT_EQ(Names()[4], "60分钟线");  // 5分钟线 stays out
    EXPECT_EQ(Names()[5], "日线");
    EXPECT_EQ(Selected(), "日线");
    PressOk();
    // Still the one box from the refusal, so this OK raised none.
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_FALSE(dlg->IsWindowVisible());
    EXPECT_EQ(dlg->GetDisabledMask(), 4);
    EXPECT_EQ(dlg->GetDefaultPeriod(), 64);
}

TEST_F(PeriodDialogTest, CancelKeepsWhatTheControlsShowAndAllTenCheckedCanNeverBeAccepted)
{
    dlg->ShowPeriods();
    Click(IDC_PERIOD_WEEK);
    Click(IDC_PERIOD_TICK);
    dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(dlg->IsWindowVisible());
    // 周线 is 1 << 7 = 128 and 分笔成交 is 1 << 0 = 1. Cancel only hides the dialog and does not roll
    // the boxes back.
    EXPECT_EQ(dlg->GetDisabledMask(), 128 | 1);  // still counts at the next save

    // Needs the ten check box ids to be consecutive. Click toggles, so the two boxes already
    // checked must be skipped or they would be cleared again.
    for (int id = IDC_PERIOD_TICK; id <= IDC_PERIOD_MULTIDAY; ++id)
        if (!dlg->IsDlgButtonChecked(id))
            Click(id);
    // All ten bits set: 1024 - 1. The list is then empty, so no default can be chosen and OK is
    // refused.
    EXPECT_EQ(dlg->GetDisabledMask(), 1023);
    EXPECT_TRUE(Names().empty());
    dlg->ShowPeriods();
    PressOk();
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(dlg->IsWindowVisible());
}

TEST_F(PeriodDialogTest, AFormulasPeriodsAreShownAndAResetClearsThemOnScreenToo)
{
    // The first argument is the disabled mask, the second the default. 1 | 2 | 256 disables 分笔成交,
    // 1分钟线 and 月线, which leaves 周线 (128) in the list to be selected.
    dlg->SetPeriods(1 | 2 | 256, 128);
    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_PERIOD_TICK));
    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_PERIOD_MONTH));
    EXPECT_FALSE(dlg->IsDlgButtonChecked(IDC_PERIOD_DAY));
    EXPECT_EQ(Selected(), "周线");
    EXPECT_EQ(dlg->GetDisabledMask(), 1 | 2 | 256);
    EXPECT_EQ(dlg->GetDefaultPeriod(), 128);
    // Loading periods does not count as showing the dialog; ShowPeriods sets the flag and Reset
    // below clears it.
    EXPECT_FALSE(dlg->WasShown());
    dlg->ShowPeriods();
    EXPECT_TRUE(dlg->WasShown());

    dlg->SetPeriods(64, 64);  // a default that is disabled: no selection
    EXPECT_EQ(Selected(), "");
    dlg->SetPeriods(0, 0);  // none: the day
    EXPECT_EQ(Selected(), "日线");

    // Disables 15 and 30分钟线 and names the disabled 15分钟线 as default, so Reset has boxes, list and
    // selection to restore.
    dlg->SetPeriods(8 | 16, 8);
    dlg->Reset();
    EXPECT_FALSE(dlg->IsDlgButtonChecked(IDC_PERIOD_MIN15));
    EXPECT_EQ(dlg->GetDisabledMask(), 0);
    EXPECT_EQ(dlg->GetDefaultPeriod(), 64);
    EXPECT_EQ(Names().size(), 10u);
    EXPECT_FALSE(dlg->WasShown());
}

// A parameter with step 1, made with new and handed to the formula by AddParameter.
CNumericValue* Number(double value, double min, double max)
{
    auto* p = new CNumericValue;
    p->SetValue(value);
    p->SetMin(min);
    p->SetMax(max);
    p->SetStep(1);
    return p;
}

// Three dialogs, one for each view, against a sample host that logs the requests it gets. A test
// creates only the dialog it needs through Make.
class FormulaParamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sampleHost.Create(true));
        SetHostMainWindow(sampleHost.GetWindow());
        formula.SetName("MACD");
        formula.SetNotes("原来的用法");
        formula.SetParamWizardText("短期Param#1 长期Param#2");
        // SHORT goes in first and LONG second; the parameter test relies on field 0 of the panel
        // being SHORT.
        ASSERT_TRUE(formula.AddParameter("SHORT", Number(12, 2, 200)));
        ASSERT_TRUE(formula.AddParameter("LONG", Number(26, 2, 250)));
    }
    void TearDown() override
    {
        // Dialogs that were never created have no window and are passed over. The others go before
        // the host window they were created on, and the host link is cleared before that window is
        // destroyed.
        for (CDlgFormulaParam* p : {&usage, &wizard, &params})
            if (p->m_hWnd)
                p->DestroyWindow();
        SetHostMainWindow(nullptr);
        sampleHost.Destroy();
    }
    void Make(CDlgFormulaParam& dlg, int nMode)
    {
        dlg.m_nShowMode = nMode;
        ASSERT_TRUE(dlg.Create(sampleHost.GetWindow()));
        EXPECT_FALSE(dlg.IsWindowVisible());
    }
    // Counts over the whole log, and only requests that carry the address of this formula. An
    // unchanged count therefore means that nothing new was sent.
    size_t Updates() const
    {
        size_t n = 0;
        for (const HostRequest& r : sampleHost.Log().Entries())
            if (r.message == "Compile Update Data" && r.lParam == reinterpret_cast<uintptr_t>(&formula))
                ++n;
        return n;
    }

    // Members are destroyed in reverse order, so the dialogs, which can point at the formula, go
    // before it.
    CSampleHost sampleHost;
    CExpression formula;
    CDlgFormulaParam usage;
    CDlgFormulaParam wizard;
    CDlgFormulaParam params;
};

TEST_F(FormulaParamTest, TheUsageViewStoresNotesOnOkAndNothingOnCancel)
{
    Make(usage, CDlgFormulaParam::kModeUsage);
    // OK and Cancel both set this pointer back to null, so it has to be set again before each
    // showing.
    usage.m_pFormula = &formula;
    usage.ShowUsage(formula.GetNotes(), formula.GetName());
    usage.ShowAnimated(1);
    EXPECT_EQ(usage.GetWindowText(), "MACD指标用法");
    EXPECT_TRUE(usage.UsageEdit().IsWindowVisible());
    EXPECT_FALSE(usage.WizardEdit().IsWindowVisible());
    EXPECT_FALSE(usage.Panel().IsWindowVisible());
    EXPECT_EQ(usage.GetText(), "原来的用法");

    usage.UsageEdit().SetWindowText("改过的用法");
    usage.SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(usage.IsWindowVisible());
    EXPECT_EQ(formula.GetNotes(), "原来的用法");
    EXPECT_EQ(usage.m_pFormula, nullptr);

    usage.m_pFormula = &formula;
    usage.ShowUsage(formula.GetNotes(), formula.GetName());
    usage.ShowAnimated(1);
    usage.UsageEdit().SetWindowText("新的用法");
    usage.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(usage.IsWindowVisible());
    EXPECT_EQ(formula.GetNotes(), "新的用法");
    EXPECT_EQ(usage.m_pFormula, nullptr);

    // OK without a formula hides and stores nothing.
    usage.ShowAnimated(1);
    usage.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(usage.IsWindowVisible());
    EXPECT_EQ(formula.GetNotes(), "新的用法");
}

TEST_F(FormulaParamTest, TheWizardViewGivesItsTextAndOkMovesAgainstCancel)
{
    Make(wizard, CDlgFormulaParam::kModeWizard);
    // Text and name are passed in, so this view is filled without m_pFormula being set.
    wizard.ShowWizard(formula.GetParamWizardText(), formula.GetName());
    wizard.ShowAnimated(1);
    EXPECT_EQ(wizard.GetWindowText(), "MACD参数精灵");
    EXPECT_TRUE(wizard.WizardEdit().IsWindowVisible());
    EXPECT_FALSE(wizard.UsageEdit().IsWindowVisible());
    EXPECT_EQ(wizard.GetText(), "短期Param#1 长期Param#2");
    RECT rcOk, rcCancel;
    ::GetWindowRect(wizard.GetDlgItemHandle(IDOK), &rcOk);
    ::GetWindowRect(wizard.GetDlgItemHandle(IDCANCEL), &rcCancel);
    EXPECT_EQ(rcCancel.left - rcOk.right, 0);  // touching in this view
    wizard.Clear();
    EXPECT_EQ(wizard.GetText(), "");
    wizard.SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(formula.GetParamWizardText(), "短期Param#1 长期Param#2");  // OK stores nothing here
}

TEST_F(FormulaParamTest, AChangedParameterReachesTheHostWithTheFormula)
{
    Make(params, CDlgFormulaParam::kModeParams);
    params.m_pFormula = &formula;
    params.ShowParamEdit(formula.GetParamWizardText(), formula.GetParamMap(), formula.GetName());
    params.ShowAnimated(1);
    EXPECT_EQ(params.GetWindowText(), "MACD参数修改");
    EXPECT_TRUE(params.Panel().IsWindowVisible());
    EXPECT_FALSE(params.UsageEdit().IsWindowVisible());
    // GetText stays empty in this view, although the panel has a field for each of the two
    // parameters.
    EXPECT_EQ(params.GetText(), "");
    ASSERT_EQ(params.Panel().GetEditCount(), 2);
    RECT rcPanel, rcClient;
    params.Panel().GetWindowRect(&rcPanel);
    params.GetClientRect(&rcClient);
    EXPECT_EQ(rcPanel.right - rcPanel.left, rcClient.right);  // the view covers the width

    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(params.m_hWnd, image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("formula-param-dialog.png")));

    // GetEdit(0) is the first parameter's control, and its own GetEdit the inner field that takes
    // the keys. Selecting everything first makes "9" replace the 12 instead of joining it, and 9
    // lies within 2 to 200.
    const HWND hField = params.Panel().GetEdit(0)->GetEdit()->m_hWnd;
    ::SendMessageA(hField, EM_SETSEL, 0, -1);
    TypeChars(hField, "9");
    CObject* pShort = nullptr;
    ASSERT_TRUE(formula.GetParamMap()->Lookup("SHORT", pShort));
    // The value changes in the formula's own parameter as it is typed, before any OK.
    EXPECT_DOUBLE_EQ(static_cast<CNumericValue*>(pShort)->GetValue(nullptr), 9);
    EXPECT_EQ(Updates(), 1u);  // the host redraws the formula

    // Without a host window nothing is sent.
    SetHostMainWindow(nullptr);
    ::SendMessageA(hField, EM_SETSEL, 0, -1);
    TypeChars(hField, "8");
    EXPECT_EQ(Updates(), 1u);
    SetHostMainWindow(sampleHost.GetWindow());

    params.SendMessage(WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(params.IsWindowVisible());
    EXPECT_EQ(params.m_pFormula, nullptr);
    // Either outcome passes: no fields left, or a panel without text.
    EXPECT_EQ(params.Panel().GetEditCount() == 0 || params.Panel().GetText().IsEmpty(), true);
    // Lines instead of a text; none gives the empty panel.
    params.ShowParamLines(nullptr, formula.GetParamMap(), "MACD");
    EXPECT_EQ(params.Panel().GetEditCount(), 0);
}

}  // namespace
