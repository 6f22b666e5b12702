// The editor's helper windows: the parameter grid, the compile-error pane,
// the usage and wizard panes and the script view's period dialog.
#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "framework/grid/GridCtrl.h"
#include "manager/win/DlgCompileErrors.h"
#include "manager/win/DlgFormulaEdit.h"
#include "manager/win/DlgFormulaParam.h"
#include "manager/win/DlgFunctionPicker.h"
#include "manager/win/DlgPeriodSelect.h"
#include "manager/win/ScriptEditView.h"

namespace {

// The panes live as long as the editor; the view and SaveFormula reach
// them through the editor.
CDlgFormulaParam* g_pWizardPane = nullptr;
CDlgFormulaParam* g_pUsagePane = nullptr;
CDlgCompileErrors* g_pErrorPane = nullptr;

CDlgFormulaParam* CreatePane(CWnd* pParent, int nMode)
{
    return CDlgFormulaParam::New(pParent, nMode);
}

// Destroys the window of a helper the editor made and deletes it.
template <class T>
void DeleteHelper(T*& rp)
{
    T* p = rp;
    rp = nullptr;
    if (!p)
        return;
    if (p->GetSafeHwnd())
        p->DestroyWindow();
    delete p;
}

}  // namespace

void CDlgFormulaEdit::CreateHelperPanes()
{
    RECT rcGrid = {0, 0, 0, 90};
    if (HWND h = GetDlgItemHandle(IDC_FE_GRID_FRAME)) {
        ::GetWindowRect(h, &rcGrid);
        ScreenToClient(&rcGrid);
    }
    auto* pGrid = new CGridCtrl(0, 0);
    if (pGrid->Create(rcGrid, this, IDC_FE_GRID, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP)) {
        pGrid->InitParamTable(100);
        m_pGrid = pGrid;
    } else {
        delete pGrid;
    }
    g_pWizardPane = CreatePane(this, CDlgFormulaParam::kModeWizard);
    g_pUsagePane = CreatePane(this, CDlgFormulaParam::kModeUsage);
    g_pErrorPane = new CDlgCompileErrors(this, m_pView);
    if (!g_pErrorPane->GetSafeHwnd())
        DeleteHelper(g_pErrorPane);
    DestroyFunctionPicker();
}

void CDlgFormulaEdit::DestroyHelperPanes()
{
    DeleteHelper(m_pGrid);
    DeleteHelper(g_pWizardPane);
    DeleteHelper(g_pUsagePane);
    DeleteHelper(g_pErrorPane);
}

void CDlgFormulaEdit::LoadHelperPanes(CExpression* pFormula)
{
    const CString name = pFormula ? pFormula->GetName() : CString();
    if (g_pUsagePane)
        g_pUsagePane->ShowUsage(pFormula ? pFormula->GetNotes() : CString(), name);
    if (g_pWizardPane) {
        if (!pFormula)
            g_pWizardPane->Clear();
        g_pWizardPane->ShowWizard(pFormula ? pFormula->GetParamWizardText() : CString(), name);
    }
    if (m_pGrid)
        m_pGrid->SetParamData(pFormula ? pFormula->GetParamMap() : nullptr, FALSE);
}

void CDlgFormulaEdit::ShowHelperPanes(int nCmd)
{
    // The panes open from the menu only; closing the editor closes them.
    if (nCmd != SW_HIDE)
        return;
    for (CDlgFormulaParam* p : {g_pUsagePane, g_pWizardPane})
        if (p && p->GetSafeHwnd() && p->IsWindowVisible())
            p->ShowAnimated(0);
}

void CDlgFormulaEdit::ShowUsagePane()
{
    if (g_pUsagePane)
        g_pUsagePane->ShowAnimated(1);
}

void CDlgFormulaEdit::ShowWizardPane()
{
    if (g_pWizardPane)
        g_pWizardPane->ShowAnimated(1);
}

void CDlgFormulaEdit::StoreHelperTexts(CExpression* pFormula)
{
    if (g_pUsagePane)
        pFormula->SetNotes(g_pUsagePane->GetText());
    if (g_pWizardPane)
        pFormula->SetParamWizardText(g_pWizardPane->GetText());
}

void CDlgFormulaEdit::ApplyGridParams(CExpression* pFormula)
{
    if (m_pGrid)
        m_pGrid->ApplyParamsToExpression(pFormula);
}

void CDlgFormulaEdit::LayoutErrorPane(const RECT& rcBand)
{
    if (g_pErrorPane && g_pErrorPane->GetSafeHwnd())
        g_pErrorPane->MoveWindow(&rcBand);
}

void CDlgFormulaEdit::ClearErrorPane()
{
    if (g_pErrorPane)
        g_pErrorPane->ClearList();
}

void CDlgFormulaEdit::BeginErrorPane(const CString& text)
{
    if (g_pErrorPane)
        g_pErrorPane->BeginCompile(text);
}

void CDlgFormulaEdit::EndErrorPane(int nErrors)
{
    if (g_pErrorPane)
        g_pErrorPane->EndCompile(nErrors);
}

void CDlgFormulaEdit::ShowErrorPane()
{
    if (!g_pErrorPane || !g_pErrorPane->GetSafeHwnd())
        return;
    if (m_status.GetSafeHwnd())
        m_status.ShowWindow(SW_HIDE);
    if (!g_pErrorPane->IsWindowVisible())
        g_pErrorPane->AnimateShow(SW_SHOW);
}

bool CDlgFormulaEdit::ErrorPaneShown() const
{
    return !g_pErrorPane || (g_pErrorPane->GetSafeHwnd() && g_pErrorPane->IsWindowVisible());
}

// The map's own operations count themselves; a value the host made is
// reset by the host's code, which counts nothing of this module's.
void CDlgFormulaEdit::NoteSharedMapChanged() { NoteExprMapChange(); }

void CDlgFormulaEdit::ResetPeriodDialog()
{
    if (m_pView)
        if (auto* p = static_cast<CDlgPeriodSelect*>(m_pView->GetPeriodDialog()))
            p->Reset();
}

void CDlgFormulaEdit::ReadPeriodDialog(int16_t& rDisabled, int16_t& rDefault) const
{
    if (!m_pView)
        return;
    auto* p = static_cast<CDlgPeriodSelect*>(m_pView->GetPeriodDialog());
    if (!p || !p->GetSafeHwnd())
        return;
    rDisabled = static_cast<int16_t>(p->GetDisabledMask());
    rDefault = static_cast<int16_t>(p->GetDefaultPeriod());
}

CWnd* CDlgFormulaEdit::CreatePeriodDialog(CWnd* pView)
{
    auto* p = new CDlgPeriodSelect(pView);
    if (!p->GetSafeHwnd()) {
        delete p;
        return nullptr;
    }
    return p;
}

void CDlgFormulaEdit::ShowPeriodDialog(CWnd* pDialog)
{
    auto* p = static_cast<CDlgPeriodSelect*>(pDialog);
    if (!p)
        return;
    // The formula's own periods the first time; after that what the user
    // left in the dialog, which is what a save stores.
    if (!m_bPeriodsFromDialog)
        p->SetPeriods(static_cast<uint16_t>(m_keptDisabledPeriods), static_cast<uint16_t>(m_keptDefaultPeriod));
    m_bPeriodsFromDialog = true;
    p->ShowPeriods();
}
