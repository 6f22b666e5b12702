// The link header of the report lists: a right click tells the dialog that
// holds the list the column ("Compile Data" code 10) and opens the column
// menu (mode 0, from the third column on) or the linkage menu built from the
// host's field-name dictionary (mode 1, any column, the column count beyond
// the last one), with that dialog as the command target.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "formula/SystemSeam.h"
#include "framework/core/Maps.h"
#include "framework/win/ListCtrl.h"
#include "shell/HostHandshake.h"
#include "shell/base/HostLink.h"
#include "shell/ctlcore/LinkMenuPlan.h"
#include "shell/win/LinkHeaderCtrl.h"
#include "tests/harness/StepScript.h"
#include "tests/shell_base/HostArrayLayout.h"

namespace {

using ctltest::HostWindowTest;
using harness::StepScript;

// Reads a menu while it is open: "id caption" per item, "title:" and the
// items of a sub-menu indented.
void DescribeMenu(HMENU hMenu, const std::string& indent, std::vector<std::string>& out)
{
    const int n = ::GetMenuItemCount(hMenu);
    for (int i = 0; i < n; ++i) {
        char text[128] = {};
        ::GetMenuStringA(hMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        if (HMENU hSub = ::GetSubMenu(hMenu, i)) {
            out.push_back(indent + text + ":");
            DescribeMenu(hSub, indent + "  ", out);
        } else {
            out.push_back(indent + std::to_string(::GetMenuItemID(hMenu, i)) + " " + text);
        }
    }
}

// The dialog that holds the list: records "Compile Data" and the menu that
// opens for it.
class CDialogStandIn : public CWnd {
public:
    std::vector<LPARAM> columns;  // lParam of each "Compile Data" 10
    std::vector<std::string> menu;
    int nMenus = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == GetHostMessageId(HostMessage::CompileData) && wParam == 10) {
            columns.push_back(lParam);
            return 0;
        }
        if (message == WM_INITMENUPOPUP && ++nMenus == 1)
            DescribeMenu(reinterpret_cast<HMENU>(wParam), "", menu);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class LinkHeaderTest : public HostWindowTest {
protected:
    void SetUp() override
    {
        HostWindowTest::SetUp();
        ASSERT_TRUE(dialog.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 380, host.Handle(),
                                    reinterpret_cast<HMENU>(5)));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, {10, 10, 590, 300}, &dialog, 6));
        for (int i = 0; i < 4; ++i)
            list.InsertColumn(i, ("列" + std::to_string(i)).c_str(), LVCFMT_LEFT, 80);
    }
    void TearDown() override
    {
        DetachHost();
        HostWindowTest::TearDown();
    }
    void Attach(CLinkHeaderCtrl& header) { ASSERT_TRUE(header.SubclassWindow(list.GetHeaderCtrl())); }
    // A right click at x in the header; when a menu opens, it is read and
    // ended. Returns whether one opened. Another program's window that takes
    // the activation ends a menu at once: such a run is tried again.
    bool RightClick(CLinkHeaderCtrl& header, int x, bool bExpectMenu)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            dialog.columns.clear();
            dialog.menu.clear();
            dialog.nMenus = 0;
            ::SetForegroundWindow(host.Handle());
            StepScript script("link header menu");
            if (bExpectMenu) {
                script.Step("the menu is up", StepScript::PopupMenuShown(), []() { ::EndMenu(); });
                script.Start();
            }
            header.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, 5));
            script.Stop();
            if (!bExpectMenu)
                return dialog.nMenus > 0;
            if (script.Finished())
                return true;
        }
        return false;
    }

    CDialogStandIn dialog;
    CListCtrl list;
};

TEST_F(LinkHeaderTest, TheColumnMenuOpensFromTheThirdColumnWithItsIndex)
{
    CLinkHeaderCtrl header(CLinkHeaderCtrl::kModeColumnMenu);
    Attach(header);
    EXPECT_FALSE(RightClick(header, 10, false));
    EXPECT_FALSE(RightClick(header, 90, false));
    EXPECT_TRUE(dialog.columns.empty());

    ASSERT_TRUE(RightClick(header, 170, true));
    ASSERT_EQ(dialog.columns.size(), 1u);
    EXPECT_EQ(dialog.columns[0], 2);
    const std::vector<std::string> expected = {"32784 增加新列", "32785 编辑本列", "32786 删除本列"};
    EXPECT_EQ(dialog.menu, expected);

    ASSERT_TRUE(RightClick(header, 250, true));
    EXPECT_EQ(dialog.columns.back(), 3);
    // Beyond the last column: the column count, which has a menu too.
    ASSERT_TRUE(RightClick(header, 500, true));
    EXPECT_EQ(dialog.columns.back(), 4);
    header.UnsubclassWindow();
}

class LinkageHeaderTest : public LinkHeaderTest {
protected:
    void SetUp() override
    {
        LinkHeaderTest::SetUp();
        DetachHost();
        captions.SetAt(11251, &hShare);
        captions.SetAt(11271, &lead);
        groups.SetAt("联动分析", &captions);
        slots[kSlotFieldNames] = &groups;
        answer = HostArray{nullptr, slots, kSharedSlotCount, kSharedSlotCount, 0};
        host.Answer(GetHostMessageId(HostMessage::CompileData), [this](WPARAM wParam, LPARAM) -> LRESULT {
            return wParam == CDC_GET_SHARED_OBJECTS ? reinterpret_cast<LRESULT>(&answer) : 0;
        });
    }

    CString hShare = "H股代码";
    CString lead = "删除本列";
    CMapWordToPtr captions;
    CMapStringToPtr groups;
    void* slots[kSharedSlotCount] = {};
    HostArray answer{};
};

TEST_F(LinkageHeaderTest, TheLinkageMenuHoldsTheLeadingItemAndOneSubMenuPerUsedRange)
{
    CLinkHeaderCtrl header(CLinkHeaderCtrl::kModeLinkage);
    Attach(header);
    // Before the handshake there is no dictionary: no menu, no message.
    EXPECT_FALSE(RightClick(header, 10, false));
    EXPECT_TRUE(dialog.columns.empty());

    AttachHost(host.Handle());
    ASSERT_EQ(GetHostFieldNames(), &groups);
    ASSERT_TRUE(RightClick(header, 10, true));
    ASSERT_EQ(dialog.columns.size(), 1u);
    EXPECT_EQ(dialog.columns[0], 0);  // the first columns have the menu too
    const std::vector<std::string> expected = {"11271 删除本列", "H股:", "  11251 H股代码"};
    EXPECT_EQ(dialog.menu, expected);

    ASSERT_TRUE(RightClick(header, 500, true));
    EXPECT_EQ(dialog.columns.back(), 4);  // beyond the last column

    // A group without fields gives no menu.
    captions.RemoveAll();
    EXPECT_FALSE(RightClick(header, 10, false));
    EXPECT_TRUE(dialog.columns.empty());
    header.UnsubclassWindow();
}

}  // namespace
