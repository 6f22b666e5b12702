// The test sheet's fifth page "测试设置": a read-only summary of every
// setting of the test and the button 优化参数 that chooses the parameters
// an optimisation run varies. The page's block is its own copy of the
// engine's optimisation parameter set, taken again whenever it is shown.
#pragma once

#include <windows.h>

#include "tradetest/ExchSettings.h"
#include "tradetest/win/ExchPage.h"
#include "tradetest/win/ExchResultEdit.h"

// The engine a page works on: ExchSheetEngine, or when it is not set the
// engine of the page's sheet, which then becomes ExchSheetEngine.
CExchCalcMain* ExchEngineOfPage(CWnd* pPage);

class CExchPageTest : public CExchPage {
    DECLARE_DYNAMIC(CExchPageTest)
public:
    explicit CExchPageTest(CWnd* pSheet);

    // Copies a parameter set; 1 (0 for a block of another type).
    int SetBlock(CExchSettingBlock* pBlock) override;
    // The summary edit over the frame, and the set copied from the engine;
    // -1 without an engine.
    int PlaceSummary();
    // The summary of the current settings with the page's parameter set.
    void WriteSummary();
    // 优化参数: the range dialog on the page's set.
    void OnOptimizeParams();

    CExchParamSet& GetParams() { return m_params; }
    CExchResultEdit& GetSummary() { return m_summary; }

    void OnSetActive() override;
    BOOL OnKillActive(int nDirection) override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CExchCalcMain* Engine() { return ExchEngineOfPage(this); }

    CExchResultEdit m_summary;
    CExchParamSet m_params;
};
