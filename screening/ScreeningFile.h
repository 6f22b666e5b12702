// The file steps that every screening file shares: writing through a
// temporary file that takes the target's place only once it is complete,
// and reading through an archive with the failure reported in the run log.
#pragma once

#include <functional>

#include "framework/core/CString.h"

class CArchive;

// Writes a file through a temporary file beside it ("<path>.tmp"), which
// replaces the file only once it is complete. False when anything failed:
// the old file stays, the temporary one is removed and the run log tells
// why (source unit lpszUnit, line nLine).
bool WriteThroughTemp(const CString& path, const std::function<void(CArchive&)>& write, const char* lpszUnit,
                      int nLine);

// Reads a file through an archive. Missing or unopenable: kMissing. A read
// that throws stops there (what was read stays the caller's) and is reported
// (source unit lpszUnit, line nLine): kDamaged.
enum class ReadResult { kMissing, kDamaged, kWhole };
ReadResult ReadThroughArchive(const CString& path, const std::function<void(CArchive&)>& read,
                              const char* lpszUnit, int nLine);
