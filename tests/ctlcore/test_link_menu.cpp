/*
 * Checks how caption lookups by id become a linkage menu, and how a point is matched to a column.
 * From stands in for the caption source: ids it lacks are reported as absent, and the tests then
 * see which items and sub-menus remain. Nothing is shared between tests.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shell/ctlcore/LinkMenuPlan.h"

namespace {

using namespace linkmenu;

CaptionFn From(const std::map<WORD, std::string>& captions)
{
    // Captured by value, so the returned function stays valid after a temporary map is gone.
    return [captions](WORD id, std::string& text) {
        auto it = captions.find(id);
        if (it == captions.end())
            return false;
        text = it->second;
        return true;
    };
}

TEST(LinkageMenu, OnlyIds11251And11271GiveTheLeadingItemAndOneHShareSubMenu)
{
    LinkageMenu menu = BuildLinkageMenu(From({{11251, "H股代码"}, {11271, "删除本列"}}));
    ASSERT_TRUE(menu.bHasLeading);
    EXPECT_EQ(menu.leading.id, 11271);
    EXPECT_EQ(menu.leading.caption, "删除本列");
    ASSERT_EQ(menu.subMenus.size(), 1u);
    EXPECT_EQ(menu.subMenus[0].title, "H股");
    ASSERT_EQ(menu.subMenus[0].entries.size(), 1u);
    EXPECT_EQ(menu.subMenus[0].entries[0].id, 11251);
}

TEST(LinkageMenu, RangesKeepTheirOrderIdsAscendAndUnknownIdsAreLeftOut)
{
    // 11222 and 11272 lie just outside the accepted ids and must vanish even though they have
    // captions.
    LinkageMenu menu = BuildLinkageMenu(From({{11270, "每股净资产"}, {11224, "A股名称"}, {11223, "A股代码"},
                                              {11250, "B股末"}, {11222, "不在范围"}, {11272, "也不在"}}));
    EXPECT_FALSE(menu.bHasLeading);
    ASSERT_EQ(menu.subMenus.size(), 3u);
    EXPECT_EQ(menu.subMenus[0].title, "A股");
    ASSERT_EQ(menu.subMenus[0].entries.size(), 2u);
    EXPECT_EQ(menu.subMenus[0].entries[0].id, 11223);
    EXPECT_EQ(menu.subMenus[0].entries[1].id, 11224);
    EXPECT_EQ(menu.subMenus[1].title, "B股");
    EXPECT_EQ(menu.subMenus[2].title, "其他");
    EXPECT_EQ(menu.subMenus[2].entries[0].caption, "每股净资产");
    EXPECT_TRUE(BuildLinkageMenu(From({{11222, "x"}})).Empty());
}

TEST(LinkageMenu, TheColumnUnderThePointOrTheColumnCount)
{
    const std::vector<ColumnRect> columns = {{0, 0, 80, 20}, {80, 0, 160, 20}, {160, 0, 200, 20}};
    EXPECT_EQ(ColumnAt(columns, 10, 5), 0);
    // A column includes its left edge but not its right: x = 80 belongs to column 1, and 200 to
    // none.
    EXPECT_EQ(ColumnAt(columns, 80, 5), 1);
    EXPECT_EQ(ColumnAt(columns, 199, 19), 2);
    EXPECT_EQ(ColumnAt(columns, 200, 5), 3);  // beyond the last column
    EXPECT_EQ(ColumnAt(columns, 50, 25), 3);
    EXPECT_EQ(ColumnAt({}, 0, 0), 0);
}

}  // namespace
