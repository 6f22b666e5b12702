// Template and control ids of the linkage analysis (7010), the indicator
// selection (7081) and the intelligent selection (7082).
#pragma once

#define IDD_UNITE_ANALYSIS 7010
#define IDC_UA_LIST 1104

#define IDD_INDICATOR_SEL_STOCK 7081
#define IDC_IS_PLACEHOLDER 7068
#define IDC_IS_SELECTED 7069
#define IDC_IS_TOTAL 7032
#define IDC_IS_RANGE_TEXT 1364
#define IDC_IS_RANGE 1156
#define IDC_IS_TO_BLOCK 1811
#define IDC_IS_EXACT 7106

#define IDD_INTELLIGENT_SEL_STOCK 7082
#define IDB_SMART_IMAGES 28601
#define IDC_SS_TAB 1080
#define IDC_SS_LIST 7040
#define IDC_SS_COUNT 7074
#define IDC_SS_AREA 10078
#define IDC_SS_TO_BLOCK 10079
#define IDC_SS_NOTES_BUTTON 10080
#define IDC_SS_NOTES 1200
