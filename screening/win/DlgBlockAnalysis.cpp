/*
 * Shows statistics for stock blocks in a grid, with one tab per block class and formula columns
 * the user can add, edit, delete and save. Requests go to the host through Request; its answers
 * arrive in OnRegisteredMessage, sometimes while the request is still running. The tables, indexes
 * and request flags are parallel arrays numbered like the host's class list, and SetClasses
 * rebuilds them together. A calculation runs from OnStart, which builds the index and publishes
 * the formula names, to OnClassComputed, which aggregates into the class's table and redraws the
 * list. A column change empties the results and closes the charts.
 */
#include "screening/win/DlgBlockAnalysis.h"

#include <commctrl.h>

#include <string>

#include "formula/SystemSeam.h"
#include "framework/core/Archive.h"
#include "framework/win/Log.h"
#include "framework/win/MessageBox.h"
#include "screening/ScreeningFile.h"
#include "screening/win/BlockAnalysisResource.h"
#include "screening/win/DlgAddItem.h"
#include "screening/win/DlgBlockChart.h"
#include "shell/base/DataPath.h"
#include "shell/base/HostLink.h"
#include "shell/ctlcore/LinkMenuPlan.h"
#include "shell/win/KivFileDialogBase.h"

IMPLEMENT_DYNAMIC(CDlgBlockAnalysis, CKivBaseDialog)

namespace {

constexpr char kColumnFileName[] = "blockanalyse.def";
constexpr char kNeedColumns[] = "请增加项目(列)再开始计算!";

// The shared record of the block names handed to the host.
DragData& BlockNameDragData()
{
    // Static, so the address handed to the host stays valid after the message returns; the next
    // double-click overwrites the name.
    static DragData s_data;
    return s_data;
}

// Lives on the stack of OnColumnClick. That is long enough, because SortItems makes all its
// comparisons before it returns.
struct SortContext {
    const BlockResultTable* pTable;
    int nColumn;
};

int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM lContext)
{
    // a and b are the item data set by FillRows, that is row numbers in the table, not positions
    // in the list.
    const auto* pContext = reinterpret_cast<const SortContext*>(lContext);
    const auto& rows = pContext->pTable->rows;
    const size_t i = static_cast<size_t>(a), j = static_cast<size_t>(b);
    // A negative number turns into a huge size_t, so this one test covers both ends. Rows out of
    // range compare as equal.
    if (i >= rows.size() || j >= rows.size())
        return 0;
    return CompareBlockRows(rows[i], rows[j], pContext->nColumn);
}

}  // namespace

// The constructor creates the window itself, so the window handle is the only sign of success. On
// failure the object is deleted and the owner's slot cleared, leaving no dangling pointer.
CDlgBlockAnalysis* MakeBlockAnalysis(CWnd* pParent, CKivBaseDialog** ppOwnerSlot)
{
    auto* pDialog = new CDlgBlockAnalysis(pParent, ppOwnerSlot);
    if (pDialog->GetSafeHwnd())
        return pDialog;
    delete pDialog;
    if (ppOwnerSlot)
        *ppOwnerSlot = nullptr;
    return nullptr;
}

// The columns start as the fixed ones and the file path is set before Create, because Create runs
// OnInitDialog, which needs both.
CDlgBlockAnalysis::CDlgBlockAnalysis(CWnd* pParent, CKivBaseDialog** ppOwnerSlot, DWORD_PTR dwLauncherValue)
    : CKivBaseDialog(IDD_BLOCK_ANALYSIS, pParent), m_columns(FixedBlockColumns()), m_pClasses(nullptr),
      m_columnFile(GetDataPath(kDataSetting) + kColumnFileName), m_nCurrentColumn(0),
      m_dwLauncherValue(dwLauncherValue), m_pParent(pParent), m_bSorting(false)
{
    // The list and tab window classes must be registered before Create, or the template's controls
    // could not be made.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES | ICC_TAB_CLASSES};
    ::InitCommonControlsEx(&icc);
    m_ppOwnerSlot = ppOwnerSlot;
    // Filled before Create, so the slot already points here while OnInitDialog runs; it is cleared
    // again if Create fails.
    if (ppOwnerSlot)
        *ppOwnerSlot = this;
    if (!Create(IDD_BLOCK_ANALYSIS, pParent) && ppOwnerSlot)
        *ppOwnerSlot = nullptr;
}

