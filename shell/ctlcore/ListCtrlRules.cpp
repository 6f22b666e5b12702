/*
 * Answers, as pure functions of the mode number and the input state, how the report list looks and
 * what it reports. Nothing is stored between calls and no message is sent: the caller gets a small
 * record or flag and acts on it. A record whose target is None means there is nothing to send.
 */
#include "shell/ctlcore/ListCtrlRules.h"

namespace listctl {

namespace {

constexpr UINT kStateFocused = 0x0001;   // LVIS_FOCUSED
constexpr UINT kStateSelected = 0x0002;  // LVIS_SELECTED
constexpr UINT kVkSpace = 0x20;
constexpr UINT kVkA = 'A';

}  // namespace

bool IsCheckMode(int nMode) noexcept { return nMode == 18 || nMode == 19; }

ModeLook LookOfMode(int nMode) noexcept
{
    // The style 0 is not applied here, because the fourth field tells the caller to keep the
    // present style.
    if (IsCheckMode(nMode))
        return {kBitmapCheckImages, kMaskCheckImages, 0, true, true, false};
    if (nMode == 20)
        return {kBitmapListImages, kMaskListImages, kExFullRowSelect, false, false, true};
    if (nMode == 21)
        return {kBitmapListImages, kMaskListImages, kExFullRowSelect, false, false, false};
    return {kBitmapListImages, kMaskListImages, kExHeaderDragDrop, false, false, false};
}

Notification DoubleClickNotification(int nMode) noexcept
{
    Notification n;
    switch (nMode) {
    case 1:
    case 8:
        n.target = Target::Parent;
        n.wParam = kDoubleClickCode;
        n.payload = Payload::Constant;
        n.lConstant = 10;
        break;
    case 2:
        n.target = Target::Parent;
        n.wParam = 2;
        n.payload = Payload::ItemData;
        break;
    case 4:
    case 16:
        n.target = Target::Parent;
        n.wParam = kDoubleClickCode;
        n.payload = Payload::ItemText;
        break;
    case 17:
        n.target = Target::GrandParent;
        n.wParam = kDoubleClickCode;
        n.payload = Payload::ItemData;
        break;
    case 18:
    case 19:
        n.target = Target::Parent;
        n.channel = Channel::DragData;
        n.wParam = kDoubleClickCode;
        n.payload = Payload::ItemRecord;
        break;
    case 21:
        n.target = Target::Parent;
        n.wParam = kDoubleClickCode;
        n.payload = Payload::ItemData;
        n.bForwardDoubleClick = true;
        break;
    // Modes without a case keep the defaults, so their double click is reported to nobody.
    default:
        break;
    }
    return n;
}

Notification SelectionNotification(int nMode, UINT uNewState, bool bIndexValid, DWORD_PTR dwItemData) noexcept
{
    Notification n;
    // This is an equality test, not a mask test: an item that is only selected, only focused, or
    // carries a further state bit is not reported. Mode 2 reports double clicks only.
    if (uNewState != (kStateFocused | kStateSelected) || !bIndexValid || nMode == 2)
        return n;
    n.target = nMode == 17 ? Target::GrandParent : Target::Parent;
    n.wParam = static_cast<WPARAM>(nMode);
    switch (nMode) {
    case 17:
    case 21:
        n.payload = Payload::ItemData;
        break;
    case 4:
    case 8:
        // The low word of the item data travels above the mode. Item data 0x12345 in mode 8 gives
        // 0x23450008; the higher bits are dropped.
        n.wParam = static_cast<WPARAM>(((dwItemData & 0xFFFF) << 16) | static_cast<unsigned>(nMode & 0xFFFF));
        n.payload = Payload::ItemText;
        break;
    default:
        n.payload = Payload::ItemText;
        break;
    }
    return n;
}

CheckKeyAction CheckKeyOf(int nMode, UINT nVirtKey, bool bCtrlDown, bool bShiftDown) noexcept
{
    if (!IsCheckMode(nMode))
        return CheckKeyAction::None;
    if (nVirtKey == kVkSpace)
        return CheckKeyAction::ToggleMark;
    // Ctrl is tested before Shift, so Ctrl+Shift+A checks all items.
    if (nVirtKey == kVkA && bCtrlDown)
        return CheckKeyAction::CheckAll;
    if (nVirtKey == kVkA && bShiftDown)
        return CheckKeyAction::UncheckAll;
    return CheckKeyAction::None;
}

bool StartsDrag(int nMode, bool bDragEnabled, bool bLeftButtonDown, bool bMarkSelected) noexcept
{
    if (!bLeftButtonDown || !bDragEnabled || !bMarkSelected)
        return false;
    return nMode != 4 && nMode != 16 && nMode != 17 && nMode != 21;
}

DragEnd EndOfDrag(int nMode, bool bInsideList, long xDown, long yDown, long xLast, long yLast,
                  bool bHasParent) noexcept
{
    // A move along one axis only is no drag: a drop needs both coordinates
    // changed, and the pointer outside the list.
    if (bInsideList || xLast == xDown || yLast == yDown)
        return {true, false};
    // Outside the list the arrow flag stays false in all modes, also when no drop follows.
    return {false, nMode == 8 && bHasParent};
}

}  // namespace listctl
