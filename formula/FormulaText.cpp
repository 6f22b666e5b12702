/*
 * Recognises operators, digits, names and signs in formula text held as code page 936 bytes, where
 * a symbol may be one ASCII byte or a two-byte full-width form, and rewrites full-width digits,
 * stops and letters as ASCII. The recognisers and the normalisers compare byte pairs with constant
 * tables and keep no state between calls. Position is passed by the caller: a matched multi-byte
 * operator normally leaves pos on its last byte, so one further step leaves the operator. The code
 * has to move by whole characters, because a trail byte taken alone can look like an ASCII letter
 * or like another lead byte.
 */
#include "formula/FormulaText.h"

#include <cstring>

// The tables are written as code page 936 bytes, not as literals left to the
// compiler's character set conversion.
const char kFullWidthPunctuation[] =
    "\xA3\xA1\xA3\xC0\xA3\xA3\xA1\xE7\xA3\xA5\xA3\xDE\xA3\xA6\xA3\xAA\xA3\xA8\xA3\xA9\xA3\xFC"
    "\xA3\xFB\xA3\xFD\xA3\xBA\xA3\xBB\xA3\xA7\xA3\xA2\xA1\xB0\xA1\xB1\xA3\xBC\xA3\xBE\xA1\xB6"
    "\xA1\xB7\xA1\xB4\xA1\xB5\xA3\xAC\xA3\xAE\xA1\xA3\xA3\xAF\xA3\xBF\xA3\xAD\xA3\xAB\xA3\xBD";
// Only membership counts here: IsUnaryMinusAt takes a minus that follows one of these characters
// as a sign.
const char kOperatorContext[] =
    "\xA3\xA8\xA3\xAC\xA3\xA6\xA3\xFC\xA3\xA1\xA3\xAD\xA3\xBD\xA3\xBC\xA3\xBE\xA1\xB6\xA1\xB7"
    "\xA1\xB4\xA1\xB5";
// The order is part of the meaning: an index of 0 to 9 is the digit's value, and 10 or 11 is
// written as an ASCII stop.
const char kFullWidthDigits[] =
    "\xA3\xB0\xA3\xB1\xA3\xB2\xA3\xB3\xA3\xB4\xA3\xB5\xA3\xB6\xA3\xB7\xA3\xB8\xA3\xB9\xA3\xAE"
    "\xA1\xA3";
// Order matters here too, since NormaliseWalk writes 'A' plus the index.
const char kFullWidthCapitals[] =
    "\xA3\xC1\xA3\xC2\xA3\xC3\xA3\xC4\xA3\xC5\xA3\xC6\xA3\xC7\xA3\xC8\xA3\xC9\xA3\xCA\xA3\xCB"
    "\xA3\xCC\xA3\xCD\xA3\xCE\xA3\xCF\xA3\xD0\xA3\xD1\xA3\xD2\xA3\xD3\xA3\xD4\xA3\xD5\xA3\xD6"
    "\xA3\xD7\xA3\xD8\xA3\xD9\xA3\xDA";
const char kAsciiPunctuation[] = "~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./ ";

// The extra byte in these sums is the closing NUL that ends the scan in FindDoubleByteEntry. A
// byte lost while editing a table would shift every later pair, and the size check stops the build
// instead.
static_assert(sizeof kFullWidthPunctuation == 33 * 2 + 1, "33 full-width punctuation characters");
static_assert(sizeof kOperatorContext == 13 * 2 + 1, "13 operator-context characters");
static_assert(sizeof kFullWidthDigits == 12 * 2 + 1, "ten digits and two stops");
static_assert(sizeof kFullWidthCapitals == 26 * 2 + 1, "26 capitals");
static_assert(sizeof kAsciiPunctuation == 33 + 1, "33 ASCII punctuation bytes");

namespace {

constexpr unsigned char kLeadFullWidth = 0xA3;  // row of the full-width ASCII forms
constexpr unsigned char kBlankLead = 0xA1, kBlankTrail = 0xA1;  // the full-width blank

// A trail byte may also lie above 0x7F, so the answer means something only when b stands at the
// start of a character.
constexpr bool IsLead(unsigned char b) noexcept { return b > 0x7F; }
constexpr bool IsAsciiLetter(unsigned char b) noexcept
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}
constexpr bool IsAsciiDigit(unsigned char b) noexcept { return b >= '0' && b <= '9'; }