CDlgBlockAnalysis::~CDlgBlockAnalysis()
{
    // The names go first, while m_formulaNames still exists and the class records may point to it.
    // After OnDestroy m_pClasses is null, and this only empties the list.
    ClearPublishedNames();
    FreeTables();
}

// --- host requests ------------------------------------------------------------------------

LRESULT CDlgBlockAnalysis::Request(int nCode, LPARAM lParam)
{
    // Without a host window nothing is sent and the result is 0.
    HWND hHost = GetHostMainWindow();
    return hHost ? SendCompileData(hHost, nCode, lParam) : 0;
}

BlockClassRecord* CDlgBlockAnalysis::ClassAt(int nClass) const
{
    // The const is cast away because PublishFormulaNames and ClearPublishedNames write to the
    // host's record.
    return const_cast<BlockClassRecord*>(BlockClassAt(m_pClasses, nClass));
}

// A class is usable only with a record, a table and an index. The vectors can be shorter than the
// class list: after FreeTables they are empty while m_pClasses still stands.
bool CDlgBlockAnalysis::ValidClass(int nClass) const
{
    return ClassAt(nClass) && nClass < static_cast<int>(m_tables.size()) &&
           nClass < static_cast<int>(m_indexes.size());
}

// Gives 0 before the tab control is attached. With no tab selected GetCurSel gives -1, so callers
// must check the lower bound too.
int CDlgBlockAnalysis::CurrentClass() const { return m_tabs.GetSafeHwnd() ? m_tabs.GetCurSel() : 0; }

// --- initialisation -----------------------------------------------------------------------

BOOL CDlgBlockAnalysis::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    try {
        m_tabs.SubclassDlgItem(IDC_BA_TABS, this);
        m_list.SubclassDlgItem(IDC_BA_LIST, this);
        Layout();
        // The host learns the window handle here and may answer at once. The tabs and rows are
        // therefore filled further down, from whatever m_pClasses holds by then.
        Request(CDC_BLOCK_ANALYSIS_OPEN, reinterpret_cast<LPARAM>(m_hWnd));
        // Class 0 is requested here; OnTabChanged asks only for the classes above 0.
        Request(CDC_BLOCK_CLASS, 0);
        // May change the number of columns, so it must come before FillHeader and before the
        // tables are reset to the column count.
        ReadBlockColumnFile(m_columnFile, m_columns);
        m_list.InitList();
        m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FLATSB);
        m_list.SubclassHeader(nullptr);
        const int nClasses = m_pClasses ? static_cast<int>(m_pClasses->GetSize()) : 0;
        m_tabs.DeleteAllItems();
        for (int i = 0; i < nClasses; ++i) {
            const BlockClassRecord* pClass = ClassAt(i);
            // A missing record still gets a tab with an empty caption, so that tab numbers and
            // class numbers stay equal.
            m_tabs.InsertItem(i, pClass ? pClass->name.GetString() : "");
        }
        if (nClasses > 0)
            m_tabs.SetCurSel(0);
        FillHeader();
        // A class list that arrived during the requests above may have sized its tables before the
        // column file was read.
        for (auto& pTable : m_tables)
            ResetBlockTable(*pTable, static_cast<int>(m_columns.size()));
        FillRows(0);
        PublishFormulaNames();
    } catch (...) {
        AfxMessageBox("Error!", MB_OK);
    }
    return TRUE;
}

