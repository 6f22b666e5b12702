/*
 * Runs a stock selection from one indicator condition or from a combined condition. Tree notices
 * reach OnTreeNotice, which records the kind of choice in m_line.m_nType; RunSelection later reads
 * that kind, the line controls and the panel, and fills m_request. The request carries addresses
 * of m_range, m_union and m_line, so these members must stay intact until the send to the host
 * returns. While that call runs, the host's codes come in through OnRegisteredMessage and update
 * the counts. Afterwards the dialog frees its data and ends.
 */
#include "screening/win/DlgIndicatorSelStock.h"

#include <cstring>

#include "formula/Expression.h"
#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "framework/win/MessageBox.h"
#include "manager/FormulaTreeCore.h"
#include "manager/win/DlgFormulaMan.h"
#include "manager/win/ManagerDialogs.h"
#include "screening/AlarmData.h"
#include "screening/IndicatorSmartData.h"
#include "screening/UnionCondition.h"
#include "screening/win/DlgSelectSetting.h"
#include "screening/win/SelectionAnalysisResource.h"
#include "screening/win/UnionTreeWin.h"
#include "shell/HostHandshake.h"

IMPLEMENT_DYNAMIC(CDlgIndicatorSelStock, CKivBaseDialog)

const char* const kIndicatorRunCaption = "执行";
const char* const kIndicatorStopCaption = "终止";

namespace {

LRESULT SendToHost(int32_t nCode, LPARAM lParam)
{
    // Without a host window the answer is 0, so a caller cannot tell a missing host from a host
    // that answered 0. The callers here ignore the answer.
    HWND hHost = GetHostMainWindow();
    return hHost ? SendCompileData(hHost, nCode, lParam) : 0;
}

// Shown only for a technical indicator (and the second operand for 介于).
constexpr UINT kLineControls[] = {IDC_SEL_LINE_LABEL, IDC_SEL_LINE,      IDC_SEL_COMPARE_LABEL, IDC_SEL_OPERATOR,
                                  IDC_SEL_OPERAND1,   IDC_SEL_AND_LABEL, IDC_SEL_OPERAND2,      IDC_SEL_BETWEEN_LABEL};

}  // namespace

CDlgIndicatorSelStock::CDlgIndicatorSelStock(CWnd* pParent, const OpenExpressRequest*)
    : CKivBaseDialog(IDD_INDICATOR_SEL_STOCK, pParent)
{
    m_request.Clear();
    // With no choice made yet, a run is refused with a message unless the panel supplies line
    // conditions.
    m_line.m_nType = kConditionTypeNone;
}

CDlgIndicatorSelStock::~CDlgIndicatorSelStock() = default;

// Null until OnInitDialog has subclassed the tab control, and again once its window is gone;
// callers check for it.
CFormulaTree* CDlgIndicatorSelStock::Tree() { return m_tab.GetSafeHwnd() ? m_tab.GetTree() : nullptr; }

void CDlgIndicatorSelStock::Show(UINT nId, BOOL bShow)
{
    if (HWND h = GetDlgItemHandle(static_cast<int>(nId)))
        ::ShowWindow(h, bShow ? SW_SHOW : SW_HIDE);
}

BOOL CDlgIndicatorSelStock::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    // Comes before FillFormulaTree, because Tree() answers null while m_tab has no window.
    m_tab.SubclassDlgItem(IDC_SEL_TAB, this);
    m_controls.Attach(this);
    for (UINT nId : kLineControls)
        Show(nId, FALSE);
    FillFormulaTree();
    if (m_panel.Create(this)) {
        RECT rc = {0, 0, 0, 0};
        // The template's placeholder control marks where the panel goes. Its screen rectangle is
        // turned into client coordinates, since MoveWindow places a child relative to its parent.
        // Without the placeholder the rectangle stays 0,0,0,0 and the panel has no size.
        if (HWND hPlace = GetDlgItemHandle(IDC_IS_PLACEHOLDER)) {
            ::GetWindowRect(hPlace, &rc);
            ScreenToClient(&rc);
        }
        m_panel.MoveWindow(&rc);
        m_panel.ShowWindow(SW_SHOW);
        // Button 0 stays disabled until ChooseFormula has a formula to offer. Choosing a stored
        // condition or a special root disables it again.
        m_panel.EnableButton(0, FALSE);
    }
    ShowRangeText();
    return TRUE;
}

