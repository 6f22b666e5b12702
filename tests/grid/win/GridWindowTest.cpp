// The grid window as the formula editor's parameter table: its window class
// and header row, editing started by a typed character, Enter or a double
// click (full-width digits and a Chinese name, in both forms a double-byte
// character may arrive in, becoming parameters), Escape, the parent's
// end-edit notice, keys and scrolling that keep the focus cell in view, and
// the title tip over a cut cell.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/grid/GridCtrl.h"
#include "framework/grid/core/ParamTable.h"
#include "tests/controls/ControlsTestSupport.h"
#include "tests/controls/InputTestSupport.h"
#include "tests/harness/Screenshot.h"

namespace {

using ctltest::HostWindowTest;
using inputtest::PressKey;
using inputtest::PumpPreTranslated;
using inputtest::TextOf;

// The editor's parent: records the grid's end-edit notices.
class CGridParent : public CWnd {
public:
    struct Notice {
        int row;
        int col;
        int id;
    };
    std::vector<Notice> notices;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NOTIFY && lParam) {
            const auto* p = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
            if (p->hdr.code == static_cast<UINT>(GVN_ENDLABELEDIT)) {
                notices.push_back({p->iRow, p->iColumn, static_cast<int>(p->hdr.idFrom)});
                return 0;
            }
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class GridWindowTest : public HostWindowTest {
protected:
    void SetUp() override
    {
        HostWindowTest::SetUp();
        ::SetForegroundWindow(host.Handle());
        ::MoveWindow(host.Handle(), 0, 0, 640, 400, TRUE);
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, 0, 0, 620, 360, host.Handle(),
                                    reinterpret_cast<HMENU>(300)));
        ASSERT_TRUE(grid.Create(RECT{10, 10, 410, 170}, &parent, 1025));
        ASSERT_TRUE(grid.InitParamTable(100));
        grid.ExpandColumnsToFit();
        grid.SetFocus();
    }
    void TearDown() override
    {
        grid.DestroyWindow();
        parent.DestroyWindow();
        HostWindowTest::TearDown();
    }
    void Pump() { PumpPreTranslated(host.Handle()); }
    // Characters posted to the window with the focus, as typing does.
    void Type(const char* text)
    {
        for (const char* p = text; *p; ++p) {
            ::PostMessageA(::GetFocus(), WM_CHAR, static_cast<unsigned char>(*p), 1);
            Pump();
        }
    }
    void Key(UINT vk) { PressKey(::GetFocus(), vk, host.Handle()); }
    void Focus(int row, int col) { ASSERT_TRUE(grid.SetFocusCell(row, col)); }

    CGridParent parent;
    CGridCtrl grid;
};

TEST_F(GridWindowTest, TheTableIsAGridWindowWithAHeaderRowAsHighAsOneLine)
{
    char cls[64] = {};
    ::GetClassNameA(grid.m_hWnd, cls, sizeof cls);
    EXPECT_STREQ(cls, "MFCGridCtrl");
    EXPECT_EQ(grid.GetDlgCtrlID(), 1025);
    EXPECT_EQ(grid.GetRowCount(), 101);
    EXPECT_EQ(grid.GetItemText(0, 4), "当前值");
    HDC hDC = ::GetDC(grid.m_hWnd);
    HGDIOBJ hOld = ::SelectObject(hDC, reinterpret_cast<HFONT>(grid.SendMessage(WM_GETFONT)));
    SIZE size = {};
    ::GetTextExtentPoint32A(hDC, "A", 1, &size);
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(grid.m_hWnd, hDC);
    EXPECT_EQ(grid.GetRowHeight(0), size.cy);
    // The columns fill the client width.
    RECT rc;
    grid.GetClientRect(&rc);
    EXPECT_GE(grid.Cells().GetTotalWidth(), rc.right);
    // Scroll bars: a hundred rows do not fit.
    SCROLLINFO si = {sizeof si, SIF_ALL};
    ::GetScrollInfo(grid.m_hWnd, SB_VERT, &si);
    EXPECT_GT(si.nMax, static_cast<int>(si.nPage));
}

