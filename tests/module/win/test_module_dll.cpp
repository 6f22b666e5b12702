// The module DLL loaded into the sample host, as the host application loads
// it: the exports, the manager's modes, the handshake, closing, reopening,
// hand-overs and unloading. Each test loads a fresh copy of the module.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "formula/Expression.h"
#include "formula/Values.h"
#include "host/SampleHost.h"
#include "shell/base/HostLink.h"
#include "tests/module/win/ModuleTestSupport.h"

namespace {

using moduletest::Pump;
using moduletest::ActivateFindRow;
using moduletest::AddHostFormula;
using moduletest::FindFindDialog;
using moduletest::SearchInFindDialog;

class ModuleDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.Create());
        ASSERT_TRUE(host.LoadModule(module.DllPath().c_str()))
            << host.Module().GetError().GetString();
        ASSERT_TRUE(host.Module().HasAllExports()) << host.Module().MissingExports().GetString();
    }
    void TearDown() override
    {
        host.Module().Unload();
        host.Destroy();
        Pump();
    }

    const ModuleExports& X() { return host.Module().Exports(); }
    INT_PTR Open(int nMode, int nShow = 0)
    {
        int* pShow = &nShow;
        INT_PTR r = X().pfnOpenCompile(host.GetWindow(), &pShow, nMode);
        PumpShown();
        return r;
    }
    // A shown manager runs its nested loop once its posted message arrives.
    // A thread timer fires inside that loop: it notes whether the manager is
    // visible and sends Esc, with which the manager hides itself and the
    // loop ends.
    static inline HWND s_hMan = nullptr;
    static inline bool s_bVisible = false;
    static inline bool s_bFired = false;
    static void CALLBACK OnPumpTimer(HWND, UINT, UINT_PTR nId, DWORD)
    {
        ::KillTimer(nullptr, nId);
        s_bVisible = s_hMan && (::GetWindowLongA(s_hMan, GWL_STYLE) & WS_VISIBLE);
        s_bFired = true;
        if (s_hMan)
            ::PostMessageA(s_hMan, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    void PumpShown()
    {
        s_hMan = ManagerWindow();
        s_bFired = false;
        ::SetTimer(nullptr, 0, 100, &OnPumpTimer);
        const DWORD t0 = ::GetTickCount();
        while (!s_bFired && ::GetTickCount() - t0 < 5000) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            Pump();
        }
        Pump();
        m_bWasVisible = s_bVisible;
    }
    size_t Handshakes() const { return host.Log().Find("Compile Data", 0).size(); }
    HWND ManagerWindow() const
    {
        if (HWND h = ::FindWindowExA(host.GetWindow(), nullptr, nullptr, "公式管理"))
            return h;
        return ::FindWindowA(nullptr, "公式管理");
    }

    bool m_bWasVisible = false;
    moduletest::PrivateModule module;
    CSampleHost host;
};

