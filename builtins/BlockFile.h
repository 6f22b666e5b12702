// Block files: the named stock lists that the user keeps (for example the
// result of a condition selection), one "<name>.blk" each in the Block
// folder under the module folder.
//
// Current format: int32 888, then one 8-byte StockCode per entry. Older
// format: int16 165, two bytes, then 12-byte entries whose bytes 2 to 7 are
// the code. Bytes after the last whole entry are ignored.
#pragma once

#include "builtins/StockInfo.h"
#include "framework/core/Arrays.h"
#include "framework/core/Types.h"

constexpr int32_t kBlockFileMark = 888;
constexpr int16_t kOldBlockFileMark = 165;

// Whether a block name may become a file name: not empty, and no path
// separator, ':', "..", leading '.', control character or other character a
// file name cannot hold (* ? " < > |; trail bytes of
// two-byte characters are not taken for any of them). The name is taken as
// it is: callers trim it first.
bool IsSafeBlockName(const char* pszName) noexcept;

// Reads the block named pszName (blanks around it are ignored).
// bTest: 1 when an entry equals pKey (all 8 bytes), else 0.
// Otherwise every entry is listed: a stock the module's lookup finds goes to
// pRecords (its CStockInfo*), pNames and pCodes; any other entry to pCodes
// only, by its own code. Each list may be null. The result is the number of
// entries. 0 when the block cannot be read; the lists then keep what they
// held.
//
// The file is only read. A file of the older format is converted in place
// when every entry's market word is known: the new form is written to a
// temporary file that replaces the block file only once it is complete.
// Entries whose market word is not known keep market word 0, which matches
// any market in the test.
int ReadBlockFile(CPtrArray* pRecords, const char* pszBlockName, BOOL bTest, const StockCode* pKey,
                  CStringArray* pNames, CStringArray* pCodes);
