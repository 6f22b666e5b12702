/*
 * Wraps GDI handles in objects that free them, and forwards drawing calls to a device context.
 * Pens, brushes, fonts, bitmaps and regions hand each newly made handle to Take, which replaces
 * the one held before. CDC tracks in m_bOwnsDC whether its handle is its own to delete; the paint,
 * client and window variants borrow theirs and give it back in their destructors. CMemoryDC builds
 * on both halves: it collects drawing in a bitmap and copies that to its target when flushed or
 * destroyed, so the target must outlive it.
 */
#include "framework/win/Gdi.h"

#include <cstring>

#include "framework/win/App.h"
#include "framework/win/Wnd.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {

// Stock objects are shared by the whole system: deleting one is refused by
// the system, but it must not be attempted in the first place.
bool IsStockObject(HGDIOBJ h) noexcept
{
    // There is no query for this, so the handle is compared with each stock object. The caller
    // must rule out null first, because an index without an object yields null and would match.
    for (int i = WHITE_BRUSH; i <= DC_PEN; ++i) {
        if (::GetStockObject(i) == h)
            return true;
    }
    return false;
}

}  // namespace

// ---- CGdiObject -----------------------------------------------------------

CGdiObject::~CGdiObject()
{
    // The handle goes with the object, so it must be selected out of any device context before
    // this point; GDI does not delete a pen, brush, font or bitmap that is still selected.
    DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ hObject) noexcept
{
    // An occupied object refuses, since overwriting its handle would leak it. On FALSE the caller
    // still owns hObject.
    if (m_hObject || !hObject)
        return FALSE;
    m_hObject = hObject;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() noexcept
{
    // Ownership passes to the caller, and the destructor then has nothing to delete.
    HGDIOBJ h = m_hObject;
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() noexcept
{
    // The member is emptied before anything else, so the object holds no dead handle even if the
    // system refuses the deletion. A second call returns FALSE.
    HGDIOBJ h = Detach();
    if (!h)
        return FALSE;
    // A stock object is merely let go of, which counts as success.
    if (IsStockObject(h))
        return TRUE;
    return ::DeleteObject(h);
}

int CGdiObject::GetObject(int nCount, LPVOID lpObject) const noexcept
{
    return m_hObject ? ::GetObjectA(m_hObject, nCount, lpObject) : 0;
}

BOOL CGdiObject::CreateStockObject(int nIndex) noexcept
{
    // Stock handles may be held like others because DeleteObject recognises them.
    return Take(::GetStockObject(nIndex));
}

BOOL CGdiObject::Take(HGDIOBJ hObject) noexcept
{
    // The new handle was made before this call, so a failed creation returns here with the old
    // object intact; the old one is deleted just when there is a replacement.
    if (!hObject)
        return FALSE;
    DeleteObject();
    m_hObject = hObject;
    return TRUE;
}

// ---- pens, brushes, fonts, bitmaps, regions --------------------------------

CPen::CPen(int nPenStyle, int nWidth, COLORREF crColor)
{
    // A constructor cannot return the result, so a caller that needs to know about a failure must
    // look at m_hObject.
    CreatePen(nPenStyle, nWidth, crColor);
}

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor) noexcept
{
    return Take(::CreatePen(nPenStyle, nWidth, crColor));
}

BOOL CPen::CreatePenIndirect(const LOGPEN* lpLogPen) noexcept
{
    return lpLogPen ? Take(::CreatePenIndirect(lpLogPen)) : FALSE;
}

int CPen::GetLogPen(LOGPEN* pLogPen) const noexcept
{
    return GetObject(sizeof(LOGPEN), pLogPen);
}

CBrush::CBrush(COLORREF crColor)
{
    CreateSolidBrush(crColor);
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor) noexcept
{
    return Take(::CreateSolidBrush(crColor));
}

BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor) noexcept
{
    return Take(::CreateHatchBrush(nIndex, crColor));
}

BOOL CBrush::CreatePatternBrush(HBITMAP hBitmap) noexcept
{
    return hBitmap ? Take(::CreatePatternBrush(hBitmap)) : FALSE;
}