// Where char is signed, a byte such as 0xA3 would read as a negative number and fail every
// comparison with the constants here.
const unsigned char* U(LPCSTR s) noexcept { return reinterpret_cast<const unsigned char*>(s); }

bool IsPunctuationOrBlank(unsigned char lead, unsigned char trail) noexcept
{
    return (lead == kBlankLead && trail == kBlankTrail) ||
           FindDoubleByteEntry(kFullWidthPunctuation, lead, trail) >= 0;
}

// Bytes of a character of the text: two at a lead byte with a trail, else one.
int CharLen(const unsigned char* s, int i, int len) noexcept
{
    // A lead byte that ends the text counts as one byte, so the closing NUL is not taken for its
    // trail and the walk does not step past len.
    return (IsLead(s[i]) && i + 1 < len) ? 2 : 1;
}

// Full-width forms of one recogniser, as lead/trail pairs ending with 0.
struct Forms {
    // Room for three pairs and the ending 0; a fourth spelling of a symbol needs a larger array,
    // or the loop in Recognise would run past its end.
    unsigned char bytes[7];
};

// Returns the size of the matched symbol, 1 or 2, or 0 for no match. For ASCII only ch is
// examined; for a double-byte character ch merely selects the branch and both bytes are read from
// text, so pos must stand on the lead byte.
int Recognise(char ascii, const Forms& forms, bool bAdvance, BYTE ch, LPCSTR text, int& pos)
{
    if (!IsLead(ch))
        return ch == static_cast<unsigned char>(ascii) ? 1 : 0;
    const unsigned char lead = U(text)[pos];
    // The trail is read only after a non-zero lead, which keeps the read within the terminated
    // text.
    const unsigned char trail = lead ? U(text)[pos + 1] : 0;
    for (int k = 0; forms.bytes[k]; k += 2) {
        if (forms.bytes[k] == lead && forms.bytes[k + 1] == trail) {
            if (bAdvance)
                ++pos;
            return 2;
        }
    }
    return 0;
}

// A word starting at pos (see IsOrOperatorAt); its end, pos when none.
int WordEnd(const unsigned char* s, int pos) noexcept
{
    // Digits are accepted only after the first character, and double-byte characters other than
    // punctuation and blanks count as letters. For "OR1>2" the word is therefore "OR1", and for
    // "1A" there is none.
    int i = pos;
    while (s[i]) {
        const unsigned char b = s[i];
        if (IsLead(b)) {
            if (!s[i + 1] || IsPunctuationOrBlank(b, s[i + 1]))
                break;
            i += 2;
        } else if (IsAsciiLetter(b) || (IsAsciiDigit(b) && i > pos)) {
            ++i;
        } else {
            break;
        }
    }
    return i;
}

// Compares the whole word, not a prefix: "ORDER" yields a five-byte word that differs from "OR"
// and is refused. rEnd is written only on success.
bool WordIs(const unsigned char* s, int pos, const char* asciiWord, const char* chineseWord, int& rEnd)
{
    const int end = WordEnd(s, pos);
    // The longest accepted spelling is a full-width AND: six bytes.
    if (end == pos || end - pos > 6)
        return false;
    // Normalising first lets full-width and mixed spellings match the ASCII word, while the
    // Chinese word passes through unchanged and is compared byte for byte.
    const CString word = NormaliseFormulaText(CString(reinterpret_cast<const char*>(s) + pos, end - pos));
    if (word.CompareNoCase(asciiWord) != 0 && word != chineseWord)
        return false;
    rEnd = end;
    return true;
}

// The start of the character that ends just before the boundary pos > 0. A
// byte of 0x7F or below always ends a character (it is one, or the trail of
// one), so the walk starts after the nearest such byte.
int PrevCharStart(const unsigned char* s, int pos) noexcept
{
    int b = pos - 1;
    while (b > 0 && IsLead(s[b - 1]))
        --b;
    int start = b;
    // Within a run of high bytes leads and trails look alike, so characters are counted forward
    // from the run's start. With 'A', 0xA3, 0xA8 and pos 3, b stops at 1, the next boundary is 3,
    // and 1 is returned.
    for (;;) {
        const int next = start + (IsLead(s[start]) ? 2 : 1);
        if (next >= pos)
            return start;
        start = next;
    }
}

