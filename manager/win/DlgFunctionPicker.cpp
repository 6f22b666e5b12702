/*
 * Lists functions by category and sends the chosen one's prototype to the script view of the
 * editor. Construction creates the window at once, and OnInitDialog fills both lists. Selecting a
 * category refills the function list, and selecting a function shows its help. The insert button
 * and the activation of a row both end in OnInsertFunction. One file-level slot holds the single
 * picker: GetFunctionPicker fills it, and it is cleared when the window is destroyed.
 */
#include "manager/win/DlgFunctionPicker.h"

#include <commctrl.h>

#include <vector>

#include "formula/FunExpresion.h"
#include "formula/Values.h"
#include "manager/FormulaEditCore.h"
#include "manager/FormulaListRules.h"
#include "manager/FormulaTreeItem.h"
#include "manager/win/DlgFormulaEdit.h"
#include "manager/win/ScriptEditView.h"
#include "shell/HostHandshake.h"

IMPLEMENT_DYNAMIC(CDlgFunctionPicker, CKivBaseDialog)

namespace {

// Typed as the base class because its address is handed to the picker as a CKivBaseDialog** slot;
// readers cast it back.
CKivBaseDialog* g_pFunctionPicker = nullptr;

}  // namespace

CDlgFunctionPicker* GetFunctionPicker(CDlgFormulaEdit* pEditor, bool bCreate)
{
    // An existing picker is returned whatever the arguments are. With bCreate false this is a
    // plain lookup that may give null.
    if (g_pFunctionPicker || !bCreate || !pEditor || !pEditor->GetSafeHwnd())
        return static_cast<CDlgFunctionPicker*>(g_pFunctionPicker);
    // The maps of the script view are preferred, with the host's as fallback for an editor without
    // a view.
    CExprNameMap* pFuncs = pEditor->m_pView ? pEditor->m_pView->GetFuncMap() : GetHostFuncMap();
    CExprNameMap* pExprs = pEditor->m_pView ? pEditor->m_pView->GetExprMap() : GetHostExprMap();
    auto* pPicker = new CDlgFunctionPicker(pEditor, pFuncs, pExprs, &g_pFunctionPicker);
    // The slot is still empty here, so a failed picker is deleted without leaving a dangling
    // pointer.
    if (!pPicker->GetSafeHwnd()) {
        delete pPicker;
        return nullptr;
    }
    g_pFunctionPicker = pPicker;
    return pPicker;
}

void DestroyFunctionPicker()
{
    if (g_pFunctionPicker && g_pFunctionPicker->GetSafeHwnd())
        g_pFunctionPicker->DestroyWindow();  // PostNcDestroy clears the slot and deletes it
}

CDlgFunctionPicker::CDlgFunctionPicker(CDlgFormulaEdit* pEditor, CExprNameMap* pFuncMap, CExprNameMap* pExprMap,
                                       CKivBaseDialog** ppOwnerSlot)
    : CKivBaseDialog(IDD_FUNCTION_PICKER, pEditor), m_pEditor(pEditor), m_pFuncMap(pFuncMap), m_pExprMap(pExprMap),
      m_bBound(false)
{
    m_ppOwnerSlot = ppOwnerSlot;
    // OnInitDialog runs inside this call and already reads m_pFuncMap, so the members must be set
    // before it. A derived class would not get its own overrides called at this point.
    Create(IDD_FUNCTION_PICKER, pEditor);
}

CDlgFunctionPicker::~CDlgFunctionPicker() = default;

void CDlgFunctionPicker::DoDataExchange(CDataExchange* pDX)
{
    CKivBaseDialog::DoDataExchange(pDX);
    // Data exchange runs again with every UpdateData, but the controls are to be bound only once.
    if (m_bBound)
        return;
    DDX_KivControl(pDX, IDC_FP_HELP, m_help);
    DDX_KivControl(pDX, IDC_FP_CATEGORIES, m_categories);
    DDX_KivControl(pDX, IDC_FP_FUNCTIONS, m_functions);
    m_bBound = true;
}

BOOL CDlgFunctionPicker::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    m_categories.InitList();
    // Small icons in one column as wide as the list: the list view's own
    // column width would push the images out of sight.
    RECT rc = {0, 0, 0, 0};
    m_categories.GetClientRect(&rc);
    if (rc.right > 0)
        m_categories.SetColumnWidth(0, rc.right);
    // Row, category number and image index are the same value. OnCategoryChanged relies on this
    // when it passes the row on as the category.
    for (int i = 0; i < kFunctionCategoryCount; ++i) {
        CString text(kFunctionCategories[i]);
        text += "函数";
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = i;
        // Points into the local string, which only has to live until InsertItem returns, as the
        // list keeps its own copy.
        item.pszText = const_cast<LPSTR>(static_cast<LPCSTR>(text));
        item.iImage = i;
        item.lParam = 0;
        m_categories.InsertItem(&item);
    }
    m_functions.InsertColumn(0, "请选择函数：", LVCFMT_CENTER, 280);
    m_functions.InitList();
    FillFunctions(0);
    return TRUE;
}

