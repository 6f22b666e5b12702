/*
 * Implements a rich edit view for formula scripts with colouring, respelling, name completion and
 * hover help. An edit is noted in m_changes before the control carries it out; the EN_CHANGE that
 * follows leads to OnScriptChanged, which takes a recolouring plan from the notes and formats the
 * text concerned. m_bFormatting is set while the view itself changes the control, so that its own
 * steps are neither noted nor formatted again. The base view holds input, completion and tips, and
 * leaves word lists, colouring and help by position to CScriptEditViewFormula.
 */
#include "manager/win/ScriptEditView.h"

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/FunExpresion.h"
#include "formula/Values.h"
#include "framework/grid/GridCtrl.h"
#include "manager/FormulaEditCore.h"
#include "manager/FormulaTreeCore.h"
#include "manager/win/DlgFormulaEdit.h"
#include "manager/win/FormulaListPopup.h"
#include "shell/win/DataTip.h"
#include "shell/win/GlobalDrawData.h"
#include "shell/win/KivMenu.h"

IMPLEMENT_DYNAMIC(CCompileEditView, CRichEditView)
IMPLEMENT_DYNCREATE(CScriptEditViewFormula, CCompileEditView)

namespace {

// The editor dialog the views report to. It is not owned here and may be null, so each use in the
// views tests it first.
CDlgFormulaEdit* g_pFormulaEdit = nullptr;

}  // namespace

CDlgFormulaEdit* GetFormulaEditDialog() noexcept { return g_pFormulaEdit; }
void SetFormulaEditDialog(CDlgFormulaEdit* pEditor) noexcept { g_pFormulaEdit = pEditor; }

// ---- CCompileEditView ---------------------------------------------------------------------

CCompileEditView::CCompileEditView() noexcept
    : m_dwFlags(1),
      m_pExprMap(nullptr),
      m_pVarMap(nullptr),
      m_pFuncMap(nullptr),
      m_pPeriodDialog(nullptr),
      m_pContextMenu(nullptr),
      m_bArrowCursor(FALSE),
      m_pTip(nullptr),
      m_bTyped(FALSE),
      m_pCompletion(nullptr),
      m_bFormatting(FALSE)
{
}

// Frees what the view made on demand: the period dialog, whose window goes before its object, the
// completion list and the context menu. The name maps and the tip window are left alone, since the
// view did not create them.
CCompileEditView::~CCompileEditView()
{
    if (m_pPeriodDialog) {
        if (m_pPeriodDialog->GetSafeHwnd())
            m_pPeriodDialog->DestroyWindow();
        delete m_pPeriodDialog;
        m_pPeriodDialog = nullptr;
    }
    DestroyCompletion();
    delete m_pContextMenu;
    m_pContextMenu = nullptr;
}

// The maps are borrowed: they must outlive the view or be replaced here before they go. Set them
// before BuildKeywords, which does nothing while the function map is null.
void CCompileEditView::SetNameMaps(CExprNameMap* pExprMap, CExprNameMap* pVarMap, CExprNameMap* pFuncMap) noexcept
{
    m_pExprMap = pExprMap;
    m_pVarMap = pVarMap;
    m_pFuncMap = pFuncMap;
}

// The base view keeps no word lists, so these four do nothing here; CScriptEditViewFormula has its
// own versions that work on its keyword and constant lists.
void CCompileEditView::SetKeywords(LPCSTR) {}
void CCompileEditView::SetConstants(LPCSTR) {}
void CCompileEditView::ClearKeywords() {}
void CCompileEditView::ClearConstants() {}

void CCompileEditView::BuildKeywords()
{
    if (m_pFuncMap)
        SetKeywords(BuildScriptKeywords(m_pFuncMap));
}

int CCompileEditView::OnCreate(LPCREATESTRUCTA lpCreateStruct)
{
    if (CRichEditView::OnCreate(lpCreateStruct) == -1)
        return -1;
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    CHARFORMAT2A cf = {};
    cf.cbSize = sizeof(cf);
    // The control announces no edit of protected text on every platform, so
    // the view notes its edits itself (WindowProc) and protects nothing.
    cf.dwMask = CFM_FACE | CFM_CHARSET | CFM_BOLD;
    // The mask leaves out CFM_SIZE, so the control keeps its own default height. LetterCell later
    // reads this default format back to measure a letter.
    cf.dwEffects = CFE_BOLD;
    cf.bCharSet = GB2312_CHARSET;
    lstrcpynA(cf.szFaceName, "宋体", LF_FACESIZE);
    ctrl.SetDefaultCharFormat(cf);
    PARAFORMAT pf = {};
    pf.cbSize = sizeof(pf);
    pf.dwMask = PFM_TABSTOPS;
    pf.cTabCount = 32;
    // Tab stops are in twips, 1440 to the inch: 288 is a fifth of an inch, and the stops run from
    // 288 for i = 0 to 9216 for i = 31. PARAFORMAT has room for 32 stops, so the count cannot
    // grow.
    for (int i = 0; i < 32; ++i)
        pf.rgxTabs[i] = (i + 1) * 288;
    ctrl.SetParaFormat(pf);
    // By default a rich edit control stops the user's typing at about 32K characters; this raises
    // the limit to 134217727.
    ctrl.LimitText(0x7FFFFFF);
    // The control sends only the notices asked for here. Without ENM_CHANGE no EN_CHANGE would
    // arrive, and typed text would never be recoloured.
    ctrl.SetEventMask(ENM_CHANGE | ENM_SELCHANGE | ENM_PROTECTED);
    // Colouring and respelling must not empty what the user can undo.
    ctrl.SetUndoLimit(100);
    ctrl.SetBackgroundColor(FALSE, g_GlobalDrawData.Group(2).m_clrBack);
    return 0;
}

