/*
 * Lets the user pick a formula, a combined condition or a field condition in a tree and has the
 * host search for the stocks that meet it. A choice in the tree arrives in OnChosen and sets
 * m_line.m_nType, which decides the controls shown and whether Run accepts the condition. Run
 * hands m_request to the host, which reports back through OnRegisteredMessage: hits collect in
 * m_hits until OnRunEnded writes them to blocks and closes the dialog. The host works with the
 * dialog's own members, so a run has to be stopped before they go. Mode 1 offers only indicators,
 * to sort by.
 */
#include "screening/win/DlgCondSelStock.h"

#include <cstring>

#include "formula/SystemSeam.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/win/App.h"
#include "framework/win/MessageBox.h"
#include "manager/FormulaTreeCore.h"
#include "manager/win/DlgFormulaMan.h"
#include "manager/win/ManagerDialogs.h"
#include "screening/AlarmData.h"
#include "screening/UnionCondition.h"
#include "screening/win/DlgSelectSetting.h"
#include "screening/win/DlgUnionCondition.h"
#include "screening/win/UnionTreeWin.h"
#include "shell/HostHandshake.h"
#include "shell/base/HostLink.h"

IMPLEMENT_DYNAMIC(CDlgCondSelStock, CKivBaseDialog)

const char* const kRunIdleCaption = "执行选股&Z";
const char* const kRunRunningCaption = "中止选股&Z";

namespace {

constexpr UINT kTreeModifyFormulaCommand = 32781;

// Gives 0 without a host window as well as when the host answers 0; Run and UpdateQuotes take both
// as not started and undo their display.
LRESULT SendToHost(int32_t nCode, LPARAM lParam)
{
    HWND hHost = GetHostMainWindow();
    return hHost ? SendCompileData(hHost, nCode, lParam) : 0;
}

// The controls the run switch turns on and off with the tree.
constexpr UINT kSwitchedButtons[] = {IDC_CS_NEW_UNION, IDC_CS_MODIFY_UNION, IDC_CS_SETTINGS, IDC_CS_TO_BLOCK,
                                     IDC_CS_UPDATE, IDC_SEL_FIND, IDCANCEL};
// Kept apart from kSwitchedButtons because they also depend on the type of the chosen condition;
// see EnableControls.
constexpr UINT kFormulaButtons[] = {IDC_CS_MODIFY_FORMULA, IDC_CS_PARAMS, IDC_CS_NOTES};

}  // namespace

// Every mode other than 1 becomes 0. The window is not made here.
CDlgCondSelStock::CDlgCondSelStock(CWnd* pParent, const OpenExpressRequest* pRequest, int nMode)
    : CKivBaseDialog(IDD_COND_SEL_STOCK, pParent), m_mode(static_cast<BYTE>(nMode == 1 ? 1 : 0))
{
    m_request.Clear();
    m_line.m_nType = kConditionTypeNone;
    // data must point to a CString. The name is copied for OnInitDialog, which selects the formula
    // once the tree is filled.
    if (pRequest && pRequest->data)
        m_formulaName = *static_cast<const CString*>(pRequest->data);
}

CDlgCondSelStock::~CDlgCondSelStock() = default;

// Null until OnInitDialog has subclassed the tab and again once its window is gone, so callers
// have to test it.
CFormulaTree* CDlgCondSelStock::Tree() { return m_tab.GetSafeHwnd() ? m_tab.GetTree() : nullptr; }

void CDlgCondSelStock::Show(UINT nId, BOOL bShow)
{
    if (HWND h = GetDlgItemHandle(static_cast<int>(nId)))
        ::ShowWindow(h, bShow ? SW_SHOW : SW_HIDE);
}

void CDlgCondSelStock::Enable(UINT nId, BOOL bEnable)
{
    if (HWND h = GetDlgItemHandle(static_cast<int>(nId)))
        ::EnableWindow(h, bEnable);
}

