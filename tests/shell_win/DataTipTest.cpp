// The data tip: when it shows (the delays, a moved cursor, repeated
// requests), where (cursor offsets, the screen's edges), its size (width
// limits, eight lines then a scroll bar), the pin and close buttons, what
// hides it (keys, clicks, mouse moves), OpenDataTip with "DialogTip.cfg",
// and the unload.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "ShellResourceIds.h"
#include "ShellWinTestIds.h"
#include "ShellWinTestSupport.h"
#include "shell/win/DataTip.h"
#include "shell/win/KivButtons.h"
#include "shell/win/KivMenu.h"
#include "tests/harness/RecordingHost.h"
#include "tests/harness/StepScript.h"
#include "tests/harness/WindowFind.h"
#include "tests/shell_base/ModuleFolderFixture.h"

namespace {

using harness::PumpUntil;

bool TipVisible(CZRDataTip* pTip)
{
    return pTip && pTip->m_hWnd && ::IsWindowVisible(pTip->m_hWnd);
}

RECT TipRect(CZRDataTip* pTip)
{
    RECT rc = {};
    ::GetWindowRect(pTip->m_hWnd, &rc);
    return rc;
}

class DataTipTest : public ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        ::SetCursorPos(300, 300);
        tip = CZRDataTip::GetTipWindow();
        ASSERT_NE(tip, nullptr);
        ASSERT_TRUE(tip->m_bCreated);
    }
    void TearDown() override
    {
        OpenDataTip(0, 0, nullptr, nullptr, 0, nullptr, TRUE);
        // The next request never counts as a repeat of this test's last one.
        if (CZRDataTip* pTip = CZRDataTip::GetTipWindow()) {
            pTip->m_nPointX = -1000;
            pTip->m_nPointY = -1000;
        }
        g_nTipShowDelay = 800;
        ModuleFolderTest::TearDown();
    }
    // A pinned tip shows at once.
    void ShowPinned(const char* text)
    {
        tip->ShowTip(500, 400, "标题", text, 20, 5, nullptr, TIP_ANCHORED | TIP_SHOW_NOW);
        ASSERT_TRUE(TipVisible(tip));
        ASSERT_TRUE(tip->IsPinned());
    }
    // A cursor tip at (x, y), shown after a short delay.
    void ShowAtCursor(int x, int y, const char* text)
    {
        g_nTipShowDelay = 20;
        ::SetCursorPos(x, y);
        tip->ShowTip(0, 0, "标题", text, 20, 5, nullptr, 0);
        ASSERT_TRUE(PumpUntil([&]() { return TipVisible(tip); }, 3000));
        ASSERT_FALSE(tip->IsPinned());
    }
    LRESULT Mouse(UINT message, int x, int y)
    {
        MOUSEHOOKSTRUCT mhs = {};
        mhs.pt = {x, y};
        return TipMouseHookProc(HC_ACTION, message, reinterpret_cast<LPARAM>(&mhs));
    }

    CZRDataTip* tip = nullptr;
};

TEST_F(DataTipTest, CursorTipWaitsForItsDelayAndShowsBesideTheRestingCursor)
{
    g_nTipShowDelay = 50;
    ::SetCursorPos(300, 300);
    tip->ShowTip(0, 0, "标题", "第一行\r\n第二行", 20, 5, nullptr, 0);
    EXPECT_TRUE(tip->IsWaiting());
    EXPECT_FALSE(TipVisible(tip));
    ASSERT_TRUE(PumpUntil([&]() { return TipVisible(tip); }, 3000));
    EXPECT_FALSE(tip->IsWaiting());
    EXPECT_EQ(CZRDataTip::GetCurrentTip(), tip);
    RECT rc = TipRect(tip);
    // 14 pixels right of and below the cursor, less the 4 x 2 frame margin.
    EXPECT_EQ(rc.left, 300 + 14 - 4);
    EXPECT_EQ(rc.top, 300 + 14 - 2);
    EXPECT_EQ(rc.right - rc.left, tip->m_nWidth + 8);
    EXPECT_STREQ(tip->m_strText.GetString(), "第一行\r\n第二行");

    // The same request at the same cursor position keeps the first text.
    tip->ShowTip(0, 0, "标题", "另一段", 20, 5, nullptr, 0);
    EXPECT_STREQ(tip->m_strText.GetString(), "第一行\r\n第二行");
}

