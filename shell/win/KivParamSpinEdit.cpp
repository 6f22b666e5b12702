/*
 * Ties the number field to a CNumericValue: binding loads its range and value into the field, and
 * each reported change writes the field's value back and then notifies the parent window.
 */
#include "shell/win/KivParamSpinEdit.h"

#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "shell/ctlcore/NumberField.h"
#include "shell/win/KivNumRangeEdit.h"

BOOL CKivParamSpinEdit::Create(CWnd* pParent, const RECT& rect, UINT nID)
{
    if (!CreateEx(0, nullptr, "", WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, rect, pParent, nID))
        return FALSE;
    m_pEdit->SetDecimals(numfield::kDefaultDecimals);
    SetParams(0.0, 100.0, 0.0, TRUE);
    SetStep(1.0);
    SetTextColor(255, 0, 0);
    return TRUE;
}

void CKivParamSpinEdit::BindParameter(CNumericValue* pValue)
{
    // Unbinding leaves the shown text and range as they were; only the write-back stops.
    if (!pValue || !(pValue->GetFlags() & kValueNumeric)) {
        m_pParameter = nullptr;
        return;
    }
    m_pParameter = pValue;
    SetParams(pValue->GetMin(), pValue->GetMax(), pValue->GetValue(nullptr), TRUE);
}

int CKivParamSpinEdit::OnValueChanged()
{
    if (m_pParameter)
        m_pParameter->SetValue(numfield::ParamValueOf(GetValue()));
    // Sent synchronously after the write, so the parent's handler already finds the new value in
    // the parameter.
    if (HWND hParent = GetParentHandle())
        ::SendMessageA(hParent, GetHostMessageId(HostMessage::CompileUpdateData), 0, 0);
    return 0;
}
