// The grid window (class "MFCGridCtrl"): a table of text cells with fixed
// rows and columns, the module's scheme colours, scroll bars, a focus cell,
// in-place editing with the cell input edit and a title tip ("ZTitleTip")
// that shows a cut cell text whole. The cells, their layout and hit test
// are CGridCellStore's; this class wires them to messages.
//
// Editing starts with a double click, Enter, F2 or a typed character (a
// double-byte character, whether it comes as one WM_CHAR or as two, goes to
// the editor whole); when the editor ends, the cell takes its text (Escape
// brings the old one back), the parent is told with GVN_ENDLABELEDIT and
// the focus cell follows the key that ended editing.
//
// On top of the kit, the grid is the formula editor's parameter table
// (InitParamTable and the operations after it, ParamTable.h).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "framework/core/CString.h"
#include "framework/grid/GridTitleTip.h"
#include "framework/grid/core/GridCellStore.h"
#include "framework/win/Wnd.h"

class CCellInputEdit;
class CExprNameMap;
class CExpression;
class CNumericValue;

// The window class of the grid.
constexpr const char kGridWindowClass[] = "MFCGridCtrl";
// The control id of the in-place editor.
constexpr UINT kGridInPlaceEditId = 1;

// WM_NOTIFY to the parent after a cell was edited (code GVN_ENDLABELEDIT).
struct NM_GRIDVIEW {
    NMHDR hdr;
    int iRow;
    int iColumn;
};
constexpr int GVN_ENDLABELEDIT = -106;

class CGridCtrl : public CWnd {
    DECLARE_DYNAMIC(CGridCtrl)
public:
    CGridCtrl(int nRows = 0, int nCols = 0, int nFixedRows = 0, int nFixedCols = 0);
    ~CGridCtrl() override;

    // A child window on the rectangle (the parent's coordinates). It takes
    // the parent's font, else the scheme's regular font.
    BOOL Create(const RECT& rect, CWnd* pParentWnd, UINT nID,
                DWORD dwStyle = WS_CHILD | WS_BORDER | WS_TABSTOP | WS_VISIBLE);
    BOOL Create(const RECT& rect, HWND hParentWnd, UINT nID,
                DWORD dwStyle = WS_CHILD | WS_BORDER | WS_TABSTOP | WS_VISIBLE);

    // --- the kit ---
    // Counts; a failed change (too many cells) leaves the table as it was.
    BOOL SetRowCount(int nRows);
    BOOL SetColumnCount(int nCols);
    BOOL SetFixedRowCount(int nFixedRows);
    BOOL SetFixedColumnCount(int nFixedCols);
    int GetRowCount() const { return m_cells.GetRowCount(); }
    int GetColumnCount() const { return m_cells.GetColumnCount(); }
    int GetFixedRowCount() const { return m_cells.GetFixedRowCount(); }
    int GetFixedColumnCount() const { return m_cells.GetFixedColumnCount(); }

    BOOL SetItemText(int nRow, int nCol, LPCSTR lpszText);
    CString GetItemText(int nRow, int nCol) const { return m_cells.GetText(nRow, nCol); }
    // Drawing formats are DrawText's DT_* bits.
    BOOL SetItemFormat(int nRow, int nCol, UINT nFormat);
    UINT GetItemFormat(int nRow, int nCol) const { return m_cells.GetFormat(nRow, nCol); }

    int GetRowHeight(int nRow) const { return m_cells.GetRowHeight(nRow); }
    BOOL SetRowHeight(int nRow, int nHeight);
    int GetColumnWidth(int nCol) const { return m_cells.GetColumnWidth(nCol); }
    BOOL SetColumnWidth(int nCol, int nWidth);
    // Every row and column to its contents, measured in the grid's font.
    void AutoSize();
    // Spreads the client width over the columns when they are narrower.
    void ExpandColumnsToFit();

    // The focus cell (never a fixed one); setting it scrolls it into view.
    GridCellId GetFocusCell() const { return m_cells.GetFocusCell(); }
    BOOL SetFocusCell(int nRow, int nCol);
    // The cell under a point of the client area, or no cell.
    GridCellId HitTest(POINT pt) const;
    // The cell's rectangle in client coordinates (empty outside the table).
    RECT GetCellRect(int nRow, int nCol) const;
    int GetScrollX() const { return m_nScrollX; }
    int GetScrollY() const { return m_nScrollY; }

    // In-place editing of a cell that is not fixed; nFirstKey as the cell
    // input edit takes it (1 a click, VK_RETURN, or a typed character, a
    // double-byte one as lead << 8 | trail). FALSE when no editor came.
    BOOL EditCell(int nRow, int nCol, UINT nFirstKey);
    BOOL IsEditing() const;
    // The editor's window, null when none is open.
    HWND GetEditorWindow() const;
    // Ends a running edit as if the editor lost the focus.
    void EndEditing();

    const CGridCellStore& Cells() const { return m_cells; }
    CGridCellStore& Cells() { return m_cells; }
    CGridTitleTip& TitleTip() { return m_titleTip; }

    // --- the parameter table ---
    // n parameter rows under the header, sized to the contents, the header
    // row as high as the text "A". FALSE when it could not be made (a lack
    // of memory is reported with the framework's error box).
    BOOL InitParamTable(int n);
    // Shows a parameter map (null: replacing empties the rows, appending
    // keeps them) and redraws.
    void SetParamData(CExprNameMap* pParams, BOOL bAppend);
    // One row as a new parameter the caller owns, or null (no name).
    CNumericValue* GetParamValue(int nRow, CString& rName) const;
    // Every named row into the formula as a parameter.
    void ApplyParamsToExpression(CExpression* pFormula) const;
    // A number into a cell as a short text; FALSE outside the table.
    BOOL SetItemDouble(int nRow, int nCol, double dValue);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    int OnCreate(LPCREATESTRUCTA lpCreateStruct) override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnHScroll(UINT nSBCode, UINT nPos, HWND hScrollBar) override;
    void OnVScroll(UINT nSBCode, UINT nPos, HWND hScrollBar) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnSetFocus(HWND hOldWnd) override;
    void OnKillFocus(HWND hNewWnd) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnSetFont(HFONT hFont, BOOL bRedraw) override;

private:
    void OnEndEdit(const NMLVDISPINFOA& info);
    void UpdateScrollBars();
    void ScrollTo(int nScrollX, int nScrollY);
    void Scroll(int nBar, UINT nSBCode);
    void ShowFocusCell();
    void InvalidateCell(GridCellId cell);
    void DrawCell(CDC& dc, int nRow, int nCol, const RECT& rc, bool bFocused);
    int VisibleRowCount() const;
    HFONT GridFont() const;
    void ShowTitleTip(POINT pt);

    CGridCellStore m_cells;
    int m_nScrollX = 0;
    int m_nScrollY = 0;
    HFONT m_hFont = nullptr;
    // The open editor: its window (the object deletes itself) and cell.
    HWND m_hEditor = nullptr;
    // The lead byte of a double-byte character whose trail is still to come.
    unsigned char m_nPendingLead = 0;
    bool m_bTrackingMouse = false;
    GridCellId m_tipCell;
    CGridTitleTip m_titleTip;
};
