/*
 * Edits the caller's calculation request and stock range list in place. The check boxes write
 * their flag bits at once, while the dates are read from the pickers only in Close, which OK and
 * Cancel share. Close checks the period, writes the profile entries and ends with IDOK, so the
 * caller gets no sign of a cancel. The ranges are not edited here: the button asks the host, which
 * sends a new list back through OnRegisteredMessage, where it is copied into the caller's list.
 */
#include "screening/win/DlgSelectSetting.h"

#include <commctrl.h>

#include <cstdio>
#include <memory>

#include "formula/SystemSeam.h"
#include "formula/Condition.h"
#include "framework/win/App.h"
#include "framework/win/MessageBox.h"
#include "screening/SelectionData.h"

IMPLEMENT_DYNAMIC(CDlgSelectSetting, CKivBaseDialog)

namespace {

constexpr const char* kPickerFormat = "yyyy年MM月dd日 dddd";

// Splits a YYYYMMDD number: 20240315 / 10000 is 2024, 202403 % 100 is 3, and the last two digits
// give 15. The time fields stay zero, so the result is midnight. The date is not checked here.
SYSTEMTIME DayOf(int32_t nDate)
{
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(nDate / 10000);
    st.wMonth = static_cast<WORD>(nDate / 100 % 100);
    st.wDay = static_cast<WORD>(nDate % 100);
    return st;
}

// Whole days from one picker's day to the other's, truncated toward zero.
LONGLONG DaysBetween(int32_t nStart, int32_t nEnd)
{
    const SYSTEMTIME a = DayOf(nStart), b = DayOf(nEnd);
    FILETIME fa, fb;
    // A date that does not exist, such as month 13, fails to convert and gives a distance of 0.
    if (!::SystemTimeToFileTime(&a, &fa) || !::SystemTimeToFileTime(&b, &fb))
        return 0;
    const auto ticks = [](const FILETIME& f) {
        return static_cast<LONGLONG>((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
    };
    // FILETIME counts units of 100 ns, so 10000000 make a second and 86400 seconds a day. From
    // 20240228 to 20240301 gives 2, over the leap day; the reverse gives -2, because the ticks are
    // subtracted as signed numbers.
    return (ticks(fb) - ticks(fa)) / 10000000 / 86400;
}

}  // namespace

// Falls back to the local date when the picker is missing or holds no valid date, so callers get a
// usable day in either case.
int32_t PickerDate(HWND hPicker)
{
    SYSTEMTIME st = {};
    if (!hPicker || ::SendMessageA(hPicker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID)
        ::GetLocalTime(&st);
    char text[16];
    // The zero padding keeps the digits in place: 5 March 2024 becomes 20240305 and not 202435.
    std::snprintf(text, sizeof text, "%04d%02d%02d", st.wYear, st.wMonth, st.wDay);
    return static_cast<int32_t>(std::atoi(text));
}

void SetPickerDate(HWND hPicker, int32_t nDate)
{
    // Zero and negative dates stand for no date and leave the picker as it is.
    if (!hPicker || nDate <= 0)
        return;
    SYSTEMTIME st = DayOf(nDate);
    ::SendMessageA(hPicker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

CDlgSelectSetting::CDlgSelectSetting(CWnd* pParent, CPtrArray* pItems, CalcRequest* pRequest)
    : CKivBaseDialog(IDD_SELECT_SETTING, pParent), m_pItems(pItems), m_pRequest(pRequest)
{
}

BOOL CDlgSelectSetting::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    const HWND hStart = GetDlgItemHandle(IDC_SET_START), hEnd = GetDlgItemHandle(IDC_SET_END);
    for (HWND h : {hStart, hEnd})
        if (h)
            ::SendMessageA(h, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>(kPickerFormat));
    // Only the end picker is limited, to 1978 through the first day of 2038. The limits are set
    // before its date, since the control checks a new date against them.
    if (hEnd) {
        SYSTEMTIME range[2] = {DayOf(19780101), DayOf(20380101)};
        ::SendMessageA(hEnd, DTM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
    }
    if (m_pRequest) {
        SetPickerDate(hEnd, m_pRequest->endDate);
        // A start date of 0 means that no period was set. The start picker then shows the end
        // date, so switching history on begins with a period of a single day.
        SetPickerDate(hStart, m_pRequest->startDate ? m_pRequest->startDate : m_pRequest->endDate);
        CheckDlgButton(IDC_SET_HISTORY, (m_pRequest->flags & CALC_HISTORY) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_SET_MARK, (m_pRequest->flags & CALC_MARK_KLINE) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(IDC_SET_EXRIGHTS, (m_pRequest->flags & CALC_EXACT_EXRIGHTS) ? BST_CHECKED : BST_UNCHECKED);
    }
    EnablePickers();
    ShowRanges();
    return TRUE;
}

void CDlgSelectSetting::EnablePickers()
{
    // Goes by the flag in the request and not by the check box, so SetFlag has to run before this.
    // Without a request the pickers stay disabled.
    const BOOL bOn = m_pRequest && (m_pRequest->flags & CALC_HISTORY);
    for (UINT nId : {IDC_SET_START, IDC_SET_END})
        if (HWND h = GetDlgItemHandle(static_cast<int>(nId)))
            ::EnableWindow(h, bOn);
}

void CDlgSelectSetting::ShowRanges()
{
    if (m_pItems)
        SetDlgItemText(IDC_SET_RANGES, FormatRangeLabel(*m_pItems));
}

// Copies the box's present state into the caller's flags at once, so closing with Cancel does not
// take it back. The casts narrow the int that the bit operations yield.
void CDlgSelectSetting::SetFlag(uint16_t nBit, UINT nBox)
{
    if (!m_pRequest)
        return;
    if (IsDlgButtonChecked(nBox) == BST_CHECKED)
        m_pRequest->flags = static_cast<uint16_t>(m_pRequest->flags | nBit);
    else
        m_pRequest->flags = static_cast<uint16_t>(m_pRequest->flags & ~nBit);
}

void CDlgSelectSetting::Close()
{
    CWinApp* pApp = AfxGetApp();
    if (m_pRequest) {
        m_pRequest->endDate = PickerDate(GetDlgItemHandle(IDC_SET_END));
        if (m_pRequest->flags & CALC_HISTORY) {
            const int32_t nStart = PickerDate(GetDlgItemHandle(IDC_SET_START));
            // Equal dates pass; only a start after the end is refused. The dialog then stays open,
            // and nothing has been written to the profile yet.
            if (DaysBetween(nStart, m_pRequest->endDate) < 0) {
                AfxModuleMessageBox(m_hWnd, "起始时间设置错误。", "提示", MB_OK | MB_ICONINFORMATION);
                if (HWND h = GetDlgItemHandle(IDC_SET_START))
                    ::SetFocus(h);
                return;
            }
            m_pRequest->startDate = nStart;
        } else {
            // The 0 records that no period is in use, which OnInitDialog reads back the same way.
            m_pRequest->startDate = 0;
        }
    }
    if (pApp) {
        // The profile is written after the request has its final dates, because the time entry is
        // formatted from the request.
        pApp->WriteProfileString(kSelectProfileSection, kSelectProfileTime, FormatSelectionTime(m_pRequest));
        pApp->WriteProfileString(kSelectProfileSection, kSelectProfileRange,
                                 m_pItems ? FormatSelectionRanges(*m_pItems) : CString());
        if (m_pRequest)
            pApp->WriteProfileInt(kSelectProfileSection, kSelectProfileOptions, m_pRequest->flags);
    }
    EndDialog(IDOK);
}

// Leaving either way stores the settings, and a wrong start date keeps the dialog open in both
// cases.
void CDlgSelectSetting::OnOK() { Close(); }
void CDlgSelectSetting::OnCancel() { Close(); }

BOOL CDlgSelectSetting::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case IDC_SET_HISTORY:
        // The flag first, then the pickers, whose state is taken from it.
        SetFlag(CALC_HISTORY, IDC_SET_HISTORY);
        EnablePickers();
        return TRUE;
    case IDC_SET_EXRIGHTS:
        SetFlag(CALC_EXACT_EXRIGHTS, IDC_SET_EXRIGHTS);
        return TRUE;
    case IDC_SET_MARK:
        SetFlag(CALC_MARK_KLINE, IDC_SET_MARK);
        return TRUE;
    case IDC_SET_CHANGE_RANGE:
        // The host gets a pointer to this dialog object, not its window handle.
        if (HWND hHost = GetHostMainWindow())
            SendCompileData(hHost, CDC_CHANGE_STOCK_RANGE, reinterpret_cast<LPARAM>(this));
        return TRUE;
    default:
        return CKivBaseDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlgSelectSetting::OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message != GetHostMessageId(HostMessage::CompileData))
        return CKivBaseDialog::OnRegisteredMessage(message, wParam, lParam, pResult);
    *pResult = 0;
    // Without a list there is nothing to fill or hand out; the message still counts as handled,
    // with result 0.
    if (!m_pItems)
        return TRUE;
    if (wParam == kDlgRangeItems) {
        const auto* pHostItems = reinterpret_cast<const CPtrArray*>(lParam);
        // The array holds plain pointers and frees no items itself, so they are deleted before
        // RemoveAll drops them.
        for (INT_PTR i = 0; i < m_pItems->GetSize(); ++i)
            delete static_cast<CStockRangeItem*>(m_pItems->GetAt(i));
        m_pItems->RemoveAll();
        // The host's items are copied and stay the host's. Null entries are skipped, and a null
        // list leaves the caller's list empty.
        for (INT_PTR i = 0; pHostItems && i < pHostItems->GetSize(); ++i) {
            const auto* pHost = static_cast<const CStockRangeItem*>(pHostItems->GetAt(i));
            if (!pHost)
                continue;
            auto pItem = std::make_unique<CStockRangeItem>();
            pItem->m_nType = pHost->m_nType;
            // Built from the characters and their length, so the item gets text of its own and
            // does not take over the host's string object.
            pItem->m_strName = CString(pHost->m_strName.GetString(), pHost->m_strName.GetLength());
            m_pItems->Add(pItem.get());
            // Released only after Add has returned: if Add throws, the unique_ptr still frees the
            // item.
            pItem.release();
        }
        // An empty list reads as nothing, not as the default markets.
        SetDlgItemText(IDC_SET_RANGES, m_pItems->GetSize() ? FormatRangeLabel(*m_pItems) : CString());
    } else if (wParam == kDlgGetRange) {
        *pResult = reinterpret_cast<LRESULT>(m_pItems);
    }
    return TRUE;
}