// Normalises text character by character into a buffer of the same length
// (no character grows).
CString NormaliseWalk(LPCSTR text, bool bLetters)
{
    CString result;
    if (!text)
        return result;
    const unsigned char* s = U(text);
    const int len = static_cast<int>(std::strlen(text));
    char* out = result.GetBuffer(len);
    int o = 0;
    for (int i = 0; i < len;) {
        const int n = CharLen(s, i, len);
        // Only true single bytes reach the small-letter test; a trail byte between 'a' and 'z' is
        // never changed, which would turn its character into another one.
        if (n == 1) {
            const char c = static_cast<char>(s[i]);
            out[o++] = (bLetters && c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        } else {
            const unsigned char lead = s[i];
            unsigned char trail = s[i + 1];
            int k = -1;
            if (bLetters) {
                // With letters enabled, 0xA3 0xE2 becomes 0xA3 0xC2, has index 1 among the
                // capitals and comes out as 'B'.
                if (lead == kLeadFullWidth && trail >= 0xE1 && trail <= 0xFA)
                    trail = static_cast<unsigned char>(trail - 0x20);  // full-width small to capital
                k = FindDoubleByteEntry(kFullWidthCapitals, lead, trail);
            }
            if (k >= 0) {
                out[o++] = static_cast<char>('A' + k);
            } else if ((k = FindDoubleByteEntry(kFullWidthDigits, lead, trail)) >= 0) {
                out[o++] = k >= 10 ? '.' : static_cast<char>('0' + k);
            } else {
                out[o++] = static_cast<char>(lead);
                out[o++] = static_cast<char>(trail);
            }
        }
        i += n;
    }
    // The result can be shorter than the buffer: three full-width digits take six bytes and leave
    // three, so the length set is o, not len.
    result.ReleaseBuffer(o);
    return result;
}

const Forms kPlusForms = {{0xA3, 0xAB, 0}};
const Forms kMinusForms = {{0xA3, 0xAD, 0}};
const Forms kStarForms = {{0xA3, 0xAA, 0}};
const Forms kSlashForms = {{0xA3, 0xAF, 0}};
const Forms kBangForms = {{0xA3, 0xA1, 0}};
const Forms kLeftParenForms = {{0xA3, 0xA8, 0}};
const Forms kRightParenForms = {{0xA3, 0xA9, 0}};
const Forms kBarForms = {{0xA3, 0xFC, 0}};
const Forms kSemicolonForms = {{0xA3, 0xBB, 0}};
const Forms kCommaForms = {{0xA3, 0xAC, 0}};
const Forms kColonForms = {{0xA3, 0xBA, 0}};
const Forms kGreaterForms = {{0xA3, 0xBE, 0xA1, 0xB7, 0xA1, 0xB5, 0}};  // ＞ 》 〉
const Forms kLessForms = {{0xA3, 0xBC, 0xA1, 0xB6, 0xA1, 0xB4, 0}};     // ＜ 《 〈
const Forms kEqualForms = {{0xA3, 0xBD, 0}};
const Forms kDotForms = {{0xA3, 0xAE, 0xA1, 0xA3, 0}};                  // ． 。
const Forms kDollarForms = {{0xA1, 0xE7, 0}};
const Forms kHashForms = {{0xA3, 0xA3, 0}};
const Forms kBlankForms = {{kBlankLead, kBlankTrail, 0}};
const Forms kDoubleQuoteForms = {{0xA3, 0xA2, 0xA1, 0xB0, 0xA1, 0xB1, 0}};  // ＂ “ ”
const Forms kSingleQuoteForms = {{0xA3, 0xA7, 0xA1, 0xAE, 0xA1, 0xAF, 0}};  // ＇ ‘ ’

}  // namespace

// Gives the pair's index, or -1. Comparison goes pair by pair; a plain byte search could match the
// trail of one entry together with the lead of the next.
int FindDoubleByteEntry(const char* table, unsigned char lead, unsigned char trail) noexcept
{
    const unsigned char* t = U(table);
    for (int k = 0; t[2 * k] && t[2 * k + 1]; ++k) {
        if (t[2 * k] == lead && t[2 * k + 1] == trail)
            return k;
    }
    return -1;
}