void CDlgIndicatorSelStock::FillFormulaTree()
{
    CFormulaTree* pTree = Tree();
    CDlgFormulaMan* pManager = GetFormulaManDialog();
    if (!pTree)
        return;
    pTree->SetImageList(FormulaTreeImages(), TVSIL_NORMAL);
    pTree->ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    pTree->m_owner = pManager;
    // The items come from the formula manager's indicator page, so without a manager nothing is
    // copied and the tree offers no formula.
    if (pManager)
        pTree->CopyItemsFrom(pManager->GetPageByType(kTreeTypeIndicator), kCopyClearFirst, 0);
    if (const HTREEITEM hRoot = pTree->GetRootItem())
        pTree->Expand(hRoot, TVE_EXPAND);
}

void CDlgIndicatorSelStock::ShowRangeText()
{
    SetDlgItemText(IDC_IS_RANGE_TEXT, FormatIndicatorRangeText(m_request, m_range.items));
}

void CDlgIndicatorSelStock::OnRange()
{
    // The settings dialog works directly on the range items and the request through these
    // pointers. The range text is rebuilt whatever DoModal answers.
    CDlgSelectSetting settings(this, &m_range.items, &m_request);
    settings.DoModal();
    ShowRangeText();
}

// --- choosing -----------------------------------------------------------------------------

LRESULT CDlgIndicatorSelStock::OnTreeNotice(WPARAM wParam, LPARAM lParam)
{
    // Handled before the type is reset below: the panel is asking for the current choice, and
    // clearing m_nType here would lose the chosen formula's type.
    if (wParam == kUnionListWantsCondition) {
        TakeControlsForPanel();
        return 0;
    }
    // Each of the other notices starts from no choice, so a notice the switch does not handle
    // leaves nothing selected from the tree.
    m_line.m_nType = kConditionTypeNone;
    switch (wParam) {
    case kValueFormula:
        ChooseFormula(reinterpret_cast<CExpression*>(lParam));
        break;
    case kValueCondition:
        m_panel.EnableButton(0, FALSE);
        // Just the kind is noted here. RunSelection fetches the condition itself from the tree's
        // selected item, so the selection has to stand until then.
        if (lParam)
            m_line.m_nType = kConditionTypeUnion;
        break;
    case 7: {
        m_panel.EnableButton(0, FALSE);
        const auto* pNode = reinterpret_cast<const CFormulaTreeItem*>(lParam);
        if (pNode && pNode->m_kind == kNodeSpecialRoot && pNode->m_value == kTreeTypeUnion) {
            m_line.m_nType = kConditionTypeUnion;
            m_line.m_strFormula.Set(kUnionRootName);
        }
        break;
    }
    case 2:
        if (CDlgFormulaMan* pManager = GetFormulaManDialog()) {
            // The editor gets the first chance at the formula. If it answers 0, the type stays
            // kConditionTypeNone and a run then depends on the panel's conditions.
            if (pManager->SendMessage(WM_TREE_ITEM_CHOSEN, 2, lParam)) {
                // The editor took the formula: the selected one is chosen again.
                if (CFormulaTree* pTree = Tree())
                    if (const HTREEITEM h = pTree->GetSelectedItem())
                        if (CExpression* pFormula = pTree->GetItemFormula(h))
                            ChooseFormula(pFormula);
            }
        }
        break;
    default:
        break;
    }
    return 0;
}

