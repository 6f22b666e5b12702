// The alarm manager (template 289): a modeless singleton over the manager
// logic of screening/AlarmManagerCore.h. It lists the conditions and hits,
// starts and stops the run, answers the host's "Compile Data" requests and
// opens the condition editor, the analysis and the settings. The launcher
// makes it once (0xE00 shows it, an add-to-alarm request makes it hidden);
// the formula manager destroys it when it releases its data.
#pragma once

#include <windows.h>

#include "framework/win/ImageList.h"
#include "framework/win/ListCtrl.h"
#include "screening/AlarmManagerCore.h"
#include "shell/win/KivBaseDialog.h"

class CDlgAlarmMan : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgAlarmMan)
public:
    // Makes the window at once, hidden, under the parent.
    explicit CDlgAlarmMan(CWnd* pParent);
    // Writes "AlarmInfo.dat"; the lists go (a running host run is ended first).
    ~CDlgAlarmMan() override;

    CAlarmManagerCore& Core() noexcept { return m_core; }
    const CAlarmManagerCore& Core() const noexcept { return m_core; }

    void FillConditionList();
    // bAppend: only the hits not yet listed.
    void FillHitList(BOOL bAppend);
    void EnableConditionButtons(BOOL bEnable);
    void ShowConditionPane(BOOL bShow);

    void NewCondition(CStockInfo* pPreset);
    void ModifyCondition();
    void DeleteCondition();
    void OnStartStop();
    void OnSettings();
    void OnAnalysis(LPCSTR lpszConditionText = nullptr);
    void OnToggleConditionPane();
    void OnHitDblClk(int nRow);
    void DeleteHits(int nWhich);

    static constexpr UINT_PTR kCaptionTimer = 0x2891;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    class CCore : public CAlarmManagerCore {
    public:
        explicit CCore(CDlgAlarmMan& dlg) : m_dlg(dlg) {}

    protected:
        void RefillConditionList() override { m_dlg.FillConditionList(); }
        void AppendNewHitRows() override { m_dlg.FillHitList(TRUE); }
        void ShowManager() override { m_dlg.AnimateShow(SW_SHOWNORMAL); }
        void RunAnalysis(LPCSTR lpszText) override { m_dlg.OnAnalysis(lpszText); }
        void NewCondition(CStockInfo* pPreset) override { m_dlg.NewCondition(pPreset); }

    private:
        CDlgAlarmMan& m_dlg;
    };

    void InitLists();
    void SelectConditionRow(int nRow, BOOL bFocus);
    void EnableHitDelete();
    void ShowPopup(int nMenu, int nRow);
    void EnableItem(int nID, BOOL bEnable);

    CCore m_core;
    CListCtrl m_conditionList;
    CListCtrl m_hitList;
    CImageList m_images;
};

// The one alarm manager, or null.
CDlgAlarmMan* GetAlarmManDialog() noexcept;
// Makes it under the parent when there is none (hidden); the manager.
CDlgAlarmMan* MakeAlarmManager(CWnd* pParent);
// Request 0xE00: made when missing, shown; the answer is the manager.
INT_PTR OpenAlarmManager(CWnd* pParent);
// A request with code AND 0xF000 = 0x1000: the add-to-alarm dialog for the
// host's current stock.
INT_PTR OpenAddStockToAlarm(CWnd* pParent);
// The formula manager releases its data: the alarm manager goes.
void DestroyAlarmManager() noexcept;
// A new add-to-alarm dialog over the alarm manager (null when it is none),
// to run modally.
CKivBaseDialog* NewAddStockToAlarm(CKivBaseDialog* pAlarmManager, HWND hHost);
