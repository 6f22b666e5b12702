// Dialogs: templates in the DLL's own resources, modal runs driven by step
// scripts, data exchange, dialog keys, embedded panels and a screenshot.
#include <windows.h>

#include <climits>
#include <functional>
#include <set>
#include <string>

#include "TestWinIds.h"
#include "WinTestSupport.h"
#include "dll/TestDll.h"
#include "dll/TestDllIds.h"
#include "framework/core/Exceptions.h"
#include "framework/win/App.h"
#include "framework/win/Controls.h"
#include "framework/win/DataExchange.h"
#include "framework/win/Dialog.h"
#include "framework/win/MessageBox.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"

namespace {

using harness::StepScript;
using wintest::HostTest;
using wintest::LogRecorder;

// "公式测试窗口", "公式名称：", "公式名称不能为空！", "请输入一个整数。" in
// code page 936, written out so that they do not depend on the compiler's
// conversion.
const char kCaptionBytes[] = "\xB9\xAB\xCA\xBD\xB2\xE2\xCA\xD4\xB4\xB0\xBF\xDA";
// Ends in the full-width colon A3 BA, not in the ASCII one.
const char kLabelBytes[] = "\xB9\xAB\xCA\xBD\xC3\xFB\xB3\xC6\xA3\xBA";
const char kEmptyNameBytes[] = "\xB9\xAB\xCA\xBD\xC3\xFB\xB3\xC6\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5\xA3\xA1";
const char kEnterIntegerBytes[] = "\xC7\xEB\xCA\xE4\xC8\xEB\xD2\xBB\xB8\xF6\xD5\xFB\xCA\xFD\xA1\xA3";

// Posted rather than sent, so that the script step returns at once. A sent click would run the OK
// handler inside the step and, if that handler opens a message box, hold the step until the box is
// closed.
void ClickOk(HWND hDlg)
{
    ::PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(hDlg, IDOK)));
}

size_t DistinctColours(const harness::Image& image)
{
    // A set keeps each pixel value once. A window that was never painted gives one colour or very
    // few, which the caller uses to spot a blank picture.
    std::set<uint32_t> colours(image.pixels.begin(), image.pixels.end());
    return colours.size();
}

class DialogTest : public HostTest {};

TEST_F(DialogTest, DllTemplateShowsItsChineseCaptionAsCodePage936BytesAndIsPhotographed)
{
    HWND hDlg = TestDll_ShowCaptionDialog(host.Handle());
    ASSERT_NE(hDlg, nullptr);
    EXPECT_EQ(harness::WindowTextBytes(hDlg), kCaptionBytes);
    // The same caption compared with a plain literal. Together with the check above, it shows that
    // the compiler stores the literals of this file in code page 936 too.
    EXPECT_EQ(harness::WindowTextBytes(hDlg), "公式测试窗口");
    EXPECT_EQ(harness::ControlTextBytes(hDlg, IDC_LABEL), kLabelBytes);
    EXPECT_EQ(::GetWindow(hDlg, GW_OWNER), host.Handle());
    // Nothing is drawn unless messages are pumped, so the test pumps until the dialog is visible,
    // but gives up after the time limit instead of hanging.
    ASSERT_TRUE(harness::PumpUntil([&]() { return ::IsWindowVisible(hDlg) != FALSE; }, 3000));
    ::SetDlgItemTextA(hDlg, IDC_NAME, "MA均线");

    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(hDlg, image));
    std::string path = harness::ArtifactPath("caption_dialog.png");
    ASSERT_TRUE(harness::SavePng(image, path)) << path;
    EXPECT_NE(::GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_GT(DistinctColours(image), 3u) << "the captured dialog is blank";

    // Cancel destroys the modeless dialog, which then deletes itself.
    ::PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // The posted cancel takes effect only when it is pumped, so the end of the dialog has to be
    // waited for.
    EXPECT_TRUE(harness::PumpUntil([]() { return !TestDll_CaptionDialogAlive(); }, 3000));
    EXPECT_FALSE(::IsWindow(hDlg));
}

