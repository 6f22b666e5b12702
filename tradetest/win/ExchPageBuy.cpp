/*
 * Shows and edits the buy rule: the line that is compared and with what, the money used, and what
 * a repeated signal does. Refresh goes from m_block to the controls: lists first, then the plans
 * that enable, show and fill controls, and last the stored values over the defaults those plans
 * wrote. OnCommand applies the plan that belongs to the combo the user touched. SaveToBlock
 * gathers the controls' contents, lets ExchSaveBuyPage check and store them, and hands the block
 * to the engine. The line names come from the formula of ExchSheetEngine.
 */
#include "tradetest/win/ExchPageBuy.h"

#include <commctrl.h>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/OutputLine.h"
#include "formula/Values.h"
#include "framework/win/ImageList.h"
#include "tradetest/ExchCalcMain.h"
#include "tradetest/win/ExchPages.h"

namespace {

// The text of a combo's entry (empty for an index it does not hold).
CString EntryText(HWND hCombo, int nIndex)
{
    CString text;
    // CB_ERR is -1, so the test below covers both a missing index and an empty entry.
    const LRESULT n = ::SendMessageA(hCombo, CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex), 0);
    if (n <= 0)
        return text;
    char* p = text.GetBuffer(static_cast<int>(n) + 1);
    const LRESULT got = ::SendMessageA(hCombo, CB_GETLBTEXT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(p));
    // A failed read (CB_ERR) is cut to length 0 and yields an empty text.
    text.ReleaseBuffer(got > 0 ? static_cast<int>(got) : 0);
    return text;
}

constexpr int kIdStartDate = 1019;
constexpr int kIdEndDate = 1020;
constexpr int kIdExcludeForcedClose = 1838;

// The position in each of these three tables is the code kept in the block: FillControls selects
// by it and SaveToBlock reads it back. Reordering the texts would change the meaning of stored
// settings.
const char* const kOperators[] = {"大于", "小于", "等于", "介于", "上穿", "下破", "维持", "保持"};
const char* const kMoneyRules[] = {"全部资金买入", "部分资金买入", "固定资金买入", "固定股数买入"};
const char* const kRepeatRules[] = {"不再买入", "同等买入", "递减买入", "递增买入"};

int32_t ToDate(const SYSTEMTIME& st)
{
    // 15 March 2024 becomes 20240000 + 300 + 15 = 20240315, so later dates are larger numbers.
    return st.wYear * 10000 + st.wMonth * 100 + st.wDay;
}

SYSTEMTIME FromDate(int32_t nDate)
{
    SYSTEMTIME st = {};
    // 20240315 / 10000 gives 2024, 20240315 / 100 % 100 gives 3 and 20240315 % 100 gives 15.
    // Nothing is checked here, so the caller must pass a real date.
    st.wYear = static_cast<WORD>(nDate / 10000);
    st.wMonth = static_cast<WORD>(nDate / 100 % 100);
    st.wDay = static_cast<WORD>(nDate % 100);
    return st;
}

}  // namespace

IMPLEMENT_DYNAMIC(CExchPageBuy, CExchPage)

CExchPage* NewExchPageBuy(CWnd* pSheet) { return new CExchPageBuy(pSheet); }

CExchPageBuy::CExchPageBuy(CWnd* pSheet) : CExchPage(kExchPageBuy, pSheet, &m_block, "买入设置")
{
    AfxInitCommonControls();  // the date pickers' class
}

CExchPageBuy::~CExchPageBuy() = default;

int CExchPageBuy::SetBlock(CExchSettingBlock* pBlock)
{
    // The type tag is what makes the downcast below valid. A block of another kind leaves m_block
    // as it was.
    if (!pBlock || pBlock->m_nType != kExchBlockMoneyRule)
        return 0;
    m_block.Copy(*static_cast<CExchMoneyRule*>(pBlock));
    return 1;
}