// Notes edits that arrive as messages, before the base class carries them out, because RecordEdit
// needs the old selection and the text about to be removed. Messages from the view's own
// formatting pass straight through.
LRESULT CCompileEditView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_bFormatting && m_hWnd) {
        switch (message) {
        case WM_CUT:
            RecordEdit(kEditCut);
            break;
        case WM_PASTE:
            RecordEdit(kEditPaste);
            break;
        // Text put in with ReplaceSel is noted here, so OnInsertRequest and the double-byte case
        // of OnChar make no note of their own.
        case EM_REPLACESEL:
            RecordEdit(kEditReplace);
            break;
        case WM_UNDO:
        case EM_UNDO:
            // The message stops here: UndoText has already run the control's undo, and passing it
            // on would undo a second step.
            return UndoText(EM_UNDO);
        case EM_REDO:
            return UndoText(EM_REDO);
        case WM_SETTEXT:
        case EM_SETTEXTEX:
        case WM_CLEAR:
        case EM_STREAMIN:
            RecordEdit(kEditOther);
            break;
        default:
            break;
        }
    }
    return CRichEditView::WindowProc(message, wParam, lParam);
}

LRESULT CCompileEditView::UndoText(UINT message)
{
    // The control keeps every colour change as a step of its own: one undo
    // or redo of the user's goes on until the text itself changed.
    RecordEdit(kEditUndo);
    // The range 0 to -1 means the whole text. Comparing it after each step tells a change of text
    // from a mere change of colour.
    const CString before = GetRichEditCtrl().GetTextRange(0, -1);
    LRESULT lResult = 0;
    // Each step may send EN_CHANGE; with the flag set OnScriptChanged ignores it, so no
    // recolouring adds undo steps in the middle of the loop.
    m_bFormatting = TRUE;
    // With three colour changes lying above a typed letter, three passes leave the text equal to
    // before, and the fourth changes it and ends the loop. A step that returns 0 means nothing is
    // left to undo. The count is only an upper bound.
    for (int i = 0; i < 100000; ++i) {
        const LRESULT lStep = CRichEditView::WindowProc(message, 0, 0);
        if (!lStep)
            break;
        lResult = lStep;
        if (GetRichEditCtrl().GetTextRange(0, -1) != before)
            break;
    }
    m_bFormatting = FALSE;
    // Must come after the flag is cleared, since OnScriptChanged returns at once while it is set.
    // The text is thus recoloured once for the whole undo.
    OnScriptChanged();
    return lResult;
}

// Must run before the edit takes place. A negative nRemoveStart means that the edit removes the
// current selection; keys that remove an unselected character pass its range instead.
void CCompileEditView::RecordEdit(ScriptEditSource source, long nRemoveStart, long nRemoveEnd)
{
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    long nStart = 0;
    long nEnd = 0;
    ctrl.GetSel(nStart, nEnd);
    if (nRemoveStart < 0) {
        nRemoveStart = nStart;
        nRemoveEnd = nEnd;
    }
    // Removing a comment bracket changes the meaning of text far from the caret: without its '{' a
    // comment of many lines becomes code. Such an edit is therefore noted as kEditOther, not under
    // its own kind.
    if (source != kEditUndo && nRemoveEnd > nRemoveStart) {
        const CString removed = ctrl.GetTextRange(nRemoveStart, nRemoveEnd);
        if (ScriptTextHoldsCommentBracket(removed, removed.GetLength(), ScriptSyntax()))
            source = kEditOther;
    }
    // The selection before the edit is stored; OnScriptChanged adds the one after it. A letter
    // typed at position 10 gives 10 here and 11 there, which together enclose the changed text.
    m_changes.Record(source, nStart, nEnd);
}

