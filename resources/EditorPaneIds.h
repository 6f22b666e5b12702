// Resource ids of the formula editor's panes and helper dialogs: the
// compile-error pane, the parameter and usage dialog, the period dialog.
#pragma once

#define IDD_COMPILE_ERRORS 141
#define IDB_COMPILE_RESULT_IMAGES 134
#define IDC_COMPILE_ERROR_LIST 1104

#define IDD_FORMULA_PARAM 239
#define IDC_FORMULA_NOTES 1199
#define IDC_FORMULA_WIZARD_TEXT 1200
#define IDC_FORMULA_PARAM_PANEL 1001

#define IDD_PERIOD_SELECT 338
#define IDC_DEFAULT_PERIOD 1344
#define IDC_PERIOD_TICK 1452
#define IDC_PERIOD_MIN1 1453
#define IDC_PERIOD_MIN5 1454
#define IDC_PERIOD_MIN15 1455
#define IDC_PERIOD_MIN30 1456
#define IDC_PERIOD_MIN60 1457
#define IDC_PERIOD_DAY 1458
#define IDC_PERIOD_WEEK 1459
#define IDC_PERIOD_MONTH 1460
#define IDC_PERIOD_MULTIDAY 1461
