// The test sheet's tab strip: layout of the items, the click and hot tests,
// selection by index and id, and the item update rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tradetest/ExchTabStrip.h"

namespace {

using namespace exchtab;

// Every text measures 10 pixels per byte.
int Width(const CString& text) { return text.GetLength() * 10; }

// Items "a", "bb", "ccc" (ids 134, 135, 136) laid out in (5, 0)-(200, 20):
// [7,19) [21,43) [45,77).
std::vector<TabItem> ThreeItems()
{
    std::vector<TabItem> items(3);
    const char* texts[3] = {"a", "bb", "ccc"};
    for (int i = 0; i < 3; ++i)
        SetItem(items, i, texts[i], 134 + i, 0);
    LayoutItems(items, {5, 0, 200, 20}, Width);
    return items;
}

std::string States(const std::vector<TabItem>& items)
{
    std::string s;
    for (const TabItem& item : items)
        s += static_cast<char>('0' + item.state);
    return s;
}

TEST(TabStripLayout, ItemsFollowEachOtherTwoPixelsApart)
{
    std::vector<TabItem> items(3);
    SetItem(items, 0, "a", 1, 0);
    SetItem(items, 1, "bb", 2, 0);
    SetItem(items, 2, "ccc", 3, 0);
    const TabRect stored = LayoutItems(items, {5, 3, 200, 20}, Width);
    const int expected[3][2] = {{7, 19}, {21, 43}, {45, 77}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].rect.left, expected[i][0]) << i;
        EXPECT_EQ(items[i].rect.right, expected[i][1]) << i;
        EXPECT_EQ(items[i].rect.top, 3);
        EXPECT_EQ(items[i].rect.bottom, 20);
    }
    EXPECT_EQ(stored.left, 5);
    EXPECT_EQ(stored.right, 77);
    EXPECT_EQ(stored.bottom, 20);

    std::vector<TabItem> none;
    const TabRect empty = LayoutItems(none, {5, 3, 200, 20}, Width);
    EXPECT_EQ(empty.right, 200);
}

TEST(TabStripItems, AnEmptyTextKeepsTheOldOneButIdAndExtraChange)
{
    std::vector<TabItem> items(2);
    ASSERT_TRUE(SetItem(items, 1, "②", 135, 7));
    ASSERT_TRUE(SetItem(items, 1, "", 200, 9));
    EXPECT_STREQ(items[1].text.GetString(), "②");
    EXPECT_EQ(items[1].id, 200);
    EXPECT_EQ(items[1].extra, 9);
    EXPECT_FALSE(SetItem(items, 2, "x", 1, 0));
    EXPECT_FALSE(SetItem(items, -1, "x", 1, 0));
}

TEST(TabStripItems, SelectionByIndexAndById)
{
    std::vector<TabItem> items = ThreeItems();
    items[2].state = kStateHot;
    SelectIndex(items, 1);
    EXPECT_EQ(States(items), "010");  // the hot mark goes too
    SelectById(items, 136);
    EXPECT_EQ(States(items), "001");
    SelectById(items, 7121);  // the optimisation page has no item
    EXPECT_EQ(States(items), "000");
    SelectIndex(items, 5);
    EXPECT_EQ(States(items), "000");
}

TEST(TabStripHitTest, ClickPicksTheItemUnderThePointElseTheSelectedElseTheFirst)
{
    struct Case {
        int x, y;
        int selected;  // -1 none
        int expected;
    };
    const Case cases[] = {
        {7, 5, -1, 0},     // first pixel of item 0
        {18, 5, -1, 0},    // last pixel of item 0
        {19, 5, 2, 2},     // the gap between items: the selected one
        {20, 5, -1, 0},    // the gap with none selected: item 0
        {21, 0, -1, 1},    // top edge of item 1
        {30, 20, 1, 1},    // below the items (bottom is outside): the selected
        {76, 19, 0, 2},    // last pixel of item 2
        {150, 5, 1, 1},    // the empty part of the strip
        {-1, -1, -1, 0},
    };
    for (const Case& c : cases) {
        std::vector<TabItem> items = ThreeItems();
        if (c.selected >= 0)
            SelectIndex(items, c.selected);
        EXPECT_EQ(HitTestClick(items, c.x, c.y), c.expected) << c.x << "," << c.y;
    }
    EXPECT_EQ(HitTestClick({}, 0, 0), -1);
}

TEST(TabStripHitTest, HotMarkFollowsTheMouseButNeverMarksTheSelectedItem)
{
    std::vector<TabItem> items = ThreeItems();
    SelectIndex(items, 0);
    // Over the selected item: nothing turns hot, but the item counts.
    EXPECT_EQ(HitTestHot(items, 10, 5), 0);
    EXPECT_EQ(States(items), "100");
    // Onto item 1, then item 2: the mark moves.
    EXPECT_EQ(HitTestHot(items, 22, 5), 1);
    EXPECT_EQ(States(items), "120");
    EXPECT_EQ(HitTestHot(items, 50, 5), 2);
    EXPECT_EQ(States(items), "102");
    // Off the items: the mark goes, and the answer still names the item
    // that was hot so that the strip repaints once more.
    EXPECT_EQ(HitTestHot(items, 150, 5), 2);
    EXPECT_EQ(States(items), "100");
    // Nothing hot and nothing under the point: let go of the mouse.
    EXPECT_EQ(HitTestHot(items, -1, -1), -1);
    EXPECT_EQ(States(items), "100");
}

}  // namespace