void CCompileEditView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // While the list is open these keys move in it and not in the script. Other keys go on to the
    // editor, so typing continues with the list still showing.
    if (IsCompletionVisible()) {
        switch (nChar) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_UP:
        case VK_DOWN:
            ForwardKeyToCompletion(nChar, nRepCnt, nFlags);
            return;
        default:
            break;
        }
    }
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
    const bool bControl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    long nStart = 0;
    long nEnd = 0;
    GetRichEditCtrl().GetSel(nStart, nEnd);
    switch (nChar) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
        break;
    case VK_DELETE:
        // With no selection the key removes the character after the caret: at caret 5 the range is
        // 5 to 6. That character has to be tested for a comment bracket too.
        if (nStart == nEnd)
            RecordEdit(kEditKeyDelete, nStart, nStart + 1);
        else
            RecordEdit(kEditKeyDelete);
        break;
    case VK_BACK:
        // Backspace removes the character before the caret: at caret 5 the range is 4 to 5, and at
        // caret 0 it is empty, so no text is tested. The note is made here because OnChar makes
        // none for this key.
        if (nStart == nEnd)
            RecordEdit(kEditKeyBackspace, nStart > 0 ? nStart - 1 : 0, nStart);
        else
            RecordEdit(kEditKeyBackspace);
        break;
    case 'Z':
    case 'Y':
        if (bControl) {
            // The control's own undo would stop at every colour change.
            SendMessage(nChar == 'Z' ? EM_UNDO : EM_REDO, 0, 0);
            return;
        }
        RecordEdit(kEditKeyOther);
        break;
    default:
        RecordEdit(kEditKeyOther);
        break;
    }
    CRichEditView::OnKeyDown(nChar, nRepCnt, nFlags);
}

// Takes characters one byte at a time and joins the two bytes of a double-byte character before
// the control sees them. It also sets m_bTyped, which lets the formatting after the change bring
// up completion.
void CCompileEditView::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (CDlgFormulaEdit* pEditor = GetFormulaEditDialog())
        pEditor->SelectResultTab(0);
    // Control characters of shortcuts (Ctrl+V gives 0x16) are not typing.
    if (nChar == VK_BACK || nChar == VK_RETURN || nChar == VK_ESCAPE) {
        // These keys refresh a list that is already open but do not open one, so deleting text
        // with no list showing brings up none.
        if (IsCompletionVisible())
            m_bTyped = TRUE;
    } else if (nChar >= 0x20 || nChar == '\t') {
        m_bTyped = TRUE;
    }
    char bytes[3] = {0, 0, 0};
    // In code page 936 the character 宋 arrives as 0xCB and then 0xCE. The first byte gives
    // kPending and is held back; the second fills bytes with both, and the third element keeps the
    // text terminated.
    switch (m_typing.Feed(nChar, bytes)) {
    case CCp936CharAssembler::kPending:
        return;
    case CCp936CharAssembler::kDoubleByte:
        // The control's ANSI character message takes one byte only: the
        // character goes in whole, as one step the user can undo.
        GetRichEditCtrl().ReplaceSel(bytes, TRUE);
        return;
    default:
        break;
    }
    if (nChar >= 0x20 || nChar == '\t' || nChar == '\r')
        RecordEdit(kEditTyped);
    CRichEditView::OnChar(nChar, nRepCnt, nFlags);
}

void CCompileEditView::OnLButtonDown(UINT nFlags, CPoint point)
{
    HideCompletion();
    // ShowContextMenu turned the arrow cursor on for its menu; the next left click brings the text
    // cursor back.
    m_bArrowCursor = FALSE;
    CRichEditView::OnLButtonDown(nFlags, point);
}

void CCompileEditView::OnRButtonDown(UINT nFlags, CPoint point)
{
    HideCompletion();
    ShowContextMenu(point);
    CRichEditView::OnRButtonDown(nFlags, point);
}

void CCompileEditView::OnRButtonUp(UINT nFlags, CPoint point)
{
    HideCompletion();
    CRichEditView::OnRButtonUp(nFlags, point);
}

void CCompileEditView::OnRButtonDblClk(UINT nFlags, CPoint point)
{
    HideCompletion();
    CRichEditView::OnRButtonDblClk(nFlags, point);
}

BOOL CCompileEditView::OnSetCursor(HWND hWnd, UINT nHitTest, UINT message)
{
    if (nHitTest != HTCLIENT)
        return CRichEditView::OnSetCursor(hWnd, nHitTest, message);
    ::SetCursor(::LoadCursorA(nullptr, m_bArrowCursor ? IDC_ARROW : IDC_IBEAM));
    return TRUE;
}