BOOL CBrush::CreateSysColorBrush(int nIndex) noexcept
{
    // System colour brushes are owned by the system; copy the colour into a
    // brush of our own so that deleting it is always right.
    return Take(::CreateSolidBrush(::GetSysColor(nIndex)));
}

int CBrush::GetLogBrush(LOGBRUSH* pLogBrush) const noexcept
{
    return GetObject(sizeof(LOGBRUSH), pLogBrush);
}

BOOL CFont::CreateFontIndirect(const LOGFONTA* lpLogFont) noexcept
{
    return lpLogFont ? Take(::CreateFontIndirectA(lpLogFont)) : FALSE;
}

BOOL CFont::CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight,
                       BYTE bItalic, BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet,
                       BYTE nOutPrecision, BYTE nClipPrecision, BYTE nQuality,
                       BYTE nPitchAndFamily, LPCSTR lpszFacename) noexcept
{
    return Take(::CreateFontA(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic,
                              bUnderline, cStrikeOut, nCharSet, nOutPrecision, nClipPrecision,
                              nQuality, nPitchAndFamily, lpszFacename));
}

// nPointSize is in tenths of a point, and hDC supplies the resolution; with null the screen's is
// used.
BOOL CFont::CreatePointFont(int nPointSize, LPCSTR lpszFaceName, HDC hDC) noexcept
{
    LOGFONTA lf = {};
    // Zero would mean ANSI_CHARSET, so the neutral character set has to be named. The other fields
    // stay zero, which asks for the font mapper's defaults.
    lf.lfCharSet = DEFAULT_CHARSET;
    if (lpszFaceName) {
        // The face name field holds 32 bytes, so at most 31 are copied and the last one is the
        // terminator.
        strncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
        lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    }
    HDC hScreen = hDC ? hDC : ::GetDC(nullptr);
    int nLogPixelsY = hScreen ? ::GetDeviceCaps(hScreen, LOGPIXELSY) : 96;
    // A borrowed screen context is given back here; one passed in belongs to the caller.
    if (!hDC && hScreen)
        ::ReleaseDC(nullptr, hScreen);
    // 720 is 72 points per inch times ten: 90 at 96 dpi gives 90 * 96 / 720 = 12. The minus sign
    // asks for that character height rather than the cell height.
    lf.lfHeight = -MulDiv(nPointSize, nLogPixelsY, 720);
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONTA* pLogFont) const noexcept
{
    return GetObject(sizeof(LOGFONTA), pLogFont);
}

BOOL CBitmap::LoadBitmap(UINT nIDResource) noexcept
{
    return Take(::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(nIDResource)));
}

BOOL CBitmap::LoadBitmap(LPCSTR lpszResourceName) noexcept
{
    return Take(::LoadBitmapA(AfxGetResourceHandle(), lpszResourceName));
}

BOOL CBitmap::CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitcount,
                           const void* lpBits) noexcept
{
    return Take(::CreateBitmap(nWidth, nHeight, nPlanes, nBitcount, lpBits));
}

BOOL CBitmap::CreateCompatibleBitmap(HDC hDC, int nWidth, int nHeight) noexcept
{
    // Pass the context that will be drawn to, not a fresh memory context: that one holds a
    // monochrome bitmap, and the result would be monochrome too.
    HDC hScreen = hDC ? hDC : ::GetDC(nullptr);
    BOOL bOk = hScreen ? Take(::CreateCompatibleBitmap(hScreen, nWidth, nHeight)) : FALSE;
    if (!hDC && hScreen)
        ::ReleaseDC(nullptr, hScreen);
    return bOk;
}

int CBitmap::GetBitmap(BITMAP* pBitMap) const noexcept
{
    return GetObject(sizeof(BITMAP), pBitMap);
}

CSize CBitmap::GetSize() const noexcept
{
    BITMAP bm = {};
    // An empty object reports 0 by 0 instead of failing.
    if (!GetBitmap(&bm))
        return CSize(0, 0);
    return CSize(bm.bmWidth, bm.bmHeight);
}