void CDlgBlockAnalysis::SetClasses(CPtrArray* pClasses)
{
    // A second class list replaces the first: its tables go with it.
    FreeTables();
    m_pClasses = pClasses;
    const int nClasses = pClasses ? static_cast<int>(pClasses->GetSize()) : 0;
    // No class counts as requested yet; OnTabChanged sets the flag on the first visit.
    m_requested.assign(static_cast<size_t>(nClasses), 0);
    for (int i = 0; i < nClasses; ++i) {
        m_indexes.push_back(std::make_unique<CBlockCodeIndex>());
        m_tables.push_back(std::make_unique<BlockResultTable>());
    }
    // Only the first class gets its rows now. The others are filled by OnClassBlocks when the host
    // reports their blocks.
    if (BlockClassRecord* pFirst = ClassAt(0))
        FillBlockRows(*m_tables[0], *pFirst, static_cast<int>(m_columns.size()));
    EnableControls(TRUE);
    // During the opening this is skipped, as OnInitDialog fills the tabs and rows itself.
    if (m_tabs.GetSafeHwnd() && m_list.GetLinkHeader()) {
        // A list that arrives after the opening: tabs and rows anew.
        m_tabs.DeleteAllItems();
        for (int i = 0; i < nClasses; ++i)
            if (const BlockClassRecord* pClass = ClassAt(i))
                m_tabs.InsertItem(i, pClass->name.GetString());
        if (nClasses > 0)
            m_tabs.SetCurSel(0);
        // Selecting a tab from code sends no TCN_SELCHANGE, so the rows must be filled explicitly.
        FillRows(0);
        PublishFormulaNames();
    }
}

// Leaves m_pClasses alone. With the vectors empty ValidClass refuses every class, so late answers
// from the host do nothing to the tables.
void CDlgBlockAnalysis::FreeTables()
{
    CloseCharts();
    m_tables.clear();
    m_indexes.clear();
    m_requested.clear();
}

// All class records share the address of the one m_formulaNames. It must be collected again after
// each column change and before a calculation, or the host would read names of old columns.
void CDlgBlockAnalysis::PublishFormulaNames()
{
    CollectBlockFormulaNames(m_columns, m_formulaNames);
    const int nClasses = m_pClasses ? static_cast<int>(m_pClasses->GetSize()) : 0;
    for (int i = 0; i < nClasses; ++i)
        if (BlockClassRecord* pClass = ClassAt(i))
            pClass->formulaNames = &m_formulaNames;
}

void CDlgBlockAnalysis::ClearPublishedNames()
{
    // The host must never read the names after they are gone.
    const int nClasses = m_pClasses ? static_cast<int>(m_pClasses->GetSize()) : 0;
    // Only records that still point to this dialog's list are reset; a pointer set by someone else
    // stays.
    for (int i = 0; i < nClasses; ++i)
        if (BlockClassRecord* pClass = ClassAt(i); pClass && pClass->formulaNames == &m_formulaNames)
            pClass->formulaNames = nullptr;
    m_formulaNames.RemoveAll();
}

// --- the list -----------------------------------------------------------------------------

void CDlgBlockAnalysis::FillHeader()
{
    if (!m_list.GetSafeHwnd())
        return;
    // Deletes the first column until that fails, which empties the header without knowing its old
    // column count.
    while (m_list.DeleteColumn(0)) {
    }
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_list.InsertColumn(static_cast<int>(i), m_columns[i].title, i == 0 ? LVCFMT_CENTER : LVCFMT_RIGHT,
                            m_columns[i].width);
}

void CDlgBlockAnalysis::FillRows(int nClass)
{
    if (!m_list.GetSafeHwnd())
        return;
    m_list.DeleteAllItems();
    if (nClass < 0 || nClass >= static_cast<int>(m_tables.size()))
        return;
    // Rows are entered in table order, so a refill undoes any sorting of the list.
    const BlockResultTable& table = *m_tables[static_cast<size_t>(nClass)];
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const BlockResultRow& row = table.rows[r];
        const int nItem = m_list.InsertItem(static_cast<int>(r), row.name);
        if (nItem < 0)
            continue;
        // Sorting moves the items but not the table's rows. The row number kept here leads back
        // from an item to its row, in CompareRows and OnListDblClk.
        m_list.SetItemData(nItem, static_cast<DWORD_PTR>(r));
        m_list.SetItemText(nItem, 1, FormatBlockCount(row.values.empty() ? 0.0 : row.values[0]));
        // Columns at or past table.filled stay blank, since the table holds no results for them.
        for (int c = kFixedBlockColumns; c < table.filled && c < static_cast<int>(m_columns.size()); ++c) {
            // Column 0 is the name and has no value, so values run one behind the columns: column
            // 1 is values[0], column 3 is values[2].
            const size_t v = static_cast<size_t>(c - 1);
            if (v < row.values.size())
                m_list.SetItemText(nItem, c, FormatBlockCell(row.values[v], m_columns[static_cast<size_t>(c)].format));
        }
    }
}

