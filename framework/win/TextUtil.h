// Path text helpers that walk code page 936 by whole characters: the byte
// after a lead byte is its trail whatever it is, so a 0x5C ('\\') there (a
// valid trail byte) is part of the character, not a separator.
#pragma once

// Offset of the file-name part of path[0, nLength): just after the last
// '\\', '/' or ':' that is a character of its own; 0 when there is none.
int AfxFileNameOffset936(const char* pszPath, int nLength) noexcept;

// Offset of the extension's dot within the file-name part, or nLength when
// the file name has no dot.
int AfxExtensionOffset936(const char* pszPath, int nLength) noexcept;
