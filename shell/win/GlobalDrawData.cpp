/*
 * Builds the single record of colours, brushes and fonts for owner-drawn parts, and lets the host
 * recolour a portion of it through an exported call. The constructor's steps depend on each other:
 * the system colours come first, the half-tone brush is mixed from them, the fonts follow, and the
 * line heights are measured with those fonts. A later recolouring replaces the base pair and the
 * group colours and remakes their brushes, while system colours, fonts and heights stay as they
 * were at load. The constructor and the export both catch exceptions and log them.
 */
#include "shell/win/GlobalDrawData.h"

#include <cstring>

#include "framework/win/Log.h"
#include "shell/UiRules.h"

CGlobalDrawData g_GlobalDrawData;

namespace {

const char kTahoma[] = "Tahoma";
const char kArial[] = "Arial";

// Sets the BOOL behind lParam on a match and returns 0, which ends the enumeration; 1 asks for the
// next font. The comparison ignores case.
int CALLBACK FindFamilyProc(const LOGFONTA* pLogFont, const TEXTMETRICA*, DWORD, LPARAM lParam)
{
    if (lstrcmpiA(pLogFont->lfFaceName, kTahoma) == 0) {
        *reinterpret_cast<BOOL*>(lParam) = TRUE;
        return 0;
    }
    return 1;
}

BOOL TahomaExists()
{
    BOOL bFound = FALSE;
    HDC hDC = ::GetDC(nullptr);
    if (!hDC)
        return FALSE;
    LOGFONTA lf = {};
    // DEFAULT_CHARSET with an empty face name makes GDI list the families of all character sets,
    // so the callback sees each one until it stops.
    lf.lfCharSet = DEFAULT_CHARSET;
    ::EnumFontFamiliesExA(hDC, &lf, FindFamilyProc, reinterpret_cast<LPARAM>(&bFound), 0);
    ::ReleaseDC(nullptr, hDC);
    return bFound;
}

// The menu font of the non-client metrics; systems before Vista know the
// record without its last field.
BOOL GetMenuFont(LOGFONTA& lf)
{
    NONCLIENTMETRICSA ncm = {};
    ncm.cbSize = sizeof(ncm);
    if (!::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0)) {
        // The second try ends the record just before iPaddedBorderWidth. lfMenuFont lies ahead of
        // that field, so either size fills it.
        ncm.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
        if (!::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, ncm.cbSize, &ncm, 0))
            return FALSE;
    }
    lf = ncm.lfMenuFont;
    return TRUE;
}

// Adds 2 pixels to the character cell, so a tmHeight of 14 gives 16. Without a context or font, or
// when the metrics cannot be read, the result is 2 and never 0.
int FontLineHeight(HDC hDC, HFONT hFont)
{
    if (!hDC || !hFont)
        return 2;
    HGDIOBJ hOld = ::SelectObject(hDC, hFont);
    TEXTMETRICA tm = {};
    ::GetTextMetricsA(hDC, &tm);
    ::SelectObject(hDC, hOld);
    return tm.tmHeight + 2;
}

}  // namespace

CGlobalDrawData::CGlobalDrawData()
    : m_hbrBtnHilite(nullptr), m_hbrBtnShadow(nullptr), m_hSlots{}, m_bOldNT(0), m_nBitsPixel(0),
      m_pHostRecord(nullptr), m_nLineHeight(0), m_nVertLineHeight(0)
{
    // Runs at load: nothing may escape into the loader.
    try {
        ReadSystemColors();
        HDC hScreen = ::GetDC(nullptr);
        // Depth is bits per pixel times planes, so 4 planes of 1 bit count as 4.
        m_nBitsPixel = hScreen ? ::GetDeviceCaps(hScreen, BITSPIXEL) * ::GetDeviceCaps(hScreen, PLANES) : 0;
        if (hScreen)
            ::ReleaseDC(nullptr, hScreen);
        // Needs the face and highlight colours read above. A depth of 0, from a missing screen
        // context, selects the patterned brush.
        CreateHalftoneBrush(m_brHalftone, m_nBitsPixel);
        BuildFonts();
        MeasureLineHeights();
        DWORD dwVersion = ::GetVersion();
        // GetVersion sets its high bit outside the NT family and keeps the major version in the
        // low byte: NT 4.0 gives 4 and sets the flag, Windows 2000 gives 5 and clears it.
        m_bOldNT = (!(dwVersion & 0x80000000) && LOBYTE(LOWORD(dwVersion)) < 5) ? 1 : 0;
        m_pHostRecord = nullptr;
    } catch (...) {
        AfxLogCurrentException("CGlobalDrawData");
    }
}