TEST_F(DialogTest, ModalRunAnswersTheValidationMessageBoxAndReturnsWithTheOwnerEnabled)
{
    // The conditions of the script fill these handles in and later steps read them by reference.
    // Both are still null while the script is being put together, so the steps get their addresses
    // and not their values.
    HWND hDlg = nullptr;
    HWND hBox = nullptr;
    std::string boxText;
    bool bOwnerDisabledDuringRun = false;
    StepScript script("name dialog");
    script
        .Step("the dialog is shown", StepScript::DialogShown(host.Handle(), "新建公式", &hDlg),
              [&]() {
                  // Has to be read here, inside the run, because the owner is enabled again by the
                  // time the call returns. The name typed next is two spaces, which must count as
                  // empty.
                  bOwnerDisabledDuringRun = !::IsWindowEnabled(host.Handle());
                  ::SetDlgItemTextA(hDlg, IDC_NAME, "  ");
                  ClickOk(hDlg);
              })
        .Step("OK refuses the empty name with a message box", StepScript::DialogShownBy(&hDlg, "提示", &hBox),
              [&]() {
                  boxText = harness::MessageBoxTextBytes(hBox);
                  ::PostMessageA(hBox, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
              })
        .Step("the dialog is back",
              [&]() { return !::IsWindow(hBox) && ::IsWindowEnabled(hDlg); },
              [&]() {
                  ::SetDlgItemTextA(hDlg, IDC_NAME, "均线");
                  ::SetDlgItemTextA(hDlg, IDC_COUNT, "12");
                  // Name and count are both valid now, so this second OK ends the run.
                  ClickOk(hDlg);
              });
    // Must come before the call below, which does not return until the dialog ends. The steps are
    // carried out while it waits.
    script.Start();
    char szName[64] = "";
    int nCount = 0;
    int nResult = TestDll_RunNameDialog(host.Handle(), "", szName, sizeof(szName), &nCount);
    script.Stop();

    // Checked first and fatal: if a step did not take place, the values below say nothing about
    // the dialog.
    ASSERT_FALSE(script.Failed()) << script.Failure();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(std::string(szName), "\xBE\xF9\xCF\xDF");
    EXPECT_EQ(nCount, 12);
    EXPECT_EQ(boxText, kEmptyNameBytes);
    EXPECT_TRUE(bOwnerDisabledDuringRun);
    EXPECT_TRUE(::IsWindowEnabled(host.Handle()));
    EXPECT_FALSE(::IsWindow(hDlg));
}

TEST_F(DialogTest, ANumberThatDoesNotParseIsReportedAndTheFieldGetsTheFocus)
{
    HWND hDlg = nullptr;
    HWND hBox = nullptr;
    std::string boxText;
    bool bFocusOnCount = false;
    StepScript script("count check");
    script
        .Step("the dialog is shown", StepScript::DialogShown(host.Handle(), "新建公式", &hDlg),
              [&]() {
                  ::SetDlgItemTextA(hDlg, IDC_COUNT, "12天");
                  // A number with text after it. It must be refused as a whole and not read as 12.
                  ClickOk(hDlg);
              })
        .Step("data exchange reports the count", StepScript::DialogShownBy(&hDlg, "提示", &hBox),
              [&]() {
                  boxText = harness::MessageBoxTextBytes(hBox);
                  ::PostMessageA(hBox, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
              })
        .Step("the dialog is back",
              [&]() { return !::IsWindow(hBox) && ::IsWindowEnabled(hDlg); },
              [&]() {
                  // Read before the field is filled again, so it shows where the failed exchange
                  // itself put the focus. The spaces round the 3 are allowed and do not change the
                  // value.
                  bFocusOnCount = ::GetFocus() == ::GetDlgItem(hDlg, IDC_COUNT);
                  ::SetDlgItemTextA(hDlg, IDC_COUNT, " 3 ");
                  ClickOk(hDlg);
              });
    script.Start();
    int nCount = 0;
    // The name starts out valid, which leaves the count as the only field that can hold up OK. The
    // name is not wanted back, hence the null buffer of size 0.
    int nResult = TestDll_RunNameDialog(host.Handle(), "MACD", nullptr, 0, &nCount);
    script.Stop();

    ASSERT_FALSE(script.Failed()) << script.Failure();
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(nCount, 3);
    EXPECT_EQ(boxText, kEnterIntegerBytes);
    EXPECT_TRUE(bFocusOnCount);
}

TEST_F(DialogTest, CancelEndsTheModalRunWithIdCancelAndTheOwnerEnabled)
{
    HWND hDlg = nullptr;
    StepScript script("cancel");
    script.Step("the dialog is shown", StepScript::DialogShown(host.Handle(), "新建公式", &hDlg),
                StepScript::ClickButton(&hDlg, IDCANCEL));
    script.Start();
    // Cancelling must work with no place given for either result.
    int nResult = TestDll_RunNameDialog(host.Handle(), "", nullptr, 0, nullptr);
    script.Stop();
    ASSERT_FALSE(script.Failed()) << script.Failure();
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_TRUE(::IsWindowEnabled(host.Handle()));
}

// Can end its run from OnInitDialog and counts how often it is shown, which tells whether a run
// was over before anything appeared on the screen.
class CQuickDialog : public CDialog {
public:
    CQuickDialog() : CDialog(IDD_QUICK) {}
    bool bEndInInit = false;
    int nShows = 0;

protected:
    BOOL OnInitDialog() override
    {
        // The base class goes first, so EndDialog is called on a dialog that is already set up but
        // whose loop has not begun.
        CDialog::OnInitDialog();
        if (bEndInInit)
            EndDialog(77);
        return TRUE;
    }
    void OnShowWindow(BOOL bShow, UINT nStatus) override
    {
        // The message also arrives when a window is hidden, and that must not be counted.
        if (bShow)
            ++nShows;
        CDialog::OnShowWindow(bShow, nStatus);
    }
};

TEST_F(DialogTest, EndDialogInOnInitDialogEndsTheRunBeforeTheDialogIsShown)
{
    CQuickDialog dlg;
    dlg.SetParentHandle(host.Handle());
    dlg.bEndInInit = true;
    // The result is set before there is a loop to leave. DoModal has to notice this, skip showing
    // the window and still hand back 77.
    EXPECT_EQ(dlg.DoModal(), 77);
    EXPECT_EQ(dlg.nShows, 0);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_TRUE(::IsWindowEnabled(host.Handle()));
}

TEST_F(DialogTest, ModalDialogWithAChildAsParentDisablesTheTopLevelOwner)
{
    CWnd child;
    ASSERT_TRUE(child.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 50, 50), host.Handle(), 1));
    CQuickDialog dlg;
    // The given parent is a child window. Disabling just that would leave the rest of the host
    // open to clicks during the run, so its top-level window has to be disabled.
    dlg.SetParentHandle(child.m_hWnd);
    HWND hDlg = nullptr;
    bool bHostDisabled = false;
    StepScript script("child owner");
    // Waits for a dialog belonging to the host, although the child was given as parent, so this
    // step already depends on the owner being the top-level window.
    script.Step("the dialog is shown", StepScript::DialogShown(host.Handle(), "快速", &hDlg), [&]() {
        bHostDisabled = !::IsWindowEnabled(host.Handle());
        ClickOk(hDlg);
    });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), IDOK);
    script.Stop();
    ASSERT_FALSE(script.Failed()) << script.Failure();
    EXPECT_TRUE(bHostDisabled);
    EXPECT_TRUE(::IsWindowEnabled(host.Handle()));
}

