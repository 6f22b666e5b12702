// The period dialog ("公式禁用分析周期设置"): the analysis periods in which a
// formula may not be used (ten check boxes) and its default period (a list
// of the periods left). Modeless, owned by the script view: created once,
// then shown and hidden; OK needs a default period, Cancel only hides (what
// the controls show still counts at the next save).
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/win/Controls.h"
#include "manager/PeriodRules.h"
#include "shell/win/KivBaseDialog.h"

class CDlgPeriodSelect : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgPeriodSelect)
public:
    enum { IDD = 338 };

    // Creates the hidden window from template 338 with the view as parent,
    // every period enabled and "日线" the default.
    explicit CDlgPeriodSelect(CWnd* pView);
    explicit CDlgPeriodSelect(HWND hView);
    ~CDlgPeriodSelect() override;

    // Every period enabled again, on screen too, and "日线" the default; the
    // dialog counts as not shown for the formula since.
    void Reset();
    // Shows a formula's periods: the mask checked, the default selected
    // (when it is disabled or unknown, "日线" unless that is disabled).
    void SetPeriods(uint16_t disabledMask, uint16_t defaultPeriod);
    // Shows the dialog (animated) for the user.
    void ShowPeriods();
    // Whether the dialog was shown since the last reset.
    BOOL WasShown() const { return m_bShown; }

    // Read from the controls each time.
    uint16_t GetDisabledMask();
    uint16_t GetDefaultPeriod();
    // A check box changed: the list holds the periods left, the selection
    // kept by prefix.
    void RefillDefaults();

    int m_checks[periodrules::kPeriodCount];

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void CreatePeriods(HWND hView);
    // The combo's items for the mask, selecting index nSelect (-1 none).
    void FillCombo(uint16_t disabledMask, int nSelect);
    void ReadChecks();

    CComboBox m_combo;
    bool m_bShown = false;
};