// OnStart locks these controls and the host's answer, code 1 or 3, releases them. The tabs are
// locked too, so the class cannot be switched by hand during a calculation; Close and the list
// stay usable.
void CDlgBlockAnalysis::EnableControls(BOOL bEnable)
{
    for (int nID : {IDC_BA_START, IDC_BA_ADD, IDC_BA_SAVE})
        if (HWND h = GetDlgItemHandle(nID))
            ::EnableWindow(h, bEnable);
    if (m_tabs.GetSafeHwnd())
        m_tabs.EnableWindow(bEnable);
}

void CDlgBlockAnalysis::OnTabChanged()
{
    const int nClass = CurrentClass();
    if (nClass > 0 && nClass < static_cast<int>(m_requested.size()) && !m_requested[static_cast<size_t>(nClass)]) {
        // Set before the request, because the answer may arrive within it; each class is asked for
        // once per class list.
        m_requested[static_cast<size_t>(nClass)] = 1;
        Request(CDC_BLOCK_CLASS, nClass);
    }
    // Shows what the table holds now. If the blocks come later, OnClassBlocks fills the rows
    // again.
    FillRows(nClass);
}

void CDlgBlockAnalysis::OnColumnClick(int nColumn)
{
    const int nClass = CurrentClass();
    // m_bSorting keeps a second sort from starting while one is still running.
    if (nClass < 0 || nClass >= static_cast<int>(m_tables.size()) || m_bSorting)
        return;
    const BlockResultTable& table = *m_tables[static_cast<size_t>(nClass)];
    if (!CanSortBlockColumn(table, nColumn))
        return;
    SortContext context = {&table, nColumn};
    m_bSorting = true;
    m_list.SortItems(&CompareRows, reinterpret_cast<DWORD_PTR>(&context));
    m_bSorting = false;
}

void CDlgBlockAnalysis::OnListDblClk(int nRow, int nColumn)
{
    const int nClass = CurrentClass();
    if (nRow < 0 || !ValidClass(nClass))
        return;
    const BlockResultTable& table = *m_tables[static_cast<size_t>(nClass)];
    // After a sort the list position no longer equals the table row, so the row number comes from
    // the item data.
    const size_t r = static_cast<size_t>(m_list.GetItemData(nRow));
    if (nColumn < 0 || nColumn >= table.filled || r >= table.rows.size())
        return;
    const CString& name = table.rows[r].name;
    // A double-click on a fixed column hands the block's name to the host; one on a formula column
    // opens a chart.
    if (nColumn < kFixedBlockColumns) {
        HWND hHost = GetHostMainWindow();
        if (name.IsEmpty() || !hHost)
            return;
        DragData& drag = BlockNameDragData();
        drag.SetName(name);
        const UINT nDrag = GetHostMessageId(HostMessage::CompileDragData);
        ::SendMessageA(hHost, nDrag, DragKindShowBlockName(nDrag), reinterpret_cast<LPARAM>(&drag));
        return;
    }
    BlockClassRecord* pClass = ClassAt(nClass);
    // The result row holds no block number that is used here, so the block is looked up by name;
    // the first match is taken.
    for (int b = 0; b < pClass->blocks.GetSize(); ++b) {
        const BlockRecord* pBlock = BlockAt(*pClass, b);
        if (!pBlock || name != pBlock->name.GetString())
            continue;
        auto* pChart = new CDlgBlockChart(this, pClass, m_indexes[static_cast<size_t>(nClass)].get(), b, nColumn,
                                          static_cast<int>(m_columns.size()) - kFixedBlockColumns);
        // As with this dialog, a missing window handle after construction means failure, and the
        // object is deleted here.
        if (!pChart->GetSafeHwnd()) {
            delete pChart;
            return;
        }
        // Only the handle is kept, so CloseCharts can skip a chart the user has already closed.
        m_charts.push_back(pChart->GetSafeHwnd());
        pChart->CenterWindow(m_hWnd);
        pChart->AnimateShow(SW_SHOW);
        return;
    }
}

