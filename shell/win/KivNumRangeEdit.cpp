/*
 * Gives the numeric edit its limits by overriding the range hooks that the base's GetValue and
 * focus-loss handling call.
 */
#include "shell/win/KivNumRangeEdit.h"

#include "shell/ctlcore/NumberField.h"

IMPLEMENT_DYNAMIC(CKivNumRangeEdit, CKivNumEdit)

CKivNumRangeEdit::CKivNumRangeEdit() noexcept : m_dMaximum(0.0), m_dMinimum(0.0), m_bWrap(0) {}

void CKivNumRangeEdit::SetRange(double dMinimum, double dMaximum)
{
    m_dMinimum = dMinimum;
    m_dMaximum = dMaximum;
}

void CKivNumRangeEdit::SetValue(double x)
{
    // Wrapping happens only here; reading through GetValue always clamps.
    CKivNumEdit::SetValue(numfield::WrapOrClamp(x, m_dMinimum, m_dMaximum, m_bWrap != 0));
}

int CKivNumRangeEdit::CheckRange(double x) { return numfield::CheckRange(x, m_dMinimum, m_dMaximum); }
