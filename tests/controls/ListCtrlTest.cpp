// The report list: images and extended style by mode, check toggles by
// Space, Ctrl+A, Shift+A and clicks, the double-click and selection
// notifications, the drag-tracking loop with its drop rule, and owner drawing
// (the first empty cell ends a row, long cells end in "..."), with a
// screenshot of a list with a selection and a cut cell.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "ControlResourceIds.h"
#include "ControlsTestSupport.h"
#include "framework/core/Cp936.h"
#include "framework/win/View.h"
#include "shell/ctlcore/ListCellLayout.h"
#include "shell/ctlcore/ListCtrlRules.h"
#include "shell/win/GlobalDrawData.h"
#include "shell/win/KivListCtrlBase.h"
#include "tests/harness/Screenshot.h"
#include "tests/harness/StepScript.h"
#include "tests/shell_win/ShellWinTestSupport.h"

namespace {

using ctltest::CRecordingWnd;
using ctltest::Decode;
using ctltest::HostWindowTest;
using ctltest::Received;
using shellwintest::Canvas;

constexpr UINT kNotify = listctl::kNotifyMessage;

// Puts a report list with three known rows into a recording panel, which is a child of the host.
// Messages to the list's parent show up in the panel, those to the parent's parent in the host.
class ListTest : public HostWindowTest {
protected:
    void SetUp() override
    {
        HostWindowTest::SetUp();
        ASSERT_TRUE(panel.CreateChild(host.Handle(), {10, 10, 610, 370}));
        Make(0);
    }
    void TearDown() override
    {
        BYTE keys[256];
        ::GetKeyboardState(keys);
        // Tests leave Ctrl or Shift set in the thread's key table, where the next test would still
        // see them as held.
        keys[VK_CONTROL] = keys[VK_SHIFT] = 0;
        ::SetKeyboardState(keys);
        // Windows go from the inside out: the list first, then its parent, then the host in the
        // base class.
        list.DestroyWindow();
        panel.DestroyWindow();
        HostWindowTest::TearDown();
    }
    void Make(DWORD dwExtraStyle)
    {
        RECT rc = {0, 0, 600, 360};
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | dwExtraStyle, rc, &panel, 1000));
        // Widths of 80, 120 and 200 put the cells at x = 0 to 80, 80 to 200 and 200 to 400. The
        // drawing tests rely on these edges.
        list.InsertColumn(0, "代码", LVCFMT_LEFT, 80);
        list.InsertColumn(1, "名称", LVCFMT_LEFT, 120);
        list.InsertColumn(2, "说明", LVCFMT_LEFT, 200);
        const char* rows[][3] = {{"600001", "浦发银行", "银行"},
                                 {"600002", "中国平安保险集团股份有限公司", "保险"},
                                 {"600003", "同仁堂", "医药"}};
        for (int i = 0; i < 3; ++i) {
            list.InsertItem(i, rows[i][0], 0);
            list.SetItemText(i, 1, rows[i][1]);
            list.SetItemText(i, 2, rows[i][2]);
            // Rows carry 0x10001, 0x10002 and 0x10003. With a high word that is not zero, a test
            // can tell the full value from its low word.
            list.SetItemData(i, 0x10001 + i);
        }
    }
    void Select(int nItem)
    {
        // Item state and selection mark are separate in a list view. Both are set because the
        // Space key goes by the mark, while the selection notifications come from the state
        // change.
        list.SetItemState(nItem, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
        list.SetSelectionMark(nItem);
    }
    // The middle of a row's icon, label or bounds in client coordinates, ready to be packed into a
    // mouse message.
    POINT Centre(int nItem, UINT nCode)
    {
        RECT rc = {};
        list.GetItemRect(nItem, &rc, nCode);
        return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    static LPARAM At(POINT pt) { return MAKELPARAM(pt.x, pt.y); }
    // The row's image index. In the check modes 0 is unchecked and 1 is checked.
    int Image(int nItem)
    {
        LVITEMA item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = nItem;
        list.GetItem(&item);
        return item.iImage;
    }
    void SetKeys(bool bCtrl, bool bShift)
    {
        BYTE keys[256];
        ::GetKeyboardState(keys);
        // Both keys are written on every call, so SetKeys(false, true) also releases a Ctrl left
        // from before.
        keys[VK_CONTROL] = bCtrl ? 0x80 : 0;
        keys[VK_SHIFT] = bShift ? 0x80 : 0;
        ::SetKeyboardState(keys);
    }
    UINT DragMessage() const { return CKivListCtrlBase::DragDataMessage(); }

    CRecordingWnd panel;
    CKivListCtrlBase list;
};

TEST_F(ListTest, ItemBlocksGoWithTheWindow)
{
    char* p = static_cast<char*>(list.NewItemBlock(32));
    ASSERT_NE(p, nullptr);
    // The last byte stands for the whole block being zero-filled.
    EXPECT_EQ(p[31], 0);
    // A block of size 0 still yields a pointer and is kept like any other, hence the count of 2.
    ASSERT_NE(list.NewItemBlock(0), nullptr);
    EXPECT_EQ(list.m_itemBlocks.GetSize(), 2);
    list.DestroyWindow();
    // The list object is a fixture member and outlives its window, so its block array can still be
    // read here.
    EXPECT_EQ(list.m_itemBlocks.GetSize(), 0);
}

TEST_F(ListTest, ModesChooseImagesAndExtendedStyle)
{
    EXPECT_EQ(list.GetExtendedStyle(), static_cast<DWORD>(LVS_EX_HEADERDRAGDROP));
    EXPECT_EQ(list.GetBkColor(), g_GlobalDrawData.Group(7).m_clrBack);
    EXPECT_EQ(list.GetTextBkColor(), g_GlobalDrawData.Group(7).m_clrBack);
    // The check images are made at creation (masked with white, as the mode
    // table has them), not attached.
    EXPECT_EQ(list.GetImageList(LVSIL_SMALL), nullptr);
    EXPECT_EQ(::ImageList_GetImageCount(list.m_imageList), 2);

    // The order of the rows matters, because check modes leave the extended style as they find it.
    // Mode 18 keeps the style from creation, and mode 19 expects full-row select only because mode
    // 20 ran before it.
    const struct {
        int mode;
        int images;
        DWORD ex;
    } cases[] = {{18, 2, LVS_EX_HEADERDRAGDROP}, {20, 4, LVS_EX_FULLROWSELECT}, {19, 2, LVS_EX_FULLROWSELECT},
                 {21, 4, LVS_EX_FULLROWSELECT}, {1, 4, LVS_EX_HEADERDRAGDROP}};
    for (const auto& c : cases) {
        list.SetListType(c.mode);
        EXPECT_EQ(list.GetListType(), c.mode);
        HIMAGELIST hImages = list.GetImageList(LVSIL_SMALL);
        ASSERT_NE(hImages, nullptr) << c.mode;
        // The attached image list must be the one the object holds, so a change of mode may not
        // leave a former list attached.
        EXPECT_EQ(hImages, list.m_imageList.GetSafeHandle()) << c.mode;
        EXPECT_EQ(::ImageList_GetImageCount(hImages), c.images) << c.mode;
        EXPECT_EQ(list.GetExtendedStyle(), c.ex) << c.mode;  // check modes keep the style
    }
}

TEST_F(ListTest, CheckImagesAreMaskedWithWhiteAndListImagesWithTeal)
{
    const struct {
        int mode;
        POINT background;
        POINT ink;
        COLORREF inkColor;
    } cases[] = {{18, {0, 0}, {2, 2}, RGB(0, 0, 0)}, {1, {0, 0}, {3, 1}, RGB(0, 0, 0)}};
    for (const auto& c : cases) {
        list.SetListType(c.mode);
        Canvas canvas(16, 16);
        // Red shows through where the mask makes the image transparent. The background pixel must
        // stay red, and the ink pixel must turn black.
        canvas.Fill(RGB(255, 0, 0));
        ASSERT_TRUE(::ImageList_Draw(list.GetImageList(LVSIL_SMALL), 0, canvas.Dc(), 0, 0, ILD_TRANSPARENT));
        EXPECT_EQ(canvas.At(c.background.x, c.background.y), RGB(255, 0, 0)) << c.mode;
        EXPECT_EQ(canvas.At(c.ink.x, c.ink.y), c.inkColor) << c.mode;
    }
}

TEST_F(ListTest, SpaceTogglesTheMarkedItemAndCtrlAOrShiftANotifyEveryItem)
{
    list.SetListType(18);
    // Item decoding copies row and image during the call, since the LVITEM belongs to the sender.
    panel.Watch(DragMessage(), Decode::Item);
    list.SetSelectionMark(1);
    list.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(Image(1), 1);
    std::vector<Received> got = panel.Of(DragMessage());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, reinterpret_cast<WPARAM>(&panel));  // the parent's window object
    EXPECT_EQ(got[0].iItem, 1);
    EXPECT_EQ(got[0].iImage, 1);

    panel.Clear();
    // A mark of -1 means no item is marked.
    list.SetSelectionMark(-1);
    list.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(panel.Of(DragMessage()).empty());  // no mark, nothing toggles

    SetKeys(true, false);
    list.SendMessage(WM_KEYDOWN, 'A', 0);
    got = panel.Of(DragMessage());
    // Row 1 is already checked by the Space above, yet it is reported again and stays checked:
    // Ctrl+A sets the image and does not flip it.
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].iItem, i);
        EXPECT_EQ(got[i].iImage, 1);
        EXPECT_EQ(Image(i), 1);
    }
    panel.Clear();
    // Shift+A is the opposite and brings every row back to image 0, again with one message for
    // each.
    SetKeys(false, true);
    list.SendMessage(WM_KEYDOWN, 'A', 0);
    got = panel.Of(DragMessage());
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Image(i), 0);
    EXPECT_EQ(got[2].iImage, 0);

    panel.Clear();
    list.SetListType(1);  // not a check list: Space toggles nothing
    list.SetSelectionMark(0);
    list.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(panel.Of(DragMessage()).empty());
}

