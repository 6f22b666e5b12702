// Control ids of the test sheet (392), the method page (134) and the
// close-out page (136); the templates' resource script includes this file.
#pragma once

#define IDD_EXCH_SHEET 392
#define IDD_EXCH_PAGE_METHOD 134
#define IDD_EXCH_PAGE_CLOSE 136

#define IDC_EXCH_FRAME 10040
#define IDC_EXCH_BACK 12323
#define IDC_EXCH_NEXT 12324
#define IDC_EXCH_EXECUTE 12325
#define IDC_EXCH_CLOSE_BUTTON 7047
// Made by the sheet: the progress bar and the tab strip.
#define IDC_EXCH_PROGRESS 40000
#define IDC_EXCH_TABS 40001

// The method page.
#define IDC_METHOD_TAB 1080
#define IDC_METHOD_PANEL_FRAME 1093
#define IDC_METHOD_PANEL 1001
#define IDC_METHOD_PERIOD_LABEL 1590
#define IDC_METHOD_PERIOD 32796
#define IDC_METHOD_EXACT 7118
#define IDC_METHOD_FIND 1640

// The close-out page: edits, then check boxes, then the texts around them.
#define IDC_CLOSE_TARGET_BARS 1195
#define IDC_CLOSE_PROFIT 1189
#define IDC_CLOSE_LOSS 1188
#define IDC_CLOSE_FALL_BARS 1190
#define IDC_CLOSE_FALL_PERCENT 1191
#define IDC_CLOSE_SIDE_BARS 1192
#define IDC_CLOSE_SIDE_PERCENT 1193
#define IDC_CLOSE_TARGET_ON 1194
#define IDC_CLOSE_PROFIT_ON 1185
#define IDC_CLOSE_LOSS_ON 1184
#define IDC_CLOSE_FALL_ON 1186
#define IDC_CLOSE_SIDE_ON 1187
