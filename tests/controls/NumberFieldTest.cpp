// The number fields: a bound field shows its parameter, writes every typed
// change back (clamped to the range) and tells its parent with "Compile
// Update Data"; characters that make no number are refused; the spin wraps
// at the ends and never shows a negative zero; Page Up and Page Down step
// by ten, the arrows and the spin buttons by one; the children's layout.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cmath>

#include "ControlsTestSupport.h"
#include "InputTestSupport.h"
#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "shell/win/KivNumRangeEdit.h"
#include "shell/win/KivParamSpinEdit.h"
#include "shell/win/KivSpin.h"

namespace {

using ctltest::CRecordingWnd;
using ctltest::HostWindowTest;
using inputtest::PressKey;
using inputtest::TextOf;
using inputtest::TypeChars;

class NumberFieldTest : public HostWindowTest {
protected:
    void SetUp() override
    {
        HostWindowTest::SetUp();
        nUpdate = GetHostMessageId(HostMessage::CompileUpdateData);
        ASSERT_NE(nUpdate, 0u);
        ASSERT_TRUE(panel.CreateChild(host.Handle(), {10, 10, 400, 200}));
        panel.Watch(nUpdate);
        ASSERT_TRUE(field.Create(&panel, {20, 20, 120, 42}, 7));
        field.ShowWindow(SW_SHOW);
        hEdit = field.GetEdit()->m_hWnd;
        ASSERT_NE(hEdit, nullptr);
    }
    void Bind(double value, double min, double max)
    {
        number.SetValue(value);
        number.SetMin(min);
        number.SetMax(max);
        field.BindParameter(&number);
    }
    void SelectAll() { ::SendMessageA(hEdit, EM_SETSEL, 0, -1); }
    size_t Updates() const { return panel.Of(nUpdate).size(); }
    double Value() { return number.GetValue(nullptr); }