TEST_F(ListTest, ClicksToggleChecksAndMode19OnlyOnTheImage)
{
    panel.Watch(DragMessage(), Decode::Item);
    list.SetListType(19);
    // In mode 19 a click on the label changes nothing; the same click on the icon toggles the
    // check.
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(Centre(0, LVIR_LABEL)));
    list.SendMessage(WM_LBUTTONUP, 0, At(Centre(0, LVIR_LABEL)));
    EXPECT_EQ(Image(0), 0);
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(Centre(0, LVIR_ICON)));
    list.SendMessage(WM_LBUTTONUP, 0, At(Centre(0, LVIR_ICON)));
    EXPECT_EQ(Image(0), 1);
    list.SetListType(18);
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(Centre(2, LVIR_LABEL)));
    list.SendMessage(WM_LBUTTONUP, 0, At(Centre(2, LVIR_LABEL)));
    EXPECT_EQ(Image(2), 1);
    std::vector<Received> got = panel.Of(DragMessage());
    // Three clicks give two messages: the icon click on row 0 and, in mode 18, the label click on
    // row 2.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].iItem, 0);
    EXPECT_EQ(got[1].iItem, 2);
}

TEST_F(ListTest, DoubleClicksNotifyByMode)
{
    // Each row names the message, the receiver and the payload of one mode. 0x10003 is the item
    // data of row 2, the row that is double-clicked, and "600003" is its first cell.
    const struct {
        int mode;
        bool toHost;     // the parent's parent
        bool dragChannel;
        WPARAM wParam;
        Decode decode;
        LPARAM lParam;   // when not decoded
        std::string text;
    } cases[] = {
        {1, false, false, 515, Decode::None, 10, ""},
        {2, false, false, 2, Decode::None, 0x10003, ""},
        {4, false, false, 515, Decode::Text, 0, "600003"},
        {17, true, false, 515, Decode::None, 0x10003, ""},
        {18, false, true, 515, Decode::Item, 0, ""},
        {21, false, false, 515, Decode::None, 0x10003, ""},
    };
    for (const auto& c : cases) {
        list.SetListType(c.mode);
        // Selecting can send a notification of its own, as in mode 17, so the panel and the host
        // are cleared only afterwards.
        Select(2);
        panel.Reset();
        const UINT nMessage = c.dragChannel ? DragMessage() : kNotify;
        panel.Watch(nMessage, c.decode);
        panel.Watch(WM_LBUTTONDBLCLK);
        host.Clear();
        list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(Centre(2, LVIR_LABEL)));
        // Mode 17 bypasses the parent: the host gets the message and the panel must stay empty.
        if (c.toHost) {
            std::vector<harness::RecordedMessage> got = host.Received(kNotify);
            ASSERT_EQ(got.size(), 1u) << c.mode;
            EXPECT_EQ(got[0].wParam, c.wParam);
            EXPECT_EQ(got[0].lParam, c.lParam);
            EXPECT_TRUE(panel.Of(nMessage).empty());
            continue;
        }
        std::vector<Received> got = panel.Of(nMessage);
        ASSERT_EQ(got.size(), 1u) << c.mode;
        EXPECT_EQ(got[0].wParam, c.wParam) << c.mode;
        if (c.decode == Decode::Text)
            EXPECT_EQ(got[0].text, c.text);
        else if (c.decode == Decode::Item)
            EXPECT_EQ(got[0].iItem, 2);
        else
            EXPECT_EQ(got[0].lParam, c.lParam) << c.mode;
        // Mode 21 passes the double click itself on to the parent.
        EXPECT_EQ(panel.Of(WM_LBUTTONDBLCLK).size(), c.mode == 21 ? 1u : 0u) << c.mode;
    }
}

