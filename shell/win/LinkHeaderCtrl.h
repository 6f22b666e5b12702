// The header of the analysis dialogs' report lists. A right click on a
// column tells the dialog that holds the list which column it was ("Compile
// Data" code 10) and opens a menu whose commands go to that dialog: in mode 0
// the column menu (from the third column on), in mode 1 the linkage fields
// of the host's field-name dictionary.
#pragma once

#include <windows.h>

#include "framework/win/ListCtrl.h"

class CLinkHeaderCtrl : public CHeaderCtrl {
public:
    enum : int { kModeColumnMenu = 0, kModeLinkage = 1 };

    explicit CLinkHeaderCtrl(int nMode = kModeColumnMenu) : m_nMode(nMode) {}

    int GetMode() const { return m_nMode; }
    // The column under a screen point, or the column count when none.
    int ColumnAtScreenPoint(POINT pt) const;

protected:
    void OnRButtonDown(UINT nFlags, CPoint point) override;

private:
    void ShowColumnMenu(int nColumn, POINT pt, HWND hTarget);
    void ShowLinkageMenu(int nColumn, POINT pt, HWND hTarget);

    int m_nMode;
};
