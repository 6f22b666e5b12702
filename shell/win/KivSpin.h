// The number field's up-down control: each arrow steps the value of its
// buddy number edit by the step (the buddy clamps or wraps it).
#pragma once

#include <windows.h>

#include "framework/win/CommonControls.h"

class CKivSpin : public CSpinButtonCtrl {
    DECLARE_DYNAMIC(CKivSpin)
public:
    CKivSpin() noexcept;

    void SetStep(double dStep) { m_dStep = dStep; }
    double GetStep() const { return m_dStep; }
    // The buddy's value becomes its value + delta x step.
    void Step(int nDelta);

protected:
    BOOL OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult) override;

    double m_dStep;
};
