// The control library's edit control: the framework edit with the module's
// run-time class, so that dialogs bind their edits to it.
#pragma once

#include <windows.h>

#include "framework/win/Controls.h"

class CKivEdit : public CEdit {
    DECLARE_DYNAMIC(CKivEdit)
protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    // No brush of its own: the edit keeps the default colours.
    HBRUSH OnReflectedCtlColor(CDC* pDC, UINT nCtlColor) override;
};
