// The number field of the parameter panel: a number field bound to a
// formula parameter. Every change of its text is written into the parameter
// and reported to the panel with "Compile Update Data" (0, 0).
#pragma once

#include <windows.h>

#include "shell/win/KivNumSpinEdit.h"

class CNumericValue;

class CKivParamSpinEdit : public CKivNumSpinEdit {
public:
    CKivParamSpinEdit() = default;

    // A hidden child with a tab stop: three decimals, range 0 to 100 with
    // wrap-around, value 0, step 1, red text.
    BOOL Create(CWnd* pParent, const RECT& rect, UINT nID);
    // A number value becomes the bound parameter and gives the field its
    // range and value; anything else unbinds (the field keeps its text).
    void BindParameter(CNumericValue* pValue);
    CNumericValue* GetParameter() const { return m_pParameter; }

    int OnValueChanged() override;

private:
    using CWnd::Create;
    CNumericValue* m_pParameter = nullptr;  // the formula's, not owned
};
