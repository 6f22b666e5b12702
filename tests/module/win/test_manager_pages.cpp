// The manager's pages as formula trees filled from their group files, with
// the module DLL in the sample host: reopening, hand-overs, showing a
// formula, the keys of the pages.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "host/SampleHost.h"
#include "shell/base/HostLink.h"
#include "tests/module/win/ModuleTestSupport.h"

using namespace moduletest;

namespace {

bool FileExists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class ManagerPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteGroupFile(module.GroupFile("技术指标"), "技术指标", 1, "均线",
                                   {{"MA5", "MA(CLOSE,5);"}, {"MA10", "MA(CLOSE,10);"}}));
        ASSERT_TRUE(host.Create(true));
        ASSERT_TRUE(host.LoadModule(module.DllPath().c_str())) << host.Module().GetError().GetString();
        ASSERT_TRUE(host.Module().HasAllExports());
    }
    void TearDown() override
    {
        host.Module().Unload();
        host.Destroy();
        Pump();
    }

    const ModuleExports& X() { return host.Module().Exports(); }
    HWND Open(int nMode = 0)
    {
        int nShow = 0;
        int* pShow = &nShow;
        const INT_PTR r = X().pfnOpenCompile(host.GetWindow(), &pShow, nMode);
        Pump();
        return reinterpret_cast<HWND>(r);
    }
    // Shows the manager; its nested loop runs the steps, one per timer tick
    // of 100 ms, then Esc ends it.
    static inline std::vector<std::function<void()>>* s_pSteps = nullptr;
    static inline size_t s_nStep = 0;
    static inline HWND s_hMan = nullptr;
    static void CALLBACK OnStep(HWND, UINT, UINT_PTR nId, DWORD)
    {
        if (s_nStep < s_pSteps->size()) {
            (*s_pSteps)[s_nStep++]();
            return;
        }
        ::KillTimer(nullptr, nId);
        ++s_nStep;
        if (::IsWindow(s_hMan))
            ::PostMessageA(s_hMan, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    void RunShown(HWND hMan, std::vector<std::function<void()>> steps)
    {
        s_pSteps = &steps;
        s_nStep = 0;
        s_hMan = hMan;
        const UINT_PTR nTimer = ::SetTimer(nullptr, 0, 100, &OnStep);
        int nShow = 1;
        int* pShow = &nShow;
        X().pfnOpenCompile(host.GetWindow(), &pShow, 0);
        const DWORD t0 = ::GetTickCount();
        while (s_nStep <= steps.size() && ::GetTickCount() - t0 < 10000) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            Pump();
        }
        ::KillTimer(nullptr, nTimer);
        Pump();
        EXPECT_GT(s_nStep, steps.size()) << "the steps did not all run";
    }

    PrivateModule module;
    CSampleHost host;
};

const char* const kIndicatorPage =
    "技术指标\n"
    "  均线\n"
    "    MA10\n"
    "    MA5\n"
    "回收站\n";

TEST_F(ManagerPages, PagesComeFromTheirGroupFilesAndComeBackAfterReopen)
{
    HWND hMan = Open();
    ASSERT_TRUE(::IsWindow(hMan));
    EXPECT_EQ(DumpTree(PageWindow(hMan, 0)), kIndicatorPage);
    // Every other page starts with its default content.
    EXPECT_EQ(DumpTree(PageWindow(hMan, 1)), "交易系统\n回收站\n");
    EXPECT_EQ(host.ExprMap().GetCount(), 2);
    ASSERT_TRUE(FormulaInMap(host.ExprMap(), "MA5"));

    // Closing stores every page and empties the maps.
    ::DeleteFileA(module.GroupFile("条件选股").c_str());
    EXPECT_EQ(X().pfnCloseCompile(0), 0);
    Pump();
    EXPECT_FALSE(::IsWindow(hMan));
    EXPECT_EQ(host.ExprMap().GetCount(), 0);
    EXPECT_TRUE(FileExists(module.GroupFile("条件选股")));

    // A later manager has its own pages filled again from the files, the
    // formulas back in the map; a formula calling a built-in compiles.
    hMan = Open();
    ASSERT_TRUE(::IsWindow(hMan));
    EXPECT_EQ(DumpTree(PageWindow(hMan, 0)), kIndicatorPage);
    EXPECT_EQ(host.ExprMap().GetCount(), 2);
    CExpression* pFormula = FormulaInMap(host.ExprMap(), "MA5");
    ASSERT_TRUE(pFormula);
    CString source("MA(CLOSE,20);");
    EXPECT_EQ(X().pfnOnMessage(host.MessageId(HostMessage::CompileDragData), reinterpret_cast<WPARAM>(&source),
                               reinterpret_cast<LPARAM>(pFormula)),
              1);
}