TEST_F(GridWindowTest, TypedCellsBecomeParametersFullWidthDigitsIncluded)
{
    Focus(1, gridparam::kColName);
    Type("n");
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_STREQ(TextOf(grid.GetEditorWindow()), "n");
    Type("ab");
    Key(VK_TAB);  // to the minimum
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(grid.GetItemText(1, 1), "nab");
    ASSERT_EQ(parent.notices.size(), 1u);
    EXPECT_EQ(parent.notices[0].row, 1);
    EXPECT_EQ(parent.notices[0].col, 1);
    EXPECT_EQ(parent.notices[0].id, 1025);
    EXPECT_EQ(grid.GetFocusCell(), (GridCellId{1, 2}));
    Type("1");
    Key(VK_RIGHT);
    Type("\xA3\xB1\xA3\xB0\xA3\xB0");  // "１００", two messages a character
    Key(VK_RIGHT);
    Type("\xA3\xB1\xA3\xB2\xA3\xAE\xA3\xB5");  // "１２．５"
    Key(VK_RIGHT);
    Type("0.5");
    Key(VK_RETURN);  // Enter ends editing and goes down
    EXPECT_EQ(grid.GetFocusCell(), (GridCellId{2, 5}));
    EXPECT_EQ(grid.GetItemText(1, 3), "１００");

    CExpression formula;
    grid.ApplyParamsToExpression(&formula);
    ASSERT_EQ(formula.GetParamCount(), 1);
    CObject* pObject = nullptr;
    ASSERT_TRUE(formula.GetParamMap()->Lookup("NAB", pObject));
    auto* p = static_cast<CNumericValue*>(pObject);
    EXPECT_DOUBLE_EQ(p->GetMin(), 1);
    EXPECT_DOUBLE_EQ(p->GetMax(), 100);
    EXPECT_DOUBLE_EQ(p->GetValue(nullptr), 12.5);
    EXPECT_DOUBLE_EQ(p->GetStep(), 0.5);

    // Shown again from the formula: numbers as short texts.
    grid.SetParamData(formula.GetParamMap(), FALSE);
    EXPECT_EQ(grid.GetItemText(1, 3), "100");
    EXPECT_EQ(grid.GetItemText(1, 4), "12.5");
}

TEST_F(GridWindowTest, AChineseNameArrivesWholeAsOneMessageOrAsTwo)
{
    const unsigned char zhong[] = {0xD6, 0xD0};  // 中
    const unsigned char wen[] = {0xCE, 0xC4};    // 文
    // One message: lead << 8 | trail, as a window hands a character on
    // (posted, the system would convert it on the way).
    Focus(1, 1);
    ::SendMessageA(grid.m_hWnd, WM_CHAR, (zhong[0] << 8) | zhong[1], 1);
    Pump();
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_STREQ(TextOf(grid.GetEditorWindow()), "中");
    // The next character typed into the editor, as two messages.
    ::PostMessageA(grid.GetEditorWindow(), WM_CHAR, wen[0], 1);
    ::PostMessageA(grid.GetEditorWindow(), WM_CHAR, wen[1], 1);
    Pump();
    EXPECT_STREQ(TextOf(grid.GetEditorWindow()), "中文");
    Key(VK_DOWN);
    EXPECT_EQ(grid.GetItemText(1, 1), "中文");

    // Two messages into the grid: lead, then trail.
    Focus(2, 1);
    ::PostMessageA(grid.m_hWnd, WM_CHAR, wen[0], 1);
    ::PostMessageA(grid.m_hWnd, WM_CHAR, wen[1], 1);
    Pump();
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_STREQ(TextOf(grid.GetEditorWindow()), "文");
    Key(VK_RETURN);
    EXPECT_EQ(grid.GetItemText(2, 1), "文");

    grid.SetItemText(1, 4, "3");
    CExpression formula;
    grid.ApplyParamsToExpression(&formula);
    EXPECT_EQ(formula.GetParamCount(), 2);
    CObject* pObject = nullptr;
    ASSERT_TRUE(formula.GetParamMap()->Lookup("中文", pObject));
    EXPECT_DOUBLE_EQ(static_cast<CNumericValue*>(pObject)->GetValue(nullptr), 3);
    EXPECT_TRUE(formula.GetParamMap()->Lookup("文", pObject));
}

