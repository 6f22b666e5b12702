// One fuzz input for the import's reader: the bytes cut as a foreign file
// and imported into a preview, and the same bytes loaded from a file as the
// import preview loads them (an archive through the group-file loader).
// Used by the fixed-seed test and by the libFuzzer entry point.
#pragma once

#include <string>

namespace fuzz {

// Empty when everything held, else what broke:
// - every cut record, its parameter entries and its blocks with their
//   lengths lie inside the bytes;
// - the preview holds one formula per imported record at most, and loading
//   the file gives the same number for a foreign file;
// - a preview that loaded stores again, and what it stored loads as an
//   archive with at most its checked formulas.
// scratch: the start of the scratch files' paths (a folder ending in its
// separator, or a folder and a name prefix).
// The shared maps must be installed (the group-file loader needs them).
std::string CheckFormulaFileBytes(const std::string& bytes, const std::string& scratch);

}  // namespace fuzz
