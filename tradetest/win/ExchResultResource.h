// Resource ids of the trading tester's result dialog, its test and
// optimisation pages and the optimisation range dialog.
#pragma once

// Templates.
#define IDD_EXCH_PAGE_TEST 138
#define IDD_EXCH_RESULT 7120
#define IDD_EXCH_PAGE_OPTIMIZE 7121
#define IDD_EXCH_PARAM_SET 7122

// The result dialog.
#define IDC_ER_TABS 7038
#define IDC_ER_TRADES 7088
#define IDC_ER_STOCKS 7089
#define IDC_ER_SAVE 7056
#define IDC_ER_CLOSE 7087
#define IDC_ER_REPORT 50004

// The test page.
#define IDC_ET_FRAME 1409
#define IDC_ET_OPTIMIZE 1403
#define IDC_ET_SUMMARY 50000

// The optimisation page.
#define IDC_EO_LIST 7040
#define IDC_EO_REOPTIMIZE 7092

// The range dialog: check boxes 7082 + row, edits 40011 + 10 row + field,
// their labels 50011 + 10 row + field, and the count label.
#define IDC_EP_CHECK0 7082
#define IDC_EP_CHECK1 7083
#define IDC_EP_CHECK2 7084
#define IDC_EP_CHECK3 7085
#define IDC_EP_COUNT 1416
