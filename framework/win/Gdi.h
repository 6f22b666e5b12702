// GDI objects and device contexts.
//
// A GDI object is a vtable pointer and its handle, 8 bytes: the colour scheme
// embeds brushes, pens and fonts in a record whose layout is fixed, so the
// size and the handle's offset are pinned below. An object owns its handle
// and deletes it when destroyed (Detach gives it up).
//
// There are no temporary wrapper objects: selecting an object into a device
// context returns the previously selected handle, which can be selected back
// with the handle overload.
#pragma once

#include <windows.h>

#include <cstddef>

#include "framework/core/CString.h"
#include "framework/core/Object.h"
#include "framework/win/Geometry.h"

class CWnd;

class CGdiObject : public CObject {
    DECLARE_DYNAMIC(CGdiObject)
public:
    CGdiObject() noexcept : m_hObject(nullptr) {}
    ~CGdiObject() override;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    HGDIOBJ m_hObject;

    HGDIOBJ GetSafeHandle() const noexcept { return m_hObject; }
    operator HGDIOBJ() const noexcept { return m_hObject; }

    // Fails when the object already holds a handle or hObject is null.
    BOOL Attach(HGDIOBJ hObject) noexcept;
    HGDIOBJ Detach() noexcept;
    // Deletes the handle (stock objects are only forgotten). FALSE without one.
    BOOL DeleteObject() noexcept;
    int GetObject(int nCount, LPVOID lpObject) const noexcept;
    // A stock object; it is never deleted.
    BOOL CreateStockObject(int nIndex) noexcept;

protected:
    // Replaces the current handle (deleting it) by a new one; FALSE for null.
    BOOL Take(HGDIOBJ hObject) noexcept;
};

class CPen : public CGdiObject {
    DECLARE_DYNAMIC(CPen)
public:
    CPen() noexcept = default;
    CPen(int nPenStyle, int nWidth, COLORREF crColor);
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) noexcept;
    BOOL CreatePenIndirect(const LOGPEN* lpLogPen) noexcept;
    int GetLogPen(LOGPEN* pLogPen) const noexcept;
    operator HPEN() const noexcept { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
    DECLARE_DYNAMIC(CBrush)
public:
    CBrush() noexcept = default;
    explicit CBrush(COLORREF crColor);
    BOOL CreateSolidBrush(COLORREF crColor) noexcept;
    BOOL CreateHatchBrush(int nIndex, COLORREF crColor) noexcept;
    BOOL CreatePatternBrush(HBITMAP hBitmap) noexcept;
    BOOL CreateSysColorBrush(int nIndex) noexcept;
    int GetLogBrush(LOGBRUSH* pLogBrush) const noexcept;
    operator HBRUSH() const noexcept { return static_cast<HBRUSH>(m_hObject); }
};

class CFont : public CGdiObject {
    DECLARE_DYNAMIC(CFont)
public:
    CFont() noexcept = default;
    BOOL CreateFontIndirect(const LOGFONTA* lpLogFont) noexcept;
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                    BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                    BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality,
                    BYTE nPitchAndFamily, LPCSTR lpszFacename) noexcept;
    // nPointSize in tenths of a point, converted with the screen's (or
    // pDC's) vertical resolution.
    BOOL CreatePointFont(int nPointSize, LPCSTR lpszFaceName, HDC hDC = nullptr) noexcept;
    int GetLogFont(LOGFONTA* pLogFont) const noexcept;
    operator HFONT() const noexcept { return static_cast<HFONT>(m_hObject); }
};

class CBitmap : public CGdiObject {
    DECLARE_DYNAMIC(CBitmap)
public:
    CBitmap() noexcept = default;
    // From the module's resources (AfxGetResourceHandle).
    BOOL LoadBitmap(UINT nIDResource) noexcept;
    BOOL LoadBitmap(LPCSTR lpszResourceName) noexcept;
    BOOL CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount,
                      const void* lpBits) noexcept;
    BOOL CreateCompatibleBitmap(HDC hDC, int nWidth, int nHeight) noexcept;
    int GetBitmap(BITMAP* pBitMap) const noexcept;
    CSize GetSize() const noexcept;
    operator HBITMAP() const noexcept { return static_cast<HBITMAP>(m_hObject); }
};

