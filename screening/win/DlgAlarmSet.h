// The alarm condition editor (template 290, "预警条件设定"): the name, the
// condition watched (a formula as a line condition, or a combined
// condition), the stocks or the block watched, and the four options. It
// edits copies of the record's conditions and writes the record only on OK.
//
// The formula tree (control 1080) chooses with message 0x468: wParam
// 0x800000 a formula (lParam its CExpression), 0x8000000 a combined
// condition (lParam the CUnionCondition). Stocks come from the host's
// stock search (23 hands it the keys) as "Compile Drag Data", blocks with
// 24, 31 and 30.
#pragma once

#include <windows.h>

#include "framework/core/Arrays.h"
#include "framework/win/ImageList.h"
#include "framework/win/ListCtrl.h"
#include "manager/win/FormulaTabCtrl.h"
#include "screening/AlarmData.h"
#include "shell/win/KivBaseDialog.h"

class CDlgAlarmMan;
class CEditEidolon;

class CDlgAlarmSet : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgAlarmSet)
public:
    CDlgAlarmSet(CDlgAlarmMan* pManager, CAlarmCondition* pRecord, CStockInfo* pPreset, HWND hManagerWnd);
    // Frees the working conditions still held (every way out frees them once).
    ~CDlgAlarmSet() override;

    // 0 new, 1 modify: set by the manager after construction.
    int m_nMode;

    // The routines of the handlers.
    int AddStock(CStockInfo* pStock);
    void RemoveStock(int nRow);
    void FillStockList();
    void UpdateOkButton();
    void EnableDeleteButton(BOOL bEnable);
    void SetBlockMode(BOOL bStockMode);
    void ReadBlockChoice();
    int LoadBlockStocks(const CString& name);
    LRESULT OnItemChosen(WPARAM wParam, LPARAM lParam);

    int32_t m_nKind;
    CLineCondition* m_pWorkLine;     // owned until OK
    CUnionCondition* m_pWorkUnion;   // owned until OK
    CPtrArray m_stocks;
    CString m_strBlockName;
    CString m_strBlockText;
    CString m_strName;
    int m_nHighlighted;
    int m_nCurrentStockRow;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnDestroy() override;

private:
    void InitTree();
    void LoadFlags();
    void OnBlockCheck();
    void OnBlockSetFocus();
    void OnAddStock();
    void OnAdvanced();
    // 查看注释: the working condition's text in the manager's usage dialog.
    void OnShowNotes();
    void EnableItem(int nID, BOOL bEnable);
    bool ForwardKeyToHost(MSG* pMsg);
    void Inform(LPCSTR lpszText);

    CDlgAlarmMan* m_pManager;
    CAlarmCondition* m_pRecord;
    CStockInfo* m_pPreset;
    HWND m_hManagerWnd;
    CFormulaTabCtrl m_tab;
    CListCtrl m_stockList;
    CImageList m_images;
    CEditEidolon* m_pPanel;
};
