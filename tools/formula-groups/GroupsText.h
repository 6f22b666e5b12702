// The texts of formula-groups: arguments and output are UTF-8, the module's
// texts code page 936.
#pragma once

#include <string>

#include "framework/core/CString.h"
#include "tools/formula-calc/CalcText.h"

namespace formula_groups {

inline std::string Utf8(const CString& text)
{
    return formula_calc::Cp936ToUtf8(std::string(text.GetString(), static_cast<size_t>(text.GetLength())));
}

// False (with the reason in err) for a text that code page 936 cannot hold.
inline bool ToCp936(const std::string& utf8, CString& out, std::string& err)
{
    std::string bytes, error;
    if (!formula_calc::Utf8ToCp936(utf8, bytes, error)) {
        err += "formula-groups: " + error + "\n";
        return false;
    }
    out = CString(bytes.c_str());
    return true;
}

}  // namespace formula_groups
