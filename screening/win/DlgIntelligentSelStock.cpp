/*
 * Runs a batch of preset selections through the host and then lets the user browse the results by
 * group. OnInitDialog prepares the controls while the window is hidden and starts the batch with a
 * message to itself; the host's done code, or a refused batch, leads to ShowResults. From there a
 * tab change refills the list, and the list's own selection notice drives OnItemChosen, which
 * sends the stocks to the host. Tab indices match the positions in m_groupNames, and the list
 * items own heap strings that DeleteListItems must free.
 */
#include "screening/win/DlgIntelligentSelStock.h"

#include <commctrl.h>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/SystemSeam.h"
#include "formula/Values.h"
#include "screening/AlarmData.h"
#include "screening/IndicatorSmartData.h"
#include "screening/win/SelectionAnalysisResource.h"
#include "shell/HostHandshake.h"
#include "shell/base/DataPath.h"
#include "shell/base/Profile.h"

IMPLEMENT_DYNAMIC(CDlgIntelligentSelStock, CKivBaseDialog)

const char* const kNotesButtonText = "注释...";
const char* const kStocksButtonText = "选出股票...";

namespace {

constexpr COLORREF kImageMask = RGB(0, 128, 128);
constexpr int kNameColumnWidth = 128;

LRESULT SendToHost(int32_t nCode, LPARAM lParam)
{
    HWND hHost = GetHostMainWindow();
    return hHost ? SendCompileData(hHost, nCode, lParam) : 0;
}

}  // namespace

CDlgIntelligentSelStock::CDlgIntelligentSelStock(CWnd* pParent, const OpenExpressRequest* pRequest)
    : CKivBaseDialog(IDD_INTELLIGENT_SEL_STOCK, pParent), m_pRequest(pRequest)
{
    m_request.Clear();
    const CString setting = GetDataPath(kDataSetting);
    m_groupFile = setting + kSmartGroupFile;
    m_selectFile = setting + kSmartSelectFile;
    // Both files are prepared here, before OnInitDialog reads the groups and OnItemChosen the
    // stocks.
    EnsureSettingFile(m_groupFile);
    EnsureSettingFile(m_selectFile);
}

CDlgIntelligentSelStock::~CDlgIntelligentSelStock() = default;

// MLF_SHOWONIDLE would make the modal loop show the window at its first idle moment, before there
// are results. If ShowResults already ran during OnInitDialog, m_bShown is set and the flags pass
// unchanged.
int CDlgIntelligentSelStock::RunModalLoop(DWORD dwFlags)
{
    // Hidden until the host reports the batch done.
    return CKivBaseDialog::RunModalLoop(m_bShown ? dwFlags : dwFlags & ~static_cast<DWORD>(MLF_SHOWONIDLE));
}

void CDlgIntelligentSelStock::Show(UINT nId, BOOL bShow)
{
    if (HWND h = GetDlgItemHandle(static_cast<int>(nId)))
        ::ShowWindow(h, bShow ? SW_SHOW : SW_HIDE);
}

BOOL CDlgIntelligentSelStock::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    ShowWindow(SW_HIDE);
    m_tabs.SubclassDlgItem(IDC_SS_TAB, this);
    m_list.SubclassDlgItem(IDC_SS_LIST, this);
    m_notes.SubclassDlgItem(IDC_SS_NOTES, this);
    m_area.SubclassDlgItem(IDC_SS_AREA, this);
    if (!m_images.GetSafeHandle())
        m_images.Create(IDB_SMART_IMAGES, 16, 0, kImageMask);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    // One-click activation is cleared before two-click activation is set, so the two styles are
    // not both on.
    DWORD dwStyle = m_list.GetExtendedStyle() & ~static_cast<DWORD>(LVS_EX_ONECLICKACTIVATE);
    m_list.SetExtendedStyle(dwStyle | LVS_EX_UNDERLINEHOT | LVS_EX_TWOCLICKACTIVATE | LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, "名称", LVCFMT_CENTER, kNameColumnWidth);
    ReadIniSectionNames(m_groupFile, m_groupNames);
    // Tabs are inserted in the order of m_groupNames, because OnTabChanged uses the tab index to
    // look up the group name.
    for (INT_PTR i = 0; i < m_groupNames.GetSize(); ++i)
        m_tabs.InsertItem(static_cast<int>(i), m_groupNames.GetAt(i));
    if (m_area.GetSafeHwnd() && m_notes.GetSafeHwnd()) {
        RECT rc;
        m_area.GetWindowRect(&rc);
        ScreenToClient(&rc);
        // The notes box is laid exactly over the stock area and hidden; OnNotes later swaps which
        // of the two is visible.
        m_notes.MoveWindow(&rc);
        m_notes.ShowWindow(SW_HIDE);
    }
    m_tabs.SetCurSel(0);
    // The host gets the stock area before the batch starts, so it is known by the time the first
    // item's stocks are sent.
    SendToHost(CDC_SMART_SELECT_OPEN, reinterpret_cast<LPARAM>(&m_area));
    // Starts the batch with the same code the host uses to repeat it, so both go through
    // OnRegisteredMessage.
    SendCompileData(m_hWnd, kSmartRunBatch, 0);
    // FALSE keeps the dialog manager from giving the focus to a default control.
    return FALSE;
}