TEST_F(GridWindowTest, DoubleClickAndEnterKeepTheTextEscapeBringsItBack)
{
    grid.SetItemText(3, 2, "7");
    const RECT rc = grid.GetCellRect(3, 2);
    const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ::PostMessageA(grid.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageA(grid.m_hWnd, WM_LBUTTONUP, 0, at);
    ::PostMessageA(grid.m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    Pump();
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_EQ(grid.GetFocusCell(), (GridCellId{3, 2}));
    Type("5");  // appended: a click leaves the caret at the end
    Key(VK_ESCAPE);
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(grid.GetItemText(3, 2), "7");
    EXPECT_EQ(grid.GetFocusCell(), (GridCellId{3, 2}));  // Escape does not move

    Key(VK_RETURN);
    ASSERT_TRUE(grid.IsEditing());
    Type("5");
    Key(VK_RETURN);
    EXPECT_EQ(grid.GetItemText(3, 2), "75");
    Focus(3, 2);
    Type("\b");  // Backspace: the text without its last character
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_STREQ(TextOf(grid.GetEditorWindow()), "7");
    Key(VK_RETURN);
    EXPECT_EQ(grid.GetItemText(3, 2), "7");
    // Fixed cells are never edited.
    EXPECT_FALSE(grid.EditCell(0, 2, VK_RETURN));
    EXPECT_FALSE(grid.EditCell(3, 0, VK_RETURN));
    EXPECT_FALSE(grid.IsEditing());
}

TEST_F(GridWindowTest, KeysMoveTheFocusCellAndScrollingKeepsItInView)
{
    Focus(1, 1);
    for (int i = 0; i < 30; ++i)
        Key(VK_NEXT);
    EXPECT_EQ(grid.GetFocusCell().row, 100);
    EXPECT_GT(grid.GetScrollY(), 0);
    RECT rcClient;
    grid.GetClientRect(&rcClient);
    const RECT rc = grid.GetCellRect(100, 1);
    EXPECT_LE(rc.bottom, rcClient.bottom);
    EXPECT_GE(rc.top, grid.Cells().GetFixedHeight());
    // The hit test agrees with the drawn place of a scrolled cell.
    const GridCellId hit = grid.HitTest(POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    EXPECT_EQ(hit, (GridCellId{100, 1}));
    grid.SendMessage(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(grid.GetScrollY(), 0);
    grid.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_GT(grid.GetScrollY(), 0);
    Key(VK_DELETE);  // empties the focus cell
    EXPECT_EQ(grid.GetItemText(100, 1), "");
}

TEST_F(GridWindowTest, ACutCellTextShowsWholeInTheTitleTip)
{
    grid.SetItemText(1, 1, "一个很长很长很长很长的参数名称");
    const RECT rc = grid.GetCellRect(1, 1);
    grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(rc.left + 5, rc.top + 3));
    CGridTitleTip& tip = grid.TitleTip();
    ASSERT_TRUE(tip.IsShown());
    char cls[64] = {};
    ::GetClassNameA(tip.m_hWnd, cls, sizeof cls);
    EXPECT_STREQ(cls, "ZTitleTip");
    EXPECT_EQ(tip.GetTipText(), "一个很长很长很长很长的参数名称");
    RECT rcTip;
    tip.GetWindowRect(&rcTip);
    EXPECT_GT(rcTip.right - rcTip.left, rc.right - rc.left);
    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(host.Handle(), image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("parameter-grid.png")));
    ASSERT_TRUE(harness::CaptureWindow(tip.m_hWnd, image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("grid-title-tip.png")));

    // A short text fits: no tip.
    grid.SetItemText(2, 1, "N");
    const RECT rc2 = grid.GetCellRect(2, 1);
    grid.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(rc2.left + 5, rc2.top + 3));
    EXPECT_FALSE(tip.IsShown());
}

}  // namespace
