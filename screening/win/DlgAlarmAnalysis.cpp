/*
 * Shows the manager's hits as a filtered list and writes the listed ones to a text file. The two
 * combos and the two date pickers set the filter members, and each accepted change runs
 * FillHitList, which rebuilds the rows together with m_rowMap, the hit index behind each row. The
 * export walks m_rowMap, so the file holds the rows the list shows, in the same order. The hits
 * belong to the opener and must outlive the dialog.
 */
#include "screening/win/DlgAlarmAnalysis.h"

#include <commctrl.h>

#include <ctime>

#include "framework/core/File.h"
#include "framework/win/MessageBox.h"
#include "screening/win/AlarmResource.h"
#include "shell/win/KivFileDialogBase.h"

IMPLEMENT_DYNAMIC(CDlgAlarmAnalysis, CKivBaseDialog)

namespace {

const char* const kColumns[] = {"股票代码", "预警名称", "预警时间(月-日 时:分)", "五日平均",
                                "十日平均", "二十日平均", "预警描述"};
const int kWidths[] = {70, 70, 140, 70, 70, 70, 280};

// Selects the wanted text, else the first given entry, else index 0. CB_SETCURSEL raises no
// CBN_SELCHANGE, so filling a combo does not run the filter.
void FillCombo(HWND hCombo, const std::vector<CString>& entries, const CString& choice)
{
    ::SendMessageA(hCombo, CB_RESETCONTENT, 0, 0);
    for (const CString& s : entries)
        ::SendMessageA(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.GetString()));
    // The list is sorted: the "all" entry is found by its text.
    LRESULT n = ::SendMessageA(hCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>(choice.GetString()));
    if (n < 0 && !entries.empty())
        n = ::SendMessageA(hCombo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(entries.front().GetString()));
    ::SendMessageA(hCombo, CB_SETCURSEL, n >= 0 ? n : 0, 0);
}

// An empty result can mean no selection or an entry without text. OnCommand tells the two apart by
// asking for the selected index.
CString ComboText(HWND hCombo)
{
    const LRESULT n = ::SendMessageA(hCombo, CB_GETCURSEL, 0, 0);
    if (n < 0)
        return CString();
    const LRESULT len = ::SendMessageA(hCombo, CB_GETLBTEXTLEN, n, 0);
    if (len <= 0)
        return CString();
    CString text;
    char* p = text.GetBuffer(static_cast<int>(len) + 1);
    ::SendMessageA(hCombo, CB_GETLBTEXT, n, reinterpret_cast<LPARAM>(p));
    text.ReleaseBuffer();
    return text;
}

int32_t TodayEnd()
{
    SYSTEMTIME st;
    ::GetLocalTime(&st);
    return AlarmRangeEnd(st.wMonth, st.wDay);
}

}  // namespace

CDlgAlarmAnalysis::CDlgAlarmAnalysis(const CPtrArray* pHits, HWND hParent, LPCSTR lpszConditionText)
    : CKivBaseDialog(IDD_ALARM_ANALYSIS, nullptr), m_strConditionFilter(lpszConditionText ? lpszConditionText
                                                                                         : kAllConditionsText),
      m_strStockFilter(kAllStocksText), m_nBegin(-1), m_nEnd(-1), m_pHits(pHits)
{
    SetParentHandle(hParent);
    // The date picker and list view classes must be registered before the template is turned into
    // a window, or the dialog's creation fails.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_DATE_CLASSES | ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
}

