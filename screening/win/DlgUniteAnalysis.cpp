/*
 * Shows linked stocks in a report list with a changeable set of columns, and passes the shares of
 * a double-clicked row to the host window. m_table holds the rows, columns and sorting, and the
 * list is a view rebuilt from it; each list item carries its row index, which leads sorting and
 * double clicks back to the table. A host message records the clicked column, and a menu command
 * then changes the columns and may trigger a rebuild. Columns are loaded at the start and saved on
 * closing.
 */
#include "screening/win/DlgUniteAnalysis.h"

#include <commctrl.h>

#include "formula/SystemSeam.h"
#include "framework/core/Maps.h"
#include "framework/win/MessageBox.h"
#include "screening/win/SelectionAnalysisResource.h"
#include "shell/HostHandshake.h"
#include "shell/base/DataPath.h"
#include "shell/base/HostLink.h"
#include "shell/ctlcore/LinkMenuPlan.h"

IMPLEMENT_DYNAMIC(CDlgUniteAnalysis, CKivBaseDialog)

namespace {

constexpr int kColumnWidth = 70;
constexpr int kTextLimit = 255;
constexpr UINT kFirstColumnCommand = 11223;
constexpr UINT kLastColumnCommand = 11323;

// The caption of a field of the dictionary group "联动分析" (empty when the
// host has none).
CString LinkageCaption(int nId)
{
    // Two lookups: the group name leads to a second map, and the field id leads to the record in
    // it. A miss or a null at either level gives an empty caption.
    const auto* pGroups = static_cast<const CMapStringToPtr*>(GetHostFieldNames());
    void* pFields = nullptr;
    void* pName = nullptr;
    if (!pGroups || !pGroups->Lookup(linkmenu::kLinkageGroup, pFields) || !pFields ||
        !static_cast<const CMapWordToPtr*>(pFields)->Lookup(static_cast<WORD>(nId), pName) || !pName)
        return CString();
    // The host's record begins with the caption.
    const CString& caption = *static_cast<const CString*>(pName);
    return CString(caption.GetString(), caption.GetLength());
}

// A text of 300 characters is cut to its first 255; one of 255 passes unchanged.
CString Limited(const CString& text) { return text.GetLength() > kTextLimit ? text.Left(kTextLimit) : text; }

}  // namespace

CDlgUniteAnalysis::CDlgUniteAnalysis(CWnd* pParent) : CKivBaseDialog(IDD_UNITE_ANALYSIS, pParent)
{
    // Create runs OnInitDialog before it returns, so the file paths and the owner slot are set
    // first. A failed Create clears the slot, and MakeLinkageDialog then deletes the object
    // itself.
    const CString setting = GetDataPath(kDataSetting);
    m_stockPath = setting + kLinkageStockFile;
    m_columnPath = setting + kLinkageColumnFile;
    m_pSelf = this;
    m_ppOwnerSlot = &m_pSelf;
    if (!Create(IDD_UNITE_ANALYSIS, pParent))
        m_pSelf = nullptr;
}

CDlgUniteAnalysis::~CDlgUniteAnalysis() = default;

CKivBaseDialog* MakeLinkageDialog(CWnd* pParent)
{
    auto* p = new CDlgUniteAnalysis(pParent);
    if (!p->GetSafeHwnd()) {
        delete p;
        return nullptr;
    }
    return p;
}

BOOL CDlgUniteAnalysis::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_UA_LIST, this);
    m_list.InitList();
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
    m_list.SubclassHeader(this);
    const StockLookup lookup = [](const StockCode& key) -> const CStockInfo* {
        HWND hHost = GetHostMainWindow();
        // The message takes a non-const address, so the host gets a local copy instead of the
        // caller's key.
        StockCode copy = key;
        return hHost ? reinterpret_cast<const CStockInfo*>(
                           SendCompileData(hHost, CDC_FIND_STOCK, reinterpret_cast<LPARAM>(&copy)))
                     : nullptr;
    };
    // Only kMissing brings up a message; whatever the result, the columns are loaded and the
    // dialog opens.
    if (m_table.LoadStocks(m_stockPath, lookup) == LinkFileResult::kMissing)
        AfxModuleMessageBox(m_hWnd, CString("文件") + m_stockPath + "不存在!", "提示", MB_OK | MB_ICONINFORMATION);
    m_table.LoadColumns(m_columnPath);
    RebuildList();
    RECT rc;
    GetClientRect(&rc);
    m_list.MoveWindow(&rc);
    return TRUE;
}

