// Control wrappers where a fault could hide: texts read back whole and as
// bytes, indexes that do not exist, 32-bit ranges, the tooltip record size,
// rich edit positions that count characters.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "TestWinIds.h"
#include "WinTestSupport.h"
#include "framework/win/CommonControls.h"
#include "framework/win/Controls.h"
#include "framework/win/ImageList.h"
#include "framework/win/ListCtrl.h"
#include "framework/win/RichEdit.h"
#include "framework/win/TreeCtrl.h"

namespace {

using wintest::HostTest;

// Two characters of two bytes each in code page 936. The byte lengths in the tests below are
// multiples of these 4 bytes.
const char kMa[] = "\xBE\xF9\xCF\xDF";  // 均线

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class ControlsTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // The controls under test are created inside this window, not directly in the host, so the
        // base SetUp has to come first.
        ASSERT_TRUE(parent.Create(nullptr, "", WS_VISIBLE, CRect(0, 0, 600, 400), host.Handle(), 1));
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        HostTest::TearDown();
    }
    CWnd parent;
};

// An index and the text it must give. Item 2 really is empty, while 3, -1 and 999 do not exist;
// both kinds read back as an empty string.
struct ItemCase {
    int index;
    const char* text;
};

class ListItemTextTest : public ControlsTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ListItemTextTest, ListAndComboItemTextsAreBytesAndEmptyForMissingItems)
{
    CListBox list;
    CComboBox combo;
    // Neither control asks for sorting, so the order of the AddString calls is also the order of
    // the indexes.
    ASSERT_TRUE(list.Create(WS_VISIBLE | LBS_NOTIFY, CRect(0, 0, 100, 100), &parent, 10));
    ASSERT_TRUE(combo.Create(WS_VISIBLE | CBS_DROPDOWNLIST, CRect(110, 0, 210, 100), &parent, 11));
    for (const char* s : {"MA", kMa, ""}) {
        list.AddString(s);
        combo.AddString(s);
    }
    const ItemCase& c = GetParam();
    EXPECT_EQ(std::string(list.GetText(c.index).GetString()), c.text);
    EXPECT_EQ(std::string(combo.GetLBText(c.index).GetString()), c.text);
}

INSTANTIATE_TEST_SUITE_P(Indexes, ListItemTextTest,
                         ::testing::Values(ItemCase{0, "MA"}, ItemCase{1, kMa}, ItemCase{2, ""},
                                           ItemCase{3, ""}, ItemCase{-1, ""}, ItemCase{999, ""}));

TEST_F(ControlsTest, MultilineEditReturnsAChineseLineWhole)
{
    CEdit edit;
    // ES_AUTOHSCROLL switches off word wrap. Without it the 80 characters of the second line would
    // not fit into 300 pixels, and the line count would be more than 2.
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_MULTILINE | ES_AUTOHSCROLL, CRect(0, 0, 300, 100), &parent, 12));
    std::string second = Repeat(kMa, 40);
    edit.SetWindowText(("MA5\r\n" + second).c_str());
    EXPECT_EQ(edit.GetLineCount(), 2);
    EXPECT_EQ(std::string(edit.GetLine(1).GetString()), second);
    EXPECT_EQ(std::string(edit.GetLine(0).GetString()), "MA5");
    EXPECT_EQ(std::string(edit.GetLine(7).GetString()), "");
}

TEST_F(ControlsTest, ListViewCellTextIsReadWholeHoweverLong)
{
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT, CRect(0, 0, 400, 200), &parent, 13));
    list.InsertColumn(0, "名称", LVCFMT_LEFT, 100);
    list.InsertColumn(1, "说明", LVCFMT_LEFT, 200);
    ASSERT_EQ(list.InsertItem(0, kMa), 0);
    // 600 copies of 4 bytes. The list view gives no length in advance and fills whatever buffer it
    // gets, so a whole text shows that the read goes on until everything fits.
    std::string longText = Repeat(kMa, 600);  // 2400 bytes
    ASSERT_TRUE(list.SetItemText(0, 1, longText.c_str()));
    EXPECT_EQ(std::string(list.GetItemText(0, 0).GetString()), kMa);
    EXPECT_EQ(std::string(list.GetItemText(0, 1).GetString()), longText);
    // The list has one row, so 5 and -1 both name rows that do not exist.
    EXPECT_EQ(std::string(list.GetItemText(5, 0).GetString()), "");
    EXPECT_EQ(std::string(list.GetItemText(-1, 0).GetString()), "");

    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    POSITION pos = list.GetFirstSelectedItemPosition();
    // The call returns the row at pos and moves pos on to the next selected row. With row 0 the
    // only one selected, pos becomes null, which is what ends a caller's loop.
    EXPECT_EQ(list.GetNextSelectedItem(pos), 0);
    EXPECT_EQ(pos, nullptr);
}