BOOL CExchPageBuy::OnInitDialog()
{
    CExchPage::OnInitDialog();
    m_startDate.SubclassDlgItem(kIdStartDate, this);
    m_endDate.SubclassDlgItem(kIdEndDate, this);
    m_amount.SubclassDlgItem(kBuyIdAmount, this);
    m_step.SubclassDlgItem(kBuyIdStep, this);
    m_ignoreBars.SubclassDlgItem(kBuyIdIgnoreBars, this);
    const SYSTEMTIME first = FromDate(19780101), last = FromDate(20380101);
    SYSTEMTIME today = {};
    ::GetLocalTime(&today);
    int32_t nStart = ExchYearBefore(ToDate(today)), nEnd = ToDate(today);
    // A stored period that names no calendar day starts from the default.
    if (m_block.m_days != 0 && ExchIsCalendarDate(ExchStartDate) && ExchIsCalendarDate(ExchEndDate)) {
        nStart = ExchStartDate;
        nEnd = ExchEndDate;
    }
    for (CDateTimeCtrl* p : {&m_startDate, &m_endDate}) {
        p->SetRange(&first, &last);
        p->SetFormat("yyyy年MM月dd日 dddd");
    }
    const SYSTEMTIME start = FromDate(nStart), end = FromDate(nEnd);
    m_startDate.SetTime(&start);
    m_endDate.SetTime(&end);
    struct List {
        int id;
        const char* const* texts;
        int count;
    } lists[] = {{kBuyIdOperator, kOperators, 8}, {kBuyIdMoney, kMoneyRules, 4}, {kBuyIdRepeat, kRepeatRules, 4}};
    // These lists have to be filled before Refresh, which selects in them by index; an empty combo
    // would take no selection.
    for (const List& l : lists) {
        CStringArray texts;
        for (int i = 0; i < l.count; ++i)
            texts.Add(CString(l.texts[i]));
        FillCombo(l.id, texts);
    }
    Refresh();
    return TRUE;
}

void CExchPageBuy::OnSetActive()
{
    // The line list depends on the engine's formula, so it is rebuilt on each activation. This
    // also puts the block's values back over whatever the controls still held.
    CExchPage::OnSetActive();
    Refresh();
}

BOOL CExchPageBuy::OnKillActive(int nDirection)
{
    // Leaving in this direction neither checks nor saves. Input that was not saved is then
    // replaced from m_block at the next activation.
    if (nDirection == -1)
        return TRUE;
    return SaveToBlock();
}

void CExchPageBuy::Refresh()
{
    if (!GetSafeHwnd())
        return;
    FillLineCombo();
    // The line must be selected before the condition plan runs, because the value lists are built
    // from the line combo's entries and its current choice.
    SelectComboText(m_block.m_buyLine, kBuyIdLine);
    UpdateConditionControls(m_block.m_buyCompare.m_nOperator);
    UpdateMoneyControls(m_block.m_moneyMode);
    // Has to come last: the steps above may have written "5" into the value fields and "30" into
    // the amount, and the stored values replace them.
    FillControls();
}

int CExchPageBuy::FormulaType() const
{
    const CExpression* pFormula = ExchSheetEngine ? ExchSheetEngine->m_header.m_formula : nullptr;
    return pFormula ? pFormula->GetType() : 0;
}

bool CExchPageBuy::FormulaLines(CStringArray& names) const
{
    names.RemoveAll();
    CExpression* pFormula = ExchSheetEngine ? ExchSheetEngine->m_header.m_formula : nullptr;
    CExprNameMap* pMap = GetSharedExprMap();
    CObject* pObject = nullptr;
    // The shared map is searched by name and type, and its entry is used only if it refers to this
    // very formula object. Otherwise the lines could be those of another formula of the same name.
    if (!pFormula || !pMap || !pMap->LookupFormula(pFormula->GetName(), pFormula->GetType(), pObject) || !pObject)
        return false;
    if (static_cast<CValue*>(pObject)->GetFormula() != pFormula)
        return false;
    // A formula compiled only for its lines is left as it was.
    const bool bCompiledHere = !pFormula->IsCompiled() && pFormula->Recompile() == 0;
    CString args;
    CPtrArray records;
    pFormula->GetDrawLines(args, records);
    for (INT_PTR i = 0; i < records.GetSize(); ++i) {
        // The records belong to this function once GetDrawLines has filled the array, so each is
        // deleted after its name is copied. A null record still adds an empty name, which keeps
        // positions in step with the lines.
        auto* pRecord = static_cast<DrawLineRecord*>(records[i]);
        names.Add(CString(pRecord ? pRecord->name : ""));
        delete pRecord;
    }
    if (bCompiledHere)
        static_cast<CValue*>(pObject)->ClearData();
    return true;
}

