// The owner-drawn buttons: the shade button's looks in every state drawn on
// a memory DC, its press and hover handling, and the bitmap button's
// style, images, size and tooltip.
#include <gtest/gtest.h>
#include <windows.h>

#include "ShellResourceIds.h"
#include "ShellWinTestIds.h"
#include "ShellWinTestSupport.h"
#include "shell/win/GlobalDrawData.h"
#include "shell/win/KivButtons.h"

namespace {

using shellwintest::Canvas;
using shellwintest::CCountingDialog;

// Fills a canvas before drawing. Any pixel that still has this colour afterwards was not painted.
const COLORREF kSentinel = RGB(1, 2, 3);

// Each test gets a real dialog whose push button is subclassed by the control under test. Drawing
// goes to a memory canvas, while mouse tests send messages to the real window.
class ShadeButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dlg.Create(IDD_BUTTONS, static_cast<HWND>(nullptr)));
        ASSERT_TRUE(button.SubclassDlgButton(dlg.GetDlgItemHandle(IDC_PUSH)));
    }
    // A test may end with the mouse still captured, so the capture goes first and cannot leak into
    // the next test. The child window is then destroyed before its parent.
    void TearDown() override
    {
        ::ReleaseCapture();
        button.DestroyWindow();
        dlg.DestroyWindow();
    }
    // Calls DrawItem directly instead of waiting for WM_DRAWITEM, so a test can combine any state
    // bits whatever state the real button is in.
    void Draw(Canvas& canvas, UINT state)
    {
        DRAWITEMSTRUCT dis = {};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = IDC_PUSH;
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = state;
        dis.hwndItem = button.m_hWnd;
        dis.hDC = canvas.Dc();
        dis.rcItem = canvas.Rect();
        button.DrawItem(&dis);
    }
    // Moves the real cursor in screen coordinates, to the button's centre or 200 pixels beyond its
    // lower right corner. This is needed because the paint of a pressed button depends on where
    // the cursor is, even when no mouse message arrives.
    void MoveCursorTo(bool bOver)
    {
        RECT rc;
        button.GetWindowRect(&rc);
        ::SetCursorPos(bOver ? (rc.left + rc.right) / 2 : rc.right + 200, bOver ? (rc.top + rc.bottom) / 2 : rc.bottom + 200);
    }
    // The same two places in client coordinates, packed for a mouse message. Use it with the
    // matching MoveCursorTo call so that the message and the real cursor agree.
    LPARAM ClientPoint(bool bOver)
    {
        RECT rc;
        button.GetClientRect(&rc);
        return bOver ? MAKELPARAM(rc.right / 2, rc.bottom / 2) : MAKELPARAM(rc.right + 200, rc.bottom + 200);
    }

    CCountingDialog dlg{IDD_BUTTONS};
    CKivShadeButton button;
};

TEST_F(ShadeButtonTest, SubclassingMakesTheButtonOwnerDrawnAndFlat)
{
    // The button type is a number in the low bits and not a set of flags, so it has to be masked
    // out and compared as a whole.
    EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
    EXPECT_FALSE(button.m_bFrame);
    EXPECT_EQ(button.m_clrText, ::GetSysColor(COLOR_BTNTEXT));
    // FromHandle returns this very object only if the handle is permanently attached to it;
    // otherwise it would give a temporary wrapper.
    EXPECT_EQ(CWnd::FromHandle(dlg.GetDlgItemHandle(IDC_PUSH)), &button);
}

