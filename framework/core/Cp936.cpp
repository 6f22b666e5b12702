/*
 * Walks, case-changes and produces code page 936 text, and joins double-byte characters that
 * arrive in halves. The walkers and case changers step through a buffer from its start, because a
 * byte in the middle does not show by itself whether it is a lead or a trail. WideToCp936 copies
 * pure ASCII directly and otherwise uses the Windows converter or iconv. Feed keeps one lead byte
 * from call to call, so the codes must reach it in typing order.
 */
#include "framework/core/Cp936.h"

#include <climits>

#include "framework/core/CString.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

int CharStart936(const char* s, int len, int pos) noexcept
{
    if (s == nullptr || pos <= 0 || len <= 0)
        return 0;
    if (pos >= len)
        return len;
    const char* const end = s + len;
    const char* p = s;
    // The loop ends because pos < len here and the last step lands on end. For the bytes 41 B0 A1
    // and pos 2, p moves from 0 to 1, then q is 3, which is past pos, so the result is 1, the lead
    // byte.
    for (;;) {
        const char* q = NextChar936(p, end);
        if (q - s > pos)
            return static_cast<int>(p - s);
        p = q;
    }
}

int CharBoundaryAtOrAfter936(const char* s, int len, int pos) noexcept
{
    if (s == nullptr || pos <= 0 || len <= 0)
        return 0;
    if (pos >= len)
        return len;
    const char* const end = s + len;
    const char* p = s;
    // A pos inside a character moves forward: for B0 A1 41 and pos 1, one step goes from 0 to 2
    // and the result is 2. Since pos < len, p is still below end whenever it is read.
    while (p - s < pos)
        p = NextChar936(p, end);
    return static_cast<int>(p - s);
}

namespace {

template <char (*Change)(char)>
void ChangeCase(char* s, int len) noexcept
{
    if (s == nullptr || len <= 0)
        return;
    char* const end = s + len;
    for (char* p = s; p < end;) {
        // A trail such as 0x61 would pass for 'a', so it is stepped over together with its lead. A
        // lead in the last position advances by one, which keeps p from passing end.
        if (IsLeadByte936(static_cast<unsigned char>(*p))) {
            p += (end - p > 1) ? 2 : 1;
        } else {
            *p = Change(*p);
            ++p;
        }
    }
}

constexpr char UpperOf(char c) { return ToUpperAscii(c); }
constexpr char LowerOf(char c) { return ToLowerAscii(c); }

bool AllAscii(const uint16_t* w, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (w[i] > 0x7F)
            return false;
    return true;
}

}  // namespace

void MakeUpper936(char* s, int len) noexcept { ChangeCase<UpperOf>(s, len); }
void MakeLower936(char* s, int len) noexcept { ChangeCase<LowerOf>(s, len); }

bool WideToCp936(const uint16_t* w, size_t n, CString& out)
{
    // Emptied before the checks, so an early failure leaves no old text in out.
    out.Empty();
    if (n == 0)
        return true;
    // Every UTF-16 unit gives at most two bytes (a surrogate pair has no code
    // page 936 form and gives one '?').
    if (w == nullptr || n > static_cast<size_t>(CString::kMaxLength / 2))
        return false;

    // ASCII units have the same values in both encodings, so one byte per unit is enough and no
    // converter is needed.
    if (AllAscii(w, n)) {
        char* dst = out.GetBufferSetLength(static_cast<int>(n));
        for (size_t i = 0; i < n; ++i)
            dst[i] = static_cast<char>(w[i]);
        // The length is passed explicitly because the text may contain U+0000, which must not end
        // it.
        out.ReleaseBuffer(static_cast<int>(n));
        return true;
    }

#ifdef _WIN32
    static_assert(sizeof(WCHAR) == sizeof(uint16_t), "UTF-16 units");
    const int nWide = static_cast<int>(n);
    const auto* src = reinterpret_cast<LPCWCH>(w);
    // No best-fit mapping: a character without an exact form must become the
    // default character and be reported, not turn silently into a look-alike.
    BOOL usedDefault = FALSE;
    // This call has no buffer and only measures the bytes needed; the second one converts.
    int nBytes = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, src, nWide, nullptr, 0, nullptr, nullptr);
    if (nBytes <= 0)
        return false;
    char* dst = out.GetBufferSetLength(nBytes);
    nBytes = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, src, nWide, dst, nBytes, "?", &usedDefault);
    if (nBytes <= 0) {
        out.ReleaseBuffer(0);
        out.Empty();
        return false;
    }
    out.ReleaseBuffer(nBytes);
    return usedDefault == FALSE;
