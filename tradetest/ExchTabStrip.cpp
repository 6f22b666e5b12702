/*
 * Computes the positions, the selection and the mouse tracking of a row of text tabs, as free
 * functions over a vector the caller owns. LayoutItems writes the rectangles that both hit tests
 * read, so it has to run again after a text has changed. Selected and hot share one state value
 * per item, which keeps an item from being both.
 */
#include "tradetest/ExchTabStrip.h"

namespace exchtab {

TabRect LayoutItems(std::vector<TabItem>& items, const TabRect& client, const TextWidthFn& textWidth)
{
    int x = client.left;
    for (TabItem& item : items) {
        // For a client left of 0 and text widths of 30 and 40 the items span 2 to 34 and 36 to 78,
        // and the returned right edge is 78.
        item.rect = client;
        item.rect.left = x + 2;
        item.rect.right = item.rect.left + (textWidth ? textWidth(item.text) : 0) + 2;
        x = item.rect.right;
    }
    TabRect stored = client;
    if (!items.empty())
        stored.right = items.back().rect.right;
    return stored;
}

bool SetItem(std::vector<TabItem>& items, int index, const CString& text, int id, int extra)
{
    if (index < 0 || index >= static_cast<int>(items.size()))
        return false;
    TabItem& item = items[static_cast<size_t>(index)];
    if (!text.IsEmpty())
        item.text = text;
    item.id = id;
    item.extra = extra;
    return true;
}

void SelectIndex(std::vector<TabItem>& items, int index)
{
    for (size_t i = 0; i < items.size(); ++i)
        items[i].state = static_cast<int>(i) == index ? kStateSelected : kStateNormal;
}

void SelectById(std::vector<TabItem>& items, int id)
{
    for (TabItem& item : items)
        item.state = item.id == id ? kStateSelected : kStateNormal;
}

int HitTestClick(const std::vector<TabItem>& items, int x, int y)
{
    if (items.empty())
        return -1;
    int hit = -1;
    int selected = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].rect.Contains(x, y))
            hit = static_cast<int>(i);
        // The first selected item is kept, while hit is overwritten and ends at the last match.
        if (selected < 0 && items[i].state == kStateSelected)
            selected = static_cast<int>(i);
    }
    if (hit >= 0)
        return hit;
    return selected >= 0 ? selected : 0;
}

int HitTestHot(std::vector<TabItem>& items, int x, int y)
{
    int result = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        TabItem& item = items[i];
        const bool wasHot = item.state == kStateHot;
        if (wasHot)
            result = static_cast<int>(i);
        if (item.rect.Contains(x, y)) {
            if (item.state != kStateSelected)
                item.state = kStateHot;
            result = static_cast<int>(i);
        } else if (wasHot) {
            // The item that just lost the point has already set the result, so this call does not
            // return -1; the next one outside the strip does.
            item.state = kStateNormal;
        }
    }
    return result;
}

}  // namespace exchtab
