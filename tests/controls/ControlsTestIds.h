// Resource ids of the control tests' own templates.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// A wizard sheet and its pages.
#define IDD_SHEET 700
#define IDC_PAGE_FRAME 701
#define IDD_PAGE_STOCKS 710
#define IDD_PAGE_RULES 711
#define IDD_PAGE_REPORT 712
#define IDC_PAGE_TEXT 720
#define IDC_PAGE_EDIT 721
#define IDC_PAGE_CHECK 722
