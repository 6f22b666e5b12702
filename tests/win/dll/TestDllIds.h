// Resource ids of the test DLL's templates (shared by its .rc and code).
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#define IDD_CAPTION 100
#define IDD_NAME 101
#define IDD_PANEL 102

#define IDC_LABEL 1001
#define IDC_NAME 1002
#define IDC_COUNT 1003
#define IDC_PANEL_EDIT 1010

// A command the caption dialog answers by throwing.
#define IDC_THROW 2000
