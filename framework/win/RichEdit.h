// The rich edit control of class "RichEdit20A" (riched20.dll, loaded on
// first creation and kept). Its text comes and goes as code page 936 bytes,
// but every position (selections, line indexes, ranges) counts characters,
// so a two-byte character is one position.
#pragma once

#include <windows.h>
#include <richedit.h>

#include "framework/core/CString.h"
#include "framework/win/Wnd.h"

// Loads riched20.dll once; FALSE when it is not there.
BOOL AfxInitRichEdit2();

class CRichEditCtrl : public CWnd {
    DECLARE_DYNAMIC(CRichEditCtrl)
public:
    static constexpr const char* kClassName = "RichEdit20A";

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // Length of the text in character positions.
    long GetTextLength() const;
    // Length of the text in bytes of code page 936, exact (the system's own
    // byte count may only be an upper bound). Reads the whole text.
    long GetTextByteLength() const;
    void GetSel(long& nStartChar, long& nEndChar) const;
    void GetSel(CHARRANGE& cr) const;
    void SetSel(long nStartChar, long nEndChar);
    void SetSel(CHARRANGE& cr);
    CString GetSelText() const;
    // The text between two character positions (nLast -1: to the end).
    CString GetTextRange(long nFirst, long nLast) const;
    void ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo = FALSE);
    void HideSelection(BOOL bHide, BOOL bPerm);

    DWORD GetSelectionCharFormat(CHARFORMATA& cf) const;
    DWORD GetSelectionCharFormat(CHARFORMAT2A& cf) const;
    BOOL SetSelectionCharFormat(CHARFORMATA& cf);
    BOOL SetSelectionCharFormat(CHARFORMAT2A& cf);
    DWORD GetDefaultCharFormat(CHARFORMATA& cf) const;
    BOOL SetDefaultCharFormat(CHARFORMATA& cf);
    BOOL SetDefaultCharFormat(CHARFORMAT2A& cf);
    BOOL SetWordCharFormat(CHARFORMATA& cf);
    BOOL SetParaFormat(PARAFORMAT& pf);

    long GetEventMask() const;
    DWORD SetEventMask(DWORD dwEventMask);
    COLORREF SetBackgroundColor(BOOL bSysColor, COLORREF cr);
    void LimitText(long nChars = 0);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    UINT GetOptions() const;
    void SetOptions(WORD wOp, DWORD dwFlags);
    UINT SetUndoLimit(UINT nLimit);

    int GetLineCount() const;
    int GetFirstVisibleLine() const;
    long LineFromChar(long nIndex) const;
    int LineIndex(int nLine = -1) const;
    int LineLength(int nLine = -1) const;
    CString GetLine(int nIndex) const;
    void LineScroll(int nLines, int nChars = 0);
    CPoint PosFromChar(long nChar) const;
    long CharFromPos(CPoint pt) const;

    BOOL CanUndo() const;
    BOOL CanRedo() const;
    BOOL Undo();
    BOOL Redo();
    void EmptyUndoBuffer();
    void Clear();
    void Copy();
    void Cut();
    void Paste();
    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);

    long StreamIn(int nFormat, EDITSTREAM& es);
    long StreamOut(int nFormat, EDITSTREAM& es);
};
