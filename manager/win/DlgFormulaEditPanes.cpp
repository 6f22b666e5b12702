// The editor's helper windows: the parameter grid, the compile-error pane,
// the usage and wizard panes and the script view's period dialog.
#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "manager/win/DlgFormulaEdit.h"
#include "manager/win/ScriptEditView.h"

void CDlgFormulaEdit::CreateHelperPanes() {}

void CDlgFormulaEdit::DestroyHelperPanes()
{
    if (m_pGrid) {
        if (m_pGrid->GetSafeHwnd())
            m_pGrid->DestroyWindow();
        delete m_pGrid;
        m_pGrid = nullptr;
    }
}

void CDlgFormulaEdit::LoadHelperPanes(CExpression*) {}
void CDlgFormulaEdit::ShowHelperPanes(int) {}
void CDlgFormulaEdit::ShowUsagePane() {}
void CDlgFormulaEdit::ShowWizardPane() {}
void CDlgFormulaEdit::StoreHelperTexts(CExpression*) {}
void CDlgFormulaEdit::ApplyGridParams(CExpression*) {}
void CDlgFormulaEdit::LayoutErrorPane(const RECT&) {}
void CDlgFormulaEdit::ClearErrorPane() {}
void CDlgFormulaEdit::ShowErrorPane() {}
bool CDlgFormulaEdit::ErrorPaneShown() const { return true; }
void CDlgFormulaEdit::ReportCompileSuccess() {}
void CDlgFormulaEdit::ResetPeriodDialog() {}
void CDlgFormulaEdit::ReadPeriodDialog(int16_t&, int16_t&) const {}
// The map's own operations count themselves; a value the host made is
// reset by the host's code, which counts nothing of this module's.
void CDlgFormulaEdit::NoteSharedMapChanged() { NoteExprMapChange(); }

CWnd* CDlgFormulaEdit::CreatePeriodDialog(CWnd*) { return nullptr; }

void CDlgFormulaEdit::ShowPeriodDialog(CWnd* pDialog)
{
    if (!pDialog)
        return;
    m_bPeriodsFromDialog = true;
}