class CRgn : public CGdiObject {
    DECLARE_DYNAMIC(CRgn)
public:
    CRgn() noexcept = default;
    BOOL CreateRectRgn(int x1, int y1, int x2, int y2) noexcept;
    BOOL CreateRectRgnIndirect(LPCRECT lpRect) noexcept;
    BOOL CreateEllipticRgn(int x1, int y1, int x2, int y2) noexcept;
    BOOL CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3) noexcept;
    BOOL CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode) noexcept;
    // Into this region, which must exist (CreateRectRgn(0,0,0,0) first).
    int CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode) noexcept;
    int OffsetRgn(int x, int y) noexcept;
    BOOL PtInRegion(int x, int y) const noexcept;
    BOOL PtInRegion(POINT point) const noexcept { return PtInRegion(point.x, point.y); }
    int GetRgnBox(LPRECT lpRect) const noexcept;
    operator HRGN() const noexcept { return static_cast<HRGN>(m_hObject); }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CGdiObject, m_hObject) == 4, "GDI object: vtable, then the handle");
#pragma GCC diagnostic pop
static_assert(sizeof(CGdiObject) == 8 && sizeof(CPen) == 8 && sizeof(CBrush) == 8 &&
                  sizeof(CFont) == 8 && sizeof(CBitmap) == 8 && sizeof(CRgn) == 8,
              "GDI objects are embedded in fixed records: vtable + handle");

// A device context. CreateCompatibleDC makes a memory DC that the object
// owns and deletes; Attach borrows one (for example the DC of a
// DRAWITEMSTRUCT) and never deletes it.
class CDC : public CObject {
    DECLARE_DYNAMIC(CDC)
public:
    CDC() noexcept : m_hDC(nullptr), m_bOwnsDC(FALSE) {}
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC m_hDC;

    HDC GetSafeHdc() const noexcept { return m_hDC; }
    operator HDC() const noexcept { return m_hDC; }

    BOOL Attach(HDC hDC) noexcept;  // borrowed
    HDC Detach() noexcept;
    // A memory DC compatible with hDC (null: the screen), owned.
    BOOL CreateCompatibleDC(HDC hDC) noexcept;
    BOOL CreateCompatibleDC(const CDC* pDC) noexcept { return CreateCompatibleDC(pDC ? pDC->m_hDC : nullptr); }
    BOOL DeleteDC() noexcept;

    int SaveDC() noexcept;
    BOOL RestoreDC(int nSavedDC) noexcept;

    HGDIOBJ SelectObject(HGDIOBJ hObject) noexcept;
    HPEN SelectObject(CPen* pPen) noexcept;
    HBRUSH SelectObject(CBrush* pBrush) noexcept;
    HFONT SelectObject(CFont* pFont) noexcept;
    HBITMAP SelectObject(CBitmap* pBitmap) noexcept;
    int SelectObject(CRgn* pRgn) noexcept;  // region type, or ERROR
    HGDIOBJ SelectStockObject(int nIndex) noexcept;
    int SelectClipRgn(CRgn* pRgn) noexcept;  // null removes the clipping region
    int IntersectClipRect(int x1, int y1, int x2, int y2) noexcept;
    int IntersectClipRect(LPCRECT lpRect) noexcept;
    int ExcludeClipRect(LPCRECT lpRect) noexcept;
    int GetClipBox(LPRECT lpRect) const noexcept;

    COLORREF SetTextColor(COLORREF crColor) noexcept;
    COLORREF GetTextColor() const noexcept;
    COLORREF SetBkColor(COLORREF crColor) noexcept;
    COLORREF GetBkColor() const noexcept;
    int SetBkMode(int nBkMode) noexcept;
    int GetBkMode() const noexcept;
    UINT SetTextAlign(UINT nFlags) noexcept;
    int SetROP2(int nDrawMode) noexcept;
    int SetMapMode(int nMapMode) noexcept;
    int GetDeviceCaps(int nIndex) const noexcept;

