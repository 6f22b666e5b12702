// The report list of the function picker and the analysis dialogs: its
// images, styles and background once per list, the double click that hands
// the marked row's item data to the parent, and its header replaced by a
// link header (and given back when the list goes).
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "ControlsTestSupport.h"
#include "framework/win/ImageList.h"
#include "shell/win/GlobalDrawData.h"
#include "shell/win/LinkHeaderCtrl.h"
#include "shell/win/ReportListCtrl.h"

namespace {

using ctltest::CRecordingWnd;
using ctltest::HostWindowTest;

class ReportListTest : public HostWindowTest {
protected:
    void SetUp() override
    {
        HostWindowTest::SetUp();
        ASSERT_TRUE(parent.CreateChild(host.Handle(), RECT{0, 0, 400, 300}));
        parent.Watch(WM_REPORT_ITEM_ACTIVATED);
    }
    void TearDown() override
    {
        if (list.GetSafeHwnd())
            list.DestroyWindow();
        parent.DestroyWindow();
        HostWindowTest::TearDown();
    }
    void CreateList(DWORD dwStyle = LVS_REPORT | LVS_SINGLESEL)
    {
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | dwStyle, RECT{10, 10, 390, 290}, &parent, 1309));
        list.InsertColumn(0, "名称", LVCFMT_LEFT, 200);
        list.InsertColumn(1, "说明", LVCFMT_LEFT, 100);
        list.InsertColumn(2, "其他", LVCFMT_LEFT, 60);
        for (int i = 0; i < 3; ++i) {
            list.InsertItem(i, "行", i);
            list.SetItemData(i, static_cast<DWORD_PTR>(0x1000 + i));
        }
    }
    void DoubleClick(int x, int y)
    {
        const LPARAM at = MAKELPARAM(x, y);
        list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        list.SendMessage(WM_LBUTTONUP, 0, at);
        list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        list.SendMessage(WM_LBUTTONUP, 0, at);
    }
    POINT RowPoint(int nRow)
    {
        RECT rc = {LVIR_BOUNDS, 0, 0, 0};
        list.SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nRow), reinterpret_cast<LPARAM>(&rc));
        return POINT{rc.left + 30, (rc.top + rc.bottom) / 2};
    }

    CRecordingWnd parent;
    CReportListCtrl list;
};

TEST_F(ReportListTest, ACreatedListGetsTheCategoryImagesItsStylesAndTheListBackgroundOnce)
{
    CreateList();
    const HIMAGELIST hImages = list.GetImageList(LVSIL_SMALL);
    ASSERT_NE(hImages, nullptr);
    EXPECT_EQ(hImages, list.GetImages()->GetSafeHandle());
    EXPECT_GE(::ImageList_GetImageCount(hImages), kReportListImageCount);
    int cx = 0;
    int cy = 0;
    ::ImageList_GetIconSize(hImages, &cx, &cy);
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
    const DWORD dwExStyle = list.GetExtendedStyle();
    EXPECT_TRUE(dwExStyle & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(dwExStyle & LVS_EX_HEADERDRAGDROP);
    EXPECT_EQ(list.GetBkColor(), g_GlobalDrawData.Group(7).m_clrBack);
    // A second call keeps the one image list.
    list.InitList();
    EXPECT_EQ(list.GetImageList(LVSIL_SMALL), hImages);
    EXPECT_EQ(list.GetImages()->GetSafeHandle(), hImages);
}

TEST_F(ReportListTest, ABoundTemplateListIsInitialisedByItsDialog)
{
    // A list of a template gets no creation message of its own.
    const HWND hList = ::CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 200, 100,
                                         parent.GetSafeHwnd(), reinterpret_cast<HMENU>(1308), nullptr, nullptr);
    ASSERT_TRUE(list.SubclassWindow(hList));
    EXPECT_EQ(list.GetImageList(LVSIL_SMALL), nullptr);
    list.InitList();
    EXPECT_NE(list.GetImageList(LVSIL_SMALL), nullptr);
    EXPECT_TRUE(list.GetExtendedStyle() & LVS_EX_FULLROWSELECT);
}

TEST_F(ReportListTest, ADoubleClickSendsTheMarkedRowsDataToTheParent)
{
    CreateList();
    // No mark yet: a double click on empty space sends nothing.
    DoubleClick(300, 250);
    EXPECT_TRUE(parent.Of(WM_REPORT_ITEM_ACTIVATED).empty());

    for (int nRow : {1, 2, 0}) {
        parent.Clear();
        const POINT pt = RowPoint(nRow);
        DoubleClick(pt.x, pt.y);
        const auto sent = parent.Of(WM_REPORT_ITEM_ACTIVATED);
        ASSERT_EQ(sent.size(), 1u) << nRow;
        EXPECT_EQ(sent[0].wParam, 0u);
        EXPECT_EQ(sent[0].lParam, 0x1000 + nRow);
        EXPECT_EQ(list.GetSelectionMark(), nRow);
    }
}

TEST_F(ReportListTest, TheHeaderBecomesALinkHeaderUntilTheListIsDestroyed)
{
    CreateList();
    const HWND hHeader = list.GetHeaderCtrl();
    ASSERT_NE(hHeader, nullptr);
    const LONG_PTR oldProc = ::GetWindowLongPtrA(hHeader, GWLP_WNDPROC);
    ASSERT_TRUE(list.SubclassHeader(nullptr));
    ASSERT_NE(list.GetLinkHeader(), nullptr);
    EXPECT_EQ(list.GetLinkHeader()->GetMode(), CLinkHeaderCtrl::kModeColumnMenu);
    EXPECT_EQ(CWnd::FromHandle(hHeader), list.GetLinkHeader());
    EXPECT_NE(::GetWindowLongPtrA(hHeader, GWLP_WNDPROC), oldProc);
    // Once per list.
    EXPECT_FALSE(list.SubclassHeader(&parent));

    // The list's destruction deletes the link header.
    list.DestroyWindow();
    EXPECT_EQ(list.GetLinkHeader(), nullptr);
    EXPECT_EQ(CWnd::FromHandle(hHeader), nullptr);

    // The linkage mode for an owner; a list without a replaced header goes
    // without harm.
    CReportListCtrl other;
    ASSERT_TRUE(other.Create(WS_CHILD | LVS_REPORT, RECT{0, 0, 100, 100}, &parent, 7));
    other.InsertColumn(0, "列", LVCFMT_LEFT, 50);
    ASSERT_TRUE(other.SubclassHeader(&parent));
    EXPECT_EQ(other.GetLinkHeader()->GetMode(), CLinkHeaderCtrl::kModeLinkage);
    other.DestroyWindow();
    CReportListCtrl plain;
    ASSERT_TRUE(plain.Create(WS_CHILD | LVS_REPORT, RECT{0, 0, 100, 100}, &parent, 8));
    plain.DestroyWindow();
    EXPECT_EQ(plain.GetSafeHwnd(), nullptr);
}

}  // namespace