TEST_F(ListTest, ASelectionReportsTheItemByMode)
{
    list.SetListType(8);
    panel.Watch(kNotify, Decode::Text);
    Select(1);
    std::vector<Received> got = panel.Of(kNotify);
    // Select changes focus and selection together, yet only one report may come of it.
    ASSERT_EQ(got.size(), 1u);
    // Row 1 has data 0x10002. Its low word 2 goes into the high half and mode 8 into the low half,
    // which gives 0x00020008.
    EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(0x00020008));  // data's low word above, the mode below
    EXPECT_EQ(got[0].text, "600002");

    panel.Clear();
    list.SetListType(2);
    Select(0);
    // Mode 2 reports double clicks but no selections.
    EXPECT_TRUE(panel.Of(kNotify).empty());

    list.SetListType(17);
    host.Clear();
    Select(2);
    std::vector<harness::RecordedMessage> toHost = host.Received(kNotify);
    ASSERT_EQ(toHost.size(), 1u);
    // Mode 17 sends the bare mode as wParam and the full item data as lParam, to the host and not
    // to the panel.
    EXPECT_EQ(toHost[0].wParam, 17u);
    EXPECT_EQ(toHost[0].lParam, 0x10003);
    EXPECT_TRUE(panel.Of(kNotify).empty());
}

