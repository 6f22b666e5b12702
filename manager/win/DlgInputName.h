// The one-line input of a name or a password: the new group name and the
// formula password of the trees, the password confirmation of the editor.
// A password is never shown, stored or logged here: the entry is only
// compared and handed to the caller.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "shell/win/KivBaseDialog.h"

class CExpression;

enum : UINT {
    IDD_INPUT_NAME = 143,
    IDC_INPUT_NAME_EDIT = 1000,
    IDC_INPUT_NAME_PROMPT = 1002,
};

class CDlgInputName : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgInputName)
public:
    enum : BYTE { kModeName = 1, kModePassword = 0 };

    // nMode 1: a name; any other value: a password.
    CDlgInputName(CWnd* pParent, LPCSTR lpszCaption, LPCSTR lpszPrompt, BYTE nMode);
    ~CDlgInputName() override;

    CString m_entry;
    CString m_caption;
    CString m_prompt;
    BYTE m_mode;
    // Password mode: the formula whose password is asked (may be null), or
    // the text the entry must repeat (may be empty).
    CExpression* m_pFormula = nullptr;
    CString m_confirm;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void Refuse(LPCSTR lpszText, LPCSTR lpszCaption);
};

// The trees' password prompt: the password dialog over the active window,
// the text as its caption and the formula's name as its prompt; true when
// the formula's password was given.
bool PromptFormulaPassword(LPCSTR lpszPrompt, CExpression* pFormula);

// The trees' name prompt of 新建公式组: the name dialog over the active
// window with the caption and prompt, the proposal in the edit; true with the
// entered name in rName when confirmed.
bool PromptTreeName(LPCSTR lpszCaption, LPCSTR lpszPrompt, CString& rName);
