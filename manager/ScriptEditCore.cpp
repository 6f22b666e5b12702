/*
 * Turns script text into coloured spans and tracks which ranges an edit leaves to be coloured
 * again. CScriptScanner walks the text once, for colouring or just to learn whether it ends in a
 * comment, and looks words up in the CScriptWordList objects of the syntax settings. An edit goes
 * through Record before the text changes and TakePlan after it, since the plan combines the old
 * range with the new selection. The word functions and the tree delete query stand apart from that
 * path.
 */
#include "manager/ScriptEditCore.h"

#include <cstring>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/FormulaText.h"
#include "formula/FunExpresion.h"
#include "formula/Values.h"
#include "framework/core/Cp936.h"
#include "manager/FormulaManagerCore.h"
#include "manager/FormulaTreeCore.h"
#include "manager/FormulaTreeItem.h"
#include "shell/HostHandshake.h"

// ---- keyword lists -------------------------------------------------------------------------

void CScriptWordList::Append(LPCSTR lpszText)
{
    // The text is joined on as it is, so it must bring the space on either side of each name that
    // Find relies on.
    if (!lpszText || !*lpszText)
        return;
    m_text += lpszText;
    m_lower = m_text;
    m_lower.MakeLower();
}

void CScriptWordList::Clear()
{
    m_text.Empty();
    m_lower.Empty();
}

int CScriptWordList::Find(LPCSTR lpszWord) const
{
    return lpszWord ? Find(lpszWord, static_cast<int>(std::strlen(lpszWord))) : -1;
}

int CScriptWordList::Find(const char* pWord, int nLength) const
{
    if (!pWord || nLength <= 0 || m_lower.IsEmpty())
        return -1;
    // The spaces make this a whole-word search. In " MA  EMA " the word "ema" is found at 4, and
    // "ma" at 0 rather than inside EMA.
    CString key(" ");
    key += CString(pWord, nLength);
    key += " ";
    key.MakeLower();
    return m_lower.Find(key);
}

// Takes a position from Find, which holds for m_text too because the lower-cased copy has the same
// byte offsets. In " MA  EMA " position 4 and length 3 give "EMA". A range that does not fit gives
// an empty string.
CString CScriptWordList::SpellingAt(int nPos, int nLength) const
{
    if (nPos < 0 || nLength <= 0 || nPos + 1 + nLength > m_text.GetLength())
        return CString();
    return m_text.Mid(nPos + 1, nLength);
}

CString BuildScriptKeywords(const CExprNameMap* pFunctions)
{
    CString words;
    if (!pFunctions)
        return words;
    for (INT_PTR i = 0; i < pFunctions->GetOrderCount(); ++i) {
        auto* pValue = static_cast<CValue*>(pFunctions->GetOrderAt(i));
        // The flag is tested first because the cast below is valid just for function values.
        if (!pValue || !(pValue->GetFlags() & kValueFunction))
            continue;
        const auto* pFunc = static_cast<const CFunExpresion*>(pValue);
        if (pFunc->GetCategory() == 0 || !*pFunc->GetName())
            continue;
        words += ' ';
        words += pFunc->GetName();
        words += ' ';
    }
    return words;
}

// ---- colouring -----------------------------------------------------------------------------

const ScriptClassStyle& ScriptStyleOf(int nClass) noexcept
{
    // Indexed by ScriptTokenClass, so the rows must stay in the order of that enum.
    static const ScriptClassStyle kStyles[kScriptClassCount] = {
        {0x008000, false},  // comment: green
        {0xFF00FF, false},  // number: magenta
        {0xFF00FF, false},  // string: magenta
        {0xFF0000, false},  // keyword: blue
        {0x000000, true},   // constant
        {0x000000, false},  // other text
    };
    return kStyles[(nClass >= 0 && nClass < kScriptClassCount) ? nClass : kScriptOther];
}

