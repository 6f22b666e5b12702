// Resource ids of the control library's list images, drag cursors and menus.
#pragma once

// List images: 16-pixel strip masked with teal (0x808000).
#define IDB_LIST_IMAGES 28601
// Check images: 0 unchecked, 1 checked; masked with white.
#define IDB_CHECK_IMAGES 28604
// Drag cursors: the pointer over the list, and outside it.
#define IDC_DRAG_INSIDE 28547
#define IDC_DRAG_OUTSIDE 28548
// The link header's column menu and its commands.
#define IDR_COLUMN_MENU 7014
#define ID_COLUMN_ADD 32784
#define ID_COLUMN_EDIT 32785
#define ID_COLUMN_DELETE 32786