// Without an application object, empty strings and the default options go the same way through
// ReadSelectionProfile, so m_request and m_range are set up in either case.
void CDlgCondSelStock::ReadProfile()
{
    CWinApp* pApp = AfxGetApp();
    const CString time = pApp ? pApp->GetProfileString(kSelectProfileSection, kSelectProfileTime, "") : CString();
    const CString range = pApp ? pApp->GetProfileString(kSelectProfileSection, kSelectProfileRange, "") : CString();
    const int nOptions = pApp ? static_cast<int>(pApp->GetProfileInt(kSelectProfileSection, kSelectProfileOptions,
                                                                        kSelectDefaultOptions))
                              : kSelectDefaultOptions;
    ReadSelectionProfile(time, range, nOptions, m_request, m_range);
}

BOOL CDlgCondSelStock::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    // Has to come before SetUpMode, as Tree() gives null until the tab has its window.
    m_tab.SubclassDlgItem(IDC_SEL_TAB, this);
    m_progress.SubclassDlgItem(IDC_CS_PROGRESS, this);
    m_controls.Attach(this);
    m_controls.FillPeriods();
    ReadProfile();
    // The combined condition's text lies over its frame.
    if (HWND hFrame = GetDlgItemHandle(IDC_CS_UNION_FRAME)) {
        RECT rc;
        ::GetWindowRect(hFrame, &rc);
        ScreenToClient(&rc);
        if (CWnd* pText = GetDlgItem(IDC_CS_UNION_TEXT))
            pText->MoveWindow(&rc);
        // The frame only marks the place: an empty box would show without
        // a combined condition.
        ::ShowWindow(hFrame, SW_HIDE);
    }
    Show(IDC_CS_PROGRESS, FALSE);
    SetUpMode();
    SetDlgItemText(IDC_CS_STATUS, kSelectionIdleStatus);
    // Done after SetUpMode, whose own default selection this replaces. An unknown name leaves the
    // default in place.
    if (!m_formulaName.IsEmpty())
        if (CExpression* pFormula = FindExpressionByName(m_formulaName))
            if (CFormulaTree* pTree = Tree())
                pTree->SelectExpressionItem(pFormula);
    return TRUE;
}

// Fills the tree for the mode, hides what belongs to a choice and then selects the first leaf. The
// formulas come from the formula manager's pages; without a manager mode 0 still gets its two
// special roots, while mode 1 copies nothing.
void CDlgCondSelStock::SetUpMode()
{
    CFormulaTree* pTree = Tree();
    CDlgFormulaMan* pManager = GetFormulaManDialog();
    if (pTree) {
        pTree->SetImageList(FormulaTreeImages(), TVSIL_NORMAL);
        pTree->ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
        pTree->m_owner = pManager;
        if (m_mode == 1) {
            if (pManager)
                pTree->CopyItemsFrom(pManager->GetPageByType(kTreeTypeIndicator), kCopyClearFirst, 0);
        } else {
            if (pManager)
                pManager->ForEachPage(pTree, kCopyFromPage);
            const HTREEITEM hUnion = pTree->AddSpecialRoot(kUnionRootName, kTreeTypeUnion, kImageUnionRoot);
            pTree->AddSpecialRoot(kFieldRootName, kTreeTypeDataField, kImageFieldRoot);
            LoadUnionConditions(*pTree, hUnion);
            // ReleaseData saves the combined conditions only if their root was made here.
            m_bUnionRoot = hUnion != nullptr;
        }
    }
    Show(IDC_CS_TO_BLOCK, m_mode == 0);
    m_controls.ShowAll(FALSE);
    Show(IDC_CS_UNION_TEXT, FALSE);
    Show(IDC_CS_NEW_UNION, FALSE);
    Show(IDC_CS_MODIFY_UNION, FALSE);
    for (UINT nId : kFormulaButtons)
        Enable(nId, FALSE);
    if (!pTree)
        return;
    // Follows the first children down from the root, so a root holding a group holding a formula
    // ends at that formula. A root without children is selected itself.
    HTREEITEM h = pTree->GetRootItem();
    while (h && pTree->GetChildItem(h))
        h = pTree->GetChildItem(h);
    if (h)
        pTree->SelectItem(h);
    // The walk may have ended on a root or an empty group, which is no formula to run.
    if (h && pTree->IsFormulaItem(h))
        EnableControls(TRUE);
}

