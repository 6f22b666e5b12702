// The module's folder and the data folders under it.
//
// Paths are code page 936 bytes. In the product every folder name ends in a
// backslash; the native lane, whose file functions take paths as they are,
// ends them in kPathSep ('/') instead so that a file name appended to a
// folder opens where it should. Everything else is the same in both lanes.
#pragma once

#include "framework/core/CString.h"
#include "framework/core/Types.h"

#ifdef _WIN32
constexpr char kPathSep = '\\';
#else
constexpr char kPathSep = '/';
#endif

// Data kinds of GetDataPath that the module itself asks for.
enum : int {
    kDataBlock = 0,           // market prefix + "Block"
    kDataSetting = 4,         // "Setting"
    kDataInfoPath = 11,       // the information-data path from the application profile
    kDataFinancial = 14,      // "FinancialData"
    kDataUserDefineIndex = 17 // "UserDefineIndex" + the file "UserDefineIndex.dat"
};

// The module folder: the path of the module's own file cut after its last
// separator (the separator stays), the whole path when it has none. Computed
// once and kept.
CString GetModuleFolder();

// Replaces the module's own file path (null or empty returns to the one the
// system reports: the module's instance under _WIN32, the running program
// natively) and forgets every path cached from the old one. Tests point it
// at a temporary copy of the module folder.
void SetModuleFilePath(LPCSTR lpszPath);
// Counts the changes of SetModuleFilePath, for caches of paths built on the
// module folder.
unsigned GetModuleFolderGeneration() noexcept;

// "HQ", "GG", "QH" or "WH" by the high four bits of a 16-bit market word;
// empty for every other value.
CString GetMarketPrefix(UINT nMarket);

// The data folder of a kind (the low byte of nKind, as a signed 8-bit
// number): module folder + folder name + separator, made when missing (one
// level). Unlisted kinds give "Default". Kind 11 makes no folder and is
// empty while no application profile reader is installed; kind 17 gives the
// file "UserDefineIndex.dat" in its folder.
CString GetDataPath(int nKind, UINT nMarket = 0);

// Reads one entry of the module application's profile (the information-data
// path lives there). Installed by the module's application object; while
// none is installed the module has no application object.
typedef CString (*PFN_APP_PROFILE_STRING)(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault);
void SetAppProfileReader(PFN_APP_PROFILE_STRING pfnReader);

// Whether the text's last character (lead bytes respected) is a path
// separator.
bool EndsWithPathSep(const CString& path) noexcept;
// Whether a file or folder exists (the run time's access test).
bool PathExists(LPCSTR lpszPath) noexcept;