TEST_F(ControlsTest, TreeLabelsAreReadWholeAndTheRootCannotBeDeletedAsAnItem)
{
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASLINES, CRect(0, 0, 300, 200), &parent, 14));
    HTREEITEM hRoot = tree.InsertItem("技术指标");
    std::string longLabel = Repeat(kMa, 300);  // 1200 bytes
    HTREEITEM hChild = tree.InsertItem(longLabel.c_str(), hRoot);
    ASSERT_NE(hChild, nullptr);
    EXPECT_EQ(tree.GetParentItem(hChild), hRoot);
    EXPECT_EQ(tree.GetChildItem(hRoot), hChild);
    EXPECT_EQ(std::string(tree.GetItemText(hChild).GetString()), longLabel);
    EXPECT_EQ(std::string(tree.GetItemText(nullptr).GetString()), "");
    EXPECT_TRUE(tree.SetItemData(hChild, 0x1234));
    EXPECT_EQ(tree.GetItemData(hChild), 0x1234u);
    // The tree view message for deleting an item takes TVI_ROOT to mean all items. The wrapper
    // refuses it, and the count of 2 proves that nothing was removed; clearing the tree has its
    // own method.
    EXPECT_FALSE(tree.DeleteItem(TVI_ROOT));
    EXPECT_EQ(tree.GetCount(), 2u);
    EXPECT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetCount(), 0u);
}

TEST_F(ControlsTest, ToolTipTakesToolsWithTheVersion5RecordSize)
{
    TTTOOLINFOA ti;
    CToolTipCtrl::FillInToolInfo(ti, parent.m_hWnd, 1);
    // In a 32-bit build the fields up to lParam take 4+4+4+4+16+4+4+4 = 44 bytes. The reserved
    // pointer after them would make 48, a size that version 5 of the common controls rejects.
    EXPECT_EQ(ti.cbSize, 44u);
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&parent));
    CButton button;
    ASSERT_TRUE(button.Create("按钮", WS_VISIBLE, CRect(0, 0, 80, 24), &parent, 15));
    ASSERT_TRUE(tip.AddTool(&button, "公式说明"));
    // The second kind of tool: a rectangle of a window, known by the window and the id 7 together.
    // The button above is a tool as a whole and is known by its handle alone.
    ASSERT_TRUE(tip.AddTool(parent.m_hWnd, "区域", CRect(100, 0, 200, 50), 7));
    EXPECT_EQ(tip.GetToolCount(), 2);
    EXPECT_EQ(std::string(tip.GetText(button.m_hWnd).GetString()), "\xB9\xAB\xCA\xBD\xCB\xB5\xC3\xF7");
    tip.UpdateTipText("新", parent.m_hWnd, 7);
    EXPECT_EQ(std::string(tip.GetText(parent.m_hWnd, 7).GetString()), "\xD0\xC2");
    // No tool was added with id 99, so there is no text to give.
    EXPECT_EQ(std::string(tip.GetText(parent.m_hWnd, 99).GetString()), "");
    tip.DelTool(button.m_hWnd);
    EXPECT_EQ(tip.GetToolCount(), 1);
}

TEST_F(ControlsTest, RichEditIsTheAnsiVersion2ClassAndItsPositionsCountCharacters)
{
    CRichEditCtrl edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | ES_MULTILINE, CRect(0, 0, 300, 100), &parent, 16));
    EXPECT_EQ(harness::ClassNameOf(edit.m_hWnd), "RichEdit20A");
    edit.SetWindowText("均线MA");
    // Two Chinese characters and two Latin letters: 4 characters, but 2*2 + 2*1 = 6 bytes.
    // Positions use the first count and buffers need the second.
    EXPECT_EQ(edit.GetTextLength(), 4);
    EXPECT_EQ(edit.GetTextByteLength(), 6);
    EXPECT_EQ(std::string(edit.GetTextRange(0, 2).GetString()), kMa);
    // An end of -1 means up to the end of the text, while an end before the start, as in the next
    // check, gives an empty string.
    EXPECT_EQ(std::string(edit.GetTextRange(2, -1).GetString()), "MA");
    EXPECT_EQ(std::string(edit.GetTextRange(3, 1).GetString()), "");
    edit.SetSel(1, 3);
    // Characters 1 and 2 are the second Chinese one, bytes CF DF, and the M. Counted in bytes, the
    // same range would have split a character.
    EXPECT_EQ(std::string(edit.GetSelText().GetString()), "\xCF\xDF" "M");

    CHARFORMATA cf = {};
    // The test leaves cbSize at zero. The rich edit message needs it to tell the structure's
    // version, so the wrapper has to supply it.
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = RGB(255, 0, 0);
    EXPECT_TRUE(edit.SetSelectionCharFormat(cf));
    CHARFORMATA got = {};
    edit.GetSelectionCharFormat(got);
    EXPECT_EQ(got.crTextColor, RGB(255, 0, 0));
}