// A parent that the framework counts as a view.
class CRecordingView : public CView {
public:
    std::vector<WPARAM> keys;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Records the key and stops there, so a test sees exactly which keys the list handed over,
        // in their order.
        if (message == WM_KEYDOWN) {
            keys.push_back(wParam);
            return 0;
        }
        return CView::WindowProc(message, wParam, lParam);
    }
};

TEST_F(ListTest, AnEmbeddedListHandsItsKeysAndRightClicksToTheEnclosingWindow)
{
    list.SetListType(20);
    host.Clear();
    // The lParam holds a repeat count of 1 and 0x3F in its high word, and it must arrive
    // unchanged.
    list.SendMessage(WM_KEYDOWN, VK_F5, MAKELPARAM(1, 0x3F));
    list.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, At(Centre(1, LVIR_LABEL)));
    std::vector<harness::RecordedMessage> keys = host.Received(WM_KEYDOWN);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].wParam, static_cast<WPARAM>(VK_F5));
    EXPECT_EQ(keys[0].lParam, MAKELPARAM(1, 0x3F));
    // The right press on the list arrives as a WM_RBUTTONUP with both parameters 0, so the click
    // position is not handed on.
    std::vector<harness::RecordedMessage> ups = host.Received(WM_RBUTTONUP);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].wParam, 0u);
    EXPECT_EQ(ups[0].lParam, 0);
}

// Built on the plain host fixture, because this list needs a view as its parent instead of the
// recording panel.
TEST_F(HostWindowTest, AViewListForwardsKeysButNotSpaceOrNavigationToItsView)
{
    CRecordingView view;
    ASSERT_TRUE(view.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, host.Handle(),
                              reinterpret_cast<HMENU>(5)));
    CKivListCtrlBase list;
    RECT rc = {0, 0, 300, 200};
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, rc, &view, 6));
    list.SetListType(21);
    for (UINT vk : {static_cast<UINT>(VK_F2), static_cast<UINT>(VK_DOWN), static_cast<UINT>(VK_SPACE),
                    static_cast<UINT>('X')})
        list.SendMessage(WM_KEYDOWN, vk, 1);
    // Of the four keys sent, F2 and 'X' reach the view. Down and Space stay with the list.
    EXPECT_EQ(view.keys, (std::vector<WPARAM>{VK_F2, 'X'}));
    // Both windows are destroyed here, the child first, while their local objects still exist.
    list.DestroyWindow();
    view.DestroyWindow();
}