void CCompileEditView::ShowContextMenu(CPoint point)
{
    if (!m_pContextMenu) {
        auto* pMenu = new CKivMenu;
        if (!pMenu->LoadMenu(IDR_SCRIPT_EDIT_MENU)) {
            // Nothing is stored when loading fails, so the next right click tries again. A loaded
            // menu is kept until the view is destroyed.
            delete pMenu;
            return;
        }
        m_pContextMenu = pMenu;
    }
    CMenu* pPopup = m_pContextMenu->GetSubMenu(0);
    if (!pPopup)
        return;
    long nStart = 0;
    long nEnd = 0;
    GetRichEditCtrl().GetSel(nStart, nEnd);
    // Cut and Copy need selected text. The state is set anew at each showing, because the same
    // menu object is reused.
    const UINT nState = MF_BYCOMMAND | (nStart == nEnd ? MF_GRAYED : MF_ENABLED);
    pPopup->EnableMenuItem(ID_EDIT_CUT, nState);
    pPopup->EnableMenuItem(ID_EDIT_COPY, nState);
    m_bArrowCursor = TRUE;
    POINT pt = {point.x, point.y};
    ::ClientToScreen(m_hWnd, &pt);
    CKivMenu::TrackMenu(*pPopup, TPM_RIGHTBUTTON, pt.x, pt.y, m_hWnd);
}

// ---- completion ---------------------------------------------------------------------------

CString CCompileEditView::WordAtCaretForCompletion(long& rStart, long& rEnd)
{
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    long nStart = 0;
    long nCaret = 0;
    ctrl.GetSel(nStart, nCaret);
    const int nLine = static_cast<int>(ctrl.LineFromChar(nCaret));
    // ScriptWordAtCaret gets the text of one line only; the line's start position relates that
    // text to the caret, which counts from the start of the script.
    const long nLineStart = ctrl.LineIndex(nLine);
    const CString line = ctrl.GetLine(nLine);
    CString word;
    // The whole word the caret stands in is replaced by a chosen name.
    if (!ScriptWordAtCaret(line, line.GetLength(), nLineStart, nCaret, true, rStart, rEnd, word)) {
        // With no word at the caret the range is empty and lies at the caret, so a chosen name is
        // inserted there and replaces nothing.
        rStart = rEnd = nCaret;
        word.Empty();
    }
    return word;
}

BOOL CCompileEditView::IsCompletionVisible() const
{
    return m_pCompletion && m_pCompletion->GetSafeHwnd() && m_pCompletion->IsWindowVisible();
}

HWND CCompileEditView::GetCompletionWindow() const { return m_pCompletion ? m_pCompletion->GetSafeHwnd() : nullptr; }

void CCompileEditView::HideCompletion()
{
    if (IsCompletionVisible())
        m_pCompletion->Hide(false);
}

void CCompileEditView::ForwardKeyToCompletion(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (!IsCompletionVisible())
        return;
    // The focus moves to the list first, so later keys reach it directly and no longer come
    // through OnKeyDown. The key itself is sent on with its repeat count in the low word and its
    // flags in the high word.
    m_pCompletion->SetFocus();
    m_pCompletion->SendMessage(WM_KEYDOWN, nChar, MAKELPARAM(nRepCnt, nFlags));
}

void CCompileEditView::DestroyCompletion()
{
    delete m_pCompletion;  // its window goes with it
    m_pCompletion = nullptr;
}

// With nFlag 0, the menu command, the word and its range are looked up at the caret and the passed
// ones are ignored. With another value the caller supplies them, as FormatTextRange does after
// typing.
void CCompileEditView::ShowCompletion(long nStart, long nEnd, const CString& word, int nFlag)
{
    if (!m_hWnd)
        return;
    CString text = word;
    long nFrom = nStart;
    long nTo = nEnd;
    if (nFlag == 0)
        text = WordAtCaretForCompletion(nFrom, nTo);
    // Nothing to offer and no list yet: no window is made for it.
    if (!m_pCompletion && nFlag != 0 && text.IsEmpty())
        return;
    if (!m_pCompletion) {
        auto* pList = new CFormulaListPopup;
        if (!pList->Create(this)) {
            delete pList;
            return;
        }
        m_pCompletion = pList;
    }
    // A result of zero or less means there is nothing to show, and a list still open from an
    // earlier word is hidden. The window is kept for the next call.
    if (m_pCompletion->Fill(text, nFlag, static_cast<int>(nFrom), static_cast<int>(nTo)) <= 0) {
        HideCompletion();
        return;
    }
    // Under the caret, one letter's height lower.
    POINT pt = {0, 0};
    // GetCaretPos is meaningful only while this window has the focus and so owns the caret.
    // Otherwise the place comes from the control's own position of the caret's character.
    if (::GetFocus() != m_hWnd || !::GetCaretPos(&pt)) {
        long nSelStart = 0;
        long nCaret = 0;
        GetRichEditCtrl().GetSel(nSelStart, nCaret);
        const CPoint pos = GetRichEditCtrl().PosFromChar(nCaret);
        pt.x = pos.x;
        pt.y = pos.y;
    }
    pt.y += LetterCell().cy;
    ::ClientToScreen(m_hWnd, &pt);
    m_pCompletion->ShowAt(pt);
}