namespace {

bool IsAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsWordTail(char c) noexcept { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'; }

// One scan of a text: the tokens in order, each coloured with the plain run
// before it. Colouring and the question "does it end in a comment" share it.
class CScriptScanner {
public:
    // Keeps the pointers and a reference to the syntax, so text and settings must outlive the
    // scanner. A null pOut scans for the comment state alone.
    CScriptScanner(const char* pText, int nBytes, bool bWholePass, const ScriptSyntax& syntax, ScriptColouring* pOut)
        : m_p(pText), m_end(pText + nBytes), m_bWhole(bWholePass), m_syntax(syntax), m_pOut(pOut)
    {
    }

    void Run()
    {
        const size_t nLineComment = m_syntax.pszLineComment ? std::strlen(m_syntax.pszLineComment) : 0;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == m_syntax.chCommentOpen) {
                // A piece of text cannot show how far a comment reaches, so a partial pass gives
                // up here. Returning also skips the closing Span call, which would put a span back
                // into the emptied list.
                if (!m_bWhole)
                    return Restart();
                const long nStart = m_nChars;
                Step();
                bool bClosed = false;
                while (m_p < m_end && !bClosed) {
                    bClosed = *m_p == m_syntax.chCommentClose;
                    Step();
                }
                m_bOpenComment = !bClosed;
                Token(nStart, kScriptComment);
            } else if (!m_bWhole && (c == m_syntax.chCommentClose || At("*/"))) {
                return Restart();
            } else if (At("/*")) {
                if (!m_bWhole)
                    return Restart();
                const long nStart = m_nChars;
                Step();
                Step();
                bool bClosed = false;
                while (m_p < m_end && !bClosed) {
                    if (At("*/")) {
                        Step();
                        bClosed = true;
                    }
                    Step();
                }
                m_bOpenComment = !bClosed;
                Token(nStart, kScriptComment);
            } else if (nLineComment && static_cast<size_t>(m_end - m_p) >= nLineComment &&
                       std::memcmp(m_p, m_syntax.pszLineComment, nLineComment) == 0) {
                const long nStart = m_nChars;
                // The CR stays outside the comment and falls into the next plain run.
                while (m_p < m_end && *m_p != '\r')
                    Step();
                // The tests for c come in a fixed order, comments before strings, and c must be
                // non-zero because strchr would find the terminator of the delimiter list for a
                // zero byte.
                Token(nStart, kScriptComment);
            } else if (c && m_syntax.pszStringDelimiters && std::strchr(m_syntax.pszStringDelimiters, c)) {
                const long nStart = m_nChars;
                Step();
                while (m_p < m_end && *m_p != '\r') {
                    // The delimiter that opened the string has to close it; another one from the
                    // list is plain content.
                    const bool bClosed = *m_p == c;
                    Step();
                    if (bClosed)
                        break;
                }
                Token(nStart, kScriptString);
            } else if (IsAsciiDigit(c)) {
                const long nStart = m_nChars;
                // ASCII only: its characters are its bytes.
                const int nLength = ScanScriptNumber(m_p, m_end);
                m_p += nLength;
                m_nChars += nLength;
                Token(nStart, kScriptNumber);
            } else if (IsAsciiLetter(c) || c == '_') {
                Word();
            } else {
                // Whole characters are stepped over, since the second byte of a double-byte
                // character can equal an ASCII letter or brace.
                Step();
            }
        }
        // Closes the plain run behind the last token, so the spans cover the text to its end.
        if (m_pOut)
            Span(m_nPlainStart, m_nChars, kScriptOther);
    }

