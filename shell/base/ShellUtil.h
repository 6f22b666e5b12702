// Small helpers of the module shell: splitting texts and the system check.
#pragma once

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Types.h"

// Cuts the text at every character of the separator set, skipping empty
// parts, and puts the parts into the array (emptied first); returns their
// number. Separators are matched as whole characters, never as the trail
// byte of a two-byte character.
int SplitString(LPCSTR lpszText, LPCSTR lpszSeparators, CStringArray& parts);

// Operating-system families of IsOsFamily.
enum : int { kOsFamilyNT = 0, kOsFamilyWin32s = 1, kOsFamilyWin9x = 2 };

// Whether a version word (as the system's GetVersion gives it) belongs to a
// family: NT (high bit clear) is family 0 only; otherwise family 2 when the
// major version is above 3, else family 1.
BOOL IsOsFamilyOfVersion(DWORD dwVersion, int nFamily) noexcept;
// The same for the running system (the native lane counts as NT).
BOOL IsOsFamily(int nFamily) noexcept;

#ifdef _WIN32
class CFont;
// A new font of a face (null or empty: "宋体" of height 16, no style) with
// the character height in pixels; style flags 2 bold, 4 italic, 8 underline.
// Null when the system refuses it. The caller deletes the font.
CFont* CreateFontEx(LPCSTR lpszFaceName, int nHeight, UINT nStyle);
#endif
