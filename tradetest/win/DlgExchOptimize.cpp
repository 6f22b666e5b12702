/*
 * Lets the user check trading-system formulas, choose test stocks, a period and a ranking
 * criterion, and runs the checked ones as a batch through m_calc. That object calls back through
 * the view interface: ShowRow and SetProgress update the controls, and PostRunNext posts a message
 * so that the next formula starts from the message loop. Its notifications arrive as the
 * registered host message and are passed on to OnNotify. Each list row carries its formula pointer
 * as item data, from which CollectChecked builds the run list.
 */
#include "tradetest/win/DlgExchOptimize.h"

#include <commctrl.h>

#include "formula/Condition.h"
#include "formula/Expression.h"
#include "formula/SystemSeam.h"
#include "framework/win/MessageBox.h"
#include "manager/FormulaTreeCore.h"
#include "manager/win/DlgFormulaMan.h"
#include "screening/win/DlgSelectSetting.h"
#include "shell/base/HostLink.h"
#include "tradetest/ExchPageRules.h"
#include "tradetest/win/DlgStockList.h"
#include "tradetest/win/ExchSelectResource.h"

IMPLEMENT_DYNAMIC(CDlgExchOptimize, CKivBaseDialog)

namespace {

constexpr const char* kStartText = "开始";
constexpr const char* kStopText = "停止";
constexpr const char* kCaption = "评测系统提示";
constexpr const char* kPickerFormat = "yyyy年MM月dd日 dddd";
constexpr int kValueColumns = 5;

SYSTEMTIME DayOf(int y, int m, int d)
{
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    return st;
}

}  // namespace

CDlgExchOptimize::CDlgExchOptimize(CDlgFormulaMan* pManager)
    : CKivBaseDialog(IDD_EXCH_OPTIMIZE, pManager), m_pManager(pManager)
{
    // m_calc reports to this dialog through a plain pointer, which the destructor has to take
    // back.
    m_calc.m_view = this;
}

// Members are destroyed after this body, so m_calc is still alive here and loses its view before
// the rest of the dialog goes.
CDlgExchOptimize::~CDlgExchOptimize() { m_calc.m_view = nullptr; }

void CDlgExchOptimize::CollectFormulas(const CFormulaTreeCore* pTree, CPtrArray& out)
{
    // Emptied first, so a null tree gives an empty list instead of leaving old entries.
    out.RemoveAll();
    if (!pTree)
        return;
    // Nodes without an expression are skipped; out therefore holds no null pointers.
    for (const CFormulaTreeItem* pNode : pTree->GetNodes())
        if (CExpression* f = pNode ? pNode->GetExpression() : nullptr)
            out.Add(f);
}

BOOL CDlgExchOptimize::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    // m_calc needs the window and the message number before a batch starts; OnRegisteredMessage
    // compares against the same number.
    m_calc.m_notify.m_hwnd = m_hWnd;
    m_calc.m_notify.m_message = GetHostMessageId(HostMessage::CompileData);
    SetDlgItemText(IDOK, kStartText);
    ::ShowWindow(GetDlgItemHandle(IDC_EO_PROGRESS), SW_HIDE);
    ::SendDlgItemMessageA(m_hWnd, IDC_EO_PROGRESS, PBM_SETRANGE32, 0, 100);

    SetupList();
    if (m_pManager) {
        CPtrArray formulas;
        CollectFormulas(m_pManager->GetPageByType(4), formulas);
        m_calc.LoadFormulas(formulas);
    }
    FillList();

    CheckDlgButton(IDC_EO_ALL_DATA, BST_CHECKED);
    EnableDates();
    HWND hCriterion = GetDlgItemHandle(IDC_EO_CRITERION);
    // The order of the names matters: Start turns the chosen index into the criterion number.
    for (const char* name : kExchCriterionNames)
        ::SendMessageA(hCriterion, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    ::SendMessageA(hCriterion, CB_SETCURSEL, 0, 0);
    HWND hPeriod = GetDlgItemHandle(IDC_EO_PERIOD);
    // The combo gets the name of period index 6, and Start converts the shown text back with
    // PeriodNameToIndex, so the two functions must agree on the name.
    CString day;
    ::SendMessageA(hPeriod, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PeriodIndexToName(day, 6, nullptr).GetString()));
    ::SendMessageA(hPeriod, CB_SETCURSEL, 0, 0);

    SYSTEMTIME range[2] = {DayOf(1978, 1, 1), DayOf(2038, 1, 1)};
    for (int id : {IDC_EO_START, IDC_EO_END}) {
        HWND h = GetDlgItemHandle(id);
        ::SendMessageA(h, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
        ::SendMessageA(h, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(kPickerFormat));
    }
    // The end picker is left at the control's own default, the current date, and the start date is
    // derived from it.
    SetPickerDate(GetDlgItemHandle(IDC_EO_START), ExchYearBefore(PickerDate(GetDlgItemHandle(IDC_EO_END))));

    // This only marks the button. The strategy itself is applied when the button is clicked, or by
    // Start when there is neither a fixed stock nor a stock list.
    CheckDlgButton(IDC_EO_DEFAULT, BST_CHECKED);
    return TRUE;
}