// Converts only a piece that is exactly one full-width digit or stop; other text comes back as it
// was. *pnResult becomes 1 for a digit alone and stays 0 for a stop, though the stop is converted
// as well.
CString NormaliseDigits(LPCSTR piece, int* pnResult)
{
    if (pnResult)
        *pnResult = 0;
    const unsigned char* p = U(piece ? piece : "");
    if (IsLead(p[0]) && p[1] && !p[2]) {
        const int k = FindDoubleByteEntry(kFullWidthDigits, p[0], p[1]);
        if (k >= 10)
            return CString('.');
        if (k >= 0) {
            if (pnResult)
                *pnResult = 1;
            return CString(static_cast<char>('0' + k));
        }
    }
    return CString(piece);
}

CString NormaliseFormulaText(LPCSTR text)
{
    return NormaliseWalk(text, true);
}

// Converts digits and stops but leaves letters, ASCII and full-width, as they were typed.
CString NormaliseFormulaText2(LPCSTR text)
{
    return NormaliseWalk(text, false);
}

// Names compare equal after this whatever their case or width. The normalising keeps a full-width
// blank as its two bytes, and only the ASCII blank is trimmed.
CString NormaliseName(LPCSTR text)
{
    CString name = NormaliseFormulaText(text);
    name.Trim(' ');
    name.MakeUpper();
    return name;
}

// These recognisers share the result of Recognise: 0, 1 or 2. After 2, pos has moved from the lead
// to the trail byte; after 0 or 1 it is unchanged.
int IsPlusChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('+', kPlusForms, true, ch, text, pos); }
int IsMinusChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('-', kMinusForms, true, ch, text, pos); }
int IsStarChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('*', kStarForms, true, ch, text, pos); }
int IsSlashChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('/', kSlashForms, true, ch, text, pos); }
int IsBangChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('!', kBangForms, true, ch, text, pos); }
int IsLeftParenChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('(', kLeftParenForms, true, ch, text, pos); }
int IsRightParenChar(BYTE ch, LPCSTR text, int& pos) { return Recognise(')', kRightParenForms, true, ch, text, pos); }
int IsBarChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('|', kBarForms, true, ch, text, pos); }
int IsSemicolonChar(BYTE ch, LPCSTR text, int& pos) { return Recognise(';', kSemicolonForms, true, ch, text, pos); }
int IsCommaChar(BYTE ch, LPCSTR text, int& pos) { return Recognise(',', kCommaForms, true, ch, text, pos); }
int IsColonChar(BYTE ch, LPCSTR text, int& pos) { return Recognise(':', kColonForms, true, ch, text, pos); }
int IsGreaterChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('>', kGreaterForms, true, ch, text, pos); }
int IsLessChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('<', kLessForms, true, ch, text, pos); }
int IsEqualChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('=', kEqualForms, true, ch, text, pos); }
int IsDotChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('.', kDotForms, true, ch, text, pos); }
int IsDollarChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('$', kDollarForms, true, ch, text, pos); }
int IsHashChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('#', kHashForms, true, ch, text, pos); }
// The exception among them: pos stays on the lead byte even after 2, so the caller must step over
// both bytes itself.
int IsBlankChar(BYTE ch, LPCSTR text, int& pos) { return Recognise(' ', kBlankForms, false, ch, text, pos); }
int IsDoubleQuoteChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('"', kDoubleQuoteForms, true, ch, text, pos); }
int IsSingleQuoteChar(BYTE ch, LPCSTR text, int& pos) { return Recognise('\'', kSingleQuoteForms, true, ch, text, pos); }

// Among single bytes only the stop counts; an ASCII digit gives 0. pos is passed by value, so
// after 2 the caller still stands on the lead byte.
int IsNumberChar(BYTE ch, LPCSTR text, int pos)
{
    if (!IsLead(ch))
        return ch == '.' ? 1 : 0;
    const unsigned char lead = U(text)[pos];
    return (lead && FindDoubleByteEntry(kFullWidthDigits, lead, U(text)[pos + 1]) >= 0) ? 2 : 0;
}