void CDlgFunctionPicker::FillFunctions(short nCategory)
{
    std::vector<FunctionPickerRow> rows;
    // The rows are collected before the old ones are deleted, so a category that is refused leaves
    // the list as it was.
    if (!m_functions.GetSafeHwnd() || !FunctionPickerRows(m_pFuncMap, nCategory, rows))
        return;
    m_functions.DeleteAllItems();
    int nRow = 0;
    for (const FunctionPickerRow& row : rows) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = nRow;
        item.pszText = const_cast<LPSTR>(static_cast<LPCSTR>(row.text));
        item.iImage = row.nImage;
        // Converted to CValue* before it becomes a number, because the readers cast it back to
        // exactly that type. A derived pointer may have a different address.
        item.lParam = reinterpret_cast<LPARAM>(static_cast<CValue*>(row.pFunction));
        // The counter moves only on success, so a failed row leaves no gap in the indices.
        if (m_functions.InsertItem(&item) >= 0)
            ++nRow;
    }
}

LRESULT CDlgFunctionPicker::OnCategoryChanged(const NMLISTVIEW* pNotice)
{
    // Moving from row 0 to row 3 also reports row 0 with a new state of 0; that is skipped and
    // only row 3 fills the list. An index of -1 stands for all rows and names no category.
    if (pNotice->uNewState != 0 && pNotice->iItem != -1)
        FillFunctions(static_cast<short>(pNotice->iItem));
    return 0;
}

LRESULT CDlgFunctionPicker::OnFunctionChanged(const NMLISTVIEW* pNotice)
{
    // Losing the selection changes nothing, so the last help text stays in view.
    if (!m_help.GetSafeHwnd() || pNotice->uNewState == 0 || pNotice->iItem == -1)
        return 0;
    auto* pValue = reinterpret_cast<CValue*>(m_functions.GetItemData(pNotice->iItem));
    if (pValue && (pValue->GetFlags() & kValueFunction))
        m_help.SetWindowText(pValue->GetHelpText());
    return 0;
}

void CDlgFunctionPicker::OnInsertButton()
{
    // Stays -1 without a list window or a selection mark, and then nothing is inserted.
    const int nRow = m_functions.GetSafeHwnd() ? m_functions.GetSelectionMark() : -1;
    if (nRow < 0)
        return;
    OnInsertFunction(reinterpret_cast<CValue*>(m_functions.GetItemData(nRow)));
}

LRESULT CDlgFunctionPicker::OnInsertFunction(CValue* pValue)
{
    // The flag test also guards the cast to CFunExpresion below, which is valid only for function
    // values.
    if (!pValue || !m_pEditor || !(pValue->GetFlags() & kValueFunction))
        return 0;
    CScriptEditViewFormula* pView = m_pEditor->m_pView;
    if (!pView || !pView->GetSafeHwnd())
        return 0;
    auto* pText = new CString;
    InsertRequest request = {};
    request.nCaretOffset = static_cast<uint16_t>(PrototypeInsert(static_cast<CFunExpresion*>(pValue), *pText));
    request.pData = pText;
    // Must be a send and not a post: the request is on the stack and the text is deleted right
    // after. The receiver must not keep either pointer.
    pView->SendMessage(WM_SCRIPT_INSERT, 0, reinterpret_cast<LPARAM>(&request));
    delete pText;
    return 0;
}

BOOL CDlgFunctionPicker::PreTranslateMessage(MSG* pMsg)
{
    // A right click in the help box with nothing selected selects its text.
    if (pMsg->message == WM_RBUTTONDOWN && m_help.GetSafeHwnd() && pMsg->hwnd == m_help.GetSafeHwnd()) {
        DWORD dwStart = 0;
        DWORD dwEnd = 0;
        m_help.SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart), reinterpret_cast<LPARAM>(&dwEnd));
        if (dwStart == dwEnd) {
            // 0 and -1 select the whole text. The click itself is still passed on below, so its
            // normal handling follows.
            m_help.SendMessage(EM_SETSEL, 0, -1);
            m_help.SendMessage(EM_SCROLLCARET, 0, 0);
        }
    }
    return CKivBaseDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgFunctionPicker::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    // These two commands are swallowed without any action.
    case IDC_FP_NEW:
    case IDC_FP_MODIFY:
        return TRUE;
    case IDC_FP_INSERT:
        if (HIWORD(wParam) == BN_CLICKED)
            OnInsertButton();
        return TRUE;
    default:
        return CKivBaseDialog::OnCommand(wParam, lParam);
    }
}

BOOL CDlgFunctionPicker::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
    // The code is tested before the cast below, because only some notifications carry an
    // NMLISTVIEW behind the common header.
    if (pHeader && pHeader->code == static_cast<UINT>(LVN_ITEMCHANGED)) {
        const auto* pNotice = reinterpret_cast<const NMLISTVIEW*>(lParam);
        if (pHeader->idFrom == IDC_FP_CATEGORIES) {
            *pResult = OnCategoryChanged(pNotice);
            return TRUE;
        }
        if (pHeader->idFrom == IDC_FP_FUNCTIONS) {
            *pResult = OnFunctionChanged(pNotice);
            return TRUE;
        }
    }
    return CKivBaseDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CDlgFunctionPicker::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // lParam is taken as the value pointer that FillFunctions stored in the row; a zero inserts
    // nothing.
    if (message == WM_REPORT_ITEM_ACTIVATED) {
        *pResult = OnInsertFunction(reinterpret_cast<CValue*>(lParam));
        return TRUE;
    }
    return CKivBaseDialog::OnUserMessage(message, wParam, lParam, pResult);
}