TEST_F(DataTipTest, ACursorThatMovesBeforeTheDelayCancelsTheTip)
{
    g_nTipShowDelay = 50;
    ::SetCursorPos(320, 320);
    tip->ShowTip(0, 0, "", "移动后不显示", 20, 5, nullptr, 0);
    ASSERT_TRUE(tip->IsWaiting());
    ::SetCursorPos(360, 340);
    ASSERT_TRUE(PumpUntil([&]() { return !tip->IsWaiting(); }, 3000));
    EXPECT_FALSE(TipVisible(tip));
}

TEST_F(DataTipTest, AnchoredTipsWait250MsAndCursorTipsTheDelayWord)
{
    // With a delay word far beyond the anchored delay, the anchored tip shows
    // while an equal cursor request is still waiting.
    g_nTipShowDelay = 30000;
    ::SetCursorPos(330, 330);
    tip->ShowTip(0, 0, "", "光标提示", 20, 5, nullptr, 0);
    ASSERT_TRUE(tip->IsWaiting());
    PumpUntil([]() { return false; }, 600);
    EXPECT_TRUE(tip->IsWaiting()) << "a cursor tip waits for the delay word";
    EXPECT_FALSE(TipVisible(tip));

    tip->ShowTip(400, 380, "", "定点提示", 20, 5, nullptr, TIP_ANCHORED);
    ::SetCursorPos(700, 700);  // an anchored tip does not care
    ASSERT_TRUE(PumpUntil([&]() { return TipVisible(tip); }, 5000));
    RECT rc = TipRect(tip);
    EXPECT_EQ(rc.left, 400 - 4);
    EXPECT_EQ(rc.top, 380 - 2);

    // The trading report's delay word makes every cursor tip quick.
    OpenDataTip(0, 0, nullptr, nullptr, 0, nullptr, TRUE);
    g_nTipShowDelay = 50;
    ::SetCursorPos(340, 340);
    tip->ShowTip(0, 0, "", "快速", 20, 5, nullptr, 0);
    EXPECT_TRUE(PumpUntil([&]() { return TipVisible(tip); }, 3000));
}

TEST_F(DataTipTest, NoTipShowsOverAnOpenPopupMenu)
{
    harness::RecordingHost owner;
    ASSERT_TRUE(owner.Create("菜单"));
    CKivMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    ASSERT_TRUE(menu.AppendMenu(MF_STRING, 501, "新建"));
    bool bRan = false;
    bool bShownDuring = true;
    // Another program's window that takes the activation ends a menu at
    // once: such a run is tried again.
    for (int attempt = 0; attempt < 5 && !bRan; ++attempt) {
        ::SetForegroundWindow(owner.Handle());
        harness::StepScript script("tip under a menu");
        script.Step("the menu is up", harness::StepScript::PopupMenuShown(), [&]() {
            tip->ShowTip(500, 400, "标题", "菜单打开时", 20, 5, nullptr, TIP_ANCHORED | TIP_SHOW_NOW);
            bShownDuring = TipVisible(tip);
            bRan = true;
            ::EndMenu();
        });
        script.Start();
        menu.TrackPopupMenu(0, 100, 100, owner.Handle());
        script.Stop();
    }
    ASSERT_TRUE(bRan);
    EXPECT_FALSE(bShownDuring);
    // With the menu closed the same kind of request shows the tip.
    tip->ShowTip(520, 400, "标题", "菜单关闭后", 20, 5, nullptr, TIP_ANCHORED | TIP_SHOW_NOW);
    EXPECT_TRUE(TipVisible(tip));
    owner.Destroy();
}