void CDlgIndicatorSelStock::TakeControlsForPanel()
{
    const ConditionControls c = m_controls.Read();
    // The entry kFirstLineText is stored as an empty line name, and a missing operator selection
    // (index below 0) as kCompareNone. Otherwise the combo index itself is the operator code, so
    // the order of the combo entries must match the codes.
    m_line.m_strLine.Set(c.lineText == kFirstLineText ? "" : c.lineText.GetString());
    m_line.m_compare.m_nOperator = c.operatorIndex < 0 ? static_cast<BYTE>(kCompareNone)
                                                       : static_cast<BYTE>(c.operatorIndex);
    m_line.m_compare.m_strValue1.Set(c.operand1.GetString());
    m_line.m_compare.m_strValue2.Set(c.operand2.GetString());
    // The panel receives the address of m_line, the same object a direct run fills again from the
    // controls.
    m_panel.SetLineCondition(&m_line);
}

void CDlgIndicatorSelStock::ChooseFormula(CExpression* pFormula)
{
    if (!pFormula)
        return;
    m_line.m_nType = pFormula->GetType();
    m_line.m_strFormula.Set(pFormula->GetName());
    // Comes before OnOperatorChanged, which reads the selection of this combo.
    m_controls.FillOperators(kCompareOfferedCount);
    if (m_line.m_nType == 1) {
        SetDlgItemText(IDC_SEL_LINE_LABEL, "指标线");
        Show(IDC_SEL_LINE_LABEL, TRUE);
        Show(IDC_SEL_LINE, TRUE);
        Show(IDC_SEL_COMPARE_LABEL, TRUE);
        // Only the shared map's own object is compiled for its lines.
        CObject* pObject = nullptr;
        CExprNameMap* pMap = GetHostExprMap();
        CExpression* pMapped = nullptr;
        if (pMap && pMap->Lookup(pFormula->GetKey(), pObject) && pObject)
            pMapped = static_cast<CExpression*>(static_cast<CValue*>(pObject)->GetExpression());
        // When the map holds a different object under this key, or none, the line list is emptied.
        // The operand combos then offer no lines and just show "0".
        if (pMapped == pFormula)
            m_controls.FillLines(pMapped);
        else
            m_controls.m_line.ResetContent();
        Show(IDC_SEL_OPERATOR, TRUE);
        Show(IDC_SEL_OPERAND1, TRUE);
        // Must follow the filling of the line list, since the operand choices are built from it.
        OnOperatorChanged();
    } else if (m_line.m_nType == 2) {
        m_line.m_compare.m_nOperator = 8;
    }
    if (CDlgFormulaMan* pManager = GetFormulaManDialog()) {
        CKivBaseDialog* pUsage = pManager->GetUsageDialog();
        // The usage window is refreshed if it is already open and visible; choosing a formula does
        // not open it.
        if (pUsage && pUsage->GetSafeHwnd() && pUsage->IsWindowVisible())
            ShowFormulaUsage(pUsage, pFormula);
    }
    m_panel.EnableButton(0, TRUE);
}

// Shows the second operand for a between comparison and rebuilds both operand lists from the line
// list. It also runs when the line changes, because the selected line is left out of the operands.
void CDlgIndicatorSelStock::OnOperatorChanged()
{
    const int nOperator = m_controls.m_operator.GetSafeHwnd() ? m_controls.m_operator.GetCurSel() : -1;
    // With no operator selected, the controls keep their present visibility.
    if (nOperator >= 0) {
        const BOOL bBetween = nOperator == kCompareBetween;
        if (bBetween)
            SetDlgItemText(IDC_SEL_AND_LABEL, "与");
        Show(IDC_SEL_AND_LABEL, bBetween);
        Show(IDC_SEL_OPERAND2, bBetween);
        Show(IDC_SEL_BETWEEN_LABEL, bBetween);
    }
    CComboBox& first = m_controls.m_operand1;
    CComboBox& second = m_controls.m_operand2;
    if (!first.GetSafeHwnd() || !second.GetSafeHwnd())
        return;
    first.ResetContent();
    second.ResetContent();
    first.SetWindowText("0");
    second.SetWindowText("0");
    CComboBox& lines = m_controls.m_line;
    const int nCount = lines.GetSafeHwnd() ? lines.GetCount() : 0;
    // With one line or none there is nothing else to compare with, so both operands keep the "0"
    // set above.
    if (m_line.m_nType < 0 || nCount <= 1)
        return;
    const int nSelected = lines.GetCurSel();
    for (int i = 0; i < nCount; ++i) {
        // A line is not offered for comparison with itself. With lines A, B and C and B selected
        // (index 1), both operands list A and C, and SetCurSel(0) below replaces "0" with A.
        if (i == nSelected)
            continue;
        const CString name = lines.GetLBText(i);
        first.AddString(name);
        second.AddString(name);
    }
    first.SetCurSel(0);
    second.SetCurSel(0);
}

