// The parameter panel with a formula of four parameters: every marker
// becomes a field bound to its parameter, typing reaches the panel's parent
// as "Compile Update Data", Tab and Enter go round the shown fields, the
// empty panel, line mode, scrolling, and the screenshot of the text mode.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "ControlsTestSupport.h"
#include "InputTestSupport.h"
#include "formula/Expression.h"
#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "shell/win/EditEidolon.h"
#include "shell/win/GlobalDrawData.h"
#include "shell/win/KivNumRangeEdit.h"
#include "shell/win/KivParamSpinEdit.h"
#include "tests/harness/Screenshot.h"

namespace {

using ctltest::CRecordingWnd;
using ctltest::HostWindowTest;
using inputtest::PressKey;
using inputtest::TextOf;
using inputtest::TypeChars;

// Marker numbers start at 1 while the panel's fields and the parameter map count from 0, so
// Param#1 belongs to field 0. The text holds a CR LF on purpose, because the first test checks
// that the panel removes it.
const char kWizardText[] =
    "短线周期Param#1日，长线周期Param#2日，\r\n信号周期Param#3日；当收盘价上穿Param#4日均线时买入，"
    "下破时卖出。";

// Returns a bare heap pointer. SetUp hands it straight to the formula and keeps no copy, so the
// tests get it back through Param().
CNumericValue* Number(double value, double min, double max)
{
    auto* p = new CNumericValue;
    p->SetValue(value);
    p->SetMin(min);
    p->SetMax(max);
    return p;
}

// Builds the window chain host, dialog, panel, with the dialog recording what the panel sends to
// its parent. The formula is declared last and so destroyed first, before the panel object whose
// fields were bound to its parameters. TearDown therefore destroys the panel's window while the
// formula is still alive.
class ParamPanelTest : public HostWindowTest {
protected:
    void SetUp() override
    {
        // The base has to run first, since the dialog is created as a child of its host window.
        HostWindowTest::SetUp();
        nUpdate = GetHostMessageId(HostMessage::CompileUpdateData);
        ASSERT_TRUE(dialog.CreateChild(host.Handle(), {0, 0, 620, 380}));
        // Watching starts before any text is set, so messages sent while the fields are being
        // bound would be counted too.
        dialog.Watch(nUpdate);
        ASSERT_TRUE(panel.CreateEx(WS_EX_CLIENTEDGE, nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP,
                                   {10, 10, 590, 190}, &dialog, 1001));
        panel.SetFont(&g_GlobalDrawData.m_fontRegular);
        panel.MoveWindow(RECT{10, 10, 590, 190});
        // The order of these calls fixes the indexes: SHORT is 0, LONG 1, MID 2 and N 3. Markers,
        // fields and expected values below all rely on it.
        ASSERT_TRUE(formula.AddParameter("SHORT", Number(12, 2, 200)));
        ASSERT_TRUE(formula.AddParameter("LONG", Number(26, 2, 250)));
        ASSERT_TRUE(formula.AddParameter("MID", Number(9, 2, 100)));
        ASSERT_TRUE(formula.AddParameter("N", Number(5, 1, 60)));
        formula.SetParamWizardText(kWizardText);
    }
    void TearDown() override
    {
        panel.DestroyWindow();
        HostWindowTest::TearDown();
    }
    // The unchecked cast holds because SetUp adds only CNumericValue objects to the formula.
    CNumericValue* Param(int i) const
    {
        return static_cast<CNumericValue*>(formula.GetParamMap()->GetOrderAt(i));
    }
    // The edit window inside field i. Focus and typed characters go to this window, not to the
    // field that contains it.
    HWND Inner(int i) const { return panel.GetEdit(i)->GetEdit()->m_hWnd; }
    // The field's rectangle in the panel's client coordinates, the same system the flow items use.
    // Mapping both corners at once turns the screen rectangle into a client one.
    RECT FieldRect(int i) const
    {
        RECT rc;
        ::GetWindowRect(panel.GetEdit(i)->m_hWnd, &rc);
        ::MapWindowPoints(nullptr, panel.m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }
    // Returns -1 when the focus is outside the fields, and also when the panel has no fields.
    int FocusedField() const
    {
        for (int i = 0; i < panel.GetEditCount(); ++i)
            if (::GetFocus() == Inner(i))
                return i;
        return -1;
    }

    UINT nUpdate = 0;
    CRecordingWnd dialog;
    CEditEidolon panel;
    CExpression formula;
};

TEST_F(ParamPanelTest, EveryMarkerBecomesAFieldBoundToItsParameter)
{
    panel.SetParamText(formula.GetParamWizardText(), formula.GetParamMap(), TRUE);
    EXPECT_FALSE(panel.HasNoParameters());
    EXPECT_EQ(panel.GetText().Find('\n'), -1);  // line breaks are removed
    ASSERT_EQ(panel.GetEditCount(), 4);
    for (int i = 0; i < 4; ++i) {
        CKivParamSpinEdit* pEdit = panel.GetEdit(i);
        EXPECT_TRUE(pEdit->IsWindowVisible()) << i;
        EXPECT_EQ(pEdit->GetParameter(), Param(i)) << i;
        EXPECT_EQ(pEdit->GetDlgCtrlID(), i);
    }
    EXPECT_STREQ(TextOf(Inner(0)), "12");
    EXPECT_STREQ(TextOf(Inner(3)), "5");
    EXPECT_EQ(FocusedField(), 0);

    // Each field sits where its item's first text ends.
    for (const paramctl::FlowItem& item : panel.GetItems()) {
        // Text that no field follows has a negative index and no window to measure.
        if (item.nEdit < 0)
            continue;
        const RECT rc = FieldRect(item.nEdit);
        EXPECT_EQ(rc.left, item.nEditX) << item.nEdit;
        EXPECT_EQ(rc.top, item.nEditY) << item.nEdit;
        EXPECT_EQ(rc.right - rc.left, panel.GetEditWidth());
    }
    // The first two fields share the first row, left to right.
    EXPECT_EQ(FieldRect(0).top, FieldRect(1).top);
    EXPECT_LT(FieldRect(0).right, FieldRect(1).left);

    ::SendMessageA(Inner(1), EM_SETSEL, 0, -1);
    TypeChars(Inner(1), "30");
    EXPECT_EQ(Param(1)->GetValue(nullptr), 30.0);
    // One message per typed character, for "3" and then "30". A total of exactly two also shows
    // that binding the four parameters sent none. The assertion must stop the test here, because
    // the next lines index the first record.
    ASSERT_EQ(dialog.Of(nUpdate).size(), 2u);  // forwarded by the panel
    EXPECT_EQ(dialog.Of(nUpdate)[0].wParam, 0u);
    EXPECT_EQ(dialog.Of(nUpdate)[0].lParam, 0);
}

TEST_F(ParamPanelTest, TabAndEnterGoRoundTheShownFields)
{
    panel.SetParamText(formula.GetParamWizardText(), formula.GetParamMap(), TRUE);
    ASSERT_EQ(FocusedField(), 0);
    // Both keys move forward in the same way. Starting at field 0, the fourth press passes the
    // last field and comes back to 0.
    const UINT keys[] = {VK_TAB, VK_RETURN, VK_TAB, VK_RETURN, VK_TAB};
    const int expected[] = {1, 2, 3, 0, 1};
    for (int i = 0; i < 5; ++i) {
        // The focus is read anew for each press, since the previous one moved it to another field.
        PressKey(::GetFocus(), keys[i], host.Handle());
        EXPECT_EQ(FocusedField(), expected[i]) << i;
    }

    // Fields that no marker shows are passed over.
    panel.SetParamText("甲Param#1乙Param#3丙", formula.GetParamMap(), TRUE);
    // Markers 1 and 3 show fields 0 and 2. Fields 1 and 3 still exist but stay hidden, so Tab goes
    // from 0 to 2 and then round to 0.
    EXPECT_FALSE(panel.GetEdit(1)->IsWindowVisible());
    EXPECT_FALSE(panel.GetEdit(3)->IsWindowVisible());
    ASSERT_EQ(FocusedField(), 0);
    PressKey(::GetFocus(), VK_TAB, host.Handle());
    EXPECT_EQ(FocusedField(), 2);
    PressKey(::GetFocus(), VK_TAB, host.Handle());
    EXPECT_EQ(FocusedField(), 0);
}

TEST_F(ParamPanelTest, NoTextOrNoParametersShowTheEmptyPanel)
{
    // Filling the panel first makes the next check meaningful: the empty text has to remove four
    // existing fields.
    panel.SetParamText(kWizardText, formula.GetParamMap(), FALSE);
    ASSERT_EQ(panel.GetEditCount(), 4);
    panel.SetParamText("", formula.GetParamMap(), FALSE);
    EXPECT_TRUE(panel.HasNoParameters());
    EXPECT_EQ(panel.GetEditCount(), 0);
    EXPECT_TRUE(panel.GetItems().empty());
    // "无参数配置！" in the middle of the panel, nothing near its edges.
    ::RedrawWindow(panel.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(panel.m_hWnd, image));
    const COLORREF back = g_GlobalDrawData.Group(2).m_clrBack;
    // Counts the pixels that differ from the background in a half-open box, x1 and y1 excluded.
    auto inked = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += image.At(x, y) != back;
        return n;
    };
    const int cx = image.width / 2, cy = image.height / 2;
    EXPECT_GT(inked(cx - 50, cx + 50, cy - 10, cy + 10), 30);
    // The strip starts 10 pixels in, which keeps it clear of the panel's border.
    EXPECT_EQ(inked(10, 100, 10, 30), 0);

