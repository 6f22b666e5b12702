/*
 * Edits one alarm condition: its name, the formula or combined condition to watch, the stocks or
 * block to watch it on, and its flags. The choices are gathered in working copies and in m_stocks,
 * and OnOK moves them into the record, which the working data leaves alone until then. Formula
 * choices arrive as user message 0x468, while block names and added stocks arrive as registered
 * messages from the host. The block box decides between two modes: stocks added one by one, or the
 * stocks of a named block loaded from the host. After a change to the name, the stocks or the
 * block, UpdateOkButton decides anew whether OK can be pressed.
 */
#include "screening/win/DlgAlarmSet.h"

#include <commctrl.h>

#include <cstring>

#include "formula/Expression.h"
#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "framework/win/Gdi.h"
#include "framework/win/MessageBox.h"
#include "manager/FormulaManagerCore.h"
#include "manager/FormulaTabCore.h"
#include "screening/AlarmDialogRules.h"
#include "screening/win/AlarmResource.h"
#include "screening/win/DlgAlarmMan.h"
#include "screening/win/DlgAlarmParamSet.h"
#include "screening/win/UnionTreeWin.h"
#include "shell/HostHandshake.h"
#include "shell/win/EditEidolon.h"

IMPLEMENT_DYNAMIC(CDlgAlarmSet, CKivBaseDialog)

namespace {

// These two wParam values tell OnItemChosen what lParam points to: a CExpression for the first, a
// CUnionCondition for the second. The casts there rely on it.
constexpr WPARAM kChosenFormula = 0x800000;
constexpr WPARAM kChosenUnion = 0x8000000;
constexpr int kDragStockOffset = 260;  // the StockCode of a DragData

// The position here is the index in the period combo, so selecting index 6 picks "日线". Inserting a
// name before it would change that default.
const char* const kPeriodNames[] = {"分笔成交", "1分钟线", "5分钟线", "15分钟线", "30分钟线",
                                    "60分钟线", "日线", "周线", "月线", "多日线"};

}  // namespace

// The base gets no parent object; the manager's window is set as parent by handle instead. Without
// a record the kind is a line condition. The record's condition is copied, so leaving with Cancel
// drops only the copy.
CDlgAlarmSet::CDlgAlarmSet(CDlgAlarmMan* pManager, CAlarmCondition* pRecord, CStockInfo* pPreset,
                           HWND hManagerWnd)
    : CKivBaseDialog(IDD_ALARM_SET, nullptr), m_nMode(0), m_nKind(pRecord ? pRecord->m_nKind : kAlarmKindLine),
      m_pWorkLine(nullptr), m_pWorkUnion(nullptr), m_nHighlighted(-1), m_nCurrentStockRow(-1),
      m_pManager(pManager), m_pRecord(pRecord), m_pPreset(pPreset), m_hManagerWnd(hManagerWnd), m_pPanel(nullptr)
{
    SetParentHandle(hManagerWnd);
    if (m_nKind == kAlarmKindUnion) {
        m_pWorkUnion = new CUnionCondition;
        if (pRecord && pRecord->m_pUnion)
            m_pWorkUnion->Copy(pRecord->m_pUnion);
    } else {
        m_pWorkLine = new CLineCondition;
        if (pRecord && pRecord->m_pLine)
            m_pWorkLine->Copy(pRecord->m_pLine);
    }
}

// Frees whichever working conditions are still held. After a successful OnOK the one given to the
// record is already null here, so it is not freed twice.
CDlgAlarmSet::~CDlgAlarmSet()
{
    delete m_pWorkLine;
    delete m_pWorkUnion;
    delete m_pPanel;
}

void CDlgAlarmSet::EnableItem(int nID, BOOL bEnable)
{
    if (HWND h = GetDlgItemHandle(nID))
        ::EnableWindow(h, bEnable);
}

void CDlgAlarmSet::Inform(LPCSTR lpszText)
{
    AfxModuleMessageBox(GetSafeHwnd(), lpszText, "提示...", MB_OK | MB_ICONINFORMATION);
}

