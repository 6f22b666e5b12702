// The menus of the report lists' link header: which column a point is over,
// and the linkage menu built from the host's field captions.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/core/Types.h"
#include "resources/ControlResourceIds.h"

namespace linkmenu {

// The column menu of block analysis (menu resource 7014) and its commands.
enum : UINT {
    kColumnMenuId = IDR_COLUMN_MENU,
    kCmdAddColumn = ID_COLUMN_ADD,
    kCmdEditColumn = ID_COLUMN_EDIT,
    kCmdDeleteColumn = ID_COLUMN_DELETE,
};
// The first two columns of a block analysis list have no column menu.
constexpr int kFirstColumnWithMenu = 2;

// The "Compile Data" code that tells the dialog the clicked column.
constexpr int kColumnClickedCode = 10;

// The dictionary group of the linkage fields.
extern const char kLinkageGroup[];
// The plain item that heads the linkage menu.
constexpr WORD kLeadingFieldId = 11271;

struct MenuEntry {
    WORD id;
    std::string caption;
};
struct SubMenu {
    std::string title;
    std::vector<MenuEntry> entries;
};
struct LinkageMenu {
    bool bHasLeading = false;
    MenuEntry leading{0, {}};
    std::vector<SubMenu> subMenus;  // in the order A股, B股, H股, 其他; empty ones left out
    bool Empty() const { return !bHasLeading && subMenus.empty(); }
};

// The caption of a field id; false when the dictionary has none.
using CaptionFn = std::function<bool(WORD id, std::string& caption)>;

// Item 11271 first, then the ids 11223 to 11270 in ascending order, each in
// the sub-menu of its range: 11223-11236 "A股", 11237-11250 "B股",
// 11251-11264 "H股", 11265-11270 "其他".
LinkageMenu BuildLinkageMenu(const CaptionFn& caption);

// The first column whose rectangle holds the point, else the column count.
struct ColumnRect {
    int left, top, right, bottom;
};
int ColumnAt(const std::vector<ColumnRect>& columns, int x, int y);

}  // namespace linkmenu
