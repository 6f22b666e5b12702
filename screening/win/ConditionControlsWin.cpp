/*
 * Fills, shows and reads the combos with which a dialog edits one line condition. Attach comes
 * first, as the other methods work on the windows it binds. The fill methods then load the lists
 * from the host's field dictionary, a formula's output lines or the fixed names, and Show selects
 * the entries of an existing condition. ApplyOperatorRule depends on the current operator and
 * line, so it has to run again after either changes. Read collects the result as plain values,
 * without judging them.
 */
#include "screening/win/ConditionControlsWin.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/core/Maps.h"
#include "framework/win/Wnd.h"
#include "manager/win/FormulaTabCtrl.h"
#include "screening/UnionCondition.h"
#include "shell/HostHandshake.h"

const char* const kFieldSeparator = "---------------";

namespace {

// The field ids and captions of a dictionary group, by id.
std::vector<std::pair<int, CString>> GroupFields(LPCSTR lpszGroup)
{
    std::vector<std::pair<int, CString>> fields;
    const auto* pGroups = static_cast<const CMapStringToPtr*>(GetHostFieldNames());
    void* pMap = nullptr;
    if (!pGroups || !pGroups->Lookup(lpszGroup, pMap) || !pMap)
        return fields;
    // The dictionary has two levels: the group name leads to a second map, keyed by a 16-bit field
    // id.
    const auto* pIds = static_cast<const CMapWordToPtr*>(pMap);
    for (POSITION pos = pIds->GetStartPosition(); pos;) {
        WORD nId = 0;
        void* pRecord = nullptr;
        pIds->GetNextAssoc(pos, nId, pRecord);
        if (!pRecord)
            continue;
        // The cast holds only while the caption is the first member of the record. The text is
        // then copied by pointer and length, so the result has its own characters.
        const CString& caption = *static_cast<const CString*>(pRecord);
        fields.emplace_back(nId, CString(caption.GetString(), caption.GetLength()));
    }
    // The map hands out its entries in hash order; sorting by id gives the list a fixed order.
    std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return fields;
}

// The output-line names of a formula, in definition order ("" unnamed).
std::vector<CString> OutputLineNames(const CExpression* pFormula)
{
    std::vector<CString> names;
    const CExprNameMap* pVariables = pFormula ? pFormula->GetVariableMap() : nullptr;
    for (INT_PTR i = 0; pVariables && i < pVariables->GetOrderCount(); ++i) {
        const auto* pValue = static_cast<const CValue*>(pVariables->GetOrderAt(i));
        if (!pValue || !(pValue->GetFlags() & kValueDrawn))
            continue;
        // An unnamed line keeps its place as an empty string, so the result has one entry per
        // drawn value and FillLines can tell one unnamed line from no line at all.
        names.push_back((pValue->GetFlags() & kValueUnnamed) ? CString() : pVariables->FindName(pValue));
    }
    return names;
}

}  // namespace

bool IsFieldLeftOut(int nFieldId) noexcept
{
    switch (nFieldId) {
    case 10047:
    case 10058:
    case 10068:
    case 10073:
    case 10074:
    case 10125:
        return true;
    default:
        return false;
    }
}

LRESULT SelectHandedFormula(CFormulaTabCtrl& tab, LPARAM lFormula)
{
    auto* pFormula = reinterpret_cast<CExpression*>(lFormula);
    CFormulaTree* pTree = tab.GetSafeHwnd() ? tab.GetTree() : nullptr;
    if (pTree && pFormula)
        pTree->SelectExpressionItem(pFormula);
    // The answer is 1 even when there is no tree or no formula and nothing was selected.
    return 1;
}

// The whole text must be a decimal number that fits the 16-bit keys of the dictionary: "11151"
// gives 11151, while "", "11151a" and "70000" give -1. The type is not checked here, so the caller
// has to know that the condition is a data field.
int FieldIdOfCondition(const CLineCondition& line)
{
    const CString text = line.m_strLine.Get();
    char* pEnd = nullptr;
    const long n = std::strtol(text.GetString(), &pEnd, 10);
    return !text.IsEmpty() && pEnd && *pEnd == '\0' && n >= 0 && n <= 0xFFFF ? static_cast<int>(n) : -1;
}

