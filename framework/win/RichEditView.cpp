/*
 * Makes a view whose own window is the rich edit control, with a helper control object that
 * borrows the same handle. Creation sends WM_CREATE, where OnCreate makes the document and points
 * the helper at the window; OnNcDestroy clears the helper's handle, but the document stays until
 * the view object is destroyed. Text is read and replaced in the control directly, while the
 * document holds just the modified flag.
 */
#include "framework/win/RichEditView.h"

IMPLEMENT_DYNCREATE(CRichEditDoc, CObject)
IMPLEMENT_DYNAMIC(CRichEditView, CView)

CRichEditView::CRichEditView() noexcept : m_pDocument(nullptr) {}

CRichEditView::~CRichEditView()
{
    // The handle is borrowed, so it is dropped before m_ctrl's own destructor runs.
    m_ctrl.m_hWnd = nullptr;
    delete m_pDocument;
    m_pDocument = nullptr;
}

BOOL CRichEditView::Create(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParent, UINT nID)
{
    if (!AfxInitRichEdit2())
        return FALSE;
    return CWnd::CreateEx(dwExStyle, CRichEditCtrl::kClassName, nullptr, dwStyle | WS_CHILD, rect, pParent, nID);
}

CRichEditCtrl& CRichEditView::GetRichEditCtrl() noexcept
{
    // Refreshed on every call so that the helper follows the view's current window, or becomes
    // null with it.
    m_ctrl.m_hWnd = m_hWnd;
    return m_ctrl;
}

const CRichEditCtrl& CRichEditView::GetRichEditCtrl() const noexcept
{
    auto& ctrl = const_cast<CRichEditCtrl&>(m_ctrl);
    ctrl.m_hWnd = m_hWnd;
    return m_ctrl;
}

int CRichEditView::OnCreate(LPCREATESTRUCTA lpCreateStruct)
{
    if (CView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // A document left from an earlier window of this view is kept.
    if (!m_pDocument)
        m_pDocument = new CRichEditDoc;
    m_ctrl.m_hWnd = m_hWnd;
    return 0;
}

void CRichEditView::OnNcDestroy()
{
    m_ctrl.m_hWnd = nullptr;
    CView::OnNcDestroy();
}

CString CRichEditView::GetText() const
{
    CString text;
    if (!m_hWnd)
        return text;
    GETTEXTLENGTHEX gtl = {};
    gtl.flags = GTL_USECRLF | GTL_PRECISE | GTL_NUMBYTES;
    gtl.codepage = 936;
    const long nBytes = static_cast<long>(::SendMessageA(m_hWnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gtl), 0));
    if (nBytes <= 0)
        return text;
    // The byte count may be an upper bound only; the control tells what it wrote.
    const int nBuf = static_cast<int>(nBytes) * 2 + 2;
    // A reported 100 bytes gives a buffer of 202.
    GETTEXTEX gt = {};
    gt.cb = static_cast<DWORD>(nBuf);
    gt.flags = GT_USECRLF;
    gt.codepage = 936;
    char* p = text.GetBuffer(nBuf);
    p[0] = '\0';
    const int nGot = static_cast<int>(::SendMessageA(m_hWnd, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt),
                                                     reinterpret_cast<LPARAM>(p)));
    text.ReleaseBuffer(nGot > 0 && nGot < nBuf ? nGot : 0);
    if (!text.IsEmpty())
        return text;
    // A control without GETTEXTEX: its range text breaks lines with CR alone.
    const CString raw = GetRichEditCtrl().GetTextRange(0, -1);
    // A CR not already followed by LF gets one: "a\rb\r\nc" becomes "a\r\nb\r\nc", and a CR at the
    // very end is completed too.
    for (int i = 0; i < raw.GetLength(); ++i) {
        text += raw[i];
        if (raw[i] == '\r' && (i + 1 >= raw.GetLength() || raw[i + 1] != '\n'))
            text += '\n';
    }
    return text;
}

void CRichEditView::ReplaceAll(LPCSTR lpszText, BOOL bCanUndo)
{
    if (!m_hWnd)
        return;
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    ctrl.SetSel(0, -1);
    ctrl.ReplaceSel(lpszText ? lpszText : "", bCanUndo);
    // Text put in by this call counts as unmodified, so the flag is cleared after the replacement.
    if (m_pDocument)
        m_pDocument->SetModifiedFlag(FALSE);
}

BOOL CRichEditView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    switch (LOWORD(wParam)) {
    case ID_EDIT_COPY:
        SendMessage(WM_COPY);
        return TRUE;
    case ID_EDIT_CUT:
        SendMessage(WM_CUT);
        return TRUE;
    case ID_EDIT_PASTE:
        SendMessage(WM_PASTE);
        return TRUE;
    case ID_EDIT_SELECT_ALL:
        GetRichEditCtrl().SetSel(0, -1);
        return TRUE;
    default:
        return CView::OnCommand(wParam, lParam);
    }
}
