// Text at the edges of the calculator: the command line and the terminal
// speak UTF-8, the formula module speaks code page 936.
#pragma once

#include <string>

namespace formula_calc {

// Strict: false with a message (UTF-8) when the text is not well-formed
// UTF-8 or holds a character that code page 936 cannot represent; out is
// then empty.
bool Utf8ToCp936(const std::string& utf8, std::string& out, std::string& error);

// The bytes of a formula file: UTF-8 with or without a byte-order mark, or
// code page 936, told apart by the mark, else by which reading holds: text
// that is well-formed UTF-8 and representable in code page 936 is taken as
// UTF-8, otherwise text made of whole code page 936 characters as that.
// False with a message (UTF-8) for anything else, and for a zero byte (the
// module would end the formula there); out is then empty.
bool FormulaFileToCp936(const std::string& bytes, std::string& out, std::string& error);

// Reads a whole file (a UTF-8 path), or standard input for "-". False with
// a message when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Lenient, for texts the module produced: a byte sequence that is no code
// page 936 character (a lead byte at the very end, an unassigned pair)
// becomes U+FFFD and conversion goes on. Embedded NULs are kept.
std::string Cp936ToUtf8(const std::string& text);

// Whether the text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(const std::string& text) noexcept;

// A value as the calculator prints it: "%.10g", and "-" for the no-data
// marker.
std::string FormatValue(double value);

}  // namespace formula_calc
