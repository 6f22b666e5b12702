/*
 * Runs the import and export dialog over one check-box tree. OnInitDialog subclasses the tree and
 * calls FillPreview, which copies the manager's pages for an export, or loads cut records or a
 * file into a private map for an import. OnOK then writes the checked formulas to the file, or
 * passes them through ResolveClash and Commit; ImportAll does the same import without the OK
 * button. The tree refers to values of the private map, so an import ends in ReleaseImportMap,
 * which empties the tree before the map. The mode, path, flags and manager must be set before the
 * window is made, because FillPreview already reads them.
 */
#include "manager/win/DlgFormulaImpExp.h"

#include <commctrl.h>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/win/MessageBox.h"
#include "manager/FormulaManagerCore.h"
#include "manager/win/DlgFormulaMan.h"
#include "manager/win/DlgImportConflict.h"
#include "manager/win/DlgInputName.h"
#include "shell/HostHandshake.h"
#include "shell/base/RunLog.h"
#include "shell/win/GlobalDrawData.h"
#include "shell/win/KivFileDialogBase.h"

IMPLEMENT_DYNAMIC(CDlgFormulaImpExp, CKivBaseDialog)

namespace {

// Colour group of the trees in the colour scheme.
constexpr int kTreeColourGroup = 6;

void ReportFailure(int nLine, LPCSTR lpszWhat) noexcept
{
    WriteFailureReport(kLogModuleManager, "DlgFormulaImpExp", nLine, lpszWhat);
}

CExpression* HostFormulaOfKey(const CExpression* pFormula)
{
    // The key alone decides the match, so a result means that the host holds a formula under the
    // same key, not that the two formulas have the same text.
    CExprNameMap* pMap = GetHostExprMap();
    CObject* pFound = nullptr;
    if (!pFormula || !pMap || !pMap->Lookup(pFormula->GetKey(), pFound) || !pFound)
        return nullptr;
    return static_cast<CValue*>(pFound)->GetFormula();
}

}  // namespace

int ChooseFormulaFile(BOOL bOpen, CString& rPath)
{
    static const char kFilter[] =
        "公式类型1 (*.EXP)|*.EXP|公式类型2 (*.FNC)|*.FNC|公式类型3 (*.DTA)|*.DTA|所有文件 (*.*)|*.*||";
    CKivFileDialogBase dlg(bOpen, "EXP", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr);
    // The dialog structure stores only the address of this buffer, so the buffer has to live until
    // DoModal and GetPathName are done. After a cancel rPath keeps its old value.
    char buffer[260] = {};
    dlg.m_ofn.lpstrFile = buffer;
    dlg.m_ofn.nMaxFile = sizeof buffer;
    dlg.m_ofn.lpstrTitle = bOpen ? "引入公式" : "输出公式";
    const int nResult = dlg.DoModal();
    if (nResult == IDOK)
        rPath = dlg.GetPathName();
    return nResult;
}

CDlgFormulaImpExp::CDlgFormulaImpExp(CWnd* pParent, CKivBaseDialog** ppOwnerSlot)
    : CKivBaseDialog(IDD_FORMULA_IMPEXP, pParent), m_tree("")
{
    m_ppOwnerSlot = ppOwnerSlot;
}

CDlgFormulaImpExp::~CDlgFormulaImpExp()
{
    // An exception that left a destructor would end the program, so it is logged here instead.
    try {
        ReleaseImportMap();
        delete m_pLegacy;
        m_pLegacy = nullptr;
    } catch (...) {
        ReportFailure(__LINE__, "~CDlgFormulaImpExp 异常退出!");
    }
}

void CDlgFormulaImpExp::ReleaseImportMap()
{
    // The items go first: none may point at a value that is gone.
    if (m_tree.GetSafeHwnd())
        m_tree.DeleteAllItems();
    m_tree.FreeNodes();
    m_tree.m_ownMap = nullptr;
    // The result goes back into the member because this method runs more than once: the destructor
    // calls it again after OnOK, OnCancel or ImportAll.
    m_pImportMap = CExprNameMap::RemoveAll(m_pImportMap, TRUE);
}

void CDlgFormulaImpExp::SetHint(LPCSTR text)
{
    m_hint = text ? text : "";
    SetDlgItemText(IDC_IMPEXP_HINT, m_hint);
}

