// Resource ids of the trading-system selection (template 7124) and of the
// test stock list (template 7125).
#pragma once

#define IDD_EXCH_OPTIMIZE 7124
#define IDC_EO_LIST 1104
#define IDC_EO_DEFAULT 7106
#define IDC_EO_CUSTOM 7107
#define IDC_EO_CHECK_ALL 7115
#define IDC_EO_CRITERION 7111
#define IDC_EO_PERIOD 7108
#define IDC_EO_START 7109
#define IDC_EO_END 7110
#define IDC_EO_ALL_DATA 7114
#define IDC_EO_PROGRESS 7113
#define IDC_EO_HINT 7116

#define IDD_EXCH_STOCK_LIST 7125
#define IDC_SL_LIST 7040
// "加入" carries the cancel id (Escape adds too), "删除" 3, "取消" 6.
#define IDC_SL_ADD 2
#define IDC_SL_DELETE 3
#define IDC_SL_CANCEL 6
