// The manager's pages as formula trees filled from their group files, with
// the module DLL in the sample host: reopening, hand-overs, showing a
// formula, the keys of the pages.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/win/Wnd.h"
#include "host/HostAllocator.h"
#include "host/HostScript.h"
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
    ResetHostAllocCounts();
    EXPECT_EQ(X().pfnOnMessage(host.MessageId(HostMessage::CompileDragData), reinterpret_cast<WPARAM>(&source),
                               reinterpret_cast<LPARAM>(pFormula)),
              1);
    // What the module makes for the host still comes from the host's pair.
    EXPECT_GT(GetHostAllocCounts().TotalAllocs(), 0);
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

TEST_F(ManagerPages, TheFindButtonsRowsSelectTheFormulasTabAndItem)
{
    const HWND hMan = Open();
    ASSERT_TRUE(::IsWindow(hMan));
    const HWND hTab = ::GetDlgItem(hMan, 1080);
    ::SendMessageA(hTab, TCM_SETCURSEL, 2, 0);
    ::SendMessageA(hMan, WM_COMMAND, MAKEWPARAM(7003, BN_CLICKED), 0);
    const HWND hFind = FindFindDialog();
    ASSERT_TRUE(hFind);
    ASSERT_TRUE(SearchInFindDialog(hFind, "ma10"));
    ASSERT_EQ(::SendMessageA(::GetDlgItem(hFind, 7062), LVM_GETITEMCOUNT, 0, 0), 1);
    ActivateFindRow(hFind, 0);
    EXPECT_EQ(::SendMessageA(hTab, TCM_GETCURSEL, 0, 0), 0);
    const HWND hPage = PageWindow(hMan, 0);
    EXPECT_EQ(ItemText(hPage, NextItem(hPage, nullptr, TVGN_CARET)), "MA10");
    // The manager took it: nothing reached the host.
    EXPECT_TRUE(host.Log().Find("Compile Drag Data", CDD_FORMULA).empty());
    // Closing the manager while the dialog is open: the dialog stays and
    // hands nothing over any more.
    EXPECT_EQ(X().pfnCloseCompile(0), 0);
    Pump();
    ASSERT_TRUE(::IsWindow(hFind));
    ActivateFindRow(hFind, 0);
    ::SendMessageA(hFind, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(::IsWindow(hFind));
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

TEST_F(ManagerPages, TreeOfRequest0x400HandsAFormulaOverAs0x100BThen0x1002)
{
    ASSERT_TRUE(::IsWindow(Open()));
    CHostScript script(host, stdout);
    const long long nTree = std::stoll(script.Run("express 0x400"));
    ASSERT_NE(nTree, 0);
    const HWND hHolder = ::FindWindowExA(host.GetWindow(), nullptr, "STATIC", nullptr);
    const HWND hTree = ::FindWindowExA(hHolder, nullptr, WC_TREEVIEWA, nullptr);
    ASSERT_TRUE(hTree);
    // Copied from every page; the recycle bin stays out.
    const std::string dump = DumpTree(hTree);
    EXPECT_NE(dump.find("技术指标\n  均线\n    MA10\n    MA5\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("回收站"), std::string::npos) << dump;

    const HTREEITEM hItem = FindItem(hTree, "MA5");
    ASSERT_TRUE(hItem);
    ::SendMessageA(hTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hItem));
    const size_t nBefore = host.Log().Find("Compile Drag Data").size();
    ::SendMessageA(hTree, WM_KEYDOWN, VK_RETURN, 0);
    const auto drags = host.Log().Find("Compile Drag Data");
    ASSERT_EQ(drags.size(), nBefore + 2);
    EXPECT_EQ(drags[nBefore].wParam, static_cast<uint32_t>(CDD_FORMULA_PRE));
    EXPECT_EQ(drags[nBefore + 1].wParam, static_cast<uint32_t>(CDD_FORMULA));
    EXPECT_EQ(drags[nBefore + 1].lParam,
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(FormulaInMap(host.ExprMap(), "MA5"))));

    // A request without a window makes nothing; closing takes the tree.
    OpenExpressRequest request;
    request.code = 0x400;
    EXPECT_EQ(X().pfnOpenExpress(0, &request), 0);
    X().pfnCloseCompile(0);
    Pump();
    EXPECT_FALSE(::IsWindow(hTree));
    EXPECT_TRUE(::IsWindow(hHolder));
}

TEST_F(ManagerPages, EnterInTheLabelEditorEndsTheEditAndLeavesTheManagerOpen)
{
    const HWND hMan = Open();
    ASSERT_TRUE(::IsWindow(hMan));
    const HWND hPage = PageWindow(hMan, 0);
    HWND hEdit = nullptr;
    bool bEditShown = false, bEditGone = false, bManagerShown = false;
    RunShown(hMan, {[&] {
        ::SetFocus(hPage);
        const HTREEITEM hGroup = FindItem(hPage, "均线");
        ::SendMessageA(hPage, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hGroup));
        hEdit = reinterpret_cast<HWND>(::SendMessageA(hPage, TVM_EDITLABELA, 0, reinterpret_cast<LPARAM>(hGroup)));
        bEditShown = hEdit && ::IsWindowVisible(hEdit) && ::GetFocus() == hEdit;
        // The key arrives through the manager's loop.
        ::PostMessageA(hEdit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    }, [&] {
        bEditGone = !::IsWindow(hEdit) || !::IsWindowVisible(hEdit);
        bManagerShown = ::IsWindowVisible(hMan) != FALSE;
    }});
    EXPECT_TRUE(bEditShown);
    EXPECT_TRUE(bEditGone);
    EXPECT_TRUE(bManagerShown);
    EXPECT_EQ(::SendMessageA(hPage, TVM_GETEDITCONTROL, 0, 0), 0);
    EXPECT_NE(DumpTree(hPage).find("  均线\n"), std::string::npos);
}

TEST_F(ManagerPages, CloseFromInsideTheManagersOwnLoop)
{
    HWND hMan = Open();
    ASSERT_TRUE(::IsWindow(hMan));
    bool bClosed = false;
    RunShown(hMan, {[&] {
        // The host closes the module while the show call's loop runs: the
        // window goes now, the object when the call has returned.
        X().pfnCloseCompile(0);
        bClosed = !::IsWindow(hMan);
    }});
    EXPECT_TRUE(bClosed);
    EXPECT_FALSE(::IsWindow(hMan));
    EXPECT_EQ(host.ExprMap().GetCount(), 0);
    hMan = Open();
    ASSERT_TRUE(::IsWindow(hMan));
    EXPECT_EQ(DumpTree(PageWindow(hMan, 0)), kIndicatorPage);
}

// A window that notes the messages of the application range it receives.
struct Recorder {
    static inline std::vector<MSG> s_got;
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        if (m >= WM_APP && m < WM_APP + 100)
            s_got.push_back(MSG{h, m, w, l, 0, {0, 0}});
        return ::DefWindowProcA(h, m, w, l);
    }
};

TEST_F(ManagerPages, OnMessageEdgeCases)
{
    const UINT nDrag = host.MessageId(HostMessage::CompileDragData);
    const UINT nExchange = host.MessageId(HostMessage::WindowDataExchange);
    CString source("MA(CLOSE,7);");
    EXPECT_EQ(X().pfnOnMessage(nDrag, reinterpret_cast<WPARAM>(&source), 1), 0);  // no manager yet

    const HWND hMan = Open();
    ASSERT_TRUE(::IsWindow(hMan));
    CExpression* pFormula = FormulaInMap(host.ExprMap(), "MA5");
    ASSERT_TRUE(pFormula);
    EXPECT_EQ(X().pfnOnMessage(nDrag, 0, reinterpret_cast<LPARAM>(pFormula)), 0);
    EXPECT_EQ(X().pfnOnMessage(nDrag, reinterpret_cast<WPARAM>(&source), 0), 0);
    // A text with an error leaves the entry as it was.
    CString broken("MA(CLOSE,;");
    EXPECT_EQ(X().pfnOnMessage(nDrag, reinterpret_cast<WPARAM>(&broken), reinterpret_cast<LPARAM>(pFormula)), 0);
    EXPECT_EQ(FormulaInMap(host.ExprMap(), "MA5"), pFormula);
    // A formula the map does not hold compiles nothing.
    CExpression stranger;
    stranger.SetName("NOSUCH");
    stranger.SetType(1);
    EXPECT_EQ(X().pfnOnMessage(nDrag, reinterpret_cast<WPARAM>(&source), reinterpret_cast<LPARAM>(&stranger)), 0);
    // Success: a new formula under the same name and type, flag 0x10 set.
    EXPECT_EQ(X().pfnOnMessage(nDrag, reinterpret_cast<WPARAM>(&source), reinterpret_cast<LPARAM>(pFormula)), 1);
    CExpression* pNew = FormulaInMap(host.ExprMap(), "MA5");
    ASSERT_TRUE(pNew);
    EXPECT_NE(pNew, pFormula);
    EXPECT_EQ(pNew->GetType(), 1);
    EXPECT_TRUE(pNew->GetFlags() & 0x10);
    EXPECT_EQ(host.ExprMap().GetCount(), 2);

    // The window exchange: the focused window gets the record's message.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &Recorder::Proc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "FmExchangeRecorder";
    ::RegisterClassA(&wc);
    const HWND hFocus = ::CreateWindowExA(0, wc.lpszClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                          host.GetWindow(), nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(hFocus);
    ::SetFocus(hFocus);
    Recorder::s_got.clear();
    WindowExchangeRecord record = {nullptr, WM_APP + 7, 11, 22};
    EXPECT_EQ(X().pfnOnMessage(nExchange, 0, 0), 0);
    EXPECT_EQ(X().pfnOnMessage(nExchange, 0, reinterpret_cast<LPARAM>(&record)), 1);
    EXPECT_EQ(record.hWnd, hFocus);
    ASSERT_EQ(Recorder::s_got.size(), 1u);
    EXPECT_EQ(Recorder::s_got[0].wParam, 11u);
    EXPECT_EQ(Recorder::s_got[0].lParam, 22);
    // Not while the manager is visible.
    int nAnswer = -1;
    RunShown(hMan, {[&] {
        ::SetFocus(hFocus);
        nAnswer = X().pfnOnMessage(nExchange, 0, reinterpret_cast<LPARAM>(&record));
    }});
    EXPECT_EQ(nAnswer, 0);
    ::DestroyWindow(hFocus);
}

TEST_F(ManagerPages, KeyboardWizardRequestsReachTheWizard)
{
    ASSERT_TRUE(::IsWindow(Open()));
    OpenExpressRequest request;
    request.code = 0x600;
    CString typed("60");
    request.data = &typed;
    EXPECT_EQ(X().pfnOpenExpress(5, &request), 0);  // no wizard yet
    // 0x500 makes it (hidden, a child of the host window) and hands it the
    // host's list request; 0x600 then shows it.
    request.code = 0x500;
    EXPECT_EQ(X().pfnOpenExpress(0x501, &request), 0);
    request.code = 0x600;
    const HWND hWizard = reinterpret_cast<HWND>(static_cast<INT_PTR>(X().pfnOpenExpress(5, &request)));
    ASSERT_TRUE(::IsWindow(hWizard));
    EXPECT_EQ(::GetParent(hWizard), host.GetWindow());
    EXPECT_TRUE(::IsWindowVisible(hWizard));
    EXPECT_EQ(X().pfnOpenExpress(0, &request), reinterpret_cast<INT_PTR>(hWizard));
    EXPECT_FALSE(::IsWindowVisible(hWizard));
    // Closing the manager takes the wizard.
    X().pfnCloseCompile(0);
    Pump();
    EXPECT_FALSE(::IsWindow(hWizard));
}

TEST_F(ManagerPages, CancelInModeOneStoresThePagesBeforeTheWindowGoes)
{
    ::DeleteFileA(module.GroupFile("条件选股").c_str());
    ASSERT_NE(X().pfnOpenCompile(host.GetWindow(), nullptr, 1), 0);
    Pump();
    HWND hMan = ::FindWindowExA(host.GetWindow(), nullptr, nullptr, "公式管理");
    ASSERT_TRUE(::IsWindow(hMan));
    EXPECT_FALSE(FileExists(module.GroupFile("条件选股")));
    ::SendMessageA(hMan, WM_COMMAND, IDCANCEL, 0);
    Pump();
    EXPECT_FALSE(::IsWindow(hMan));
    EXPECT_TRUE(FileExists(module.GroupFile("条件选股")));
    // The formulas come back with the next manager.
    ASSERT_NE(X().pfnOpenCompile(host.GetWindow(), nullptr, 1), 0);
    Pump();
    hMan = ::FindWindowExA(host.GetWindow(), nullptr, nullptr, "公式管理");
    ASSERT_TRUE(::IsWindow(hMan));
    EXPECT_EQ(DumpTree(PageWindow(hMan, 0)), kIndicatorPage);
    X().pfnCloseCompile(0);
    Pump();
}

TEST_F(ManagerPages, TreeOfRequest0x400CopiesThePagesOfTheCodesTypes)
{
    ASSERT_TRUE(::IsWindow(Open()));
    struct Case {
        int32_t code;
        int32_t flags;
        const char* dump;
    } const cases[] = {
        {0x402, 0, "条件选股\n"},
        {0x401, 0, "技术指标\n  均线\n    MA10\n    MA5\n"},
        {0x403, 0, "技术指标\n  均线\n    MA10\n    MA5\n条件选股\n"},
        // Flags above 0xFFFFFF take only formulas sharing a flag bit with
        // them and drop the groups and roots left empty.
        {0x40F, 0x10000000, "技术指标\n  均线\n    MA10\n"},
    };
    CExpression* pTen = FormulaInMap(host.ExprMap(), "MA10");
    ASSERT_TRUE(pTen);
    pTen->SetFlags(pTen->GetFlags() | 0x10000000);
    for (const Case& c : cases) {
        CWnd holder;
        ASSERT_TRUE(holder.CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, host.GetWindow(), nullptr));
        OpenExpressRequest request;
        request.code = c.code;
        request.flags = c.flags;
        request.data2 = &holder;
        EXPECT_NE(X().pfnOpenExpress(0, &request), 0) << std::hex << c.code;
        const HWND hTree = ::FindWindowExA(holder.GetSafeHwnd(), nullptr, WC_TREEVIEWA, nullptr);
        ASSERT_TRUE(hTree);
        EXPECT_EQ(DumpTree(hTree), c.dump) << std::hex << c.code << " " << c.flags;
        holder.DestroyWindow();
    }
}

}  // namespace