TEST_F(DialogTest, DoModalWithoutATemplateReturnsMinusOneAndLeavesTheOwnerAlone)
{
    CDialog dlg(9999u);
    dlg.SetParentHandle(host.Handle());
    // -1 keeps a dialog that could not be created apart from any button's result. The owner must
    // be usable afterwards, as no dialog exists that could enable it again.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_TRUE(::IsWindowEnabled(host.Handle()));
}

TEST_F(DialogTest, ChildPanelFromTheDllIsEmbeddedInTheHostWindow)
{
    HWND hPanel = TestDll_CreatePanel(host.Handle());
    ASSERT_NE(hPanel, nullptr);
    EXPECT_EQ(::GetParent(hPanel), host.Handle());
    // The style bit makes it a real child that moves with the host and is clipped to it, unlike an
    // owned dialog.
    EXPECT_TRUE(::GetWindowLongA(hPanel, GWL_STYLE) & WS_CHILD);
    EXPECT_NE(::GetDlgItem(hPanel, IDC_PANEL_EDIT), nullptr);
    // Windows destroys child windows along with their parent, so the panel needs no call of its
    // own.
    host.Destroy();
    EXPECT_FALSE(::IsWindow(hPanel));
}

TEST_F(DialogTest, ExceptionInAHandlerOfTheDllIsLoggedAndTheProcessCarriesOn)
{
    LogRecorder log;  // the program's own layer stays quiet
    LogRecorder dllLog;
    // The DLL has its own log sink, set through an export, with the recorder passed along as the
    // context.
    TestDll_SetLogSink(&LogRecorder::Sink, &dllLog);
    HWND hDlg = TestDll_ShowCaptionDialog(host.Handle());
    ASSERT_NE(hDlg, nullptr);
    // Sent, so the handler runs inside this call and the 0 is its result. The exception has to be
    // caught at the window procedure, because it must not travel through Windows back to the
    // sender.
    EXPECT_EQ(::SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDC_THROW, 0), 0), 0);
    // Taken out before the first fatal check, since a failing one would leave the function while
    // the DLL still held a pointer to the local recorder.
    TestDll_SetLogSink(nullptr, nullptr);
    ASSERT_EQ(dllLog.lines.size(), 1u);
    EXPECT_NE(dllLog.lines[0].find("CNotSupportedException"), std::string::npos) << dllLog.lines[0];
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(::IsWindow(hDlg));
    EXPECT_EQ(harness::WindowTextBytes(hDlg), kCaptionBytes);
    ::SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // Needs no pumping, unlike a posted cancel: the dialog is gone by the time SendMessageA
    // returns.
    EXPECT_FALSE(TestDll_CaptionDialogAlive());
}

