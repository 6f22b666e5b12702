/*
 * Builds the linkage menu as plain data from a caption callback, and finds the column under a
 * point. BuildLinkageMenu walks kRanges in order, so the table fixes both the order and the titles
 * of the sub-menus.
 */
#include "shell/ctlcore/LinkMenuPlan.h"

namespace linkmenu {

const char kLinkageGroup[] = "联动分析";

namespace {

struct Range {
    WORD first;
    WORD last;
    const char* title;
};
const Range kRanges[] = {
    {11223, 11236, "A股"},
    {11237, 11250, "B股"},
    {11251, 11264, "H股"},
    {11265, 11270, "其他"},
};

}  // namespace

LinkageMenu BuildLinkageMenu(const CaptionFn& caption)
{
    LinkageMenu menu;
    std::string text;
    if (caption(kLeadingFieldId, text)) {
        menu.bHasLeading = true;
        menu.leading = {kLeadingFieldId, text};
    }
    for (const Range& range : kRanges) {
        SubMenu* pSub = nullptr;
        for (WORD id = range.first; id <= range.last; ++id) {
            if (!caption(id, text))
                continue;
            // Created at the first id that has a caption, so a range without captions leaves no
            // sub-menu. The pointer stays valid because nothing more is pushed to subMenus until
            // the next range.
            if (!pSub) {
                menu.subMenus.push_back(SubMenu{range.title, {}});
                pSub = &menu.subMenus.back();
            }
            pSub->entries.push_back({id, text});
        }
    }
    return menu;
}

int ColumnAt(const std::vector<ColumnRect>& columns, int x, int y)
{
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnRect& r = columns[i];
        // Right and bottom are exclusive: at x = 50, columns [0, 50) and [50, 90) give only the
        // second.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return static_cast<int>(i);
    }
    return static_cast<int>(columns.size());
}

}  // namespace linkmenu
