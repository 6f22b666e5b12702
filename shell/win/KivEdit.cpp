/*
 * Leaves creation and colours of the edit to default handling.
 */
#include "shell/win/KivEdit.h"

IMPLEMENT_DYNAMIC(CKivEdit, CEdit)

int CKivEdit::OnCreate(LPCREATESTRUCTA)
{
    return Default() == -1 ? -1 : 0;
}

HBRUSH CKivEdit::OnReflectedCtlColor(CDC*, UINT) { return nullptr; }