void CDlgBlockAnalysis::CloseCharts()
{
    // The charts read the class and its index: they go first.
    std::vector<HWND> charts;
    // The member is emptied before any window is destroyed, so a nested call finds nothing to
    // close and cannot disturb the loop.
    charts.swap(m_charts);
    for (HWND h : charts)
        if (::IsWindow(h))
            ::DestroyWindow(h);
}

// --- calculation --------------------------------------------------------------------------

void CDlgBlockAnalysis::OnStart()
{
    if (m_columns.size() < 3) {
        AfxMessageBox(kNeedColumns, MB_OK);
        return;
    }
    const int nClass = CurrentClass();
    BlockClassRecord* pClass = ValidClass(nClass) ? ClassAt(nClass) : nullptr;
    if (!pClass || pClass->blocks.GetSize() <= 0)
        return;
    // Locked before the request, since an answer that came within it would otherwise unlock first
    // and leave the controls locked.
    EnableControls(FALSE);
    // Built before the request: the host may answer within it.
    m_indexes[static_cast<size_t>(nClass)]->Build(*pClass);
    PublishFormulaNames();
    Request(CDC_START_BLOCK_CALC, nClass);
}

void CDlgBlockAnalysis::OnClassComputed(int nClass)
{
    if (ValidClass(nClass)) {
        // The charts go before the results they belong to are replaced.
        CloseCharts();
        // Uses the index that OnStart built for this class, and reports progress to the host along
        // the way.
        AggregateBlocks(*m_tables[static_cast<size_t>(nClass)], *ClassAt(nClass),
                        *m_indexes[static_cast<size_t>(nClass)], m_columns,
                        [this](int nProgress) { Request(CDC_BLOCK_PROGRESS, nProgress); });
        Request(CDC_BLOCK_DONE, 0);
        if (nClass == CurrentClass())
            FillRows(nClass);
    }
    // Outside the test, so the controls come back even when the class number is not valid.
    EnableControls(TRUE);
}

void CDlgBlockAnalysis::OnClassBlocks(int nClass)
{
    if (!ValidClass(nClass))
        return;
    FillBlockRows(*m_tables[static_cast<size_t>(nClass)], *ClassAt(nClass), static_cast<int>(m_columns.size()));
    if (nClass == CurrentClass())
        FillRows(nClass);
}

// --- columns ------------------------------------------------------------------------------

void CDlgBlockAnalysis::OnAddColumn()
{
    EnableWindow(FALSE);
    CDlgAddItem dlg(this, 1, kBlockMean, "", "", "");
    const int nResult = dlg.DoModal();
    // Enabled again before the result is looked at, so that Cancel restores the window as well.
    EnableWindow(TRUE);
    if (nResult != IDOK)
        return;
    BlockColumn column;
    column.title = dlg.m_resultTitle;
    column.formula = dlg.m_resultFormula;
    column.statistic = dlg.m_nStatistic;
    column.format = dlg.m_nFormat;
    m_columns.push_back(column);
    AfterColumnChange();
}

void CDlgBlockAnalysis::OnEditColumn()
{
    // m_nCurrentColumn is the last header column reported by kColumnClickedCode. The fixed columns
    // cannot be edited, and a number left over from a longer column list is refused.
    if (m_nCurrentColumn < kFixedBlockColumns || m_nCurrentColumn >= static_cast<int>(m_columns.size()))
        return;
    BlockColumn& column = m_columns[static_cast<size_t>(m_nCurrentColumn)];
    CDlgAddItem dlg(this, column.format, column.statistic, column.title, column.formula,
                    EditBlockColumnCaption(column.title));
    if (dlg.DoModal() != IDOK)
        return;
    // Copied field by field, so the column keeps its width.
    column.title = dlg.m_resultTitle;
    column.formula = dlg.m_resultFormula;
    column.statistic = dlg.m_nStatistic;
    column.format = dlg.m_nFormat;
    AfterColumnChange();
}

