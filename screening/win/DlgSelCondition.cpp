/*
 * Lets the user pick a formula from a tree and turns the choice into an answer to the host or into
 * a line condition. OnInitDialog wires the controls before it fills the tree, because the fill
 * methods reach the tree through the subclassed tab. A choice in the tree arrives at OnChosen,
 * which drops the earlier choice before taking the new one. In embedded mode the choice gathers in
 * m_condition, which OnOK completes from the controls for the caller to read. In request mode OnOK
 * takes the tree's selection and Answer delivers it by the bits of the request code.
 */
#include "screening/win/DlgSelCondition.h"

#include "formula/SystemSeam.h"
#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/win/MessageBox.h"
#include "manager/FormulaTreeCore.h"
#include "manager/win/DlgFormulaMan.h"
#include "manager/win/ManagerDialogs.h"
#include "screening/UnionCondition.h"
#include "screening/win/UnionTreeWin.h"
#include "shell/HostHandshake.h"

IMPLEMENT_DYNAMIC(CDlgSelCondition, CKivBaseDialog)

namespace {

constexpr DWORD kScopeSingleTree = 0x90008;

// The request code packs three fields: 0xF00 is the group, 0xF0 the way to answer and 0xF the
// formula types. Code 0x721 is thus group 0x700, answer kind 0x20, types 1.
int AnswerKind(int32_t nCode) { return nCode & 0xF0; }
bool IsPickGroup(int32_t nCode, int nGroup) { return (nCode & 0xF00) == nGroup; }

// Looks the formula up by name and type in the host's map. The result is null when the map or the
// entry is missing, or when the value found is no formula or is also flagged as a condition.
CExpression* MapFormula(const CLineCondition& line)
{
    CExprNameMap* pMap = GetHostExprMap();
    CObject* pObject = nullptr;
    if (!pMap || !pMap->LookupFormula(line.m_strFormula.Get(), line.m_nType, pObject) || !pObject)
        return nullptr;
    auto* pValue = static_cast<CValue*>(pObject);
    if (!(pValue->GetFlags() & kValueFormula) || (pValue->GetFlags() & kValueCondition))
        return nullptr;
    return static_cast<CExpression*>(pValue->GetExpression());
}

}  // namespace

CDlgSelCondition::CDlgSelCondition(CWnd* pParent, OpenExpressRequest* pRequest)
    : CKivBaseDialog(IDD_SEL_CONDITION, pParent), m_request(pRequest)
{
}

CDlgSelCondition::~CDlgSelCondition() = default;

// Null until OnInitDialog has subclassed the tab, so callers test the result.
CFormulaTree* CDlgSelCondition::Tree() { return m_tab.GetSafeHwnd() ? m_tab.GetTree() : nullptr; }

void CDlgSelCondition::Show(UINT nId, BOOL bShow)
{
    if (HWND h = GetDlgItemHandle(static_cast<int>(nId)))
        ::ShowWindow(h, bShow ? SW_SHOW : SW_HIDE);
}

BOOL CDlgSelCondition::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    m_tab.SubclassDlgItem(IDC_SEL_TAB, this);
    m_controls.Attach(this);
    m_controls.FillPeriods();
    // The frame control only marks where the panel goes. Child windows are placed in client
    // coordinates, so its screen rectangle is converted first.
    if (HWND hFrame = GetDlgItemHandle(IDC_PICK_PANEL_FRAME)) {
        RECT rc;
        ::GetWindowRect(hFrame, &rc);
        ScreenToClient(&rc);
        if (m_panel.CreateEx(WS_EX_CLIENTEDGE, nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rc, this,
                             IDC_PICK_PANEL)) {
            // The panel gets a copy of the dialog's font. The copy is a member because a window
            // keeps using the font handle it was given and does not duplicate it.
            LOGFONTA lf = {};
            if (HFONT hFont = GetFont(); hFont && ::GetObjectA(hFont, sizeof lf, &lf) && m_font.CreateFontIndirect(&lf))
                m_panel.SetFont(&m_font);
            m_panel.MoveWindow(rc);
        }
    }
    if (CFormulaTree* pTree = Tree()) {
        pTree->SetImageList(FormulaTreeImages(), TVSIL_NORMAL);
        pTree->ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
        pTree->m_owner = GetFormulaManDialog();
    }
    // Hidden before the fill, because FillEmbedded ends by showing the controls when it was handed
    // a condition.
    m_controls.ShowAll(FALSE);
    if (IsEmbedded())
        FillEmbedded();
    else
        FillForRequest();
    return TRUE;
}