    UINT nUpdate = 0;
    CRecordingWnd panel;
    CKivParamSpinEdit field;
    CNumericValue number;
    HWND hEdit = nullptr;
};

TEST_F(NumberFieldTest, ANewFieldShowsZeroInRedWithTheDefaultRange)
{
    EXPECT_STREQ(TextOf(hEdit), "0");
    EXPECT_EQ(field.GetEdit()->GetMinimum(), 0.0);
    EXPECT_EQ(field.GetEdit()->GetMaximum(), 100.0);
    EXPECT_TRUE(field.GetEdit()->GetWrap());
    EXPECT_EQ(field.GetEdit()->GetDecimals(), 3);
    EXPECT_EQ(field.GetSpin()->GetStep(), 1.0);
    EXPECT_EQ(field.GetTextColor(), RGB(255, 0, 0));
    EXPECT_TRUE(field.GetStyle() & WS_TABSTOP);
    EXPECT_EQ(Updates(), 0u);
}

TEST_F(NumberFieldTest, TypingWritesTheParameterAndTellsTheParentOncePerChange)
{
    Bind(12, 1, 100);
    EXPECT_EQ(field.GetParameter(), &number);
    EXPECT_STREQ(TextOf(hEdit), "12");
    EXPECT_EQ(Updates(), 0u);  // showing a parameter changes nothing

    SelectAll();
    TypeChars(hEdit, "35");
    EXPECT_STREQ(TextOf(hEdit), "35");
    EXPECT_EQ(Value(), 35.0);
    EXPECT_EQ(Updates(), 2u);
    for (const ctltest::Received& r : panel.Of(nUpdate)) {
        EXPECT_EQ(r.wParam, 0u);
        EXPECT_EQ(r.lParam, 0);
    }

    TypeChars(hEdit, "a");   // dropped
    TypeChars(hEdit, ".");   // 35.
    TypeChars(hEdit, ".");   // a second stop is taken back
    TypeChars(hEdit, "-");   // a sign after the first character is taken back
    EXPECT_STREQ(TextOf(hEdit), "35.");
    EXPECT_EQ(Updates(), 3u);
    TypeChars(hEdit, "5");
    EXPECT_EQ(Value(), 35.5);

    // Beyond the range: the parameter takes the bound while the text stays
    // as typed, until the field loses the focus.
    SelectAll();
    TypeChars(hEdit, "500");
    EXPECT_STREQ(TextOf(hEdit), "500");
    EXPECT_EQ(Value(), 100.0);
    ::SetFocus(hEdit);
    ::SetFocus(host.Handle());
    EXPECT_STREQ(TextOf(hEdit), "100");
    EXPECT_EQ(Value(), 100.0);

    // Backspace is taken too.
    ::SendMessageA(hEdit, EM_SETSEL, 3, 3);
    TypeChars(hEdit, "\b");
    EXPECT_STREQ(TextOf(hEdit), "10");
    EXPECT_EQ(Value(), 10.0);
}

TEST_F(NumberFieldTest, OnlyANumberValueIsBound)
{
    Bind(12, 1, 100);
    CNumericValue notANumber;
    notANumber.SetFlags(0);
    field.BindParameter(&notANumber);
    EXPECT_EQ(field.GetParameter(), nullptr);
    EXPECT_STREQ(TextOf(hEdit), "12");  // the field keeps its text and range
    EXPECT_EQ(field.GetEdit()->GetMaximum(), 100.0);
    SelectAll();
    TypeChars(hEdit, "7");
    EXPECT_EQ(Value(), 12.0);  // no longer written
    EXPECT_EQ(Updates(), 1u);  // the parent still hears of the change
}

TEST_F(NumberFieldTest, TheSpinWrapsAtTheEndsAndStepsToAPlainZero)
{
    Bind(10, 0, 10);
    field.GetSpin()->Step(1);
    EXPECT_STREQ(TextOf(hEdit), "0");
    EXPECT_EQ(Value(), 0.0);
    field.GetSpin()->Step(-1);
    EXPECT_STREQ(TextOf(hEdit), "10");

    Bind(-1, -5, 5);
    field.GetSpin()->Step(1);
    EXPECT_STREQ(TextOf(hEdit), "0");
    EXPECT_EQ(Value(), 0.0);
    EXPECT_FALSE(std::signbit(Value()));

    Bind(2.5, 0, 10);
    EXPECT_STREQ(TextOf(hEdit), "2.5");
    field.SetStep(0.25);
    field.GetSpin()->Step(-1);
    EXPECT_STREQ(TextOf(hEdit), "2.25");
}

TEST_F(NumberFieldTest, PageKeysStepByTenAndArrowsAndSpinButtonsByOne)
{
    Bind(50, 0, 100);
    ::SetFocus(hEdit);
    PressKey(hEdit, VK_PRIOR, host.Handle());
    EXPECT_STREQ(TextOf(hEdit), "60");
    PressKey(hEdit, VK_NEXT, host.Handle());
    PressKey(hEdit, VK_NEXT, host.Handle());
    EXPECT_STREQ(TextOf(hEdit), "40");
    EXPECT_EQ(Value(), 40.0);
    // Sent to the container itself.
    field.SendMessage(WM_KEYDOWN, VK_PRIOR, 1);
    EXPECT_STREQ(TextOf(hEdit), "50");

    PressKey(hEdit, VK_UP, host.Handle());
    EXPECT_STREQ(TextOf(hEdit), "51");
    PressKey(hEdit, VK_DOWN, host.Handle());
    PressKey(hEdit, VK_DOWN, host.Handle());
    EXPECT_STREQ(TextOf(hEdit), "49");

    // A click on the spin's upper button.
    RECT rc;
    ::GetClientRect(field.GetSpin()->m_hWnd, &rc);
    const LPARAM upper = MAKELPARAM(rc.right / 2, rc.bottom / 4);
    field.GetSpin()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, upper);
    field.GetSpin()->SendMessage(WM_LBUTTONUP, 0, upper);
    EXPECT_STREQ(TextOf(hEdit), "50");
}

TEST_F(NumberFieldTest, TheSpinKeepsItsRoomDownToItsThreshold)
{
    auto width = [](HWND h) {
        RECT rc;
        ::GetWindowRect(h, &rc);
        return static_cast<int>(rc.right - rc.left);
    };
    field.MoveWindow(0, 0, 100, 22);
    EXPECT_EQ(width(field.GetSpin()->m_hWnd), 15);
    EXPECT_EQ(width(hEdit), 85);
    field.MoveWindow(0, 0, 40, 22);  // moving keeps the spin from a width of 20
    EXPECT_EQ(width(field.GetSpin()->m_hWnd), 15);
    ::SetWindowPos(field.m_hWnd, nullptr, 0, 0, 50, 22, SWP_NOZORDER | SWP_NOMOVE);  // sizing from 60
    EXPECT_EQ(width(field.GetSpin()->m_hWnd), 0);
    EXPECT_EQ(width(hEdit), 50);
    field.MoveTo(30, 40);
    RECT rc;
    ::GetWindowRect(field.m_hWnd, &rc);
    ::MapWindowPoints(nullptr, panel.m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, 30);
    EXPECT_EQ(rc.top, 40);
    EXPECT_EQ(rc.right - rc.left, 50);
    EXPECT_TRUE(field.IsWindowVisible());
}

}  // namespace