// ---- dialog keys ----------------------------------------------------------------

enum class Loop { LayerPump, HostLoop, HostLoopWithHook };

// Tells for each kind of loop whether Tab moves the focus. The layer's pump pre-translates by
// itself, a plain host loop does not, and the hook adds it to the host loop.
struct KeysCase {
    Loop loop;
    bool moved;
};

class DialogKeysTest : public HostTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(DialogKeysTest, TabMovesTheFocusOnlyWhereTheDialogIsPreTranslated)
{
    CDialog dlg(IDD_EXCHANGE);
    ASSERT_TRUE(dlg.Create(IDD_EXCHANGE, host.Handle()));
    dlg.ShowWindow(SW_SHOW);
    HWND hFirst = dlg.GetDlgItemHandle(IDC_TEXT);
    dlg.GotoDlgCtrl(hFirst);
    // Fatal, because the posted key goes to this control and the comparison at the end starts from
    // it.
    ASSERT_EQ(::GetFocus(), hFirst);
    if (GetParam().loop == Loop::HostLoopWithHook) {
        ASSERT_TRUE(AfxInstallMessageHook());
    }
    ::PostMessageA(hFirst, WM_KEYDOWN, VK_TAB, 1);
    if (GetParam().loop == Loop::LayerPump) {
        // One call is enough, as it takes the posted Tab. The host loops below run until the queue
        // is empty.
        EXPECT_TRUE(AfxPumpMessage());
    } else {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    if (GetParam().loop == Loop::HostLoopWithHook)
        AfxRemoveMessageHook();
    // IDC_NUMBER is the next stop after IDC_TEXT. Where Tab is not pre-translated, it is just a
    // key sent to the edit and the focus stays.
    HWND hExpected = GetParam().moved ? dlg.GetDlgItemHandle(IDC_NUMBER) : hFirst;
    EXPECT_EQ(::GetFocus(), hExpected);
    dlg.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Loops, DialogKeysTest,
                         ::testing::Values(KeysCase{Loop::LayerPump, true}, KeysCase{Loop::HostLoop, false},
                                           KeysCase{Loop::HostLoopWithHook, true}));

// ---- data exchange ----------------------------------------------------------------

class CExchangeDialog : public CDialog {
public:
    CExchangeDialog() : CDialog(IDD_EXCHANGE) {}
    // Set by each test, so one dialog class serves every kind of exchange. The functions capture
    // locals of the test by reference, so UpdateData may be called only while that test body is
    // running.
    std::function<void(CDataExchange*)> exchange;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        // Calling an empty std::function throws, and a test may not have set one yet.
        if (exchange)
            exchange(pDX);
    }
    BOOL OnInitDialog() override { return TRUE; }  // no exchange at creation
};

