// Thin wrappers of the standard controls. Each is a CWnd bound to a control
// window (created here or bound from a dialog with DDX_Control); owner-drawn
// ones receive their drawing messages by reflection (DrawItem, MeasureItem).
// Texts are code page 936 bytes; the CString getters return an empty string
// for an index that does not exist.
#pragma once

#include <windows.h>

#include "framework/core/CString.h"
#include "framework/win/Wnd.h"

// A static control showing text, an icon or a bitmap; the control's style decides which kind of
// image it accepts.
class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    // Statics created without an id share the default 0xFFFF, so give one its own id if it must be
    // found by id later.
    BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const;
};

// Covers push buttons, check boxes, radio buttons and group boxes alike, since they are one window
// class told apart by style.
class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    UINT GetState() const;
    // Highlighting is separate from checking: use SetCheck for a check box or radio button.
    void SetState(BOOL bHighlight);
    int GetCheck() const;
    void SetCheck(int nCheck);
    UINT GetButtonStyle() const;  // the BS_TYPEMASK part
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HICON SetIcon(HICON hIcon);
    void Click();

    // Owner-drawn buttons: the parent's WM_DRAWITEM for this button arrives
    // here. The default draws nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

protected:
    // The entry point for the reflected message; derived classes override DrawItem and leave this
    // one alone.
    BOOL OnReflectedDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
};

// Positions are zero-based character indexes counted over the whole text, line breaks included,
// and lines are counted from zero.
class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CanUndo() const;
    // Undo itself can be undone: a second call restores what the first took back, as long as the
    // undo buffer is kept.
    BOOL Undo();
    void EmptyUndoBuffer();
    int GetLineCount() const;
    // The line's text; the length of the line bounds what is read.
    CString GetLine(int nIndex) const;
    // Room for at least two bytes is needed. The result is raw characters without a NUL, so
    // reserve one more byte if a C string is wanted.
    int GetLine(int nIndex, LPSTR lpszBuffer, int nMaxLength) const;
    int LineIndex(int nLine = -1) const;
    int LineFromChar(int nIndex = -1) const;
    int LineLength(int nLine = -1) const;
    int GetFirstVisibleLine() const;
    // The end is the position after the last selected character, so equal values mean no
    // selection, just a caret.
    void GetSel(int& nStartChar, int& nEndChar) const;
    DWORD GetSel() const;
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    // With bCanUndo FALSE the replacement cannot be undone by the user.
    void ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo = FALSE);
    void Clear();
    void Copy();
    void Cut();
    void Paste();
    BOOL GetModify() const;
    // The control sets this flag itself when the user edits; clear it after saving or loading to
    // detect later changes.
    void SetModify(BOOL bModified = TRUE);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    void SetLimitText(UINT nMax);
    // The same operation as SetLimitText under a second name; the default 0 asks for the control's
    // own maximum.
    void LimitText(int nChars = 0) { SetLimitText(static_cast<UINT>(nChars)); }
    UINT GetLimitText() const;
    void SetPasswordChar(char ch);
    void SetMargins(UINT nLeft, UINT nRight);
    CPoint PosFromChar(UINT nChar) const;
    int CharFromPos(CPoint pt) const;
    void LineScroll(int nLines, int nChars = 0);
};

// Serves single- and multiple-selection lists, but the selection methods split: GetCurSel and
// SetCurSel suit the first kind, GetSelCount, GetSelItems and SetSel the second.
class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int GetSel(int nIndex) const;
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    int GetSelCount() const;
    int GetSelItems(int nMaxItems, LPINT rgIndex) const;
    int GetTopIndex() const;
    int SetTopIndex(int nIndex);
    int AddString(LPCSTR lpszItem);
    int InsertString(int nIndex, LPCSTR lpszItem);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetTextLen(int nIndex) const;
    // Overwrites rString in any case; the overload that returns a CString is built on this one.
    void GetText(int nIndex, CString& rString) const;
    CString GetText(int nIndex) const;
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    void* GetItemDataPtr(int nIndex) const;
    // Stores only the pointer value. The list never frees it, so release the objects before the
    // item is deleted or the content reset.
    int SetItemDataPtr(int nIndex, void* pData);
    int FindString(int nStartAfter, LPCSTR lpszItem) const;
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const;
    int SelectString(int nStartAfter, LPCSTR lpszItem);
    int GetItemHeight(int nIndex) const;
    int SetItemHeight(int nIndex, UINT cyItemHeight);
    int GetItemRect(int nIndex, LPRECT lpRect) const;

    // Called for owner-drawn lists; the default draws nothing, so a derived class must paint the
    // item, its selection and its focus state.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    // A list that is owner-drawn with a fixed height is measured while it is being created, so an
    // object bound to it afterwards is too late for that call; use SetItemHeight then.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);

protected:
    BOOL OnReflectedDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    BOOL OnReflectedMeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
};

// Mirrors the list box interface with CB_ messages and adds the drop-down part and the edit field.
class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int AddString(LPCSTR lpszString);
    int InsertString(int nIndex, LPCSTR lpszString);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetLBTextLen(int nIndex) const;
    void GetLBText(int nIndex, CString& rString) const;
    CString GetLBText(int nIndex) const;
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    int FindString(int nStartAfter, LPCSTR lpszString) const;
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const;
    int SelectString(int nStartAfter, LPCSTR lpszString);
    // Has an effect only on combo boxes with a drop-down list, not on CBS_SIMPLE ones.
    void ShowDropDown(BOOL bShowIt = TRUE);
    BOOL GetDroppedState() const;
    BOOL LimitText(int nMaxChars);
    // Applies to the edit field, so a CBS_DROPDOWNLIST combo box answers CB_ERR.
    BOOL SetEditSel(int nStartChar, int nEndChar);
    DWORD GetEditSel() const;
    int SetDroppedWidth(UINT nWidth);
    int GetItemHeight(int nIndex) const;
    int SetItemHeight(int nIndex, UINT cyItemHeight);

    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    // Owner-drawn combo boxes can ask for the size of the selection field as well, with an itemID
    // of -1.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);

protected:
    BOOL OnReflectedDrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    BOOL OnReflectedMeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
};