    panel.SetParamText(kWizardText, nullptr, FALSE);
    EXPECT_TRUE(panel.HasNoParameters());
    EXPECT_EQ(panel.GetEditCount(), 0);

    // Text without markers: running text, the fields exist but none shows.
    panel.SetParamText("本指标没有可调的参数说明", formula.GetParamMap(), FALSE);
    // The empty state depends on the text and the map being given, not on markers being found.
    EXPECT_FALSE(panel.HasNoParameters());
    ASSERT_EQ(panel.GetEditCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(panel.GetEdit(i)->IsWindowVisible());
    ASSERT_EQ(panel.GetItems().size(), 1u);

    panel.SetParamLines(nullptr, formula.GetParamMap(), FALSE);
    EXPECT_TRUE(panel.HasNoParameters());
    EXPECT_EQ(panel.GetEditCount(), 0);
}

TEST_F(ParamPanelTest, LineModePutsOneLinePerRowWithItsField)
{
    CStringArray lines;
    lines.Append(formula.GetParamTexts());
    ASSERT_EQ(lines.GetSize(), 5);  // a heading and one line per parameter
    panel.SetParamLines(&lines, formula.GetParamMap(), FALSE);
    EXPECT_TRUE(panel.IsLineMode());
    EXPECT_TRUE(panel.GetText().IsEmpty());
    EXPECT_EQ(panel.GetRowCount(), 5);
    ASSERT_EQ(panel.GetEditCount(), 4);
    const auto& items = panel.GetItems();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].nEdit, -1);
    for (int i = 0; i < 4; ++i) {
        // Item 0 is the heading, so parameter i is found at item i + 1.
        const paramctl::FlowItem& item = items[static_cast<size_t>(i + 1)];
        EXPECT_EQ(item.nEdit, i);
        EXPECT_TRUE(panel.GetEdit(i)->IsWindowVisible());
        EXPECT_EQ(FieldRect(i).top, item.nEditY);
        // "SHORT:" is the longest prefix: every prefix is 11 characters.
        EXPECT_EQ(item.first.GetLength(), 11) << i;
        if (i > 0)
            EXPECT_GT(FieldRect(i).top, FieldRect(i - 1).top);
    }
}

