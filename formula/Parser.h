// The formula compiler: a scannerless recursive-descent parser that reads the
// source text of a CExpression at its parse position and builds the
// expression tree, defining variables and output lines as their statements
// are read and trial-evaluating every statement that a ";" closes.
//
// Grammar, loosest binding first (each level also accepts the full-width
// forms of its operators):
//   statements  list { ";" list }            166, left-nested
//   list        assignment { "," assignment } 167
//   assignment  target or  [ or ]            168 ":=", 169 ":"
//   or          and { "||" | OR | 或 and }    164
//   and         comparison { "&&" | AND | 并且 comparison }  165
//   comparison  sum { op sum }               60 61 62 161 162 163 255
//   sum         product { "+" | "-" product } 43 45
//   product     power { "*" | "/" power }    42 47
//   power       not { "^" not }              94
//   not         "!" not | primary            33
//   primary     "-" product | "(" list ")" | "|" list "|" | operand
// A leading minus negates the product-level term after it (-1+2 is 1,
// -2^2 is -4); a minus that starts the right side of a definition is a sign.
//
// Nesting is bounded: a tree higher than kMaxNestingDepth, or a text nested
// deeper than that through brackets, bars, signs, "!" and arguments, is an
// ordinary compile error (-1011, token: the operator where the limit is
// reached, as it was written). So neither the parser nor the evaluator
// recurses without bound, whatever the text. A formula compiled on demand
// during a parse (a shared formula met by a trial evaluation) is parsed
// inside it; such parses nest at most 16 deep, and never for a formula that
// is being parsed already.
//
// Errors go to the module-wide compile-error list (CompileError.h); the first
// one stops the parse, and every level that then misses an operand reports
// its own error on the way out.
#pragma once

#include <vector>

#include "formula/CompileError.h"
#include "formula/ExprNode.h"
#include "framework/core/CString.h"
#include "framework/core/Types.h"

class CExpression;
class CFunExpresion;

// Deeper nesting is reported as kErrNesting where the limit is passed.
constexpr int kMaxNestingDepth = 200;

class CFormulaParser {
public:
    // A subtree and its height (a leaf is 1).
    struct Sub {
        CExprNode* node = nullptr;
        int height = 0;
        explicit operator bool() const noexcept { return node != nullptr; }
    };

    explicit CFormulaParser(CExpression& formula);
    // Frees whatever the parse discarded.
    ~CFormulaParser();
    CFormulaParser(const CFormulaParser&) = delete;
    CFormulaParser& operator=(const CFormulaParser&) = delete;

    // The whole parse (CExpression::Parse): -1 after reaching the end of the
    // text, 0 for an empty source, otherwise the position where it stopped.
    int Run();

    // --- levels ---
    Sub ParseStatements();
    Sub ParseList();
    Sub ParseAssignment();
    Sub ParseOr();
    Sub ParseAnd();
    Sub ParseComparison();
    Sub ParseSum();
    Sub ParseProduct();
    Sub ParsePower();
    Sub ParseNot();
    Sub ParsePrimary();
    // Operand.cpp: numbers, strings, names, targets, calls.
    Sub ParseOperand();
    // The node of a mathematical name (code from MathFunctionCode), with
    // the primary after it as its operand (none when no primary follows).
    Sub ParseMathFunction(BYTE code, const CString& name, int nNameStart);
    // The call of a built-in whose name started at nNameStart and ended at
    // nNameEnd; its arguments are the primary that follows.
    Sub ParseCall(CFunExpresion* pFunction, const CString& name, int nNameStart, int nNameEnd);

    // --- text ---
    void SkipBlanks();
    void SkipComments();
    int Pos() const noexcept;
    void SetPos(int pos) noexcept;
    BYTE At(int pos) const noexcept;
    LPCSTR Text() const noexcept { return m_pText; }
    int Length() const noexcept { return m_nLength; }  // the text as typed
    bool AtEnd() const noexcept { return Pos() >= m_nLength; }

    // --- state ---
    // Whether this parse has reported an error (it then reads nothing more).
    bool HasError() noexcept;
    // Adds a compile error; start and end are byte positions of the text.
    void Report(int nCode, int nStart, int nEnd, LPCSTR pszToken, LPCSTR pszContext = nullptr);
    // The usual report of a level: start here, end at the end of the text.
    void ReportHere(int nCode, LPCSTR pszToken);
    // Hands a subtree that an error cut off to the parser, which frees it at
    // the end of the parse (after dropping the variables that may share its
    // payloads).
    void Discard(Sub sub) noexcept;
    void Discard(CExprNode* pNode) noexcept;
    // A new node of that code; on the height limit the children are
    // discarded, -1011 is reported at nOperatorPos and the Sub is empty.
    Sub MakeNode(BYTE code, Sub left, Sub right, int nOperatorPos, LPCSTR pszOperator);
    // Enters a nested construct that starts at nPos (-1: here); false (with
    // the report) when that goes deeper than the limit. Every successful
    // Enter is paired with Leave.
    bool Enter(LPCSTR pszOperator, int nPos = -1);
    void Leave() noexcept { --m_nDepth; }

    CExpression& Formula() noexcept { return m_formula; }

private:
    Sub ParseBinaryLevel(int level);
    bool IsSignHere();
    void StoreUnnamedStatement(CExprNode* pStatement);
    void TrialEvaluate(CExprNode* pStatement);
    void Finish() noexcept;
    // Deletes the variables whose formulas share a payload with the trees.
    void DropVariablesSharing(const std::vector<CExprNode*>& trees);

    CExpression& m_formula;
    LPCSTR m_pText = "";
    int m_nLength = 0;   // the text up to its first NUL: the end marks are never read
    int m_nDepth = 0;
    int m_nSignPos = -1;  // a minus here is a sign (the start of a definition's right side)
    int m_nErrorBase = 0;
    bool m_bReported = false;
    std::vector<CExprNode*> m_discarded;
};

// The node code of the eleven mathematical names (upper case: SIN COS EXP
// SQRT LOGX TG CTG ASIN ACOS ATG ATAN), 0 for any other name.
BYTE MathFunctionCode(LPCSTR upperName) noexcept;

inline bool IsTargetLeaf(const CExprNode* p) noexcept
{
    return p && (p->m_nCode == kNodeAssign || p->m_nCode == kNodeOutput) && !p->m_pLeft && !p->m_pRight &&
           (p->m_nFlags & kNodeOwnsText);
}

// Reading a double-quoted reference to another formula or stock is the
// business of the reference layer, which installs its reader here. It is
// called with the parse position on the opening quote and returns the
// reference's node or an empty Sub (reporting its own errors). Without a
// reader, a quote starts no operand.
typedef CFormulaParser::Sub (*PFN_PARSE_REFERENCE)(CFormulaParser& parser);
void SetReferenceParser(PFN_PARSE_REFERENCE pfn) noexcept;
PFN_PARSE_REFERENCE GetReferenceParser() noexcept;