    bool EndsInComment() const noexcept { return m_bOpenComment; }

private:
    bool At(const char* pszMark) const noexcept
    {
        const size_t n = std::strlen(pszMark);
        return static_cast<size_t>(m_end - m_p) >= n && std::memcmp(m_p, pszMark, n) == 0;
    }
    // One character on: a byte above 0x7F takes the byte after it along.
    void Step() noexcept
    {
        m_p = NextChar936(m_p, m_end);
        ++m_nChars;
    }
    void Restart()
    {
        if (m_pOut) {
            m_pOut->bWholeTextInstead = true;
            m_pOut->spans.clear();
            m_pOut->respellings.clear();
        }
        m_p = m_end;
    }
    void Span(long nStart, long nEnd, int nClass)
    {
        if (m_pOut && nEnd > nStart)
            m_pOut->spans.push_back({nStart, nEnd, nClass});
    }
    // Emits the plain run since the last token, then the token from nStart to the current
    // position. With MA a keyword, "x:=MA(5)" gives other 0-3, keyword 3-5, other 5-6, number 6-7
    // and, at the end of Run, other 7-8.
    void Token(long nStart, int nClass)
    {
        if (nClass != kScriptComment)
            m_bOpenComment = false;
        Span(m_nPlainStart, nStart, kScriptOther);
        Span(nStart, m_nChars, nClass);
        m_nPlainStart = m_nChars;
    }
    // Takes digits along with the letters, so the 5 of "MA5" never becomes a number token. A word
    // in neither list emits nothing and stays part of the plain run, because m_nPlainStart does
    // not move.
    void Word()
    {
        const char* pWord = m_p;
        const long nStart = m_nChars;
        while (m_p < m_end && IsWordTail(*m_p)) {
            ++m_p;
            ++m_nChars;
        }
        const int nLength = static_cast<int>(m_p - pWord);
        if (!m_pOut)
            return;
        const struct {
            const CScriptWordList* pList;
            int nClass;
        } lists[] = {{m_syntax.pKeywords, kScriptKeyword}, {m_syntax.pConstants, kScriptConstant}};
        // Keywords are tried first, so a name in both lists is coloured as a keyword.
        for (const auto& list : lists) {
            const int nPos = list.pList ? list.pList->Find(pWord, nLength) : -1;
            if (nPos < 0)
                continue;
            if (m_syntax.nReplaceCase == 1 && m_syntax.nCaseSensitive == 0) {
                const CString spelling = list.pList->SpellingAt(nPos, nLength);
                // The length must be equal, or the character positions of all later spans would
                // shift when the word is rewritten.
                if (spelling.GetLength() == nLength && std::memcmp(spelling.GetString(), pWord, nLength) != 0)
                    m_pOut->respellings.push_back({nStart, spelling});
            }
            Token(nStart, list.nClass);
            return;
        }
    }

    const char* m_p;
    const char* m_end;
    bool m_bWhole;
    const ScriptSyntax& m_syntax;
    ScriptColouring* m_pOut;
    // Position of m_p in characters, advanced in step with it; the spans are built from this, not
    // from byte offsets.
    long m_nChars = 0;
    long m_nPlainStart = 0;
    // Set when a bracketed comment runs into the end of the text. A line comment does not set it.
    bool m_bOpenComment = false;
};

}  // namespace

ScriptColouring ColourScriptText(const char* pText, int nBytes, bool bWholePass, const ScriptSyntax& syntax)
{
    ScriptColouring out;
    if (!pText || nBytes <= 0)
        return out;
    CScriptScanner scanner(pText, nBytes, bWholePass, syntax, &out);
    scanner.Run();
    return out;
}

bool ScriptTextEndsInComment(const char* pText, int nBytes, const ScriptSyntax& syntax)
{
    if (!pText || nBytes <= 0)
        return false;
    // Scans as a whole pass, since a partial pass would stop at the first bracket without finding
    // out whether the comment closes.
    CScriptScanner scanner(pText, nBytes, true, syntax, nullptr);
    scanner.Run();
    return scanner.EndsInComment();
}