BOOL CDlgAlarmAnalysis::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    SYSTEMTIME range[2] = {};
    range[0].wYear = 1978;
    range[0].wMonth = 1;
    range[0].wDay = 1;
    range[1].wYear = 2038;
    range[1].wMonth = 1;
    range[1].wDay = 1;
    for (int nID : {IDC_AA_BEGIN, IDC_AA_END}) {
        HWND h = GetDlgItemHandle(nID);
        ::SendMessageA(h, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
        ::SendMessageA(h, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("yyyy年MM月dd日 dddd"));
    }
    m_list.SubclassDlgItem(IDC_AA_HITS, this);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    for (int i = 0; i < 7; ++i)
        m_list.InsertColumn(i, kColumns[i], LVCFMT_CENTER, kWidths[i]);
    // The opener's condition text filters the first list as well, when a
    // hit has it; else every hit is listed, as the choice then shows.
    bool bKnown = false;
    // The comparison ignores case, as does CB_FINDSTRINGEXACT, so a text accepted here is also
    // found when the combo is filled.
    for (const CString& name : CollectAlarmFilterChoices(m_pHits).conditions)
        bKnown = bKnown || name.CompareNoCase(m_strConditionFilter) == 0;
    if (!bKnown)
        m_strConditionFilter = kAllConditionsText;
    FillHitList(m_strConditionFilter, kAllStocksText, -1, -1);
    FillFilterChoices();
    // The pickers' own dates now replace the -1 pair from the constructor. The list was filled
    // with -1 above, so these dates first take effect when a picker's calendar is closed.
    ReadDateRange(m_nBegin, m_nEnd);
    return TRUE;
}

void CDlgAlarmAnalysis::FillHitList(const CString& conditionFilter, const CString& stockFilter, int32_t nBegin,
                                    int32_t nEnd)
{
    // With no hits or no list window nothing is touched, not even the rows already shown.
    if (!m_pHits || !m_list.GetSafeHwnd())
        return;
    m_list.DeleteAllItems();
    m_rowMap.clear();
    for (const AlarmAnalysisRow& row : FilterAlarmHits(m_pHits, conditionFilter, stockFilter, nBegin, nEnd)) {
        const int nRow = m_list.InsertItem(m_list.GetItemCount(), row.cells[0]);
        if (nRow < 0)
            continue;
        // The index is stored only for a row that was really inserted. If hits 0 and 3 pass the
        // filter, m_rowMap is {0, 3} and row 1 stands for hit 3.
        m_rowMap.push_back(row.nHit);
        m_list.SetItemData(nRow, static_cast<DWORD_PTR>(row.nHit));
        for (int c = 1; c < 7; ++c)
            m_list.SetItemText(nRow, c, row.cells[c]);
    }
}

void CDlgAlarmAnalysis::FillFilterChoices()
{
    const AlarmFilterChoices choices = CollectAlarmFilterChoices(m_pHits);
    FillCombo(GetDlgItemHandle(IDC_AA_CONDITION), choices.conditions, m_strConditionFilter);
    FillCombo(GetDlgItemHandle(IDC_AA_STOCK), choices.stocks, kAllStocksText);
}

// The range carries month and day but no year: the year in the pickers is dropped here, and
// SetDateControls fills in the current one.
void CDlgAlarmAnalysis::ReadDateRange(int32_t& nBegin, int32_t& nEnd) const
{
    SYSTEMTIME b = {}, e = {};
    ::SendMessageA(GetDlgItemHandle(IDC_AA_BEGIN), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&b));
    ::SendMessageA(GetDlgItemHandle(IDC_AA_END), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&e));
    nBegin = AlarmRangeBegin(b.wMonth, b.wDay);
    nEnd = AlarmRangeEnd(e.wMonth, e.wDay);
}

void CDlgAlarmAnalysis::SetDateControls(int32_t nBegin, int32_t nEnd)
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    SYSTEMTIME b = {}, e = {};
    b.wYear = e.wYear = now.wYear;
    // A range value holds the month in the millions and the day in the ten-thousands. For 3150000
    // the month is 3150000 / 1000000 = 3, and the day is 3150000 / 10000 = 315, of which % 100
    // leaves 15.
    b.wMonth = static_cast<WORD>(nBegin / 1000000);
    b.wDay = static_cast<WORD>(nBegin / 10000 % 100);
    e.wMonth = static_cast<WORD>(nEnd / 1000000);
    e.wDay = static_cast<WORD>(nEnd / 10000 % 100);
    e.wHour = 23;
    e.wMinute = 59;
    ::SendMessageA(GetDlgItemHandle(IDC_AA_BEGIN), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&b));
    ::SendMessageA(GetDlgItemHandle(IDC_AA_END), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&e));
}

