/*
 * Splits a path by a forward walk over whole characters, remembering the last separator or dot;
 * the extension search starts where the file name does, so dots in folder names are ignored.
 */
#include "framework/win/TextUtil.h"

#include "framework/core/Cp936.h"

int AfxFileNameOffset936(const char* pszPath, int nLength) noexcept
{
    if (!pszPath || nLength <= 0)
        return 0;
    const char* const pEnd = pszPath + nLength;
    int nOffset = 0;
    for (const char* p = pszPath; p < pEnd; p = NextChar936(p, pEnd)) {
        if (CharLength936(p, pEnd) == 1 && (*p == '\\' || *p == '/' || *p == ':'))
            nOffset = static_cast<int>(p - pszPath) + 1;
    }
    return nOffset;
}

int AfxExtensionOffset936(const char* pszPath, int nLength) noexcept
{
    if (!pszPath || nLength <= 0)
        return 0;
    const char* const pEnd = pszPath + nLength;
    // For "C:\a.b\c.tar.gz" the name starts at 7 and the result is 12, the last dot.
    int nDot = nLength;
    for (const char* p = pszPath + AfxFileNameOffset936(pszPath, nLength); p < pEnd;
         p = NextChar936(p, pEnd)) {
        if (CharLength936(p, pEnd) == 1 && *p == '.')
            nDot = static_cast<int>(p - pszPath);
    }
    return nDot;
}
