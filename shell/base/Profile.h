// Profile (INI-format) files and the dialog help file "HelpID.cfg".
#pragma once

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Types.h"

// The system's profile reader, with its buffer rules: a value is cut to
// nSize - 1 bytes (result nSize - 1 when cut); with a null key the key names
// of the section are listed, each followed by a zero, the list by a second
// zero (result nSize - 2 when cut). A missing key gives the default. Under
// _WIN32 the system's function; natively a reader of the same rules (section
// and key names without ASCII case, values trimmed, one pair of enclosing
// quotes removed).
DWORD ReadProfileText(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, char* pBuf, DWORD nSize,
                      LPCSTR lpszFile);

// The key names of a section, in file order. FALSE (and an empty array) for
// a null path, a missing or empty file.
BOOL ReadIniSectionKeys(LPCSTR lpszSection, CStringArray& keys, LPCSTR lpszFile);
// The value of a key, of any length.
CString ReadIniStringEx(LPCSTR lpszSection, LPCSTR lpszKey, LPCSTR lpszDefault, LPCSTR lpszFile);
// The value, only when the file exists (else FALSE and rValue unchanged);
// TRUE when it is not empty.
BOOL ReadIniString(LPCSTR lpszSection, LPCSTR lpszKey, CString& rValue, LPCSTR lpszFile);

// The text given for a key without help.
extern const char* const kNoHelpText;  // "这是什么?"

// The help text of a key ("[" + help key + "]") from a "HelpID.cfg" file:
// the text after the key line up to the next "[". A key the file lacks is
// appended to it as an empty entry ("\r\n" + key + "\r\n"). An empty key, a
// missing file or an empty text give kNoHelpText.
CString GetHelpText(LPCSTR lpszFile, LPCSTR lpszKey);