// Records the state in m_bEnabled, which OnChosen reads, and applies it to the tab, the tree and
// the buttons. IDOK is left out on purpose of the lists: during a run it is the button that stops
// it, while IDCANCEL is off.
void CDlgCondSelStock::EnableControls(BOOL bOn)
{
    m_bEnabled = bOn != FALSE;
    m_tab.EnableWindow(bOn);
    if (CFormulaTree* pTree = Tree())
        pTree->EnableWindow(bOn);
    for (UINT nId : kSwitchedButtons)
        Enable(nId, bOn);
    // A combined or a field condition has no formula to modify, to set parameters for or to show
    // notes on, so these buttons stay off even when bOn is set.
    const bool bFormula = m_line.m_nType != kConditionTypeUnion && m_line.m_nType != kConditionTypeField;
    for (UINT nId : kFormulaButtons)
        Enable(nId, bOn && bFormula);
    if (bOn && IsIconic())
        ShowWindow(SW_RESTORE);
}

// Keeps the flag, the caption of the run button and the controls in step. OnCancel clears the flag
// alone, as the window is closing then.
void CDlgCondSelStock::SetRunning(bool bRunning)
{
    m_bRunning = bRunning;
    SetDlgItemText(IDOK, bRunning ? kRunRunningCaption : kRunIdleCaption);
    EnableControls(!bRunning);
}

// --- choosing ---------------------------------------------------------------------------

CExpression* CDlgCondSelStock::ChosenFormula()
{
    CFormulaTree* pTree = Tree();
    const HTREEITEM h = pTree ? pTree->GetSelectedItem() : nullptr;
    return h ? pTree->GetItemFormula(h) : nullptr;
}

// wParam tells what lParam points to: a combined condition, a tree node (7) or a formula; 2 is
// passed on to the formula manager.
LRESULT CDlgCondSelStock::OnChosen(WPARAM wParam, LPARAM lParam)
{
    // Reset first, so a null pointer or a choice that sets no type leaves a condition that Run
    // refuses.
    m_line.m_nType = kConditionTypeNone;
    if (wParam == kValueCondition) {
        m_controls.ShowAll(FALSE);
        Show(IDC_CS_NEW_UNION, TRUE);
        Show(IDC_CS_MODIFY_UNION, TRUE);
        auto* pCondition = reinterpret_cast<CUnionCondition*>(lParam);
        if (pCondition) {
            m_line.m_nType = kConditionTypeUnion;
            Show(IDC_CS_UNION_TEXT, TRUE);
            SetDlgItemText(IDC_CS_UNION_TEXT, DescribeUnionCondition(pCondition));
            Show(IDC_CS_DESCRIPTION, TRUE);
            SetDlgItemText(IDC_CS_DESCRIPTION, "选出满足下列组合条件的股票:");
        }
    } else if (wParam == 7) {
        const auto* pNode = reinterpret_cast<const CFormulaTreeItem*>(lParam);
        if (pNode && pNode->m_kind == kNodeSpecialRoot)
            ChooseSpecialRoot(static_cast<int>(pNode->m_value));
    } else if (wParam == 2) {
        if (CDlgFormulaMan* pManager = GetFormulaManDialog())
            pManager->SendMessage(WM_TREE_ITEM_CHOSEN, 2, lParam);
    } else if (wParam == kValueFormula) {
        ChooseFormula(reinterpret_cast<CExpression*>(lParam));
    }
    // Applied again because the formula buttons depend on the type just set. A choice that arrives
    // during a run must not turn the controls on.
    EnableControls(m_bEnabled && !m_bRunning);
    return 0;
}

