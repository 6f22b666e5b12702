// The script view's window-free rules: the keyword lists, the colouring of
// a piece of script text (tokens, their colours, keywords respelled), the
// kind of each edit and the lines it re-colours, the number scanner and the
// words around a column or before the caret.
//
// Texts are code page 936 bytes as the rich edit control hands them out:
// lines end in a CR alone. Positions given back count characters, as the
// control's positions do: a double-byte character is one position.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/CString.h"
#include "framework/core/Types.h"

class CExprNameMap;
struct CFormulaTreeItem;
struct _TREEITEM;
typedef struct _TREEITEM* HTREEITEM;

// --- keyword lists --------------------------------------------------------------------------

// A list of names, each with a space on either side (" MA  EMA "), and its
// lower-cased copy for the searches.
class CScriptWordList {
public:
    void Append(LPCSTR lpszText);
    void Clear();
    bool IsEmpty() const noexcept { return m_text.IsEmpty(); }
    const CString& GetText() const noexcept { return m_text; }
    // " word " (lower-cased) in the lower-cased list: the position of its
    // leading space, else -1.
    int Find(LPCSTR lpszWord) const;
    int Find(const char* pWord, int nLength) const;
    // The list's own spelling of the nLength bytes after the space at nPos.
    CString SpellingAt(int nPos, int nLength) const;

private:
    CString m_text;
    CString m_lower;
};

// The names of the map's built-in functions whose category is not 0, each
// with a space on either side, in map order; empty without a map.
CString BuildScriptKeywords(const CExprNameMap* pFunctions);

// --- colouring ------------------------------------------------------------------------------

// Token classes, in the order of the colour table.
enum ScriptTokenClass : int {
    kScriptComment = 0,
    kScriptNumber,
    kScriptString,
    kScriptKeyword,
    kScriptConstant,
    kScriptOther,
    kScriptClassCount
};

// Colour (0x00BBGGRR) and weight of a class.
struct ScriptClassStyle {
    uint32_t colour;
    bool bold;
};
const ScriptClassStyle& ScriptStyleOf(int nClass) noexcept;

// The language settings of the formula view.
struct ScriptSyntax {
    char chCommentOpen = '{';
    char chCommentClose = '}';
    const char* pszLineComment = "//";
    const char* pszStringDelimiters = "\"";
    int nCaseSensitive = 0;  // 0: keywords found without regard to case
    int nReplaceCase = 1;    // 1: a keyword is rewritten as the list spells it
    const CScriptWordList* pKeywords = nullptr;
    const CScriptWordList* pConstants = nullptr;
};

// A coloured span, in characters from the start of the text.
struct ScriptSpan {
    long nStart;
    long nEnd;
    int nClass;
};

// A keyword to be rewritten in the list's spelling (same length).
struct ScriptRespelling {
    long nStart;  // characters from the start of the text
    CString text;
};

struct ScriptColouring {
    // A comment opens or closes in the text, which may change the colour of
    // everything after it: the caller colours the whole script instead
    // (never set in the whole-text pass).
    bool bWholeTextInstead = false;
    std::vector<ScriptSpan> spans;  // in text order, covering the text
    std::vector<ScriptRespelling> respellings;
};

// Colours nBytes of text. A brace comment runs to its closing brace, a
// "/*" comment to its "*/", a line comment to the CR, a string to its
// closing delimiter or the CR; both ends stop at the end of the text.
// Outside the whole-text pass a '{', '}', "/*" or "*/" outside comments and
// strings asks for the whole text instead.
ScriptColouring ColourScriptText(const char* pText, int nBytes, bool bWholePass, const ScriptSyntax& syntax);

// Whether text that starts a script ends inside a comment, so that text
// coloured after it alone would be coloured wrongly.
bool ScriptTextEndsInComment(const char* pText, int nBytes, const ScriptSyntax& syntax);

// Whether text an edit takes away holds a comment bracket ('{', '}', "/*"
// or "*/"): its removal may change the colour of everything after it.
bool ScriptTextHoldsCommentBracket(const char* pText, int nBytes, const ScriptSyntax& syntax);