// Runs only with a request present: without one IsEmbedded is true and FillEmbedded is called
// instead.
void CDlgSelCondition::FillForRequest()
{
    if (m_request->data)
        SetWindowText(*static_cast<const CString*>(m_request->data));
    CFormulaTree* pTree = Tree();
    CDlgFormulaMan* pManager = GetFormulaManDialog();
    DWORD scope = kCopyFromPage;
    // Codes 0x710 to 0x71F use their own copy scope and clear the tab control's items first.
    if (IsPickGroup(m_request->code, 0x700) && AnswerKind(m_request->code) == 0x10) {
        scope = kScopeSingleTree;
        m_tab.DeleteAllItems();
    }
    // The flags serve as the copy filter. Any bit in the top byte also asks for a flat copy:
    // 0x01000000 is above 0xFFFFFF and does, 0x00FFFFFF does not. The unsigned cast makes a
    // negative value count as one with the top bit set.
    const DWORD filter = static_cast<DWORD>(m_request->flags);
    if (filter > 0xFFFFFF)
        scope |= kCopyFlat;
    if (!pTree || !pManager)
        return;
    const int nTypes = m_request->code & 0xF;
    // No type bits means no limit: the pages are copied through ForEachPage, and the filter and
    // the preselection below are not applied.
    if (nTypes == 0) {
        pManager->ForEachPage(pTree, kCopyFromPage);
        return;
    }
    // The low four bits are a mask, so one request can ask for several types, and their pages are
    // added to the same tree in this order.
    for (BYTE type : {kTreeTypeIndicator, kTreeTypeCondition, kTreeTypeTrading, kTreeTypeColourK})
        if (nTypes & type)
            pTree->CopyItemsFrom(pManager->GetPageByType(type), scope, filter);
    // Selecting comes after the copying, since the formula's item has to be in this tree to be
    // found.
    if (auto* pFormula = static_cast<CExpression*>(m_request->data2))
        pTree->SelectExpressionItem(pFormula);
}

void CDlgSelCondition::FillEmbedded()
{
    SetWindowText("选择条件");
    CFormulaTree* pTree = Tree();
    if (!pTree)
        return;
    if (CDlgFormulaMan* pManager = GetFormulaManDialog())
        pManager->ForEachPage(pTree, kCopyFromPage);
    const HTREEITEM hField = pTree->AddSpecialRoot(kFieldRootName, kTreeTypeDataField, kImageFieldRoot);
    // The condition handed in: its formula (or the field root) chosen, its
    // values in the controls.
    CLineCondition given;
    // OnChosen resets m_condition when a tree choice is reported, so the given values are kept in
    // a copy that selecting an item below cannot disturb.
    given.Copy(&m_condition);
    CString lineText;
    const int32_t nType = given.m_nType;
    if (nType == 1 || nType == 2 || nType == 4 || nType == 8) {
        // The formula may have no entry in the host's map. Then nothing is selected, but the
        // condition's values are still shown.
        if (CExpression* pFormula = MapFormula(given))
            pTree->SelectExpressionItem(pFormula);
        lineText = given.m_strLine.Get();
    } else if (nType == kConditionTypeField) {
        if (hField)
            pTree->SelectItem(hField);
        lineText = FieldCaption(FieldIdOfCondition(given));
    } else {
        // Any other type, such as that of a condition not chosen yet, leaves the controls hidden.
        return;
    }
    // Comes after the selection, because OnChosen hides the controls and ChooseFormula and
    // ChooseFieldRoot put defaults in them.
    m_controls.Show(given, lineText);
}

// --- choosing ---------------------------------------------------------------------------

LRESULT CDlgSelCondition::OnChosen(WPARAM wParam, LPARAM lParam)
{
    // Clearing the type first means that a choice which sets no new one, such as a folder, leaves
    // nothing for OnOK to accept in embedded mode.
    m_condition.m_nType = kConditionTypeNone;
    Show(IDC_PICK_NOTES, FALSE);
    Show(IDC_PICK_MODIFY, FALSE);
    m_controls.ShowAll(FALSE);
    if (m_panel.GetSafeHwnd())
        m_panel.ShowWindow(SW_HIDE);
    // The meaning of lParam depends on wParam: with kValueFormula it is an expression, with 7 a
    // tree item, and with 2 it is passed on to the manager dialog untouched.
    if (wParam == 2) {
        if (CDlgFormulaMan* pManager = GetFormulaManDialog())
            pManager->SendMessage(WM_TREE_ITEM_CHOSEN, 2, lParam);
    } else if (wParam == kValueFormula) {
        ChooseFormula(reinterpret_cast<CExpression*>(lParam));
    } else if (wParam == 7 && IsEmbedded()) {
        const auto* pNode = reinterpret_cast<const CFormulaTreeItem*>(lParam);
        // Of the nodes reported this way only the data field root counts as a choice.
        if (pNode && pNode->m_kind == kNodeSpecialRoot && pNode->m_value == kTreeTypeDataField)
            ChooseFieldRoot();
    }
    return 0;
}

