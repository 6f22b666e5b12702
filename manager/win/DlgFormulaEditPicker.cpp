// The editor's function picker ("函数管理", menu 10026): made on the first
// request, shown and hidden with the editor, destroyed when it is released.
#include "manager/win/DlgFormulaEdit.h"
#include "manager/win/DlgFunctionPicker.h"

void CDlgFormulaEdit::OnFunctionManager()
{
    if (CDlgFunctionPicker* pPicker = GetFunctionPicker(this, true))
        pPicker->AnimateShow(SW_SHOW);
}

void CDlgFormulaEdit::ShowFunctionPicker(int nCmd)
{
    CDlgFunctionPicker* pPicker = GetFunctionPicker(this, false);
    if (!pPicker || !pPicker->GetSafeHwnd())
        return;
    if (nCmd == SW_HIDE)
        pPicker->ShowWindow(SW_HIDE);
    else
        pPicker->ShowWindow(SW_SHOWNA);
}