CGlobalDrawData::~CGlobalDrawData()
{
    // These two are bare handles with no owning object, so they are freed by hand.
    if (m_hbrBtnHilite)
        ::DeleteObject(m_hbrBtnHilite);
    if (m_hbrBtnShadow)
        ::DeleteObject(m_hbrBtnShadow);
    for (HANDLE& h : m_hSlots) {
        if (h)
            ::DeleteObject(h);
        h = nullptr;
    }
    // The brush and font objects release their handles themselves.
}

void CGlobalDrawData::ReadSystemColors()
{
    m_clrBtnFace = ::GetSysColor(COLOR_BTNFACE);
    m_clrBtnShadow = ::GetSysColor(COLOR_BTNSHADOW);
    m_clrBtnHilite = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    m_clrBtnText = ::GetSysColor(COLOR_BTNTEXT);
    m_clrWindowFrame = ::GetSysColor(COLOR_WINDOWFRAME);
    m_clr3DDkShadow = ::GetSysColor(COLOR_3DDKSHADOW);
    m_clr3DLight = ::GetSysColor(COLOR_3DLIGHT);
    m_clrGrayText = ::GetSysColor(COLOR_GRAYTEXT);
    m_clrHighlight = ::GetSysColor(COLOR_HIGHLIGHT);
    m_clrHighlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);

    // Until the host recolours, the base pair follows the buttons; index 0 takes the face colour
    // and the other seven groups a white background.
    m_clrBase = m_clrBtnFace;
    m_clrBaseText = m_clrBtnText;
    for (int g = 0; g < 8; ++g) {
        m_groups[g].m_clrBack = g == 0 ? m_clrBtnFace : RGB(255, 255, 255);
        m_groups[g].m_clrText = m_clrBtnText;
        m_groups[g].m_clrThird = 0;
    }
    RebuildGroupBrushes();

    // On the first call both handles are null from the constructor's initialisers; the test lets a
    // repeated call free the previous brushes.
    if (m_hbrBtnShadow)
        ::DeleteObject(m_hbrBtnShadow);
    m_hbrBtnShadow = ::CreateSolidBrush(m_clrBtnShadow);
    if (m_hbrBtnHilite)
        ::DeleteObject(m_hbrBtnHilite);
    m_hbrBtnHilite = ::CreateSolidBrush(m_clrBtnHilite);
    m_brBtnFace.CreateSolidBrush(m_clrBtnFace);
    m_brHighlight.CreateSolidBrush(m_clrHighlight);
    m_br3DDkShadow.CreateSolidBrush(m_clr3DDkShadow);
}

// Must follow any change to m_clrBase or a group's m_clrBack, because a brush keeps the colour it
// was created with.
void CGlobalDrawData::RebuildGroupBrushes()
{
    // CreateSolidBrush replaces (and deletes) the previous handle.
    m_brBase.CreateSolidBrush(m_clrBase);
    for (CDrawColorGroup& group : m_groups)
        group.m_brBack.CreateSolidBrush(group.m_clrBack);
}

BOOL CGlobalDrawData::CreateHalftoneBrush(CBrush& brush, int nBitsPixel) const
{
    if (nBitsPixel > 8)
        return brush.CreateSolidBrush(HalftoneMeanColor(m_clrBtnFace, m_clrBtnHilite));

    // A 1-bit DIB whose colour table fixes colour 0 to the face and colour 1
    // to the highlight, whatever the device context's colours are.
    struct {
        // Header, colour table and bits have to follow one another in memory, since the brush call
        // gets just one address: 40 + 8 + 32 = 80 bytes.
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
        DWORD rows[8];  // each row padded to 32 bits
    } dib = {};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = 8;
    dib.header.biHeight = 8;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 1;
    dib.header.biCompression = BI_RGB;
    dib.header.biClrUsed = 2;
    const COLORREF colors[2] = {m_clrBtnFace, m_clrBtnHilite};
    for (int i = 0; i < 2; ++i) {
        // RGBQUAD stores blue first while COLORREF holds red in its low byte, so the channels are
        // copied one by one.
        dib.colors[i].rgbRed = GetRValue(colors[i]);
        dib.colors[i].rgbGreen = GetGValue(colors[i]);
        dib.colors[i].rgbBlue = GetBValue(colors[i]);
    }
    for (int r = 0; r < 8; ++r)
        dib.rows[r] = HalftonePatternRow(r);
    // The new brush is created before the old one is dropped, so a failure leaves the caller's
    // brush as it was.
    HBRUSH hBrush = ::CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
    if (!hBrush)
        return FALSE;
    brush.DeleteObject();
    return brush.Attach(hBrush);
}