bool ScriptTextHoldsCommentBracket(const char* pText, int nBytes, const ScriptSyntax& syntax)
{
    if (!pText || nBytes <= 0)
        return false;
    const char* end = pText + nBytes;
    // Moves by characters so that a second byte equal to a brace is not counted. Brackets inside
    // strings or line comments do count, as no tokens are told apart here.
    for (const char* p = pText; p < end; p = NextChar936(p, end)) {
        if (*p == syntax.chCommentOpen || *p == syntax.chCommentClose)
            return true;
        if (end - p >= 2 && ((p[0] == '/' && p[1] == '*') || (p[0] == '*' && p[1] == '/')))
            return true;
    }
    return false;
}

int ScanScriptNumber(const char* p, const char* end) noexcept
{
    if (!p || p >= end)
        return 0;
    const char* s = p;
    while (s < end && IsAsciiDigit(*s))
        ++s;
    if (s < end && *s == '.') {
        ++s;
        while (s < end && IsAsciiDigit(*s))
            ++s;
    }
    if (s < end && (*s == 'e' || *s == 'E')) {
        // Looks ahead with t and moves s only once a digit is found: "1.5e+3" gives 6 bytes, but
        // "1e+" gives 1 and leaves the "e+" to the scan that follows.
        const char* t = s + 1;
        if (t < end && (*t == '+' || *t == '-'))
            ++t;
        if (t < end && IsAsciiDigit(*t)) {
            s = t;
            while (s < end && IsAsciiDigit(*s))
                ++s;
        }
    }
    return static_cast<int>(s - p);
}

long ScriptCharCount(const char* pText, int nBytes) noexcept
{
    if (!pText || nBytes <= 0)
        return 0;
    long n = 0;
    const char* end = pText + nBytes;
    for (const char* p = pText; p < end; p = NextChar936(p, end))
        ++n;
    return n;
}

// Inverse of ScriptCharCount: for a double-byte character followed by "A", character 1 starts at
// byte 2. A position past the end gives nBytes.
int ScriptByteOffset(const char* pText, int nBytes, long nChar) noexcept
{
    if (!pText || nBytes <= 0 || nChar <= 0)
        return 0;
    const char* end = pText + nBytes;
    const char* p = pText;
    for (long n = 0; p < end && n < nChar; ++n)
        p = NextChar936(p, end);
    return static_cast<int>(p - pText);
}

// ---- change tracking -----------------------------------------------------------------------

void CScriptChangeTracker::Record(ScriptEditSource source, long nStart, long nEnd) noexcept
{
    int nKind = kChangeOther;
    switch (source) {
    case kEditTyped:
    case kEditReplace:
        nKind = kChangeTyped;
        break;
    case kEditKeyDelete:
        nKind = kChangeDelete;
        break;
    case kEditKeyBackspace:
        nKind = kChangeBackspace;
        break;
    case kEditCut:
        nKind = kChangeCut;
        break;
    case kEditPaste:
        // Reads the kind of the previous edit, which TakePlan leaves in place. Any edit recorded
        // between the two makes this an ordinary paste, except a format change, and so does a
        // second paste.
        nKind = m_nLastKind == kChangeCut ? kChangePasteAfterCut : kChangePaste;
        break;
    case kEditFormat:
        // Leaves before anything is stored, so the edit recorded earlier still decides the plan.
        return;
    case kEditUndo:
        // The kind stays kChangeOther, which makes TakePlan ask for the whole text. The flag holds
        // until TakePlan resets it.
        m_bRespell = false;
        break;
    case kEditKeyOther:
    case kEditOther:
    default:
        break;
    }
    if (nKind == kChangeCut) {
        m_nCutStart = nStart;
        m_nCutEnd = nEnd;
    }
    // A paste after a cut keeps the cut's range beside its own.
    m_nStart = nStart;
    m_nEnd = nEnd;
    m_nKind = nKind;
    m_nLastKind = nKind;
}

