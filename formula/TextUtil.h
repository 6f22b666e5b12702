// Text routines shared by the compiler and several windows: cutting at
// delimiters, joining, shortening printed numbers, cutting at a length, and
// free names. All texts are code page 936; a double-byte character is never
// cut or matched by half.
#pragma once

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Maps.h"
#include "framework/core/Types.h"

// Empties rPieces and appends the non-empty pieces of text between delimiter
// characters (each character of pszDelimiters delimits; runs of them make no
// empty pieces). Returns the number of pieces.
int SplitText(LPCSTR text, LPCSTR pszDelimiters, CStringArray& rPieces);
// The pieces of SplitText concatenated, each followed by pszSeparator (the
// last one too) when one is given.
CString JoinTokens(LPCSTR text, LPCSTR pszDelimiters, LPCSTR pszSeparator);
// A number printed with "%f" without its trailing zeros, its stop when
// nothing follows it, and a leading zero before a stop: 12.500000 gives
// 12.5, 3.000000 gives 3, 0.500000 gives 0.5, 0.000000 gives an empty text,
// 05 gives 5.
CString FormatNumberText(LPCSTR text);
// The head of text up to about rnMaxLength bytes: tokens are double-byte
// characters, ASCII letters and digits and the ASCII punctuation characters
// (blank included); other bytes are dropped. Tokens are taken while the head
// is shorter than the maximum, so a double-byte character may pass it by one
// byte. rnMaxLength receives the head's length; pRest (when given) the
// remaining tokens. Any failure gives an empty head.
CString SplitTextAtLength(LPCSTR text, int& rnMaxLength, CString* pRest);
// A free name for a new formula: name itself (as an empty text) when the map
// does not hold key (or name when key is empty); otherwise name(n) for the
// first n whose key (the key's first character, then name(n)) the map does
// not hold. Without a map, name.
CString FormatNameList(LPCSTR key, LPCSTR name, const CMapStringToOb* pMap);
