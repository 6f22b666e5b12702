#include "manager/win/ScriptEditView.h"

#include "formula/ExprNameMap.h"
#include "formula/FunExpresion.h"
#include "formula/Values.h"
#include "manager/FormulaEditCore.h"
#include "manager/win/DlgFormulaEdit.h"
#include "shell/win/GlobalDrawData.h"

IMPLEMENT_DYNAMIC(CCompileEditView, CRichEditView)
IMPLEMENT_DYNCREATE(CScriptEditViewFormula, CCompileEditView)

namespace {

CDlgFormulaEdit* g_pFormulaEdit = nullptr;

}  // namespace

CDlgFormulaEdit* GetFormulaEditDialog() noexcept { return g_pFormulaEdit; }
void SetFormulaEditDialog(CDlgFormulaEdit* pEditor) noexcept { g_pFormulaEdit = pEditor; }

// ---- CCompileEditView ---------------------------------------------------------------------

CCompileEditView::CCompileEditView() noexcept
    : m_dwFlags(1), m_pExprMap(nullptr), m_pVarMap(nullptr), m_pFuncMap(nullptr), m_pPeriodDialog(nullptr)
{
}

CCompileEditView::~CCompileEditView()
{
    if (m_pPeriodDialog) {
        if (m_pPeriodDialog->GetSafeHwnd())
            m_pPeriodDialog->DestroyWindow();
        delete m_pPeriodDialog;
        m_pPeriodDialog = nullptr;
    }
}

void CCompileEditView::SetNameMaps(CExprNameMap* pExprMap, CExprNameMap* pVarMap, CExprNameMap* pFuncMap) noexcept
{
    m_pExprMap = pExprMap;
    m_pVarMap = pVarMap;
    m_pFuncMap = pFuncMap;
}

void CCompileEditView::SetKeywords(LPCSTR) {}
void CCompileEditView::SetConstants(LPCSTR) {}
void CCompileEditView::ClearKeywords() {}
void CCompileEditView::ClearConstants() {}

void CCompileEditView::BuildKeywords()
{
    if (!m_pFuncMap)
        return;
    CString words;
    for (INT_PTR i = 0; i < m_pFuncMap->GetOrderCount(); ++i) {
        auto* pValue = static_cast<CValue*>(m_pFuncMap->GetOrderAt(i));
        if (!pValue || !(pValue->GetFlags() & kValueFunction))
            continue;
        auto* pFunc = static_cast<CFunExpresion*>(pValue);
        if (pFunc->GetCategory() == 0 || !pFunc->GetName())
            continue;
        words += ' ';
        words += pFunc->GetName();
        words += ' ';
    }
    SetKeywords(words);
}

int CCompileEditView::OnCreate(LPCREATESTRUCTA lpCreateStruct)
{
    if (CRichEditView::OnCreate(lpCreateStruct) == -1)
        return -1;
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    CHARFORMAT2A cf = {};
    cf.cbSize = sizeof(cf);
    cf.dwMask = CFM_FACE | CFM_CHARSET | CFM_BOLD | CFM_PROTECTED;
    cf.dwEffects = CFE_BOLD | CFE_PROTECTED;
    cf.bCharSet = GB2312_CHARSET;
    lstrcpynA(cf.szFaceName, "宋体", LF_FACESIZE);
    ctrl.SetDefaultCharFormat(cf);
    PARAFORMAT pf = {};
    pf.cbSize = sizeof(pf);
    pf.dwMask = PFM_TABSTOPS;
    pf.cTabCount = 32;
    for (int i = 0; i < 32; ++i)
        pf.rgxTabs[i] = (i + 1) * 288;
    ctrl.SetParaFormat(pf);
    ctrl.LimitText(0x7FFFFFF);
    ctrl.SetEventMask(ENM_CHANGE | ENM_SELCHANGE | ENM_PROTECTED);
    ctrl.SetBackgroundColor(FALSE, g_GlobalDrawData.Group(2).m_clrBack);
    return 0;
}

void CCompileEditView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    switch (nChar) {
    case VK_F2:
    case VK_F3:
    case VK_F5:
        return;
    case VK_F7:
        if (CDlgFormulaEdit* pEditor = GetFormulaEditDialog())
            SaveFormula(pEditor);
        break;
    default:
        break;
    }
    CRichEditView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CCompileEditView::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (CDlgFormulaEdit* pEditor = GetFormulaEditDialog())
        pEditor->SelectResultTab(0);
    CRichEditView::OnChar(nChar, nRepCnt, nFlags);
}