TEST_F(ParamPanelTest, ScrollingLaysOutAgainAndFocusesTheFirstField)
{
    // Only 60 pixels high, so that the five rows do not fit and the panel needs its scroll bar.
    panel.MoveWindow(RECT{10, 10, 590, 70});
    CStringArray lines;
    lines.Append(formula.GetParamTexts());
    panel.SetParamLines(&lines, formula.GetParamMap(), FALSE);
    const int lh = panel.GetLineHeight();
    // A line height of zero would let the scroll checks below pass without any movement.
    ASSERT_GT(lh, 0);
    ASSERT_TRUE(panel.GetStyle() & WS_VSCROLL);
    // The first parameter's row at scroll position 0, kept as the reference for the later layouts.
    const int top = panel.GetItems()[1].rcFirst.top;
    ::SetFocus(Inner(2));

    panel.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(panel.GetScrollPosition(), lh);
    EXPECT_EQ(panel.GetScrollPos(SB_VERT), lh);
    EXPECT_EQ(panel.GetItems()[1].rcFirst.top, top - lh);
    // The focus was put on field 2 before scrolling, so finding it on field 0 shows that the
    // scroll moved it.
    EXPECT_EQ(FocusedField(), 0);

    panel.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
    RECT rc;
    panel.GetClientRect(&rc);
    // A page is the client height, added to the current position and capped at the content height.
    // With a line height of 20 and a client height of 54, the target is 74 unless the content is
    // shorter.
    EXPECT_EQ(panel.GetScrollPosition(), std::min(panel.GetContentHeight(), lh + static_cast<int>(rc.bottom)));
    // The high word carries the target position. Going back to exactly one line lets the next line
    // up land on 0.
    panel.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, lh), 0);
    EXPECT_EQ(panel.GetScrollPosition(), lh);
    panel.SendMessage(WM_VSCROLL, SB_LINEUP, 0);
    EXPECT_EQ(panel.GetScrollPosition(), 0);
    EXPECT_EQ(panel.GetItems()[1].rcFirst.top, top);
    panel.SendMessage(WM_VSCROLL, SB_LINEUP, 0);  // already at the top
    EXPECT_EQ(panel.GetScrollPosition(), 0);

    // Made tall enough again, the bar goes and the layout is back at the top.
    panel.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    // The panel was scrolled one line just before, so position 0 here can only come from the
    // resize.
    panel.MoveWindow(RECT{10, 10, 590, 300});
    EXPECT_EQ(panel.GetScrollPosition(), 0);
    EXPECT_EQ(panel.GetItems()[1].rcFirst.top, top);
}

TEST_F(ParamPanelTest, ScreenshotOfTheTextMode)
{
    panel.SetParamText(formula.GetParamWizardText(), formula.GetParamMap(), TRUE);
    ::RedrawWindow(host.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(host.Handle(), image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("param_panel.png")));
    // The panel's background is the scheme's editor colour.
    const COLORREF back = g_GlobalDrawData.Group(2).m_clrBack;
    // A loose lower bound, so the check does not depend on how the font is drawn.
    EXPECT_GT(image.Count(back), 1000u);
}

}  // namespace
