// The trading-test sheet "系统测试平台" (template 392): five wizard pages
// over the settings blocks of one engine, and a sixth that lists the
// results after a run with optimised parameters. It starts and stops the
// engine's worker and turns the engine's notifications ("Compile Data"
// 7770-7779, sent from the worker) into progress, captions, failure boxes
// and result displays, passing each on to the page that shows. The tab
// strip and the progress bar share the place left of the buttons: the
// strip while idle, the bar while a calculation runs.
#pragma once

#include <windows.h>

#include "framework/win/CommonControls.h"
#include "shell/win/KivWizardSheet.h"
#include "tradetest/ExchCalcMain.h"
#include "tradetest/win/ExchSheetIds.h"
#include "tradetest/win/TabCtrlExch.h"

class CExchOptimizePage;
class CExchPage;
class CExchSettingBlock;

// The Execute button's captions.
extern const char kExchExecuteCaption[];  // "执行"
extern const char kExchStopCaption[];     // "停止"
extern const char kExchDetailsCaption[];  // "详情"

class CSheetExchMain : public CKivWizardSheet {
    DECLARE_DYNAMIC(CSheetExchMain)
public:
    explicit CSheetExchMain(CWnd* pParent);
    // Destroys the result dialog, then ExchSheetEngine is cleared when it
    // names this sheet's engine; the engine stores the settings.
    ~CSheetExchMain() override;

    // The result dialog (made on first use) showing that result; 1.
    virtual int ShowResult(int nResultId);
    // The optimisation page when a run with optimised parameters ends
    // (NewExchPageOptimize).
    virtual CExchOptimizePage* MakeOptimizePage();
    // Takes the page out of the wizard and deletes it; 0 when there is none.
    int RemovePage(int nPageId);
    // The strip shows the active page's item selected (none for the
    // optimisation page).
    void SyncTabStrip();
    // 0 when the worker was started.
    int StartEngine();
    // The box of a failure code; none for the user's stop or codes it does
    // not name.
    void ShowFailure(int nCode);

    // The strip's click callback: dwUser the sheet's window handle. -1
    // refused, 0 switched, 1 nothing done.
    static int OnTabClicked(DWORD_PTR dwUser, int nIndex, int nId);

    CExchOptimizePage* GetOptimizePage() const;
    bool IsRunning() const noexcept { return m_bRunning; }

    BOOL OnExecute() override;
    void OnBack() override;
    void OnNext() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CExchCalcMain m_engine;
    CProgressCtrl m_progress;
    CTabCtrlExch m_tabs;
    CKivBaseDialog* m_pResultDialog;  // owned; null until the first result

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    LRESULT OnCompileData(WPARAM wParam, LPARAM lParam);
    // Idle again after a run: captions, strip, bar and block acceptance.
    void EndRun();
    void OnEngineDone();
    void OnFormulaChosen(CExpression* pFormula);
    void Forward(UINT message, WPARAM wParam, LPARAM lParam);
    bool AddExchPage(CExchPage* pPage, int nPageId, CExchSettingBlock* pBlock);
    void CloseSheet();

    bool m_bRunning = false;
};