TEST_F(ModuleDll, ModeZeroGivesTheHiddenChildWindowAndOneHandshake)
{
    const INT_PTR r = Open(0);
    const HWND hWnd = reinterpret_cast<HWND>(r);
    ASSERT_TRUE(::IsWindow(hWnd));
    EXPECT_EQ(::GetParent(hWnd), host.GetWindow());
    EXPECT_TRUE(::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD);
    EXPECT_FALSE(::IsWindowVisible(hWnd));
    EXPECT_EQ(Handshakes(), 1u);
    EXPECT_GT(host.FuncMap().GetCount(), 100);  // the built-ins, in the host's function map

    // Four tabs with their pages.
    HWND hTab = ::GetDlgItem(hWnd, 1080);
    ASSERT_TRUE(hTab);
    EXPECT_EQ(::SendMessageA(hTab, TCM_GETITEMCOUNT, 0, 0), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(::GetDlgItem(hTab, 1001 + i)) << i;

    // A second call creates nothing and answers by its own mode (the test's
    // Esc that ends the shown manager's loop cancels it: in mode 1 that
    // destroys it, so mode 1 comes last).
    EXPECT_EQ(Open(0), r);
    EXPECT_EQ(Handshakes(), 1u);
    const INT_PTR r2 = Open(1);
    EXPECT_NE(r2, r);
    EXPECT_NE(r2, 0);
    EXPECT_EQ(Handshakes(), 1u);
}

TEST_F(ModuleDll, NoShowFlagCreatesTheManagerHidden)
{
    int* pNull = nullptr;
    const HWND hWnd = reinterpret_cast<HWND>(X().pfnOpenCompile(host.GetWindow(), &pNull, 0));
    ASSERT_TRUE(::IsWindow(hWnd));
    EXPECT_FALSE(::GetWindowLongA(hWnd, GWL_STYLE) & WS_VISIBLE);
    X().pfnCloseCompile(0);
    EXPECT_FALSE(::IsWindow(hWnd));
    const HWND hAgain = reinterpret_cast<HWND>(X().pfnOpenCompile(host.GetWindow(), nullptr, 0));
    ASSERT_TRUE(::IsWindow(hAgain));
    EXPECT_FALSE(::GetWindowLongA(hAgain, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(ModuleDll, ShowFlagShowsTheManager)
{
    const HWND hWnd = reinterpret_cast<HWND>(Open(0, 1));
    ASSERT_TRUE(::IsWindow(hWnd));
    EXPECT_TRUE(m_bWasVisible);
    EXPECT_FALSE(::GetWindowLongA(hWnd, GWL_STYLE) & WS_VISIBLE);  // Esc hid it
    int* pNull = nullptr;
    EXPECT_EQ(X().pfnOpenCompile(host.GetWindow(), &pNull, 0), reinterpret_cast<INT_PTR>(hWnd));
    PumpShown();
    EXPECT_TRUE(m_bWasVisible);  // a second call shows the manager whatever the flag
}

TEST_F(ModuleDll, ModeTwoIsAPopupAndBecomesModeZero)
{
    const HWND hWnd = reinterpret_cast<HWND>(Open(2));
    ASSERT_TRUE(::IsWindow(hWnd));
    const LONG style = ::GetWindowLongA(hWnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_CHILD);
    EXPECT_EQ(::GetAncestor(hWnd, GA_PARENT), ::GetDesktopWindow());
    const INT_PTR object = Open(1);
    EXPECT_NE(object, reinterpret_cast<INT_PTR>(hWnd));
}

TEST_F(ModuleDll, CloseEmptiesTheMapsAndReopenBuildsAgain)
{
    const HWND hWnd = reinterpret_cast<HWND>(Open(0));
    ASSERT_TRUE(::IsWindow(hWnd));
    EXPECT_EQ(X().pfnCloseCompile(0), 0);
    Pump();
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(host.FuncMap().GetCount(), 0);
    EXPECT_EQ(host.ExprMap().GetCount(), 0);
    EXPECT_EQ(X().pfnCloseCompile(0), 0);  // no manager: nothing

    const HWND hAgain = reinterpret_cast<HWND>(Open(0));
    ASSERT_TRUE(::IsWindow(hAgain));
    EXPECT_EQ(Handshakes(), 1u);  // the maps are still lent
    EXPECT_GT(host.FuncMap().GetCount(), 100);
    EXPECT_EQ(::SendMessageA(::GetDlgItem(hAgain, 1080), TCM_GETITEMCOUNT, 0, 0), 4);
}

TEST_F(ModuleDll, ModeOneCloseGivesTheMapsBackAndReopenAsksAgain)
{
    ASSERT_NE(Open(1), 0);
    X().pfnCloseCompile(0);
    Pump();
    EXPECT_EQ(host.FuncMap().GetCount(), 0);
    ASSERT_NE(Open(1), 0);
    EXPECT_EQ(Handshakes(), 2u);
    EXPECT_GT(host.FuncMap().GetCount(), 100);
    X().pfnCloseCompile(0);
    Pump();
}

TEST_F(ModuleDll, OpenExpressRoutesAndCreatesTheManagerHidden)
{
    EXPECT_EQ(X().pfnOpenExpress(0, nullptr), 0);
    EXPECT_FALSE(ManagerWindow());
    OpenExpressRequest request;
    for (int32_t code : {0x3000, 0x2000, 0x940, 0x901, 0x2100, 0x1105, 0xD00, 0x200, 0x300}) {
        request.code = code;
        EXPECT_EQ(X().pfnOpenExpress(0, &request), 0) << std::hex << code;
    }
    const HWND hWnd = reinterpret_cast<HWND>(Open(0));
    ASSERT_TRUE(::IsWindow(hWnd));
    EXPECT_FALSE(::IsWindowVisible(hWnd));
    EXPECT_EQ(Handshakes(), 1u);
}

TEST_F(ModuleDll, HandOversSelectTheTabOfTheFormulaType)
{
    const HWND hWnd = reinterpret_cast<HWND>(Open(0, 1));
    ASSERT_TRUE(::IsWindow(hWnd));
    const UINT nDrag = host.MessageId(HostMessage::CompileDragData);
    CExpression formula;
    formula.SetName("MA5");
    formula.SetType(8);
    ::SendMessageA(hWnd, nDrag, CDD_FORMULA, reinterpret_cast<LPARAM>(&formula));
    EXPECT_EQ(::SendMessageA(::GetDlgItem(hWnd, 1080), TCM_GETCURSEL, 0, 0), 3);
    formula.SetType(16);
    EXPECT_EQ(::SendMessageA(hWnd, nDrag, CDD_FORMULA, reinterpret_cast<LPARAM>(&formula)), 0);
    EXPECT_EQ(::SendMessageA(hWnd, nDrag, CDD_REFRESH_FORMULA, reinterpret_cast<LPARAM>(&formula)), 1);
    EXPECT_EQ(::SendMessageA(hWnd, nDrag, CDD_REFRESH_FORMULA, 0), 1);
    // Through the export: sent on to the manager, answer 0.
    EXPECT_EQ(X().pfnOnMessage(nDrag, CDD_REFRESH_FORMULA, reinterpret_cast<LPARAM>(&formula)), 0);
    EXPECT_EQ(X().pfnOnMessage(nDrag, 0, 0), 0);
}

TEST_F(ModuleDll, ManagerForwardsCompileDataAsCode38)
{
    const HWND hWnd = reinterpret_cast<HWND>(Open(0));
    ASSERT_TRUE(::IsWindow(hWnd));
    X().pfnOnMessage(host.MessageId(HostMessage::CompileData), 0, 0);
    EXPECT_EQ(host.Log().Find("Compile Data", 38).size(), 1u);
}

TEST_F(ModuleDll, UnloadInModeZeroTakesTheWindow)
{
    const HWND hWnd = reinterpret_cast<HWND>(Open(0));
    ASSERT_TRUE(::IsWindow(hWnd));
    host.Module().Unload();
    Pump();
    EXPECT_FALSE(::IsWindow(hWnd));
}

TEST_F(ModuleDll, UnloadInModeOneLeavesTheObjectToTheHost)
{
    ASSERT_NE(Open(1), 0);
    const HWND hWnd = ManagerWindow();
    ASSERT_TRUE(::IsWindow(hWnd));
    host.Module().Unload();
    Pump();
    // No window of the module outlives its code; the object is the host's.
    EXPECT_FALSE(::IsWindow(hWnd));
}

// The find dialog of the DLL in the sample host: request 0xD00 opens one
// with the host window as parent, and an activated row reaches the host as
// "Compile Drag Data" 0x1002.
TEST_F(ModuleDll, RequestD00HandsTheActivatedFormulaToTheHost)
{
    ASSERT_TRUE(::IsWindow(reinterpret_cast<HWND>(Open(0))));
    CExpression* pCross = AddHostFormula(host, "CROSSMA", "X: CLOSE;", 2);
    AddHostFormula(host, "KDJ", "X: CLOSE;", 1);
    OpenExpressRequest request;
    request.code = 0xD00;
    EXPECT_EQ(X().pfnOpenExpress(0, &request), 0);
    const HWND hFind = FindFindDialog();
    ASSERT_TRUE(hFind);
    EXPECT_EQ(::GetWindow(hFind, GW_OWNER), host.GetWindow());
    ASSERT_TRUE(SearchInFindDialog(hFind, "cross"));
    ASSERT_EQ(::SendMessageA(::GetDlgItem(hFind, 7062), LVM_GETITEMCOUNT, 0, 0), 1);
    ActivateFindRow(hFind, 0);
    const auto handed = host.Log().Find("Compile Drag Data", CDD_FORMULA);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].lParam, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pCross)));
    // A second request opens a second dialog; closing the manager's module
    // takes both.
    EXPECT_EQ(X().pfnOpenExpress(0, &request), 0);
    int nDialogs = 0;
    for (HWND h = nullptr; (h = ::FindWindowExA(nullptr, h, nullptr, "公式查找")) != nullptr;)
        ++nDialogs;
    EXPECT_EQ(nDialogs, 2);
    host.Module().Unload();
    Pump();
    EXPECT_FALSE(::IsWindow(hFind));
    EXPECT_FALSE(FindFindDialog());
}

}  // namespace