TEST_F(ControlsTest, RangesAboveSixteenBitsSurviveInSpinAndProgress)
{
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(WS_VISIBLE, CRect(0, 0, 80, 20), &parent, 17));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, CRect(80, 0, 95, 20), &parent, 18));
    spin.SetBuddy(buddy.m_hWnd);
    EXPECT_EQ(spin.GetBuddy(), buddy.m_hWnd);
    spin.SetRange32(-100000, 100000);
    int nLow = 0;
    int nHigh = 0;
    spin.GetRange32(nLow, nHigh);
    EXPECT_EQ(nLow, -100000);
    EXPECT_EQ(nHigh, 100000);
    // Cut to 16 bits, 70000 would come back as 70000 - 65536 = 4464. bError starts as TRUE, so the
    // check on it passes only if the call really writes it.
    spin.SetPos(70000);
    BOOL bError = TRUE;
    EXPECT_EQ(spin.GetPos(&bError), 70000);
    EXPECT_FALSE(bError);

    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_VISIBLE, CRect(0, 30, 200, 50), &parent, 19));
    progress.SetRange32(0, 200000);
    // The same test for the progress bar, where 16 bits would leave 150000 - 131072 = 18928.
    progress.SetPos(150000);
    EXPECT_EQ(progress.GetPos(), 150000);
    progress.GetRange(nLow, nHigh);
    EXPECT_EQ(nHigh, 200000);
}

TEST_F(ControlsTest, TabItemTextsAndSelection)
{
    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(0, 0, 300, 40), &parent, 20));
    EXPECT_EQ(tabs.InsertItem(0, "技术指标"), 0);
    EXPECT_EQ(tabs.InsertItem(1, "交易系统"), 1);
    EXPECT_EQ(tabs.GetItemCount(), 2);
    EXPECT_EQ(std::string(tabs.GetItemText(1).GetString()), "\xBD\xBB\xD2\xD7\xCF\xB5\xCD\xB3");
    // Two tabs have the indexes 0 and 1, so 2 is the first one that does not exist.
    EXPECT_EQ(std::string(tabs.GetItemText(2).GetString()), "");
    tabs.SetCurSel(1);
    EXPECT_EQ(tabs.GetCurSel(), 1);
}

TEST_F(ControlsTest, DatePickerKeepsADateAndCanShowNone)
{
    CDateTimeCtrl picker;
    // DTS_SHOWNONE gives the control its check box. Setting no date with a null pointer, as done
    // below, works only with this style.
    ASSERT_TRUE(picker.Create(WS_VISIBLE | DTS_SHOWNONE, CRect(0, 0, 150, 24), &parent, 21));
    SYSTEMTIME st = {};
    st.wYear = 2008;
    st.wMonth = 8;
    st.wDay = 8;
    ASSERT_TRUE(picker.SetTime(&st));
    SYSTEMTIME got = {};
    EXPECT_EQ(picker.GetTime(&got), static_cast<DWORD>(GDT_VALID));
    EXPECT_EQ(got.wYear, 2008);
    EXPECT_EQ(got.wMonth, 8);
    EXPECT_EQ(got.wDay, 8);
    ASSERT_TRUE(picker.SetTime(nullptr));
    EXPECT_EQ(picker.GetTime(&got), static_cast<DWORD>(GDT_NONE));
    // A null target is reported as an error, which keeps it apart from GDT_NONE, the answer for a
    // picker that shows no date.
    EXPECT_EQ(picker.GetTime(nullptr), static_cast<DWORD>(GDT_ERROR));
}

TEST_F(ControlsTest, AnimationRefusesAClipThatIsNotThere)
{
    CAnimateCtrl animation;
    ASSERT_TRUE(animation.Create(WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 22));
    // There is no clip with this id to load, and Open must say so by its result.
    EXPECT_FALSE(animation.Open(9999u));
}

}  // namespace