void CGlobalDrawData::BuildFonts()
{
    LOGFONTA lfMenu = {};
    if (!GetMenuFont(lfMenu)) {
        // A negative height asks for the character height without internal leading, here 12
        // pixels.
        lfMenu.lfHeight = -12;
        lfMenu.lfWeight = FW_NORMAL;
        lstrcpynA(lfMenu.lfFaceName, kTahoma, LF_FACESIZE);
    }
    LOGFONTA lf = {};
    lf.lfHeight = lfMenu.lfHeight;
    lf.lfWeight = lfMenu.lfWeight;
    lf.lfItalic = lfMenu.lfItalic;
    lf.lfCharSet = DEFAULT_CHARSET;
    // Western menu fonts give way to Tahoma; a Chinese one keeps its face.
    bool bWestern = lfMenu.lfCharSet <= 2;
    // Character sets 0 to 2 are ANSI, default and symbol. The short circuit skips the font
    // enumeration for others, such as GB2312 (134).
    lstrcpynA(lf.lfFaceName, SchemeFaceName(lfMenu.lfCharSet, lfMenu.lfFaceName, bWestern && TahomaExists()),
              LF_FACESIZE);
    m_fontRegular.CreateFontIndirect(&lf);
    // One record serves three fonts in turn. The underline has to be switched off again before the
    // bold font is made, or it would carry over.
    lf.lfUnderline = TRUE;
    m_fontUnderline.CreateFontIndirect(&lf);
    lf.lfUnderline = FALSE;
    lf.lfWeight = FW_BOLD;
    m_fontBold.CreateFontIndirect(&lf);

    LOGFONTA lfVert = {};
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lfVert), &lfVert);
    lfVert.lfHeight = lfMenu.lfHeight;
    lfVert.lfWeight = lfMenu.lfWeight;
    lfVert.lfItalic = lfMenu.lfItalic;
    lstrcpynA(lfVert.lfFaceName, kArial, LF_FACESIZE);
    lfVert.lfOrientation = 900;
    // Escapement counts tenths of a degree counterclockwise: 2700 makes the text run downwards and
    // 900 upwards.
    lfVert.lfEscapement = 2700;
    m_fontVertDown.CreateFontIndirect(&lfVert);
    lfVert.lfEscapement = 900;
    m_fontVertUp.CreateFontIndirect(&lfVert);
}

void CGlobalDrawData::MeasureLineHeights()
{
    HDC hDC = ::GetDC(nullptr);
    m_nLineHeight = FontLineHeight(hDC, static_cast<HFONT>(m_fontRegular.m_hObject));
    m_nVertLineHeight = FontLineHeight(hDC, static_cast<HFONT>(m_fontVertDown.m_hObject));
    if (hDC)
        ::ReleaseDC(nullptr, hDC);
}

void CGlobalDrawData::SetControlColor(int nMode, const CGlobalDrawData* pRecord)
{
    if (nMode == 1) {
        // Just the address is stored; nothing is read through it here, and a null replaces an
        // earlier record.
        m_pHostRecord = pRecord;
        return;
    }
    if (!pRecord)
        return;
    // Only the colours are read: the record's brushes and fonts are the host's.
    m_clrBase = pRecord->m_clrBase;
    m_clrBaseText = pRecord->m_clrBaseText;
    for (int g = 0; g < 8; ++g) {
        m_groups[g].m_clrBack = pRecord->m_groups[g].m_clrBack;
        m_groups[g].m_clrText = pRecord->m_groups[g].m_clrText;
        m_groups[g].m_clrThird = pRecord->m_groups[g].m_clrThird;
    }
    RebuildGroupBrushes();
}

extern "C" void __stdcall SetControlColor(int nMode, CGlobalDrawData* pRecord)
{
    // An exception must not cross the C interface into the host. It is logged and the call returns
    // normally.
    try {
        g_GlobalDrawData.SetControlColor(nMode, pRecord);
    } catch (...) {
        AfxLogCurrentException("SetControlColor");
    }
}