// Drives the list's own tracking loop from a single thread. The moves and the ending message are
// queued first, and the loop started by the last message then reads them.
class DragTest : public ListTest {
protected:
    // Presses the button on item 0, queues the moves and the ending message,
    // then starts tracking with a first move next to the press.
    void Drag(const std::vector<POINT>& moves, UINT nEndMessage = WM_LBUTTONUP, WPARAM wEnd = 0)
    {
        Select(0);
        // The arguments of a call are evaluated before this line, so points built from down use
        // the press of the previous Drag, or (0, 0) in the first one.
        down = Centre(0, LVIR_LABEL);
        list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(down));
        Select(0);
        for (const POINT& pt : moves)
            list.PostMessage(WM_MOUSEMOVE, MK_LBUTTON, At(pt));
        // Must be queued before tracking starts, as the loop needs a message that ends it. wEnd
        // carries the key code when that message is a key press.
        list.PostMessage(nEndMessage, wEnd, 0);
        // Returns only when tracking is over, so the reports are complete and the capture must be
        // free again.
        list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At({down.x + 1, down.y}));
        EXPECT_NE(::GetCapture(), list.m_hWnd);
    }
    POINT Screen(POINT pt)
    {
        list.ClientToScreen(&pt);
        return pt;
    }
    // A point beyond the right or bottom edge by the given distance. A distance of 0 keeps the
    // press coordinate on that axis, which makes a drag straight down or across.
    POINT Outside(int dx, int dy)
    {
        RECT rc;
        list.GetClientRect(&rc);
        return {dx ? rc.right + dx : down.x, dy ? rc.bottom + dy : down.y};
    }
    // The reports of one kind: wParam 0 is a move outside the list, 1 is a drop.
    std::vector<Received> Reports(WPARAM wKind)
    {
        std::vector<Received> out;
        for (const Received& r : panel.Of(DragMessage())) {
            if (r.wParam == wKind)
                out.push_back(r);
        }
        return out;
    }
    void SetUp() override
    {
        ListTest::SetUp();
        // The drag message carries a POINT in these tests, so the Item decoding used for the check
        // modes would misread it.
        panel.Watch(DragMessage(), Decode::Point);
        list.SetListType(8);
    }

    POINT down = {0, 0};
};

TEST_F(DragTest, ADropOutsideOnBothAxesReportsTheScreenPoint)
{
    // With down still at (0, 0), the first move goes to (5, 5), inside the list, and is not
    // reported. The second goes to (640, 390), beyond the 600 by 360 client area.
    Drag({{down.x + 5, down.y + 5}, Outside(40, 30)});
    // down is set by Drag before the moves are read: take the point again.
    const POINT outside = Outside(40, 30);
    std::vector<Received> moves = Reports(0);
    ASSERT_EQ(moves.size(), 1u);  // only the move outside the list
    // Reports are in screen coordinates, while the queued moves were in the list's client
    // coordinates.
    EXPECT_EQ(moves[0].point.x, Screen(outside).x);
    EXPECT_EQ(moves[0].point.y, Screen(outside).y);
    std::vector<Received> drops = Reports(1);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].point.x, Screen(outside).x);
    EXPECT_EQ(drops[0].point.y, Screen(outside).y);
    // A drop leaves the outside cursor; a drag that comes to nothing the arrow.
    EXPECT_EQ(::GetCursor(), ::LoadCursorA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDC_DRAG_OUTSIDE)));
    Drag({{down.x + 30, down.y + 40}});
    EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, IDC_ARROW));
}

TEST_F(DragTest, NoDropInsideOnOneAxisOrAfterEsc)
{
    // Besides testing a release inside, this first drag sets down, which the one-axis points below
    // need.
    Drag({{down.x + 30, down.y + 40}});  // inside
    EXPECT_TRUE(panel.Of(DragMessage()).empty());

    panel.Clear();
    Drag({Outside(0, 40)});  // straight down, out of the list: x never changed
    // The pointer did leave the list, so the move is reported, but leaving on one axis is not
    // enough for a drop.
    EXPECT_EQ(Reports(0).size(), 1u);
    EXPECT_TRUE(Reports(1).empty());

    panel.Clear();
    Drag({Outside(40, 0)});  // straight across
    EXPECT_TRUE(Reports(1).empty());

    panel.Clear();
    Drag({Outside(40, 30)}, WM_KEYDOWN, VK_ESCAPE);  // cancelled
    // The move before Escape is still reported; only the drop is left out.
    EXPECT_EQ(Reports(0).size(), 1u);
    EXPECT_TRUE(Reports(1).empty());

    panel.Clear();
    Drag({Outside(40, 30)}, WM_RBUTTONDOWN);  // the right button ends it like a release
    EXPECT_EQ(Reports(1).size(), 1u);
}

