// The formula tree commands of the manager's pages with the module DLL in the
// sample host: the 删除 button into the recycle bin and for good with the
// module's own question boxes answered from a timer, the right-click menu,
// 常用指标 telling the host, and a drag out of the page handing the formula
// to the host.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "host/SampleHost.h"
#include "shell/base/HostLink.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/module/win/ModuleTestSupport.h"

using namespace moduletest;

namespace {

// Each test gets its own module folder, host and manager window. The tests drive the tree of page
// 0 through window messages and read results from the tree dump, the host's formula map and the
// host's request log.
class TreeCommandsDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteGroupFile(module.GroupFile("技术指标"), "技术指标", 1, "均线",
                                   {{"MA5", "MA(CLOSE,5);"}, {"MA10", "MA(CLOSE,10);"}}));
        ASSERT_TRUE(host.Create(true));
        ASSERT_TRUE(host.LoadModule(module.DllPath().c_str())) << host.Module().GetError().GetString();
        int nShow = 0;
        int* pShow = &nShow;
        // The call's result is the manager's window handle, from which the page is looked up once
        // pending messages are handled.
        m_hMan = reinterpret_cast<HWND>(host.Module().Exports().pfnOpenCompile(host.GetWindow(), &pShow, 0));
        Pump();
        ASSERT_TRUE(::IsWindow(m_hMan));
        // m_hPage receives both tree-view messages and WM_COMMAND in the tests, so it is the tree
        // window itself.
        m_hPage = PageWindow(m_hMan, 0);
        ASSERT_TRUE(::IsWindow(m_hPage));
    }
    void TearDown() override
    {
        host.Module().Unload();
        host.Destroy();
        Pump();
    }

    void Select(const std::string& text)
    {
        // A missing item ends only this helper, not the calling test, which goes on with the old
        // selection and a recorded failure.
        const HTREEITEM h = FindItem(m_hPage, text);
        ASSERT_NE(h, nullptr) << text;
        ::SendMessageA(m_hPage, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(h));
    }
    // Runs the script while the calls it needs are posted, until it ends.
    static void RunScript(harness::StepScript& script)
    {
        script.Start();
        // The tick difference is unsigned, so the 20000 ms limit stays right even if the counter
        // wraps. The limit is checked only between messages: while a dispatched command runs a
        // modal box, this loop waits for the script to answer it.
        const DWORD t0 = ::GetTickCount();
        MSG msg;
        while (!script.Finished() && !script.Failed() && ::GetTickCount() - t0 < 20000) {
            // With the queue empty, the wait wakes on new input or after 20 ms, so the script's
            // state is looked at again without spinning.
            if (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageA(&msg);
            else
                ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        script.Stop();
        Pump();
    }
    // Presses 删除 and answers the module's question with Yes; its text.
    std::string DeleteWithButton()
    {
        // Command 1016 is posted below, not sent: a sent command would stay inside the question
        // box before RunScript had started the script that answers it.
        std::string text;
        HWND hBox = nullptr;
        harness::StepScript script("delete");
        script.Step("question", harness::StepScript::DialogShown(host.GetWindow(), "提示：", &hBox),
                    [&]() {
                        // The text is read before Yes is posted, as the box is destroyed by the
                        // answer.
                        text = harness::MessageBoxTextBytes(hBox);
                        ::PostMessageA(hBox, WM_COMMAND, IDYES, 0);
                    });
        ::PostMessageA(m_hMan, WM_COMMAND, 1016, 0);
        RunScript(script);
        EXPECT_TRUE(script.Finished()) << script.Failure();
        // Empty if no box appeared, so the caller's comparison fails as well.
        return text;
    }
    POINT Centre(HTREEITEM h)
    {
        ::SendMessageA(m_hPage, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(h));
        // TVM_GETITEMRECT takes the item handle in the first bytes of the rectangle and overwrites
        // it with the result. TRUE asks for the label only, in client coordinates: left 40 and
        // right 80 give x 60. The item is scrolled into view first because an item out of view has
        // no rectangle.
        RECT rc = {};
        *reinterpret_cast<HTREEITEM*>(&rc) = h;
        ::SendMessageA(m_hPage, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rc));
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    size_t Logged(const std::string& message, uint32_t wParam) const
    {
        size_t n = 0;
        // The comparison binds tighter than +=, so each entry adds 1 when both name and wParam
        // match and 0 otherwise.
        for (const auto& request : host.Log().Entries())
            n += request.message == message && request.wParam == wParam;
        return n;
    }

    PrivateModule module;
    CSampleHost host;
    HWND m_hMan = nullptr;
    HWND m_hPage = nullptr;
};

TEST_F(TreeCommandsDll, DeleteButtonMovesIntoTheBinThenDeletesForGood)
{
    Select("MA5");
    EXPECT_EQ(DeleteWithButton(), "您真的确定删除公式\"MA5\"？(将删除到公式回收站里)");
    EXPECT_EQ(DumpTree(m_hPage), "技术指标\n  均线\n    MA10\n回收站\n  MA5\n");
    // A formula in the bin is still in the host's map; only the second delete takes it out.
    EXPECT_NE(FormulaInMap(host.ExprMap(), "MA5"), nullptr);

    // The same name now finds the item under 回收站, the one place it is left, which leads to the
    // other question.
    Select("MA5");
    EXPECT_EQ(DeleteWithButton(), "您真的确定删除公式\"MA5\"？(公式回收站里的删除将是永久删除)");
    EXPECT_EQ(DumpTree(m_hPage), "技术指标\n  均线\n    MA10\n回收站\n");
    EXPECT_EQ(FormulaInMap(host.ExprMap(), "MA5"), nullptr);
    EXPECT_EQ(host.ExprMap().GetCount(), 1);
}

TEST_F(TreeCommandsDll, NewGroupAsksForTheNameWithTheProposalAndCancelMakesNothing)
{
    // Runs the command once and returns the name the dialog proposed. A null entry cancels;
    // otherwise the entry replaces the proposal and OK is pressed.
    const auto newGroup = [&](const char* entry) {
        std::string proposal;
        HWND hDlg = nullptr;
        harness::StepScript script("new group");
        script.Step("the name dialog", harness::StepScript::DialogShown(nullptr, "新建公式组", &hDlg), [&]() {
            char text[64] = {};
            ::GetDlgItemTextA(hDlg, 1000, text, sizeof text);
            proposal = text;
            if (entry)
                ::SetDlgItemTextA(hDlg, 1000, entry);
            ::PostMessageA(hDlg, WM_COMMAND, entry ? IDOK : IDCANCEL, 0);
        });
        Select("技术指标");
        ::PostMessageA(m_hPage, WM_COMMAND, 32776, 0);
        RunScript(script);
        EXPECT_TRUE(script.Finished()) << script.Failure();
        return proposal;
    };
    const std::string before = DumpTree(m_hPage);
    EXPECT_EQ(newGroup(nullptr), "新组");
    EXPECT_EQ(DumpTree(m_hPage), before);
    EXPECT_EQ(newGroup("趋势"), "新组");
    EXPECT_NE(FindItem(m_hPage, "趋势"), nullptr);
    // Two spaces of indent mean directly under a root, which finding the item alone would not
    // show.
    EXPECT_NE(DumpTree(m_hPage).find("\n  趋势\n"), std::string::npos) << DumpTree(m_hPage);
}

TEST_F(TreeCommandsDll, RightClickMenuAndTheCommonIndicatorToldToTheHost)
{
    ::ShowWindow(m_hMan, SW_SHOWNA);
    std::string entries;
    HWND hMenuWnd = nullptr;
    harness::StepScript script("menu");
    // The popup runs its own message loop, so its entries are read from within the script, and
    // EndMenu then closes it with nothing chosen.
    script.Step("popup", harness::StepScript::PopupMenuShown(&hMenuWnd), [&]() {
        const HMENU hMenu = reinterpret_cast<HMENU>(::SendMessageA(hMenuWnd, MN_GETHMENU, 0, 0));
        for (int i = 0; i < ::GetMenuItemCount(hMenu); ++i) {
            char text[64] = {};
            ::GetMenuStringA(hMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            // A separator has no text and is written as "-", so 折叠, a separator and 新建公式 become
            // "折叠|-|新建公式|".
            entries += std::string(text[0] ? text : "-") + "|";
        }
        ::EndMenu();
    });
    // Press and release are both queued before the loop starts, so the release is already waiting
    // if the tree tracks the button after the press.
    const POINT pt = Centre(FindItem(m_hPage, "MA10"));
    ::PostMessageA(m_hPage, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
    ::PostMessageA(m_hPage, WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    RunScript(script);
    EXPECT_TRUE(script.Finished()) << script.Failure();
    EXPECT_EQ(entries, "展开|折叠|-|新建公式|修改公式|-|删除公式|-|常用指标|");

    // 常用指标 on and off: the host callback with '+' (43) and '-' (45).
    Select("MA10");
    ::SendMessageA(m_hPage, WM_COMMAND, 32771, 0);
    EXPECT_EQ(ItemState(m_hPage, FindItem(m_hPage, "MA10"), TVIS_BOLD), static_cast<UINT>(TVIS_BOLD));
    ::SendMessageA(m_hPage, WM_COMMAND, 32771, 0);
    // The log covers the whole test, so one entry of each kind also shows that opening the menu
    // told the host nothing.
    EXPECT_EQ(Logged(kHostCallbackName, 43), 1u);
    EXPECT_EQ(Logged(kHostCallbackName, 45), 1u);
}

TEST_F(TreeCommandsDll, DragOutOfThePageHandsTheFormulaToTheHost)
{
    ::ShowWindow(m_hMan, SW_SHOWNA);
    // A point of the host window right of the manager.
    RECT rcMan = {};
    ::GetWindowRect(m_hMan, &rcMan);
    // In screen coordinates: a manager with right edge 500 and top 100 gives (520, 140).
    POINT outside = {rcMan.right + 20, rcMan.top + 40};
    RECT rcHost = {};
    ::GetClientRect(host.GetWindow(), &rcHost);
    ::MapWindowPoints(host.GetWindow(), nullptr, reinterpret_cast<POINT*>(&rcHost), 2);
    // Checked while both values are in screen coordinates; the next call turns the point into the
    // tree's client coordinates, which the mouse messages need.
    ASSERT_TRUE(::PtInRect(&rcHost, outside)) << "the host window is too small for the test";
    ::ScreenToClient(m_hPage, &outside);
    const POINT start = Centre(FindItem(m_hPage, "MA10"));
    ::PostMessageA(m_hPage, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    // Both moves carry the same point as the release, so the drop position does not depend on
    // which of them starts the drag.
    for (int i = 0; i < 2; ++i)
        ::PostMessageA(m_hPage, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(outside.x, outside.y));
    ::PostMessageA(m_hPage, WM_LBUTTONUP, 0, MAKELPARAM(outside.x, outside.y));
    Pump();
    size_t found = 0;
    for (const auto& request : host.Log().Entries()) {
        if (request.message == "Compile Drag Data" && request.wParam == CDD_FORMULA_DROPPED) {
            ++found;
            EXPECT_EQ(request.bytes, "MA10");
        }
    }
    EXPECT_EQ(found, 1u);
    // Dropping on the host leaves the tree as it was. MA10 stands before MA5 although the file
    // lists it second.
    EXPECT_EQ(DumpTree(m_hPage), "技术指标\n  均线\n    MA10\n    MA5\n回收站\n");
}

}  // namespace