TEST_F(DataTipTest, WidthLimitsAndEightLinesThenAScrollBar)
{
    tip->SetTipText("短");
    EXPECT_EQ(tip->m_nWidth, 130);
    int nLineHeight = (tip->m_nHeight - 15);
    EXPECT_GT(nLineHeight, 8);

    std::string longLine(400, 'W');
    tip->SetTipText(longLine.c_str());
    EXPECT_EQ(tip->m_nWidth, ::GetSystemMetrics(SM_CXSCREEN) / 2);

    tip->SetTipText("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
    EXPECT_EQ(tip->m_nHeight, 8 * nLineHeight + 15);
    EXPECT_FALSE(::GetWindowLongA(tip->GetTextField()->m_hWnd, GWL_STYLE) & WS_VSCROLL);

    tip->SetTipText("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12");
    EXPECT_EQ(tip->m_nHeight, 8 * nLineHeight + 15);
    EXPECT_TRUE(::GetWindowLongA(tip->GetTextField()->m_hWnd, GWL_STYLE) & WS_VSCROLL);
    EXPECT_EQ(tip->GetTextField()->GetLineCount(), 12);
}

TEST_F(DataTipTest, TipsStayOnTheScreen)
{
    int cx = ::GetSystemMetrics(SM_CXSCREEN);
    int cy = ::GetSystemMetrics(SM_CYSCREEN);
    // A cursor tip past the right and bottom edges of its area (the
    // desktop) ends 26 pixels inside them.
    ShowAtCursor(cx - 10, cy - 10, "右下角的提示");
    RECT rc = TipRect(tip);
    EXPECT_EQ(rc.right, cx - 26);
    EXPECT_EQ(rc.bottom, cy - 26);
    OpenDataTip(0, 0, nullptr, nullptr, 0, nullptr, TRUE);

    // An anchored tip at the corner comes back inside the screen.
    tip->ShowTip(cx - 5, cy - 5, "", "角落", 20, 5, nullptr, TIP_ANCHORED | TIP_SHOW_NOW);
    rc = TipRect(tip);
    EXPECT_GE(rc.left, 0);
    EXPECT_LE(rc.left + tip->m_nWidth + 2, cx);
    EXPECT_LE(rc.top + tip->m_nHeight + 2, cy);
    EXPECT_LT(rc.right, cx + 4);

    // Right-aligned and bottom-aligned at a point: the tip ends there.
    OpenDataTip(0, 0, nullptr, nullptr, 0, nullptr, TRUE);
    tip->ShowTip(600, 500, "", "对齐", 20, 5, nullptr,
                 TIP_ANCHORED | TIP_SHOW_NOW | TIP_ALIGN_RIGHT | TIP_ALIGN_BOTTOM);
    rc = TipRect(tip);
    EXPECT_EQ(rc.left + 4 + tip->m_nWidth, 600);
}

TEST_F(DataTipTest, KeysHideEvenAPinnedTipButF1AndShiftDoNot)
{
    ShowPinned("按键隐藏");
    TipKeyboardHookProc(HC_ACTION, VK_F1, 0);
    TipKeyboardHookProc(HC_ACTION, VK_SHIFT, 0);
    EXPECT_TRUE(TipVisible(tip));
    TipKeyboardHookProc(-1, 'A', 0);  // negative codes are passed on untouched
    EXPECT_TRUE(TipVisible(tip));
    TipKeyboardHookProc(HC_ACTION, 'A', 0);
    EXPECT_FALSE(TipVisible(tip));
    EXPECT_FALSE(tip->IsPinned()) << "hiding always unpins";
    EXPECT_EQ(CZRDataTip::GetCurrentTip(), nullptr);
}

TEST_F(DataTipTest, MouseMovesAwayAndClicksElsewhereHideAnUnpinnedTip)
{
    ShowAtCursor(300, 300, "鼠标隐藏");
    RECT rc = TipRect(tip);
    // The cursor itself lies in the hot rectangle (15 pixels left and up).
    Mouse(WM_MOUSEMOVE, 300, 300);
    Mouse(WM_MOUSEMOVE, rc.left + 2, rc.top + 2);
    EXPECT_TRUE(TipVisible(tip));
    // A click in the hot rectangle but outside the window hides it.
    Mouse(WM_LBUTTONDOWN, 300, 300);
    EXPECT_FALSE(TipVisible(tip));

    ShowAtCursor(310, 310, "鼠标隐藏");
    Mouse(WM_NCMOUSEMOVE, 900, 900);
    EXPECT_FALSE(TipVisible(tip));

    ShowAtCursor(300, 300, "右键");
    rc = TipRect(tip);
    Mouse(WM_RBUTTONDOWN, rc.left + 3, rc.top + 3);
    EXPECT_TRUE(TipVisible(tip)) << "a press on the tip itself leaves it";
    Mouse(WM_RBUTTONUP, rc.right + 50, rc.top);
    EXPECT_FALSE(TipVisible(tip));
}

TEST_F(DataTipTest, APinnedTipIgnoresTheMouseUntilADoubleClickOnIt)
{
    ShowPinned("锁定");
    RECT rc = TipRect(tip);
    Mouse(WM_MOUSEMOVE, 5, 5);
    Mouse(WM_LBUTTONDOWN, 5, 5);
    EXPECT_TRUE(TipVisible(tip));
    Mouse(WM_LBUTTONDBLCLK, 5, 5);
    EXPECT_TRUE(TipVisible(tip));
    Mouse(WM_LBUTTONDBLCLK, rc.left + 3, rc.top + 3);
    EXPECT_FALSE(TipVisible(tip));
}

TEST_F(DataTipTest, PinAndCloseButtons)
{
    CKivButton* pPin = tip->GetButton(IDC_TIP_PIN);
    CKivButton* pClose = tip->GetButton(IDC_TIP_CLOSE);
    ASSERT_NE(pPin, nullptr);
    ASSERT_NE(pClose, nullptr);
    EXPECT_EQ(tip->AddButton(IDC_TIP_PIN), pPin);
    EXPECT_EQ(tip->AddButton(4099), nullptr);
    EXPECT_EQ(pPin->m_nBorderStyle, CKivButton::BORDER_FLAT);
    EXPECT_STREQ(pPin->GetTooltipText().GetString(), "打开总是显示锁定");
    EXPECT_STREQ(pClose->GetTooltipText().GetString(), "关闭提示");

    ShowAtCursor(300, 300, "按钮");
    RECT rcClient;
    tip->GetClientRect(&rcClient);
    RECT rcClose;
    pClose->GetWindowRect(&rcClose);
    ::MapWindowPoints(nullptr, tip->m_hWnd, reinterpret_cast<POINT*>(&rcClose), 2);
    EXPECT_EQ(rcClose.right, rcClient.right) << "the close button sits in the top-right corner";
    EXPECT_EQ(rcClose.top, 0);

    // The pin button's command pins and unpins.
    tip->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TIP_PIN, BN_CLICKED), reinterpret_cast<LPARAM>(pPin->m_hWnd));
    EXPECT_TRUE(tip->IsPinned());
    EXPECT_STREQ(pPin->GetTooltipText().GetString(), "取消总是显示锁定");
    Mouse(WM_MOUSEMOVE, 900, 900);
    EXPECT_TRUE(TipVisible(tip)) << "pinned: the mouse leaves it alone";
    // A new request does not move a visible pinned tip; its text changes.
    RECT before = TipRect(tip);
    ::SetCursorPos(200, 200);
    tip->ShowTip(0, 0, "标题", "新的文字", 20, 5, nullptr, 0);
    RECT after = TipRect(tip);
    EXPECT_EQ(after.left, before.left);
    EXPECT_STREQ(tip->m_strText.GetString(), "新的文字");

    // Close unpins and hides; the next press on the pin pins again.
    tip->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_TIP_CLOSE, BN_CLICKED), reinterpret_cast<LPARAM>(pClose->m_hWnd));
    EXPECT_FALSE(TipVisible(tip));
    EXPECT_FALSE(tip->IsPinned());
    EXPECT_STREQ(pPin->GetTooltipText().GetString(), "打开总是显示锁定");
    tip->OnButton(IDC_TIP_PIN);
    EXPECT_TRUE(tip->IsPinned());
    tip->OnButton(IDC_TIP_PIN);
    EXPECT_FALSE(tip->IsPinned());
    // A request with "show at once" shows it pinned, also when it is showing.
    ShowPinned("立即显示");
    ShowPinned("再次立即显示");
}

