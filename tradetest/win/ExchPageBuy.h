// The second page of the test sheet, "买入设置" (template 135): the test
// period, whether the forced close at the end counts, the buy condition
// (an output line of the formula compared with a value or another line),
// the money rule and the rule for continuous signals. Which controls show
// is decided by tradetest/ExchPageRules.h; the page applies it.
#pragma once

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/win/CommonControls.h"
#include "shell/win/KivEdit.h"
#include "tradetest/ExchPageRules.h"
#include "tradetest/ExchSettings.h"
#include "tradetest/win/ExchPage.h"

class CExpression;

class CExchPageBuy : public CExchPage {
    DECLARE_DYNAMIC(CExchPageBuy)
public:
    explicit CExchPageBuy(CWnd* pSheet);
    ~CExchPageBuy() override;

    int SetBlock(CExchSettingBlock* pBlock) override;
    BOOL SaveToBlock() override;
    // The line list from the engine's formula, then every control from the block.
    void Refresh() override;
    void OnSetActive() override;
    BOOL OnKillActive(int nDirection) override;

    void FillLineCombo();
    // Selects the entry of a combo that the text names (see ExchChooseComboText).
    void SelectComboText(const CString& text, int nComboId);
    void UpdateConditionControls(int nOperator);
    // Value 1 refilled from the line list (or emptied); its text "5".
    void FillValueList1(bool bFromLines);
    // Value 2 refilled from the entries of 1351 or 1258 but the one the
    // source's text names; its text "5". While the source's selection
    // changes its edit field still shows the old entry: the selected entry
    // is read instead.
    void FillValueList2(int nSourceId, bool bSelectionChanging = false);
    void UpdateMoneyControls(int nMoneyMode);
    void UpdateSignalControls(int nMoneyMode);
    void UpdateStepControls(int nRepeatMode);
    void FillControls();

    CDateTimeCtrl m_startDate;  // 1019
    CDateTimeCtrl m_endDate;    // 1020
    CKivEdit m_amount;          // 1834
    CKivEdit m_step;            // 1841
    CKivEdit m_ignoreBars;      // 1840
    CExchMoneyRule m_block;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Apply(const ExchControlSteps& steps);
    void ApplyFills(const ExchBuyConditionPlan& plan);
    // The engine's formula as the shared expression map holds it, with the
    // names of its drawn lines; false when it is not there.
    bool FormulaLines(CStringArray& names) const;
    int FormulaType() const;
    int Selection(int nComboId) const;
    // The text of an entry while a selection changes (the edit field of a
    // drop-down still holds the old text then), else the field's text.
    CString ComboText(int nComboId, bool bSelection) const;
    void ComboEntries(int nComboId, CStringArray& entries) const;
    void FillCombo(int nComboId, const CStringArray& entries);
};