// --- the run ------------------------------------------------------------------------------

void CDlgIndicatorSelStock::RunSelection()
{
    CString caption;
    GetDlgItemText(IDOK, caption);
    // The button's caption is the run state: under the stop caption the same command stops the run
    // instead of starting one.
    if (caption.CompareNoCase(kIndicatorStopCaption) == 0) {
        SetDlgItemText(IDOK, kIndicatorRunCaption);
        SendToHost(CDC_STOP_SELECTION, 0);
        return;
    }
    m_request.range = &m_range;
    m_request.targetBlock = m_range.blockName.GetString();
    if (const CUnionCondition* pPanel = m_panel.GetUnion())
        m_union.Copy(pPanel);
    bool bLine = false;
    // The panel's conditions take precedence over the tree. The tree choice counts when the panel
    // has no line conditions, and with neither the run ends in a message before anything is sent.
    if (HasLineConditions(&m_union)) {
        m_request.unionCondition = &m_union;
    } else if (m_line.m_nType == kConditionTypeNone) {
        AfxModuleMessageBox(m_hWnd, kNoConditionText, "提示", MB_OK | MB_ICONINFORMATION);
        return;
    } else if (m_line.m_nType == kConditionTypeUnion) {
        // The "组合条件" root itself carries no combined condition.
        CFormulaTree* pTree = Tree();
        const HTREEITEM hSelected = pTree ? pTree->GetSelectedItem() : nullptr;
        const CUnionCondition* pChosen = hSelected ? UnionOfItem(*pTree, hSelected) : nullptr;
        if (!pChosen) {
            AfxModuleMessageBox(m_hWnd, kNoConditionText, "提示", MB_OK | MB_ICONINFORMATION);
            return;
        }
        m_union.Copy(pChosen);
        m_request.unionCondition = &m_union;
    } else {
        bLine = true;
        const ConditionControls c = m_controls.Read();
        TakeIndicatorControls(m_line, c.lineText, c.operatorIndex, c.operand1, c.operand2);
        m_request.lineCondition = &m_line;
    }
    // An end date of 0 means none was set, and today's date takes its place; a date already set is
    // kept.
    if (m_request.endDate == 0)
        m_request.endDate = TodayAsDateNumber();
    m_request.reserved = 0;
    SetDlgItemText(IDC_IS_SELECTED, "0");
    // The total is blanked, not zeroed, because the progress handler fills it just when it is
    // empty.
    SetDlgItemText(IDC_IS_TOTAL, "");
    m_nExactExRights = IsDlgButtonChecked(IDC_IS_EXACT) == BST_CHECKED ? 1 : 0;
    m_request.flags = IndicatorRunFlags(m_request.flags, bLine, m_nExactExRights != 0);
    SendToHost(CDC_RUN_INDICATOR_SELECT, reinterpret_cast<LPARAM>(&m_request));
    // The host can send messages back to this dialog during the call, so the window is checked
    // again before it is closed. The data is freed after the call because the request points into
    // it. The base OnOK is called directly, since this class's own OnOK would start another run.
    if (m_hWnd) {
        ReleaseData();
        CKivBaseDialog::OnOK();
    }
}