TEST_F(DataTipTest, TheOpenDataTipMessageShowsARecordsText)
{
    g_nTipShowDelay = 20;
    ::SetCursorPos(350, 350);
    DataTipRequest request = {0, "标题", ""};
    EXPECT_EQ(tip->SendMessage(OpenDataTipMessage(), 0, reinterpret_cast<LPARAM>(&request)), 0);
    EXPECT_EQ(tip->SendMessage(OpenDataTipMessage(), 0, 0), 0);
    request.strText = "消息里的文字";
    EXPECT_EQ(tip->SendMessage(OpenDataTipMessage(), 0, reinterpret_cast<LPARAM>(&request)), 1);
    EXPECT_TRUE(PumpUntil([&]() { return TipVisible(tip); }, 3000));
    EXPECT_STREQ(tip->m_strText.GetString(), "消息里的文字");
}

// A dialog that answers the help-key question as the dialog base does.
class CKeyDialog : public CDialog {
public:
    CKeyDialog() : CDialog(IDD_BUTTONS) {}
    CString key;

protected:
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (message == OpenDataTipMessage() && wParam == 0 && lParam) {
            *reinterpret_cast<CString*>(lParam) = key;
            *pResult = lParam;
            return TRUE;
        }
        return CDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
    }
};

TEST_F(DataTipTest, ControlTipsComeFromDialogTipCfgWhichCollectsMissingEntries)
{
    CKeyDialog dlg;
    dlg.key = "TEST.EXE-500";
    ASSERT_TRUE(dlg.Create(IDD_BUTTONS, static_cast<HWND>(nullptr)));
    CWnd button;
    ASSERT_TRUE(button.Attach(dlg.GetDlgItemHandle(IDC_PUSH)));
    std::string file = Folder() + "Setting\\DialogTip.cfg";
    g_nTipShowDelay = 20;
    ::SetCursorPos(420, 300);

    // Missing: the caption is written as the entry and nothing shows.
    EXPECT_EQ(OpenDataTip(420, 300, "", "", TIP_FROM_FILE, &button, FALSE), tip);
    EXPECT_FALSE(tip->IsWaiting());
    char value[64] = "";
    ::GetPrivateProfileStringA("TEST.EXE-500", "510", "", value, sizeof(value), file.c_str());
    EXPECT_STREQ(value, "确定");

    // Edited to another text: that text shows, titled with the caption.
    ::WritePrivateProfileStringA("TEST.EXE-500", "510", "新建一个公式", file.c_str());
    EXPECT_EQ(OpenDataTip(420, 300, "", "", TIP_FROM_FILE, &button, FALSE), tip);
    EXPECT_TRUE(PumpUntil([&]() { return TipVisible(tip); }, 3000));
    EXPECT_STREQ(tip->m_strText.GetString(), "新建一个公式");
    EXPECT_STREQ(tip->m_strTitle.GetString(), "确定");

    // A parent without a help key gives no tip.
    OpenDataTip(0, 0, nullptr, nullptr, 0, nullptr, TRUE);
    dlg.key.Empty();
    EXPECT_EQ(OpenDataTip(421, 300, "", "", TIP_FROM_FILE, &button, FALSE), nullptr);
    button.Detach();
    dlg.DestroyWindow();
}

TEST_F(DataTipTest, UnloadDestroysTheTipsAndUnregistersTheirClass)
{
    CZRDataTip* pOwn = new CZRDataTip;  // a tip another window owns
    ASSERT_TRUE(pOwn->Create(nullptr, 0));
    HWND hOwn = pOwn->m_hWnd;
    HWND hSingleton = tip->m_hWnd;
    WNDCLASSA wc;
    ASSERT_TRUE(::GetClassInfoA(::GetModuleHandleA(nullptr), "CZRDataTip", &wc));

    ShutdownDataTips();
    EXPECT_FALSE(::IsWindow(hOwn));
    EXPECT_FALSE(::IsWindow(hSingleton));
    EXPECT_FALSE(::GetClassInfoA(::GetModuleHandleA(nullptr), "CZRDataTip", &wc));
    EXPECT_EQ(CZRDataTip::GetCurrentTip(), nullptr);
    delete pOwn;

    // A later tip registers the class again.
    tip = CZRDataTip::GetTipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(::IsWindow(tip->m_hWnd));
    EXPECT_TRUE(::GetClassInfoA(::GetModuleHandleA(nullptr), "CZRDataTip", &wc));
}

}  // namespace
