// Add the host's current stock to an alarm (template 7110): the conditions
// without a block, the choice sent to the manager window (3), the stock
// added (1), the run started (6) or a new condition made with the stock (2).
// The dialog changes nothing itself.
#pragma once

#include <windows.h>

#include <vector>

#include "framework/core/Arrays.h"
#include "framework/win/ImageList.h"
#include "framework/win/ListCtrl.h"
#include "shell/win/KivBaseDialog.h"

class CDlgAlarmMan;
class CStockInfo;

class CDlgAddStockToAlarm : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgAddStockToAlarm)
public:
    CDlgAddStockToAlarm(CDlgAlarmMan* pManager, HWND hParent);

    void FillConditionList();
    void EnableButtons(BOOL bEnable);
    // 0 added, 1 already listed, 2 no stock or the host does not know it,
    // other values the manager's refusal.
    LRESULT AddToChosenAlarm();

    std::vector<int> m_rowMap;
    CPtrArray m_hostStocks;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void OnAdd(bool bCheckBox);
    void OnAddAndStart();
    void OnNew();
    // The host's record of the first stock (code 19), or null.
    CStockInfo* LookUpFirstStock() const;
    const CStockInfo* FirstHostStock() const;
    LRESULT SendToManager(int32_t nCode, LPARAM lParam) const;
    void Inform(LPCSTR lpszText, bool bPlain);

    CDlgAlarmMan* m_pManager;
    CListCtrl m_list;
    CImageList m_images;
};