// ---- hover help ----------------------------------------------------------------------------

CSize CCompileEditView::LetterCell()
{
    // Measured once and then kept. Code that changes the default character format later must reset
    // m_letterCell, or the old size stays in use.
    if (m_letterCell.cx > 0 && m_letterCell.cy > 0)
        return m_letterCell;
    CHARFORMAT2A cf = {};
    cf.cbSize = sizeof(cf);
    GetRichEditCtrl().GetDefaultCharFormat(reinterpret_cast<CHARFORMATA&>(cf));
    CClientDC dc(this);
    const int nDpi = ::GetDeviceCaps(dc.GetSafeHdc(), LOGPIXELSY);
    LOGFONTA lf = {};
    // yHeight is in twips: 180 at 96 dpi gives 180 * 96 / 1440 = 12 pixels. The minus sign asks
    // GDI for that character height, without the internal leading.
    lf.lfHeight = -::MulDiv(cf.yHeight > 0 ? cf.yHeight : 180, nDpi > 0 ? nDpi : 96, 1440);
    lf.lfCharSet = cf.bCharSet;
    lf.lfWeight = (cf.dwEffects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
    lstrcpynA(lf.lfFaceName, cf.szFaceName, LF_FACESIZE);
    HFONT hFont = ::CreateFontIndirectA(&lf);
    HGDIOBJ hOld = hFont ? ::SelectObject(dc.GetSafeHdc(), hFont) : nullptr;
    SIZE size = {};
    ::GetTextExtentPoint32A(dc.GetSafeHdc(), "A", 1, &size);
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // device context.
    if (hOld)
        ::SelectObject(dc.GetSafeHdc(), hOld);
    if (hFont)
        ::DeleteObject(hFont);
    // The fallback of 8 by 16 keeps both sides above zero. With a zero side the size would be
    // measured again at every call, and HelpAtPoint would find no point inside the cell.
    m_letterCell.cx = size.cx > 0 ? size.cx : 8;
    m_letterCell.cy = size.cy > 0 ? size.cy : 16;
    return m_letterCell;
}

CString CCompileEditView::HelpAtPoint(CString& rWord, int, int, int, long*, long*)
{
    rWord.Empty();
    return CString("没有帮助!");
}

CString CCompileEditView::HelpForName(LPCSTR lpszName)
{
    if (!m_pFuncMap || !lpszName || !*lpszName)
        return CString();
    CString name(lpszName);
    // The lookup uses the upper-case name, so "ma" and "MA" find the same entry; a function stored
    // under a lower-case key would not be found.
    name.MakeUpper();
    CObject* pObject = nullptr;
    if (!m_pFuncMap->Lookup(name, pObject) || !pObject)
        return CString();
    // The cast is not checked, so the function map may hold only CValue objects. Entries without
    // the kValueFunction flag give no help.
    auto* pValue = static_cast<CValue*>(pObject);
    if (!(pValue->GetFlags() & kValueFunction))
        return CString();
    return pValue->GetHelpText();
}

CString CCompileEditView::WordAroundColumn(LPCSTR lpszLine, long nColumn)
{
    return ScriptWordAroundColumn(lpszLine, nColumn);
}

CString CCompileEditView::WordPart(LPCSTR lpszText, BOOL bFromEnd) { return ScriptWordPart(lpszText, bFromEnd != FALSE); }

void CCompileEditView::OnMouseMove(UINT nFlags, CPoint point)
{
    CRichEditView::OnMouseMove(nFlags, point);
    // No tip appears while a button is held, so none gets in the way when text is being selected
    // by dragging.
    if (nFlags & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))
        return;
    CString word;
    long nStart = 0;
    long nEnd = 0;
    const CString help = HelpAtPoint(word, 0, point.x, point.y, &nStart, &nEnd);
    if (help.IsEmpty())
        return;
    if (!m_pTip)
        m_pTip = CZRDataTip::GetTipWindow();
    if (m_pTip)
        m_pTip->ShowTip(point.x, point.y, word, help, 30, 5, nullptr, 0);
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
        ShowCompletion(0, 0, CString(), 0);
        return TRUE;
    // These ids are answered as handled without any action, so the base class does not get them.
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
    if (message == WM_SCRIPT_DELETE_QUERY) {
        *pResult = AnswerTreeDeleteQuery(wParam, reinterpret_cast<const TreeDeleteQuery*>(lParam));
        return TRUE;
    }
    if (message == 0x468) {
        *pResult = 0;
        return TRUE;
    }
    return CRichEditView::OnUserMessage(message, wParam, lParam, pResult);
}

BOOL CCompileEditView::OnReflectedCommand(UINT nCode)
{
    if (nCode == EN_CHANGE)
        OnScriptChanged();
    // The editor may hear of it too.
    return FALSE;
}

void CCompileEditView::OnScriptChanged() {}

