/*
 * Lets the user pick a formula, its period and its parameters, and keeps the choice in m_block. A
 * choice arrives from the tree, from the formula search or from the stored block, and all three
 * ways meet in OnFormulaChosen. That method informs the sheet, shows the parameters and, for a
 * formula other than the current one, resets the buy condition in the shared engine. The period
 * and the ex-rights check are read from their controls only when the page is left forwards.
 */
#include "tradetest/win/ExchPageMethod.h"

#include "formula/Condition.h"
#include "formula/Expression.h"
#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "manager/FormulaTreeCore.h"
#include "manager/FormulaTreeItem.h"
#include "manager/win/DlgFormulaMan.h"
#include "manager/win/ManagerDialogs.h"
#include "shell/base/HostLink.h"
#include "tradetest/ExchCalcMain.h"
#include "tradetest/win/ExchPages.h"
#include "tradetest/win/ExchSheetIds.h"

namespace {

constexpr int kDefaultPeriod = 6;  // 日线
// The formula search's request for technical-indicator, condition-selection
// and trading-system formulas.
constexpr int kFindTestableFormulas = 7;

// The manager that the sheet (the page's parent) was opened from.
CDlgFormulaMan* ManagerOf(CWnd* pSheet)
{
    // The runtime class is tested before the cast because the sheet can have a parent of another
    // kind; then, or with no parent, the answer of GetFormulaManDialog is used.
    CWnd* pParent = pSheet ? pSheet->GetParent() : nullptr;
    if (pParent && pParent->IsKindOf(RUNTIME_CLASS(CDlgFormulaMan)))
        return static_cast<CDlgFormulaMan*>(pParent);
    return GetFormulaManDialog();
}

}  // namespace

IMPLEMENT_DYNAMIC(CExchPageMethod, CExchPage)

CExchPage* NewExchPageMethod(CWnd* pSheet) { return new CExchPageMethod(pSheet); }

CExchPageMethod::CExchPageMethod(CWnd* pSheet) : CExchPage(IDD_EXCH_PAGE_METHOD, pSheet, &m_block, "选择方法") {}

CExchPageMethod::~CExchPageMethod() = default;

int CExchPageMethod::SetBlock(CExchSettingBlock* pBlock)
{
    if (!pBlock || pBlock->m_nType != kExchBlockHeader)
        return 0;
    m_block.Copy(*static_cast<CExchHeader*>(pBlock));
    return 1;
}

// Null until OnInitDialog has attached the tab control, so callers test the result.
CFormulaTree* CExchPageMethod::Tree() { return m_tab.GetSafeHwnd() ? m_tab.GetTree() : nullptr; }

