/*
 * Edits the optimisation ranges of a parameter set, one row per parameter with a check mark, a
 * first value, a last value and a step. Edits go straight into m_copy: OnCommand sends text
 * changes to ReadRow and sets the flag itself on a check box click, and the combination count
 * follows each change. Accept tests the whole copy and only then writes it to the caller's set,
 * which is borrowed and must outlive the dialog.
 */
#include "tradetest/win/DlgExchParamSet.h"

#include "framework/win/MessageBox.h"
#include "tradetest/win/ExchResultResource.h"

IMPLEMENT_DYNAMIC(CDlgExchParamSet, CKivBaseDialog)

namespace {

// The button that accepts the ranges.
constexpr int kAcceptButton = 3;

}  // namespace

CDlgExchParamSet::CDlgExchParamSet(CExchParamSet* pParamSet, CWnd* pParentWnd)
    : CKivBaseDialog(IDD_EXCH_PARAM_SET, pParentWnd), m_pParamSet(pParamSet)
{
    // A null set is allowed: the copy stays as constructed and Accept closes without writing
    // anything back.
    if (pParamSet)
        m_copy.Copy(*pParamSet);
}

BOOL CDlgExchParamSet::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    for (int i = 0; i < kExchParamRows; ++i)
        m_checks[i].SubclassDlgItem(ExchParamCheckId(i), this);
    if (!ExchParamHasRows(m_copy)) {
        for (int i = 0; i < kExchParamRows; ++i)
            ShowRow(i, FALSE);
        SetDlgItemText(IDC_EP_COUNT, ExchParamCountText(m_copy));
        return TRUE;
    }
    for (int i = 0; i < kExchParamRows; ++i) {
        // With two parameters, rows 2 and 3 are hidden. Parameters beyond the last row keep their
        // copied values and flags.
        if (i >= m_copy.m_count) {
            ShowRow(i, FALSE);
            continue;
        }
        // A copy: each text set below reads the row back into the entry.
        const CExchParamEntry e = m_copy.m_entries[i];
        // Setting the first text already makes ReadRow overwrite the entry's last value and step
        // from fields not yet filled; the values are complete again after the third text.
        const double step = ExchParamShownStep(e);
        // The bound of 63 keeps the read inside the 64-byte name even without a terminating zero.
        m_checks[i].SetWindowText(CString(e.m_name, static_cast<int>(strnlen(e.m_name, sizeof e.m_name - 1))));
        // Each text counts as an edit of the row, so the copy takes the
        // values as they are shown.
        SetDlgItemText(ExchParamEditId(i, 0), FormatExchValue(e.m_from));
        SetDlgItemText(ExchParamEditId(i, 1), FormatExchValue(e.m_to));
        SetDlgItemText(ExchParamEditId(i, 2), FormatExchValue(step));
        const BOOL on = m_copy.m_flags[i] == 'y';
        // SetCheck sends no BN_CLICKED, so the row has to be enabled or disabled explicitly.
        m_checks[i].SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
        EnableRow(i, on);
    }
    RefreshCount();
    return TRUE;
}

void CDlgExchParamSet::ShowRow(int row, BOOL bShow)
{
    const int cmd = bShow ? SW_SHOW : SW_HIDE;
    if (HWND h = GetDlgItemHandle(ExchParamCheckId(row)))
        ::ShowWindow(h, cmd);
    for (int f = 0; f < 3; ++f) {
        if (HWND h = GetDlgItemHandle(ExchParamEditId(row, f)))
            ::ShowWindow(h, cmd);
        if (HWND h = GetDlgItemHandle(ExchParamLabelId(row, f)))
            ::ShowWindow(h, cmd);
    }
}

void CDlgExchParamSet::EnableRow(int row, BOOL bEnable)
{
    // The check box itself is left out; otherwise a row switched off could not be switched on
    // again.
    for (int f = 0; f < 3; ++f) {
        if (HWND h = GetDlgItemHandle(ExchParamEditId(row, f)))
            ::EnableWindow(h, bEnable);
        if (HWND h = GetDlgItemHandle(ExchParamLabelId(row, f)))
            ::EnableWindow(h, bEnable);
    }
}

void CDlgExchParamSet::ReadRow(int row)
{
    // Keeps a text change in a row without a parameter from indexing past the entries.
    if (!ExchParamHasRows(m_copy) || row < 0 || row >= m_copy.m_count)
        return;
    double values[3];
    for (int f = 0; f < 3; ++f) {
        CString text;
        GetDlgItemText(ExchParamEditId(row, f), text);
        values[f] = ExchParamReadNumber(text);
    }
    CExchParamEntry& e = m_copy.m_entries[row];
    e.m_from = values[0];
    e.m_to = values[1];
    e.m_step = values[2];
    RefreshCount();
}

void CDlgExchParamSet::RefreshCount() { SetDlgItemText(IDC_EP_COUNT, ExchParamCountText(m_copy)); }

void CDlgExchParamSet::Accept()
{
    // A refused set leaves the dialog open with the edits intact.
    if (!ExchParamSetAcceptable(m_copy)) {
        AfxModuleMessageBox(m_hWnd, ExchParamLimitText(), "评测系统提示", MB_OK | MB_ICONWARNING);
        return;
    }
    if (m_pParamSet)
        m_pParamSet->Copy(m_copy);
    EndDialog(IDOK);
}

BOOL CDlgExchParamSet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kAcceptButton && code == BN_CLICKED) {
        Accept();
        return TRUE;
    }
    for (int i = 0; i < kExchParamRows; ++i) {
        if (id == ExchParamCheckId(i) && code == BN_CLICKED) {
            const BOOL on = m_checks[i].GetCheck() == BST_CHECKED;
            EnableRow(i, on);
            // Only the flag changes; an unchecked row keeps its range in the copy.
            if (ExchParamHasRows(m_copy) && i < m_copy.m_count)
                m_copy.m_flags[i] = on ? 'y' : 'n';
            RefreshCount();
            return TRUE;
        }
    }
    // The field number is not used further, because ReadRow reads all three texts of the row.
    int row = 0, field = 0;
    if (code == EN_CHANGE && ExchParamEditOf(id, row, field)) {
        ReadRow(row);
        return TRUE;
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}

// Enter accepts as 确定 does.
void CDlgExchParamSet::OnOK() { Accept(); }
