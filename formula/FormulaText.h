// Character tables, normalisers and recognisers of formula text.
//
// Formula text is code page 936 as the user typed it: a byte above 0x7F
// leads a two-byte character, and digits, letters and operators may be
// full-width. The parser keeps the text unchanged and asks these routines, at
// each position, what stands there; names and numbers are brought to ASCII
// when they are taken out. Positions are byte offsets of a NUL-terminated
// text, always at a character boundary and inside the text.
#pragma once

#include "framework/core/CString.h"
#include "framework/core/Types.h"

// The five tables. The first four hold double-byte characters only (entry k
// is at byte 2k); the ASCII punctuation table holds 33 single bytes.
extern const char kFullWidthPunctuation[];  // ！＠＃＄％＾＆＊（）｜｛｝：；＇＂“”＜＞《》〈〉，．。／？－＋＝
extern const char kOperatorContext[];       // （，＆｜！－＝＜＞《》〈〉
extern const char kFullWidthDigits[];       // ０１２３４５６７８９．。
extern const char kFullWidthCapitals[];     // Ａ to Ｚ
extern const char kAsciiPunctuation[];      // ~!@#$%^&*()_+{}|:"<>?`-=[]\;',./ and the blank

// The entry of the double-byte character (lead, trail) in a double-byte
// table, or -1.
int FindDoubleByteEntry(const char* table, unsigned char lead, unsigned char trail) noexcept;

// "。" and "．" become "." (result 0); a full-width digit n becomes '0' + n
// (result 1); anything else is returned unchanged (result 0).
CString NormaliseDigits(LPCSTR piece, int* pnResult = nullptr);
// Character by character: ASCII and full-width letters upper-cased (a
// full-width small letter becomes its full-width capital), full-width
// capitals to ASCII, full-width digits and stops to ASCII. Full-width
// punctuation and every other character pass unchanged.
CString NormaliseFormulaText(LPCSTR text);
// Only the digits and stops, as NormaliseDigits.
CString NormaliseFormulaText2(LPCSTR text);
// NormaliseFormulaText, blanks trimmed at both ends, upper case.
CString NormaliseName(LPCSTR text);

// Single-character recognisers, each (the byte at pos, the text, pos):
// 1 for the ASCII character; 0 for any other byte of 0x7F or below; 2 for a
// lead byte whose character is one of the full-width forms, pos then moved
// onto its trail byte (so the caller's step of one passes the character;
// the full-width blank alone leaves pos where it is); else 0.
int IsPlusChar(BYTE ch, LPCSTR text, int& pos);          // + ＋
int IsMinusChar(BYTE ch, LPCSTR text, int& pos);         // - －
int IsStarChar(BYTE ch, LPCSTR text, int& pos);          // * ＊
int IsSlashChar(BYTE ch, LPCSTR text, int& pos);         // / ／
int IsBangChar(BYTE ch, LPCSTR text, int& pos);          // ! ！
int IsLeftParenChar(BYTE ch, LPCSTR text, int& pos);     // ( （
int IsRightParenChar(BYTE ch, LPCSTR text, int& pos);    // ) ）
int IsBarChar(BYTE ch, LPCSTR text, int& pos);           // | ｜
int IsSemicolonChar(BYTE ch, LPCSTR text, int& pos);     // ; ；
int IsCommaChar(BYTE ch, LPCSTR text, int& pos);         // , ，
int IsColonChar(BYTE ch, LPCSTR text, int& pos);         // : ：
int IsGreaterChar(BYTE ch, LPCSTR text, int& pos);       // > ＞ 》 〉
int IsLessChar(BYTE ch, LPCSTR text, int& pos);          // < ＜ 《 〈
int IsEqualChar(BYTE ch, LPCSTR text, int& pos);         // = ＝
int IsDotChar(BYTE ch, LPCSTR text, int& pos);           // . ． 。
int IsDollarChar(BYTE ch, LPCSTR text, int& pos);        // $ ＄
int IsHashChar(BYTE ch, LPCSTR text, int& pos);          // # ＃
int IsBlankChar(BYTE ch, LPCSTR text, int& pos);         // blank, full-width blank (pos kept)
int IsDoubleQuoteChar(BYTE ch, LPCSTR text, int& pos);   // " ＂ “ ”
int IsSingleQuoteChar(BYTE ch, LPCSTR text, int& pos);   // ' ＇ ‘ ’

// Character classes; none of them moves pos.
// 1 for '.', 0 for any other byte of 0x7F or below (ASCII digits are the
// caller's), 2 for a full-width digit or stop, else 0.
int IsNumberChar(BYTE ch, LPCSTR text, int pos);
// 0 for a byte of 0x7F or below and for full-width punctuation; 1 for any
// other double-byte character (Chinese characters belong to names).
int IsIdentDoubleByte(BYTE ch, LPCSTR text, int pos);
// For a pos on the second byte of a double-byte character: 0 for a byte of
// 0x7F or below; 2 when the character that ends at pos (starts at 0 when pos
// is 0) is full-width punctuation or the full-width blank, pos then moved
// back by one byte when bStepBack (never below 0); else 1.
int FullWidthCharClass(BYTE ch, LPCSTR text, int& pos, BOOL bStepBack);

// The logical operators at pos. True for two bars (each '|' or "｜") or for
// the word OR (any case, full-width too) or 或; true for "&&" (ASCII only) or
// the word AND or 并且. On success pos is left on the last byte of the
// operator, so that the caller's step of one passes it; otherwise pos is
// unchanged. A word is the longest run of ASCII letters and digits and of
// double-byte characters other than full-width punctuation and the
// full-width blank, starting with a letter or such a character: ORDER is
// not an or, and a trail byte never ends or starts a word.
bool IsOrOperatorAt(LPCSTR text, int& pos);
bool IsAndOperatorAt(LPCSTR text, int& pos);

// Whether the minus ('-' or "－") at pos is a sign: at the start of the text,
// or when the nearest character before it that is not an ASCII blank is one
// of ( , & | ! - = > < or a character of the operator-context table. The
// characters before it are found from the start of the text, so a
// double-byte character whose trail byte looks like '|' or '-' counts as
// what it is. pos is not moved; pnLength receives the minus's length (1, or
// 2 for the full-width form) when it is a sign.
bool IsUnaryMinusAt(LPCSTR text, int pos, int* pnLength = nullptr);

// The period names after '#' in a formula reference, any case: MIN1 MIN5
// MIN15 MIN30 MIN60 DAY WEEK MONTH.
bool IsPeriodName(LPCSTR text);
