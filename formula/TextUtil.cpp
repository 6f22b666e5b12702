/*
 * Walks code page 936 text by character, taking a byte above 0x7F together with the byte after it,
 * to build pieces, joined text or a shortened head. One template does the scanning for both
 * SplitText and JoinTokens and hands each piece to a callback as pointer and length. Number
 * shortening and the free-name search stand apart, working on a CString and on map lookups.
 */
#include "formula/TextUtil.h"

#include <cstring>

#include "formula/FormulaText.h"
#include "framework/core/Exceptions.h"

namespace {

constexpr bool IsLead(unsigned char b) noexcept { return b > 0x7F; }

// Whether the character s[0, n) is one of the delimiter characters.
bool IsDelimiter(const unsigned char* s, int n, const unsigned char* delims) noexcept
{
    // The list is stepped through by character, so a trail byte is not taken for a delimiter by
    // itself; widths must agree before bytes are compared.
    for (const unsigned char* d = delims; *d;) {
        const int dn = (IsLead(d[0]) && d[1]) ? 2 : 1;
        if (dn == n && d[0] == s[0] && (n == 1 || d[1] == s[1]))
            return true;
        d += dn;
    }
    return false;
}

template <class F>
int ForEachPiece(LPCSTR text, LPCSTR pszDelimiters, F onPiece)
{
    if (!text)
        return 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* delims = reinterpret_cast<const unsigned char*>(pszDelimiters ? pszDelimiters : "");
    const int len = static_cast<int>(std::strlen(text));
    int count = 0;
    int start = 0;
    // The loop also visits i == len, so that the end of the text closes the final piece. For
    // "a,,b" cut at "," the pieces are [0, 1) and [3, 4); the empty one at 2 is skipped and count
    // is 2.
    for (int i = 0; i <= len;) {
        const int n = i < len ? ((IsLead(s[i]) && i + 1 < len) ? 2 : 1) : 0;
        if (i == len || IsDelimiter(s + i, n, delims)) {
            if (i > start) {
                onPiece(text + start, i - start);
                ++count;
            }
            if (i == len)
                break;
            start = i + n;
        }
        i += n;
    }
    return count;
}

bool InAsciiPunctuation(unsigned char b) noexcept
{
    // strchr also finds the terminating null, so a zero byte is ruled out first.
    return b && std::strchr(kAsciiPunctuation, b) != nullptr;
}

}  // namespace

int SplitText(LPCSTR text, LPCSTR pszDelimiters, CStringArray& rPieces)
{
    rPieces.RemoveAll();
    return ForEachPiece(text, pszDelimiters,
                        [&](const char* p, int n) { rPieces.Add(CString(p, n)); });
}

CString JoinTokens(LPCSTR text, LPCSTR pszDelimiters, LPCSTR pszSeparator)
{
    CString result;
    ForEachPiece(text, pszDelimiters, [&](const char* p, int n) {
        result += CString(p, n);
        if (pszSeparator)
            result += pszSeparator;
    });
    return result;
}

CString FormatNumberText(LPCSTR text)
{
    CString s(text);
    int i = s.GetLength() - 1;
    bool bStoppedAtOne = false;
    if (s.Find('.') >= 0) {
        while (i > 0) {
            const char c = s.GetAt(i);
            if (c == '0') {
                s.Delete(i);
                --i;
            } else {
                if (c == '.')
                    s.Delete(i);
                break;
            }
        }
        // For 0.000000 the index ends at 1: the text shrinks to 0 and then, below, to nothing. For
        // 0.500000 it ends at 2, so the zero before the stop is kept.
        bStoppedAtOne = i == 1;
    } else {
        bStoppedAtOne = s.GetLength() == 2;
    }
    if (bStoppedAtOne && s.GetAt(0) == '0')
        s.Delete(0);
    return s;
}

CString SplitTextAtLength(LPCSTR text, int& rnMaxLength, CString* pRest)
{
    try {
        CString head, rest;
        if (text) {
            const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
            const int len = static_cast<int>(std::strlen(text));
            bool bHeadFull = false;
            for (int i = 0; i < len;) {
                int n;
                if (IsLead(s[i])) {
                    if (i + 1 >= len)
                        break;  // a lead byte without its trail is no character
                    n = 2;
                } else {
                    n = 1;
                    const unsigned char b = s[i];
                    if (!((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                          InAsciiPunctuation(b))) {
                        ++i;
                        continue;
                    }
                }
                // The length is tested before the token is added: with a maximum of 3, two letters
                // and a double-byte character give a head of 4 bytes, and rnMaxLength comes back
                // as 4.
                if (!bHeadFull && head.GetLength() < rnMaxLength)
                    head += CString(text + i, n);
                else {
                    bHeadFull = true;
                    if (!pRest)
                        break;
                    rest += CString(text + i, n);
                }
                i += n;
            }
        }
        rnMaxLength = head.GetLength();
        if (pRest)
            *pRest = rest;
        return head;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    rnMaxLength = 0;
    if (pRest)
        pRest->Empty();
    return CString();
}

CString FormatNameList(LPCSTR key, LPCSTR name, const CMapStringToOb* pMap)
{
    if (!pMap)
        return CString(name);
    const bool bKey = key && *key;
    CObject* pFound = nullptr;
    if (!pMap->Lookup(bKey ? key : (name ? name : ""), pFound))
        return CString();
    CString candidate;
    for (int n = 1; n > 0; ++n) {
        // The candidate is the map key, with the key's first character in front; the result leaves
        // that character out. With key xMA and name MA, if the map holds xMA and xMA(1), the
        // second round finds xMA(2) free and returns MA(2).
        if (bKey)
            candidate.Format("%c%s(%i)", key[0], name ? name : "", n);
        else
            candidate.Format("%s(%i)", name ? name : "", n);
        if (!pMap->Lookup(candidate, pFound)) {
            CString result;
            result.Format("%s(%i)", name ? name : "", n);
            return result;
        }
    }
    return CString();
}