BOOL CRgn::CreateRectRgn(int x1, int y1, int x2, int y2) noexcept
{
    return Take(::CreateRectRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT lpRect) noexcept
{
    return lpRect ? Take(::CreateRectRgnIndirect(lpRect)) : FALSE;
}

BOOL CRgn::CreateEllipticRgn(int x1, int y1, int x2, int y2) noexcept
{
    return Take(::CreateEllipticRgn(x1, y1, x2, y2));
}

BOOL CRgn::CreateRoundRectRgn(int x1, int y1, int x2, int y2, int x3, int y3) noexcept
{
    return Take(::CreateRoundRectRgn(x1, y1, x2, y2, x3, y3));
}

BOOL CRgn::CreatePolygonRgn(const POINT* lpPoints, int nCount, int nMode) noexcept
{
    return (lpPoints && nCount > 0) ? Take(::CreatePolygonRgn(lpPoints, nCount, nMode)) : FALSE;
}

int CRgn::CombineRgn(const CRgn* pRgn1, const CRgn* pRgn2, int nCombineMode) noexcept
{
    // The system writes into an existing region, so this object must already hold one, created for
    // example as an empty rectangle.
    if (!m_hObject || !pRgn1 || !pRgn1->m_hObject)
        return ERROR;
    HRGN h2 = pRgn2 ? static_cast<HRGN>(pRgn2->m_hObject) : nullptr;
    // RGN_COPY is the one mode that does without a second region.
    if (!h2 && nCombineMode != RGN_COPY)
        return ERROR;
    return ::CombineRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(pRgn1->m_hObject), h2,
                        nCombineMode);
}

int CRgn::OffsetRgn(int x, int y) noexcept
{
    // ERROR is the region code for failure and is returned for an empty object too.
    return m_hObject ? ::OffsetRgn(static_cast<HRGN>(m_hObject), x, y) : ERROR;
}

BOOL CRgn::PtInRegion(int x, int y) const noexcept
{
    return m_hObject ? ::PtInRegion(static_cast<HRGN>(m_hObject), x, y) : FALSE;
}

int CRgn::GetRgnBox(LPRECT lpRect) const noexcept
{
    return (m_hObject && lpRect) ? ::GetRgnBox(static_cast<HRGN>(m_hObject), lpRect) : ERROR;
}

// ---- CDC ----------------------------------------------------------------------

CDC::~CDC()
{
    // A handle that is merely attached is left alone; whoever obtained it has to release it.
    if (m_bOwnsDC)
        DeleteDC();
}

BOOL CDC::Attach(HDC hDC) noexcept
{
    if (m_hDC || !hDC)
        return FALSE;
    m_hDC = hDC;
    // Attaching borrows the handle, so neither the destructor nor DeleteDC will delete it.
    m_bOwnsDC = FALSE;
    return TRUE;
}

HDC CDC::Detach() noexcept
{
    HDC h = m_hDC;
    m_hDC = nullptr;
    // Ownership ends as well, so after detaching a context made by CreateCompatibleDC the caller
    // must delete it.
    m_bOwnsDC = FALSE;
    return h;
}

BOOL CDC::CreateCompatibleDC(HDC hDC) noexcept
{
    // An object already holding a context refuses a new one, which would otherwise leak the first.
    if (m_hDC)
        return FALSE;
    m_hDC = ::CreateCompatibleDC(hDC);
    m_bOwnsDC = m_hDC != nullptr;
    return m_hDC != nullptr;
}

BOOL CDC::DeleteDC() noexcept
{
    if (!m_hDC)
        return FALSE;
    // Read before Detach, which clears the flag. A borrowed context is just let go of, and the
    // call reports TRUE.
    BOOL bOwned = m_bOwnsDC;
    HDC h = Detach();
    return bOwned ? ::DeleteDC(h) : TRUE;
}

int CDC::SaveDC() noexcept { return ::SaveDC(m_hDC); }
// A positive nSavedDC is a value returned by SaveDC; a negative one counts back from the latest
// state, so -1 undoes the last SaveDC.
BOOL CDC::RestoreDC(int nSavedDC) noexcept { return ::RestoreDC(m_hDC, nSavedDC); }

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject) noexcept
{
    // The result is the object selected before. Callers keep it and select it again before their
    // own object is destroyed; null means nothing was selected.
    return (m_hDC && hObject) ? ::SelectObject(m_hDC, hObject) : nullptr;
}

