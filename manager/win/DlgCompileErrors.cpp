/*
 * Turns the records of a script compile into list rows and moves the script's selection to the
 * first failing text. The path is BeginCompile, then a WM_COMPILE_ERROR message per record through
 * OnUserMessage into OnCompileError, then EndCompile. The flag m_bCompiling gates that path:
 * records that arrive while it is off are dropped. SelectInScript works on m_strCompiledText, so
 * the stored text has to be the one the record positions were counted in.
 */
#include "manager/win/DlgCompileErrors.h"

#include <commctrl.h>
#include <richedit.h>

#include "formula/CompileError.h"
#include "framework/win/DataExchange.h"
#include "manager/CompileErrorRows.h"
#include "resources/EditorPaneIds.h"

IMPLEMENT_DYNAMIC(CDlgCompileErrors, CKivBaseDialog)

static_assert(WM_COMPILE_ERROR == 0x465, "the compile owner's message");

LRESULT CCompileErrorList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The list shows its horizontal bar whenever it lays out again; taking
    // the style away before the frame is measured keeps it hidden.
    if (message == WM_NCCALCSIZE && m_hWnd)
        ::SetWindowLongA(m_hWnd, GWL_STYLE, ::GetWindowLongA(m_hWnd, GWL_STYLE) & ~WS_HSCROLL);
    return CListCtrl::WindowProc(message, wParam, lParam);
}

CDlgCompileErrors::CDlgCompileErrors(CWnd* pParent, CWnd* pScriptView)
    : CKivBaseDialog(IDD, pParent), m_pScriptView(pScriptView)
{
    // Runs in the constructor body, when the members exist and virtual calls already reach this
    // class, so overrides triggered by Create may use m_list and m_images.
    CreatePane(AfxGetSafeHwnd(pParent));
}

CDlgCompileErrors::CDlgCompileErrors(HWND hParent, CWnd* pScriptView)
    : CKivBaseDialog(IDD, nullptr), m_pScriptView(pScriptView)
{
    CreatePane(hParent);
}

void CDlgCompileErrors::CreatePane(HWND hParent)
{
    SetParentHandle(hParent);
    // The role is taken only with a real window; after a failed Create m_hWnd stays null and the
    // other methods test for that.
    if (Create(IDD, hParent))
        SetCompileOwner(m_hWnd);
}

CDlgCompileErrors::~CDlgCompileErrors()
{
    // The window must go while this class is still alive: from a base destructor the virtual
    // OnDestroy would no longer reach the override that gives up the owner role.
    if (m_hWnd)
        DestroyWindow();
}

void CDlgCompileErrors::DoDataExchange(CDataExchange* pDX)
{
    CKivBaseDialog::DoDataExchange(pDX);
    DDX_KivControl(pDX, IDC_COMPILE_ERROR_LIST, m_list);
}

BOOL CDlgCompileErrors::OnInitDialog()
{
    CKivBaseDialog::OnInitDialog();
    // A failed load is tolerated: rows are still inserted, just without pictures.
    if (m_images.Create(IDB_COMPILE_RESULT_IMAGES, 16, 0, RGB(0x00, 0x80, 0x80)))
        m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.InsertColumn(0, "", LVCFMT_CENTER, 10000);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    m_list.ShowScrollBar(SB_HORZ, FALSE);
    m_list.ShowScrollBar(SB_VERT, TRUE);
    return TRUE;
}

void CDlgCompileErrors::OnSize(UINT nType, int cx, int cy)
{
    CKivBaseDialog::OnSize(nType, cx, cy);
    // A size message can arrive during creation, before DoDataExchange has attached the list.
    if (m_list.m_hWnd)
        m_list.MoveWindow(0, 0, cx, cy, TRUE);
}

void CDlgCompileErrors::OnDestroy()
{
    // Later compiles must find no owner, never a handle the system reuses.
    ClearCompileOwner(m_hWnd);
    // An EndCompile that comes after the window is gone then adds no row.
    m_bCompiling = false;
    CKivBaseDialog::OnDestroy();
}