void CExchPageBuy::FillLineCombo()
{
    CStringArray names, entries;
    // With no usable formula the combo is emptied, so it does not keep the lines of an earlier
    // one.
    if (!FormulaLines(names)) {
        FillCombo(kBuyIdLine, entries);
        return;
    }
    ExchBuyLineEntries(names, entries);
    FillCombo(kBuyIdLine, entries);
}

void CExchPageBuy::SelectComboText(const CString& text, int nComboId)
{
    HWND hCombo = GetDlgItemHandle(nComboId);
    if (!hCombo)
        return;
    CStringArray entries;
    ComboEntries(nComboId, entries);
    // Three outcomes follow: an entry is selected, the text is written into the edit field, or the
    // control stays untouched. The last argument marks the line combo, which is chosen by a rule
    // of its own.
    const ExchComboChoice choice = ExchChooseComboText(entries, text, nComboId == kBuyIdLine);
    if (choice.nSelect >= 0)
        ::SendMessageA(hCombo, CB_SETCURSEL, static_cast<WPARAM>(choice.nSelect), 0);
    else if (choice.bType)
        ::SetWindowTextA(hCombo, text);
}

void CExchPageBuy::UpdateConditionControls(int nOperator)
{
    const ExchBuyConditionPlan plan = ExchPlanBuyCondition(FormulaType(), nOperator);
    // Here the formula itself supplies the signal, so its lines overwrite the line and first value
    // in m_block, not just on screen. If the lines cannot be read, names is empty and the two
    // texts come from that empty list.
    if (plan.bFormulaSignal) {
        CStringArray names;
        FormulaLines(names);
        CString line, value1;
        ExchSignalLines(names, line, value1);
        m_block.m_buyLine = line;
        m_block.m_buyCompare.m_strValue1.Set(value1);
    }
    Apply(plan.steps);
    if (plan.nSelectOperator >= 0)
        ::SendMessageA(GetDlgItemHandle(kBuyIdOperator), CB_SETCURSEL, static_cast<WPARAM>(plan.nSelectOperator), 0);
    ApplyFills(plan);
}

void CExchPageBuy::ApplyFills(const ExchBuyConditionPlan& plan)
{
    // The first value goes before the second, since the second list may be built from the first
    // one's entries.
    switch (plan.value1) {
    case ExchValueFill::FromLines:
        FillValueList1(true);
        break;
    case ExchValueFill::Five:
        FillValueList1(false);
        break;
    default:
        break;
    }
    switch (plan.value2) {
    case ExchValueFill::FromLines:
        FillValueList2(kBuyIdLine);
        break;
    case ExchValueFill::FromValue1:
        FillValueList2(kBuyIdValue1);
        break;
    default:
        break;
    }
}

void CExchPageBuy::FillValueList1(bool bFromLines)
{
    CStringArray lines, entries;
    if (bFromLines) {
        ComboEntries(kBuyIdLine, lines);
        // The selected line's index goes along so that the line is not offered for comparison with
        // itself.
        ExchEntriesExcept(lines, Selection(kBuyIdLine), entries);
    }
    FillCombo(kBuyIdValue1, entries);
    // Set after FillCombo, because resetting a combo clears its edit field too. With bFromLines
    // false the list stays empty and "5" is all that remains.
    SetDlgItemText(kBuyIdValue1, "5");
}

void CExchPageBuy::FillValueList2(int nSourceId, bool bSelectionChanging)
{
    CStringArray source, entries;
    ComboEntries(nSourceId, source);
    // During CBN_SELCHANGE the edit field still shows the old text, so the new one has to be read
    // from the selected entry.
    const CString text = ComboText(nSourceId, bSelectionChanging);
    // Starting at -1 searches from the first entry. A text that no entry begins with, as a typed
    // number often is, gives CB_ERR, which is -1.
    const int nFound = static_cast<int>(::SendMessageA(GetDlgItemHandle(nSourceId), CB_FINDSTRING,
                                                       static_cast<WPARAM>(-1),
                                                       reinterpret_cast<LPARAM>(text.GetString())));
    ExchEntriesExcept(source, nFound, entries);
    FillCombo(kBuyIdValue2, entries);
    SetDlgItemText(kBuyIdValue2, "5");
}