HPEN CDC::SelectObject(CPen* pPen) noexcept
{
    // A null or empty wrapper becomes a null handle, which the overload above turns into no
    // change. The brush, font and bitmap versions work alike.
    return static_cast<HPEN>(SelectObject(pPen ? pPen->m_hObject : nullptr));
}

HBRUSH CDC::SelectObject(CBrush* pBrush) noexcept
{
    return static_cast<HBRUSH>(SelectObject(pBrush ? pBrush->m_hObject : nullptr));
}

HFONT CDC::SelectObject(CFont* pFont) noexcept
{
    return static_cast<HFONT>(SelectObject(pFont ? pFont->m_hObject : nullptr));
}

HBITMAP CDC::SelectObject(CBitmap* pBitmap) noexcept
{
    return static_cast<HBITMAP>(SelectObject(pBitmap ? pBitmap->m_hObject : nullptr));
}

int CDC::SelectObject(CRgn* pRgn) noexcept
{
    if (!m_hDC || !pRgn || !pRgn->m_hObject)
        return ERROR;
    // For a region the system returns a complexity code such as SIMPLEREGION instead of the
    // previous object, hence the cast to int. It selects a copy, so pRgn may be destroyed
    // afterwards.
    return static_cast<int>(reinterpret_cast<INT_PTR>(::SelectObject(m_hDC, pRgn->m_hObject)));
}

HGDIOBJ CDC::SelectStockObject(int nIndex) noexcept
{
    return SelectObject(::GetStockObject(nIndex));
}

int CDC::SelectClipRgn(CRgn* pRgn) noexcept
{
    // A null pointer removes the clip region altogether, and so does a CRgn that holds no region.
    return ::SelectClipRgn(m_hDC, pRgn ? static_cast<HRGN>(pRgn->m_hObject) : nullptr);
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2) noexcept
{
    return ::IntersectClipRect(m_hDC, x1, y1, x2, y2);
}

int CDC::IntersectClipRect(LPCRECT lpRect) noexcept
{
    return lpRect ? IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom) : ERROR;
}

int CDC::ExcludeClipRect(LPCRECT lpRect) noexcept
{
    return lpRect ? ::ExcludeClipRect(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom)
                  : ERROR;
}

int CDC::GetClipBox(LPRECT lpRect) const noexcept { return ::GetClipBox(m_hDC, lpRect); }

COLORREF CDC::SetTextColor(COLORREF crColor) noexcept { return ::SetTextColor(m_hDC, crColor); }
COLORREF CDC::GetTextColor() const noexcept { return ::GetTextColor(m_hDC); }
COLORREF CDC::SetBkColor(COLORREF crColor) noexcept { return ::SetBkColor(m_hDC, crColor); }
COLORREF CDC::GetBkColor() const noexcept { return ::GetBkColor(m_hDC); }
int CDC::SetBkMode(int nBkMode) noexcept { return ::SetBkMode(m_hDC, nBkMode); }
int CDC::GetBkMode() const noexcept { return ::GetBkMode(m_hDC); }
UINT CDC::SetTextAlign(UINT nFlags) noexcept { return ::SetTextAlign(m_hDC, nFlags); }
int CDC::SetROP2(int nDrawMode) noexcept { return ::SetROP2(m_hDC, nDrawMode); }
int CDC::SetMapMode(int nMapMode) noexcept { return ::SetMapMode(m_hDC, nMapMode); }
int CDC::GetDeviceCaps(int nIndex) const noexcept { return ::GetDeviceCaps(m_hDC, nIndex); }

BOOL CDC::TextOut(int x, int y, LPCSTR lpszString, int nCount) noexcept
{
    if (!lpszString)
        return FALSE;
    // TextOutA needs a real length, so a negative count is replaced by the length up to the
    // terminator. Counts are in bytes: a two-byte character counts as 2.
    if (nCount < 0)
        nCount = static_cast<int>(strlen(lpszString));
    return ::TextOutA(m_hDC, x, y, lpszString, nCount);
}

