// The usage and parameter dialog as the formula manager uses it: one
// instance for the usage notes, one for the parameter panel.
#include "manager/win/ManagerDialogs.h"

#include "formula/Expression.h"
#include "manager/win/DlgFormulaMan.h"
#include "manager/win/DlgFormulaParam.h"

namespace {

CDlgFormulaParam* AsParamDialog(CKivBaseDialog* pDialog)
{
    return pDialog && pDialog->IsKindOf(RUNTIME_CLASS(CDlgFormulaParam)) ? static_cast<CDlgFormulaParam*>(pDialog)
                                                                          : nullptr;
}

}  // namespace

CKivBaseDialog* CreateFormulaParamDialog(CDlgFormulaMan* pManager, int nShowMode)
{
    return CDlgFormulaParam::New(pManager, nShowMode);
}

void ShowFormulaUsage(CKivBaseDialog* pDialog, CExpression* pFormula)
{
    CDlgFormulaParam* pParam = AsParamDialog(pDialog);
    if (!pParam || !pFormula)
        return;
    pParam->m_pFormula = pFormula;
    pParam->ShowUsage(pFormula->GetNotes(), pFormula->GetName());
}

void ShowUsageTextIn(CKivBaseDialog* pDialog, LPCSTR lpszText, LPCSTR lpszTitle)
{
    CDlgFormulaParam* pParam = AsParamDialog(pDialog);
    if (!pParam)
        return;
    pParam->m_pFormula = nullptr;
    pParam->ShowUsage(lpszText ? lpszText : "", lpszTitle ? lpszTitle : "");
}

void ShowFormulaParams(CKivBaseDialog* pDialog, CExpression* pFormula)
{
    CDlgFormulaParam* pParam = AsParamDialog(pDialog);
    if (!pParam || !pFormula)
        return;
    pParam->m_pFormula = pFormula;
    const CString wizardText = pFormula->GetParamWizardText();
    if (!wizardText.IsEmpty()) {
        pParam->ShowParamEdit(wizardText, pFormula->GetParamMap(), pFormula->GetName());
        return;
    }
    // The formula keeps its lines as long as it lives, which the showing
    // does not outlast.
    CStringArray& lines = pFormula->GetParamTexts();
    pParam->ShowParamLines(lines.GetSize() > 1 ? &lines : nullptr, pFormula->GetParamMap(), pFormula->GetName());
}