// Uses up the recorded kind, so a second call without a new Record falls under kChangeNone and
// covers just the selection.
ScriptRecolourPlan CScriptChangeTracker::TakePlan(long nSelStart, long nSelEnd) noexcept
{
    ScriptRecolourPlan plan;
    plan.bRespell = m_bRespell;
    const int nKind = m_nKind;
    m_nKind = kChangeNone;
    m_bRespell = true;
    switch (nKind) {
    case kChangeNone:
    case kChangeDelete:
    case kChangeBackspace:
    case kChangeCut:
        // Removed text leaves no range of its own; what remains to colour is where the selection
        // now stands.
        plan.nRanges = 1;
        plan.nFrom[0] = nSelStart;
        plan.nTo[0] = nSelEnd;
        break;
    case kChangeTyped:
    case kChangePaste:
        plan.nRanges = 1;
        // From the old start to the new selection end, which takes in all the inserted text even
        // when it spans several lines.
        plan.nFrom[0] = m_nStart;
        plan.nTo[0] = nSelEnd;
        break;
    case kChangePasteAfterCut: {
        // The pasted text, then the place of the cut: behind the paste it
        // moved by what the paste added.
        plan.nRanges = 2;
        plan.nFrom[0] = m_nStart;
        plan.nTo[0] = nSelEnd;
        long nCut = m_nCutStart;
        // A cut at 20 and a paste over 5-8 that leaves the selection end at 12 put the place of
        // the cut at 20 + 12 - 8 = 24. A place inside the replaced range no longer exists and
        // falls back to its start.
        if (nCut >= m_nEnd)
            nCut += nSelEnd - m_nEnd;
        else if (nCut > m_nStart)
            nCut = m_nStart;
        plan.nFrom[1] = nCut;
        plan.nTo[1] = nCut;
        break;
    }
    default:
        plan.bWhole = true;
        break;
    }
    return plan;
}

// ---- words ---------------------------------------------------------------------------------

namespace {

// The length of the character at p when it belongs to words, else 0.
int WordCharLength(const char* pText, const char* p, const char* end)
{
    if (!IsLeadByte936(static_cast<unsigned char>(*p)))
        return (IsAsciiLetter(*p) || IsAsciiDigit(*p)) ? 1 : 0;
    if (end - p < 2)
        return 0;
    // The class of the character whose second byte is at p + 1.
    int nTrail = static_cast<int>(p + 1 - pText);
    return FullWidthCharClass(static_cast<BYTE>(*p), pText, nTrail, FALSE) == 1 ? 2 : 0;
}

// The byte range of the run of word characters (and '_' / '.' as asked)
// that ends at byte nUntil: its first byte.
int RunEndingAt(const char* pText, int nUntil, bool bUnderscore, bool bDot)
{
    const char* end = pText + nUntil;
    int nRun = 0;
    // Scans forward from the start, because a byte met going backwards could be either half of a
    // double-byte character. nRun moves behind each character that breaks a run: "a+bc" up to byte
    // 4 gives 2. pText must therefore start on a character boundary.
    for (const char* p = pText; p < end;) {
        int n = WordCharLength(pText, p, end);
        if (!n && ((bUnderscore && *p == '_') || (bDot && *p == '.')))
            n = 1;
        if (!n) {
            p = NextChar936(p, end);
            nRun = static_cast<int>(p - pText);
        } else {
            p += n;
        }
    }
    return nRun;
}

// The byte after the run of word characters (and '_' / '.' as asked) that
// starts at byte nFrom.
int RunStartingAt(const char* pText, int nBytes, int nFrom, bool bUnderscore, bool bDot)
{
    const char* end = pText + nBytes;
    const char* p = pText + nFrom;
    while (p < end) {
        int n = WordCharLength(pText, p, end);
        if (!n && ((bUnderscore && *p == '_') || (bDot && *p == '.')))
            n = 1;
        if (!n)
            break;
        p += n;
    }
    return static_cast<int>(p - pText);
}

}  // namespace

