// Resource and control ids of the alarm dialogs (screening/win/AlarmDialogs.rc).
#pragma once

// Templates, the popup menus of the manager and the list images.
#define IDD_ALARM_MAN 289
#define IDD_ALARM_SET 290
#define IDD_ALARM_ANALYSIS 374
#define IDD_ALARM_PARAM_SET 7092
#define IDD_ALARM_ADD_STOCK 7110
#define IDR_ALARM_MENUS 7093
#define IDB_ALARM_IMAGES 7107

// The manager (289).
#define IDC_AM_CONDITIONS 1349
#define IDC_AM_HITS 1219
#define IDC_AM_NEW 1014
#define IDC_AM_MODIFY 1073
#define IDC_AM_DELETE 1016
#define IDC_AM_TOGGLE 1819
#define IDC_AM_ANALYSIS 1747
#define IDC_AM_DELETE_HIT 1017
#define IDC_AM_SETTINGS 1748
#define IDC_AM_START 1529
// Menu commands and control notifications both reach the manager as WM_COMMAND, so the two sets of
// ids must not overlap. The commands here lie between 7094 and 7113, the manager's controls
// between 1014 and 1819.
#define ID_AM_START_ALARM 7105
#define ID_AM_STOP_ALARM 7104
#define ID_AM_MODIFY 7099
#define ID_AM_NEW 7100
#define ID_AM_DELETE 7101
#define ID_AM_CLOSE 7098
#define ID_AM_ACTIVATE_ALL 7094
#define ID_AM_MASK_ALL 7095
#define ID_AM_ACTIVATE_CURRENT 7096
#define ID_AM_MASK_CURRENT 7097
#define ID_AM_DELETE_HIT 7111
#define ID_AM_DELETE_ALL_HITS 7112
#define ID_AM_CLOSE2 7113

// The condition editor (290).
#define IDC_AS_TAB 1080
#define IDC_AS_PANEL_PLACE 1093
#define IDC_AS_PANEL 1001
#define IDC_AS_NAME 1089
#define IDC_AS_BLOCK_CHECK 1521
#define IDC_AS_SOUND 1496
#define IDC_AS_POPUP 1498
#define IDC_AS_KEEP 1427
#define IDC_AS_T0 1591
#define IDC_AS_RECOMMEND 1822
#define IDC_AS_PROMPT 1823
#define IDC_AS_BLOCKS 1405
#define IDC_AS_STOCKS 1335
#define IDC_AS_PERIOD 1341
#define IDC_AS_PERIOD_LABEL 1590
#define IDC_AS_NOTES 7051
// 1014 and 1016 are also IDC_AM_NEW and IDC_AM_DELETE of the manager. A control id has to be
// unique only inside its own dialog, so the meaning of a number depends on the dialog that handles
// it.
#define IDC_AS_ADD 1014
#define IDC_AS_REMOVE 1016
#define IDC_AS_ADVANCED 3

// Add stock (7110).
#define IDC_AD_LIST 7040
#define IDC_AD_START_TOO 7085
// 3, 4 and 5 have the values of IDABORT, IDRETRY and IDIGNORE in the Windows headers; 1 and 2 are
// left to IDOK and IDCANCEL.
#define IDC_AD_NEW 3
#define IDC_AD_ADD_AND_START 4
#define IDC_AD_VIEW 5

// Analysis (374).
#define IDC_AA_HITS 1104
#define IDC_AA_CONDITION 1349
#define IDC_AA_STOCK 1335
#define IDC_AA_BEGIN 1019
#define IDC_AA_END 1020
#define IDC_AA_EXPORT 3
#define IDC_AA_COPY 1748
#define IDC_AA_ANALYSE 10081

// Settings (7092).
#define IDC_AP_SOUND 7076
#define IDC_AP_BROWSE 7055
#define IDC_AP_PERIOD 7077
#define IDC_AP_SPIN 7081
#define IDC_AP_SHARE 7082
#define IDC_AP_KEEP 7083

#ifndef IDC_STATIC
// The usual id for static controls that are not looked up; the guard keeps a definition made by an
// earlier header.
#define IDC_STATIC (-1)
#endif
