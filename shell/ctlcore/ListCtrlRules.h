// The report list's display modes: which images and extended style a mode
// takes, what it tells its parent on a double click or a selection, which
// keys toggle checks, and when a drag starts and ends in a drop. The window
// class only wires these answers to messages.
#pragma once

#include <cstdint>

#include "framework/core/Types.h"
#include "resources/ControlResourceIds.h"

namespace listctl {

// Resources of the list images and drag cursors.
enum : UINT {
    kBitmapListImages = IDB_LIST_IMAGES,
    kBitmapCheckImages = IDB_CHECK_IMAGES,
    kCursorDragInside = IDC_DRAG_INSIDE,
    kCursorDragOutside = IDC_DRAG_OUTSIDE,
};

// The colours that the image bitmaps are masked with (0x00BBGGRR); the check
// images are masked with white wherever they are loaded.
enum : uint32_t {
    kMaskListImages = 0x808000,
    kMaskCheckImages = 0xFFFFFF,
};

// WM_USER + 10: selections and double clicks reported to the parent.
constexpr UINT kNotifyMessage = 0x0400 + 10;
// wParam of the double-click notifications (the double-click message id).
constexpr WPARAM kDoubleClickCode = 515;

// The extended list-view styles a mode sets (each replaces the previous).
enum : DWORD {
    kExHeaderDragDrop = 0x00000010,  // LVS_EX_HEADERDRAGDROP
    kExFullRowSelect = 0x00000020,   // LVS_EX_FULLROWSELECT
};

struct ModeLook {
    UINT nBitmap;
    uint32_t mask;
    // The extended style to set; 0 with bKeepExStyle leaves it as it is.
    DWORD dwExStyle;
    bool bKeepExStyle;
    // Check lists set the images straight as the small list; the other
    // modes through the framework, and only when the bitmap loaded (mode 20
    // always).
    bool bDirectSmallImages;
    bool bSetEvenWithoutBitmap;
};

ModeLook LookOfMode(int nMode) noexcept;

bool IsCheckMode(int nMode) noexcept;

// Whom a notification goes to, and what it carries in lParam.
enum class Target { None, Parent, GrandParent };
enum class Payload {
    None,
    Constant,     // lParam is the constant below
    ItemData,     // the item's data word
    ItemText,     // a CString* with the item's column-0 text, valid during the call
    ItemRecord,   // an LVITEM with the item index and its image index
};
enum class Channel { UserNotify, DragData };

struct Notification {
    Target target = Target::None;
    Channel channel = Channel::UserNotify;
    WPARAM wParam = 0;
    Payload payload = Payload::None;
    LPARAM lConstant = 0;
    // Mode 21 passes the double click on to the parent after notifying.
    bool bForwardDoubleClick = false;
};

// After the default processing of a double click, with an item at the
// selection mark.
Notification DoubleClickNotification(int nMode) noexcept;

// A reflected item change. uNewState is the item's new state bits.
Notification SelectionNotification(int nMode, UINT uNewState, bool bIndexValid, DWORD_PTR dwItemData) noexcept;

// Check-list keys (modes 18 and 19).
enum class CheckKeyAction { None, ToggleMark, CheckAll, UncheckAll };
CheckKeyAction CheckKeyOf(int nMode, UINT nVirtKey, bool bCtrlDown, bool bShiftDown) noexcept;

// The flipped check image (0 unchecked, 1 checked); any other index counts
// as unchecked.
inline int ToggledImage(int nImage) noexcept { return nImage == 1 ? 0 : 1; }

// Mode 21 forwards a key to a parent view unless it is space or a
// navigation key (0x20 to 0x29).
inline bool ForwardsKeyToView(UINT nVirtKey) noexcept { return nVirtKey < 0x20 || nVirtKey > 0x29; }

// Whether a mouse move starts drag tracking.
bool StartsDrag(int nMode, bool bDragEnabled, bool bLeftButtonDown, bool bMarkSelected) noexcept;

// How tracking ends. ptDown and ptLast are client points: the button-down
// point and the last mouse move the loop saw.
struct DragEnd {
    bool bArrowCursor;
    bool bDrop;  // "Compile Drag Data" (1, screen point) to the parent
};
DragEnd EndOfDrag(int nMode, bool bInsideList, long xDown, long yDown, long xLast, long yLast,
                  bool bHasParent) noexcept;

// Mode 8 reports every move outside the list while it tracks.
inline bool ReportsDragMoves(int nMode) noexcept { return nMode == 8; }

}  // namespace listctl