BOOL CDlgAlarmSet::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    m_tab.SubclassDlgItem(IDC_AS_TAB, this);
    InitTree();
    m_stockList.SubclassDlgItem(IDC_AS_STOCKS, this);
    m_stockList.SetExtendedStyle(m_stockList.GetExtendedStyle() | LVS_EX_FLATSB | LVS_EX_FULLROWSELECT);
    m_images.Create(IDB_ALARM_IMAGES, 16, 4, RGB(255, 255, 255));
    m_stockList.SetImageList(&m_images, LVSIL_SMALL);

    // The parameter panel over its placeholder.
    if (HWND hPlace = GetDlgItemHandle(IDC_AS_PANEL_PLACE)) {
        RECT rc;
        ::GetWindowRect(hPlace, &rc);
        // The rectangle was read in screen coordinates, but a child window is placed in client
        // coordinates of its parent.
        ScreenToClient(&rc);
        ::ShowWindow(hPlace, SW_HIDE);
        m_pPanel = new CEditEidolon;
        if (m_pPanel->CreateEx(WS_EX_CLIENTEDGE, nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, rc,
                               this, IDC_AS_PANEL)) {
            // The panel keeps a copy of the dialog's font.
            LOGFONTA lf = {};
            CFont font;
            if (::GetObjectA(GetFont(), sizeof lf, &lf) && font.CreateFontIndirect(&lf))
                m_pPanel->SetFont(&font);
            m_pPanel->MoveWindow(rc);
        }
    }
    if (HWND hPeriod = GetDlgItemHandle(IDC_AS_PERIOD)) {
        // The entries must be added before the selection is set, since index 6 does not exist in
        // an empty combo.
        for (const char* name : kPeriodNames)
            ::SendMessageA(hPeriod, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        ::SendMessageA(hPeriod, CB_SETCURSEL, 6, 0);
    }
    // The formula the record watches is chosen again.
    if (m_nKind == kAlarmKindLine && m_pWorkLine && !m_pWorkLine->m_strFormula.Get().IsEmpty()) {
        CObject* pObject = nullptr;
        CExprNameMap* pMap = GetHostExprMap();
        if (pMap && pMap->LookupFormula(m_pWorkLine->m_strFormula.Get(), m_pWorkLine->m_nType, pObject) &&
            pObject && pObject->IsKindOf(RUNTIME_CLASS(CValue))) {
            const auto* pValue = static_cast<const CValue*>(pObject);
            // A value found under the name is used only when it is flagged as a formula and really
            // holds one. Otherwise nothing is chosen in the tree and the working copy keeps what
            // it took from the record.
            if ((pValue->GetFlags() & kValueFormula) && pValue->GetFormula()) {
                if (CFormulaTree* pTree = m_tab.GetTree())
                    pTree->SelectExpressionItem(pValue->GetFormula());
                // The choice is also handled directly, with the same arguments the user message
                // would carry. This writes a generated name into the name box, which is why the
                // record's own name is set further down.
                OnItemChosen(kChosenFormula, reinterpret_cast<LPARAM>(pValue->GetFormula()));
            }
        }
    }
    m_stockList.InsertColumn(0, "股票代码", LVCFMT_CENTER, 70);
    m_stockList.InsertColumn(1, "股票名称", LVCFMT_CENTER, 70);
    LoadFlags();
    // The text must be set before SetBlockMode, which looks it up in the combo to select the
    // block. LoadFlags may already have switched to block mode, but at that point no block text
    // was known.
    if (m_pRecord && !m_pRecord->m_strBlockName.IsEmpty()) {
        m_strBlockName = m_pRecord->m_strBlockName;
        m_strBlockText = m_strBlockName;
        EnableItem(IDC_AS_BLOCKS, TRUE);
        SetBlockMode(FALSE);
    }
    if (m_pRecord)
        m_pRecord->GetStocks(&m_stocks);
    m_nHighlighted = -1;
    // The preset stock is added last, so its index is the size less one: with four stocks it is 3.
    // If it was already listed, AddStock returns 0 and no row is highlighted.
    if (m_pPreset && AddStock(m_pPreset))
        m_nHighlighted = static_cast<int>(m_stocks.GetSize()) - 1;
    // Must come after OnItemChosen, or the record's name would be replaced by the formula name
    // with "系统" added.
    SetDlgItemText(IDC_AS_NAME, m_pRecord ? m_pRecord->m_strName.GetString() : "");
    UpdateOkButton();
    // AddStock filled the list before m_nHighlighted was known, so the list is filled again to
    // give the preset stock its own image.
    FillStockList();
    if (m_nHighlighted >= 0)
        m_stockList.SetItemState(m_nHighlighted, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EnableDeleteButton(FALSE);
    return TRUE;
}

// Fills the tree with formulas from the formula manager. The control and its window must exist, so
// this runs after the tab has been subclassed.
void CDlgAlarmSet::InitTree()
{
    CFormulaTree* pTree = m_tab.GetTree();
    CFormulaManagerBase* pManager = GetFormulaManager();
    // Without the formula manager the tree stays empty.
    if (!pTree || !pManager)
        return;
    pTree->ModifyStyleEx(0, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED);
    // Borrows the image list of the first manager page that is a tree and has one, so items look
    // the same in both places. A tree view does not destroy its image list, so the manager's copy
    // outlives this dialog.
    for (int i = 0; i < pManager->GetPageCount(); ++i) {
        auto* pPage = dynamic_cast<CTreeCtrl*>(pManager->GetPageAt(i));
        LRESULT hImages = pPage && pPage->GetSafeHwnd()
                              ? ::SendMessageA(pPage->GetSafeHwnd(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0)
                              : 0;
        if (hImages) {
            ::SendMessageA(pTree->GetSafeHwnd(), TVM_SETIMAGELIST, TVSIL_NORMAL, hImages);
            break;
        }
    }
    pTree->m_owner = dynamic_cast<CWnd*>(pManager);
    // The condition-selection and trading-system formulas, and the stored
    // combined conditions below "组合条件".
    FormulaTabRoots roots;
    // The sum 6 takes in types 2 and 4, the same two for which OnItemChosen sets an operator.
    roots.types = 2 | 4;
    roots.combined = 17;
    InstallUnionConditionLoader();
    // The combined conditions are reached through the tree, so they are freed while its items
    // still exist. Clearing the tree first would lose the way to them.
    FreeUnionConditions(*pTree);
    pTree->ClearTree();
    RebuildFormulaTabTree(*pTree, *pManager, roots, 0x30000);
}

// A new condition without a record starts from ALARM_DEFAULT_FLAGS. The block flag also switches
// the controls to block mode, because setting a check box from code sends no click to
// OnBlockCheck.
void CDlgAlarmSet::LoadFlags()
{
    const uint16_t nFlags = m_pRecord ? m_pRecord->m_nFlags : static_cast<uint16_t>(ALARM_DEFAULT_FLAGS);
    if (nFlags & ALARM_WATCH_BLOCK)
        SetBlockMode(FALSE);
    CheckDlgButton(IDC_AS_BLOCK_CHECK, (nFlags & ALARM_WATCH_BLOCK) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_AS_SOUND, (nFlags & ALARM_SOUND) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_AS_POPUP, (nFlags & ALARM_POPUP) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_AS_KEEP, (nFlags & ALARM_KEEP_WATCHING) ? BST_CHECKED : BST_UNCHECKED);
}

// OK is enabled when either the row count or the array size satisfies the rule. Both are tested
// because the rows can lag behind the array: OnInitDialog calls this before it fills the list from
// m_stocks.
void CDlgAlarmSet::UpdateOkButton()
{
    GetDlgItemText(IDC_AS_NAME, m_strName);
    EnableItem(IDOK, AlarmEditorCanAccept(m_strName, m_stockList.GetSafeHwnd() ? m_stockList.GetItemCount() : 0,
                                          m_strBlockName) ||
                         AlarmEditorCanAccept(m_strName, m_stocks.GetSize(), m_strBlockName));
}

// TRUE is only a request: the button is enabled if a row is selected and the add button is
// enabled, which stands for stock mode. FALSE disables it in every case. Callers that change mode
// must therefore set the add button first.
void CDlgAlarmSet::EnableDeleteButton(BOOL bEnable)
{
    HWND hAdd = GetDlgItemHandle(IDC_AS_ADD);
    const bool bUsable = m_stockList.GetNextItem(-1, LVNI_SELECTED) >= 0 && hAdd && ::IsWindowEnabled(hAdd);
    EnableItem(IDC_AS_REMOVE, bUsable ? bEnable : FALSE);
}

// Rebuilds the rows from m_stocks, which drops the selection, so callers that want a selected row
// set it again afterwards. The stock at m_nHighlighted gets image 3 and the others image 2.
void CDlgAlarmSet::FillStockList()
{
    if (!m_stockList.GetSafeHwnd())
        return;
    m_stockList.DeleteAllItems();
    for (INT_PTR i = 0; i < m_stocks.GetSize(); ++i) {
        const auto* pStock = static_cast<const CStockInfo*>(m_stocks.GetAt(i));
        if (!pStock)
            continue;
        const int nRow = m_stockList.InsertItem(m_stockList.GetItemCount(), HostStockCode(*pStock),
                                                i == m_nHighlighted ? 3 : 2);
        if (nRow < 0)
            continue;
        // Null entries are skipped, so a row number can be lower than the array index; the index
        // is kept as item data.
        m_stockList.SetItemData(nRow, static_cast<DWORD_PTR>(i));
        m_stockList.SetItemText(nRow, 1, EditorStockNameCell(*pStock));
    }
}

// Returns 1 when the stock was added, and 0 for null or for one already listed, which the user is
// told about. The array stores the pointer itself, and this dialog does not delete the stock it
// points to.
int CDlgAlarmSet::AddStock(CStockInfo* pStock)
{
    if (!pStock)
        return 0;
    if (EditorListHoldsStock(m_stocks, *pStock)) {
        Inform(EditorAlreadyListedMessage(*pStock));
        return 0;
    }
    m_stocks.Add(pStock);
    FillStockList();
    const int nCount = m_stockList.GetItemCount();
    if (nCount > 0) {
        m_stockList.SetFocus();
        // The new stock is appended, so it is the last row; it is selected and scrolled into view,
        // which also lets the remove button be enabled.
        m_stockList.SetItemState(nCount - 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        m_stockList.EnsureVisible(nCount - 1, FALSE);
        EnableDeleteButton(TRUE);
    }
    UpdateOkButton();
    return 1;
}

// A row outside the array is ignored.
void CDlgAlarmSet::RemoveStock(int nRow)
{
    if (nRow < 0 || nRow >= m_stocks.GetSize())
        return;
    m_stocks.RemoveAt(nRow);
    // Keeps the highlight on the same stock after the shift. With the highlight at 3, removing row
    // 1 moves it to 2, while removing row 3 clears it to -1.
    if (m_nHighlighted == nRow)
        m_nHighlighted = -1;
    else if (m_nHighlighted > nRow)
        --m_nHighlighted;
    FillStockList();
    const int nCount = m_stockList.GetItemCount();
    if (nCount > 0) {
        // Selects the stock that moved into the gap, or the new last row. Removing row 2 of three
        // leaves two rows, so row 1 is selected.
        const int nSelect = nRow < nCount ? nRow : nCount - 1;
        m_stockList.SetFocus();
        m_stockList.SetItemState(nSelect, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        EnableDeleteButton(TRUE);
    }
    UpdateOkButton();
}

// Despite the name, TRUE means stocks are added one by one and FALSE means a block is watched. The
// add button is switched first because EnableDeleteButton reads its state.
void CDlgAlarmSet::SetBlockMode(BOOL bStockMode)
{
    EnableItem(IDC_AS_ADD, bStockMode);
    EnableDeleteButton(bStockMode);
    EnableItem(IDC_AS_BLOCKS, !bStockMode);
    if (bStockMode) {
        m_strBlockName.Empty();
        return;
    }
    HWND hCombo = GetDlgItemHandle(IDC_AS_BLOCKS);
    if (!hCombo)
        return;
    // Names are requested only while the combo is empty. They arrive through the CompileData
    // branch of OnRegisteredMessage, and the search below can find a block only once they are in
    // the combo.
    if (::SendMessageA(hCombo, CB_GETCOUNT, 0, 0) <= 0)
        SendCompileDataToHost(CDC_GET_BLOCK_NAMES, reinterpret_cast<LPARAM>(this));
    // The search starts at the second entry and wraps to the first.
    LRESULT n = CB_ERR;
    if (!m_strBlockText.IsEmpty()) {
        n = ::SendMessageA(hCombo, CB_FINDSTRING, 0, reinterpret_cast<LPARAM>(m_strBlockText.GetString()));
    }
    ::SendMessageA(hCombo, CB_SETCURSEL, n >= 0 ? n : static_cast<WPARAM>(-1), 0);
    ::SetFocus(hCombo);
}

// Copies the selected combo entry into both the block text and the block name. With no selection
// both become empty, which callers take as no block chosen.
void CDlgAlarmSet::ReadBlockChoice()
{
    HWND hCombo = GetDlgItemHandle(IDC_AS_BLOCKS);
    m_strBlockText.Empty();
    const LRESULT n = hCombo ? ::SendMessageA(hCombo, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (n >= 0) {
        const LRESULT len = ::SendMessageA(hCombo, CB_GETLBTEXTLEN, n, 0);
        if (len > 0) {
            // The length does not count the terminating null, hence one more character.
            char* p = m_strBlockText.GetBuffer(static_cast<int>(len) + 1);
            ::SendMessageA(hCombo, CB_GETLBTEXT, n, reinterpret_cast<LPARAM>(p));
            m_strBlockText.ReleaseBuffer();
        }
    }
    m_strBlockName = m_strBlockText;
}

// Replaces m_stocks with the stocks of the named block and returns 1. If the host refuses, the
// user is told, 0 is returned and the earlier stocks stay. The caller has to refill the list.
int CDlgAlarmSet::LoadBlockStocks(const CString& name)
{
    BlockStocksQuery query(name);
    CString blockName(name);
    // The message carries the address of a string, so a local copy of the const name is passed.
    const LRESULT nCount = SendCompileDataToHost(CDC_GET_BLOCK_COUNT, reinterpret_cast<LPARAM>(&blockName));
    // The count is used just as the growth step of the still empty array, to avoid many small
    // reallocations. Counts of zero or less, or from 0x100000 (1048576) up, are ignored and the
    // load goes on without it.
    if (nCount > 0 && nCount < 0x100000)
        query.m_stocks.SetSize(0, static_cast<INT_PTR>(nCount));
    if (!SendCompileDataToHost(CDC_GET_BLOCK_STOCKS, reinterpret_cast<LPARAM>(&query))) {
        Inform("由于未知的原因,不能得到此板块股票信息,请另选!^_^");
        return 0;
    }
    // The old stocks go only after the host has answered, and the highlight with them, since its
    // index belonged to the old list.
    m_stocks.RemoveAll();
    m_stocks.Append(query.m_stocks);
    m_nHighlighted = -1;
    return 1;
}

// Switching either way starts from an empty stock list, so stocks picked by hand and stocks of a
// block do not mix.
void CDlgAlarmSet::OnBlockCheck()
{
    m_stocks.RemoveAll();
    m_nHighlighted = -1;
    m_stockList.DeleteAllItems();
    if (IsDlgButtonChecked(IDC_AS_BLOCK_CHECK) == BST_CHECKED) {
        ReadBlockChoice();
        // The combo takes the focus, which chooses the first block when none
        // is chosen yet and loads its stocks.
        SetBlockMode(FALSE);
        if (!m_strBlockText.IsEmpty())
            LoadBlockStocks(m_strBlockText);
    } else {
        m_strBlockText.Empty();
        m_strBlockName.Empty();
        // The add button comes before the remove button, whose state depends on it.
        EnableItem(IDC_AS_ADD, TRUE);
        EnableDeleteButton(TRUE);
        EnableItem(IDC_AS_BLOCKS, FALSE);
    }
    FillStockList();
    UpdateOkButton();
    EnableDeleteButton(FALSE);
}

// Runs when the block combo gets the focus, by the user or from SetBlockMode. It makes sure a
// block is chosen if there is one with a name, then loads its stocks.
void CDlgAlarmSet::OnBlockSetFocus()
{
    HWND hCombo = GetDlgItemHandle(IDC_AS_BLOCKS);
    if (!hCombo || !::IsWindowEnabled(hCombo))
        return;
    ReadBlockChoice();
    const LRESULT nCount = ::SendMessageA(hCombo, CB_GETCOUNT, 0, 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the choice is read back by hand after each step. The
    // loop ends at the first entry with text; if a name was already chosen it does not run at all.
    for (LRESULT i = 0; m_strBlockName.IsEmpty() && i < nCount; ++i) {
        ::SendMessageA(hCombo, CB_SETCURSEL, i, 0);
        ReadBlockChoice();
    }
    if (!m_strBlockName.IsEmpty() && LoadBlockStocks(m_strBlockName))
        FillStockList();
    UpdateOkButton();
}

// Hands the host a made-up WM_CHAR with no character, through the same request that forwards real
// keys. The message and the hand-over record are on the stack, so they are valid only during the
// call.
void CDlgAlarmSet::OnAddStock()
{
    EnableItem(IDC_AS_REMOVE, FALSE);
    MSG msg = {};
    msg.hwnd = GetSafeHwnd();
    msg.message = WM_CHAR;
    KeyHandOver handOver{&msg, this};
    SendCompileDataToHost(CDC_KEY_TO_HOST, reinterpret_cast<LPARAM>(&handOver));
}

// Shows the description of the working condition, not of the record, so a formula just chosen is
// described before OK is pressed.
void CDlgAlarmSet::OnShowNotes()
{
    EnableItem(IDC_AS_REMOVE, FALSE);
    CFormulaManagerBase* pManager = GetFormulaManager();
    if (!pManager)
        return;
    if (m_nKind == kAlarmKindUnion) {
        if (m_pWorkUnion)
            pManager->ShowUsageText(DescribeUnionCondition(m_pWorkUnion), m_pWorkUnion->m_strName.Get());
    } else if (m_pWorkLine) {
        pManager->ShowUsageText(m_pWorkLine->GetDescription(""), m_pWorkLine->m_strFormula.Get());
    }
}

// The settings dialog works on the record itself through the pointer it is given, and index -1
// marks it as a single record. Nothing is read back from the dialog here.
void CDlgAlarmSet::OnAdvanced()
{
    EnableItem(IDC_AS_REMOVE, FALSE);
    CDlgAlarmParamSet dlg(m_pRecord, -1, 0, nullptr);
    dlg.DoModal();
}

// Takes over a choice from the tree: updates the working condition, switches the kind, shows the
// parameters and proposes a name. A wParam of 7 changes nothing; other values reset the period to
// "日线" even when no condition was taken.
LRESULT CDlgAlarmSet::OnItemChosen(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 7)
        return 0;
    if (wParam == kChosenUnion && lParam) {
        const auto* pChosen = reinterpret_cast<const CUnionCondition*>(lParam);
        if (!m_pWorkUnion)
            m_pWorkUnion = new CUnionCondition;
        // The chosen object stays with its owner; only a copy is edited. A working line condition
        // from an earlier choice is kept too, and m_nKind decides which one OnOK uses.
        m_pWorkUnion->Copy(pChosen);
        m_nKind = kAlarmKindUnion;
        if (m_pPanel && m_pPanel->GetSafeHwnd()) {
            m_pPanel->SetParamText(DescribeUnionCondition(m_pWorkUnion), nullptr, FALSE);
            m_pPanel->Invalidate();
        }
        // The name is built from the choice, so "ABC" becomes "ABC系统". Writing it to the edit box
        // raises EN_CHANGE, which updates the OK button.
        CString name = pChosen->m_strName.Get();
        name += "系统";
        SetDlgItemText(IDC_AS_NAME, name);
    } else if (wParam == kChosenFormula && lParam) {
        auto* pFormula = reinterpret_cast<CExpression*>(lParam);
        if (!m_pWorkLine)
            m_pWorkLine = new CLineCondition;
        m_pWorkLine->m_nType = pFormula->GetType();
        m_pWorkLine->m_strFormula.Set(pFormula->GetName());
        // The operator follows from the formula type: type 2 gives 8 and type 4 gives 9. Other
        // types leave the operator as it was.
        if (pFormula->GetType() == 2)
            m_pWorkLine->m_compare.m_nOperator = 8;
        else if (pFormula->GetType() == 4)
            m_pWorkLine->m_compare.m_nOperator = 9;
        m_nKind = kAlarmKindLine;
        if (m_pPanel && m_pPanel->GetSafeHwnd()) {
            // The wizard text is preferred for the panel. Without it the parameter lines are
            // shown, but only when there are at least two; otherwise the panel gets null.
            const CString wizard = pFormula->GetParamWizardText();
            if (!wizard.IsEmpty()) {
                m_pPanel->SetParamText(wizard, pFormula->GetParamMap(), FALSE);
            } else {
                CStringArray& lines = pFormula->GetParamTexts();
                m_pPanel->SetParamLines(lines.GetSize() > 1 ? &lines : nullptr, pFormula->GetParamMap(), FALSE);
            }
            m_pPanel->Invalidate();
        }
        CString name = pFormula->GetName();
        name += "系统";
        SetDlgItemText(IDC_AS_NAME, name);
    }
    if (HWND hPeriod = GetDlgItemHandle(IDC_AS_PERIOD))
        ::SendMessageA(hPeriod, CB_SETCURSEL, 6, 0);
    return 0;
}

// Checks the name, then writes everything to the record and closes. The record is touched only
// after the name check, so a refused name leaves it unchanged.
void CDlgAlarmSet::OnOK()
{
    if (!m_pRecord)
        return;
    CString name;
    GetDlgItemText(IDC_AS_NAME, name);
    // In mode 0 the manager window is asked with code 4 about the name; an answer above zero means
    // it is taken. The dialog then stays open with the name selected.
    if (m_nMode == 0 && m_hManagerWnd && SendCompileData(m_hManagerWnd, 4, reinterpret_cast<LPARAM>(&name)) > 0) {
        Inform("预警名重复,请从新输入!");
        if (HWND hName = GetDlgItemHandle(IDC_AS_NAME)) {
            ::SendMessageA(hName, EM_SETSEL, 0, -1);
            ::SendMessageA(hName, EM_SCROLLCARET, 0, 0);
            ::SetFocus(hName);
        }
        return;
    }
    m_pRecord->m_strName = name;
    // The old flags are passed in along with the four boxes, so the new value is composed from
    // both.
    m_pRecord->m_nFlags = ComposeAlarmFlags(
        m_pRecord->m_nFlags, IsDlgButtonChecked(IDC_AS_BLOCK_CHECK) == BST_CHECKED,
        IsDlgButtonChecked(IDC_AS_SOUND) == BST_CHECKED, IsDlgButtonChecked(IDC_AS_POPUP) == BST_CHECKED,
        IsDlgButtonChecked(IDC_AS_KEEP) == BST_CHECKED);
    m_pRecord->m_nKind = m_nKind;
    // The working condition of the kind goes to the record; the destructor
    // frees the other.
    if (m_nKind == kAlarmKindLine) {
        // A successful set hands the object to the record, so the pointer is cleared here. If it
        // fails, the pointer stays and the destructor frees the object.
        if (m_pWorkLine && m_pRecord->SetLineCondition(m_pWorkLine))
            m_pWorkLine = nullptr;
    } else if (m_pWorkUnion && m_pRecord->SetUnionCondition(m_pWorkUnion)) {
        m_pWorkUnion = nullptr;
    }
    m_pRecord->m_strBlockName = m_strBlockName;
    m_pRecord->SetStocks(&m_stocks);
    EndDialog(IDOK);
}

void CDlgAlarmSet::OnCancel()
{
    CKivBaseDialog::OnCancel();
}

// Runs while the child windows still exist, so the tree can still be walked. The panel's window
// goes here and its object in the destructor.
void CDlgAlarmSet::OnDestroy()
{
    // The combined conditions hung into the tree belong to it.
    if (CFormulaTree* pTree = m_tab.GetTree())
        FreeUnionConditions(*pTree);
    if (m_pPanel && m_pPanel->GetSafeHwnd())
        m_pPanel->DestroyWindow();
    CKivBaseDialog::OnDestroy();
}

// Returns true when the host took the key; the caller then drops the message.
bool CDlgAlarmSet::ForwardKeyToHost(MSG* pMsg)
{
    KeyHandOver handOver{pMsg, this};
    return SendCompileDataToHost(CDC_KEY_TO_HOST, reinterpret_cast<LPARAM>(&handOver)) != 0;
}

// Offers keys to the host before the dialog handles them, so a stock can be entered by typing.
// Keys stay here in block mode, in the name box and in the parameter panel.
BOOL CDlgAlarmSet::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_CHAR)) {
        HWND hFocus = ::GetFocus();
        bool bForward = IsDlgButtonChecked(IDC_AS_BLOCK_CHECK) != BST_CHECKED &&
                        hFocus != GetDlgItemHandle(IDC_AS_NAME);
        if (bForward && hFocus && m_pPanel && m_pPanel->GetSafeHwnd()) {
            RECT rcPanel, rcFocus;
            m_pPanel->GetWindowRect(&rcPanel);
            ::GetWindowRect(hFocus, &rcFocus);
            // The top left corner of the focused window is tested against the panel's rectangle,
            // so edit fields placed inside the panel count as well as the panel itself.
            const POINT pt = {rcFocus.left, rcFocus.top};
            if (::PtInRect(&rcPanel, pt))
                bForward = false;
        }
        if (bForward && ForwardKeyToHost(pMsg))
            return TRUE;
    }
    return CKivBaseDialog::PreTranslateMessage(pMsg);
}

// For the controls handled here each notification is answered with TRUE, even those with no
// action. Other commands, such as OK and Cancel, go to the base class. Exceptions end here and do
// not pass into the window procedure.
BOOL CDlgAlarmSet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int nID = LOWORD(wParam);
    const int nCode = HIWORD(wParam);
    try {
        switch (nID) {
        case IDC_AS_ADD:
            if (nCode == BN_CLICKED)
                OnAddStock();
            return TRUE;
        case IDC_AS_REMOVE:
            if (nCode == BN_CLICKED) {
                // The row comes from the last click in the list. A click below the rows stores -1,
                // which this test turns away.
                if (m_nCurrentStockRow >= 0 && m_nCurrentStockRow < m_stockList.GetItemCount())
                    RemoveStock(m_nCurrentStockRow);
                EnableItem(IDC_AS_REMOVE, FALSE);
            }
            return TRUE;
        case IDC_AS_ADVANCED:
            if (nCode == BN_CLICKED)
                OnAdvanced();
            return TRUE;
        case IDC_AS_NOTES:
            if (nCode == BN_CLICKED)
                OnShowNotes();
            return TRUE;
        case IDC_AS_BLOCK_CHECK:
            if (nCode == BN_CLICKED)
                OnBlockCheck();
            return TRUE;
        case IDC_AS_BLOCKS:
            // Covers a block picked by the user. An entry without text loads nothing, but the list
            // and the OK button are still brought up to date.
            if (nCode == CBN_SELCHANGE) {
                ReadBlockChoice();
                if (!m_strBlockName.IsEmpty())
                    LoadBlockStocks(m_strBlockName);
                FillStockList();
                EnableItem(IDC_AS_REMOVE, FALSE);
                UpdateOkButton();
            } else if (nCode == CBN_SETFOCUS) {
                OnBlockSetFocus();
            }
            return TRUE;
        case IDC_AS_NAME:
            if (nCode == EN_CHANGE) {
                EnableItem(IDC_AS_REMOVE, FALSE);
                UpdateOkButton();
            }
            return TRUE;
        default:
            break;
        }
    } catch (...) {
        return TRUE;
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}

BOOL CDlgAlarmSet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    if (pHdr && pHdr->idFrom == IDC_AS_STOCKS) {
        if (pHdr->code == NM_CLICK) {
            m_nCurrentStockRow = reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem;
            EnableDeleteButton(TRUE);
        } else if (pHdr->code == NM_SETFOCUS) {
            EnableDeleteButton(TRUE);
        }
        *pResult = 0;
        return TRUE;
    }
    return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
}

// Handles two host messages. CompileData with code 0 brings the block names and replaces the
// combo's entries; CompileDragData brings a stock to add, answered with 0, or with -1 when there
// is no data, no matching stock or an exception.
BOOL CDlgAlarmSet::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    try {
        if (message == GetHostMessageId(HostMessage::CompileData)) {
            *pResult = 0;
            const auto* pNames = reinterpret_cast<const CStringArray*>(lParam);
            HWND hCombo = GetDlgItemHandle(IDC_AS_BLOCKS);
            if (wParam == 0 && pNames && hCombo) {
                ::SendMessageA(hCombo, CB_RESETCONTENT, 0, 0);
                for (INT_PTR i = 0; i < pNames->GetSize(); ++i)
                    ::SendMessageA(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pNames->GetAt(i).GetString()));
            }
            return TRUE;
        }
        if (message == GetHostMessageId(HostMessage::CompileDragData)) {
            const auto* pData = reinterpret_cast<const BYTE*>(lParam);
            if (!pData) {
                *pResult = -1;
                return TRUE;
            }
            StockCode key;
            // The code is copied out of the raw bytes, which need not be aligned for a StockCode.
            // The host then turns it into the stock record that the list stores.
            std::memcpy(&key, pData + kDragStockOffset, sizeof key);
            auto* pStock = reinterpret_cast<CStockInfo*>(SendCompileDataToHost(CDC_FIND_STOCK,
                                                                               reinterpret_cast<LPARAM>(&key)));
            if (!pStock) {
                *pResult = -1;
                return TRUE;
            }
            // The result is not passed on: a stock already listed is reported to the user by
            // AddStock, and the sender still gets 0.
            AddStock(pStock);
            *pResult = 0;
            return TRUE;
        }
    } catch (...) {
        *pResult = -1;
        return TRUE;
    }
    return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
}

// Message 0x468 lies in the WM_USER range and carries a choice of formula or combined condition.
// If handling it throws, the answer is 0, the same as for a normal choice.
BOOL CDlgAlarmSet::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == 0x468) {
        try {
            *pResult = OnItemChosen(wParam, lParam);
        } catch (...) {
            *pResult = 0;
        }
        return TRUE;
    }
    return CKivBaseDialog::OnUserMessage(message, wParam, lParam, pResult);
}