struct Reports {
    std::vector<std::string> texts;
    // Takes the place of the message box: it notes the text and answers OK at once. With no window
    // and no modal loop, these tests need no step script.
    static int Respond(HWND, LPCSTR lpszText, LPCSTR, UINT, void* pContext)
    {
        static_cast<Reports*>(pContext)->texts.emplace_back(lpszText);
        return IDOK;
    }
};

class ExchangeTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // Set before the dialog exists, so that no report can open a real box and stop the test
        // run.
        AfxSetMessageBoxResponder(&Reports::Respond, &reports);
        ASSERT_TRUE(dlg.Create(IDD_EXCHANGE, host.Handle()));
        dlg.ShowWindow(SW_SHOW);
        HWND hList = dlg.GetDlgItemHandle(IDC_LIST_COMBO);
        HWND hEdit = dlg.GetDlgItemHandle(IDC_EDIT_COMBO);
        // Both combo boxes get the same three items, at the indexes 0, 1 and 2 that the tests
        // below use.
        for (const char* item : {"日线", "周线", "月线"}) {
            ::SendMessageA(hList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            ::SendMessageA(hEdit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        }
    }
    void TearDown() override
    {
        dlg.DestroyWindow();
        // The responder holds a pointer to a member of this fixture, so it has to be cleared
        // before the fixture goes.
        AfxSetMessageBoxResponder(nullptr, nullptr);
        HostTest::TearDown();
    }
    std::string Text(int nId) const { return harness::ControlTextBytes(dlg.m_hWnd, nId); }

    Reports reports;
    CExchangeDialog dlg;
};

struct IntCase {
    const char* text;
    bool ok;
    int value;
};

class IntExchangeTest : public ExchangeTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IntExchangeTest, IntegerTextIsOneWholeNumberInRange)
{
    const IntCase& c = GetParam();
    // No row expects -99, so finding it afterwards proves that a refused text leaves the variable
    // untouched.
    int nValue = -99;
    dlg.exchange = [&](CDataExchange* pDX) { DDX_Text(pDX, IDC_NUMBER, nValue); };
    dlg.SetDlgItemText(IDC_NUMBER, c.text);
    EXPECT_EQ(dlg.UpdateData(TRUE) != FALSE, c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(nValue, c.value) << c.text;
        EXPECT_TRUE(reports.texts.empty());
    } else {
        EXPECT_EQ(nValue, -99) << c.text;
        // One report, not several, and fatal because the next line reads the first entry.
        ASSERT_EQ(reports.texts.size(), 1u);
        EXPECT_EQ(reports.texts[0], kEnterIntegerBytes);
        EXPECT_EQ(::GetFocus(), dlg.GetDlgItemHandle(IDC_NUMBER));
    }
}

// The limits are tested on both sides: 2147483647 is taken, while 2147483648 is refused and not
// clamped or wrapped. "0x10" and "1.5" show that only decimal whole numbers count, and a text of
// spaces is no number at all.
INSTANTIATE_TEST_SUITE_P(Texts, IntExchangeTest,
                         ::testing::Values(IntCase{"12", true, 12}, IntCase{" -7 ", true, -7},
                                           IntCase{"+3", true, 3}, IntCase{"2147483647", true, INT_MAX},
                                           IntCase{"-2147483648", true, INT_MIN}, IntCase{"", false, 0},
                                           IntCase{"   ", false, 0}, IntCase{"1.5", false, 0},
                                           IntCase{"abc", false, 0}, IntCase{"12天", false, 0},
                                           IntCase{"2147483648", false, 0}, IntCase{"99999999999", false, 0},
                                           IntCase{"0x10", false, 0}));

