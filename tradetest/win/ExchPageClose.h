// The third page of the test sheet, "平仓设置": the five close-out rules
// (target period, profit stop, loss stop, fall-back and sideways close),
// each switched by its check box.
#pragma once

#include "framework/win/Controls.h"
#include "shell/win/KivEdit.h"
#include "tradetest/ExchSettings.h"
#include "tradetest/win/ExchPage.h"

class CExchPageClose : public CExchPage {
    DECLARE_DYNAMIC(CExchPageClose)
public:
    explicit CExchPageClose(CWnd* pSheet);
    ~CExchPageClose() override;

    int SetBlock(CExchSettingBlock* pBlock) override;
    BOOL SaveToBlock() override;
    void Refresh() override { FillControls(); }
    void OnSetActive() override;
    BOOL OnKillActive(int nDirection) override;

    // The checks of the switched-on rules; a failure shows its box.
    BOOL Validate();
    void FillControls();

    CKivEdit m_edits[7];  // 1195, 1189, 1188, 1190, 1191, 1192, 1193
    CButton m_checks[5];  // 1194, 1185, 1184, 1186, 1187
    CExchCloseRule m_block;

protected:
    BOOL OnInitDialog() override;
};
