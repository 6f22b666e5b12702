// Resource ids of the control library's list images and drag cursors.
#pragma once

// List images: 16-pixel strip masked with teal (0x808000).
#define IDB_LIST_IMAGES 28601
// Check images: 0 unchecked, 1 checked; masked with white.
#define IDB_CHECK_IMAGES 28604
// Drag cursors: the pointer over the list, and outside it.
#define IDC_DRAG_INSIDE 28547
#define IDC_DRAG_OUTSIDE 28548