void CDlgCondSelStock::ChooseSpecialRoot(int nCode)
{
    Show(IDC_CS_UNION_TEXT, FALSE);
    if (nCode == kTreeTypeUnion) {
        m_line.m_nType = kConditionTypeUnion;
        m_line.m_strFormula.Set(kUnionRootName);
        SetDlgItemText(IDC_CS_DESCRIPTION, "选出满足下列组合条件的股票:");
        Show(IDC_CS_DESCRIPTION, FALSE);
        m_controls.ShowAll(FALSE);
        Show(IDC_CS_NEW_UNION, TRUE);
        Show(IDC_CS_MODIFY_UNION, FALSE);
        return;
    }
    // Other roots set no type, so the condition stays at the none that OnChosen gave it.
    if (nCode != kTreeTypeDataField)
        return;
    m_line.m_nType = kConditionTypeField;
    m_line.m_strFormula.Set(kFieldRootName);
    Show(IDC_CS_NEW_UNION, FALSE);
    Show(IDC_CS_MODIFY_UNION, FALSE);
    Show(IDC_CS_DESCRIPTION, TRUE);
    SetDlgItemText(IDC_CS_DESCRIPTION, "选出财务指标满足条件的股票:");
    m_controls.ShowAll(FALSE);
    m_controls.SelectPeriod(kPeriodDefault);
    SetDlgItemText(IDC_SEL_LINE_LABEL, "财务指标");
    for (UINT nId : {IDC_SEL_LINE_LABEL, IDC_SEL_LINE, IDC_SEL_COMPARE_LABEL, IDC_SEL_OPERATOR, IDC_SEL_OPERAND1})
        Show(nId, TRUE);
    m_controls.FillFields(true);
    m_controls.FillOperators(4);
    m_controls.ApplyOperatorRule(kConditionTypeField);
    // These follow ApplyOperatorRule, so the second operand starts hidden whatever the rule did
    // with it.
    Show(IDC_SEL_AND_LABEL, FALSE);
    Show(IDC_SEL_OPERAND2, FALSE);
    Show(IDC_SEL_BETWEEN_LABEL, FALSE);
}

// Clears the controls of the previous choice and shows those of the formula's type. Only type and
// name, and for some types the operator, enter m_line here; Run completes the rest from the
// controls.
void CDlgCondSelStock::ChooseFormula(CExpression* pFormula)
{
    Show(IDC_CS_UNION_TEXT, FALSE);
    m_controls.ShowAll(FALSE);
    Show(IDC_CS_NEW_UNION, FALSE);
    Show(IDC_CS_MODIFY_UNION, FALSE);
    if (!pFormula)
        return;
    m_line.m_nType = pFormula->GetType();
    m_line.m_strFormula.Set(pFormula->GetName());
    m_controls.FillOperators(kCompareOfferedCount);
    Show(IDC_CS_DESCRIPTION, TRUE);
    m_controls.SelectPeriod(kPeriodDefault);
    m_controls.ShowPeriod(TRUE);
    switch (m_line.m_nType) {
    case 1: {
        SetDlgItemText(IDC_CS_DESCRIPTION, m_mode == 1 ? "按下面条件对指标进行排序:" : "选出技术指标数值满足下列条件的股票:");
        SetDlgItemText(IDC_SEL_LINE_LABEL, "指标线");
        Show(IDC_SEL_LINE_LABEL, TRUE);
        Show(IDC_SEL_LINE, TRUE);
        CObject* pObject = nullptr;
        CExprNameMap* pMap = GetHostExprMap();
        CExpression* pMapped = nullptr;
        // The lines come from the expression held by the host's value for this formula, found by
        // its key. The cast relies on the map holding CValue objects. With no entry FillLines gets
        // null.
        if (pMap && pMap->Lookup(pFormula->GetKey(), pObject) && pObject)
            pMapped = static_cast<CExpression*>(static_cast<CValue*>(pObject)->GetExpression());
        m_controls.FillLines(pMapped);
        // Mode 1 only sorts by the chosen line, so it shows no comparison.
        if (m_mode == 0) {
            Show(IDC_SEL_COMPARE_LABEL, TRUE);
            Show(IDC_SEL_OPERATOR, TRUE);
            Show(IDC_SEL_OPERAND1, TRUE);
            m_controls.ApplyOperatorRule(m_line.m_nType);
        }
        break;
    }
    // Types 2, 4 and 8 show no comparison, so there is no operator for the user to pick and each
    // sets its own.
    case 2:
        m_line.m_compare.m_nOperator = 8;
        SetDlgItemText(IDC_CS_DESCRIPTION, "选出满足下列条件的股票:");
        break;
    case 4:
        m_line.m_compare.m_nOperator = 9;
        SetDlgItemText(IDC_CS_DESCRIPTION, "选出交易系统发出以下信号的股票:");
        SetDlgItemText(IDC_SEL_LINE_LABEL, "发出");
        break;
    case 8:
        m_line.m_compare.m_nOperator = 10;
        SetDlgItemText(IDC_CS_DESCRIPTION, "选出五彩Ｋ线发出指示的股票:");
        break;
    default:
        break;
    }
}