CString ScriptWordPart(LPCSTR lpszText, bool bFromEnd)
{
    if (!lpszText)
        return CString();
    const int nBytes = static_cast<int>(std::strlen(lpszText));
    if (bFromEnd) {
        const int nStart = RunEndingAt(lpszText, nBytes, false, false);
        return CString(lpszText + nStart, nBytes - nStart);
    }
    return CString(lpszText, RunStartingAt(lpszText, nBytes, 0, false, true));
}

CString ScriptWordAroundColumn(LPCSTR lpszLine, long nColumn)
{
    if (!lpszLine)
        return CString();
    const int nBytes = static_cast<int>(std::strlen(lpszLine));
    // For "A+MA5.X" and column 3 the part before the split gives "M" and the part after it "A5.X",
    // joined to "MA5.X".
    const int nSplit = ScriptByteOffset(lpszLine, nBytes, nColumn);
    CString word = ScriptWordPart(CString(lpszLine, nSplit), true);
    word += ScriptWordPart(lpszLine + nSplit, false);
    return word;
}

bool ScriptWordAtCaret(const char* pText, int nBytes, long nTextStart, long nCaret, bool bThrough, long& rStart,
                       long& rEnd, CString& rWord)
{
    rWord.Empty();
    // Set before the checks, so a caller that gets false still has an empty range at the caret.
    rStart = rEnd = nCaret;
    if (!pText || nBytes < 0 || nCaret < nTextStart || nCaret > nTextStart + ScriptCharCount(pText, nBytes))
        return false;
    const int nCaretByte = ScriptByteOffset(pText, nBytes, nCaret - nTextStart);
    // With "MA+EMA" starting at 100 and the caret at 105, nFirst is 3 and the word is "EM", 103 to
    // 105. With bThrough it is "EMA", ending at 106.
    const int nFirst = RunEndingAt(pText, nCaretByte, true, true);
    const int nLast = bThrough ? RunStartingAt(pText, nBytes, nCaretByte, true, false) : nCaretByte;
    if (nLast <= nFirst)
        return false;
    rWord = CString(pText + nFirst, nLast - nFirst);
    rStart = nTextStart + ScriptCharCount(pText, nFirst);
    rEnd = rStart + ScriptCharCount(pText + nFirst, nLast - nFirst);
    return true;
}

// ---- deleting formulas from the trees -------------------------------------------------------

LRESULT AnswerTreeDeleteQuery(WPARAM wParam, const TreeDeleteQuery* pQuery)
{
    if (!pQuery || !pQuery->pNode || pQuery->pNode->m_kind != kNodeFormula)
        return 0;
    CExpression* pFormula = pQuery->pNode->GetExpression();
    CExprNameMap* pMap = GetHostExprMap();
    CObject* pObject = nullptr;
    // The object handed on is the one the map holds under this name and type, not the node's own
    // expression; without such an entry the answer is 0.
    if (!pFormula || !pMap || !pMap->LookupFormula(pFormula->GetName(), pFormula->GetType(), pObject) || !pObject)
        return 0;
    // The page that sent it, found by its node records (an item handle of
    // another tree view must never reach a tree view).
    const CFormulaTreeCore* pTree = nullptr;
    if (const CFormulaManagerBase* pManager = GetFormulaManager()) {
        for (int i = 0; i < pManager->GetPageCount() && !pTree; ++i) {
            const CFormulaTreeCore* pPage = pManager->GetPageAt(i);
            if (!pPage)
                continue;
            for (const CFormulaTreeItem* p : pPage->GetNodes()) {
                // Compares addresses only. The first page that holds the record ends both loops,
                // the outer one through its !pTree condition.
                if (p == pQuery->pNode) {
                    pTree = pPage;
                    break;
                }
            }
        }
    }
    return QueryFormulaDelete(static_cast<CValue*>(pObject), wParam == 1 ? kDeleteForGood : kDeleteIntoBin, pTree,
                              pTree ? pQuery->hItem : nullptr);
}