// A result of zero permits the change; any other value would make the control refuse it.
BOOL CCompileEditView::OnReflectedNotify(NMHDR* pNMHDR, LRESULT* pResult)
{
    // Every edit of the protected text is allowed.
    if (pNMHDR && pNMHDR->code == EN_PROTECTED) {
        *pResult = 0;
        return TRUE;
    }
    return CRichEditView::OnReflectedNotify(pNMHDR, pResult);
}

// wParam decides what pData points to: a CExpression for kInsertFormulaBody, a CString for
// everything else. A sender that mixes them up causes a wrong cast. A null pData inserts nothing,
// yet the script still gets the focus.
LRESULT CCompileEditView::OnInsertRequest(WPARAM wParam, LPARAM lParam)
{
    auto* pRequest = reinterpret_cast<InsertRequest*>(lParam);
    if (!pRequest)
        return 0;
    if (wParam == kInsertFormulaBody) {
        // The formula is taken: the request no longer refers to it.
        auto* pFormula = static_cast<CExpression*>(pRequest->pData);
        // Cleared before the insertion, so the sender finds null here whether or not the password
        // is given.
        pRequest->pData = nullptr;
        if (pFormula)
            InsertFormulaBody(pFormula);
    } else if (pRequest->pData) {
        const auto* pText = static_cast<const CString*>(pRequest->pData);
        CRichEditCtrl& ctrl = GetRichEditCtrl();
        long nStart = 0;
        long nEnd = 0;
        ctrl.GetSel(nStart, nEnd);
        // Undoable: replacing without undo would empty the whole history.
        ctrl.ReplaceSel(*pText, TRUE);
        // The offset counts from the start of the replaced selection. With a start of 10, the text
        // "MA()" and an offset of 3, the caret lands at 13, between the brackets.
        const long nCaret = nStart + pRequest->nCaretOffset;
        ctrl.SetSel(nCaret, nCaret);
    }
    SetFocus();
    return 0;
}

void CCompileEditView::InsertFormulaBody(CExpression* pFormula)
{
    // A formula's source is handed out only after its password.
    if (!AskFormulaPassword(pFormula))
        return;
    const CString name(pFormula->GetName());
    CString text;
    text.Format("\n\n{ 插入%s公式体开始 }\n\n %s \n\n{ 插入%s公式体结束 }\n", name.GetString(),
                pFormula->GetSource().GetString(), name.GetString());
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    const long nLength = ctrl.GetTextLength();
    // The empty selection at the end makes ReplaceSel append, wherever the user's caret was. The
    // two marker lines stand in braces, which this script language reads as comments.
    ctrl.SetSel(nLength, nLength);
    ctrl.ReplaceSel(text, TRUE);
    CDlgFormulaEdit* pEditor = GetFormulaEditDialog();
    if (pEditor && pEditor->m_pGrid && pEditor->m_pGrid->GetSafeHwnd())
        pEditor->m_pGrid->SetParamData(pFormula->GetParamMap(), TRUE);
}

void CCompileEditView::OpenPeriodDialog()
{
    CDlgFormulaEdit* pEditor = GetFormulaEditDialog();
    if (!pEditor)
        return;
    // Made at the first use and kept for the later ones; the destructor deletes it.
    if (!m_pPeriodDialog)
        m_pPeriodDialog = pEditor->CreatePeriodDialog(this);
    pEditor->ShowPeriodDialog(m_pPeriodDialog);
}

void CCompileEditView::PostNcDestroy() { CRichEditView::PostNcDestroy(); }

// ---- CScriptEditViewFormula ---------------------------------------------------------------

CScriptEditViewFormula::CScriptEditViewFormula() noexcept
    : m_nCaseSensitive(0), m_nReplaceCase(1), m_chCommentOpen('{'), m_chCommentClose('}'), m_bRespell(TRUE)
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

void CScriptEditViewFormula::SetKeywords(LPCSTR lpszText) { m_keywords.Append(lpszText); }
void CScriptEditViewFormula::SetConstants(LPCSTR lpszText) { m_constants.Append(lpszText); }
void CScriptEditViewFormula::ClearKeywords() { m_keywords.Clear(); }
void CScriptEditViewFormula::ClearConstants() { m_constants.Clear(); }

int CScriptEditViewFormula::IsKeyword(LPCSTR lpszWord) const { return m_keywords.Find(lpszWord); }
int CScriptEditViewFormula::IsConstant(LPCSTR lpszWord) const { return m_constants.Find(lpszWord); }

