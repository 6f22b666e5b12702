#include "tools/formula-calc/CalcText.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "formula/SeriesValue.h"
#include "framework/core/CString.h"
#include "framework/core/Cp936.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace formula_calc {
namespace {

const char kReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

// Bytes of the character starting at text[i] under the module's rule: a byte
// above 0x7F leads a pair unless it is the last byte.
size_t Cp936CharLength(const std::string& text, size_t i) noexcept
{
    return (IsLeadByte936(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
}

#ifdef _WIN32

bool Utf8ToWide(const std::string& utf8, std::vector<uint16_t>& wide)
{
    wide.clear();
    if (utf8.empty())
        return true;
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
    if (n <= 0)
        return false;
    wide.resize(static_cast<size_t>(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                               reinterpret_cast<wchar_t*>(wide.data()), n) == n;
}

void AppendWideAsUtf8(const wchar_t* w, int n, std::string& out)
{
    if (n <= 0)
        return;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, w, n, &out[at], bytes, nullptr, nullptr);
}

// One code page 936 character (one or two bytes) to UTF-8; false when it is
// no single character of the code page.
bool AppendCp936Char(const char* p, int len, std::string& out)
{
    if (len == 1 && static_cast<unsigned char>(*p) < 0x80) {
        out.push_back(*p);
        return true;
    }
    wchar_t w[4];
    const int n = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, p, len, w, 4);
    if (n != 1)
        return false;
    AppendWideAsUtf8(w, 1, out);
    return true;
}

#else

// iconv between two encodings; on a sequence it cannot convert, onError
// decides how many input bytes to skip and what to append (returning 0 stops
// with failure).
template <class OnError>
bool IconvConvert(const char* to, const char* from, const std::string& in, std::string& out, OnError onError)
{
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    bool ok = true;
    size_t pos = 0;
    std::vector<char> buffer(in.size() * 4 + 16);
    while (pos < in.size()) {
        char* src = const_cast<char*>(in.data()) + pos;
        size_t srcLeft = in.size() - pos;
        char* dst = buffer.data();
        size_t dstLeft = buffer.size();
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        const int err = errno;
        out.append(buffer.data(), static_cast<size_t>(dst - buffer.data()));
        pos = in.size() - srcLeft;
        if (r != static_cast<size_t>(-1))
            break;
        if (err == E2BIG)
            continue;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        const size_t skip = onError(pos, out);
        if (skip == 0) {
            ok = false;
            break;
        }
        pos += skip;
    }
    iconv_close(cd);
    return ok;
}

#endif

}  // namespace

bool IsValidUtf8(const std::string& text) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int n;
        uint32_t cp;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (end - p <= n)
            return false;
        for (int k = 1; k <= n; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

bool Utf8ToCp936(const std::string& utf8, std::string& out, std::string& error)
{
    out.clear();
    if (!IsValidUtf8(utf8)) {
        error = "the text is not valid UTF-8";
        return false;
    }
    bool ok;
#ifdef _WIN32
    std::vector<uint16_t> wide;
    CString converted;
    ok = Utf8ToWide(utf8, wide) && WideToCp936(wide.data(), wide.size(), converted);
    if (ok)
        out.assign(converted.GetString(), static_cast<size_t>(converted.GetLength()));
#else
    ok = IconvConvert("GBK", "UTF-8", utf8, out, [](size_t, std::string&) -> size_t { return 0; });
#endif
    if (!ok) {
        out.clear();
        error = "the text has a character that code page 936 cannot represent";
    }
    return ok;
}

namespace {

// Whole characters of code page 936: single bytes up to 0x7F, or a lead
// byte 0x81-0xFE with a trail byte 0x40-0x7E or 0x80-0xFE.
bool IsWholeCp936(const std::string& text) noexcept
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
            continue;
        if (c == 0x80 || c == 0xFF || i + 1 >= text.size())
            return false;
        const unsigned char t = static_cast<unsigned char>(text[++i]);
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
    }
    return true;
}

}  // namespace

bool FormulaFileToCp936(const std::string& bytes, std::string& out, std::string& error)
{
    out.clear();
    if (bytes.find('\0') != std::string::npos) {
        error = "the file has a zero byte";
        return false;
    }
    static const char kBom[] = "\xEF\xBB\xBF";
    if (bytes.compare(0, 3, kBom) == 0)
        return Utf8ToCp936(bytes.substr(3), out, error);
    std::string ignored;
    const bool bUtf8 = IsValidUtf8(bytes);
    if (bUtf8 && Utf8ToCp936(bytes, out, ignored))
        return true;
    // A character beyond U+FFFF is never in the code page, while a short
    // code page 936 text may happen to be well-formed UTF-8 of two-byte
    // characters: only the latter is read as code page 936.
    const bool bBeyondBmp = bUtf8 && bytes.find_first_of("\xF0\xF1\xF2\xF3\xF4") != std::string::npos;
    if (!bBeyondBmp && IsWholeCp936(bytes)) {
        out = bytes;
        return true;
    }
    error = bUtf8 ? "the text has a character that code page 936 cannot represent"
                               : "the text is neither UTF-8 nor code page 936";
    return false;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error)
{
    bytes.clear();
    FILE* f = nullptr;
    if (path == "-") {
        f = stdin;
    } else {
#ifdef _WIN32
        std::vector<uint16_t> wide;
        if (Utf8ToWide(path, wide)) {
            wide.push_back(0);
            f = _wfopen(reinterpret_cast<const wchar_t*>(wide.data()), L"rb");
        }
#else
        f = std::fopen(path.c_str(), "rb");
#endif
        if (!f) {
            error = "cannot open " + path;
            return false;
        }
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    if (f != stdin)
        std::fclose(f);
    if (failed) {
        bytes.clear();
        error = "cannot read " + (path == "-" ? std::string("standard input") : path);
        return false;
    }
    return true;
}

std::string Cp936ToUtf8(const std::string& text)
{
    std::string out;
#ifdef _WIN32
    // Whole text at once when it is clean; otherwise character by character
    // so that each bad sequence becomes one replacement character.
    std::vector<wchar_t> wide(text.size() + 1);
    const int n = text.empty() ? 0
                               : MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, text.data(),
                                                     static_cast<int>(text.size()), wide.data(),
                                                     static_cast<int>(wide.size()));
    if (n > 0 || text.empty()) {
        AppendWideAsUtf8(wide.data(), n, out);
        return out;
    }
    for (size_t i = 0; i < text.size();) {
        const size_t len = Cp936CharLength(text, i);
        if (!AppendCp936Char(text.data() + i, static_cast<int>(len), out))
            out += kReplacementUtf8;
        i += len;
    }
#else
    IconvConvert("UTF-8", "GBK", text, out, [&text](size_t pos, std::string& o) -> size_t {
        o += kReplacementUtf8;
        return Cp936CharLength(text, pos);
    });
#endif
    return out;
}

std::string FormatValue(double value)
{
    if (IsNoData(value))
        return "-";
    // Spelled out: the C runtimes of the two lanes disagree on these.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
}

}  // namespace formula_calc
