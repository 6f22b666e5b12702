/*
 * Adds the host's current stock to one of the manager's alarm conditions. OnInitDialog lists the
 * conditions and asks the host for the stock, which arrives through OnRegisteredMessage and is
 * kept in m_hostStocks. Clicking a row sends that condition to the manager, and a later add
 * applies to the condition chosen there, so the choice has to be sent before the stock. The
 * manager's reply decides whether the dialog closes and which message appears.
 */
#include "screening/win/DlgAddStockToAlarm.h"

#include <commctrl.h>

#include "formula/SystemSeam.h"
#include "framework/win/MessageBox.h"
#include "screening/AlarmDialogRules.h"
#include "screening/win/AlarmResource.h"
#include "screening/win/DlgAlarmMan.h"

IMPLEMENT_DYNAMIC(CDlgAddStockToAlarm, CKivBaseDialog)

CDlgAddStockToAlarm::CDlgAddStockToAlarm(CDlgAlarmMan* pManager, HWND hParent)
    : CKivBaseDialog(IDD_ALARM_ADD_STOCK, nullptr), m_pManager(pManager)
{
    SetParentHandle(hParent);
}

LRESULT CDlgAddStockToAlarm::SendToManager(int32_t nCode, LPARAM lParam) const
{
    return m_pManager ? SendCompileData(m_pManager->GetSafeHwnd(), nCode, lParam) : 0;
}

void CDlgAddStockToAlarm::Inform(LPCSTR lpszText, bool bPlain)
{
    if (bPlain)
        AfxMessageBox(lpszText, MB_OK | MB_ICONINFORMATION);
    else
        AfxModuleMessageBox(GetSafeHwnd(), lpszText, "提示...", MB_OK | MB_ICONINFORMATION);
}

BOOL CDlgAddStockToAlarm::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_AD_LIST, this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FLATSB | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    m_images.Create(IDB_ALARM_IMAGES, 16, 3, RGB(255, 255, 255));
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    static const char* const kColumns[] = {"预警条件", "预警类型", "预警股票", "预警状态"};
    static const int kWidths[] = {70, 70, 70, 80};
    for (int i = 0; i < 4; ++i)
        m_list.InsertColumn(i, kColumns[i], LVCFMT_CENTER, kWidths[i]);
    FillConditionList();
    // The host is given this dialog's address and delivers the stock by a message back to it.
    // OnRegisteredMessage must have stored the list before this call returns, which is why the
    // first stock is tested right after the count.
    if (SendCompileDataToHost(CDC_GET_CURRENT_STOCK, reinterpret_cast<LPARAM>(this)) < 1 || !FirstHostStock()) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    SetWindowText(AddStockCaption(*FirstHostStock()));
    EnableButtons(FALSE);
    return TRUE;
}

// Keeps list rows and m_rowMap in step: an entry is added only after its row was inserted. If
// conditions 0 and 2 are listed, m_rowMap is {0, 2} and row 1 stands for condition 2, so a row
// number must go through m_rowMap before it is sent to the manager.
void CDlgAddStockToAlarm::FillConditionList()
{
    m_list.DeleteAllItems();
    m_rowMap.clear();
    if (!m_pManager)
        return;
    for (const AddStockRow& row : ListAddStockConditions(m_pManager->Core().m_conditions)) {
        const int nRow = m_list.InsertItem(m_list.GetItemCount(), row.cells[0], row.nImage);
        if (nRow < 0)
            continue;
        m_rowMap.push_back(row.nCondition);
        m_list.SetItemData(nRow, static_cast<DWORD_PTR>(nRow));
        for (int c = 1; c < 4; ++c)
            m_list.SetItemText(nRow, c, row.cells[c]);
    }
}

// TRUE is only a request: with no row selected both buttons go off whatever the argument is.
void CDlgAddStockToAlarm::EnableButtons(BOOL bEnable)
{
    HWND hAdd = GetDlgItemHandle(IDOK);
    HWND hAddAndStart = GetDlgItemHandle(IDC_AD_ADD_AND_START);
    if (m_list.GetNextItem(-1, LVNI_SELECTED) < 0) {
        ::EnableWindow(hAdd, FALSE);
        ::EnableWindow(hAddAndStart, FALSE);
        return;
    }
    ::EnableWindow(hAdd, bEnable);
    // While the alarm runs, the add-and-start button is left as it was. The call in OnInitDialog
    // has already turned it off, so a row click does not offer to start a second time.
    if (!IsAlarmRunning())
        ::EnableWindow(hAddAndStart, bEnable);
}

const CStockInfo* CDlgAddStockToAlarm::FirstHostStock() const
{
    return m_hostStocks.GetSize() > 0 ? static_cast<const CStockInfo*>(m_hostStocks.GetAt(0)) : nullptr;
}

// Fetches the host's own record by key instead of handing on the pointer held in m_hostStocks.
// Null means there is no first stock or the host found none.
CStockInfo* CDlgAddStockToAlarm::LookUpFirstStock() const
{
    const CStockInfo* pFirst = FirstHostStock();
    if (!pFirst)
        return nullptr;
    StockCode key = pFirst->key;
    return reinterpret_cast<CStockInfo*>(SendCompileDataToHost(CDC_FIND_STOCK, reinterpret_cast<LPARAM>(&key)));
}