void CExchPageBuy::UpdateMoneyControls(int nMoneyMode)
{
    bool bAmount30 = false;
    Apply(ExchPlanBuyMoney(nMoneyMode, Selection(kBuyIdRepeat), &bAmount30));
    // When the user picks a money rule this 30 stays as a proposal; during Refresh, FillControls
    // replaces it with the stored amount.
    if (bAmount30)
        SetDlgItemText(kBuyIdAmount, "30");
}

void CExchPageBuy::UpdateSignalControls(int nMoneyMode)
{
    Apply(ExchPlanBuySignals(nMoneyMode, Selection(kBuyIdRepeat)));
}

void CExchPageBuy::UpdateStepControls(int nRepeatMode)
{
    Apply(ExchPlanBuyStep(nRepeatMode));
}

void CExchPageBuy::FillControls()
{
    if (!GetSafeHwnd())
        return;
    CheckDlgButton(kIdExcludeForcedClose, m_block.m_excludeForcedClose ? BST_CHECKED : BST_UNCHECKED);
    // Selected again although Refresh has done so, because UpdateConditionControls may have put
    // another line into m_block since.
    SelectComboText(m_block.m_buyLine, kBuyIdLine);
    SelectComboText(m_block.m_buyCompare.m_strValue1.Get(), kBuyIdValue1);
    SelectComboText(m_block.m_buyCompare.m_strValue2.Get(), kBuyIdValue2);
    const struct {
        int id, code;
    } codes[] = {{kBuyIdOperator, m_block.m_buyCompare.m_nOperator},
                 {kBuyIdMoney, m_block.m_moneyMode},
                 {kBuyIdRepeat, m_block.m_repeatMode}};
    // The codes are used as list positions counted from zero; -1 would clear the selection.
    for (const auto& c : codes)
        ::SendMessageA(GetDlgItemHandle(c.id), CB_SETCURSEL, static_cast<WPARAM>(c.code), 0);
    CString text;
    text.Format("%.2f", static_cast<double>(m_block.m_moneyValue));
    SetDlgItemText(kBuyIdAmount, text.GetString());
    text.Format("%.2f", static_cast<double>(m_block.m_repeatPercent));
    SetDlgItemText(kBuyIdStep, text.GetString());
    CheckDlgButton(kBuyIdIgnore, m_block.m_ignoreRepeats ? BST_CHECKED : BST_UNCHECKED);
    text.Format("%d", static_cast<int>(m_block.m_ignoreBars));
    SetDlgItemText(kBuyIdIgnoreBars, text.GetString());
}

BOOL CExchPageBuy::SaveToBlock()
{
    // Without a window there is nothing to read, and the block is applied as it stands.
    if (GetSafeHwnd()) {
        ExchBuyPageInput in;
        SYSTEMTIME st = {};
        // A picker without a valid date leaves the field at its initial value, and ExchSaveBuyPage
        // has to judge it.
        if (m_startDate.GetTime(&st) == GDT_VALID)
            in.nStartDate = ToDate(st);
        if (m_endDate.GetTime(&st) == GDT_VALID)
            in.nEndDate = ToDate(st);
        in.bExcludeForcedClose = IsDlgButtonChecked(kIdExcludeForcedClose) == BST_CHECKED;
        in.bIgnoreRepeats = IsDlgButtonChecked(kBuyIdIgnore) == BST_CHECKED;
        GetDlgItemText(kBuyIdIgnoreBars, in.ignoreBars);
        GetDlgItemText(kBuyIdStep, in.step);
        GetDlgItemText(kBuyIdAmount, in.amount);
        in.nMoneyMode = Selection(kBuyIdMoney);
        in.nRepeatMode = Selection(kBuyIdRepeat);
        in.nOperator = Selection(kBuyIdOperator);
        // The three texts are read from the edit fields, not from the selections, because a value
        // may be typed as a number.
        in.line = ComboText(kBuyIdLine, false);
        in.value1 = ComboText(kBuyIdValue1, false);
        in.value2 = ComboText(kBuyIdValue2, false);
        in.nFormulaType = FormulaType();
        // A null answer means the input was accepted. Otherwise the box shows the message, and
        // FALSE reaches OnKillActive as its result.
        if (const char* pszMessage = ExchSaveBuyPage(in, m_block)) {
            ExchWarningBox(this, pszMessage);
            return FALSE;
        }
    }
    // FALSE can also come from here, without a box, when there is no engine or it does not take
    // the block.
    return ApplyBlock() ? TRUE : FALSE;
}

