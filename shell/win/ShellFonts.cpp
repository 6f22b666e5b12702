// The window half of the shell's small helpers (declared with the portable
// ones in shell/base/ShellUtil.h): the font factory needs the GDI objects.
#include <windows.h>

#include "framework/win/Gdi.h"
#include "shell/base/ShellUtil.h"

CFont* CreateFontEx(LPCSTR lpszFaceName, int nHeight, UINT nStyle)
{
    LOGFONTA lf = {};
    if (!lpszFaceName || !lpszFaceName[0]) {
        lpszFaceName = "宋体";
        nHeight = 16;
        nStyle = 0;
    }
    lf.lfHeight = -nHeight;
    lf.lfWeight = (nStyle & 2) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (nStyle & 4) ? TRUE : FALSE;
    lf.lfUnderline = (nStyle & 8) ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(lf.lfFaceName, lpszFaceName, LF_FACESIZE);
    CFont* pFont = new CFont;
    if (!pFont->CreateFontIndirect(&lf)) {
        delete pFont;
        return nullptr;
    }
    return pFont;
}