// Built anew for each use. The result points into the view's strings and word lists, so it must
// not be kept beyond a change to them or the life of the view.
ScriptSyntax CScriptEditViewFormula::Syntax() const
{
    ScriptSyntax syntax;
    syntax.chCommentOpen = m_chCommentOpen;
    syntax.chCommentClose = m_chCommentClose;
    syntax.pszLineComment = m_strLineComment;
    syntax.pszStringDelimiters = m_strStringDelimiters;
    syntax.nCaseSensitive = m_nCaseSensitive;
    // Zero switches respelling off for this one pass and leaves the m_nReplaceCase setting as it
    // is.
    syntax.nReplaceCase = m_bRespell ? m_nReplaceCase : 0;
    syntax.pKeywords = &m_keywords;
    syntax.pConstants = &m_constants;
    return syntax;
}

void CScriptEditViewFormula::OnScriptChanged()
{
    if (m_bFormatting || !m_hWnd)
        return;
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    long nStart = 0;
    long nEnd = 0;
    ctrl.GetSel(nStart, nEnd);
    // Combines the notes made before the edit with the selection after it. The plan names either
    // the whole text or a few ranges, and says whether words may be respelled.
    const ScriptRecolourPlan plan = m_changes.TakePlan(nStart, nEnd);
    m_bRespell = plan.bRespell;
    if (plan.bWhole) {
        FormatTextRange(0, ctrl.GetTextLength(), TRUE);
    } else {
        for (int i = 0; i < plan.nRanges; ++i)
            FormatLines(plan.nFrom[i], plan.nTo[i]);
    }
    // The plan's choice holds for this change only; later formatting respells again by default.
    m_bRespell = TRUE;
}

void CScriptEditViewFormula::FormatLines(long a, long b)
{
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    const long nLength = ctrl.GetTextLength();
    // The two positions may come in either order and may lie outside the text. With 50 and 20 in a
    // text of 40 characters, the range becomes 20 to 40 before it is widened to whole lines.
    long nFrom = a < b ? a : b;
    long nTo = a < b ? b : a;
    nFrom = nFrom < 0 ? 0 : (nFrom > nLength ? nLength : nFrom);
    nTo = nTo < 0 ? 0 : (nTo > nLength ? nLength : nTo);
    const long nStart = ctrl.LineIndex(static_cast<int>(ctrl.LineFromChar(nFrom)));
    const long nLastLine = ctrl.LineIndex(static_cast<int>(ctrl.LineFromChar(nTo)));
    // LineLength expects a character position and not a line number, which is why the start of the
    // last line is passed.
    const long nEnd = nLastLine + ctrl.LineLength(static_cast<int>(nLastLine));
    // Lines inside a comment that opened above them change with it.
    if (nStart > 0) {
        const CString before = ctrl.GetTextRange(0, nStart);
        if (ScriptTextEndsInComment(before, before.GetLength(), Syntax())) {
            FormatTextRange(0, nLength, TRUE);
            return;
        }
    }
    FormatTextRange(nStart < 0 ? 0 : nStart, nEnd, FALSE);
}

