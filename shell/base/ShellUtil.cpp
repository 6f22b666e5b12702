/*
 * Cuts texts at separator characters and sorts a version word into a system family. SplitString
 * steps through the text by whole code page 936 characters and asks IsSeparator about each one.
 * IsOsFamily only fetches the version word and leaves the decision to IsOsFamilyOfVersion.
 */
#include "shell/base/ShellUtil.h"

#include <cstring>

#include "framework/core/Cp936.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Whether the character at p (length n) is one of the set's characters.
bool IsSeparator(const char* p, int n, const char* set)
{
    const char* end = set + std::strlen(set);
    for (const char* q = set; q < end; q = NextChar936(q, end)) {
        // The length test comes first, so a one-byte character never matches half of a two-byte
        // separator.
        if (CharLength936(q, end) == n && std::memcmp(p, q, static_cast<size_t>(n)) == 0)
            return true;
    }
    return false;
}

}  // namespace

int SplitString(LPCSTR lpszText, LPCSTR lpszSeparators, CStringArray& parts)
{
    parts.RemoveAll();
    const char* s = lpszText ? lpszText : "";
    const char* set = lpszSeparators ? lpszSeparators : "";
    const char* end = s + std::strlen(s);
    const char* partStart = s;
    // The loop also visits p == end, because the last part has no separator after it to close it.
    // In "a,,b" the second comma finds p == partStart, so only "a" and "b" are added.
    for (const char* p = s; p <= end;) {
        const int n = p < end ? CharLength936(p, end) : 0;
        if (p == end || IsSeparator(p, n, set)) {
            if (p > partStart)
                parts.Add(CString(partStart, static_cast<int>(p - partStart)));
            if (p == end)
                break;
            p += n;
            partStart = p;
        } else {
            p += n;
        }
    }
    return static_cast<int>(parts.GetSize());
}

BOOL IsOsFamilyOfVersion(DWORD dwVersion, int nFamily) noexcept
{
    if (!(dwVersion & 0x80000000u))
        return nFamily == kOsFamilyNT;
    const DWORD major = dwVersion & 0xFF;
    // The major version is the low byte: 0x80000004 gives family 2, 0x80000003 gives family 1.
    return major > 3 ? nFamily == kOsFamilyWin9x : nFamily == kOsFamilyWin32s;
}

BOOL IsOsFamily(int nFamily) noexcept
{
#ifdef _WIN32
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const DWORD version = ::GetVersion();
#pragma GCC diagnostic pop
#else
    const DWORD version = 0x0A00;  // an NT version word
#endif
    return IsOsFamilyOfVersion(version, nFamily);
}