TEST_F(ShadeButtonTest, EveryStateHasItsBackgroundAndABlackFrame)
{
    // The rows fix which state wins: disabled comes before everything, then focus, then selected,
    // then hover. A selected button with hover set thus keeps the face colour, and with the focus
    // it takes the info colour.
    struct Case {
        const char* name;
        UINT state;
        BYTE hover;
        COLORREF background;
    } cases[] = {
        {"normal", 0, 0, ::GetSysColor(COLOR_BTNFACE)},
        {"hovered", 0, 1, ::GetSysColor(COLOR_WINDOW)},
        {"focused", ODS_FOCUS, 0, ::GetSysColor(COLOR_INFOBK)},
        {"hovered and focused", ODS_FOCUS, 1, ::GetSysColor(COLOR_INFOBK)},
        {"selected", ODS_SELECTED, 1, ::GetSysColor(COLOR_BTNFACE)},
        {"selected and focused", ODS_SELECTED | ODS_FOCUS, 0, ::GetSysColor(COLOR_INFOBK)},
        {"disabled", ODS_DISABLED | ODS_FOCUS, 1, ::GetSysColor(COLOR_BTNFACE)},
        {"default", ODS_DEFAULT, 0, ::GetSysColor(COLOR_BTNFACE)},
    };
    for (const Case& c : cases) {
        Canvas canvas(60, 24);
        canvas.Fill(kSentinel);
        button.m_bHover = c.hover;
        Draw(canvas, c.state);
        // The point (3, 3) lies inside the frame and away from the centred caption, so it shows
        // the plain background.
        EXPECT_EQ(canvas.At(3, 3), c.background) << c.name;
        EXPECT_EQ(canvas.At(0, 0), RGB(0, 0, 0)) << c.name;
        EXPECT_EQ(canvas.At(59, 23), RGB(0, 0, 0)) << c.name;
        // No sentinel pixel left means that the whole rectangle was painted, not just the sampled
        // points.
        EXPECT_EQ(canvas.Count(kSentinel), 0) << c.name;
        // The caption "确定" is drawn in the middle.
        COLORREF text = (c.state & ODS_DISABLED) ? ::GetSysColor(COLOR_GRAYTEXT) : button.m_clrText;
        // Only pixels of the exact text colour are counted. Smoothed glyph edges blend into the
        // background, so the bound is kept low.
        EXPECT_GT(canvas.Count(text), 3) << c.name;
    }
    button.m_bHover = 0;
}

TEST_F(ShadeButtonTest, WithTheFrameFlagTheEdgesAreDrawn)
{
    button.m_bFrame = TRUE;
    Canvas raised(60, 24);
    Draw(raised, 0);
    EXPECT_NE(raised.At(0, 0), RGB(0, 0, 0));
    Canvas sunken(60, 24);
    Draw(sunken, ODS_SELECTED);
    // Comparing the two canvases shows that the edge flips without tying the test to particular
    // theme colours.
    EXPECT_NE(sunken.At(0, 0), raised.At(0, 0)) << "a pressed button is sunken";
}

TEST_F(ShadeButtonTest, WhilePressedThePushedLookFollowsTheCursorWithoutPainting)
{
    // The press flag and the capture are set by hand, which puts the button into the pressed state
    // without any mouse message.
    button.m_bPressing = 1;
    button.SetCapture();
    ASSERT_EQ(::GetCapture(), button.m_hWnd);

    MoveCursorTo(true);
    Canvas canvas(60, 24);
    canvas.Fill(kSentinel);
    Draw(canvas, 0);
    // Painting while pressed first brings the pushed state in line with the cursor. When that
    // state has to change, DrawItem returns before it draws anything, which the untouched sentinel
    // shows.
    EXPECT_TRUE(button.SendMessage(BM_GETSTATE) & BST_PUSHED);
    EXPECT_EQ(canvas.At(3, 3), kSentinel) << "the state change repaints; this paint stops";

    MoveCursorTo(false);
    // The canvas can be used again without a new fill, because the first call left it unpainted.
    Draw(canvas, 0);
    EXPECT_FALSE(button.SendMessage(BM_GETSTATE) & BST_PUSHED);
    EXPECT_EQ(canvas.At(3, 3), kSentinel);
}

TEST_F(ShadeButtonTest, DraggingOffAndBackTogglesThePushedLookAndReleasingOutsideSendsNothing)
{
    // Shows the dialog without activating it, so the button is visible while the focus stays where
    // it was.
    dlg.ShowWindow(SW_SHOWNA);
    MoveCursorTo(true);
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(true));
    EXPECT_TRUE(button.m_bPressing);
    EXPECT_EQ(::GetCapture(), button.m_hWnd);
    EXPECT_TRUE(button.SendMessage(BM_GETSTATE) & BST_PUSHED);

    // From here the cursor goes off, back on and off again with the button held down. The pushed
    // look has to follow each time, and the release outside must end the press without sending a
    // command.
    MoveCursorTo(false);
    button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(false));
    EXPECT_FALSE(button.SendMessage(BM_GETSTATE) & BST_PUSHED);
    MoveCursorTo(true);
    button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(true));
    EXPECT_TRUE(button.SendMessage(BM_GETSTATE) & BST_PUSHED);
    MoveCursorTo(false);
    button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(false));
    button.SendMessage(WM_LBUTTONUP, 0, ClientPoint(false));
    EXPECT_FALSE(button.m_bPressing);
    EXPECT_EQ(dlg.commands[IDC_PUSH], 0);

    // A press and release on the button clicks once.
    MoveCursorTo(true);
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(true));
    button.SendMessage(WM_LBUTTONUP, 0, ClientPoint(true));
    // The count was 0 before this press, so 1 means that the pair of messages sent exactly one
    // command.
    EXPECT_EQ(dlg.commands[IDC_PUSH], 1);
}

