// Resource and control ids of the block analysis, its column editor and its
// chart (screening/win/BlockAnalysis.rc).
#pragma once

#define IDD_BLOCK_ANALYSIS 7008
#define IDD_BLOCK_CHART 7009
#define IDD_BLOCK_ADD_ITEM 7011

// The block analysis (7008).
#define IDC_BA_START 7036
#define IDC_BA_ADD 7037
#define IDC_BA_SAVE 7055
#define IDC_BA_HINT 7056
#define IDC_BA_CLOSE 7057
#define IDC_BA_TABS 1080
#define IDC_BA_LIST 1104

// The column editor (7011).
#define IDC_AI_TITLE 1089
#define IDC_AI_FORMAT 7042
#define IDC_AI_STATISTIC 7043
#define IDC_AI_CANCEL 7047
#define IDC_AI_FORMULA 7051
#define IDC_AI_UNUSED 7052
#define IDC_AI_PICK 7053
#define IDC_AI_NEW 7054

// The chart (7009).
#define IDC_BC_LIST 7040
#define IDC_BC_PLOT 7054
#define IDC_BC_NOTE 7041