struct DoubleCase {
    const char* text;
    bool ok;
    double value;
};

class DoubleExchangeTest : public ExchangeTest, public ::testing::WithParamInterface<DoubleCase> {};

TEST_P(DoubleExchangeTest, NumberTextIsOneFiniteNumber)
{
    const DoubleCase& c = GetParam();
    double dValue = -1.0;
    dlg.exchange = [&](CDataExchange* pDX) { DDX_Text(pDX, IDC_NUMBER, dValue); };
    dlg.SetDlgItemText(IDC_NUMBER, c.text);
    EXPECT_EQ(dlg.UpdateData(TRUE) != FALSE, c.ok) << c.text;
    // Comparing for equality is right here, because 3.25, -0.5 and 1000 have exact binary forms. A
    // refused text must leave the -1.0 in place.
    EXPECT_EQ(dValue, c.ok ? c.value : -1.0) << c.text;
    EXPECT_EQ(reports.texts.size(), c.ok ? 0u : 1u) << c.text;
}

// "inf" and "nan" are refused although C parsers accept them, and 1e999 because it is beyond the
// range of a double. The comma is not taken as a decimal point, so "1,5" does not become 1.
INSTANTIATE_TEST_SUITE_P(Texts, DoubleExchangeTest,
                         ::testing::Values(DoubleCase{"3.25", true, 3.25}, DoubleCase{" -0.5", true, -0.5},
                                           DoubleCase{"1e3", true, 1000.0}, DoubleCase{"", false, 0},
                                           DoubleCase{"inf", false, 0}, DoubleCase{"nan", false, 0},
                                           DoubleCase{"1,5", false, 0}, DoubleCase{"1e999", false, 0}));

TEST_F(ExchangeTest, LoadingWritesValuesIntoTheControls)
{
    CString strText("均线");
    int nNumber = -42;
    // 0.1 has no exact binary form. The control must still show "0.1" and not a long row of
    // digits.
    double dNumber = 0.1;
    int nCheck = 1;
    // An index counted from the first button of the group, so 2 means IDC_RADIO3.
    int nRadio = 2;
    int nIndex = 1;
    dlg.exchange = [&](CDataExchange* pDX) {
        DDX_Text(pDX, IDC_TEXT, strText);
        DDX_Text(pDX, IDC_NUMBER, nNumber);
        DDX_Text(pDX, IDC_SECOND, dNumber);
        DDX_Check(pDX, IDC_CHECK, nCheck);
        DDX_Radio(pDX, IDC_RADIO1, nRadio);
        DDX_CBIndex(pDX, IDC_LIST_COMBO, nIndex);
    };
    // FALSE copies from the variables to the controls, TRUE the other way.
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(Text(IDC_TEXT), "\xBE\xF9\xCF\xDF");
    EXPECT_EQ(Text(IDC_NUMBER), "-42");
    EXPECT_EQ(Text(IDC_SECOND), "0.1");
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_CHECK), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(dlg.GetCheckedRadioButton(IDC_RADIO1, IDC_RADIO3), IDC_RADIO3);
    EXPECT_EQ(dlg.SendDlgItemMessage(IDC_LIST_COMBO, CB_GETCURSEL), 1);

    // A check state out of range loads as unchecked; saving reads back.
    nCheck = 7;
    nRadio = 0;
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_CHECK), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(dlg.GetCheckedRadioButton(IDC_RADIO1, IDC_RADIO3), IDC_RADIO1);
    strText.Empty();
    // The variables get values that no control holds, so the checks below pass only if saving
    // really writes each of them.
    nRadio = nCheck = nIndex = -5;
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(std::string(strText.GetString()), "\xBE\xF9\xCF\xDF");
    EXPECT_EQ(nRadio, 0);
    EXPECT_EQ(nCheck, 0);
    EXPECT_EQ(nIndex, 1);
}

