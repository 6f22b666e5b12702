// Resource ids of the shell window tests' own templates.
#pragma once

#ifndef IDC_STATIC
// The guard leaves a definition from an earlier header in force. The id -1 is shared by controls
// that no code looks up, so it need not be unique.
#define IDC_STATIC (-1)
#endif

#define IDD_BUTTONS 500
#define IDD_SKIN 501
#define IDD_NESTED_PANEL 502
#define IDD_HELP_DIALOG 503
#define IDD_PLAIN 504
#define IDD_SINGLETON 505
#define IDA_TEST 506

#define IDC_PUSH 510
#define IDC_DEFPUSH 511
#define IDC_CHECK 512
#define IDC_RADIO 513
#define IDC_GROUP 514
#define IDC_OWNERDRAW 515
#define IDC_FLAT 516
#define IDC_BOUND 517
#define IDC_PANEL_BUTTON 518
#define IDC_EDIT 519
#define IDC_USER 520
#define IDC_AUTOCHECK 521
#define IDC_PUSHBOX 522

#define ID_TEST_ACCEL 530
