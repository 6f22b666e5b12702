/*
 * Offers completion entries in a popup list and sends the chosen one to the script view as an
 * insert request. Create comes first, since it stores the view whose maps Fill searches and to
 * which Choose sends; then Fill stores the rows and the script range, ShowAt places the window,
 * and Choose or Hide ends the round. WindowProc splits the keyboard between the list and the view.
 */
#include "manager/win/FormulaListPopup.h"

#include <commctrl.h>
#include <richedit.h>

#include "formula/Values.h"
#include "framework/win/ImageList.h"
#include "manager/FormulaEditCore.h"
#include "manager/FormulaListRules.h"
#include "manager/win/ScriptEditView.h"

IMPLEMENT_DYNAMIC(CFormulaListPopup, CListCtrl)

CFormulaListPopup::CFormulaListPopup() noexcept : m_nStart(0), m_nEnd(0), m_pView(nullptr) {}

CFormulaListPopup::~CFormulaListPopup()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CFormulaListPopup::Create(CCompileEditView* pView)
{
    if (GetSafeHwnd() || !pView || !pView->GetSafeHwnd())
        return FALSE;
    m_pView = pView;
    AfxInitCommonControls();
    // A popup owned by the top-level window stays above it and is destroyed along with it.
    HWND hOwner = ::GetAncestor(pView->GetSafeHwnd(), GA_ROOT);
    const DWORD dwStyle = WS_POPUP | WS_BORDER | LVS_SINGLESEL | LVS_REPORT | LVS_SORTASCENDING | LVS_NOSORTHEADER;
    if (!CWnd::CreateEx(WS_EX_DLGMODALFRAME, WC_LISTVIEWA, nullptr, dwStyle, 0, 0, 200, 170, hOwner, nullptr))
        return FALSE;
    // Much wider than the 200-pixel window, so long entries are not cut at the column's edge.
    InsertColumn(0, "请您选择", LVCFMT_CENTER, 10000);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    return TRUE;
}

int CFormulaListPopup::Fill(const CString& word, int nFlag, int nStart, int nEnd)
{
    m_nStart = nStart;
    m_nEnd = nEnd;
    if (!GetSafeHwnd())
        return 0;
    DeleteAllItems();
    if (!m_pView)
        return 0;
    const std::vector<FormulaListEntry> entries =
        CompletionEntries(word, nFlag, m_pView->GetExprMap(), m_pView->GetFuncMap());
    int nRow = 0;
    for (const FormulaListEntry& entry : entries) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = nRow;
        item.pszText = const_cast<LPSTR>(static_cast<LPCSTR>(entry.text));
        // The list sorts its rows, so the final row may differ from nRow; the pointer travels with
        // its text. It is not owned here and must stay valid as long as the row, because Choose
        // dereferences it.
        item.lParam = reinterpret_cast<LPARAM>(entry.pValue);
        if (InsertItem(&item) >= 0)
            ++nRow;
    }
    return GetItemCount();
}

void CFormulaListPopup::ShowAt(POINT ptScreen)
{
    if (!GetSafeHwnd())
        return;
    // A visible list is only moved. For a hidden one SWP_NOZORDER is dropped, so that HWND_TOP
    // takes effect, and SWP_SHOWWINDOW is added.
    UINT nFlags = SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER;
    if (!IsWindowVisible())
        nFlags = (nFlags & ~SWP_NOZORDER) | SWP_SHOWWINDOW;
    ::SetWindowPos(m_hWnd, HWND_TOP, ptScreen.x, ptScreen.y, 0, 0, nFlags);
}

void CFormulaListPopup::Hide(bool bFocusView)
{
    if (!GetSafeHwnd())
        return;
    // Asked before hiding, because hiding can itself move the focus away.
    const bool bHadFocus = ::GetFocus() == m_hWnd;
    if (IsWindowVisible())
        ShowWindow(SW_HIDE);
    if (bFocusView && bHadFocus && m_pView && m_pView->GetSafeHwnd())
        m_pView->SetFocus();
}

void CFormulaListPopup::Choose()
{
    if (!GetSafeHwnd() || !m_pView || !m_pView->GetSafeHwnd() || GetItemCount() == 0)
        return;
    int nRow = GetSelectionMark();
    if (nRow < 0 || nRow >= GetItemCount()) {
        nRow = 0;
        SetSelectionMark(0);
    }
    const CString text = CompletionChoiceText(GetItemText(nRow, 0));
    auto* pValue = reinterpret_cast<CValue*>(GetItemData(nRow));
    // A function or formula replaces the word being typed; any other text
    // goes to the caret.
    if (pValue && (pValue->GetFlags() & (kValueFunction | kValueFormula))) {
        // Selecting the typed word makes the insertion replace it: a two-character word starting
        // at 10 gives the range 10 to 12.
        CHARRANGE range = {m_nStart, m_nEnd};
        m_pView->SendMessage(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    }
    // Owned here: SendMessage returns after the view has handled the request, and the string is
    // deleted right then, so the view must not keep the pointer.
    auto* pText = new CString(text);
    InsertRequest request = {};
    // The view's caret positions count characters, not bytes.
    request.nCaretOffset = static_cast<uint16_t>(CharCount936(text));
    request.pData = pText;
    m_pView->SendMessage(WM_SCRIPT_INSERT, 0, reinterpret_cast<LPARAM>(&request));
    delete pText;
    Hide(false);
    if (m_pView->GetSafeHwnd())
        m_pView->SetFocus();
}

void CFormulaListPopup::ForwardToView(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_pView || !m_pView->GetSafeHwnd())
        return;
    // Moving the focus sends WM_KILLFOCUS to the list, which hides it before the view handles the
    // key.
    m_pView->SetFocus();
    m_pView->SendMessage(message, wParam, lParam);
}

LRESULT CFormulaListPopup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_RETURN:
            Choose();
            return 0;
        case VK_ESCAPE:
        case VK_LEFT:
        case VK_RIGHT:
            Hide();
            return 0;
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_UP:
        case VK_DOWN:
            // Left to the control, which moves the selection with these keys.
            break;
        default:
            ForwardToView(message, wParam, lParam);
            return 0;
        }
        break;
    case WM_CHAR:
        // The characters of Enter and Esc follow keys the list used itself.
        if (wParam == '\r' || wParam == '\n' || wParam == 0x1B)
            return 0;
        ForwardToView(message, wParam, lParam);
        return 0;
    case WM_LBUTTONDBLCLK: {
        // The control goes first, so that the double-clicked row has the selection mark that
        // Choose reads.
        const LRESULT lResult = CListCtrl::WindowProc(message, wParam, lParam);
        Choose();
        return lResult;
    }
    case WM_KILLFOCUS: {
        const LRESULT lResult = CListCtrl::WindowProc(message, wParam, lParam);
        // The focus is already on its way to another window and must not be pulled back to the
        // view.
        Hide(false);
        return lResult;
    }
    default:
        break;
    }
    return CListCtrl::WindowProc(message, wParam, lParam);
}

void CFormulaListPopup::PostNcDestroy()
{
    CListCtrl::PostNcDestroy();
    // Fill, Choose and ForwardToView test this pointer; a new Create sets it again.
    m_pView = nullptr;
}