void CDlgSelCondition::ChooseFormula(CExpression* pFormula)
{
    if (!pFormula)
        return;
    // Only embedded mode builds a condition. The notes button and the parameter panel further down
    // serve both modes.
    if (IsEmbedded()) {
        m_condition.m_nType = pFormula->GetType();
        m_condition.m_strFormula.Set(pFormula->GetName());
        m_controls.FillOperators(kCompareOfferedCount);
        m_controls.SelectPeriod(kPeriodDefault);
        m_controls.ShowPeriod(TRUE);
        // Type 1 is the one formula type here that needs a line, an operator and an operand from
        // the user, so only it shows those controls.
        if (m_condition.m_nType == 1) {
            SetDlgItemText(IDC_SEL_LINE_LABEL, "指标线");
            for (UINT nId : {IDC_SEL_LINE_LABEL, IDC_SEL_LINE, IDC_SEL_COMPARE_LABEL, IDC_SEL_OPERATOR,
                             IDC_SEL_OPERAND1})
                Show(nId, TRUE);
            CLineCondition key;
            key.m_nType = 1;
            key.m_strFormula.Set(pFormula->GetName());
            // The lines come from the expression in the host's map, looked up by name and type,
            // and not from the tree's own pointer. ApplyOperatorRule follows once the lists are
            // filled.
            m_controls.FillLines(MapFormula(key));
            m_controls.ApplyOperatorRule(1);
        } else {
            // The other types may have an operator fixed by the type. A negative result means
            // there is none, and the stored operator is then left alone.
            const int nFixed = FixedOperatorOfType(m_condition.m_nType);
            if (nFixed >= 0)
                m_condition.m_compare.m_nOperator = static_cast<BYTE>(nFixed);
            if (m_condition.m_nType == 4)
                SetDlgItemText(IDC_SEL_LINE_LABEL, "发出");
        }
    }
    Show(IDC_PICK_NOTES, TRUE);
    LoadPanel(pFormula);
}

// Here the condition's formula name is the root's name. The field itself is picked in the line
// list, and the operator list is filled with a count of 4.
void CDlgSelCondition::ChooseFieldRoot()
{
    m_condition.m_nType = kConditionTypeField;
    m_condition.m_strFormula.Set(kFieldRootName);
    m_controls.SelectPeriod(kPeriodDefault);
    SetDlgItemText(IDC_SEL_LINE_LABEL, "财务指标");
    for (UINT nId : {IDC_SEL_LINE_LABEL, IDC_SEL_LINE, IDC_SEL_COMPARE_LABEL, IDC_SEL_OPERATOR, IDC_SEL_OPERAND1})
        Show(nId, TRUE);
    m_controls.FillFields(false);
    m_controls.FillOperators(4);
    m_controls.ApplyOperatorRule(kConditionTypeField);
}

void CDlgSelCondition::LoadPanel(CExpression* pFormula)
{
    if (!m_panel.GetSafeHwnd() || !pFormula)
        return;
    m_panel.ShowWindow(SW_SHOW);
    // The formula's wizard text has first claim on the panel. Without it the parameter texts are
    // used if there is more than one parameter; with none or one the panel gets only the parameter
    // map.
    const CString wizard = pFormula->GetParamWizardText();
    if (!wizard.IsEmpty())
        m_panel.SetParamText(wizard, pFormula->GetParamMap(), FALSE);
    else if (pFormula->GetParamCount() > 1)
        m_panel.SetParamLines(&pFormula->GetParamTexts(), pFormula->GetParamMap(), FALSE);
    else
        m_panel.SetParamLines(nullptr, pFormula->GetParamMap(), FALSE);
    m_panel.Invalidate();
}

// Null when nothing is selected or the selected item is no formula, for instance a folder.
CExpression* CDlgSelCondition::SelectedFormula()
{
    CFormulaTree* pTree = Tree();
    const HTREEITEM h = pTree ? pTree->GetSelectedItem() : nullptr;
    return h && pTree->IsFormulaItem(h) ? pTree->GetItemFormula(h) : nullptr;
}

// --- answers ----------------------------------------------------------------------------