TEST_F(DragTest, ALostCaptureEndsTrackingWithoutADrop)
{
    Select(0);
    down = Centre(0, LVIR_LABEL);
    list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(down));
    Select(0);
    // No ending message is queued, so nothing but the loss of the capture can finish the loop.
    list.PostMessage(WM_MOUSEMOVE, MK_LBUTTON, At(Outside(40, 30)));
    harness::StepScript script("capture thief");
    // Waits until the outside move has been reported, which proves that tracking is running, and
    // then gives the capture to the panel. The script has to be started before the message below,
    // which does not return until tracking ends.
    script.Step("tracking", [&]() { return !Reports(0).empty(); }, [&]() { ::SetCapture(panel.m_hWnd); });
    script.Start();
    list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At({down.x + 1, down.y}));
    script.Stop();
    ::ReleaseCapture();
    // Without this check the test would also pass if the capture had never been taken, since no
    // drop is expected either way.
    ASSERT_TRUE(script.Finished()) << script.Failure();
    EXPECT_FALSE(Reports(0).empty());
    EXPECT_TRUE(Reports(1).empty());
}

TEST_F(DragTest, OtherModesTrackWithoutReportsAndSomeDoNotDragAtAll)
{
    list.SetListType(1);
    Drag({Outside(40, 30)});
    EXPECT_TRUE(panel.Of(DragMessage()).empty());

    list.SetListType(4);  // no drag source: the queued moves stay for the list
    Drag({Outside(40, 30)});
    EXPECT_TRUE(panel.Of(DragMessage()).empty());
    // Mode 4 never enters the tracking loop, so the move and the release are still queued. They
    // are dispatched here while the list exists.
    DrainMessages();
}

