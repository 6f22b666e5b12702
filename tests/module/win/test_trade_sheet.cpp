// The trading-test sheet of the module DLL in the sample host, opened with
// KivOpenExpress 0x950 as the host opens it: its first page's formula tree
// holds the manager's technical-indicator, trading-system and
// condition-selection formulas, 公式查找 hands a formula back to the page,
// and the sheet closes with its button.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "host/SampleHost.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/module/win/ModuleTestSupport.h"

namespace {

using harness::StepScript;
using namespace moduletest;

// kPageTab is looked up inside a page and kFind is a command sent to that page, while kNext and
// kClose are commands for the sheet itself; a command posted to the wrong one of the two windows
// would not reach its handler.
constexpr int kPageTab = 1080;
constexpr int kFind = 1640;
constexpr int kNext = 12324;
constexpr int kClose = 7047;

// The sheet's page window that shows (a child dialog of the sheet).
HWND ShownPage(HWND hSheet)
{
    // Walks the direct children only and takes the first visible one with the dialog class.
    // Visibility has to be tested because page dialogs may exist while hidden. IsWindowVisible
    // also looks at the parents, so a hidden sheet gives null.
    for (HWND h = ::GetWindow(hSheet, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        if (harness::ClassNameOf(h) == "#32770" && ::IsWindowVisible(h))
            return h;
    return nullptr;
}

// The tree sits two levels down: control 1001 belongs to the window with id kPageTab, not to the
// page, so a single GetDlgItem on the page would miss it.
HWND PageTree(HWND hPage) { return ::GetDlgItem(::GetDlgItem(hPage, kPageTab), 1001); }

class TradeSheetDll : public ::testing::Test {
protected:
    // The three group files are written before the module is loaded, so they are on disk whenever
    // it first reads them. A failed ASSERT leaves SetUp at once and skips the test body, but
    // TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(WriteGroupFile(module.GroupFile("技术指标"), "技术指标", 1, "趋势", {{"XRISE", "R: C;"}}));
        ASSERT_TRUE(WriteGroupFile(module.GroupFile("交易系统"), "交易系统", 4, "系统",
                                   {{"SYSA", "ENTERLONG: CROSS(C,MA(C,5)); EXITLONG: CROSS(MA(C,5),C);"}}));
        ASSERT_TRUE(WriteGroupFile(module.GroupFile("条件选股"), "条件选股", 2, "信号", {{"UP5", "C/REF(C,1)>1.05;"}}));
        ASSERT_TRUE(host.Create(true));
        ASSERT_TRUE(host.LoadModule(module.DllPath().c_str())) << host.Module().GetError().GetString();
        int nShow = 0;
        int* pShow = &nShow;
        ASSERT_NE(X().pfnOpenCompile(host.GetWindow(), &pShow, 0), 0);
        Pump();
    }
    // The module is unloaded while the host window still exists; the last Pump handles messages
    // left by both steps.
    void TearDown() override
    {
        host.Module().Unload();
        host.Destroy();
        Pump();
    }
    const ModuleExports& X() { return host.Module().Exports(); }

    // Starts the script before the call, because pfnOpenExpress may hold control while the sheet
    // is open and the steps must run meanwhile. If it returns early, the pump gives the remaining
    // steps up to 5000 ms. A script failure is reported with EXPECT, so the caller's own checks
    // still run.
    int Express(int32_t nCode, StepScript& script)
    {
        OpenExpressRequest request(0);
        request.code = nCode;
        script.Start();
        const int n = X().pfnOpenExpress(0, &request);
        harness::PumpUntil([&] { return script.Finished() || script.Failed(); }, 5000);
        script.Stop();
        EXPECT_TRUE(script.Finished()) << script.Failure();
        return n;
    }

    PrivateModule module;
    CSampleHost host;
};

TEST_F(TradeSheetDll, TheLauncherOpensTheSheetOnTheManagersFormulasAndTheSearchHandsOneBack)
{
    HWND hSheet = nullptr;
    HWND hFind = nullptr;
    // The tree is kept as text because its windows are gone by the time the checks run.
    std::string tree;
    std::string captionAfterNext;
    StepScript script("trade sheet");
    // The steps capture these locals by reference: hSheet and hFind are filled in by the step that
    // finds each window and used by later ones. Commands that open or close windows are posted, so
    // a step returns before their handlers run.
    script
        .Step("the sheet on its first page", StepScript::DialogShown(nullptr, "系统评测-选择方法", &hSheet),
              [&] { tree = DumpTree(PageTree(ShownPage(hSheet))); })
        .Step("公式查找", StepScript::Always(),
              [&] { ::PostMessageA(ShownPage(hSheet), WM_COMMAND, MAKEWPARAM(kFind, BN_CLICKED), 0); })
        .Step("the search shows", [&] { return (hFind = FindFindDialog()) != nullptr; },
              [&] {
                  ::SetWindowTextA(::GetDlgItem(hFind, 7057), "SYSA");
                  ::PostMessageA(hFind, WM_COMMAND, MAKEWPARAM(7055, BN_CLICKED), 0);
              })
        .Step("the search found it",
              [&] { return harness::ControlTextBytes(hFind, 7065).rfind("找到", 0) == 0; },
              [&] { ActivateFindRow(hFind, 0); }, 30000)
        .Step("Next with the formula found", StepScript::Always(),
              [&] { ::PostMessageA(hSheet, WM_COMMAND, MAKEWPARAM(kNext, BN_CLICKED), 0); })
        .Step("the next page names the formula",
              [&] { return harness::WindowTextBytes(hSheet).rfind("系统评测-SYSA-", 0) == 0; },
              [&] {
                  // Copied before command 12323 goes out, since going back to the first page may
                  // change the caption.
                  captionAfterNext = harness::WindowTextBytes(hSheet);
                  // Back on the first page, its formula chosen in the tree.
                  ::SendMessageA(hSheet, WM_COMMAND, MAKEWPARAM(12323, BN_CLICKED), 0);
                  // The picture is only an artifact: a failed capture does not fail the test.
                  harness::Image image;
                  if (harness::CaptureWindow(hSheet, image))
                      harness::SavePng(image, harness::ArtifactPath("tradetest-sheet-method.png"));
                  if (hFind && ::IsWindow(hFind))
                      ::PostMessageA(hFind, WM_CLOSE, 0, 0);
                  ::PostMessageA(hSheet, WM_COMMAND, MAKEWPARAM(kClose, BN_CLICKED), 0);
              })
        .Step("the sheet closes", [&] { return !::IsWindow(hSheet); }, StepScript::Nothing());
    Express(0x950, script);
    // The three pages' formulas, each under its page.
    EXPECT_NE(tree.find("XRISE"), std::string::npos) << tree;
    EXPECT_NE(tree.find("SYSA"), std::string::npos) << tree;
    EXPECT_NE(tree.find("UP5"), std::string::npos) << tree;
    // The order checks need the presence checks above: a missing UP5 would give npos, the largest
    // size_t, and still count as coming after SYSA.
    EXPECT_LT(tree.find("XRISE"), tree.find("SYSA")) << tree;
    EXPECT_LT(tree.find("SYSA"), tree.find("UP5")) << tree;
    EXPECT_NE(captionAfterNext.find("-SYSA-"), std::string::npos);
}

}  // namespace