TEST_F(ManagerPages, HandOverSelectsTheFormulaAndRefreshSetsItsBoldState)
{
    const HWND hMan = Open();
    ASSERT_TRUE(::IsWindow(hMan));
    CExpression* pFormula = FormulaInMap(host.ExprMap(), "MA5");
    ASSERT_TRUE(pFormula);
    const UINT nDrag = host.MessageId(HostMessage::CompileDragData);
    const HWND hTab = ::GetDlgItem(hMan, 1080);
    const HWND hPage = PageWindow(hMan, 0);
    ::SendMessageA(hTab, TCM_SETCURSEL, 2, 0);
    EXPECT_EQ(::SendMessageA(hMan, nDrag, CDD_FORMULA, reinterpret_cast<LPARAM>(pFormula)), 1);
    EXPECT_EQ(::SendMessageA(hTab, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(ItemText(hPage, NextItem(hPage, nullptr, TVGN_CARET)), "MA5");

    // A formula no page holds is not selected.
    CExpression stranger;
    stranger.SetName("MA5");
    stranger.SetType(1);
    EXPECT_EQ(::SendMessageA(hMan, nDrag, CDD_FORMULA, reinterpret_cast<LPARAM>(&stranger)), 0);

    const HTREEITEM hItem = FindItem(hPage, "MA10");
    ASSERT_TRUE(hItem);
    CExpression* pTen = FormulaInMap(host.ExprMap(), "MA10");
    pTen->SetFlags(pTen->GetFlags() | 1);
    EXPECT_EQ(::SendMessageA(hMan, nDrag, CDD_REFRESH_FORMULA, reinterpret_cast<LPARAM>(pTen)), 1);
    EXPECT_EQ(ItemState(hPage, hItem, TVIS_BOLD), static_cast<UINT>(TVIS_BOLD));
    pTen->SetFlags(pTen->GetFlags() & ~1u);
    EXPECT_EQ(::SendMessageA(hMan, nDrag, CDD_REFRESH_FORMULA, reinterpret_cast<LPARAM>(pTen)), 1);
    EXPECT_EQ(ItemState(hPage, hItem, TVIS_BOLD), 0u);
}

TEST_F(ManagerPages, ShowExpressionSelectsTheFormulaOnItsPage)
{
    const HWND hMan = Open();
    ASSERT_TRUE(::IsWindow(hMan));
    ::SendMessageA(::GetDlgItem(hMan, 1080), TCM_SETCURSEL, 3, 0);
    CString name("MA10");
    CExpression* pShown = X().pfnShowExpression(name);
    ASSERT_EQ(pShown, FormulaInMap(host.ExprMap(), "MA10"));
    EXPECT_EQ(::SendMessageA(::GetDlgItem(hMan, 1080), TCM_GETCURSEL, 0, 0), 0);
    const HWND hPage = PageWindow(hMan, 0);
    EXPECT_EQ(ItemText(hPage, NextItem(hPage, nullptr, TVGN_CARET)), "MA10");
    CString none("NOSUCH");
    EXPECT_EQ(X().pfnShowExpression(none), nullptr);
}

TEST_F(ManagerPages, AnEmptiedPageIsFilledAgainWhenItsTabIsShown)
{
    const HWND hMan = Open();
    ASSERT_TRUE(::IsWindow(hMan));
    const HWND hPage = PageWindow(hMan, 1);
    ::SendMessageA(hPage, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    ASSERT_EQ(::SendMessageA(hPage, TVM_GETCOUNT, 0, 0), 0);
    RunShown(hMan, {[&] {
        // Ctrl+Right from the first tab: the key goes through the manager's
        // pre-translation inside its loop.
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        ::SetKeyboardState(keys);
        ::PostMessageA(PageWindow(hMan, 0), WM_KEYDOWN, VK_RIGHT, 0);
    }, [&] {
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        keys[VK_CONTROL] = 0;
        ::SetKeyboardState(keys);
    }});
    EXPECT_EQ(::SendMessageA(::GetDlgItem(hMan, 1080), TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(DumpTree(hPage), "交易系统\n回收站\n");
}

}  // namespace