void CDlgIntelligentSelStock::RunBatch()
{
    AppendBatchGroup(m_union, m_groupNames, m_groupFile);
    // The request is given the address of m_union, so the member must stay in place while the host
    // works on it.
    FillBatchRequest(m_request, &m_union, TodayAsDateNumber());
    // A host that takes no batch would otherwise leave the modal dialog
    // hidden with its owner disabled.
    if (SendToHost(CDC_BATCH_SELECT, reinterpret_cast<LPARAM>(&m_request)) == 0 && m_hWnd)
        ShowResults();
}

void CDlgIntelligentSelStock::ShowResults()
{
    m_tabs.SetCurSel(0);
    // Setting the tab from code sends no TCN_SELCHANGE, so the list has to be filled explicitly.
    OnTabChanged();
    m_bShown = true;
    ShowWindow(SW_SHOW);
}

void CDlgIntelligentSelStock::DeleteListItems()
{
    if (!m_list.GetSafeHwnd())
        return;
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        // Each item's data is a CString allocated in OnTabChanged and owned by the list. It is set
        // to null after the delete, so a notice arriving while the items go finds null, which
        // OnItemChosen turns away. A second call finds an empty list and does nothing.
        delete reinterpret_cast<CString*>(m_list.GetItemData(i));
        m_list.SetItemData(i, 0);
    }
    m_list.DeleteAllItems();
}

