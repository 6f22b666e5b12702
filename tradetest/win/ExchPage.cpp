/*
 * Holds what the test sheet's pages share: the sheet's caption, the handling of Enter and the way
 * from a page's settings block to the engine. SaveToBlock, SetBlock and Refresh do nothing of
 * substance here, so a derived page overrides the ones it needs and calls ApplyBlock from its own
 * save. The caption and the apply calls read the global ExchSheetEngine, which may be null.
 */
#include "tradetest/win/ExchPage.h"

#include "formula/Expression.h"
#include "framework/win/MessageBox.h"
#include "tradetest/ExchCalcMain.h"

CExchCalcMain* ExchSheetEngine = nullptr;

const char kExchBoxCaption[] = "评测系统提示";

int ExchWarningBox(CWnd* pOwner, LPCSTR lpszText)
{
    return AfxModuleMessageBox(pOwner ? pOwner->GetSafeHwnd() : nullptr, lpszText, kExchBoxCaption,
                               MB_OK | MB_ICONWARNING);
}

CString ExchSheetCaption(const CExchCalcMain* pEngine, LPCSTR lpszPageTitle)
{
    // A formula named MA and the title 买入设置 give "系统评测-MA-买入设置"; without a formula the result is
    // "系统评测-买入设置".
    CString caption("系统评测-");
    if (pEngine && pEngine->m_header.m_formula) {
        caption += pEngine->m_header.m_formula->GetName();
        caption += "-";
    }
    caption += lpszPageTitle ? lpszPageTitle : "";
    return caption;
}

IMPLEMENT_DYNAMIC(CExchPage, CKivWizardPage)
IMPLEMENT_DYNAMIC(CExchOptimizePage, CExchPage)

CExchPage::CExchPage(UINT nIDTemplate, CWnd* pSheet, CExchSettingBlock* pBlock, LPCSTR lpszTitle)
    : CKivWizardPage(nIDTemplate, pSheet), m_pBlock(pBlock), m_lpszTitle(lpszTitle ? lpszTitle : "")
{
}

CExchPage::~CExchPage() = default;

int CExchPage::ApplyBlock(CExchCalcMain* pEngine)
{
    CExchCalcMain* pTarget = pEngine ? pEngine : ExchSheetEngine;
    if (!pTarget || !m_pBlock)
        return 0;
    return pTarget->SetSettingBlock(m_pBlock);
}

int CExchPage::ApplyBlockAndParams(CExchCalcMain* pEngine)
{
    // A block that was not taken ends the call here, before the parameter set is touched.
    if (!ApplyBlock(pEngine))
        return 0;
    CExchCalcMain* pTarget = ExchSheetEngine ? ExchSheetEngine : pEngine;
    if (!pTarget)
        return 0;
    return pTarget->InitParamSet(pTarget->m_header.m_formula, 0) ? 1 : 0;
}

BOOL CExchPage::SaveToBlock() { return TRUE; }

int CExchPage::SetBlock(CExchSettingBlock*) { return 0; }

void CExchPage::Refresh() {}

void CExchPage::OnSetActive()
{
    CKivWizardPage::OnSetActive();
    CWnd* pSheet = m_pSheet ? m_pSheet : GetParent();
    if (pSheet && pSheet->GetSafeHwnd())
        pSheet->SetWindowText(ExchSheetCaption(ExchSheetEngine, m_lpszTitle).GetString());
}

BOOL CExchPage::PreTranslateMessage(MSG* pMsg)
{
    // VK_RETURN and the carriage return character are both 13, so one comparison serves both
    // messages. TRUE keeps the key from the focused control.
    if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_CHAR) && pMsg->wParam == VK_RETURN) {
        if (HWND hParent = ::GetParent(GetSafeHwnd()))
            ::SendMessageA(hParent, WM_KEYDOWN, VK_RETURN, 0);
        return TRUE;
    }
    return CKivWizardPage::PreTranslateMessage(pMsg);
}

void CExchPage::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (nChar == VK_RETURN) {
        // Posted, not sent, so this handler has returned before the sheet reacts.
        if (HWND hParent = ::GetParent(GetSafeHwnd()))
            ::PostMessageA(hParent, WM_KEYDOWN, VK_RETURN, 0);
        return;
    }
    CKivWizardPage::OnKeyDown(nChar, nRepCnt, nFlags);
}