void CDlgSelCondition::Answer(CExpression* pFormula)
{
    const int32_t nCode = m_request->code;
    HWND hHost = GetHostMainWindow();
    // Group 0x800 is answered in the request itself, for the caller to read after the dialog
    // closes. No message is sent, so this branch comes before the test for a host window.
    if (IsPickGroup(nCode, 0x800)) {
        if ((nCode & 0xF) <= 8)
            m_request->data2 = pFormula;
        return;
    }
    if (!hHost)
        return;
    const LPARAM lFormula = reinterpret_cast<LPARAM>(pFormula);
    // For 0x720 the kind is 0x20 and the formula goes out as picked condition A; 0x730 gives B.
    // Kinds without a case of their own are sent as a picked condition.
    switch (AnswerKind(nCode)) {
    case 0x10:
        ::SendMessageA(hHost, GetHostMessageId(HostMessage::CompileDragData), CDD_FORMULA_DROPPED, lFormula);
        break;
    case 0x20:
        SendCompileData(hHost, CDC_PICKED_CONDITION_A, lFormula);
        break;
    case 0x30:
        SendCompileData(hHost, CDC_PICKED_CONDITION_B, lFormula);
        break;
    default:
        ::SendMessageA(hHost, GetHostMessageId(HostMessage::CompileDragData), CDD_CONDITION_PICKED, lFormula);
        break;
    }
}

void CDlgSelCondition::OnOK()
{
    // m_condition holds only the formula's identity so far; period, line and operands are read
    // from the controls now, while their windows still exist.
    if (IsEmbedded() && m_condition.m_nType != kConditionTypeNone) {
        CompleteLineCondition(m_condition, m_controls.Read());
        EndDialog(IDOK);
        return;
    }
    // Without an accepted choice control falls through to the message and the dialog stays open.
    if (!IsEmbedded() && GetFormulaManDialog() && Tree()) {
        if (CExpression* pFormula = SelectedFormula()) {
            Answer(pFormula);
            EndDialog(IDOK);
            return;
        }
    }
    AfxModuleMessageBox(m_hWnd, " 请选择一个公式! ", " 提示 ", MB_OK | MB_ICONINFORMATION);
}

void CDlgSelCondition::OnCancel()
{
    // Kinds 0x20 and 0x30 of group 0x700 are told of the cancel on the same channel as a pick,
    // with kPickCancelled in place of the formula pointer. Other requests end without a message.
    if (!IsEmbedded() && IsPickGroup(m_request->code, 0x700)) {
        const int nKind = AnswerKind(m_request->code);
        if (HWND hHost = GetHostMainWindow(); hHost && (nKind == 0x20 || nKind == 0x30))
            SendCompileData(hHost, nKind == 0x20 ? CDC_PICKED_CONDITION_A : CDC_PICKED_CONDITION_B, kPickCancelled);
    }
    CKivBaseDialog::OnCancel();
}

void CDlgSelCondition::ShowNotes()
{
    CExpression* pFormula = SelectedFormula();
    CDlgFormulaMan* pManager = GetFormulaManDialog();
    if (!pFormula || !pManager) {
        AfxModuleMessageBox(m_hWnd, " 请选择一个公式! ", " 提示 ", MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A request of its own carries the formula to the manager. It lives on this stack frame, so it
    // is valid only during the call.
    OpenExpressRequest request(0x200);
    request.data2 = pFormula;
    pManager->EditUsage(0, &request);
}

BOOL CDlgSelCondition::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_PICK_NOTES:
        ShowNotes();
        return TRUE;
    case IDC_SEL_FIND:
        // Limited to the request's formula types; no limit when embedded.
        OpenFormulaFindDialog(IsEmbedded() ? -1 : (m_request->code & 0xF), this);
        return TRUE;
    case IDC_SEL_OPERATOR:
    case IDC_SEL_LINE:
        // The high word is the notification code. Only a changed selection reapplies the rule, but
        // the other notifications of these two boxes also end here and do not reach the base
        // class.
        if (HIWORD(wParam) == CBN_SELCHANGE)
            m_controls.ApplyOperatorRule(m_condition.m_nType);
        return TRUE;
    default:
        return CKivBaseDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlgSelCondition::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The same registered message carries several kinds of data, so wParam is tested too, and the
    // other kinds go to the base class.
    if (message == GetHostMessageId(HostMessage::CompileDragData) && wParam == CDD_FORMULA) {
        *pResult = SelectHandedFormula(m_tab, lParam);
        return TRUE;
    }
    return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
}

BOOL CDlgSelCondition::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_TREE_ITEM_CHOSEN) {
        *pResult = OnChosen(wParam, lParam);
        return TRUE;
    }
    return CKivBaseDialog::OnUserMessage(message, wParam, lParam, pResult);
}