BOOL CExchPageBuy::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int nId = LOWORD(wParam);
    const UINT nCode = HIWORD(wParam);
    try {
        // Losing the focus matters for the first value alone, where typed text is final only then.
        // The other four combos act on a new selection and merely count the focus message as
        // handled.
        if (nCode == CBN_SELCHANGE || nCode == CBN_KILLFOCUS) {
            const int nSelected = Selection(nId);
            switch (nId) {
            case kBuyIdOperator:
                if (nCode == CBN_SELCHANGE && nSelected >= 0)
                    UpdateConditionControls(nSelected);
                return TRUE;
            case kBuyIdLine:
                // What the value lists need depends on the operator, so the plan is asked with the
                // current one.
                if (nCode == CBN_SELCHANGE)
                    ApplyFills(ExchPlanBuyLineChanged(Selection(kBuyIdOperator)));
                return TRUE;
            case kBuyIdValue1:
                // After a selection the text comes from the chosen entry, after a loss of focus
                // from the edit field.
                FillValueList2(kBuyIdValue1, nCode == CBN_SELCHANGE);
                return TRUE;
            case kBuyIdMoney:
                if (nCode == CBN_SELCHANGE && nSelected >= 0)
                    UpdateMoneyControls(nSelected);
                return TRUE;
            case kBuyIdRepeat:
                if (nCode == CBN_SELCHANGE && nSelected >= 0)
                    UpdateStepControls(nSelected);
                return TRUE;
            default:
                break;
            }
        }
    } catch (...) {
        // The exception stops here, and the command counts as handled.
        return TRUE;
    }
    return CExchPage::OnCommand(wParam, lParam);
}

void CExchPageBuy::Apply(const ExchControlSteps& steps)
{
    // A null text and a negative enable or show mean "leave as it is", so a step can change one
    // property without disturbing the others. Controls that the template lacks are skipped.
    for (const ExchControlStep& s : steps) {
        HWND h = GetDlgItemHandle(s.id);
        if (!h)
            continue;
        if (s.text)
            ::SetWindowTextA(h, s.text);
        if (s.enable >= 0)
            ::EnableWindow(h, s.enable ? TRUE : FALSE);
        if (s.show >= 0)
            ::ShowWindow(h, s.show ? SW_SHOW : SW_HIDE);
    }
}

int CExchPageBuy::Selection(int nComboId) const
{
    HWND h = GetDlgItemHandle(nComboId);
    // A missing control and a combo without a selection both give -1, since CB_ERR has that value.
    return h ? static_cast<int>(::SendMessageA(h, CB_GETCURSEL, 0, 0)) : -1;
}

CString CExchPageBuy::ComboText(int nComboId, bool bSelection) const
{
    HWND h = GetDlgItemHandle(nComboId);
    if (!h)
        return CString();
    // If a selection is asked for but there is none, the edit field's text is returned instead.
    const int nSelected = bSelection ? Selection(nComboId) : -1;
    if (nSelected >= 0)
        return EntryText(h, nSelected);
    CString text;
    GetDlgItemText(nComboId, text);
    return text;
}

void CExchPageBuy::ComboEntries(int nComboId, CStringArray& entries) const
{
    entries.RemoveAll();
    HWND h = GetDlgItemHandle(nComboId);
    if (!h)
        return;
    const int nCount = static_cast<int>(::SendMessageA(h, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < nCount; ++i)
        entries.Add(EntryText(h, i));
}

void CExchPageBuy::FillCombo(int nComboId, const CStringArray& entries)
{
    // The reset drops the selection and any typed text along with the entries, so callers set the
    // selection or text afterwards.
    HWND h = GetDlgItemHandle(nComboId);
    if (!h)
        return;
    ::SendMessageA(h, CB_RESETCONTENT, 0, 0);
    for (INT_PTR i = 0; i < entries.GetSize(); ++i)
        ::SendMessageA(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i].GetString()));
}