int IsIdentDoubleByte(BYTE ch, LPCSTR text, int pos)
{
    if (!IsLead(ch))
        return 0;
    const unsigned char lead = U(text)[pos];
    if (!lead)
        return 0;
    return FindDoubleByteEntry(kFullWidthPunctuation, lead, U(text)[pos + 1]) >= 0 ? 0 : 1;
}

int FullWidthCharClass(BYTE ch, LPCSTR text, int& pos, BOOL bStepBack)
{
    if (!IsLead(ch))
        return 0;
    // Here pos is one past the lead byte, unlike in the recognisers above, so the character starts
    // at pos - 1. The result is 0 for ASCII, 2 for punctuation or a blank and 1 for other
    // double-byte characters; stepping back, done only for 2, returns pos to the lead so that the
    // character can be read again.
    const int start = pos > 0 ? pos - 1 : 0;
    const unsigned char lead = U(text)[start];
    const unsigned char trail = lead ? U(text)[start + 1] : 0;
    if (!IsPunctuationOrBlank(lead, trail))
        return 1;
    if (bStepBack && pos > 0)
        --pos;
    return 2;
}

// Bytes before pos are not examined, so pos must be the start of a token: on the second byte of
// "XOR" this would report an operator. On failure pos is unchanged.
bool IsOrOperatorAt(LPCSTR text, int& pos)
{
    if (!text)
        return false;
    const unsigned char* s = U(text);
    // The first bar, then the second: each ASCII or full-width.
    int second = -1;
    if (s[pos] == '|')
        second = pos + 1;
    else if (s[pos] == 0xA3 && s[pos + 1] == 0xFC)
        second = pos + 2;
    // Both bars may differ in width. For "||" at 5, pos becomes 6; for two full-width bars at 5,
    // second is 7 and pos becomes 8. A single bar is refused at once.
    if (second >= 0) {
        if (s[second] == '|') {
            pos = second;
            return true;
        }
        if (s[second] == 0xA3 && s[second + 1] == 0xFC) {
            pos = second + 1;
            return true;
        }
        return false;
    }
    int end;
    if (!WordIs(s, pos, "OR", "\xBB\xF2", end))  // 或
        return false;
    pos = end - 1;
    return true;
}

bool IsAndOperatorAt(LPCSTR text, int& pos)
{
    if (!text)
        return false;
    const unsigned char* s = U(text);
    if (s[pos] == '&') {
        if (s[pos + 1] != '&')
            return false;
        ++pos;
        return true;
    }
    int end;
    if (!WordIs(s, pos, "AND", "\xB2\xA2\xC7\xD2", end))  // 并且
        return false;
    pos = end - 1;
    return true;
}

// Decides by the nearest character before the minus that is not an ASCII blank. In "A>-1" that is
// '>', so the minus is a sign; in "A -1" it is 'A', so it is a subtraction. *pnLength, 1 or 2
// bytes, is written only for a sign.
bool IsUnaryMinusAt(LPCSTR text, int pos, int* pnLength)
{
    if (!text || pos < 0)
        return false;
    const unsigned char* s = U(text);
    int length;
    if (s[pos] == '-')
        length = 1;
    else if (s[pos] == 0xA3 && s[pos + 1] == 0xAD)
        length = 2;
    else
        return false;
    bool bSign = pos == 0;
    int i = pos;
    while (!bSign && i > 0) {
        const int start = PrevCharStart(s, i);
        if (i - start == 1) {
            if (s[start] == ' ') {
                i = start;
                continue;
            }
            // strchr also finds the terminating NUL of its list, hence the separate test against
            // 0.
            bSign = std::strchr("(,&|!-=><", s[start]) != nullptr && s[start] != 0;
        } else {
            bSign = FindDoubleByteEntry(kOperatorContext, s[start], s[start + 1]) >= 0;
        }
        break;
    }
    if (bSign && pnLength)
        *pnLength = length;
    return bSign;
}

// Case is ignored but the whole text must match: "day" is accepted, "DAY " with a trailing blank
// is not.
bool IsPeriodName(LPCSTR text)
{
    static const char* const kNames[] = {"MIN1", "MIN5", "MIN15", "MIN30", "MIN60", "DAY", "WEEK", "MONTH"};
    if (!text)
        return false;
    const CString name(text);
    for (const char* p : kNames) {
        if (name.CompareNoCase(p) == 0)
            return true;
    }
    return false;
}
