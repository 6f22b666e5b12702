// The parameter panel ("参数精灵"): a formula's parameters as running text
// with live number fields in it. In text mode every "Param#N" marker of the
// formula's parameter-wizard text becomes the field of parameter N; in line
// mode each prepared line holds one marker and the texts before the markers
// are right-aligned in one column. Editing a field writes the formula's
// CNumericValue and the panel's parent receives "Compile Update Data".
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/win/Wnd.h"
#include "shell/ctlcore/ParamFlow.h"

class CExprNameMap;
class CFont;
class CKivParamSpinEdit;
class CNumericValue;

// A small holder: an index, an owned object (deleted with the item) and a
// text. The panel keeps its font in the object slot.
class CEidolonItem {
public:
    CEidolonItem() = default;
    ~CEidolonItem() { delete m_pObject; }
    CEidolonItem(const CEidolonItem&) = delete;
    CEidolonItem& operator=(const CEidolonItem&) = delete;

    // Replaces (and deletes) the owned object.
    void SetObject(CObject* pObject);

    short m_nIndex = -1;
    CObject* m_pObject = nullptr;
    CString m_strText;
};

class CEditEidolon : public CWnd {
    DECLARE_DYNCREATE(CEditEidolon)
public:
    CEditEidolon();
    ~CEditEidolon() override;

    // A copy of the font becomes the panel's font (fields made later take
    // it); the panel window gets the given font.
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    // Moves without repainting, then invalidates the panel and its parent.
    void MoveWindow(const RECT& rect, BOOL bRepaint = TRUE);

    // Text mode: parameter N of the map (in storing order) is the field of
    // "Param#N". A null map or one without parameters, or an empty text,
    // shows "无参数配置！".
    void SetParamText(CString text, CExprNameMap* pParameters, BOOL bFocusFirst);
    // Line mode: one row per line (null: the empty panel). The lines are
    // borrowed and must live as long as the panel shows them.
    void SetParamLines(CStringArray* pLines, CExprNameMap* pParameters, BOOL bFocusFirst);
    // Forgets the parameter map and empties the text (the layout stays until
    // the next one).
    void ClearText();

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // What the panel shows now.
    int GetEditCount() const { return static_cast<int>(m_edits.size()); }
    CKivParamSpinEdit* GetEdit(int i) const;
    const std::vector<paramctl::FlowItem>& GetItems() const { return m_items; }
    BOOL HasNoParameters() const { return m_bNoParams != 0; }
    BOOL IsLineMode() const { return m_pLines != nullptr; }
    int GetScrollPosition() const { return m_nScrollPos; }
    int GetContentHeight() const { return m_nContentHeight; }
    int GetLineHeight() const { return m_nLineHeight; }
    int GetEditWidth() const { return m_nEditWidth; }
    int GetRowCount() const { return m_nRows; }
    const CString& GetText() const { return m_strText; }

protected:
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnVScroll(UINT nSBCode, UINT nPos, HWND hScrollBar) override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnRegisteredMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    CFont* PanelFont() const;
    void MeasureMarker();
    void ResizeEdits(int nCount);
    void DeleteEdits();
    void ClearItems();
    // Parameter count of the map (0 without one) and its N-th value (1-based,
    // null when missing or not a number).
    static int ParameterCount(const CExprNameMap* pParameters);
    CNumericValue* ParameterAt(int nNumber) const;
    paramctl::FlowFrame MakeFrame(CDC& dc);
    // The empty panel with "无参数配置！".
    void ShowNoParameters(bool bDeleteEdits);
    // Binds the map and sizes the field set; FALSE when there is nothing to
    // lay out (no parameters, or no window).
    bool PrepareLayout(CExprNameMap* pParameters, bool bInvalidate);
    using FlowFn = std::function<paramctl::FlowResult(const paramctl::FlowFrame&, const paramctl::TextWidthFn&)>;
    // Measures with the panel font, flows and finishes the layout.
    void RunLayout(const FlowFn& flowFn, BOOL bFocusFirst);
    paramctl::TextWidthFn Measure(CDC& dc) const;
    // Scroll bar, field placement and focus after a flow was computed.
    void FinishLayout(paramctl::FlowResult&& flow, BOOL bFocusFirst);
    void Relayout();

    CString m_strText;
    CStringArray* m_pLines;
    std::vector<CKivParamSpinEdit*> m_edits;
    CExprNameMap* m_pParams;
    std::vector<paramctl::FlowItem> m_items;
    int m_bLayoutReady;
    int m_nRows;
    int m_nContentHeight;
    int m_nLineHeight;
    int m_nScrollPos;
    int m_nEditWidth;
    int m_nEditTextHeight;
    unsigned char m_bNoParams;
    CEidolonItem m_fontItem;
};