void CDlgAlarmAnalysis::OnDateCloseUp(bool bEnd)
{
    int32_t nNewBegin = 0, nNewEnd = 0;
    ReadDateRange(nNewBegin, nNewEnd);
    const bool bAccepted = bEnd ? AcceptAlarmEndChoice(m_nBegin, m_nEnd, nNewBegin, nNewEnd, TodayEnd())
                                : AcceptAlarmBeginChoice(m_nBegin, m_nEnd, nNewBegin, nNewEnd);
    // After a refused choice the pickers return to the stored range. The list is then filled from
    // the same pair, so the controls and the rows agree.
    if (!bAccepted)
        SetDateControls(m_nBegin, m_nEnd);
    FillHitList(m_strConditionFilter, m_strStockFilter, m_nBegin, m_nEnd);
}

// Only a failed open is shown to the user. A failure while writing or closing returns false
// without a message.
bool CDlgAlarmAnalysis::ExportTo(const CString& path)
{
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite, &error)) {
        char text[512] = {};
        error.GetErrorMessage(text, sizeof text);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    try {
        const CString header = AlarmExportHeader();
        file.Write(header.GetString(), header.GetLength());
        // The lines are built from the hits as they are now and not from the text in the list, so
        // each index is checked again before use.
        for (int nHit : m_rowMap) {
            // A hit no longer held ends the export; the lines before it stay.
            if (!m_pHits || nHit < 0 || nHit >= m_pHits->GetSize())
                break;
            const CString line = AlarmExportLine(*static_cast<const CAlarmHit*>(m_pHits->GetAt(nHit)));
            file.Write(line.GetString(), line.GetLength());
        }
        file.Close();
    } catch (CException* e) {
        e->Delete();
        file.Abort();
        return false;
    }
    return true;
}

void CDlgAlarmAnalysis::OnExport()
{
    CKivFileDialogBase dlg(FALSE, "txt", "alarmamalyse.txt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           "文本文件(*.txt)|*.txt|所有文件|*.*||", this);
    if (dlg.DoModal() != IDOK)
        return;
    ExportTo(dlg.GetPathName());
}

// The default action here is the export, so Enter or OK writes a file and leaves the dialog open.
// Nothing in this path calls EndDialog.
void CDlgAlarmAnalysis::OnOK()
{
    try {
        OnExport();
    } catch (...) {
    }
}

BOOL CDlgAlarmAnalysis::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int nID = LOWORD(wParam);
    if (HIWORD(wParam) == CBN_SELCHANGE && (nID == IDC_AA_CONDITION || nID == IDC_AA_STOCK)) {
        const CString text = ComboText(GetDlgItemHandle(nID));
        // An entry with empty text still counts as a choice as long as something is selected.
        // Without a selection the filters keep their values.
        if (!text.IsEmpty() || ::SendMessageA(GetDlgItemHandle(nID), CB_GETCURSEL, 0, 0) >= 0) {
            if (nID == IDC_AA_CONDITION)
                m_strConditionFilter = text;
            else
                m_strStockFilter = text;
            // A new condition or stock is listed with -1 for both days, while m_nBegin and m_nEnd
            // keep their values. The next closing of a calendar applies the days together with
            // both filters.
            FillHitList(m_strConditionFilter, m_strStockFilter, -1, -1);
        }
        return TRUE;
    }
    if (nID == IDC_AA_EXPORT && HIWORD(wParam) == BN_CLICKED) {
        // The button goes through OnOK so that it shares the exception guard there.
        OnOK();
        return TRUE;
    }
    if (nID == IDC_AA_COPY || nID == IDC_AA_ANALYSE)
        return TRUE;
    return CKivBaseDialog::OnCommand(wParam, lParam);
}

BOOL CDlgAlarmAnalysis::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHdr = reinterpret_cast<const NMHDR*>(lParam);
    // The notice comes when the drop-down calendar closes, so browsing through the months does not
    // refill the list at each step.
    if (pHdr && pHdr->code == DTN_CLOSEUP && (pHdr->idFrom == IDC_AA_BEGIN || pHdr->idFrom == IDC_AA_END)) {
        OnDateCloseUp(pHdr->idFrom == IDC_AA_END);
        *pResult = 0;
        return TRUE;
    }
    return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
}