void CDlgExchOptimize::SetupList()
{
    // Subclassing happens once; a repeated call only clears the rows and rebuilds the columns.
    if (!m_list.m_hWnd)
        m_list.SubclassDlgItem(IDC_EO_LIST, this);
    m_list.DeleteAllItems();
    // DeleteColumn fails once no column 0 is left, which ends the loop.
    while (m_list.DeleteColumn(0)) {
    }
    // CollectChecked and CheckAllRows work on the check state, so they depend on the check box
    // style set here.
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    static const char* const kColumns[] = {"交易名称", "参数", "利润率", "年回报", "胜率", "交易数", "成功率"};
    for (int i = 0; i < 7; ++i)
        m_list.InsertColumn(i, kColumns[i], LVCFMT_LEFT, 80);
}

void CDlgExchOptimize::FillList()
{
    m_list.DeleteAllItems();
    for (INT_PTR i = 0; i < m_calc.m_allFormulas.GetSize(); ++i)
        ShowRow(static_cast<CExpression*>(m_calc.m_allFormulas[i]), -1);
}

void CDlgExchOptimize::ShowRow(CExpression* pFormula, int row)
{
    if (!pFormula || !m_list.m_hWnd)
        return;
    // A negative row appends a line for the formula; a row of 0 or more only refreshes the values
    // of that line.
    if (row < 0) {
        CString name = pFormula->GetName();
        // The cut affects the display only: the row is tied to its formula by the item data, not
        // by the name.
        if (name.GetLength() > 259)
            name = name.Left(259);
        row = m_list.InsertItem(m_list.GetItemCount(), name);
        if (row < 0)
            return;
        m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(pFormula));
    }
    // A formula without a stored best leaves its value cells as they are. Value k goes to column k
    // + 1, so value 1 lands in column 2 (利润率) and value 5 in column 6 (成功率); column 1 is not
    // written here.
    if (const CExchResult* best = m_calc.GetStoredBest(pFormula))
        for (int k = 1; k <= kValueColumns; ++k)
            m_list.SetItemText(row, k + 1, ExchBestValueText(*best, k));
}

void CDlgExchOptimize::CollectChecked()
{
    // Rebuilt from nothing on each start, in the order of the rows. The pointers are borrowed from
    // the formulas behind the rows.
    m_calc.m_runFormulas.RemoveAll();
    const int n = m_list.GetItemCount();
    for (int row = 0; row < n; ++row)
        if (ListView_GetCheckState(m_list.m_hWnd, row))
            if (void* f = reinterpret_cast<void*>(m_list.GetItemData(row)))
                m_calc.m_runFormulas.Add(f);
}

void CDlgExchOptimize::CheckAllRows(BOOL bChecked)
{
    const int n = m_list.GetItemCount();
    for (int row = 0; row < n; ++row)
        ListView_SetCheckState(m_list.m_hWnd, row, bChecked);
}

void CDlgExchOptimize::EditTestStocks()
{
    CDlgStockList dialog(this);
    dialog.SetStocks(m_calc.m_fixedStock, m_calc.m_stocks);
    // The stocks are read back only after OK, so a cancelled dialog writes nothing into m_calc.
    if (dialog.DoModal() == IDOK)
        dialog.GetStocks(m_calc.m_stocks);
}

void CDlgExchOptimize::EnableDates()
{
    // The pickers are enabled exactly while the all-data box is not checked, which is why this
    // runs at opening and after each click on that box.
    const BOOL bOn = IsDlgButtonChecked(IDC_EO_ALL_DATA) != BST_CHECKED;
    ::EnableWindow(GetDlgItemHandle(IDC_EO_START), bOn);
    ::EnableWindow(GetDlgItemHandle(IDC_EO_END), bOn);
}

