// A view that is a rich edit control, with a plain document of its own: no
// embedded objects, no printing, no OLE. The view window is the control
// itself (class "RichEdit20A"); GetRichEditCtrl gives the control's
// operations on the same window.
#pragma once

#include <windows.h>
#include <richedit.h>

#include "framework/core/CString.h"
#include "framework/core/Object.h"
#include "framework/win/RichEdit.h"
#include "framework/win/View.h"

// The document of a rich edit view: the view's text lives in the control,
// the document only says whether it was changed since it was last set.
class CRichEditDoc : public CObject {
    DECLARE_DYNCREATE(CRichEditDoc)
public:
    CRichEditDoc() noexcept = default;
    BOOL IsModified() const noexcept { return m_bModified; }
    void SetModifiedFlag(BOOL bModified = TRUE) noexcept { m_bModified = bModified; }

private:
    BOOL m_bModified = FALSE;
};

class CRichEditView : public CView {
    DECLARE_DYNAMIC(CRichEditView)
public:
    CRichEditView() noexcept;
    ~CRichEditView() override;

    // Makes the control window as a child; the document is made at WM_CREATE.
    BOOL Create(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParent, UINT nID);

    CRichEditCtrl& GetRichEditCtrl() noexcept;
    const CRichEditCtrl& GetRichEditCtrl() const noexcept;
    CRichEditDoc* GetDocument() const noexcept { return m_pDocument; }

    // The whole text with CR LF line breaks (the control keeps CR alone).
    CString GetText() const;
    // Replaces the whole text (select all, replace the selection).
    void ReplaceAll(LPCSTR lpszText, BOOL bCanUndo);

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    void OnNcDestroy() override;
    // Cut, copy, paste and select all by their framework command ids.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CRichEditDoc* m_pDocument;

private:
    // The control's operations on the view's own window (not mapped: the
    // view is the window's object).
    CRichEditCtrl m_ctrl;
};

// Framework command ids of the edit commands.
enum : UINT {
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_SELECT_ALL = 57642,
};