LRESULT CDlgAddStockToAlarm::AddToChosenAlarm()
{
    CStockInfo* pStock = LookUpFirstStock();
    if (!pStock)
        return 2;
    return SendToManager(1, reinterpret_cast<LPARAM>(pStock));
}

void CDlgAddStockToAlarm::OnAdd(bool bCheckBox)
{
    // Only the OK path passes true here. A double click in the list adds the stock without looking
    // at the check box.
    if (bCheckBox && IsDlgButtonChecked(IDC_AD_START_TOO) == BST_CHECKED) {
        OnAddAndStart();
        return;
    }
    const LRESULT r = AddToChosenAlarm();
    if (r == 1) {
        // Code 1 can come only from the manager, which is asked only after a first stock was
        // found, so the pointer is not null here. The dialog stays open so that another condition
        // can be chosen.
        Inform(AlreadyHoldsStockMessage(*FirstHostStock(), false), false);
        return;
    }
    EndDialog(IDOK);
    if (r == 0)
        Inform("已成功加入!", false);
    else
        Inform("加入不成功！", true);
}

void CDlgAddStockToAlarm::OnAddAndStart()
{
    const LRESULT r = AddToChosenAlarm();
    if (r == 1) {
        Inform(AlreadyHoldsStockMessage(*FirstHostStock(), true), false);
        return;
    }
    EndDialog(IDOK);
    if (r == 0) {
        // The run is started only after the stock was added. Any other result leaves the run state
        // alone, as the message below tells the user.
        SendToManager(6, 0);
        Inform("成功加入，并且启动了预警系统!", false);
    } else {
        Inform("加入不成功（没有改变预警状态）！", true);
    }
}

void CDlgAddStockToAlarm::OnNew()
{
    // The dialog ends before the manager opens its condition editor, so the two modal dialogs do
    // not stand on top of each other.
    EndDialog(IDOK);
    if (m_hostStocks.GetSize() == 0)
        return;
    // The manager keeps the stock: it gets the host's own record of it. A
    // stock the host does not know is not preset.
    if (CStockInfo* pStock = LookUpFirstStock())
        SendToManager(2, reinterpret_cast<LPARAM>(pStock));
    else if (m_pManager)
        m_pManager->NewCondition(nullptr);
}

void CDlgAddStockToAlarm::OnOK()
{
    // An exception must not travel out through the window procedure. One thrown before EndDialog
    // leaves the dialog open.
    try {
        OnAdd(true);
    } catch (...) {
    }
}

BOOL CDlgAddStockToAlarm::OnCommand(WPARAM wParam, LPARAM lParam)
{
    try {
        switch (LOWORD(wParam)) {
        case IDC_AD_ADD_AND_START:
            OnAddAndStart();
            return TRUE;
        case IDC_AD_NEW:
            OnNew();
            return TRUE;
        case IDC_AD_VIEW:
            return TRUE;
        default:
            break;
        }
    } catch (...) {
        return TRUE;
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}

BOOL CDlgAddStockToAlarm::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!pHdr || pHdr->idFrom != IDC_AD_LIST)
        return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
    try {
        // Only the click codes are read as NMITEMACTIVATE. Other notices may carry a smaller
        // structure, so their row is -1 instead of a read past its end.
        const int nRow = (pHdr->code == NM_CLICK || pHdr->code == NM_DBLCLK)
                             ? reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem
                             : -1;
        // The row is checked against the list and the map, because it is used as an index into
        // m_rowMap below. A click beside the rows gives -1 and fails here.
        const bool bListed = nRow >= 0 && nRow < m_list.GetItemCount() && nRow < static_cast<int>(m_rowMap.size());
        switch (pHdr->code) {
        case NM_CLICK:
            if (!bListed) {
                EnableButtons(FALSE);
                break;
            }
            EnableButtons(TRUE);
            SendToManager(3, m_rowMap[static_cast<size_t>(nRow)]);
            break;
        case NM_DBLCLK:
            if (!bListed) {
                EnableButtons(FALSE);
                break;
            }
            // The choice is sent again before the add, so a double click does not depend on an
            // earlier click having reached the manager.
            SendToManager(3, m_rowMap[static_cast<size_t>(nRow)]);
            OnAdd(false);
            break;
        case NM_SETFOCUS:
            // Focus alone selects nothing, and EnableButtons still turns both buttons off when no
            // row is selected.
            EnableButtons(TRUE);
            break;
        default:
            return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
        }
    } catch (...) {
    }
    *pResult = 0;
    return TRUE;
}

BOOL CDlgAddStockToAlarm::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == GetHostMessageId(HostMessage::CompileData)) {
        *pResult = 0;
        if (wParam == 0) {
            const auto* pStocks = reinterpret_cast<const CPtrArray*>(lParam);
            if (!pStocks) {
                *pResult = -1;
            } else {
                // A new answer replaces the former one. Append copies the pointers and not the
                // stocks, so the stock objects must stay alive for as long as the dialog uses
                // them.
                m_hostStocks.RemoveAll();
                m_hostStocks.Append(*pStocks);
            }
        }
        return TRUE;
    }
    return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
}
