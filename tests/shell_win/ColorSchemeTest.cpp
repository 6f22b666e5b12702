// The colour scheme: what is read at load, SetControlColor's modes and the
// brushes it rebuilds, the half-tone brush on both kinds of screen, fonts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "shell/UiRules.h"
#include "shell/win/GlobalDrawData.h"

namespace {

// Gives CLR_INVALID for a null handle or one that GetObject cannot read. No RGB value equals it,
// so a missing brush fails the comparison instead of passing by chance.
COLORREF BrushColor(HGDIOBJ hBrush)
{
    LOGBRUSH lb = {};
    if (!hBrush || !::GetObjectA(hBrush, sizeof(lb), &lb))
        return CLR_INVALID;
    return lb.lbColor;
}

// Saves the colours the tests change and puts them back.
class ColorSchemeTest : public ::testing::Test {
protected:
    // A raw copy of the whole object, handles included. It serves only as a record to read colours
    // from and must not be copied back, since rebuilding brushes can leave the old handles in it
    // dead.
    void SetUp() override { memcpy(m_saved, &g_GlobalDrawData, sizeof(m_saved)); }
    void TearDown() override
    {
        // Rebuild from a record holding the saved colours.
        g_GlobalDrawData.SetControlColor(0, reinterpret_cast<const CGlobalDrawData*>(m_saved));
        // Mode 1 stores the pointer it is given, so null clears it. Without this step a test's
        // record, which lives in a local vector, would still be pointed to after its memory is
        // gone.
        g_GlobalDrawData.SetControlColor(1, nullptr);
    }
    // A host record: the colours of the scheme, and garbage in every field
    // the call must not read (brushes, fonts, handles).
    std::vector<unsigned char> HostRecord()
    {
        std::vector<unsigned char> rec(sizeof(CGlobalDrawData), 0xCD);
        // Writes a colour at a byte offset. memcpy needs no CGlobalDrawData object in the buffer
        // and no alignment.
        auto put = [&](size_t off, COLORREF c) { memcpy(rec.data() + off, &c, 4); };
        put(48, RGB(1, 2, 3));
        put(52, RGB(4, 5, 6));
        // Eight groups start at offset 64 and are 20 bytes apart, with background, text and third
        // colour in the first 12 bytes. Group index 2 has its background at 64 + 40 = 104. The
        // colours vary with g, so values taken from the wrong group would be noticed.
        for (int g = 0; g < 8; ++g) {
            put(64 + 20 * g, RGB(10 + g, 20, 30));
            put(68 + 20 * g, RGB(40, 50 + g, 60));
            put(72 + 20 * g, RGB(70, 80, 90 + g));
        }
        return rec;
    }
    unsigned char m_saved[sizeof(CGlobalDrawData)];
};

TEST_F(ColorSchemeTest, LoadReadsTheSystemColoursAndTheDefaultGroups)
{
    // Reads the shared global object as it was set up at load, so this test relies on the others
    // putting back what they change.
    const CGlobalDrawData& d = g_GlobalDrawData;
    EXPECT_EQ(d.m_clrBtnFace, ::GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(d.m_clrBtnText, ::GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(d.m_clrHighlightText, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(d.m_clrBase, d.m_clrBtnFace);
    EXPECT_EQ(d.m_clrBaseText, d.m_clrBtnText);
    EXPECT_EQ(d.m_groups[0].m_clrBack, d.m_clrBtnFace);
    // Group 0 takes the button face as its background, while the other seven start out white.
    for (int g = 1; g < 8; ++g) {
        EXPECT_EQ(d.m_groups[g].m_clrBack, RGB(255, 255, 255)) << g;
        EXPECT_EQ(d.m_groups[g].m_clrText, d.m_clrBtnText) << g;
        EXPECT_EQ(d.m_groups[g].m_clrThird, 0u) << g;
        EXPECT_EQ(BrushColor(d.m_groups[g].m_brBack.m_hObject), RGB(255, 255, 255)) << g;
    }
    EXPECT_EQ(BrushColor(d.m_hbrBtnShadow), d.m_clrBtnShadow);
    EXPECT_EQ(BrushColor(d.m_hbrBtnHilite), d.m_clrBtnHilite);
    EXPECT_EQ(BrushColor(d.m_brBtnFace.m_hObject), d.m_clrBtnFace);
    EXPECT_EQ(BrushColor(d.m_br3DDkShadow.m_hObject), d.m_clr3DDkShadow);
    EXPECT_EQ(d.m_pHostRecord, nullptr);
    EXPECT_EQ(d.m_bOldNT, 0);
    HDC hScreen = ::GetDC(nullptr);
    EXPECT_EQ(d.m_nBitsPixel, ::GetDeviceCaps(hScreen, BITSPIXEL));
    ::ReleaseDC(nullptr, hScreen);
    for (HANDLE h : d.m_hSlots)
        EXPECT_EQ(h, nullptr);
}

TEST_F(ColorSchemeTest, ModeOneKeepsTheRecordAndChangesNoColour)
{
    std::vector<unsigned char> rec = HostRecord();
    auto* pRecord = reinterpret_cast<CGlobalDrawData*>(rec.data());
    COLORREF before = g_GlobalDrawData.m_groups[1].m_clrBack;
    HGDIOBJ hBrushBefore = g_GlobalDrawData.m_groups[1].m_brBack.m_hObject;
    SetControlColor(1, pRecord);
    EXPECT_EQ(g_GlobalDrawData.m_pHostRecord, pRecord);
    EXPECT_EQ(g_GlobalDrawData.m_groups[1].m_clrBack, before);
    // The same handle as before shows that mode 1 did not rebuild the brush, not merely that its
    // colour is equal.
    EXPECT_EQ(g_GlobalDrawData.m_groups[1].m_brBack.m_hObject, hBrushBefore);
}

TEST_F(ColorSchemeTest, OtherModesTakeTheColoursAndRebuildTheBrushes)
{
    std::vector<unsigned char> rec = HostRecord();
    COLORREF red = RGB(255, 0, 0);
    // Offset 84 is the background of group index 1. Group() counts from one, so the same entry is
    // read as Group(2) below.
    memcpy(rec.data() + 64 + 20, &red, 4);
    COLORREF faceBefore = g_GlobalDrawData.m_clrBtnFace;
    COLORREF highlightBefore = g_GlobalDrawData.m_clrHighlight;
    // Handles are kept as well as colours, because a brush or font made anew with the same look
    // would still count as a change.
    HGDIOBJ faceBrushBefore = g_GlobalDrawData.m_brBtnFace.m_hObject;
    HGDIOBJ fontBefore = g_GlobalDrawData.m_fontRegular.m_hObject;

    SetControlColor(0, reinterpret_cast<CGlobalDrawData*>(rec.data()));

    const CGlobalDrawData& d = g_GlobalDrawData;
    EXPECT_EQ(d.Group(2).m_clrBack, red);
    EXPECT_EQ(BrushColor(d.Group(2).m_brBack.m_hObject), red);
    EXPECT_EQ(d.m_clrBase, RGB(1, 2, 3));
    EXPECT_EQ(d.m_clrBaseText, RGB(4, 5, 6));
    EXPECT_EQ(BrushColor(d.m_brBase.m_hObject), RGB(1, 2, 3));
    for (int g = 0; g < 8; ++g) {
        // Index 1 was overwritten with red above and has already been checked through Group(2).
        if (g != 1) {
            EXPECT_EQ(d.m_groups[g].m_clrBack, RGB(10 + g, 20, 30)) << g;
            EXPECT_EQ(BrushColor(d.m_groups[g].m_brBack.m_hObject), RGB(10 + g, 20, 30)) << g;
        }
        EXPECT_EQ(d.m_groups[g].m_clrText, RGB(40, 50 + g, 60)) << g;
        EXPECT_EQ(d.m_groups[g].m_clrThird, RGB(70, 80, 90 + g)) << g;
    }
    // System colours, their brushes and the fonts stay as read at load; the
    // record's garbage brush and font fields were never touched.
    EXPECT_EQ(d.m_clrBtnFace, faceBefore);
    EXPECT_EQ(d.m_clrHighlight, highlightBefore);
    EXPECT_EQ(d.m_brBtnFace.m_hObject, faceBrushBefore);
    EXPECT_EQ(d.m_fontRegular.m_hObject, fontBefore);
    // In this mode the colours are copied and the record itself is not kept, so the caller may
    // free it after the call.
    EXPECT_EQ(d.m_pHostRecord, nullptr);

    // A null record with a mode other than 1 changes nothing.
    SetControlColor(0, nullptr);
    EXPECT_EQ(d.Group(2).m_clrBack, red);
    EXPECT_EQ(BrushColor(d.Group(2).m_brBack.m_hObject), red);
}

TEST_F(ColorSchemeTest, HalftoneBrushIsSolidAboveEightBitsAndACheckerboardBelow)
{
    const CGlobalDrawData& d = g_GlobalDrawData;
    CBrush solid;
    // The bit depth is a parameter, so both kinds of brush can be tested on one screen: 16 gives
    // the solid mean colour and 8 the pattern.
    ASSERT_TRUE(d.CreateHalftoneBrush(solid, 16));
    LOGBRUSH lb = {};
    ::GetObjectA(solid.m_hObject, sizeof(lb), &lb);
    EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_SOLID));
    EXPECT_EQ(lb.lbColor, HalftoneMeanColor(d.m_clrBtnFace, d.m_clrBtnHilite));
    EXPECT_EQ(BrushColor(d.m_brHalftone.m_hObject), HalftoneMeanColor(d.m_clrBtnFace, d.m_clrBtnHilite))
        << "the screen under test has more than 8 bits per pixel";

    CBrush pattern;
    ASSERT_TRUE(d.CreateHalftoneBrush(pattern, 8));
    HDC hScreen = ::GetDC(nullptr);
    HDC hDC = ::CreateCompatibleDC(hScreen);
    // The bitmap is made compatible with the screen DC. A new memory DC holds a 1 by 1 monochrome
    // bitmap, and one made to match it could not show the two colours.
    HBITMAP hBmp = ::CreateCompatibleBitmap(hScreen, 8, 8);
    ::ReleaseDC(nullptr, hScreen);
    HGDIOBJ hOld = ::SelectObject(hDC, hBmp);
    // Whatever colours the DC carries, 0 is the face and 1 the highlight.
    ::SetTextColor(hDC, RGB(255, 0, 0));
    ::SetBkColor(hDC, RGB(0, 255, 0));
    RECT rc = {0, 0, 8, 8};
    ::FillRect(hDC, &rc, static_cast<HBRUSH>(pattern.m_hObject));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Rows alternate 0xAA and 0x55; the DIB is bottom-up.
            int row = 7 - y;
            // The leftmost pixel is the highest bit of a row. For 0xAA, binary 10101010, x = 0
            // gives 1 and so the highlight, and x = 1 gives the face. The top line, y = 0, is row
            // 7 of the pattern.
            bool bit = (HalftonePatternRow(row) >> (7 - x)) & 1;
            EXPECT_EQ(::GetPixel(hDC, x, y), bit ? d.m_clrBtnHilite : d.m_clrBtnFace) << x << "," << y;
        }
    }
    ::SelectObject(hDC, hOld);
    ::DeleteObject(hBmp);
    ::DeleteDC(hDC);
}

