// The module's colour scheme: system colours for the owner-drawn controls,
// the colour groups of the views, grids, trees and lists with a brush each,
// and the fonts. The host hands records of exactly this layout to
// SetControlColor, so the layout is pinned byte for byte (332 bytes).
#pragma once

#include <windows.h>

#include <cstddef>

#include "framework/win/Gdi.h"

#pragma pack(push, 1)

// One colour group: background, text and a third colour, and a brush of the
// background.
struct CDrawColorGroup {
    COLORREF m_clrBack;
    COLORREF m_clrText;
    COLORREF m_clrThird;
    CBrush m_brBack;
};

class CGlobalDrawData {
public:
    // Everything is read from the system once; the module's one instance is
    // built at load.
    CGlobalDrawData();
    ~CGlobalDrawData();
    CGlobalDrawData(const CGlobalDrawData&) = delete;
    CGlobalDrawData& operator=(const CGlobalDrawData&) = delete;

    // Mode 1 keeps the record's address and changes nothing else; any other
    // mode takes the base pair and the eight groups' colours from the record
    // and rebuilds their brushes. A null record with another mode is ignored.
    void SetControlColor(int nMode, const CGlobalDrawData* pRecord);

    // The half-tone brush for a screen of this depth: a solid mean of face
    // and highlight above 8 bits, else a face/highlight checkerboard.
    BOOL CreateHalftoneBrush(CBrush& brush, int nBitsPixel) const;

    HBRUSH m_hbrBtnHilite;        // 0: raw brush of the button highlight
    HBRUSH m_hbrBtnShadow;        // 4: raw brush of the button shadow
    COLORREF m_clrBtnFace;        // 8
    COLORREF m_clrBtnShadow;      // 12
    COLORREF m_clrBtnHilite;      // 16
    COLORREF m_clrBtnText;        // 20
    COLORREF m_clrWindowFrame;    // 24
    COLORREF m_clr3DDkShadow;     // 28
    COLORREF m_clr3DLight;        // 32
    COLORREF m_clrGrayText;       // 36
    COLORREF m_clrHighlight;      // 40
    COLORREF m_clrHighlightText;  // 44
    COLORREF m_clrBase;           // 48: base background (tab controls)
    COLORREF m_clrBaseText;       // 52
    CBrush m_brBase;              // 56
    // 64: group 1 (index 0) the button-face group; 2 the editor views, grid
    // cells and parameter panel; 6 trees and dialog backgrounds; 7 lists.
    CDrawColorGroup m_groups[8];
    CBrush m_brBtnFace;           // 224
    CBrush m_brHighlight;         // 232
    CBrush m_brHalftone;          // 240
    CBrush m_br3DDkShadow;        // 248
    HANDLE m_hSlots[4];           // 256: released at destruction when set
    CFont m_fontRegular;          // 272
    CFont m_fontBold;             // 280
    CFont m_fontUnderline;        // 288
    CFont m_fontVertDown;         // 296: escapement 2700
    CFont m_fontVertUp;           // 304: escapement 900
    int m_bOldNT;                 // 312: NT family before version 5
    int m_nBitsPixel;             // 316
    const CGlobalDrawData* m_pHostRecord;  // 320: last record given with mode 1
    int m_nLineHeight;            // 324: regular font height + 2
    int m_nVertLineHeight;        // 328: downward font height + 2

    // The group by its number 1 to 8 as the controls name them.
    CDrawColorGroup& Group(int nNumber) { return m_groups[nNumber - 1]; }
    const CDrawColorGroup& Group(int nNumber) const { return m_groups[nNumber - 1]; }

private:
    void ReadSystemColors();
    void BuildFonts();
    void MeasureLineHeights();
    void RebuildGroupBrushes();
};

#pragma pack(pop)

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(CDrawColorGroup) == 20, "a colour group is 20 bytes");
static_assert(sizeof(CGlobalDrawData) == 332, "the host's colour record is 332 bytes");
static_assert(offsetof(CGlobalDrawData, m_clrBtnFace) == 8 && offsetof(CGlobalDrawData, m_clrBase) == 48 &&
                  offsetof(CGlobalDrawData, m_brBase) == 56 && offsetof(CGlobalDrawData, m_groups) == 64 &&
                  offsetof(CGlobalDrawData, m_brBtnFace) == 224 &&
                  offsetof(CGlobalDrawData, m_hSlots) == 256 &&
                  offsetof(CGlobalDrawData, m_fontRegular) == 272 &&
                  offsetof(CGlobalDrawData, m_bOldNT) == 312 &&
                  offsetof(CGlobalDrawData, m_pHostRecord) == 320 &&
                  offsetof(CGlobalDrawData, m_nVertLineHeight) == 328,
              "colour record layout");
#pragma GCC diagnostic pop

// The module's scheme, built when the module loads.
extern CGlobalDrawData g_GlobalDrawData;

// The export (ordinal 3, the system's standard calling convention).
extern "C" void __stdcall SetControlColor(int nMode, CGlobalDrawData* pRecord);