void CConditionControlSet::Attach(CWnd* pDialog)
{
    m_pDialog = pDialog;
    m_period.Attach(pDialog->GetDlgItemHandle(IDC_SEL_PERIOD));
    m_line.Attach(pDialog->GetDlgItemHandle(IDC_SEL_LINE));
    m_operator.Attach(pDialog->GetDlgItemHandle(IDC_SEL_OPERATOR));
    m_operand1.Attach(pDialog->GetDlgItemHandle(IDC_SEL_OPERAND1));
    m_operand2.Attach(pDialog->GetDlgItemHandle(IDC_SEL_OPERAND2));
}

// The window is looked up on each call, which also serves the labels that Attach does not bind.
// Before Attach, or without such a control, nothing happens.
void CConditionControlSet::Show(UINT nId, BOOL bShow)
{
    if (HWND h = m_pDialog ? m_pDialog->GetDlgItemHandle(static_cast<int>(nId)) : nullptr)
        ::ShowWindow(h, bShow ? SW_SHOW : SW_HIDE);
}

void CConditionControlSet::ShowAll(BOOL bShow)
{
    // Showing everything also brings up operand 2 and its labels whatever the operator is;
    // ApplyOperatorRule must follow to hide them again.
    for (UINT nId : {IDC_SEL_PERIOD, IDC_SEL_LINE, IDC_SEL_OPERATOR, IDC_SEL_OPERAND1, IDC_SEL_OPERAND2,
                     IDC_SEL_PERIOD_LABEL, IDC_SEL_LINE_LABEL, IDC_SEL_COMPARE_LABEL, IDC_SEL_AND_LABEL,
                     IDC_SEL_BETWEEN_LABEL})
        Show(nId, bShow);
}

void CConditionControlSet::ShowPeriod(BOOL bShow)
{
    Show(IDC_SEL_PERIOD, bShow);
    Show(IDC_SEL_PERIOD_LABEL, bShow);
}

void CConditionControlSet::FillPeriods()
{
    if (!m_period.GetSafeHwnd())
        return;
    m_period.ResetContent();
    FillPeriodCombo(&m_period);
    SelectPeriod(kPeriodDefault);
}

void CConditionControlSet::SelectPeriod(int nPeriod)
{
    CString name;
    int nIndex = -1;
    PeriodIndexToName(name, static_cast<uint16_t>(nPeriod), &nIndex);
    // Without an index for the period, the entry of the default period is taken; list positions
    // start at 0, hence the minus 1.
    m_period.SetCurSel(nIndex >= 0 ? nIndex : kPeriodDefault - 1);
}

void CConditionControlSet::FillOperators(int nCount)
{
    if (!m_operator.GetSafeHwnd())
        return;
    m_operator.ResetContent();
    int nNames = 0;
    const char* const* ppNames = GetConditionOperatorNames(&nNames);
    // The list position serves as the operator code in ApplyOperatorRule and Show, so the names
    // must stay in this order, and a smaller nCount may only cut off the end.
    for (int i = 0; i < nCount && i < kCompareOperatorCount; ++i)
        m_operator.AddString(ppNames[i]);
    m_operator.SetCurSel(0);
}

void CConditionControlSet::FillLines(CExpression* pFormula)
{
    if (!m_line.GetSafeHwnd())
        return;
    m_line.ResetContent();
    std::vector<CString> names = OutputLineNames(pFormula);
    // A formula that has a variable map but no drawn line is not compiled again. After a compile
    // the names must be read before ClearTree, since they come from the compiled result.
    if (pFormula && names.empty() && !pFormula->GetVariableMap()) {
        // Compiled for its lines only: the tree goes again.
        pFormula->Recompile();
        names = OutputLineNames(pFormula);
        pFormula->ClearTree();
    }
    if (names.empty() || (names.size() == 1 && names[0].IsEmpty()))
        names.assign(1, CString(kFirstLineText));
    for (const CString& name : names)
        m_line.AddString(name.IsEmpty() ? CString(kFirstLineText) : name);
    m_line.SetCurSel(m_line.GetCount() - 1);
}

