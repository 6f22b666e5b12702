// The condition controls that the selection dialog (175) and the condition
// pick dialog (7003) share: period, output line or data field, operator and
// two operands with their labels, filled and read the same way in both.
#pragma once

#include <windows.h>

#include "formula/Condition.h"
#include "framework/win/Controls.h"
#include "screening/SelectionData.h"

class CExpression;
class CWnd;

// Control ids of the condition controls (the same in 175 and 7003).
enum : UINT {
    IDC_SEL_TAB = 1080,
    IDC_SEL_PERIOD = 1194,
    IDC_SEL_LINE = 1351,
    IDC_SEL_OPERATOR = 1465,
    IDC_SEL_OPERAND1 = 1258,
    IDC_SEL_OPERAND2 = 1278,
    IDC_SEL_PERIOD_LABEL = 1590,
    IDC_SEL_LINE_LABEL = 1812,
    IDC_SEL_COMPARE_LABEL = 7016,
    IDC_SEL_AND_LABEL = 1805,
    IDC_SEL_BETWEEN_LABEL = 7015,
    IDC_SEL_FIND = 7003,
};

// The find request code of a search over every formula type.
constexpr int kFindAllTypes = 0xFFFF;

// The data fields a field list leaves out.
bool IsFieldLeftOut(int nFieldId) noexcept;
constexpr int kPreselectedField = 11151;
extern const char* const kFieldSeparator;  // "---------------"

class CConditionControlSet {
public:
    // Attaches the five combos of the dialog (once its window exists).
    void Attach(CWnd* pDialog);

    // Every condition control and label hidden or shown.
    void ShowAll(BOOL bShow);
    void ShowPeriod(BOOL bShow);
    // The period combo emptied and filled with the nine names; 日线 selected.
    void FillPeriods();
    void SelectPeriod(int nPeriod);
    // The first nCount operator names (4 or 6).
    void FillOperators(int nCount);
    // The output lines of a formula of the host's map (compiled for this
    // when it has no lines yet, and its tree dropped again); "第1条指标线"
    // for a formula without lines or with one unnamed line; the last line
    // selected.
    void FillLines(CExpression* pFormula);
    // The fields of the dictionary groups "股本数据" and "财务数据", then
    // with bQuotes a separator and "股票行情字段"; by field id in each
    // group, without the left-out ids; 11151 selected when listed.
    void FillFields(bool bQuotes);
    // 介于 shows "与", operand 2 and "之间", any other operator hides them;
    // the operands are emptied and, unless the type is none, 17 or 18, get
    // every line but the selected one when there are several.
    void ApplyOperatorRule(int32_t nType);
    // What the controls hold now.
    ConditionControls Read() const;
    // Puts a condition's operator, operands, period and line (the first line
    // entry that begins with lineText) into the controls.
    void Show(const CLineCondition& line, const CString& lineText);

    CComboBox m_period, m_line, m_operator, m_operand1, m_operand2;

private:
    void Show(UINT nId, BOOL bShow);
    CWnd* m_pDialog = nullptr;
};

class CFormulaTabCtrl;
// "Compile Drag Data" 0x1002 to a dialog with a formula tab control: the
// formula is selected in the tree (which chooses it). Answers 1.
LRESULT SelectHandedFormula(CFormulaTabCtrl& tab, LPARAM lFormula);

// The field id a type-18 condition holds; -1 for none.
int FieldIdOfCondition(const CLineCondition& line);