class OwnerDrawTest : public ListTest {
protected:
    void SetUp() override
    {
        // Calls the host fixture directly and skips ListTest::SetUp, which would already have
        // created the list without the owner-draw style.
        HostWindowTest::SetUp();
        ASSERT_TRUE(panel.CreateChild(host.Handle(), {10, 10, 610, 370}));
        Make(LVS_OWNERDRAWFIXED);
        list.SetListType(2);
        list.SetItemText(0, 1, "");  // row 0: the second cell is empty
    }
    // Draws one row onto the canvas as the list does on WM_DRAWITEM.
    RECT DrawRow(Canvas& canvas, int nItem, UINT nState)
    {
        RECT rc = {};
        list.GetItemRect(nItem, &rc, LVIR_BOUNDS);
        const int nTop = rc.top;
        ::OffsetRect(&rc, 0, -nTop);
        DRAWITEMSTRUCT dis = {};
        dis.CtlType = ODT_LISTVIEW;
        dis.itemID = static_cast<UINT>(nItem);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = nState;
        dis.hwndItem = list.m_hWnd;
        dis.hDC = canvas.Dc();
        dis.rcItem = rc;
        // An unusual fill colour makes pixels that the row leaves unpainted differ from the list's
        // background.
        canvas.Fill(RGB(1, 2, 3));
        list.DrawItem(&dis);
        return rc;
    }
    // The text colour as drawn: the list's, or the system's when unset.
    COLORREF Ink()
    {
        const COLORREF clr = list.GetTextColor();
        // A value with a high byte set, such as CLR_DEFAULT, is no RGB colour and could never
        // match a pixel.
        return (clr & 0xFF000000) ? ::GetSysColor(COLOR_WINDOWTEXT) : clr;
    }
    // Counts pixels of exactly the text colour in the columns from x0 up to but not including x1,
    // and the lines from 0 up to y1.
    int InkIn(const Canvas& canvas, int x0, int x1, int y1)
    {
        const COLORREF ink = Ink();
        int n = 0;
        for (int y = 0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += canvas.At(x, y) == ink;
        return n;
    }
};

TEST_F(OwnerDrawTest, TheFirstEmptyCellEndsTheRow)
{
    Canvas canvas(600, 24);
    RECT rc = DrawRow(canvas, 0, 0);
    const int h = rc.bottom - rc.top;
    EXPECT_GT(InkIn(canvas, 0, 80, h), 0);        // the code
    // The third cell of row 0 has text, but the empty cell before it stops the drawing, so x = 200
    // to 400 holds no ink.
    EXPECT_EQ(InkIn(canvas, 200, 400, h), 0);     // "银行" is never drawn
    EXPECT_EQ(canvas.At(300, h / 2), list.GetBkColor());  // the whole row is filled
    DrawRow(canvas, 2, 0);
    EXPECT_GT(InkIn(canvas, 200, 400, h), 0);     // a full row draws its third cell
}

TEST_F(OwnerDrawTest, ALongCellIsCutOnACharacterBoundaryAndEndsInDots)
{
    Canvas drawn(600, 24);
    RECT rc = DrawRow(drawn, 1, 0);
    const int h = rc.bottom - rc.top;

    // The same cell drawn by hand with the expected text.
    Canvas expected(600, 24);
    expected.Fill(list.GetBkColor());
    HDC hDC = expected.Dc();
    HGDIOBJ hOld = ::SelectObject(hDC, list.GetFont());
    ::SetBkMode(hDC, TRANSPARENT);
    ::SetTextColor(hDC, Ink());
    const listctl::TextWidthFn width = [hDC](const char* s, int n) {
        SIZE size = {0, 0};
        ::GetTextExtentPoint32A(hDC, s, n, &size);
        return static_cast<int>(size.cx);
    };
    const std::string name = "中国平安保险集团股份有限公司";
    // The 120-pixel column less 6 leaves 114 for the text. That is also why the clip below runs
    // from 80 to 194, while the text starts at 86.
    const std::string shown = listctl::FitCellText(name, 120 - 6, width);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    const std::string kept = shown.substr(0, shown.size() - 3);
    // The name is 14 characters of two bytes each. An odd length would mean that a character was
    // cut in half.
    EXPECT_EQ(kept.size() % 2, 0u);  // whole two-byte characters only
    EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
    RECT clip = {80, 0, 194, h};
    ::ExtTextOutA(hDC, 86, 2, ETO_CLIPPED, &clip, shown.data(), static_cast<UINT>(shown.size()), nullptr);
    ::SelectObject(hDC, hOld);

    // Compares the whole name column pixel by pixel, so font, offset, colour and clipping all have
    // to agree, not just the text.
    int nDiffer = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 80; x < 200; ++x)
            nDiffer += drawn.At(x, y) != expected.At(x, y);
    EXPECT_EQ(nDiffer, 0);
}

TEST_F(OwnerDrawTest, ASelectedRowGetsALightFrameInsteadOfAHighlight)
{
    Canvas canvas(600, 24);
    RECT rc = DrawRow(canvas, 2, ODS_SELECTED);
    // The frame lies on the first and last line inside the row's rectangle, so it stays within the
    // row.
    EXPECT_EQ(canvas.At(rc.left + 16, rc.top), RGB(218, 218, 218));
    EXPECT_EQ(canvas.At(rc.left + 16, rc.bottom - 1), RGB(218, 218, 218));
    EXPECT_EQ(canvas.At(300, (rc.top + rc.bottom) / 2), list.GetBkColor());
}

TEST_F(OwnerDrawTest, ScreenshotOfAListWithASelectionAndACutCell)
{
    list.SetListType(1);  // list images
    for (int i = 0; i < 3; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_IMAGE;
        item.iItem = i;
        // Rows 0 to 2 take images 0 to 2 and the row inserted below takes 3, so all four list
        // images appear.
        item.iImage = i;
        list.SetItem(&item);
    }
    // Refills the cell that SetUp emptied; otherwise this row would end after its code.
    list.SetItemText(0, 1, "浦发银行");
    list.InsertItem(3, "000001", 3);
    list.SetItemText(3, 1, "平安银行");
    list.SetItemText(3, 2, "深圳主板");
    Select(1);
    ::RedrawWindow(host.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    harness::Image image;
    ASSERT_TRUE(harness::CaptureWindow(host.Handle(), image));
    EXPECT_TRUE(harness::SavePng(image, harness::ArtifactPath("list_control.png")));
    // A loose lower bound: it proves that the frame was drawn without fixing its exact size.
    EXPECT_GT(image.Count(RGB(218, 218, 218)), 20u);  // the selection frame
}

}  // namespace
