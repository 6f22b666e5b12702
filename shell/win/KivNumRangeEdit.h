// The number field's edit with a range: values beyond one end become that
// end, or, with wrap-around, the other end.
#pragma once

#include "shell/win/KivNumEdit.h"

class CKivNumRangeEdit : public CKivNumEdit {
    DECLARE_DYNAMIC(CKivNumRangeEdit)
public:
    CKivNumRangeEdit() noexcept;

    void SetRange(double dMinimum, double dMaximum);
    void SetWrap(BOOL bWrap) { m_bWrap = bWrap ? 1 : 0; }
    BOOL GetWrap() const { return m_bWrap != 0; }

    void SetValue(double x) override;
    int CheckRange(double x) override;
    double GetMinimum() override { return m_dMinimum; }
    double GetMaximum() override { return m_dMaximum; }

protected:
    double m_dMaximum;
    double m_dMinimum;
    unsigned char m_bWrap;
};
