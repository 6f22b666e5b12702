#ifdef _WIN32

#include <windows.h>

#include "formula/Condition.h"
#include "framework/win/Controls.h"

// Through the window handle alone: the formula layer does not link the
// window classes, it only fills a box that its caller made.
void FillPeriodCombo(CComboBox* pCombo)
{
    const HWND hWnd = AfxGetSafeHwnd(pCombo);
    if (!hWnd || !::IsWindow(hWnd))
        return;
    CString name;
    for (int nCode = kPeriodFirst; nCode <= kPeriodLast; ++nCode) {
        PeriodIndexToName(name, static_cast<uint16_t>(nCode), nullptr);
        ::SendMessageA(hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.GetString()));
    }
}

#endif  // _WIN32
