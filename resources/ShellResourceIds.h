// Resource ids of the module's windows (dialog base, data tip, buttons).
#pragma once

// Caption help button image strip (16-pixel images, mask colour 0x808000).
#define IDB_CAPTION_HELP 28637
// The data tip's pin button: pressed in (pinned) and lying (unpinned).
#define IDB_TIP_PIN_DOWN 28594
#define IDB_TIP_PIN_OPEN 28595
// The data tip's close button.
#define IDB_TIP_CLOSE 140
// The dialogs' own icon id; the resources hold none under it.
#define IDI_KIV_DIALOG 10111
