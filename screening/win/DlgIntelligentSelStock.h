// The intelligent selection "智能选股" (template 7082, modal, request 0x930):
// started hidden, it sends the host one batch of every preset selection of
// "IntelligentGroup.ini" (48) and shows itself once the host reports the
// batch done (4). Then one tab per group, its items in a list; choosing an
// item shows its formula's usage notes and hands the item's stocks of
// "IntelligentSelect.ini" to the host, which shows them in the dialog's
// stock area.
#pragma once

#include <windows.h>

#include "formula/Condition.h"
#include "framework/core/Arrays.h"
#include "framework/win/Controls.h"
#include "framework/win/ImageList.h"
#include "framework/win/ListCtrl.h"
#include "shell/base/HostLink.h"
#include "shell/win/KivBaseDialog.h"
#include "shell/win/KivTabCtrl.h"

// "Compile Data" codes the host sends to the intelligent selection.
enum : int32_t {
    kSmartBatchDone = 4,  // show the dialog with the first group
    kSmartRunBatch = 8,   // hide the dialog and run the batch again
};

extern const char* const kNotesButtonText;   // "注释..."
extern const char* const kStocksButtonText;  // "选出股票..."

class CDlgIntelligentSelStock : public CKivBaseDialog {
    DECLARE_DYNAMIC(CDlgIntelligentSelStock)
public:
    CDlgIntelligentSelStock(CWnd* pParent, const OpenExpressRequest* pRequest);
    ~CDlgIntelligentSelStock() override;

    int RunModalLoop(DWORD dwFlags = 0) override;

    CUnionCondition m_union;
    CalcRequest m_request;
    CStringArray m_groupNames;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void ReleaseData() override;
    void OnDestroy() override;
    void OnDialogDestroyed() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void RunBatch();
    void ShowResults();
    void OnTabChanged();
    void OnItemChosen(int nItem);
    void OnNotes();
    void DeleteListItems();
    void Show(UINT nId, BOOL bShow);

    const OpenExpressRequest* m_pRequest;  // kept, not read
    CKivTabCtrl m_tabs;
    CListCtrl m_list;
    CEdit m_notes;
    CWnd m_area;  // handed to the host, which shows the stocks in it
    CImageList m_images;
    CString m_groupFile;
    CString m_selectFile;
    bool m_bShown = false;
};