TEST_F(ColorSchemeTest, FontsAndLineHeights)
{
    const CGlobalDrawData& d = g_GlobalDrawData;
    LOGFONTA regular = {}, bold = {}, underline = {}, down = {}, up = {};
    ASSERT_TRUE(d.m_fontRegular.GetLogFont(&regular));
    ASSERT_TRUE(d.m_fontBold.GetLogFont(&bold));
    ASSERT_TRUE(d.m_fontUnderline.GetLogFont(&underline));
    ASSERT_TRUE(d.m_fontVertDown.GetLogFont(&down));
    ASSERT_TRUE(d.m_fontVertUp.GetLogFont(&up));
    EXPECT_EQ(bold.lfWeight, FW_BOLD);
    EXPECT_FALSE(bold.lfUnderline);
    EXPECT_TRUE(underline.lfUnderline);
    // The underlined font keeps the regular weight, and the bold one above has no underline, so
    // each differs from the regular font in its own attribute.
    EXPECT_EQ(underline.lfWeight, regular.lfWeight);
    EXPECT_STREQ(bold.lfFaceName, regular.lfFaceName);
    EXPECT_STREQ(down.lfFaceName, "Arial");
    // Escapement counts tenths of a degree anticlockwise: 2700 is 270 degrees and runs down the
    // screen, 900 is 90 degrees and runs up.
    EXPECT_EQ(down.lfEscapement, 2700);
    EXPECT_EQ(down.lfOrientation, 900);
    EXPECT_EQ(up.lfEscapement, 900);
    EXPECT_EQ(up.lfOrientation, 900);
    EXPECT_EQ(down.lfHeight, regular.lfHeight);

    HDC hDC = ::GetDC(nullptr);
    TEXTMETRICA tm = {};
    // The metrics have to come from the regular font itself, so it is selected first. The old font
    // goes back before the DC is released.
    HGDIOBJ hOld = ::SelectObject(hDC, d.m_fontRegular.m_hObject);
    ::GetTextMetricsA(hDC, &tm);
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(nullptr, hDC);
    // A line is as high as the font plus 2 pixels.
    EXPECT_EQ(d.m_nLineHeight, tm.tmHeight + 2);
    EXPECT_GT(d.m_nVertLineHeight, 2);
}

}  // namespace
