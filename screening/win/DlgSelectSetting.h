// The selection settings "设置" (template 7007): the history period, the
// option bits 精确除权 and K-line marking, and the stock ranges, which the
// host lets the user choose. Edits the caller's range list and request in
// place and writes them to the profile section when it closes.
#pragma once

#include <windows.h>

#include "framework/core/Arrays.h"
#include "shell/base/HostLink.h"
#include "shell/win/KivBaseDialog.h"

enum : UINT {
    IDD_SELECT_SETTING = 7007,
    IDC_SET_HISTORY = 7048,
    IDC_SET_START = 1019,
    IDC_SET_END = 1020,
    IDC_SET_RANGES = 1364,
    IDC_SET_CHANGE_RANGE = 1654,
    IDC_SET_EXRIGHTS = 7106,
    IDC_SET_MARK = 7049,
};

class CDlgSelectSetting : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgSelectSetting)
public:
    // Neither the range list (CStockRangeItem pointers) nor the request is
    // owned; either may be null.
    CDlgSelectSetting(CWnd* pParent, CPtrArray* pItems, CalcRequest* pRequest);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void Close();
    void ShowRanges();
    void SetFlag(uint16_t nBit, UINT nBox);
    void EnablePickers();

    CPtrArray* m_pItems;
    CalcRequest* m_pRequest;
};

// A date picker's day as YYYYMMDD, and a YYYYMMDD day into a picker (0
// leaves the picker at today).
int32_t PickerDate(HWND hPicker);
void SetPickerDate(HWND hPicker, int32_t nDate);