#else
    iconv_t cd = iconv_open("GBK", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    const size_t cap = n * 2;
    char* dst = out.GetBufferSetLength(static_cast<int>(cap));
    char* in = const_cast<char*>(reinterpret_cast<const char*>(w));
    size_t inLeft = n * sizeof(uint16_t);
    char* outp = dst;
    size_t outLeft = cap;
    bool exact = true;
    while (inLeft > 0) {
        // iconv moves in and outp past what it has converted, so after an error in points at the
        // character that stopped it.
        if (iconv(cd, &in, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1))
            break;
        // Only an unconvertible or cut-off character can be replaced. Another error, or no room
        // for the '?', ends the loop and keeps the text converted so far.
        if ((errno != EILSEQ && errno != EINVAL) || outLeft == 0) {
            exact = false;
            break;
        }
        // Replace the offending character (a whole surrogate pair when it is
        // one) by '?' and go on.
        const uint16_t* u = reinterpret_cast<const uint16_t*>(in);
        size_t skip = 1;
        // D83D DE00 is skipped as four bytes and gives one '?'; a lone D83D is skipped as two. The
        // size test comes first so that u[1] is read only when it exists.
        if (inLeft >= 4 && u[0] >= 0xD800 && u[0] <= 0xDBFF && u[1] >= 0xDC00 && u[1] <= 0xDFFF)
            skip = 2;
        skip = skip * sizeof(uint16_t) <= inLeft ? skip * sizeof(uint16_t) : inLeft;
        in += skip;
        inLeft -= skip;
        *outp++ = '?';
        --outLeft;
        exact = false;
    }
    iconv_close(cd);
    out.ReleaseBuffer(static_cast<int>(outp - dst));
    return exact;
#endif
}

int CCp936CharAssembler::Feed(unsigned int nChar, char rBytes[2]) noexcept
{
    rBytes[0] = rBytes[1] = 0;
    if (nChar > 0xFF) {
        // A whole character in one message; a lead still waiting is lost.
        m_nLead = 0;
        const auto lead = static_cast<unsigned char>((nChar >> 8) & 0xFF);
        // 0xB0A1 has the lead 0xB0 and gives a double-byte character. 0x1241 has no valid lead, so
        // only its low byte 0x41 is returned.
        if (nChar > 0xFFFF || !IsLeadByte936(lead)) {
            rBytes[0] = static_cast<char>(nChar & 0xFF);
            return kSingle;
        }
        rBytes[0] = static_cast<char>(lead);
        rBytes[1] = static_cast<char>(nChar & 0xFF);
        return kDoubleByte;
    }
    const auto byte = static_cast<unsigned char>(nChar);
    // With 0xB0 waiting, 0xA1 completes the pair, while 0x20 falls through to the code below and
    // is returned as a single byte.
    if (m_nLead) {
        // Trail bytes are 0x40 or above; anything lower is a character of
        // its own and the lone lead is dropped.
        const unsigned char lead = m_nLead;
        m_nLead = 0;
        if (byte >= 0x40) {
            rBytes[0] = static_cast<char>(lead);
            rBytes[1] = static_cast<char>(byte);
            return kDoubleByte;
        }
    }
    if (IsLeadByte936(byte)) {
        m_nLead = byte;
        return kPending;
    }
    rBytes[0] = static_cast<char>(byte);
    return kSingle;
}