void CDlgIndicatorSelStock::OnOK()
{
    // A block name left by the host would otherwise become this run's targetBlock.
    m_range.blockName.Empty();
    RunSelection();
}

void CDlgIndicatorSelStock::ReleaseData()
{
    // "Union.exp" is the panel's to write (from its stored list, when it goes).
    if (CFormulaTree* pTree = Tree())
        FreeUnionConditions(*pTree);
    m_range.FreeItems();
}

void CDlgIndicatorSelStock::OnDialogDestroyed() { SendToHost(CDC_SHOW_STOCK, 0); }

BOOL CDlgIndicatorSelStock::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_IS_RANGE:
        OnRange();
        return TRUE;
    case IDC_IS_TO_BLOCK:
        // The host receives the dialog itself and can answer with kIndicatorBlockName, which
        // stores the block name and starts the run.
        SendToHost(CDC_RESULT_TO_BLOCK, reinterpret_cast<LPARAM>(this));
        return TRUE;
    case IDC_SEL_FIND:
        // The search hands its formula back with "Compile Drag Data" 0x1002.
        OpenFormulaFindDialog(1, this);
        return TRUE;
    case IDC_SEL_OPERATOR:
    case IDC_SEL_LINE:
        // Other notifications of these two combos are consumed without effect.
        if (HIWORD(wParam) == CBN_SELCHANGE)
            OnOperatorChanged();
        return TRUE;
    default:
        return CKivBaseDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlgIndicatorSelStock::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The message numbers are obtained at run time, so they are compared with if and cannot be
    // case labels.
    if (message == GetHostMessageId(HostMessage::CompileData)) {
        *pResult = 0;
        switch (static_cast<int>(wParam)) {
        case kIndicatorBlockName: {
            const auto* ppName = reinterpret_cast<const char* const*>(lParam);
            if (ppName && *ppName) {
                m_range.blockName = *ppName;
                // Calls RunSelection and not OnOK, which would empty the name just stored.
                RunSelection();
            }
            break;
        }
        case kIndicatorGetRange:
            *pResult = reinterpret_cast<LRESULT>(&m_range);
            break;
        case kIndicatorRunEnded:
            SetDlgItemText(IDOK, kIndicatorRunCaption);
            break;
        case kIndicatorProgress:
            if (lParam) {
                CString text;
                text.Format("%d", ProgressSelectedCount(reinterpret_cast<const void*>(lParam)));
                SetDlgItemText(IDC_IS_SELECTED, text);
                CString total;
                GetDlgItemText(IDC_IS_TOTAL, total);
                // The first progress report supplies the total; later ones find text here and
                // update the selected count alone. A kIndicatorStockCount message overwrites the
                // total regardless.
                if (total.IsEmpty()) {
                    total.Format("%d", ProgressStockCount(reinterpret_cast<const void*>(lParam)));
                    SetDlgItemText(IDC_IS_TOTAL, total);
                }
            }
            break;
        case kIndicatorStockCount: {
            CString text;
            text.Format("%d", static_cast<int>(lParam));
            SetDlgItemText(IDC_IS_TOTAL, text);
            break;
        }
        default:
            break;
        }
        return TRUE;
    }
    // A formula handed over is selected in the tab's tree. Another code or a null lParam answers
    // 0, but the message still counts as handled.
    if (message == GetHostMessageId(HostMessage::CompileDragData)) {
        *pResult = wParam == CDD_FORMULA && lParam ? SelectHandedFormula(m_tab, lParam) : 0;
        return TRUE;
    }
    return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
}

BOOL CDlgIndicatorSelStock::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_TREE_ITEM_CHOSEN) {
        *pResult = OnTreeNotice(wParam, lParam);
        return TRUE;
    }
    return CKivBaseDialog::OnUserMessage(message, wParam, lParam, pResult);
}
