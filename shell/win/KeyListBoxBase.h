// An owner-drawn list box of one-line texts coloured by the kind of their
// item data (KeyWizardItemData): the keyboard wizard's result list.
#pragma once

#include <windows.h>

#include "framework/win/Controls.h"

class CFont;

class CKeyListBoxBase : public CListBox {
    DECLARE_DYNAMIC(CKeyListBoxBase)
public:
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

    // The text of a line with its real length (empty outside the list).
    CString LineText(int nIndex) const;

protected:
    CFont* m_pFont = nullptr;  // the list font, the derived list's
};
