// The keyboard wizard's input box: a one-line edit that hands almost every
// key to the wizard window (WM_USER + 10) and keeps only the editing keys
// and the characters for itself.
#pragma once

#include <windows.h>

#include "shell/win/KivEdit.h"

class CKeyWizardInputBox : public CKivEdit {
    DECLARE_DYNAMIC(CKeyWizardInputBox)
public:
    CString GetText() const;
    void SetText(LPCSTR lpszText);

protected:
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
};