void CConditionControlSet::FillFields(bool bQuotes)
{
    if (!m_line.GetSafeHwnd())
        return;
    m_line.ResetContent();
    int nSelect = -1;
    auto addGroup = [&](LPCSTR lpszGroup) {
        for (const auto& field : GroupFields(lpszGroup)) {
            if (IsFieldLeftOut(field.first))
                continue;
            const int n = m_line.AddString(field.second);
            // The id travels as item data because the caption does not contain it; Read returns it
            // as lineData. The separator carries -1 instead of an id.
            m_line.SetItemData(n, static_cast<DWORD_PTR>(field.first));
            if (field.first == kPreselectedField)
                nSelect = n;
        }
    };
    addGroup("股本数据");
    addGroup("财务数据");
    if (bQuotes) {
        const int n = m_line.AddString(kFieldSeparator);
        m_line.SetItemData(n, static_cast<DWORD_PTR>(-1));
        addGroup("股票行情字段");
    }
    m_line.SetCurSel(nSelect >= 0 ? nSelect : 0);
}

void CConditionControlSet::ApplyOperatorRule(int32_t nType)
{
    // Setting a combo's selection from code sends no CBN_SELCHANGE, so after FillOperators or a
    // selection made in code this method has to be called explicitly.
    const BOOL bBetween = m_operator.GetSafeHwnd() && m_operator.GetCurSel() == kCompareBetween;
    Show(IDC_SEL_AND_LABEL, bBetween);
    Show(IDC_SEL_OPERAND2, bBetween);
    Show(IDC_SEL_BETWEEN_LABEL, bBetween);
    if (!m_operand1.GetSafeHwnd() || !m_operand2.GetSafeHwnd())
        return;
    m_operand1.ResetContent();
    m_operand2.ResetContent();
    if (nType == kConditionTypeNone || nType == kConditionTypeUnion || nType == kConditionTypeField)
        return;
    const int nCount = m_line.GetSafeHwnd() ? m_line.GetCount() : 0;
    if (nCount <= 1)
        return;
    const int nSelected = m_line.GetCurSel();
    for (int i = 0; i < nCount; ++i) {
        // A line is not offered for comparison with itself: with lines A, B, C and C selected,
        // both operands list A and B.
        if (i == nSelected)
            continue;
        const CString name = m_line.GetLBText(i);
        m_operand1.AddString(name);
        m_operand2.AddString(name);
    }
}

ConditionControls CConditionControlSet::Read() const
{
    ConditionControls c;
    if (m_period.GetSafeHwnd() && m_period.GetCurSel() >= 0)
        c.periodText = m_period.GetLBText(m_period.GetCurSel());
    else
        c.periodText = "日线";
    if (m_line.GetSafeHwnd()) {
        const int n = m_line.GetCurSel();
        if (n >= 0) {
            c.lineText = m_line.GetLBText(n);
            c.lineData = m_line.GetItemData(n);
        }
    }
    // -1 stands for a missing operator combo as well as for one with nothing selected.
    c.operatorIndex = m_operator.GetSafeHwnd() ? m_operator.GetCurSel() : -1;
    if (m_operand1.GetSafeHwnd())
        m_operand1.GetWindowText(c.operand1);
    if (m_operand2.GetSafeHwnd())
        m_operand2.GetWindowText(c.operand2);
    return c;
}

void CConditionControlSet::Show(const CLineCondition& line, const CString& lineText)
{
    if (m_line.GetSafeHwnd()) {
        int nFound = -1;
        for (int i = 0; i < m_line.GetCount() && nFound < 0; ++i)
            if (!lineText.IsEmpty() && m_line.GetLBText(i).Find(lineText) == 0)
                nFound = i;
        if (nFound >= 0)
            m_line.SetCurSel(nFound);
    }
    // An operator beyond the filled list leaves the selection alone: with four names, code 5
    // changes nothing.
    if (m_operator.GetSafeHwnd() && line.m_compare.m_nOperator < m_operator.GetCount())
        m_operator.SetCurSel(line.m_compare.m_nOperator);
    // Must come after the line and operator are selected, because it reads both, and before the
    // operand texts are set, because it empties those combos.
    ApplyOperatorRule(line.m_nType);
    if (m_operand1.GetSafeHwnd())
        m_operand1.SetWindowText(line.m_compare.m_strValue1.Get());
    if (m_operand2.GetSafeHwnd())
        m_operand2.SetWindowText(line.m_compare.m_strValue2.Get());
    SelectPeriod(line.m_nPeriod);
}
