/*
 * Holds the editor's rules as plain functions over their arguments, without a window or shared
 * state. Scripts go to one stored line and back, and formula keys become profile keys. At a save
 * the flag word is merged and the password field is read. DefaultEntryAllowed only answers; the
 * encoders do not ask it themselves.
 */
#include "manager/FormulaEditCore.h"

#include <cstring>

#include "framework/core/Cp936.h"

const char kDefaultTextFile[] = "FomulaDefault.cfg";
const char kDefaultTextSection[] = "公式管理";
const char kPasswordPlaceholder[] = "\x01\x02\x03\x04\x05\x06";

namespace {

constexpr char kLineMark[] = "?????";

}  // namespace

CString EncodeDefaultText(LPCSTR lpszText)
{
    CString out;
    if (!lpszText)
        return out;
    const char* p = lpszText;
    while (*p) {
        const char* pStart = p;
        while (*p && *p != '\r' && *p != '\n')
            ++p;
        if (p > pStart) {
            out += CString(pStart, static_cast<int>(p - pStart));
            out += kLineMark;
        }
        while (*p == '\r' || *p == '\n')
            ++p;
    }
    return out;
}

CString DecodeDefaultText(LPCSTR lpszStored)
{
    CString stored(lpszStored ? lpszStored : "");
    stored.Trim();
    CString out;
    const char* p = stored.GetString();
    const char* const pEnd = p + stored.GetLength();
    while (p < pEnd) {
        const char* pStart = p;
        while (p < pEnd && *p != '?')
            ++p;
        if (p > pStart) {
            out += CString(pStart, static_cast<int>(p - pStart));
            out += "\r\n";
        }
        while (p < pEnd && *p == '?')
            ++p;
    }
    return out;
}

CString EscapeDefaultKey(LPCSTR lpszFormulaKey)
{
    CString out;
    if (!lpszFormulaKey)
        return out;
    const char* p = lpszFormulaKey;
    const char* const pEnd = p + std::strlen(p);
    while (p < pEnd) {
        // Stepping by whole characters limits both comparisons to single bytes: "A=5%" becomes
        // "A%3D5%25".
        const int n = CharLength936(p, pEnd);
        if (n == 1 && *p == '=')
            out += "%3D";
        else if (n == 1 && *p == '%')
            out += "%25";
        else
            out += CString(p, n);
        p += n;
    }
    return out;
}

bool DefaultEntryAllowed(LPCSTR lpszFormulaKey, bool bHasPassword, DWORD dwFlags) noexcept
{
    if (!lpszFormulaKey || !*lpszFormulaKey)
        return false;
    return !bHasPassword && !(dwFlags & kFormulaProtectedText);
}

DWORD SavedFormulaFlags(DWORD dwNewFlags, DWORD dwFlagCopy, int nPlacement) noexcept
{
    constexpr DWORD kMainChart = 0x8;
    constexpr DWORD kOwnChart = 0x10;
    constexpr DWORD kTemporary = 0x8000;
    DWORD dw = dwNewFlags | (nPlacement == 1 ? kOwnChart : kMainChart);
    // With 0x10 as new flags, placement 1 and a copy of 0x8028, the mask leaves 0x20 and the
    // result is 0x30.
    dw |= dwFlagCopy & ~(kMainChart | kTemporary);
    return dw;
}

CString PasswordToStore(const PasswordFieldState& field, LPCSTR lpszKeptPassword)
{
    if (!field.bEnabled)
        return CString();
    // An untouched field may hold the placeholder's bytes, which must not be stored as a password.
    if (!field.bTyped)
        return CString(lpszKeptPassword ? lpszKeptPassword : "");
    return field.text;
}

bool PasswordNeedsConfirm(const PasswordFieldState& field, LPCSTR lpszConfirmed)
{
    // An emptied field needs no second entry; PasswordToStore then returns the empty text.
    if (!field.bEnabled || !field.bTyped || field.text.IsEmpty())
        return false;
    return field.text != CString(lpszConfirmed ? lpszConfirmed : "");
}