BOOL CDC::TextOut(int x, int y, const CString& str) noexcept
{
    // The length comes from the string object, so the text is not measured again and an embedded
    // NUL does not end it.
    return ::TextOutA(m_hDC, x, y, str.GetString(), str.GetLength());
}

int CDC::DrawText(LPCSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) noexcept
{
    if (!lpszString || !lpRect)
        return 0;
    // A count of -1 can go straight through, because DrawTextA measures terminated text itself.
    // With DT_CALCRECT it draws nothing and changes lpRect to fit.
    return ::DrawTextA(m_hDC, lpszString, nCount, lpRect, nFormat);
}

int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat) noexcept
{
    return DrawText(str.GetString(), str.GetLength(), lpRect, nFormat);
}

CSize CDC::GetTextExtent(LPCSTR lpszString, int nCount) const noexcept
{
    // Null text, or a failed measurement, comes back as 0 by 0.
    SIZE sz = {0, 0};
    if (lpszString) {
        if (nCount < 0)
            nCount = static_cast<int>(strlen(lpszString));
        ::GetTextExtentPoint32A(m_hDC, lpszString, nCount, &sz);
    }
    return CSize(sz);
}

CSize CDC::GetTextExtent(const CString& str) const noexcept
{
    return GetTextExtent(str.GetString(), str.GetLength());
}

BOOL CDC::GetTextMetrics(TEXTMETRICA* lpMetrics) const noexcept
{
    return ::GetTextMetricsA(m_hDC, lpMetrics);
}

// The context's background colour is borrowed for the fill and then put back, so opaque text drawn
// later keeps its own background.
void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) noexcept
{
    if (!lpRect)
        return;
    // ExtTextOut with an opaque rectangle fills without making a brush.
    COLORREF crOld = ::SetBkColor(m_hDC, clr);
    ::ExtTextOutA(m_hDC, 0, 0, ETO_OPAQUE, lpRect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, crOld);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) noexcept
{
    // The right and bottom edges are exclusive, so exactly cx by cy units are filled.
    RECT rc = {x, y, x + cx, y + cy};
    FillSolidRect(&rc, clr);
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) noexcept
{
    FillRect(lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}

void CDC::FillRect(LPCRECT lpRect, HBRUSH hBrush) noexcept
{
    // Without a brush nothing is drawn; no default is chosen. This also covers a CBrush whose
    // creation failed.
    if (lpRect && hBrush)
        ::FillRect(m_hDC, lpRect, hBrush);
}

void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush) noexcept
{
    FrameRect(lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : nullptr);
}

void CDC::FrameRect(LPCRECT lpRect, HBRUSH hBrush) noexcept
{
    if (lpRect && hBrush)
        ::FrameRect(m_hDC, lpRect, hBrush);
}

void CDC::InvertRect(LPCRECT lpRect) noexcept
{
    if (lpRect)
        ::InvertRect(m_hDC, lpRect);
}

void CDC::Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight) noexcept
{
    if (lpRect)
        Draw3dRect(lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                   lpRect->bottom - lpRect->top, clrTopLeft, clrBottomRight);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft,
                     COLORREF clrBottomRight) noexcept
{
    // The two strips in the second colour run the full length and own the shared corners. For 10
    // by 5 at the origin, the top covers x 0 to 8 and the left y 0 to 3, while the right is column
    // 9 and the bottom row 4.
    FillSolidRect(x, y, cx - 1, 1, clrTopLeft);
    FillSolidRect(x, y, 1, cy - 1, clrTopLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, clrBottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, clrBottomRight);
}

BOOL CDC::DrawEdge(LPRECT lpRect, UINT nEdge, UINT nFlags) noexcept
{
    return lpRect ? ::DrawEdge(m_hDC, lpRect, nEdge, nFlags) : FALSE;
}

void CDC::DrawFocusRect(LPCRECT lpRect) noexcept
{
    if (lpRect)
        ::DrawFocusRect(m_hDC, lpRect);
}