void CDlgIntelligentSelStock::OnTabChanged()
{
    const int nTab = m_tabs.GetSafeHwnd() ? m_tabs.GetCurSel() : -1;
    if (nTab < 0 || nTab >= m_groupNames.GetSize())
        return;
    CStringArray items;
    ReadIniSectionKeys(m_groupNames.GetAt(nTab), items, m_groupFile);
    // The old strings must be freed before the new group's items come in.
    DeleteListItems();
    for (INT_PTR i = 0; i < items.GetSize(); ++i) {
        const CString& name = items.GetAt(i);
        if (name.IsEmpty())
            continue;
        auto* pName = new CString(name);
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        // Empty names are skipped but still count in i. For "A", "", "B" the last asks for
        // position 2 while the list holds one item; the list view then appends it, at position 1.
        item.iItem = static_cast<int>(i);
        item.pszText = const_cast<char*>(name.GetString());
        item.iImage = 0;
        item.lParam = reinterpret_cast<LPARAM>(pName);
        // After a failed insert the list does not own the string, so it is freed here.
        if (m_list.InsertItem(&item) < 0)
            delete pName;
    }
    // Selecting the first item raises LVN_ITEMCHANGED, which leads to OnItemChosen, so its stocks
    // appear without a click.
    if (m_list.GetItemCount() > 0)
        m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CDlgIntelligentSelStock::OnItemChosen(int nItem)
{
    const auto* pName = reinterpret_cast<const CString*>(m_list.GetItemData(nItem));
    if (!pName)
        return;
    CObject* pObject = nullptr;
    const CExprNameMap* pMap = GetHostExprMap();
    if (pMap && pMap->LookupFormula(*pName, 2, pObject) && pObject)
        if (const auto* pFormula = static_cast<const CExpression*>(static_cast<CValue*>(pObject)->GetExpression()))
            m_notes.SetWindowText(pFormula->GetNotes());
    const std::vector<const CStockInfo*> stocks =
        CollectItemStocks(m_selectFile, *pName, [](const StockCode& key) -> const CStockInfo* {
            // The message carries a writable address, so the host is given a copy and the caller's
            // key stays unchanged.
            StockCode copy = key;
            return reinterpret_cast<const CStockInfo*>(SendToHost(CDC_FIND_STOCK, reinterpret_cast<LPARAM>(&copy)));
        });
    CPtrArray found;
    for (const CStockInfo* p : stocks)
        found.Add(const_cast<CStockInfo*>(p));
    // The array is local to this method, so its address is valid just for the duration of the
    // call.
    SendToHost(CDC_SMART_RESULT, reinterpret_cast<LPARAM>(&found));
    CString text;
    text.Format(kSmartCountFormat, static_cast<int>(found.GetSize()));
    SetDlgItemText(IDC_SS_COUNT, text);
}

void CDlgIntelligentSelStock::OnNotes()
{
    CString text;
    GetDlgItemText(IDC_SS_NOTES_BUTTON, text);
    text.Trim();
    // The caption tells the state, since it names the view a click switches to. The trim lets a
    // caption padded with blanks match; a caption that matches neither text changes nothing.
    if (text == kNotesButtonText) {
        Show(IDC_SS_NOTES, TRUE);
        Show(IDC_SS_AREA, FALSE);
        SetDlgItemText(IDC_SS_NOTES_BUTTON, kStocksButtonText);
    } else if (text == kStocksButtonText) {
        Show(IDC_SS_AREA, TRUE);
        Show(IDC_SS_NOTES, FALSE);
        SetDlgItemText(IDC_SS_NOTES_BUTTON, kNotesButtonText);
    }
}

void CDlgIntelligentSelStock::OnOK()
{
    ReleaseData();
    CKivBaseDialog::OnOK();
}

void CDlgIntelligentSelStock::ReleaseData() { DeleteListItems(); }

void CDlgIntelligentSelStock::OnDestroy()
{
    // Covers closing by a way other than OnOK. The list window still exists at this point, which
    // DeleteListItems needs to reach the strings; after OnOK the list is already empty.
    DeleteListItems();
    CKivBaseDialog::OnDestroy();
}

void CDlgIntelligentSelStock::OnDialogDestroyed() { SendToHost(CDC_SHOW_STOCK, 0); }

BOOL CDlgIntelligentSelStock::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_SS_TO_BLOCK:
        SendToHost(CDC_SMART_TO_BLOCK, reinterpret_cast<LPARAM>(this));
        return TRUE;
    case IDC_SS_NOTES_BUTTON:
        OnNotes();
        return TRUE;
    default:
        return CKivBaseDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlgIntelligentSelStock::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    if (pHeader && pHeader->idFrom == IDC_SS_TAB && pHeader->code == TCN_SELCHANGE) {
        OnTabChanged();
        *pResult = 0;
        return TRUE;
    }
    if (pHeader && pHeader->idFrom == IDC_SS_LIST && pHeader->code == LVN_ITEMCHANGED) {
        const auto* pChange = reinterpret_cast<const NMLISTVIEW*>(lParam);
        const UINT nBoth = LVIS_SELECTED | LVIS_FOCUSED;
        // Reacts once, when an item becomes both selected (2) and focused (1). A change from 1 to
        // 3 passes, while 0 to 1 and 3 to 3 do not, so a click that arrives as several notices
        // looks up the stocks once. The index check rejects -1, which stands for a change to the
        // whole list.
        if ((pChange->uChanged & LVIF_STATE) && (pChange->uNewState & nBoth) == nBoth &&
            (pChange->uOldState & nBoth) != nBoth && pChange->iItem >= 0 && pChange->iItem < m_list.GetItemCount())
            OnItemChosen(pChange->iItem);
        *pResult = 0;
        return TRUE;
    }
    return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CDlgIntelligentSelStock::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == GetHostMessageId(HostMessage::CompileData)) {
        *pResult = 0;
        if (static_cast<int>(wParam) == kSmartBatchDone) {
            ShowResults();
        } else if (static_cast<int>(wParam) == kSmartRunBatch) {
            // A repeated batch hides the window again until ShowResults brings it back with the
            // first group.
            ShowWindow(SW_HIDE);
            RunBatch();
        }
        return TRUE;
    }
    return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
}
