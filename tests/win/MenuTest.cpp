// Menus: loading, sub-menus that do not own, greying, and a popup menu that a
// timer step ends while TrackPopupMenu runs its own loop.
#include <windows.h>

#include <string>

#include "TestWinIds.h"
#include "WinTestSupport.h"
#include "framework/win/Menu.h"
#include "framework/win/ThreadState.h"
#include "tests/harness/StepScript.h"

namespace {

using harness::StepScript;
using wintest::HostTest;

// Adds nothing to HostTest; it gives these tests a suite name of their own.
class MenuTest : public HostTest {};

TEST_F(MenuTest, PopupMenuIsEndedFromATimerStepWhileItTracks)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(menu.AppendMenu(MF_STRING, ID_FILE_NEW, "新建"));
    ASSERT_TRUE(menu.AppendMenu(MF_STRING, ID_FILE_DELETE, "删除"));
    ::SetForegroundWindow(host.Handle());

    HWND hTrackingWindow = nullptr;
    HMENU hTrackingMenu = nullptr;
    StepScript script("popup menu");
    // Runs inside the menu's own loop. The tracking handles are copied here because they must be
    // null again once TrackPopupMenu has returned.
    script.Step("the menu is up", StepScript::PopupMenuShown(), [&]() {
        CWndThreadState* pState = AfxGetWndThreadState();
        hTrackingWindow = pState->hTrackingWindow;
        hTrackingMenu = pState->hTrackingMenu;
        ::EndMenu();
    });
    // The call below blocks until the menu ends, so the script must already be running.
    script.Start();
    RECT rc;
    ::GetWindowRect(host.Handle(), &rc);
    // TPM_RETURNCMD makes the result the chosen command id and sends no WM_COMMAND, so 0 means
    // that nothing was chosen.
    BOOL bResult = menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, rc.left + 50, rc.top + 50, host.Handle());
    script.Stop();

    // Checked first, since the captured handles mean something only if the step ran.
    ASSERT_FALSE(script.Failed()) << script.Failure();
    EXPECT_EQ(bResult, 0);  // nothing was chosen
    EXPECT_EQ(hTrackingWindow, host.Handle());
    EXPECT_EQ(hTrackingMenu, menu.m_hMenu);
    EXPECT_EQ(AfxGetWndThreadState()->hTrackingWindow, nullptr);
    EXPECT_EQ(AfxGetWndThreadState()->hTrackingMenu, nullptr);
    EXPECT_EQ(host.Count(WM_COMMAND), 0u);
}

TEST_F(MenuTest, SubMenusFromAResourceDoNotOwnTheirHandles)
{
    // Outlives the CMenu, to test the raw handle after the parent is destroyed.
    HMENU hSub = nullptr;
    {
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(IDM_TEST));
        EXPECT_TRUE(menu.OwnsMenu());
        CMenu* pSub = menu.GetSubMenu(0);
        ASSERT_NE(pSub, nullptr);
        // Repeated calls give the same object, which the parent menu keeps; a caller must not
        // delete it.
        EXPECT_EQ(menu.GetSubMenu(0), pSub);  // one object per sub-menu
        EXPECT_EQ(menu.GetSubMenu(5), nullptr);
        EXPECT_FALSE(pSub->OwnsMenu());
        hSub = pSub->m_hMenu;
        CString text;
        EXPECT_GT(pSub->GetMenuString(ID_FILE_NEW, text, MF_BYCOMMAND), 0);
        EXPECT_EQ(std::string(text.GetString()), "\xD0\xC2\xBD\xA8(&N)");  // 新建(&N)
        // Separators count as items too.
        EXPECT_EQ(pSub->GetMenuItemCount(), 4);

        // The sub-menu handle belongs to the parent, so destroying it here would leave the parent
        // with a dead entry.
        pSub->DestroyMenu();  // lets go, destroys nothing
        EXPECT_TRUE(::IsMenu(hSub));
    }
    // DestroyMenu on the parent also destroys its sub-menus, so the handle needs no clean-up of
    // its own.
    EXPECT_FALSE(::IsMenu(hSub));  // went with its parent
}

TEST_F(MenuTest, EnableMenuItemGreysByCommandAndReportsThePreviousState)
{
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDM_TEST));
    CMenu* pSub = menu.GetSubMenu(0);
    ASSERT_NE(pSub, nullptr);
    // The result is the state before the call: enabled here, then greyed at the next call, and -1
    // for an id that is not in the menu.
    EXPECT_EQ(pSub->EnableMenuItem(ID_FILE_DELETE, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(MF_ENABLED));
    EXPECT_TRUE(pSub->GetMenuState(ID_FILE_DELETE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(pSub->EnableMenuItem(ID_FILE_DELETE, MF_BYCOMMAND | MF_ENABLED), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(pSub->EnableMenuItem(9999, MF_BYCOMMAND | MF_GRAYED), static_cast<UINT>(-1));
}

// Needs no window, so it does without the host fixture. After the failed load each call must cope
// with the null handle.
TEST(MenuLoad, AMissingMenuResourceLeavesTheObjectEmpty)
{
    CMenu menu;
    EXPECT_FALSE(menu.LoadMenu(9999));
    EXPECT_EQ(menu.m_hMenu, nullptr);
    EXPECT_EQ(menu.GetSubMenu(0), nullptr);
    EXPECT_FALSE(menu.AppendMenu(MF_STRING, 1, "x"));
}

}  // namespace