BOOL CDC::DrawState(CPoint pt, CSize size, HBITMAP hBitmap, UINT nFlags, HBRUSH hBrush) noexcept
{
    // The image type is added here, so nFlags needs just the state, such as DSS_DISABLED. The
    // brush matters for DSS_MONO alone.
    return ::DrawStateA(m_hDC, hBrush, nullptr, reinterpret_cast<LPARAM>(hBitmap), 0, pt.x, pt.y,
                        size.cx, size.cy, nFlags | DST_BITMAP);
}

BOOL CDC::DrawState(CPoint pt, CSize size, HICON hIcon, UINT nFlags, HBRUSH hBrush) noexcept
{
    return ::DrawStateA(m_hDC, hBrush, nullptr, reinterpret_cast<LPARAM>(hIcon), 0, pt.x, pt.y,
                        size.cx, size.cy, nFlags | DST_ICON);
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) noexcept { return ::DrawIcon(m_hDC, x, y, hIcon); }

CPoint CDC::MoveTo(int x, int y) noexcept
{
    // The old position is returned so that the caller can go back to it; it stays 0, 0 if the call
    // fails.
    POINT pt = {0, 0};
    ::MoveToEx(m_hDC, x, y, &pt);
    return CPoint(pt);
}

// The end point itself is not drawn, so a line from 0 to 5 covers 0 to 4.
BOOL CDC::LineTo(int x, int y) noexcept { return ::LineTo(m_hDC, x, y); }

BOOL CDC::Polyline(const POINT* lpPoints, int nCount) noexcept
{
    // Empty input is answered here without reaching the system; Polygon does the same.
    return (lpPoints && nCount > 0) ? ::Polyline(m_hDC, lpPoints, nCount) : FALSE;
}

BOOL CDC::Polygon(const POINT* lpPoints, int nCount) noexcept
{
    return (lpPoints && nCount > 0) ? ::Polygon(m_hDC, lpPoints, nCount) : FALSE;
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) noexcept
{
    // The outline uses the selected pen and the inside the selected brush, so both must be set
    // beforehand. For a frame alone, select the NULL_BRUSH stock object.
    return ::Rectangle(m_hDC, x1, y1, x2, y2);
}

BOOL CDC::Rectangle(LPCRECT lpRect) noexcept
{
    return lpRect ? Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom) : FALSE;
}

BOOL CDC::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) noexcept
{
    return ::RoundRect(m_hDC, x1, y1, x2, y2, x3, y3);
}

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) noexcept { return ::Ellipse(m_hDC, x1, y1, x2, y2); }

BOOL CDC::Ellipse(LPCRECT lpRect) noexcept
{
    return lpRect ? Ellipse(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom) : FALSE;
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, const CDC* pSrcDC, int xSrc, int ySrc,
                 DWORD dwRop) noexcept
{
    // A null source suits raster operations that read no source, such as PATCOPY or BLACKNESS;
    // SRCCOPY needs a real one.
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                    dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, const CDC* pSrcDC, int xSrc, int ySrc,
                     int nSrcWidth, int nSrcHeight, DWORD dwRop) noexcept
{
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                        nSrcWidth, nSrcHeight, dwRop);
}

BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop) noexcept
{
    return ::PatBlt(m_hDC, x, y, nWidth, nHeight, dwRop);
}

// The result is the colour actually set, which may be an approximation, or -1 on failure.
COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) noexcept { return ::SetPixel(m_hDC, x, y, crColor); }
COLORREF CDC::GetPixel(int x, int y) const noexcept { return ::GetPixel(m_hDC, x, y); }

// The points are converted in place, by the mapping mode and origins in force at the time of the
// call.
void CDC::DPtoLP(LPPOINT lpPoints, int nCount) const noexcept { ::DPtoLP(m_hDC, lpPoints, nCount); }
void CDC::LPtoDP(LPPOINT lpPoints, int nCount) const noexcept { ::LPtoDP(m_hDC, lpPoints, nCount); }

// ---- window DCs -------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* pWnd) : CPaintDC(AfxGetSafeHwnd(pWnd)) {}