    // Text is code page 936 bytes; nCount -1 means up to the first NUL.
    BOOL TextOut(int x, int y, LPCSTR lpszString, int nCount) noexcept;
    BOOL TextOut(int x, int y, const CString& str) noexcept;
    int DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) noexcept;
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat) noexcept;
    CSize GetTextExtent(LPCSTR lpszString, int nCount) const noexcept;
    CSize GetTextExtent(const CString& str) const noexcept;
    BOOL GetTextMetrics(TEXTMETRICA* lpMetrics) const noexcept;

    void FillSolidRect(LPCRECT lpRect, COLORREF clr) noexcept;
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) noexcept;
    void FillRect(LPCRECT lpRect, CBrush* pBrush) noexcept;
    void FillRect(LPCRECT lpRect, HBRUSH hBrush) noexcept;
    void FrameRect(LPCRECT lpRect, CBrush* pBrush) noexcept;
    void FrameRect(LPCRECT lpRect, HBRUSH hBrush) noexcept;
    void InvertRect(LPCRECT lpRect) noexcept;
    // Top and left edges in clrTopLeft, bottom and right in clrBottomRight.
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) noexcept;
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight) noexcept;
    BOOL DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) noexcept;
    void DrawFocusRect(LPCRECT lpRect) noexcept;
    BOOL DrawState(CPoint pt, CSize size, HBITMAP hBitmap, UINT nFlags, HBRUSH hBrush = nullptr) noexcept;
    BOOL DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, HBRUSH hBrush = nullptr) noexcept;
    BOOL DrawIcon(int x, int y, HICON hIcon) noexcept;

    CPoint MoveTo(int x, int y) noexcept;
    CPoint MoveTo(POINT point) noexcept { return MoveTo(point.x, point.y); }
    BOOL LineTo(int x, int y) noexcept;
    BOOL LineTo(POINT point) noexcept { return LineTo(point.x, point.y); }
    BOOL Polyline(const POINT* lpPoints, int nCount) noexcept;
    BOOL Polygon(const POINT* lpPoints, int nCount) noexcept;
    BOOL Rectangle(int x1, int y1, int x2, int y2) noexcept;
    BOOL Rectangle(LPCRECT lpRect) noexcept;
    BOOL RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) noexcept;
    BOOL Ellipse(int x1, int y1, int x2, int y2) noexcept;
    BOOL Ellipse(LPCRECT lpRect) noexcept;

    BOOL BitBlt(int x, int y, int nWidth, int nHeight, const CDC* pSrcDC, int xSrc, int ySrc,
                DWORD dwRop) noexcept;
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, const CDC* pSrcDC, int xSrc, int ySrc,
                    int nSrcWidth, int nSrcHeight, DWORD dwRop) noexcept;
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) noexcept;
    COLORREF SetPixel(int x, int y, COLORREF crColor) noexcept;
    COLORREF GetPixel(int x, int y) const noexcept;

    void DPtoLP(LPPOINT lpPoints, int nCount = 1) const noexcept;
    void LPtoDP(LPPOINT lpPoints, int nCount = 1) const noexcept;

protected:
    BOOL m_bOwnsDC;
};

// BeginPaint/EndPaint around the object's life; use only in OnPaint.
class CPaintDC : public CDC {
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd* pWnd);
    explicit CPaintDC(HWND hWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd;
};

// GetDC/ReleaseDC of the client area.
class CClientDC : public CDC {
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd* pWnd);
    explicit CClientDC(HWND hWnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd;
};

// GetWindowDC/ReleaseDC of the whole window, frame included.
class CWindowDC : public CDC {
    DECLARE_DYNAMIC(CWindowDC)
public:
    explicit CWindowDC(CWnd* pWnd);
    explicit CWindowDC(HWND hWnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd;
};

// An off-screen buffer for flicker-free painting: a memory DC with a bitmap
// covering rcArea of the target (in the target's logical coordinates, which
// the buffer shares through its origin), copied to the target by Flush() or
// on destruction unless Discard() was called. IsValid() is FALSE when the
// buffer could not be made; paint to the target directly then.
class CMemoryDC : public CDC {
public:
    CMemoryDC(CDC& target, const RECT& rcArea) noexcept;
    ~CMemoryDC() override;
    BOOL IsValid() const noexcept { return m_hDC != nullptr; }
    void Flush() noexcept;
    void Discard() noexcept { m_bDiscard = TRUE; }

private:
    CDC& m_target;
    CRect m_rcArea;
    CBitmap m_bitmap;
    HGDIOBJ m_hOldBitmap;
    BOOL m_bDiscard;
};
