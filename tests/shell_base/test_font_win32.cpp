// Fonts of the module (the window system's, so the win32 lane only).
#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "framework/win/Gdi.h"
#include "shell/base/ShellUtil.h"

namespace {

// Creates fonts through CreateFontEx and reads them back from the window system, to check how
// face, height and style bits arrive in the font.
TEST(CreateFontEx, FaceHeightAndStyles)
{
    // Style bit 2 is bold, 4 italic and 8 underline. A given height is stored negated, which GDI
    // takes as character height. Without a face the requested height is dropped as well as the
    // style: 30 becomes -16.
    struct Case {
        const char* face;
        int height;
        UINT style;
        const char* expectFace;
        LONG expectHeight;
        LONG weight;
        BYTE italic, underline;
    } cases[] = {
        {nullptr, 30, 2, "宋体", -16, FW_NORMAL, 0, 0},  // no face: the default font, style ignored
        {"", 30, 14, "宋体", -16, FW_NORMAL, 0, 0},
        {"Arial", 12, 2, "Arial", -12, FW_BOLD, 0, 0},
        {"Arial", 20, 4 | 8, "Arial", -20, FW_NORMAL, 1, 1},
    };
    for (const Case& c : cases) {
        // The caller owns the returned font, hence the unique_ptr.
        std::unique_ptr<CFont> font(CreateFontEx(c.face, c.height, c.style));
        ASSERT_NE(font, nullptr);
        LOGFONTA lf = {};
        ASSERT_GT(font->GetLogFont(&lf), 0);
        EXPECT_EQ(std::string(lf.lfFaceName), c.expectFace);
        EXPECT_EQ(lf.lfHeight, c.expectHeight);
        EXPECT_EQ(lf.lfWeight, c.weight);
        EXPECT_EQ(lf.lfItalic, c.italic);
        EXPECT_EQ(lf.lfUnderline, c.underline);
        EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    }
}

}  // namespace

#endif  // _WIN32
