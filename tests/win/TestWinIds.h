// Resource ids of the test program's own resources.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDB_STRIP 200
#define IDM_TEST 300
#define ID_FILE_NEW 301
#define ID_FILE_DELETE 302
#define ID_FILE_EXIT 303

#define IDD_EXCHANGE 400
#define IDD_QUICK 401

#define IDC_TEXT 410
#define IDC_NUMBER 411
#define IDC_CHECK 412
// The three radio ids must stay consecutive and in order, because Win32 calls such as
// CheckRadioButton take a first and last id.
#define IDC_RADIO1 413
#define IDC_RADIO2 414
#define IDC_RADIO3 415
#define IDC_LIST_COMBO 416
#define IDC_EDIT_COMBO 417
#define IDC_SECOND 418