BOOL CExchPageMethod::OnInitDialog()
{
    CExchPage::OnInitDialog();
    m_tab.SubclassDlgItem(IDC_METHOD_TAB, this);
    m_period.SubclassDlgItem(IDC_METHOD_PERIOD, this);
    m_exact.SubclassDlgItem(IDC_METHOD_EXACT, this);

    FillPeriodCombo(&m_period);
    CString name;
    int nIndex = -1;
    PeriodIndexToName(name, static_cast<uint16_t>(m_block.m_period), &nIndex);
    // A stored period outside 1 to 9, such as 0 or 12, or one that got no list index, is replaced
    // by the default 6 for the selection. The block itself keeps its value until the page is left
    // forwards.
    if (nIndex < 0 || m_block.m_period < 1 || m_block.m_period > 9)
        PeriodIndexToName(name, kDefaultPeriod, &nIndex);
    m_period.SetCurSel(nIndex);

    if (HWND hFrame = GetDlgItemHandle(IDC_METHOD_PANEL_FRAME)) {
        RECT rc;
        ::GetWindowRect(hFrame, &rc);
        // The frame control only marks the place for the panel. Its rectangle comes in screen
        // coordinates, but a child window is placed in its parent's client coordinates.
        ScreenToClient(&rc);
        if (m_panel.CreateEx(WS_EX_CLIENTEDGE, nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rc, this,
                             IDC_METHOD_PANEL)) {
            // The panel gets its own copy of the page's font. It lives in a member because a
            // window does not own the font it is given, so the font must last as long as the panel
            // uses it.
            LOGFONTA lf = {};
            if (HFONT hFont = GetFont(); hFont && ::GetObjectA(hFont, sizeof lf, &lf) && m_font.CreateFontIndirect(&lf))
                m_panel.SetFont(&m_font);
            m_panel.MoveWindow(rc);
        }
    }

    if (CFormulaTree* pTree = Tree()) {
        pTree->ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
        pTree->SetImageList(CDlgFormulaMan::TreeImages(), TVSIL_NORMAL);
        CDlgFormulaMan* pManager = ManagerOf(m_pSheet ? m_pSheet : GetParent());
        pTree->m_owner = pManager;
        if (pManager) {
            // This copy must stay the first of the three: it alone passes kCopyClearFirst, and a
            // later clear would drop what was copied before it.
            pTree->CopyItemsFrom(pManager->GetPageByType(kTreeTypeIndicator), kCopyClearFirst, 0);
            pTree->CopyItemsFrom(pManager->GetPageByType(kTreeTypeTrading), kCopyFromPage, 0);
            pTree->CopyItemsFrom(pManager->GetPageByType(kTreeTypeCondition), kCopyFromPage, 0);
        }
        // The stored formula is passed in as its own successor, so OnFormulaChosen sees no change:
        // it shows the parameters but leaves the engine's buy condition alone.
        if (m_block.m_formula) {
            pTree->SelectExpressionItem(m_block.m_formula);
            OnFormulaChosen(kValueFormula, reinterpret_cast<LPARAM>(m_block.m_formula));
        }
    }
    m_exact.SetCheck(m_block.m_exactExRights ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CExchPageMethod::ShowParams(CExpression* pFormula)
{
    if (!m_panel.GetSafeHwnd())
        return;
    // The wizard text takes precedence. Without it the plain parameter lines are used, and a list
    // of fewer than two lines is passed as null.
    const CString wizard = pFormula->GetParamWizardText();
    if (!wizard.IsEmpty()) {
        m_panel.SetParamText(wizard, pFormula->GetParamMap(), TRUE);
    } else {
        CStringArray& lines = pFormula->GetParamTexts();
        m_panel.SetParamLines(lines.GetSize() > 1 ? &lines : nullptr, pFormula->GetParamMap(), TRUE);
    }
    m_panel.Invalidate();
}

LRESULT CExchPageMethod::OnFormulaChosen(WPARAM nKind, LPARAM lValue)
{
    // Any other kind of tree entry clears the choice, so OnKillActive refuses to go forwards until
    // a formula is picked again.
    if (nKind != kValueFormula) {
        if (m_panel.GetSafeHwnd())
            m_panel.ShowWindow(SW_HIDE);
        m_block.m_formula = nullptr;
        return 0;
    }
    auto* pFormula = reinterpret_cast<CExpression*>(lValue);
    if (!pFormula)
        return 0;
    // Compared before the member is overwritten, since the reset at the end depends on the old
    // value.
    const bool bChanged = pFormula != m_block.m_formula;
    if (bChanged)
        m_block.m_formula = pFormula;

    // The sheet is told of every formula that gets this far, changed or not. SendMessage returns
    // only after the sheet has handled it, so the sheet still sees the old buy condition at that
    // moment.
    CWnd* pSheet = m_pSheet ? m_pSheet : GetParent();
    if (pSheet && pSheet->GetSafeHwnd())
        ::SendMessageA(pSheet->GetSafeHwnd(), GetHostMessageId(HostMessage::CompileData), CDC_EXCH_FORMULA_CHANGED,
                       reinterpret_cast<LPARAM>(pFormula));

    if (m_panel.GetSafeHwnd())
        m_panel.ShowWindow(SW_SHOW);
    if (CDlgFormulaMan* pManager = ManagerOf(pSheet))
        if (CKivBaseDialog* pUsage = pManager->GetUsageDialog())
            if (pUsage->GetSafeHwnd() && pUsage->IsWindowVisible())
                ShowFormulaUsage(pUsage, pFormula);
    ShowParams(pFormula);

    if (bChanged) {
        // The buy condition names an output line of the previous formula, which the new one need
        // not have. The line is emptied, the operator goes back to 0 and value 1 to "5".
        if (CExchCalcMain* pEngine = ExchSheetEngine) {
            CExchMoneyRule& rule = pEngine->m_moneyRule;
            rule.m_buyLine.Empty();
            rule.m_buyCompare.m_nOperator = 0;
            rule.m_buyCompare.m_strValue1.Set(CString("5"));
            rule.m_buyCompare.m_strValue2.Set(CString());
        }
        ApplyBlockAndParams();
    }
    return 0;
}

BOOL CExchPageMethod::OnKillActive(int nDirection)
{
    // Only a forward move, direction 1, needs a formula and saves the page; other moves pass
    // freely.
    if (nDirection != 1)
        return TRUE;
    if (!m_block.m_formula) {
        ExchWarningBox(this, "请选择指标!");
        return FALSE;
    }
    m_block.m_exactExRights = m_exact.GetCheck() == BST_CHECKED ? 1 : 0;
    // With nothing selected the name stays empty and is looked up as such.
    CString name;
    const int nSel = m_period.GetCurSel();
    if (nSel >= 0)
        m_period.GetLBText(nSel, name);
    m_block.m_period = PeriodNameToIndex(name.GetString());
    return ApplyBlock() ? TRUE : FALSE;
}

BOOL CExchPageMethod::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The click counts as handled even if the sheet has no living parent window and no search
    // opens.
    if (LOWORD(wParam) == IDC_METHOD_FIND && HIWORD(wParam) == BN_CLICKED) {
        const HWND hSheet = ::GetParent(m_hWnd);
        // The search hands its formula back with "Compile Drag Data" 0x1002.
        if (hSheet && ::IsWindow(::GetParent(hSheet)))
            OpenFormulaFindDialog(kFindTestableFormulas, this);
        return TRUE;
    }
    return CExchPage::OnCommand(wParam, lParam);
}

BOOL CExchPageMethod::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_TREE_ITEM_CHOSEN) {
        *pResult = OnFormulaChosen(wParam, lParam);
        return TRUE;
    }
    return CExchPage::OnUserMessage(message, wParam, lParam, pResult);
}

BOOL CExchPageMethod::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == GetHostMessageId(HostMessage::CompileDragData)) {
        if (wParam == CDD_FORMULA && lParam) {
            // The tree selection is brought into line first, then the choice is made directly.
            // Should selecting also report the entry through WM_TREE_ITEM_CHOSEN, the second pass
            // finds the formula unchanged and resets nothing.
            auto* pFormula = reinterpret_cast<CExpression*>(lParam);
            if (CFormulaTree* pTree = Tree())
                pTree->SelectExpressionItem(pFormula);
            OnFormulaChosen(kValueFormula, lParam);
            *pResult = 1;
        } else {
            *pResult = 0;
        }
        return TRUE;
    }
    return CExchPage::OnRegisteredMessage(message, wParam, lParam, pResult);
}
