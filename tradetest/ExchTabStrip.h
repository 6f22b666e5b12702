// The arithmetic of the test sheet's tab strip: one text item per wizard
// page, laid out left to right, with a selected item and a hot one (under
// the mouse). The window (tradetest/win/TabCtrlExch.h) measures and paints;
// everything it decides is decided here.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/core/CString.h"

namespace exchtab {

// Client coordinates; a point is inside when left <= x < right and
// top <= y < bottom (as the system's point test).
struct TabRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool Contains(int x, int y) const noexcept { return x >= left && x < right && y >= top && y < bottom; }
    bool IsEmpty() const noexcept { return right <= left || bottom <= top; }
};

enum : uint8_t { kStateNormal = 0, kStateSelected = 1, kStateHot = 2 };

struct TabItem {
    TabRect rect;
    CString text;
    uint8_t state = kStateNormal;
    int extra = 0;  // kept for the owner, never read here
    int id = 0;     // handed to the click callback, searched by SelectById
};

// Width in pixels of an item's text.
using TextWidthFn = std::function<int(const CString& text)>;

// Each item gets the client rectangle's height, starts 2 pixels after the
// previous one's right edge (the first 2 after the client's left) and is
// its text's width plus 2 wide. Returns the client rectangle with its right
// edge at the last item's (unchanged without items).
TabRect LayoutItems(std::vector<TabItem>& items, const TabRect& client, const TextWidthFn& textWidth);

// The text changes only when the given one is not empty; id and extra word
// always. False for an index that names no item.
bool SetItem(std::vector<TabItem>& items, int index, const CString& text, int id, int extra);

// Selected for that index, normal for every other item (hot marks too).
void SelectIndex(std::vector<TabItem>& items, int index);
// Selected for every item with the id, normal for the others.
void SelectById(std::vector<TabItem>& items, int id);

// The item a click at (x, y) means: the last one containing the point, else
// the selected one, else item 0; -1 without items.
int HitTestClick(const std::vector<TabItem>& items, int x, int y);

// Moves the hot mark to the item under (x, y) (a selected item never turns
// hot; one that was hot and no longer holds the point turns normal).
// Returns the index of the item under the point, else of the item that was
// hot before, else -1: -1 means nothing needs redrawing and the mouse can
// be let go.
int HitTestHot(std::vector<TabItem>& items, int x, int y);

}  // namespace exchtab