BOOL CDlgFormulaImpExp::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    if (!m_tree.SubclassDlgItem(IDC_IMPEXP_TREE, this))
        return FALSE;
    m_tree.m_mode = kTreeModeCheck;
    m_tree.SetBkColor(g_GlobalDrawData.m_groups[kTreeColourGroup].m_clrBack);
    if (m_pManager)
        m_pManager->AttachTreeImages(&m_tree);
    // The check box stays hidden until OnItemPicked finds a same-name formula in the host.
    if (HWND h = GetDlgItemHandle(IDC_IMPEXP_SYSTEM))
        ::ShowWindow(h, SW_HIDE);
    try {
        FillPreview();
    } catch (...) {
        // Nothing of a preview that did not fill is imported.
        ReportFailure(__LINE__, DescribeOtherFailure("引入公式 "));
        ReleaseImportMap();
        delete m_pLegacy;
        m_pLegacy = nullptr;
        // ImportAll reads this flag and then commits nothing. A window that deletes itself is not
        // ended here, since ImportAll destroys it.
        m_bFailed = true;
        if (!m_bDeleteSelf)
            EndDialog(IDCANCEL);
        return FALSE;
    }
    return TRUE;
}

void CDlgFormulaImpExp::FillPreview()
{
    if (m_mode == kModeExport) {
        CString caption;
        caption.Format(" 输出公式 - \" %s \"", m_path.GetString());
        SetWindowText(caption);
        if (m_pManager)
            m_pManager->ForEachPage(&m_tree, kCopyFromPage);
        SetHint("请在要输出的公式名前或公式组前打钩。");
    } else {
        m_pImportMap = new CExprNameMap;
        m_tree.m_ownMap = m_pImportMap;
        // Cut records win over the path. They are freed and the pointer cleared as soon as the
        // tree has them, so the destructor's delete finds null; if a record throws, the handler in
        // OnInitDialog frees them.
        if (m_pLegacy) {
            for (const LegacyFormulaRecord& record : *m_pLegacy)
                ImportLegacyRecord(m_pImportMap, m_flags, record, &m_tree);
            delete m_pLegacy;
            m_pLegacy = nullptr;
        } else if (!m_path.IsEmpty()) {
            m_tree.LoadSaveGroupFile(TRUE, m_path, (m_flags & kImportTemporary) ? kLoadTemporary : 0);
        }
    }
    m_tree.ExpandAll();
    if (HTREEITEM hFirst = m_tree.GetRootItem())
        m_tree.EnsureVisible(hFirst);
}

CExpression* CDlgFormulaImpExp::SelectedSystemFormula() const
{
    const CFormulaTreeItem* pNode = m_tree.GetNode(m_tree.GetSelectedItem());
    const CExpression* pFormula = pNode && pNode->m_kind == kNodeFormula ? pNode->GetExpression() : nullptr;
    return HostFormulaOfKey(pFormula);
}

void CDlgFormulaImpExp::ShowTexts(const CExpression* pFormula)
{
    SetDlgItemText(IDC_IMPEXP_DESCRIPTION, pFormula ? pFormula->GetDescription().GetString() : "");
    SetDlgItemText(IDC_IMPEXP_NOTES, pFormula ? pFormula->GetNotes().GetString() : "");
    SetDlgItemText(IDC_IMPEXP_SOURCE, pFormula ? pFormula->GetSource().GetString() : "");
}

LRESULT CDlgFormulaImpExp::OnItemPicked(WPARAM, LPARAM lParam)
{
    const auto* pNode = reinterpret_cast<const CFormulaTreeItem*>(lParam);
    // Only a formula node that the tree maps back from its own item handle goes on; group nodes
    // leave the texts as they are.
    if (!pNode || m_tree.GetNode(pNode->m_item) != pNode || pNode->m_kind != kNodeFormula)
        return 0;
    const CExpression* pFormula = pNode->GetExpression();
    if (!pFormula)
        return 0;
    if (m_mode == kModeImport) {
        const bool bClash = HostFormulaOfKey(pFormula) != nullptr;
        SetHint(bClash ? "系统存在同名公式,再次点击名称可以更名。" : "");
        // The box is cleared at each pick so that it agrees with the preview texts shown below.
        // BM_SETCHECK sends no BN_CLICKED, so OnShowSystemFormula does not run from here.
        if (HWND h = GetDlgItemHandle(IDC_IMPEXP_SYSTEM)) {
            ::SendMessageA(h, BM_SETCHECK, BST_UNCHECKED, 0);
            ::ShowWindow(h, bClash ? SW_SHOW : SW_HIDE);
        }
    }
    ShowTexts(pFormula);
    return 0;
}