TEST_F(ShadeButtonTest, ASyntheticPressAtTheOriginClicks)
{
    // Zero for both parameters means client point (0, 0) with no mouse key reported. The command
    // arrives from this one message, with no button-up after it.
    button.SendMessage(WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(dlg.commands[IDC_PUSH], 1);
    ::ReleaseCapture();
    // Clears the press flag by hand after giving up the capture, so that teardown does not start
    // in the middle of a press.
    button.m_bPressing = 0;
}

TEST_F(ShadeButtonTest, MouseMoveStartsHoverAndMouseLeaveEndsIt)
{
    dlg.ShowWindow(SW_SHOWNA);
    MoveCursorTo(true);
    button.SendMessage(WM_MOUSEMOVE, 0, ClientPoint(true));
    EXPECT_EQ(button.m_bHover, 1);
    // Sent by hand, so the test does not depend on Windows noticing that the cursor has left.
    button.SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(button.m_bHover, 0);
    // A press cancels the hover's tracking.
    button.SendMessage(WM_MOUSEMOVE, 0, ClientPoint(true));
    EXPECT_EQ(button.m_bHover, 1);
    button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(true));
    EXPECT_EQ(button.m_bHover, 0);
    EXPECT_EQ(button.m_bPressing, 1);
    // Losing the focus while holding the capture lets go of the press.
    ::SendMessageA(button.m_hWnd, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(button.m_bPressing, 0);
    // Losing the focus has to clear both the flag and the capture. With the capture left in place,
    // mouse input would keep going to this button.
    EXPECT_NE(::GetCapture(), button.m_hWnd);
}

// ---- CKivButton -----------------------------------------------------------------

class KivButtonTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dlg.Create(IDD_BUTTONS, static_cast<HWND>(nullptr))); }
    void TearDown() override { dlg.DestroyWindow(); }
    // Creates a visible 50 by 20 child of the dialog with the id 600. The control object belongs
    // to the caller and has to outlive its window.
    bool Make(CKivButton& b, const char* caption, DWORD style = BS_DEFPUSHBUTTON)
    {
        RECT rc = {10, 40, 60, 60};
        return b.Create(caption, WS_CHILD | WS_VISIBLE | style, rc, &dlg, 600) != FALSE;
    }
    CCountingDialog dlg{IDD_BUTTONS};
};

TEST_F(KivButtonTest, IsOwnerDrawnHoweverItIsMade)
{
    // Whatever type is asked for at creation, even a radio button, the result must be owner-drawn.
    // Subclassing an existing window, tried below, is the second way in and must end the same.
    for (DWORD style : {static_cast<DWORD>(BS_PUSHBUTTON), static_cast<DWORD>(BS_DEFPUSHBUTTON),
                        static_cast<DWORD>(BS_AUTORADIOBUTTON), static_cast<DWORD>(BS_OWNERDRAW)}) {
        CKivButton b;
        ASSERT_TRUE(Make(b, "按钮", style));
        EXPECT_EQ(b.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW)) << style;
        // Ends the window here, so the dialog does not hold several children with the id 600 at
        // once.
        b.DestroyWindow();
    }
    CKivButton bound;
    ASSERT_TRUE(bound.SubclassWindow(dlg.GetDlgItemHandle(IDC_PUSH)));
    EXPECT_EQ(bound.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
}