void CDlgUniteAnalysis::RebuildList()
{
    if (!m_list.GetSafeHwnd())
        return;
    m_list.SetRedraw(FALSE);
    m_list.DeleteAllItems();
    // Deleting column 0 moves the others down, so this repeats until the call fails.
    while (m_list.DeleteColumn(0)) {
    }
    const auto& columns = m_table.Columns();
    for (size_t c = 0; c < columns.size(); ++c)
        m_list.InsertColumn(static_cast<int>(c), Limited(columns[c].caption), LVCFMT_CENTER, kColumnWidth);
    if (!columns.empty()) {
        const auto& rows = m_table.Rows();
        for (size_t r = 0; r < rows.size(); ++r) {
            LVITEMA item = {};
            item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
            item.iItem = static_cast<int>(r);
            item.iImage = I_IMAGENONE;
            // pszText points into this string, so it must be a named local that outlives
            // InsertItem.
            const CString first = Limited(rows[r].cells.empty() ? CString() : rows[r].cells[0]);
            item.pszText = const_cast<char*>(first.GetString());
            // The table's row index, not the list position, since sorting moves items.
            // CompareItems receives it as lParam1 and lParam2, and OnDoubleClick reads it through
            // GetItemData.
            item.lParam = rows[r].index;
            const int n = m_list.InsertItem(&item);
            for (size_t c = 1; n >= 0 && c < rows[r].cells.size(); ++c)
                m_list.SetItemText(n, static_cast<int>(c), Limited(rows[r].cells[c]));
        }
    }
    m_list.SetRedraw(TRUE);
    m_list.Invalidate();
}

void CDlgUniteAnalysis::OnColumnCommand(int nId)
{
    const CString caption = nId == kLinkDeleteColumn ? CString() : LinkageCaption(nId);
    if (m_table.Command(nId, caption))
        RebuildList();
}

int CALLBACK CDlgUniteAnalysis::CompareItems(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort)
{
    const auto* self = reinterpret_cast<const CDlgUniteAnalysis*>(lParamSort);
    return self ? self->m_table.CompareRows(static_cast<int>(lParam1), static_cast<int>(lParam2)) : 0;
}

void CDlgUniteAnalysis::OnDoubleClick(int nItem, int nSubItem)
{
    if (nItem < 0 || nSubItem < 0 || static_cast<size_t>(nSubItem) >= m_table.Columns().size())
        return;
    const StockTriple* pTriple = m_table.TripleOfRow(static_cast<int>(m_list.GetItemData(nItem)));
    if (!pTriple)
        return;
    const std::vector<const CStockInfo*> shares = LinkHandOverOrder(*pTriple);
    HWND hHost = GetHostMainWindow();
    const UINT nDrag = GetHostMessageId(HostMessage::CompileDragData);
    if (shares.empty() || !hHost || !nDrag)
        return;
    DragData data;
    // The first share goes out as drag data and the others follow as show requests: three shares
    // make one drag message and two CDC_SHOW_STOCK calls.
    data.SetPair(&shares[0]->key);
    SeamSendMessage(hHost, nDrag, nDrag, reinterpret_cast<LPARAM>(&data));
    for (size_t i = 1; i < shares.size(); ++i)
        SendCompileData(hHost, CDC_SHOW_STOCK, reinterpret_cast<LPARAM>(shares[i]));
}

void CDlgUniteAnalysis::OnCancel()
{
    // The columns are saved before DestroyWindow, because the object goes with its window and no
    // member may be used afterwards.
    m_table.SaveColumns(m_columnPath);
    DestroyWindow();
}

BOOL CDlgUniteAnalysis::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT nId = LOWORD(wParam);
    // Menu commands arrive with lParam 0, while control notifications carry the control's window
    // handle. The range includes both ends, so it covers 101 ids.
    if (lParam == 0 && nId >= kFirstColumnCommand && nId <= kLastColumnCommand) {
        OnColumnCommand(static_cast<int>(nId));
        return TRUE;
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}

BOOL CDlgUniteAnalysis::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader && pHeader->idFrom == IDC_UA_LIST && pHeader->hwndFrom == m_list.GetSafeHwnd()) {
        if (pHeader->code == LVN_COLUMNCLICK) {
            // The table takes the clicked column first, because SortItems calls CompareItems
            // before it returns.
            m_table.ClickSort(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
            m_list.SortItems(&CDlgUniteAnalysis::CompareItems, reinterpret_cast<DWORD_PTR>(this));
            *pResult = 0;
            return TRUE;
        }
        if (pHeader->code == NM_DBLCLK) {
            const auto* pActivate = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
            OnDoubleClick(pActivate->iItem, pActivate->iSubItem);
            *pResult = 0;
            return TRUE;
        }
    }
    return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CDlgUniteAnalysis::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The id is known only at run time, so it is compared here. Other codes of this message are
    // answered with 0 and otherwise ignored.
    if (message == GetHostMessageId(HostMessage::CompileData)) {
        if (static_cast<int>(wParam) == linkmenu::kColumnClickedCode)
            m_table.SetClickedColumn(static_cast<int>(lParam));
        *pResult = 0;
        return TRUE;
    }
    return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
}

void CDlgUniteAnalysis::OnSize(UINT nType, int cx, int cy)
{
    CKivBaseDialog::OnSize(nType, cx, cy);
    // WM_SIZE can come before the list is subclassed, and a minimized window has no client area to
    // fill.
    if (m_list.GetSafeHwnd() && nType != SIZE_MINIMIZED)
        m_list.MoveWindow(0, 0, cx, cy);
}