void CDlgFormulaImpExp::OnShowSystemFormula()
{
    const CFormulaTreeItem* pNode = m_tree.GetNode(m_tree.GetSelectedItem());
    const CExpression* pPreview = pNode && pNode->m_kind == kNodeFormula ? pNode->GetExpression() : nullptr;
    if (!pPreview)
        return;
    if (IsDlgButtonChecked(IDC_IMPEXP_SYSTEM) == BST_CHECKED) {
        CExpression* pSystem = HostFormulaOfKey(pPreview);
        // A protected formula of the host shows only to whom gives its password.
        if (!pSystem || (!pSystem->GetPassword().IsEmpty() && !PromptFormulaPassword("请输入公式密码", pSystem))) {
            // The click has already set the box; taking the check back keeps it in step with the
            // preview texts, which are still shown, and the tree stays enabled.
            CheckDlgButton(IDC_IMPEXP_SYSTEM, BST_UNCHECKED);
            return;
        }
        // While the host's texts are shown the tree is locked, so the selection cannot move and
        // clearing the box returns to the same preview formula.
        m_tree.EnableWindow(FALSE);
        ShowTexts(pSystem);
    } else {
        m_tree.EnableWindow(TRUE);
        ShowTexts(pPreview);
    }
}

BOOL CDlgFormulaImpExp::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && m_tree.GetSafeHwnd()) {
        // Enter goes to the tree only when the tree has the focus, and then on to the base class.
        // F2 goes to the tree from any control of the dialog and ends here.
        if (pMsg->wParam == VK_RETURN && ::GetFocus() == m_tree.GetSafeHwnd())
            m_tree.SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
        else if (pMsg->wParam == VK_F2) {
            m_tree.SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
            return TRUE;
        }
    }
    return CKivBaseDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgFormulaImpExp::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_IMPEXP_SYSTEM && HIWORD(wParam) == BN_CLICKED) {
        OnShowSystemFormula();
        return TRUE;
    }
    return CKivBaseDialog::OnCommand(wParam, lParam);
}

BOOL CDlgFormulaImpExp::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_TREE_ITEM_PICKED) {
        *pResult = OnItemPicked(wParam, lParam);
        return TRUE;
    }
    return CKivBaseDialog::OnUserMessage(message, wParam, lParam, pResult);
}

bool CDlgFormulaImpExp::ResolveClash(DWORD nListFlags)
{
    // The result 8 reports a clash; with another result the import goes on without a question.
    // OnOK asks with 8, ImportAll adds kImportEverything to it.
    if (m_tree.SelectFirstListedFormula(nListFlags, nullptr) != 8)
        return true;
    // The conflict dialog gets the address of m_flags, so the choice made there is what Commit
    // later passes on.
    CDlgImportConflict dlg(this, &m_flags);
    if (dlg.DoModal() != IDOK)
        return false;
    return (m_flags & kImportReturn) == 0;
}

void CDlgFormulaImpExp::Commit()
{
    if (m_pManager)
        CommitImport(m_tree, *m_pManager, m_flags, &PromptFormulaPassword);
}

void CDlgFormulaImpExp::OnOK()
{
    if (m_mode == kModeExport) {
        // The count stays 0 when the writer throws, so an exception and an empty result both end
        // in the same message, with the dialog still open.
        int nStored = 0;
        try {
            nStored = m_tree.LoadSaveGroupFile(FALSE, m_path, 0);
        } catch (...) {
            ReportFailure(__LINE__, DescribeOtherFailure("输出公式 "));
        }
        if (!nStored) {
            AfxModuleMessageBox(m_hWnd, "输出公式失败！", "提示", MB_OK | MB_ICONINFORMATION);
            return;
        }
        EndDialog(IDOK);
        return;
    }
    try {
        if (!ResolveClash(8))
            return;  // the user may change the checks and try again
        Commit();
    } catch (...) {
        ReportFailure(__LINE__, DescribeOtherFailure("引入公式 "));
    }
    ReleaseImportMap();
    EndDialog(IDOK);
}

void CDlgFormulaImpExp::OnCancel()
{
    // The release comes first, while the tree window still exists and its items can be deleted.
    ReleaseImportMap();
    CKivBaseDialog::OnCancel();
}

void CDlgFormulaImpExp::ImportAll()
{
    try {
        if (!m_bFailed && ResolveClash(kImportEverything | 8))
            Commit();
    } catch (...) {
        ReportFailure(__LINE__, DescribeOtherFailure("引入公式 "));
    }
    ReleaseImportMap();
    // DestroyWindow leads to PostNcDestroy, which deletes a self-deleting dialog, so nothing may
    // touch the object after this call.
    if (m_hWnd)
        DestroyWindow();
}

void CDlgFormulaImpExp::PostNcDestroy()
{
    CKivBaseDialog::PostNcDestroy();
    if (m_bDeleteSelf)
        delete this;
}
