/*
 * Checks by table how the integer mode of a list control decides its images, notifications, check
 * keys and dragging. Plain values go in and the returned struct or flag is compared, so no window
 * is needed and no state passes from one test to the next. The mode runs through nearly every
 * rule, so a changed mode has to be followed through each table. Modes 18 and 19 are the check
 * lists and differ from the rest in several of them.
 */
#include <gtest/gtest.h>

#include "shell/ctlcore/ListCtrlRules.h"

namespace {

using namespace listctl;

TEST(ListModes, ImagesAndExtendedStyleByMode)
{
    const struct {
        int mode;
        UINT bitmap;
        uint32_t mask;
        DWORD ex;
        // True just in the rows where ex is 0, modes 18 and 19, so that 0 must not be read as a
        // request to clear the extended style.
        bool keep;
        bool direct;
    } cases[] = {
        {0, kBitmapListImages, 0x808000, kExHeaderDragDrop, false, false},
        {1, kBitmapListImages, 0x808000, kExHeaderDragDrop, false, false},
        {8, kBitmapListImages, 0x808000, kExHeaderDragDrop, false, false},
        {17, kBitmapListImages, 0x808000, kExHeaderDragDrop, false, false},
        {18, kBitmapCheckImages, 0xFFFFFF, 0, true, true},
        {19, kBitmapCheckImages, 0xFFFFFF, 0, true, true},
        {20, kBitmapListImages, 0x808000, kExFullRowSelect, false, false},
        {21, kBitmapListImages, 0x808000, kExFullRowSelect, false, false},
        {99, kBitmapListImages, 0x808000, kExHeaderDragDrop, false, false},
    };
    // Mode 99 has no look of its own and gets that of mode 0, so an unknown mode still yields
    // usable images.
    for (const auto& c : cases) {
        ModeLook look = LookOfMode(c.mode);
        EXPECT_EQ(look.nBitmap, c.bitmap) << c.mode;
        EXPECT_EQ(look.mask, c.mask) << c.mode;
        EXPECT_EQ(look.dwExStyle, c.ex) << c.mode;
        EXPECT_EQ(look.bKeepExStyle, c.keep) << c.mode;
        EXPECT_EQ(look.bDirectSmallImages, c.direct) << c.mode;
    }
    // Modes 20 and 21 agree in every column of the table; this flag is what separates them.
    EXPECT_TRUE(LookOfMode(20).bSetEvenWithoutBitmap);
    EXPECT_FALSE(LookOfMode(21).bSetEvenWithoutBitmap);
}

TEST(ListModes, DoubleClickNotificationsByMode)
{
    const struct {
        int mode;
        Target target;
        Channel channel;
        WPARAM wParam;
        Payload payload;
        bool forward;
    } cases[] = {
        {1, Target::Parent, Channel::UserNotify, 515, Payload::Constant, false},
        {8, Target::Parent, Channel::UserNotify, 515, Payload::Constant, false},
        {2, Target::Parent, Channel::UserNotify, 2, Payload::ItemData, false},
        {4, Target::Parent, Channel::UserNotify, 515, Payload::ItemText, false},
        {16, Target::Parent, Channel::UserNotify, 515, Payload::ItemText, false},
        {17, Target::GrandParent, Channel::UserNotify, 515, Payload::ItemData, false},
        {18, Target::Parent, Channel::DragData, 515, Payload::ItemRecord, false},
        {19, Target::Parent, Channel::DragData, 515, Payload::ItemRecord, false},
        {21, Target::Parent, Channel::UserNotify, 515, Payload::ItemData, true},
    };
    // The target and payload change independently: modes 17 and 21 both send the item data, but
    // one to the grandparent and the other to the parent, and of these rows just 21 also forwards
    // the double click.
    for (const auto& c : cases) {
        Notification n = DoubleClickNotification(c.mode);
        EXPECT_EQ(n.target, c.target) << c.mode;
        EXPECT_EQ(n.channel, c.channel) << c.mode;
        EXPECT_EQ(n.wParam, c.wParam) << c.mode;
        EXPECT_EQ(n.payload, c.payload) << c.mode;
        EXPECT_EQ(n.bForwardDoubleClick, c.forward) << c.mode;
    }
    // The constant is checked for mode 1 alone; the table merely says that modes 1 and 8 send one.
    EXPECT_EQ(DoubleClickNotification(1).lConstant, 10);
    for (int mode : {0, 3, 20, 22})
        EXPECT_EQ(DoubleClickNotification(mode).target, Target::None) << mode;
}

TEST(ListModes, SelectionNotificationsByMode)
{
    // Two state bits, 1 and 2, combined. The rule compares the whole value: either bit alone is
    // refused, and so is 3 with a further bit such as 0x1000.
    const UINT kFocusedSelected = 3;
    // Modes 4 and 8 put the low word of this value above the mode: 0x5678 and 4 give 0x56780004.
    // The upper half, 0x1234, is lost there, so the four digits differ to show which half was
    // taken.
    const DWORD_PTR data = 0x12345678;
    const struct {
        int mode;
        Target target;
        WPARAM wParam;
        Payload payload;
    } cases[] = {
        {17, Target::GrandParent, 17, Payload::ItemData},
        {21, Target::Parent, 21, Payload::ItemData},
        {2, Target::None, 0, Payload::None},
        {4, Target::Parent, 0x56780004, Payload::ItemText},
        {8, Target::Parent, 0x56780008, Payload::ItemText},
        {16, Target::Parent, 16, Payload::ItemText},
        {0, Target::Parent, 0, Payload::ItemText},
        {18, Target::Parent, 18, Payload::ItemText},
    };
    for (const auto& c : cases) {
        Notification n = SelectionNotification(c.mode, kFocusedSelected, true, data);
        EXPECT_EQ(n.target, c.target) << c.mode;
        EXPECT_EQ(n.channel, Channel::UserNotify) << c.mode;
        EXPECT_EQ(n.wParam, c.wParam) << c.mode;
        EXPECT_EQ(n.payload, c.payload) << c.mode;
    }
    // Only a state of exactly focused and selected, for a valid index.
    for (UINT state : {0u, 1u, 2u, 3u | 0x1000u})
        EXPECT_EQ(SelectionNotification(1, state, true, data).target, Target::None) << state;
    // The right state is not enough: without a valid index no notification goes out.
    EXPECT_EQ(SelectionNotification(1, kFocusedSelected, false, data).target, Target::None);
}

TEST(ListModes, CheckKeysOnlyInCheckLists)
{
    // Space toggles whatever the two modifier flags are, whereas 'A' needs one of them to have an
    // effect.
    EXPECT_EQ(CheckKeyOf(18, ' ', false, false), CheckKeyAction::ToggleMark);
    EXPECT_EQ(CheckKeyOf(19, ' ', true, true), CheckKeyAction::ToggleMark);
    EXPECT_EQ(CheckKeyOf(18, 'A', true, false), CheckKeyAction::CheckAll);
    EXPECT_EQ(CheckKeyOf(18, 'A', true, true), CheckKeyAction::CheckAll);  // Ctrl wins
    EXPECT_EQ(CheckKeyOf(19, 'A', false, true), CheckKeyAction::UncheckAll);
    EXPECT_EQ(CheckKeyOf(18, 'A', false, false), CheckKeyAction::None);
    EXPECT_EQ(CheckKeyOf(18, 'B', true, false), CheckKeyAction::None);
    EXPECT_EQ(CheckKeyOf(1, ' ', false, false), CheckKeyAction::None);
    EXPECT_EQ(CheckKeyOf(1, 'A', true, false), CheckKeyAction::None);
    EXPECT_EQ(ToggledImage(0), 1);
    EXPECT_EQ(ToggledImage(1), 0);
    // Any image other than 1 counts as unchecked here, so 5 becomes 1 rather than 0 or 4.
    EXPECT_EQ(ToggledImage(5), 1);
}

TEST(ListModes, ViewKeyForwardingSkipsSpaceAndNavigation)
{
    // Both ends of the withheld range are included; 0x2A, the next code, is already forwarded in
    // the loop below.
    for (UINT vk = 0x20; vk <= 0x29; ++vk)
        EXPECT_FALSE(ForwardsKeyToView(vk)) << vk;
    for (UINT vk : {0x08u, 0x0Du, 0x1Bu, 0x2Au, 0x2Eu, 0x41u, 0x70u})
        EXPECT_TRUE(ForwardsKeyToView(vk)) << vk;
}

TEST(ListDrag, StartsOnlyWithTheButtonDownOnASelectedMarkInADragMode)
{
    for (int mode : {0, 1, 2, 8, 18, 19, 20})
        EXPECT_TRUE(StartsDrag(mode, true, true, true)) << mode;
    for (int mode : {4, 16, 17, 21})
        EXPECT_FALSE(StartsDrag(mode, true, true, true)) << mode;
    // Each of these calls clears one of the three conditions in a mode that can drag, showing that
    // all three are required.
    EXPECT_FALSE(StartsDrag(8, false, true, true));
    EXPECT_FALSE(StartsDrag(8, true, false, true));
    EXPECT_FALSE(StartsDrag(8, true, true, false));
}

TEST(ListDrag, DropsOnlyOutsideTheListAfterAMoveOnBothAxes)
{
    const struct {
        int mode;
        bool inside;
        long x, y;
        bool parent;
        bool arrow;
        bool drop;
    } cases[] = {
        {8, false, 50, 60, true, false, true},    // outside, both axes: the drop
        {8, true, 50, 60, true, true, false},     // inside the list
        {8, false, 10, 60, true, true, false},    // only down
        {8, false, 50, 20, true, true, false},    // only across
        {8, false, 10, 20, true, true, false},    // not moved
        {8, false, 50, 60, false, false, false},  // no parent to tell
        {1, false, 50, 60, true, false, false},   // not a drag source
    };
    for (const auto& c : cases) {
        // The drag starts at (10, 20). The end point (50, 60) differs on both axes and drops,
        // while (10, 60) and (50, 20) each share one coordinate with the start and do not.
        DragEnd end = EndOfDrag(c.mode, c.inside, 10, 20, c.x, c.y, c.parent);
        // The arrow is asked for when a drag in mode 8 ends without a drop. With no parent, or in
        // mode 1, neither result is set.
        EXPECT_EQ(end.bArrowCursor, c.arrow) << c.mode << " " << c.x << "," << c.y;
        EXPECT_EQ(end.bDrop, c.drop) << c.mode << " " << c.x << "," << c.y;
    }
    EXPECT_TRUE(ReportsDragMoves(8));
    // Mode 1 passes StartsDrag above, yet neither reports its moves nor ends in a drop; starting a
    // drag and being a drag source are separate rules.
    EXPECT_FALSE(ReportsDragMoves(1));
}

}  // namespace