void CScriptEditViewFormula::FormatTextRange(long nStart, long nEnd, BOOL bWhole)
{
    if (!m_hWnd)
        return;
    // An empty range, such as an empty line, has nothing to colour. Completion is still told of an
    // empty word, so that an open list can follow, and the typing flag is used up.
    if (nEnd <= nStart) {
        ShowCompletion(0, 0, CString(), 1);
        m_bTyped = FALSE;
        return;
    }
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    m_bFormatting = TRUE;
    CHARRANGE saved = {0, 0};
    // Colouring works by moving the selection, so the user's selection is saved, and redrawing and
    // the selection mark are switched off, until restore runs.
    ctrl.GetSel(saved);
    SendMessage(WM_SETREDRAW, FALSE, 0);
    ctrl.HideSelection(TRUE, FALSE);
    // Every way out from here on must call this once. Otherwise redrawing would stay off, and
    // m_bFormatting would keep later edits from being noted and coloured.
    const auto restore = [&]() {
        ctrl.SetSel(saved);
        ctrl.HideSelection(FALSE, FALSE);
        SendMessage(WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        m_bFormatting = FALSE;
    };
    const CString text = ctrl.GetTextRange(nStart, nEnd);
    if (text.IsEmpty()) {
        restore();
        return;
    }
    const ScriptColouring colouring = ColourScriptText(text, text.GetLength(), bWhole != FALSE, Syntax());
    if (colouring.bWholeTextInstead) {
        // The state is put back before the second pass, which saves the selection and switches
        // redrawing off for itself.
        restore();
        FormatTextRange(0, ctrl.GetTextLength(), TRUE);
        return;
    }
    for (const ScriptRespelling& r : colouring.respellings) {
        const long nAt = nStart + r.nStart;
        // The new spelling replaces as many characters as it has itself, so the offsets of later
        // respellings and spans still hold. Control positions count characters while GetLength
        // counts bytes: 宋体 is two positions but four bytes.
        ctrl.SetSel(nAt, nAt + ScriptCharCount(r.text, r.text.GetLength()));
        // Undoable, so that the history of the user's typing is kept.
        ctrl.ReplaceSel(r.text, TRUE);
    }
    // The colours come after the respelling, so that the replaced letters get them as well.
    for (const ScriptSpan& span : colouring.spans)
        ColourSpan(nStart + span.nStart, nStart + span.nEnd, span.nClass);
    restore();
    // Only after restore are the caret and the focus position as the user left them, and
    // ShowCompletion places the list by them. The flag is then cleared, so formatting without
    // typing brings up no list.
    if (m_bTyped) {
        long nWordStart = nStart;
        long nWordEnd = nEnd;
        const CString word = WordAtCaret(text, nWordStart, nWordEnd, saved.cpMax);
        ShowCompletion(nWordStart, nWordEnd, word, 1);
        m_bTyped = FALSE;
    }
}

void CScriptEditViewFormula::ColourSpan(long nStart, long nEnd, int nClass)
{
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    const ScriptClassStyle& style = ScriptStyleOf(nClass);
    ctrl.SetSel(nStart, nEnd);
    CHARFORMAT2A cf = {};
    cf.cbSize = sizeof(cf);
    cf.dwMask = CFM_COLOR | CFM_BOLD;
    // After this call the mask keeps only the attributes that are the same over the whole
    // selection. A span of mixed colours loses CFM_COLOR and so counts as different.
    ctrl.GetSelectionCharFormat(cf);
    const bool bSameColour = (cf.dwMask & CFM_COLOR) && !(cf.dwEffects & CFE_AUTOCOLOR) && cf.crTextColor == style.colour;
    const bool bSameWeight = (cf.dwMask & CFM_BOLD) && ((cf.dwEffects & CFE_BOLD) != 0) == style.bold;
    // Spans that already look right are left alone, since each format change would become a step
    // of its own in the undo history.
    if (bSameColour && bSameWeight)
        return;
    CHARFORMAT2A set = {};
    set.cbSize = sizeof(set);
    set.dwMask = CFM_COLOR | CFM_BOLD;
    set.crTextColor = style.colour;
    // CFE_AUTOCOLOR is left out of the effects; with it the control would ignore crTextColor.
    set.dwEffects = style.bold ? CFE_BOLD : 0;
    ctrl.SetSelectionCharFormat(set);
}

// On entry rStart is the position where text begins; on success both become the bounds of the
// word. When no word is found they stay as they were and the result is empty.
CString CScriptEditViewFormula::WordAtCaret(const CString& text, long& rStart, long& rEnd, long nCaret)
{
    CString word;
    long nWordStart = 0;
    long nWordEnd = 0;
    if (!ScriptWordAtCaret(text, text.GetLength(), rStart, nCaret, false, nWordStart, nWordEnd, word))
        return CString();
    rStart = nWordStart;
    rEnd = nWordEnd;
    return word;
}

CString CScriptEditViewFormula::HelpAtPoint(CString& rWord, int nFlags, int x, int y, long* pStart, long* pEnd)
{
    rWord.Empty();
    if (!m_hWnd)
        return CString();
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    const long nLength = ctrl.GetTextLength();
    const long nFirstVisible = ctrl.LineIndex(ctrl.GetFirstVisibleLine());
    const long nChar = ctrl.CharFromPos(CPoint(x, y));
    // CharFromPos answers with the nearest character even for a point beside the text, so
    // positions past the end or above the first visible line are turned away here.
    if (nChar < 0 || nChar >= nLength || nChar < nFirstVisible)
        return CString();
    // The character's cell: its position and the size of "A".
    const CPoint pos = ctrl.PosFromChar(nChar);
    const CSize cell = LetterCell();
    // With the character at (40, 32) and a cell of 8 by 16, x from 40 to 47 and y from 32 to 47
    // count as on it. Points right of a line's end thus give no help.
    if (x < pos.x || x >= pos.x + cell.cx || y < pos.y || y >= pos.y + cell.cy)
        return CString();
    const int nLine = static_cast<int>(ctrl.LineFromChar(nChar));
    const long nLineStart = ctrl.LineIndex(nLine);
    CString line = ctrl.GetLine(nLine);
    if (line.GetLength() > 1024)
        line = line.Left(1024);
    rWord = WordAroundColumn(line, nChar - nLineStart);
    // This flag asks for the word itself and its range; OnMouseMove passes 0 and gets the help
    // text.
    if (nFlags & 2) {
        if (pStart)
            *pStart = nChar;
        if (pEnd)
            *pEnd = nChar + ScriptCharCount(rWord, rWord.GetLength());
        return rWord;
    }
    return HelpForName(rWord);
}

void CScriptEditViewFormula::PostNcDestroy()
{
    CCompileEditView::PostNcDestroy();
    // The view deletes itself once its window is gone, so it must be made with new, and nobody may
    // use the pointer or delete it afterwards. This has to stay the last statement.
    delete this;
}