BOOL CDlgCompileErrors::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMPILE_ERROR) {
        *pResult = OnCompileError(reinterpret_cast<const CExprError*>(lParam));
        return TRUE;
    }
    return CKivBaseDialog::OnUserMessage(message, wParam, lParam, pResult);
}

void CDlgCompileErrors::ClearList()
{
    if (m_list.m_hWnd)
        m_list.DeleteAllItems();
}

void CDlgCompileErrors::BeginCompile(LPCSTR pszCompiledText)
{
    ClearList();
    // Null and "" differ here: an empty string counts as given text, while null makes
    // SelectInScript fetch the view's text later.
    m_bHaveText = pszCompiledText != nullptr;
    m_strCompiledText = pszCompiledText ? pszCompiledText : "";
    m_bCompiling = true;
    // Registered again: a dialog of another kind may have taken the role.
    if (m_hWnd)
        SetCompileOwner(m_hWnd);
}

void CDlgCompileErrors::EndCompile(int nErrors)
{
    // OnCompileError ignores calls while m_bCompiling is off, so the flag is cleared after this
    // call. With nErrors 0 and a success row already present, GetRowCount is 1 and no second one
    // is added.
    if (m_bCompiling && nErrors == 0 && GetRowCount() == 0)
        OnCompileError(nullptr);
    m_bCompiling = false;
}

LRESULT CDlgCompileErrors::OnCompileError(const CExprError* pError)
{
    if (!m_hWnd || !m_bCompiling)
        return 0;
    // Counted before the insertion, so 0 marks the first error. A third error finds n == 2 and
    // adds its row without moving the selection.
    const int n = GetRowCount();
    if (!pError) {
        InsertRow(CompileSuccessRowText(), kImageSuccess);
        return 0;
    }
    InsertRow(FormatCompileErrorRow(*pError), kImageError);
    if (n == 0)
        SelectInScript(pError->m_nStart, pError->m_nEnd);
    return 0;
}

void CDlgCompileErrors::InsertRow(LPCSTR text, int nImage)
{
    if (!m_list.m_hWnd)
        return;
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    // The index equals the current count, which appends: with two rows the new one gets index 2.
    item.iItem = GetRowCount();
    item.pszText = const_cast<LPSTR>(text);
    item.iImage = nImage;
    m_list.InsertItem(&item);
}

void CDlgCompileErrors::SelectInScript(int nStart, int nEnd)
{
    // A record with a negative position keeps its row but selects nothing.
    if (nStart < 0 || nEnd < 0 || !m_pScriptView || !m_pScriptView->m_hWnd)
        return;
    if (!m_bHaveText) {
        m_strCompiledText = m_pScriptView->GetWindowText();
        m_bHaveText = true;
    }
    long nSelStart = 0, nSelEnd = 0;
    if (!ErrorSelection(m_strCompiledText.GetString(), m_strCompiledText.GetLength(), nStart, nEnd, nSelStart,
                        nSelEnd))
        return;
    // SendMessage returns after the view has handled the message, so a range on the stack is
    // enough.
    CHARRANGE range = {nSelStart, nSelEnd};
    m_pScriptView->SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    m_pScriptView->SendMessage(EM_SCROLLCARET);
}

int CDlgCompileErrors::GetRowCount() const
{
    return m_list.m_hWnd ? m_list.GetItemCount() : 0;
}

CString CDlgCompileErrors::GetRowText(int nRow) const
{
    return m_list.m_hWnd ? m_list.GetItemText(nRow, 0) : CString();
}

int CDlgCompileErrors::GetRowImage(int nRow) const
{
    if (!m_list.m_hWnd)
        return -1;
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = nRow;
    // -1 stands for a missing window as well as for a row that cannot be read.
    return m_list.GetItem(&item) ? item.iImage : -1;
}