// --- the run ----------------------------------------------------------------------------

void CDlgCondSelStock::Run()
{
    // The same button starts and stops. m_bRunning is tested again after the question because the
    // message box lets messages through, and the run may have ended meanwhile.
    if (m_bRunning) {
        if (AfxModuleMessageBox(m_hWnd, "是否中止选股？", "选股", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION) == IDYES &&
            m_bRunning) {
            // Set before the request, since the host may end the run inside it. The dialog still
            // counts as running until OnRunEnded.
            m_bAborted = true;
            SetDlgItemText(IDOK, kRunIdleCaption);
            SendToHost(CDC_STOP_SELECTION, 0);
        }
        return;
    }
    m_hits.RemoveAll();
    CFormulaTree* pTree = Tree();
    const HTREEITEM hSelected = pTree ? pTree->GetSelectedItem() : nullptr;
    CUnionCondition* pChosenUnion = pTree && hSelected ? UnionOfItem(*pTree, hSelected) : nullptr;
    // The combined type alone is not enough: choosing the root sets it as well, so the selected
    // item must have a condition of its own.
    if (m_line.m_nType == kConditionTypeNone || !hSelected ||
        (m_line.m_nType == kConditionTypeUnion && !pChosenUnion)) {
        AfxModuleMessageBox(m_hWnd, "请设置合理的条件!", "选股", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (pChosenUnion) {
        // The run works on this copy and not on the condition the tree holds.
        m_union.Copy(pChosenUnion);
    } else {
        CompleteLineCondition(m_line, m_controls.Read());
    }
    FillSelectionRequest(m_request, m_mode, pChosenUnion != nullptr, &m_range, &m_line, &m_union, TodayAsDateNumber());
    m_hitCount = 0;
    m_bAborted = false;
    m_progress.SetPos(0.0f);
    Show(IDC_CS_PROGRESS, TRUE);
    // Running before the request goes: a host may end the run inside it.
    const unsigned nEnds = m_nRunEnds;
    SetRunning(true);
    const LRESULT nAnswer = SendToHost(CDC_RUN_COND_SELECT, reinterpret_cast<LPARAM>(&m_request));
    // An answer of 0 means the run was not taken up, and the display is put back. If the host
    // ended the run inside the call, say with the counter going from 0 to 1, OnRunEnded has done
    // so already and nothing is undone twice.
    if (nAnswer == 0 && nEnds == m_nRunEnds && m_hWnd) {
        SetRunning(false);
        Show(IDC_CS_PROGRESS, FALSE);
    }
}

void CDlgCondSelStock::OnProgress(const SelectionProgress* pProgress)
{
    if (!m_progress.GetSafeHwnd() || !pProgress)
        return;
    // A hit is counted before the total is looked at, so a record without a total still adds its
    // stock. m_hits keeps the host's pointer, which has to stay valid until OnRunEnded has written
    // the blocks.
    if (pProgress->hit && pProgress->hit->stock) {
        m_hits.Add(const_cast<void*>(pProgress->hit->stock));
        ++m_hitCount;
    }
    if (pProgress->total <= 0)
        return;
    SetDlgItemText(IDC_CS_STATUS, FormatSelectionStatus(m_hitCount, pProgress->total));
    // A fraction: 50 of 200 stocks done gives 0.25.
    m_progress.SetPos(static_cast<float>(pProgress->done) / static_cast<float>(pProgress->total));
}

// Puts the controls back, then writes the hits to blocks, has the host show the result and closes
// the dialog. A stopped run differs only in its status text: the hits it had found are written
// too.
void CDlgCondSelStock::OnRunEnded()
{
    // Counted even when no run is on, so that Run can tell whether the end came inside its
    // request.
    ++m_nRunEnds;
    if (!m_bRunning)
        return;
    CString status;
    // The last progress text is read first, as the closing text is built from it.
    GetDlgItemText(IDC_CS_STATUS, status);
    SetRunning(false);
    SetDlgItemText(IDC_CS_STATUS, FormatSelectionEnd(m_bAborted, status));
    Show(IDC_CS_PROGRESS, FALSE);
    // OnCancel is waiting for the host to let go; nothing is written then and no second cancel is
    // posted.
    if (m_bClosing)
        return;
    // Without hits the dialog stays open for another try. The block name counts for one run only;
    // left set, it would carry over to the next.
    if (m_hits.GetSize() == 0) {
        m_range.blockName.Empty();
        return;
    }
    WriteSelectionBlocks(m_hits, m_range.blockName);
    m_range.blockName.Empty();
    if (HWND hHost = GetHostMainWindow()) {
        DragData drag;
        drag.SetName(kSelectionBlockName);
        ::SendMessageA(hHost, GetHostMessageId(HostMessage::CompileDragData), CDD_SHOW_BLOCK,
                       reinterpret_cast<LPARAM>(&drag));
        // Only a field condition has a field to show. It is sent after the block, and only if its
        // id is positive.
        const int nField = m_line.m_nType == kConditionTypeField ? FieldIdOfCondition(m_line) : 0;
        if (nField > 0) {
            const UINT nKivMain = GetHostMessageId(HostMessage::GetKivMain);
            ::SendMessageA(hHost, nKivMain, nKivMain + 4, nField);
        }
    }
    m_hits.RemoveAll();
    // Posted and not called, because the host may still be inside Run's request; the dialog closes
    // once these calls have returned.
    PostMessage(WM_COMMAND, IDCANCEL, 0);
}

// Moves the bar for a quote update. Several windows may be waiting for updates, so a record counts
// only if it is meant for all or names this dialog, by object or by window handle. A total of 0 is
// refused, as it would be the divisor.
void CDlgCondSelStock::OnCommData(const CommDataRecord* pRecord)
{
    if (!pRecord || pRecord->kind != kCommDataUpdateProgress || !pRecord->owner || !m_progress.GetSafeHwnd())
        return;
    const CommDataOwner& owner = *pRecord->owner;
    const bool bOurs = owner.updateType == kUpdateTypeAll ||
                       (owner.updateType == kUpdateTypeOwned && (owner.window == this || owner.window == m_hWnd));
    if (!bOurs || pRecord->total == 0)
        return;
    m_progress.SetPos(static_cast<float>(pRecord->done) / static_cast<float>(pRecord->total));
    if (pRecord->done == pRecord->total)
        Show(IDC_CS_PROGRESS, FALSE);
}

void CDlgCondSelStock::UpdateQuotes()
{
    // Set here too, because an update can be asked for before any run has filled the request.
    m_request.range = &m_range;
    m_progress.SetPos(0.0f);
    Show(IDC_CS_PROGRESS, TRUE);
    // With any other answer the bar stays until OnCommData sees done reach the total.
    if (SendToHost(CDC_UPDATE_QUOTES, reinterpret_cast<LPARAM>(&m_request)) == 0)
        Show(IDC_CS_PROGRESS, FALSE);
}

// --- combined conditions ----------------------------------------------------------------

void CDlgCondSelStock::EditUnion(bool bNew)
{
    CFormulaTree* pTree = Tree();
    if (!pTree)
        return;
    const HTREEITEM hRoot = FindUnionRoot(*pTree);
    const HTREEITEM hSelected = pTree->GetSelectedItem();
    CUnionCondition* pChosen = hSelected ? UnionOfItem(*pTree, hSelected) : nullptr;
    // A new condition needs only the root to hang under; a change also needs a selected condition.
    if (!hRoot || (!bNew && !pChosen))
        return;
    CDlgUnionCondition editor(this);
    editor.m_isNew = bNew ? 1 : 0;
    // For a change the editor gets the tree's own condition, not a copy; for a new one it starts
    // without any and hands back what it made.
    editor.m_union = bNew ? nullptr : pChosen;
    if (editor.DoModal() != IDOK)
        return;
    // The new condition belongs to this method until the tree takes it. One without lines is
    // deleted and never enters the tree.
    if (bNew) {
        CUnionCondition* pMade = editor.m_union;
        if (HasLineConditions(pMade)) {
            const HTREEITEM h = InsertUnionItem(*pTree, hRoot, pMade);
            if (h)
                pTree->Expand(hRoot, TVE_EXPAND);
        } else {
            delete pMade;
        }
    } else if (HasLineConditions(pChosen)) {
        pTree->SetItemText(hSelected, pChosen->m_strName.Get());
        SetDlgItemText(IDC_CS_UNION_TEXT, DescribeUnionCondition(pChosen));
    } else {
        // A condition whose lines have all been removed leaves the tree.
        RemoveUnionItem(*pTree, hSelected);
    }
    SaveUnionConditions(*pTree);
}

// Opens the manager's parameter or usage editor for the chosen formula. The code in the request
// has to match the method called: 0x300 with EditParams, 0x200 with EditUsage. The request is a
// local and lives only for the call.
void CDlgCondSelStock::ShowFormulaHelp(bool bParams)
{
    CDlgFormulaMan* pManager = GetFormulaManDialog();
    CExpression* pFormula = ChosenFormula();
    if (!pManager || !pFormula)
        return;
    OpenExpressRequest request(static_cast<uint16_t>(bParams ? 0x300 : 0x200));
    request.data2 = pFormula;
    if (bParams)
        pManager->EditParams(0, &request);
    else
        pManager->EditUsage(0, &request);
}

// --- commands and messages --------------------------------------------------------------

void CDlgCondSelStock::OnOK() { Run(); }

void CDlgCondSelStock::OnCancel()
{
    if (m_bRunning) {
        // The host lets go of the request before anything of it is freed.
        m_bClosing = true;
        // Both flags are set before the stop request, as OnRunEnded may come inside it.
        m_bAborted = true;
        SendToHost(CDC_STOP_SELECTION, 0);
        // Cleared here in case the host reports no end for the stopped run.
        m_bRunning = false;
    }
    CKivBaseDialog::OnCancel();
}

// Saving must come before freeing, since it reads the conditions that hang in the tree. Mode 1 has
// no combined conditions to save.
void CDlgCondSelStock::ReleaseData()
{
    if (CFormulaTree* pTree = Tree()) {
        if (m_mode == 0 && m_bUnionRoot && FindUnionRoot(*pTree))
            SaveUnionConditions(*pTree);
        FreeUnionConditions(*pTree);
    }
    m_range.FreeItems();
}

void CDlgCondSelStock::OnDialogDestroyed() { SendToHost(CDC_SHOW_STOCK, 0); }

BOOL CDlgCondSelStock::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_CS_SETTINGS: {
        // The settings dialog gets pointers to the live range items and request, so the next run
        // uses what it changes.
        CDlgSelectSetting settings(this, &m_range.items, &m_request);
        settings.DoModal();
        return TRUE;
    }
    case IDC_CS_TO_BLOCK:
        SendToHost(CDC_RESULT_TO_BLOCK, reinterpret_cast<LPARAM>(this));
        return TRUE;
    case IDC_CS_UPDATE:
        UpdateQuotes();
        return TRUE;
    case IDC_CS_NEW_UNION:
        EditUnion(true);
        return TRUE;
    case IDC_CS_MODIFY_UNION:
        EditUnion(false);
        return TRUE;
    case IDC_CS_MODIFY_FORMULA:
        // Sent to the tree as its own command, so the tree acts on its selected item.
        if (CFormulaTree* pTree = Tree())
            pTree->SendMessage(WM_COMMAND, kTreeModifyFormulaCommand, 0);
        return TRUE;
    case IDC_CS_PARAMS:
        ShowFormulaHelp(true);
        return TRUE;
    case IDC_CS_NOTES:
        ShowFormulaHelp(false);
        return TRUE;
    case IDC_SEL_FIND:
        // The search hands its formula back with "Compile Drag Data" 0x1002.
        OpenFormulaFindDialog(kFindAllTypes, this);
        return TRUE;
    case IDC_SEL_OPERATOR:
    case IDC_SEL_LINE:
        // Only a new selection applies the rule again; other notifications of the two boxes are
        // taken and ignored.
        if (HIWORD(wParam) == CBN_SELCHANGE)
            m_controls.ApplyOperatorRule(m_line.m_nType);
        return TRUE;
    default:
        return CKivBaseDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlgCondSelStock::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The message numbers are looked up at run time, so they are compared one by one and cannot be
    // case labels.
    if (message == GetHostMessageId(HostMessage::CompileData)) {
        *pResult = 0;
        switch (static_cast<int>(wParam)) {
        case kDlgBlockName: {
            const auto* ppName = reinterpret_cast<const char* const*>(lParam);
            // lParam points to a pointer to the name. The name must be in m_range before Run.
            // During a run it is ignored, as Run would then ask whether to stop.
            if (ppName && *ppName && **ppName && !m_bRunning) {
                m_range.blockName = *ppName;
                Run();
            }
            break;
        }
        // The host gets the address of the member itself, which is valid only as long as the
        // dialog.
        case kDlgGetRange:
            *pResult = reinterpret_cast<LRESULT>(&m_range);
            break;
        case kDlgProgress:
            OnProgress(reinterpret_cast<const SelectionProgress*>(lParam));
            break;
        case kDlgRunEnded:
            OnRunEnded();
            break;
        default:
            break;
        }
        return TRUE;
    }
    if (message == GetHostMessageId(HostMessage::CommData)) {
        OnCommData(reinterpret_cast<const CommDataRecord*>(lParam));
        *pResult = 0;
        return TRUE;
    }
    // The formula found by the search dialog arrives here; other drag codes go to the base class.
    if (message == GetHostMessageId(HostMessage::CompileDragData) && wParam == CDD_FORMULA) {
        *pResult = SelectHandedFormula(m_tab, lParam);
        return TRUE;
    }
    return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
}

BOOL CDlgCondSelStock::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_TREE_ITEM_CHOSEN) {
        *pResult = OnChosen(wParam, lParam);
        return TRUE;
    }
    return CKivBaseDialog::OnUserMessage(message, wParam, lParam, pResult);
}
