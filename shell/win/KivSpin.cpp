/*
 * Turns arrow clicks into value steps: the up-down notification is reflected back to this control,
 * and the new value is computed from the buddy's current one, not from the control's own integer
 * position.
 */
#include "shell/win/KivSpin.h"

#include <commctrl.h>

#include "shell/ctlcore/NumberField.h"
#include "shell/win/KivNumEdit.h"

IMPLEMENT_DYNAMIC(CKivSpin, CSpinButtonCtrl)

CKivSpin::CKivSpin() noexcept : m_dStep(1.0) {}

void CKivSpin::Step(int nDelta)
{
    if (!m_hWnd)
        return;
    // No buddy, or one that is not a CKivNumEdit object, makes the step do nothing.
    auto* pBuddy = dynamic_cast<CKivNumEdit*>(CWnd::FromHandle(GetBuddy()));
    if (!pBuddy)
        return;
    // With step 0.5, a delta of -2 turns 3 into 2.
    pBuddy->SetValue(numfield::StepValue(pBuddy->GetValue(), nDelta, m_dStep));
}

BOOL CKivSpin::OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult)
{
    if (pNMHDR->code != static_cast<UINT>(UDN_DELTAPOS))
        return FALSE;
    auto* pUpDown = reinterpret_cast<NMUPDOWN*>(pNMHDR);
    // Keeps the control's own position away from its ends, so that it never
    // stops reporting arrows.
    if (numfield::SpinPositionNeedsReset(pUpDown->iPos, pUpDown->iDelta))
        pUpDown->iPos = numfield::kSpinMiddle;
    Step(pUpDown->iDelta);
    *pResult = 0;
    return TRUE;
}