TEST_F(ExchangeTest, RadioGroupWithNothingCheckedSavesMinusOne)
{
    int nRadio = 5;
    dlg.exchange = [&](CDataExchange* pDX) { DDX_Radio(pDX, IDC_RADIO1, nRadio); };
    ASSERT_TRUE(dlg.UpdateData(FALSE));  // no button has index 5
    // 0 here means that no button of the group is checked.
    EXPECT_EQ(dlg.GetCheckedRadioButton(IDC_RADIO1, IDC_RADIO3), 0);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    // -1 keeps "nothing chosen" apart from 0, which is the first button. The old 5 must not remain
    // either.
    EXPECT_EQ(nRadio, -1);
}

// One value loaded into a combo box and saved again. The saved text can differ from the value,
// since a matching item replaces it.
struct ComboCase {
    int id;
    bool exact;
    const char* value;
    int selected;       // index after loading
    const char* saved;  // text after saving again
};

class ComboExchangeTest : public ExchangeTest, public ::testing::WithParamInterface<ComboCase> {};

TEST_P(ComboExchangeTest, ComboStringSelectsAMatchingItem)
{
    const ComboCase& c = GetParam();
    CString value(c.value);
    dlg.exchange = [&](CDataExchange* pDX) {
        if (c.exact)
            DDX_CBStringExact(pDX, c.id, value);
        else
            DDX_CBString(pDX, c.id, value);
    };
    dlg.SendDlgItemMessage(c.id, CB_SETCURSEL, 2);  // a stale selection must not survive
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    // -1 is what the combo box answers when nothing is selected. A leftover selection would show
    // up here as 2.
    EXPECT_EQ(dlg.SendDlgItemMessage(c.id, CB_GETCURSEL), c.selected) << c.value;
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(std::string(value.GetString()), c.saved) << c.value;
}

// Without exact, the start of an item is enough: "周" selects item 1 and saves as "周线". With exact,
// "月" matches no item and stays as typed text. An empty value selects nothing, although every item
// could be said to start with it.
INSTANTIATE_TEST_SUITE_P(
    Values, ComboExchangeTest,
    ::testing::Values(ComboCase{IDC_LIST_COMBO, false, "周", 1, "周线"},
                      ComboCase{IDC_LIST_COMBO, false, "年线", -1, ""},
                      ComboCase{IDC_LIST_COMBO, false, "", -1, ""},
                      ComboCase{IDC_EDIT_COMBO, false, "月", 2, "月线"},
                      ComboCase{IDC_EDIT_COMBO, true, "月", -1, "月"},
                      ComboCase{IDC_EDIT_COMBO, true, "月线", 2, "月线"},
                      ComboCase{IDC_EDIT_COMBO, false, "", -1, ""}));

TEST_F(ExchangeTest, ControlIsBoundOnceAndAMissingControlIsAnError)
{
    CEdit edit;
    dlg.exchange = [&](CDataExchange* pDX) { DDX_Control(pDX, IDC_SECOND, edit); };
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    // Finding the C++ object from the window handle shows that the control is attached to edit
    // itself and not to some other wrapper.
    EXPECT_EQ(CWnd::FromHandle(dlg.GetDlgItemHandle(IDC_SECOND)), &edit);
    ASSERT_TRUE(dlg.UpdateData(TRUE));  // already bound: left alone
    EXPECT_EQ(edit.m_hWnd, dlg.GetDlgItemHandle(IDC_SECOND));

    dlg.exchange = [&](CDataExchange* pDX) {
        CString s;
        // The dialog has no control with this id. That is a mistake in the program and not in the
        // user's input, so it must throw and not end up as a report to the user.
        DDX_Text(pDX, 4242, s);
    };
    bool bThrown = false;
    try {
        dlg.UpdateData(TRUE);
    } catch (CNotSupportedException* e) {
        bThrown = true;
        // The exception is thrown as a pointer, so whoever catches it has to release it.
        e->Delete();
    }
    EXPECT_TRUE(bThrown);
    EXPECT_TRUE(reports.texts.empty());
    // edit is a local and ends before TearDown destroys the dialog. It lets go of the window here,
    // so that no later message is passed to an object that is gone.
    edit.UnsubclassWindow();
}

}  // namespace