CPaintDC::CPaintDC(HWND hWnd) : m_ps(), m_hWnd(hWnd)
{
    // BeginPaint also marks the window's invalid area as painted, so this class belongs in the
    // handling of WM_PAINT; elsewhere CClientDC is the one to use.
    if (hWnd)
        Attach(::BeginPaint(hWnd, &m_ps));
}

CPaintDC::~CPaintDC()
{
    // EndPaint must follow each successful BeginPaint and also releases the context; the handle is
    // then dropped so that the base destructor finds none.
    if (m_hWnd && m_hDC)
        ::EndPaint(m_hWnd, &m_ps);
    Detach();
}

CClientDC::CClientDC(CWnd* pWnd) : CClientDC(AfxGetSafeHwnd(pWnd)) {}

CClientDC::CClientDC(HWND hWnd) : m_hWnd(hWnd)
{
    // A null window gives the context of the whole screen. Attach marks it as borrowed, because it
    // must be released, not deleted.
    Attach(::GetDC(hWnd));
}

CClientDC::~CClientDC()
{
    // The handle is taken out first so that the base class no longer holds it; it is released to
    // the same window it came from.
    HDC h = Detach();
    if (h)
        ::ReleaseDC(m_hWnd, h);
}

CWindowDC::CWindowDC(CWnd* pWnd) : CWindowDC(AfxGetSafeHwnd(pWnd)) {}

CWindowDC::CWindowDC(HWND hWnd) : m_hWnd(hWnd)
{
    // This context covers the frame and caption as well, with its origin at the window's top left
    // corner instead of the client area's.
    Attach(::GetWindowDC(hWnd));
}

CWindowDC::~CWindowDC()
{
    HDC h = Detach();
    if (h)
        ::ReleaseDC(m_hWnd, h);
}

// ---- CMemoryDC ----------------------------------------------------------------

CMemoryDC::CMemoryDC(CDC& target, const RECT& rcArea) noexcept
    : m_target(target), m_rcArea(rcArea), m_hOldBitmap(nullptr), m_bDiscard(FALSE)
{
    // A rectangle given with swapped edges would otherwise have a negative width or height, which
    // the bitmap cannot take.
    m_rcArea.NormalizeRect();
    // On this and the other early returns m_hDC stays null, which Flush and the destructor take as
    // nothing to copy.
    if (m_rcArea.IsRectEmpty() || !target.m_hDC)
        return;
    if (!CreateCompatibleDC(&target))
        return;
    // The bitmap is made to match the target, since the new memory context itself still holds a
    // monochrome one.
    if (!m_bitmap.CreateCompatibleBitmap(target.m_hDC, m_rcArea.Width(), m_rcArea.Height())) {
        DeleteDC();
        return;
    }
    // The original bitmap is kept for the destructor. The origin is then moved so that callers
    // draw in the target's coordinates: with an area starting at 100, 50, a pixel drawn there
    // lands on 0, 0 of the bitmap.
    m_hOldBitmap = ::SelectObject(m_hDC, m_bitmap.m_hObject);
    ::SetWindowOrgEx(m_hDC, m_rcArea.left, m_rcArea.top, nullptr);
}

CMemoryDC::~CMemoryDC()
{
    // The copy must come first, while the bitmap is still selected. The old bitmap then goes back
    // in, so that m_bitmap is free to be deleted when the members are destroyed after this body.
    Flush();
    if (m_hDC && m_hOldBitmap)
        ::SelectObject(m_hDC, m_hOldBitmap);
    DeleteDC();
}

void CMemoryDC::Flush() noexcept
{
    // With m_bDiscard set, the drawing is dropped and the target stays as it was. Otherwise the
    // bitmap is kept after the copy, so drawing may go on and be flushed again.
    if (!m_hDC || m_bDiscard)
        return;
    ::BitBlt(m_target.m_hDC, m_rcArea.left, m_rcArea.top, m_rcArea.Width(), m_rcArea.Height(),
             m_hDC, m_rcArea.left, m_rcArea.top, SRCCOPY);
}