void CDlgExchOptimize::SetProgress(int percent)
{
    ::SendDlgItemMessageA(m_hWnd, IDC_EO_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void CDlgExchOptimize::PostRunNext(int index, int serial)
{
    // Posting returns to m_calc at once instead of nesting the next run in the callback. The
    // message can still arrive after the batch was stopped, and the serial names the batch it came
    // from.
    PostMessage(kRunNextFormulaMessage, static_cast<WPARAM>(index), static_cast<LPARAM>(serial));
}

void CDlgExchOptimize::Start()
{
    // The period combo holds day bars only.
    char periodName[32] = {0};
    ::GetDlgItemTextA(m_hWnd, IDC_EO_PERIOD, periodName, sizeof periodName);
    const int period = PeriodNameToIndex(periodName);
    const bool bStored = IsDlgButtonChecked(IDC_EO_ALL_DATA) == BST_CHECKED;
    // Checked before any control changes, so a refused period leaves the dialog looking idle and
    // nothing has to be undone.
    if (!m_calc.SetBatchPeriod(period, bStored, PickerDate(GetDlgItemHandle(IDC_EO_START)),
                               PickerDate(GetDlgItemHandle(IDC_EO_END)))) {
        AfxModuleMessageBox(m_hWnd, "测试时间长度不能为0!", kCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    // OnOK reads this caption back to choose between Stop and Start, so it is state as well as
    // text.
    SetDlgItemText(IDOK, kStopText);
    ::ShowWindow(GetDlgItemHandle(IDC_EO_HINT), SW_HIDE);
    ::ShowWindow(GetDlgItemHandle(IDC_EO_PROGRESS), SW_SHOW);
    const int sel = static_cast<int>(::SendDlgItemMessageA(m_hWnd, IDC_EO_CRITERION, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL gives -1 without a selection, which counts as the first entry. Criteria are
    // numbered from 1: index 0 becomes 1, index 2 becomes 3.
    m_calc.m_criterion = (sel < 0 ? 0 : sel) + 1;
    // Without any test stock every run would be empty: the default strategy
    // then gives the host's default test stock.
    if (!m_calc.m_fixedStock && m_calc.m_stocks.GetSize() == 0)
        m_calc.UseDefaultStrategy();
    // The check marks must be in m_runFormulas before StartBatch is called.
    CollectChecked();
    m_calc.StartBatch();
}

void CDlgExchOptimize::Stop()
{
    SetDlgItemText(IDOK, kStartText);
    ::ShowWindow(GetDlgItemHandle(IDC_EO_PROGRESS), SW_HIDE);
    m_calc.StopBatch();
}

void CDlgExchOptimize::OnOK()
{
    try {
        char text[32] = {0};
        ::GetDlgItemTextA(m_hWnd, IDOK, text, sizeof text);
        if (CString(text).CompareNoCase(kStopText) == 0)
            Stop();
        else
            Start();
    } catch (...) {
        ExchReportException(__LINE__, "CDlgExchOptimize::OnOK ");
    }
}

void CDlgExchOptimize::OnCancel()
{
    try {
        // Both calls report success with 0. StopCalc is tried only after StopBatch has succeeded,
        // and any other value keeps the dialog open.
        if (m_calc.StopBatch() != 0 || m_calc.StopCalc() != 0) {
            AfxModuleMessageBox(m_hWnd, "停止交易评测计算失败!", kCaption, MB_OK | MB_ICONWARNING);
            return;
        }
    } catch (...) {
    }
    CKivBaseDialog::OnCancel();
}

BOOL CDlgExchOptimize::OnCommand(WPARAM wParam, LPARAM lParam)
{
    try {
        if (HIWORD(wParam) == BN_CLICKED) {
            switch (LOWORD(wParam)) {
            case IDC_EO_DEFAULT:
                m_calc.UseDefaultStrategy();
                return TRUE;
            case IDC_EO_CUSTOM:
                EditTestStocks();
                return TRUE;
            case IDC_EO_CHECK_ALL:
                CheckAllRows(IsDlgButtonChecked(IDC_EO_CHECK_ALL) == BST_CHECKED);
                return TRUE;
            case IDC_EO_ALL_DATA:
                EnableDates();
                return TRUE;
            default:
                break;
            }
        }
    } catch (...) {
        return TRUE;
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}

BOOL CDlgExchOptimize::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == GetHostMessageId(HostMessage::CompileData)) {
        *pResult = 0;
        // Exceptions end inside the handler, since they must not travel through the window
        // procedure into the system.
        try {
            // m_calc handles the notification first; only then does the end of the batch show the
            // hint, which Start hides again.
            m_calc.OnNotify(wParam, lParam);
            if (wParam == CDC_OPT_BATCH_DONE) {
                SetDlgItemText(IDC_EO_HINT, "完成优选!");
                ::ShowWindow(GetDlgItemHandle(IDC_EO_HINT), SW_SHOW);
                ::ShowWindow(GetDlgItemHandle(IDC_EO_PROGRESS), SW_HIDE);
            }
        } catch (...) {
        }
        return TRUE;
    }
    return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
}

BOOL CDlgExchOptimize::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == kRunNextFormulaMessage) {
        *pResult = 0;
        try {
            m_calc.OnRunNextPosted(static_cast<int>(wParam), static_cast<int>(lParam));
        } catch (...) {
        }
        return TRUE;
    }
    return CKivBaseDialog::OnUserMessage(message, wParam, lParam, pResult);
}