BOOL CCompileEditView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case ID_SCRIPT_COMPILE:
        if (CDlgFormulaEdit* pEditor = GetFormulaEditDialog())
            SaveFormula(pEditor);
        return TRUE;
    case ID_SCRIPT_PERIODS:
        OpenPeriodDialog();
        return TRUE;
    case ID_SCRIPT_COMPLETION:
    case 1004:
    case 1005:
    case 1008:
    case 1037:
    case 1038:
    case 1058:
    case 1059:
    case 32794:
        return TRUE;
    default:
        return CRichEditView::OnCommand(wParam, lParam);
    }
}

BOOL CCompileEditView::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_SCRIPT_INSERT) {
        *pResult = OnInsertRequest(wParam, lParam);
        return TRUE;
    }
    if (message == 0x468) {
        *pResult = 0;
        return TRUE;
    }
    return CRichEditView::OnUserMessage(message, wParam, lParam, pResult);
}

BOOL CCompileEditView::OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult)
{
    // Every edit of the protected text is allowed.
    if (pNMHDR && pNMHDR->code == EN_PROTECTED) {
        *pResult = 0;
        return TRUE;
    }
    return CRichEditView::OnReflectedNotify(pNMHDR, pResult);
}

LRESULT CCompileEditView::OnInsertRequest(WPARAM wParam, LPARAM lParam)
{
    const auto* pRequest = reinterpret_cast<const InsertRequest*>(lParam);
    if (!pRequest)
        return 0;
    // Formula bodies (wParam 0x800000) are not inserted by this view.
    if (wParam == 0 && pRequest->pData) {
        const auto* pText = static_cast<const CString*>(pRequest->pData);
        CRichEditCtrl& ctrl = GetRichEditCtrl();
        long nStart = 0;
        long nEnd = 0;
        ctrl.GetSel(nStart, nEnd);
        ctrl.ReplaceSel(*pText, FALSE);
        const long nCaret = nStart + pRequest->nCaretOffset;
        ctrl.SetSel(nCaret, nCaret);
    }
    SetFocus();
    return 0;
}

void CCompileEditView::OpenPeriodDialog()
{
    CDlgFormulaEdit* pEditor = GetFormulaEditDialog();
    if (!pEditor)
        return;
    if (!m_pPeriodDialog)
        m_pPeriodDialog = pEditor->CreatePeriodDialog(this);
    pEditor->ShowPeriodDialog(m_pPeriodDialog);
}

void CCompileEditView::PostNcDestroy() { CRichEditView::PostNcDestroy(); }

// ---- CScriptEditViewFormula ---------------------------------------------------------------

CScriptEditViewFormula::CScriptEditViewFormula() noexcept
    : m_nCaseSensitive(0), m_nReplaceCase(1), m_chCommentOpen('{'), m_chCommentClose('}')
{
}

int CScriptEditViewFormula::OnCreate(LPCREATESTRUCTA lpCreateStruct)
{
    if (CCompileEditView::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_chCommentOpen = '{';
    m_chCommentClose = '}';
    m_strLineComment = "//";
    m_strStringDelimiters = "\"";
    m_nCaseSensitive = 0;
    return 0;
}

void CScriptEditViewFormula::SetKeywords(LPCSTR lpszText)
{
    m_strKeywords += lpszText ? lpszText : "";
    m_strKeywordsLower = m_strKeywords;
    m_strKeywordsLower.MakeLower();
}

void CScriptEditViewFormula::ClearKeywords()
{
    m_strKeywords.Empty();
    m_strKeywordsLower.Empty();
}

namespace {

int FindWord(const CString& list, LPCSTR lpszWord)
{
    if (!lpszWord || !*lpszWord || list.IsEmpty())
        return -1;
    CString key(" ");
    key += lpszWord;
    key += " ";
    key.MakeLower();
    return list.Find(key);
}

}  // namespace

int CScriptEditViewFormula::IsKeyword(LPCSTR lpszWord) const { return FindWord(m_strKeywordsLower, lpszWord); }
int CScriptEditViewFormula::IsConstant(LPCSTR lpszWord) const { return FindWord(m_strConstantsLower, lpszWord); }

void CScriptEditViewFormula::PostNcDestroy()
{
    CCompileEditView::PostNcDestroy();
    delete this;
}