// The bytes of the number that starts at p (a digit): digits, at most one
// '.' and more digits, then an exponent only when e or E, an optional sign
// and a digit follow. Never reads at or past end.
int ScanScriptNumber(const char* p, const char* end) noexcept;

// Character positions of a text: the number of characters in its first
// nBytes bytes.
long ScriptCharCount(const char* pText, int nBytes) noexcept;
// The byte offset of character nChar (clamped to the text).
int ScriptByteOffset(const char* pText, int nBytes, long nChar) noexcept;

// --- change tracking ------------------------------------------------------------------------

// What is about to change the text, as the view sees it before the control.
enum ScriptEditSource : int {
    kEditTyped,          // a character typed (WM_CHAR)
    kEditReplace,        // a replace-selection request
    kEditKeyDelete,      // the Delete key
    kEditKeyBackspace,   // Backspace
    kEditKeyOther,       // any other key
    kEditCut,            // WM_CUT
    kEditPaste,          // WM_PASTE
    kEditFormat,         // a character format change (the kind stays)
    kEditUndo,           // undo or redo: never respelled again
    kEditOther,          // anything else that may change the text
};

// Edit kinds.
enum : int {
    kChangeNone = 0,
    kChangeOther = 1,
    kChangeTyped = 2,
    kChangeDelete = 3,
    kChangeBackspace = 4,
    kChangeCut = 5,
    kChangePaste = 6,
    kChangePasteAfterCut = 7,
};

// What one change notice re-colours: the whole text, or the lines of one or
// two ranges (each from the line of its first position to the line of its
// last, in either order).
struct ScriptRecolourPlan {
    bool bWhole = false;
    int nRanges = 0;
    long nFrom[2] = {0, 0};
    long nTo[2] = {0, 0};
    bool bRespell = true;  // false after undo and redo
};

class CScriptChangeTracker {
public:
    // An edit of the character range [nStart, nEnd) is about to happen.
    void Record(ScriptEditSource source, long nStart, long nEnd) noexcept;
    // The control says the text changed; (nSelStart, nSelEnd) is the
    // selection after the change. The kind returns to none.
    ScriptRecolourPlan TakePlan(long nSelStart, long nSelEnd) noexcept;

    int GetKind() const noexcept { return m_nKind; }
    long GetStart() const noexcept { return m_nStart; }
    long GetEnd() const noexcept { return m_nEnd; }

private:
    int m_nKind = kChangeNone;
    int m_nLastKind = kChangeNone;  // survives the change notice: cut then paste
    long m_nStart = 0;
    long m_nEnd = 0;
    long m_nCutStart = 0;
    long m_nCutEnd = 0;
    bool m_bRespell = true;
};

// --- words ----------------------------------------------------------------------------------

// Word characters: ASCII letters and digits and double-byte characters
// other than the full-width operators and the full-width blank; a leading
// word also takes '.'.
// The trailing (bFromEnd) or leading word of a text.
CString ScriptWordPart(LPCSTR lpszText, bool bFromEnd);
// The word that contains column nColumn (characters) of a line: the
// trailing word of the line before the column, then the leading word from
// the column on.
CString ScriptWordAroundColumn(LPCSTR lpszLine, long nColumn);
// The word at the caret: the run of word characters, '_' and '.' that
// ends at the caret, and with bThrough also the word characters and '_'
// after it (the whole word the caret stands in). pText holds the script's
// characters from nTextStart on; rStart and rEnd receive the word's
// character range in the script. False (and an empty word) when the caret
// is outside the text or stands at no word.
bool ScriptWordAtCaret(const char* pText, int nBytes, long nTextStart, long nCaret, bool bThrough, long& rStart,
                       long& rEnd, CString& rWord);

// --- deleting formulas from the trees ---------------------------------------------------------

// lParam of WM_TREE_DELETE_QUERY: the node record and its item.
struct TreeDeleteQuery {
    CFormulaTreeItem* pNode;
    HTREEITEM hItem;
};

// The view's answer to WM_TREE_DELETE_QUERY (wParam 1 delete, 0 password
// only): a formula node's formula of that type and name in the shared
// expression map goes through the delete service with the page that holds
// the node. 0, or kDeleteRefused when the password was not given.
LRESULT AnswerTreeDeleteQuery(WPARAM wParam, const TreeDeleteQuery* pQuery);
