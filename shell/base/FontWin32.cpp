/*
 * Builds a font from a face name, height and style bits; the caller owns the result, and null
 * means failure.
 */
#ifdef _WIN32

#include <windows.h>

#include <cstring>

#include "framework/win/Gdi.h"
#include "shell/base/ShellUtil.h"

CFont* CreateFontEx(LPCSTR lpszFaceName, int nHeight, UINT nStyle)
{
    if (!lpszFaceName || !*lpszFaceName) {
        // Without a face name, the caller's height and style are replaced as well.
        lpszFaceName = "宋体";
        nHeight = 16;
        nStyle = 0;
    }
    LOGFONTA lf = {};
    // Negative asks for character height, not cell height.
    lf.lfHeight = -nHeight;
    lf.lfWeight = (nStyle & 2) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (nStyle & 4) ? TRUE : FALSE;
    lf.lfUnderline = (nStyle & 8) ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    // The zeroed structure supplies the terminator after at most 31 bytes.
    std::strncpy(lf.lfFaceName, lpszFaceName, LF_FACESIZE - 1);
    CFont* pFont = nullptr;
    try {
        pFont = new CFont;
    } catch (...) {
        return nullptr;
    }
    if (!pFont->CreateFontIndirect(&lf)) {
        delete pFont;
        return nullptr;
    }
    return pFont;
}

#endif  // _WIN32
