// The header record that begins the formula files (group files, import and
// export files) and the combined-condition file. The formula record itself
// is CExpression::Serialize.
#pragma once

#include <cstdint>

#include "framework/core/CString.h"
#include "framework/core/Types.h"

class CArchive;

// The version word of a formula file; readers accept a file by it alone.
constexpr int32_t kFormulaFileVersion = 100001001;

class CFormulaFileHeader {
public:
    // Reserved 0, version kFormulaFileVersion, label "HowAreYou!".
    CFormulaFileHeader();
    ~CFormulaFileHeader() = default;

    // int32 reserved, int32 version, the label in the archive string form.
    void Serialize(CArchive& ar);
    bool IsValid() const noexcept { return m_nVersion == kFormulaFileVersion; }

    int32_t m_nReserved;  // writers may put a record or slot count here
    int32_t m_nVersion;
    CString m_strLabel;   // writers put their own label here; readers ignore it
};
