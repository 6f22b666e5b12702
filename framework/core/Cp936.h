// Byte rules of code page 936 text, the encoding of every string the module
// shares with its host.
//
// The rule is fixed and never taken from the process code page: a byte above
// 0x7F leads a two-byte character and the byte after it is its trail, whatever
// that byte is (trail bytes 0x40-0x7E look like ASCII and must never be
// matched or case-changed). A lead byte at the very end of a text, with
// nothing after it, counts as a one-byte character so that no step ever
// leaves the text.
#pragma once

#include <cstddef>
#include <cstdint>

class CString;

constexpr bool IsLeadByte936(unsigned char b) noexcept { return b > 0x7F; }

// Length in bytes (1 or 2) of the character that starts at p; p < end.
constexpr int CharLength936(const char* p, const char* end) noexcept
{
    return (IsLeadByte936(static_cast<unsigned char>(*p)) && end - p > 1) ? 2 : 1;
}

// The start of the character after the one at p; p < end.
constexpr const char* NextChar936(const char* p, const char* end) noexcept
{
    return p + CharLength936(p, end);
}

// The offset of the character that holds byte `pos` of the text s[0, len).
// Character boundaries are only known from the start of the text, so this
// walks from s. pos is clamped to [0, len].
int CharStart936(const char* s, int len, int pos) noexcept;

// The offset of the first character boundary at or after `pos`, clamped to
// [0, len]; pos itself when it is a boundary.
int CharBoundaryAtOrAfter936(const char* s, int len, int pos) noexcept;

// ASCII-only case changes: bytes outside 'a'-'z' / 'A'-'Z' are left alone.
constexpr char ToUpperAscii(char c) noexcept
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}
constexpr char ToLowerAscii(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Case changes of s[0, len) in place: ASCII letters only, trail bytes skipped.
void MakeUpper936(char* s, int len) noexcept;
void MakeLower936(char* s, int len) noexcept;

// UTF-16 (host byte order, n units, embedded U+0000 kept) to code page 936.
// Every character without a code page 936 form (characters beyond the basic
// plane, lone surrogates, unmapped code points) becomes '?' and the result is
// false; out always receives the converted text. A null w with n > 0 gives an
// empty out and false.
bool WideToCp936(const uint16_t* w, size_t n, CString& out);

// The characters typed into an ANSI window. A double-byte character comes
// as one WM_CHAR (lead << 8 | trail) or as two (the lead, then the trail);
// the system's controls would take either half as a character of its own.
class CCp936CharAssembler {
public:
    enum : int {
        kPending = 0,     // a lead byte is kept until its trail comes
        kSingle = 1,      // a one-byte character: rBytes[0]
        kDoubleByte = 2,  // a whole double-byte character: rBytes[0..1]
    };
    // Takes one WM_CHAR code.
    int Feed(unsigned int nChar, char rBytes[2]) noexcept;
    void Reset() noexcept { m_nLead = 0; }
    bool HasPendingLead() const noexcept { return m_nLead != 0; }

private:
    unsigned char m_nLead = 0;
};