TEST_F(KivButtonTest, BitmapsFromResourcesSizeAndAMissingOneHidesTheButton)
{
    CKivButton b;
    ASSERT_TRUE(Make(b, ""));
    b.SetBitmapsById(IDB_TIP_CLOSE);
    EXPECT_NE(b.m_hBitmap, nullptr);
    EXPECT_TRUE(b.m_bOwnsImages);
    EXPECT_EQ(b.m_nImageWidth, 10);
    EXPECT_EQ(b.m_nImageHeight, 10);
    EXPECT_TRUE(b.GetStyle() & WS_VISIBLE);
    SIZE sz = {};
    b.SizeToContent(&sz, FALSE);
    // The image is 10 pixels wide and the margin adds 10, which makes 20.
    EXPECT_EQ(sz.cx, 10 + 10) << "an empty caption adds only the margin";
    RECT rc;
    // After the call with FALSE the window itself has the reported size, not just the SIZE
    // structure.
    b.GetWindowRect(&rc);
    EXPECT_EQ(rc.right - rc.left, sz.cx);
    EXPECT_EQ(rc.bottom - rc.top, sz.cy);

    b.SetWindowText("关闭");
    SIZE szText = {};
    HDC hDC = ::GetDC(b.m_hWnd);
    // The expected width is measured with the regular font of the colour scheme, as a new DC would
    // measure with its default font. The 4 is a count of bytes: two characters of two bytes each.
    HGDIOBJ hOld = ::SelectObject(hDC, g_GlobalDrawData.m_fontRegular.m_hObject);
    ::GetTextExtentPoint32A(hDC, "关闭", 4, &szText);
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(b.m_hWnd, hDC);
    b.SizeToContent(&sz, TRUE);
    // The caption adds its own width and another 10 pixels, so image, text and 20 replace the 10 +
    // 10 from above. The height is that of the taller of text and image, plus 10.
    EXPECT_EQ(sz.cx, 10 + szText.cx + 20);
    EXPECT_EQ(sz.cy, (szText.cy > 10 ? szText.cy : 10) + 10);

    // An id without a bitmap drops the earlier image, resets size and index, and hides the button.
    // The image loaded before must not stay on screen.
    b.SetBitmapsById(29999);
    EXPECT_EQ(b.m_hBitmap, nullptr);
    EXPECT_EQ(b.m_nImageWidth, 0);
    EXPECT_EQ(b.m_nImageIndex, -1);
    EXPECT_FALSE(b.GetStyle() & WS_VISIBLE);
}

TEST_F(KivButtonTest, TooltipTextIsSetReplacedAndDeactivated)
{
    CKivButton b;
    ASSERT_TRUE(Make(b, ""));
    EXPECT_EQ(b.m_tooltip.m_hWnd, nullptr) << "made on first use";
    b.SetTooltipText("打开总是显示锁定");
    ASSERT_NE(b.m_tooltip.m_hWnd, nullptr);
    EXPECT_STREQ(b.GetTooltipText().GetString(), "打开总是显示锁定");
    b.SetTooltipText("取消总是显示锁定");
    EXPECT_STREQ(b.GetTooltipText().GetString(), "取消总是显示锁定");
    // The second text replaced the first on the same tool. Registering another tool would make
    // this 2.
    EXPECT_EQ(b.m_tooltip.GetToolCount(), 1);
    b.SetTooltipText(nullptr);
    // A null text leaves the stored text as it was, so it can still be read back.
    EXPECT_STREQ(b.GetTooltipText().GetString(), "取消总是显示锁定");
}

TEST_F(KivButtonTest, BorderStylesDrawTheirEdges)
{
    const CGlobalDrawData& s = g_GlobalDrawData;
    // The corner pixel tells the border. The 3D style changes from highlight to dark shadow when
    // pressed, the flat style shows an edge only under the mouse, and the style without border
    // ignores both mouse and press.
    struct Case {
        int style;
        BOOL mouseOver;
        UINT state;
        COLORREF corner;
    } cases[] = {
        {CKivButton::BORDER_3D, FALSE, 0, s.m_clrBtnHilite},
        {CKivButton::BORDER_3D, FALSE, ODS_SELECTED, s.m_clr3DDkShadow},
        {CKivButton::BORDER_FLAT, FALSE, 0, s.m_clrBtnFace},
        {CKivButton::BORDER_FLAT, TRUE, 0, s.m_clrBtnHilite},
        {CKivButton::BORDER_HOVER_3D, FALSE, 0, s.m_clrBtnHilite},
        {CKivButton::BORDER_NONE, TRUE, ODS_SELECTED, s.m_clrBtnFace},
    };
    for (const Case& c : cases) {
        CKivButton b;
        ASSERT_TRUE(Make(b, ""));
        b.m_nBorderStyle = c.style;
        // Set directly, so the case does not depend on where the real cursor is.
        b.m_bMouseOver = c.mouseOver;
        Canvas canvas(20, 20);
        canvas.Fill(kSentinel);
        DRAWITEMSTRUCT dis = {};
        dis.CtlType = ODT_BUTTON;
        dis.itemState = c.state;
        dis.hwndItem = b.m_hWnd;
        dis.hDC = canvas.Dc();
        dis.rcItem = canvas.Rect();
        b.DrawItem(&dis);
        EXPECT_EQ(canvas.At(0, 0), c.corner) << c.style << " " << c.mouseOver << " " << c.state;
        // There is no caption and no image, so the centre must show the plain face colour. It also
        // proves that the sentinel was painted over.
        EXPECT_EQ(canvas.At(10, 10), s.m_clrBtnFace) << c.style;
        b.DestroyWindow();
    }
}

}  // namespace