void CDlgBlockAnalysis::OnDeleteColumn()
{
    if (m_nCurrentColumn < kFixedBlockColumns || m_nCurrentColumn >= static_cast<int>(m_columns.size()))
        return;
    const CString question =
        DeleteBlockColumnQuestion(m_nCurrentColumn, m_columns[static_cast<size_t>(m_nCurrentColumn)].title);
    if (AfxModuleMessageBox(m_hWnd, question, "提示...", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_columns.erase(m_columns.begin() + m_nCurrentColumn);
    AfterColumnChange();
}

// Common end of adding, editing and deleting. The charts close first because they were opened with
// a column number: once column 3 is deleted, the old column 4 is number 3. The tables are then
// reset, so a new calculation is needed.
void CDlgBlockAnalysis::AfterColumnChange()
{
    CloseCharts();
    FillHeader();
    for (auto& pTable : m_tables)
        ResetBlockTable(*pTable, static_cast<int>(m_columns.size()));
    FillRows(CurrentClass());
    PublishFormulaNames();
}

// --- export -------------------------------------------------------------------------------

void CDlgBlockAnalysis::OnSaveResult()
{
    CKivFileDialogBase dlg(FALSE, "Bak", "BlockAnalyseResult", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           "分析结果输出文件(*.Bak)|*.Bak|所有文件|*.*||", this);
    if (dlg.DoModal() != IDOK)
        return;
    ExportTo(dlg.GetPathName());
}

bool CDlgBlockAnalysis::ExportTo(const CString& path)
{
    const int nClass = CurrentClass();
    if (nClass < 0 || nClass >= static_cast<int>(m_tables.size()))
        return false;
    // Written from the table, so the file follows the table's row order and not the sorting on
    // screen.
    const std::string text = BlockExportText(m_columns, *m_tables[static_cast<size_t>(nClass)]);
    return WriteThroughTemp(
        path, [&](CArchive& ar) { ar.Write(text.data(), static_cast<UINT>(text.size())); }, __FILE__, __LINE__);
}

// --- layout and closing -------------------------------------------------------------------

void CDlgBlockAnalysis::Layout()
{
    // A size message can arrive while the window is being created, before the tabs are attached.
    if (!m_tabs.GetSafeHwnd())
        return;
    RECT rc;
    GetClientRect(&rc);
    const int W = rc.right, H = rc.bottom;
    HWND hClose = GetDlgItemHandle(IDC_BA_CLOSE);
    // Used only if the Close button is missing; otherwise all four buttons take its size.
    RECT rcButton = {0, 0, 60, 22};
    if (hClose)
        ::GetWindowRect(hClose, &rcButton);
    const int bw = rcButton.right - rcButton.left, bh = rcButton.bottom - rcButton.top;
    m_tabs.MoveWindow(10, 10, W - 20, 25, TRUE);
    // With H = 400 and bh = 22 the list runs from 40 to 368 and the buttons from 373 to 395, which
    // leaves 5 pixels above and below them.
    if (m_list.GetSafeHwnd())
        m_list.MoveWindow(10, 40, W - 20, H - bh - 50, TRUE);
    const int top = H - bh - 5;
    int right = W - 10;
    // Gaps placed to the right of each button, working leftwards. With W = 500 and bw = 60 the
    // left edges are 430 for Close, 360 for Save, 295 for Add and 230 for Start.
    const int steps[] = {0, 10, 5, 5};
    const int ids[] = {IDC_BA_CLOSE, IDC_BA_SAVE, IDC_BA_ADD, IDC_BA_START};
    for (int i = 0; i < 4; ++i) {
        right -= steps[i];
        if (HWND h = GetDlgItemHandle(ids[i]))
            ::MoveWindow(h, right - bw, top, bw, bh, TRUE);
        // Done even if the button does not exist, so its place stays empty and the others do not
        // shift.
        right -= bw;
    }
}

void CDlgBlockAnalysis::OnSize(UINT nType, int cx, int cy)
{
    CKivBaseDialog::OnSize(nType, cx, cy);
    Layout();
}

void CDlgBlockAnalysis::OnDestroy()
{
    CloseCharts();
    // Must be written before the columns are cleared, or the user's columns would be lost.
    WriteBlockColumnFile(m_columnFile, m_columns);
    m_columns.clear();
    // Needs m_pClasses to reach the records, so it comes before that pointer is set to null.
    ClearPublishedNames();
    FreeTables();
    // Nothing of the host's is touched once the window is gone.
    m_pClasses = nullptr;
    Request(CDC_BLOCK_ANALYSIS_CLOSED, 0);
    CKivBaseDialog::OnDestroy();
}

void CDlgBlockAnalysis::OnDialogDestroyed()
{
    Request(CDC_BLOCK_ANALYSIS_CLOSED, 0);
}

// --- messages -----------------------------------------------------------------------------

BOOL CDlgBlockAnalysis::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Passes other control notifications to the base class. Menu commands and accelerators have
    // lParam 0 and go on to the switch.
    if (HIWORD(wParam) != BN_CLICKED && lParam != 0)
        return CKivBaseDialog::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case IDC_BA_START: OnStart(); return TRUE;
    case IDC_BA_ADD:
    case linkmenu::kCmdAddColumn: OnAddColumn(); return TRUE;
    case linkmenu::kCmdEditColumn: OnEditColumn(); return TRUE;
    case linkmenu::kCmdDeleteColumn: OnDeleteColumn(); return TRUE;
    case IDC_BA_SAVE: OnSaveResult(); return TRUE;
    case IDC_BA_CLOSE: OnCancel(); return TRUE;
    default: break;
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}

BOOL CDlgBlockAnalysis::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader && pHeader->idFrom == IDC_BA_TABS && pHeader->code == TCN_SELCHANGE) {
        OnTabChanged();
        *pResult = 0;
        return TRUE;
    }
    if (pHeader && pHeader->idFrom == IDC_BA_LIST) {
        if (pHeader->code == LVN_COLUMNCLICK) {
            OnColumnClick(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
            *pResult = 0;
            return TRUE;
        }
        if (pHeader->code == NM_DBLCLK) {
            // The notice names the cell; without one, the cell under the pointer.
            const auto* pItem = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            int nRow = pItem->iItem, nColumn = pItem->iSubItem;
            if (nRow < 0) {
                LVHITTESTINFO hit = {};
                ::GetCursorPos(&hit.pt);
                // The cursor position is in screen coordinates, but the hit test expects the
                // list's client coordinates.
                m_list.ScreenToClient(&hit.pt);
                m_list.SubItemHitTest(&hit);
                nRow = hit.iItem;
                nColumn = hit.iSubItem;
            }
            OnListDblClk(nRow, nColumn);
            *pResult = 0;
            return TRUE;
        }
    }
    return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CDlgBlockAnalysis::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The message number is registered at run time, so it has to be compared here and cannot be a
    // case label.
    if (message != GetHostMessageId(HostMessage::CompileData))
        return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
    *pResult = 0;
    try {
        // Code 0 brings the class list, 1 says a class is calculated, 2 says its blocks are there,
        // and 3 unlocks the controls without touching the results.
        switch (static_cast<int>(wParam)) {
        case 0: SetClasses(reinterpret_cast<CPtrArray*>(lParam)); break;
        case 1: OnClassComputed(static_cast<int>(lParam)); break;
        case 2: OnClassBlocks(static_cast<int>(lParam)); break;
        case 3:
            if (!::IsWindowEnabled(GetDlgItemHandle(IDC_BA_START)))
                EnableControls(TRUE);
            break;
        // Remembered for the edit and delete commands, which carry no column number of their own.
        case linkmenu::kColumnClickedCode: m_nCurrentColumn = static_cast<int>(lParam); break;
        default: break;
        }
    } catch (...) {
        // Exceptions are logged and stop here, so none travels back through the window procedure
        // to the sender.
        AfxLogCurrentException("CDlgBlockAnalysis::OnRegisteredMessage");
    }
    return TRUE;
}
