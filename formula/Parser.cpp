/*
 * Compiles the source text of a formula into its expression tree in a single forward pass, through
 * mutually recursive methods that go from statement lists down to operands. Run is the entry: it
 * registers the formula as being parsed on this thread, clears the old tree, parses, and stores
 * the new root. A level that fails returns an empty Sub, and its callers hand the subtrees they
 * hold to Discard; Finish frees these once the variables sharing their payloads are gone. The
 * parse also has side effects: definitions are evaluated as they are read, and unnamed statements
 * are copied into the variables of the formula.
 */
#include "formula/Parser.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "formula/CalcContext.h"
#include "formula/CompileError.h"
#include "formula/Evaluator.h"
#include "formula/Expression.h"
#include "formula/FormulaText.h"
#include "formula/TextUtil.h"
#include "formula/Values.h"
#include "framework/core/Cp936.h"
#include "framework/core/Exceptions.h"

namespace {

// One reader serves all threads, unlike the parse stack below, and it stays null until
// SetReferenceParser is called.
PFN_PARSE_REFERENCE g_pfnParseReference = nullptr;

// Parses run inside parses: a trial evaluation may compile a shared formula
// on demand, which may do the same. The formulas being parsed on this thread,
// innermost last; a formula is never parsed inside its own parse, and the
// chain has a length limit, so that compiling on demand cannot recurse
// without end.
constexpr int kMaxNestedParses = 16;
// Only the first t_nActiveParses slots count. Slots above that may still hold pointers of finished
// parses and are not compared.
thread_local CExpression* t_activeParses[kMaxNestedParses];
thread_local int t_nActiveParses = 0;

// Scope guard for one entry of the parse stack. It pops by lowering the count, so guards must end
// in reverse order of creation, as a local in Run does. The constructor does not fail loudly: the
// caller has to look at GetResult before it parses.
class ActiveParse {
public:
    explicit ActiveParse(CExpression* pFormula) noexcept
    {
        // Tested before the depth limit, so re-entering a formula that is already on a full stack
        // gives kAlreadyActive, which Run passes over without an error, and not kTooDeep.
        for (int i = 0; i < t_nActiveParses; ++i)
            if (t_activeParses[i] == pFormula)
                m_result = kAlreadyActive;
        // With 16 entries the next index would be 16, one past the array, so the push must be
        // refused here.
        if (m_result == kEntered && t_nActiveParses >= kMaxNestedParses)
            m_result = kTooDeep;
        if (m_result == kEntered)
            t_activeParses[t_nActiveParses++] = pFormula;
    }
    ~ActiveParse()
    {
        // A refused guard pushed nothing; lowering the count for it would drop the entry of an
        // outer parse that is still running.
        if (m_result == kEntered)
            --t_nActiveParses;
    }
    ActiveParse(const ActiveParse&) = delete;
    ActiveParse& operator=(const ActiveParse&) = delete;

    enum Result { kEntered, kAlreadyActive, kTooDeep };
    Result GetResult() const noexcept { return m_result; }

private:
    Result m_result = kEntered;
};

// Covers the single-byte blanks only; SkipBlanks adds the double-byte ones through IsBlankChar.
bool IsAsciiBlank(BYTE c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The binary levels, tightest last; each parses its operands with the next.
enum Level { kLevelOr, kLevelAnd, kLevelComparison, kLevelSum, kLevelProduct, kLevelPower };

struct OperatorMatch {
    BYTE code;
    int length;      // bytes of the operator as written
    LPCSTR token;    // the operator in reports
    // Reported when no operand follows the operator.
    int nMissingError;
};

// The comparison written with first character c1 ('<', '>', '=', '!') and
// second character c2 ('=', '>' or 0 when neither follows).
BYTE ComparisonCode(char c1, char c2) noexcept
{
    switch (c1) {
    case '<': return c2 == '=' ? kNodeLessEqual : c2 == '>' ? kNodeNotEqual : kNodeLess;
    case '>': return c2 == '=' ? kNodeGreaterEqual : kNodeGreater;
    // The second character does not matter here, so "==" gives the same code as "=", while the
    // caller still consumes both characters.
    case '=': return kNodeEqual;
    default: return c2 == '=' ? kNodeNotEqual : kNodeNoOperator;
    }
}

// How a comparison appears in a report. The node code is no character for
// the two-character operators, so the ASCII spelling is used throughout.
LPCSTR ComparisonToken(BYTE code) noexcept
{
    switch (code) {
    case kNodeLess: return "<";
    case kNodeEqual: return "=";
    case kNodeGreater: return ">";
    case kNodeGreaterEqual: return ">=";
    case kNodeLessEqual: return "<=";
    case kNodeNotEqual: return "<>";
    default: return "!";
    }
}

}  // namespace

void SetReferenceParser(PFN_PARSE_REFERENCE pfn) noexcept
{
    g_pfnParseReference = pfn;
}

PFN_PARSE_REFERENCE GetReferenceParser() noexcept
{
    return g_pfnParseReference;
}

// --- state ------------------------------------------------------------------------------------

CFormulaParser::CFormulaParser(CExpression& formula) : m_formula(formula)
{
    // The text is borrowed from the buffer of the formula's source string, not copied: that string
    // must not change while the parser exists.
    m_pText = formula.m_strSource.GetString();
    m_nLength = static_cast<int>(std::strlen(m_pText));
}

CFormulaParser::~CFormulaParser()
{
    // Covers subtrees discarded outside Run. After Run there is nothing left to do, because Finish
    // empties its list.
    Finish();
}

int CFormulaParser::Pos() const noexcept
{
    // The position is kept in the formula and not in the parser, so a second parser on the same
    // formula would read and move the same position.
    return m_formula.m_nParsePos;
}

void CFormulaParser::SetPos(int pos) noexcept
{
    m_formula.m_nParsePos = std::clamp(pos, 0, m_nLength);
}

BYTE CFormulaParser::At(int pos) const noexcept
{
    // Positions outside the text read as 0, so look-ahead such as At(p + 1) needs no bounds check
    // of its own.
    return (pos >= 0 && pos < m_nLength) ? static_cast<BYTE>(m_pText[pos]) : 0;
}

bool CFormulaParser::HasError() noexcept
{
    // A nested compile (of a referenced formula) may have cleared the list.
    const int n = GetCompileErrorCount();
    // Example: the base is 3 and a nested compile empties the list. The base drops to 0, so one
    // new error (1 > 0) is noticed; against the old base it would be hidden. m_bReported covers
    // the errors this parser reported itself, even if they were cleared from the list later.
    if (n < m_nErrorBase)
        m_nErrorBase = n;
    return m_bReported || n > m_nErrorBase;
}

void CFormulaParser::Report(int nCode, int nStart, int nEnd, LPCSTR pszToken, LPCSTR pszContext)
{
    // Set before the allocation below, so the parse counts as failed even if the error object
    // cannot be created.
    m_bReported = true;
    std::unique_ptr<CExprError> pError(new CExprError);
    // The unique_ptr frees the object if Set throws; after release it belongs to the error list.
    pError->Set(nCode, nStart, nEnd, pszToken, pszContext);
    AddCompileError(pError.release());
}

void CFormulaParser::ReportHere(int nCode, LPCSTR pszToken)
{
    Report(nCode, Pos(), m_nLength, pszToken);
}

void CFormulaParser::Discard(Sub sub) noexcept
{
    Discard(sub.node);
}

void CFormulaParser::Discard(CExprNode* pNode) noexcept
{
    // Null is accepted, so callers can pass an empty Sub without a check.
    if (!pNode)
        return;
    // The method is noexcept, so a failed push_back has to be dealt with here; letting it out
    // would end the program.
    try {
        m_discarded.push_back(pNode);
    } catch (...) {
        // No room to defer it: the variables that may share its payloads go
        // first, then the subtree.
        m_formula.m_pVariables = CExprNameMap::RemoveAll(m_formula.m_pVariables, TRUE);
        FreeTree(pNode);
    }
}

void CFormulaParser::Finish() noexcept
{
    if (m_discarded.empty())
        return;
    // Variables and unnamed lines hold copies that share the payloads of the
    // subtrees an error cut off: they go before the subtrees are freed. When
    // the parse kept its tree, only those go; when the whole tree went, all
    // of them do.
    try {
        // A root can survive an error. In "1;2+" the second statement fails at the end of the
        // text, yet the sequence holding the first is kept, and so are the variables that do not
        // touch the discarded subtrees.
        if (m_formula.m_pRoot)
            DropVariablesSharing(m_discarded);
        else
            m_formula.m_pVariables = CExprNameMap::RemoveAll(m_formula.m_pVariables, TRUE);
    } catch (...) {
        // Finding the sharing variables allocates memory. If that fails, all variables are
        // dropped, which costs more than needed but leaves none pointing into freed payloads.
        m_formula.m_pVariables = CExprNameMap::RemoveAll(m_formula.m_pVariables, TRUE);
    }
    for (CExprNode* p : m_discarded)
        FreeTree(p);
    m_discarded.clear();
}

namespace {

// The payloads (calls, references) owned by the nodes of the trees.
void CollectOwnedPayloads(const std::vector<CExprNode*>& trees, std::set<const void*>& payloads)
{
    // An explicit stack replaces recursion because a statement chain adds no height and can
    // therefore be deeper than kMaxNestingDepth.
    std::vector<const CExprNode*> stack(trees.begin(), trees.end());
    while (!stack.empty()) {
        const CExprNode* p = stack.back();
        stack.pop_back();
        if (!p)
            continue;
        // Only owners are collected. A node that merely borrows a payload does not take it along
        // when its tree is freed.
        if ((p->m_nFlags & kNodeOwnsPayload) && p->m_pPayload)
            payloads.insert(p->m_pPayload);
        stack.push_back(p->m_pLeft);
        stack.push_back(p->m_pRight);
    }
}

bool TreeUsesPayload(const CExprNode* pRoot, const std::set<const void*>& payloads)
{
    std::vector<const CExprNode*> stack{pRoot};
    while (!stack.empty()) {
        const CExprNode* p = stack.back();
        stack.pop_back();
        if (!p)
            continue;
        // Ownership is not tested here, in contrast to the collection above: borrowed payloads are
        // exactly what this search must find.
        if (p->m_pPayload && payloads.count(p->m_pPayload))
            return true;
        stack.push_back(p->m_pLeft);
        stack.push_back(p->m_pRight);
    }
    return false;
}

// A value whose formula, or one of whose line attributes, uses a payload.
bool ValueUsesPayload(CObject* pObject, const std::set<const void*>& payloads)
{
    // Null and objects of other classes count as not using any payload.
    if (!pObject || !pObject->IsKindOf(RUNTIME_CLASS(CExpValue)))
        return false;
    CExpValue* pValue = static_cast<CExpValue*>(pObject);
    const CExpression* pFormula = pValue->GetFormula();
    if (pFormula && TreeUsesPayload(pFormula->GetRoot(), payloads))
        return true;
    const CExprNameMap* pArgs = pValue->GetArgMap();
    for (POSITION pos = pArgs ? pArgs->GetStartPosition() : nullptr; pos;) {
        CString name;
        CObject* pItem = nullptr;
        pArgs->GetNextAssoc(pos, name, pItem);
        // The attributes are values with formulas and attributes of their own, hence the
        // recursion.
        if (ValueUsesPayload(pItem, payloads))
            return true;
    }
    return false;
}

}  // namespace

void CFormulaParser::DropVariablesSharing(const std::vector<CExprNode*>& trees)
{
    CExprNameMap* pMap = m_formula.m_pVariables;
    if (!pMap)
        return;
    std::set<const void*> payloads;
    CollectOwnedPayloads(trees, payloads);
    if (payloads.empty())
        return;
    // The names are collected first and removed afterwards, because removing an entry during the
    // walk could invalidate the POSITION it continues from.
    std::vector<CString> names;
    for (POSITION pos = pMap->GetStartPosition(); pos;) {
        CString name;
        CObject* pValue = nullptr;
        pMap->GetNextAssoc(pos, name, pValue);
        if (ValueUsesPayload(pValue, payloads))
            names.push_back(name);
    }
    for (const CString& name : names)
        pMap->RemoveAndDelete(name);
    if (pMap->GetCount() == 0)
        m_formula.m_pVariables = CExprNameMap::RemoveAll(pMap, TRUE);
}

// Takes over both children whatever happens: they end up in the new node or are discarded, so the
// caller must not use or discard them again. Left-nested chains grow too: with leaf operands "a+b"
// has height 2 and each further term adds 1, so a flat sum of 200 terms still fits and the 201st
// term is reported as too deep.
CFormulaParser::Sub CFormulaParser::MakeNode(BYTE code, Sub left, Sub right, int nOperatorPos, LPCSTR pszOperator)
{
    const int height = 1 + std::max(left.height, right.height);
    if (height > kMaxNestingDepth) {
        Discard(left);
        Discard(right);
        Report(kErrNesting, nOperatorPos, m_nLength, pszOperator);
        return {};
    }
    // Subs are plain pointers that free nothing, so the children are handed over before the
    // exception goes on; otherwise they would leak.
    CExprNode* p = nullptr;
    try {
        p = new CExprNode;
    } catch (...) {
        Discard(left);
        Discard(right);
        throw;
    }
    p->m_nCode = code;
    p->m_pLeft = left.node;
    p->m_pRight = right.node;
    return {p, height};
}

// Limits the recursion on the way down, where MakeNode limits the finished tree on the way up.
// Both are needed: a run of "(" recurses long before any node exists. A refused Enter leaves
// m_nDepth unchanged, so it must not be followed by Leave.
bool CFormulaParser::Enter(LPCSTR pszOperator, int nPos)
{
    if (m_nDepth >= kMaxNestingDepth) {
        Report(kErrNesting, nPos < 0 ? Pos() : nPos, m_nLength, pszOperator);
        return false;
    }
    ++m_nDepth;
    return true;
}

// --- blanks and comments ------------------------------------------------------------------

void CFormulaParser::SkipComments()
{
    int p = Pos();
    for (;;) {
        while (p < m_nLength && IsAsciiBlank(At(p)))
            ++p;
        const int nStart = p;
        bool bBlock;
        if (At(p) == '/' && At(p + 1) == '*') {
            bBlock = true;
            ++p;  // on the '*', which may already close it: "/*/" is a whole comment
        } else if (At(p) == '/' && At(p + 1) == '/') {
            bBlock = false;
            p += 2;
        } else if (At(p) == '{') {
            bBlock = true;
            ++p;
        } else {
            break;
        }
        bool bClosed = false;
        while (p < m_nLength) {
            const BYTE c = At(p);
            if (bBlock) {
                // Either closer ends either opener.
                if (c == '*' && At(p + 1) == '/') {
                    p += 2;
                    bClosed = true;
                    break;
                }
                if (c == '}') {
                    ++p;
                    bClosed = true;
                    break;
                }
            } else if (c == '\n' || c == '\r') {
                ++p;
                bClosed = true;
                break;
            }
            // Character by character: a trail byte is never a closer.
            p += (IsLeadByte936(c) && p + 1 < m_nLength) ? 2 : 1;
        }
        // A line comment that reaches the end of the text without a line break also counts as
        // unclosed. Moving to the end leaves the callers nothing more to read, and the report is
        // made only if no earlier error exists.
        if (!bClosed) {
            SetPos(m_nLength);
            if (!HasError())
                Report(kErrComment, nStart, m_nLength, nullptr);
            return;
        }
    }
    SetPos(p);
}

// Each round skips comments with their ASCII blanks, then blanks of both widths. A round in which
// the second step moves nothing ends the loop, since SkipComments has already run until it found
// no further comment.
void CFormulaParser::SkipBlanks()
{
    // Until nothing moves: a comment may follow a full-width blank too.
    for (;;) {
        SkipComments();
        const int p = Pos();
        int q = p;
        while (q < m_nLength) {
            const BYTE c = At(q);
            int r = q;
            if (IsAsciiBlank(c))
                ++q;
            else if (IsBlankChar(c, m_pText, r) == 2 && q + 1 < m_nLength)
                q += 2;
            else
                break;
        }
        SetPos(q);
        if (q == p)
            return;
    }
}

// --- statements -------------------------------------------------------------------------------

int CFormulaParser::Run()
{
    // Returns before the old tree, the position or the error list is touched.
    if (m_formula.m_strSource.GetLength() == 0)
        return 0;
    const ActiveParse active(&m_formula);
    // Pos here is the position of the outer parse, which reads the same formula; neither its tree
    // nor its variables are disturbed.
    if (active.GetResult() == ActiveParse::kAlreadyActive)
        return Pos();  // its own parse goes on further out
    // Errors already listed before this parse do not count as its own.
    m_nErrorBase = GetCompileErrorCount();
    if (active.GetResult() == ActiveParse::kTooDeep) {
        Report(kErrNesting, 0, m_nLength, nullptr);
        return 0;
    }
    try {
        // The variables of the old tree share its payloads: they go with it.
        if (m_formula.m_pRoot)
            m_formula.ClearTree();
        m_formula.m_pRoot = nullptr;
        SetPos(0);

        m_formula.m_pRoot = ParseStatements().node;
        SkipBlanks();
        const int p = Pos();
        // For "1)" the list parser stops at position 1 with a tree. The rest is reported, the tree
        // is given up, and the test below adds kErrNoExpression, so two errors are listed and 1 is
        // returned.
        if (p < m_nLength) {
            Report(kErrTextRemains, p, m_nLength, m_pText + p);
            Discard(m_formula.m_pRoot);
            m_formula.m_pRoot = nullptr;
        }
        if (!m_formula.m_pRoot) {
            Report(kErrNoExpression, p, m_nLength, m_pText + p);
            Finish();
            return p;
        }
        // A single statement without ";" leaves ParseStatements before anything is stored, so it
        // is stored here. In a sequence this has already happened statement by statement.
        if (!m_formula.m_pVariables && m_formula.m_pRoot->m_nCode != kNodeSequence)
            StoreUnnamedStatement(m_formula.m_pRoot);
        Finish();
        m_formula.m_nParsePos = -1;
        return -1;
    } catch (CException* e) {
        // Framework exceptions are thrown by pointer and must be deleted. Both handlers then fall
        // through to the cleanup below.
        e->Delete();
    } catch (...) {
    }
    // Out of memory half-way: nothing of this parse is kept.
    const int p = Pos();
    // The root is still null if ParseStatements threw, since its result was never assigned. It is
    // set only when a later step failed.
    Discard(m_formula.m_pRoot);
    m_formula.m_pRoot = nullptr;
    m_formula.m_pVariables = CExprNameMap::RemoveAll(m_formula.m_pVariables, TRUE);
    Finish();
    return p;
}

// Builds a left-nested chain: "a;b;c" becomes ((a;b);c). If a later statement is missing or fails,
// the right child stays null and the chain read so far is still returned, so a root alone does not
// prove that the parse was free of errors.
CFormulaParser::Sub CFormulaParser::ParseStatements()
{
    if (HasError())
        return {};
    Sub first = ParseList();
    if (!first)
        return {};
    SkipBlanks();
    int p = Pos();
    // p is passed directly and moves to the last byte of the semicolon, so p + 1 is the start of
    // the next statement for either width.
    if (!IsSemicolonChar(At(p), m_pText, p))
        return first;

    CExprNode* pSequence = nullptr;
    try {
        pSequence = new CExprNode;
    } catch (...) {
        Discard(first);
        throw;
    }
    pSequence->m_nCode = kNodeSequence;
    pSequence->m_pLeft = first.node;
    try {
        StoreUnnamedStatement(first.node);
        TrialEvaluate(first.node);
        SetPos(p + 1);
        for (;;) {
            Sub next = ParseList();
            // Linked before anything that can throw, so discarding pSequence in the handler below
            // reaches this statement as well.
            pSequence->m_pRight = next.node;
            if (!next)
                break;
            StoreUnnamedStatement(next.node);
            TrialEvaluate(next.node);
            SkipBlanks();
            p = Pos();
            if (!IsSemicolonChar(At(p), m_pText, p))
                break;
            CExprNode* pOuter = new CExprNode;
            pOuter->m_nCode = kNodeSequence;
            pOuter->m_pLeft = pSequence;
            pSequence = pOuter;
            SetPos(p + 1);
        }
    } catch (...) {
        Discard(pSequence);
        throw;
    }
    // The statement chain is never walked by the evaluator: it adds no height.
    return {pSequence, 0};
}

// The result is not used. Any error the evaluation adds to the list makes HasError true, and the
// next ParseList then returns empty and ends the chain.
void CFormulaParser::TrialEvaluate(CExprNode* pStatement)
{
    CalcContext context(0);
    context.flags = kCalcReportErrors | 0x2;
    m_formula.CalcNode(pStatement, &context);
}

void CFormulaParser::StoreUnnamedStatement(CExprNode* pStatement)
{
    // Definitions are left out because ParseAssignment evaluates them itself to define their
    // variable.
    if (!pStatement || TreeHasCode(pStatement, kDefinitionNodeCodes, kDefinitionNodeCodeCount))
        return;
    if (!m_formula.m_pVariables)
        m_formula.m_pVariables = new CExprNameMap;
    // The stored formula works on its own nodes but shares payloads with the original statement,
    // which is why Finish has to drop it before freeing a discarded original.
    CExprNode* pCopy = CopyTree(pStatement);
    CExpression* pView = nullptr;
    try {
        pView = new CExpression;
    } catch (...) {
        FreeTree(pCopy);
        throw;
    }
    // Ownership moves outwards step by step: the view takes the copy, the value takes the view,
    // the map takes the value. Each handler therefore frees only the outermost owner at that
    // point; freeing an inner object too would free it twice.
    pView->AttachSubTree(&m_formula, pCopy);
    CExpValue* pValue = nullptr;
    try {
        pValue = new CExpValue;
    } catch (...) {
        delete pView;
        throw;
    }
    pValue->SetData(pView);
    pValue->AddFlags(kValueDrawn | kValueUnnamed);
    try {
        // The empty name, unless a variable is called NONE: then NONE(n).
        CString name = FormatNameList("", "NONE", m_formula.m_pVariables);
        name.MakeUpper();
        m_formula.m_pVariables->SetAt(NormaliseFormulaText(name), pValue);
    } catch (...) {
        delete pValue;
        throw;
    }
}

CFormulaParser::Sub CFormulaParser::ParseList()
{
    if (HasError())
        return {};
    Sub left = ParseAssignment();
    if (!left)
        return {};
    for (;;) {
        SkipBlanks();
        const int p = Pos();
        int q = p;
        // A successful test leaves q on the last byte of the character: q equals p for an ASCII
        // comma and p + 1 for a full-width one. So q + 1 is the next position and q + 1 - p the
        // length as written. The other levels use the same scheme.
        if (!IsCommaChar(At(p), m_pText, q))
            return left;
        SetPos(q + 1);
        Sub right = ParseAssignment();
        if (!right) {
            ReportHere(kErrComma, ",");
            Discard(left);
            return {};
        }
        left = MakeNode(kNodeList, left, right, p, CString(m_pText + p, q + 1 - p));
        if (!left)
            return {};
    }
}

CFormulaParser::Sub CFormulaParser::ParseAssignment()
{
    if (HasError())
        return {};
    Sub target = ParseOr();
    if (!target)
        return {};
    SkipBlanks();
    // No definition target came back, so this is an ordinary expression and already complete.
    if (!IsTargetLeaf(target.node))
        return target;

    const BYTE code = target.node->m_nCode;
    LPCSTR pszOperator = code == kNodeAssign ? ":=" : ":";
    // The ":=" or ":" was read together with the target, so this is the start of the right side,
    // and a nesting error is reported from there.
    const int nOperatorPos = Pos();
    // A minus right after the target is the sign of the right side.
    const int nSavedSignPos = m_nSignPos;
    // In "X:=-1+2" the minus stands at this position, so it negates only the 1 and X becomes 1.
    // The old value is put back afterwards because the right side can contain another definition
    // in brackets.
    m_nSignPos = Pos();
    Sub right = ParseOr();
    m_nSignPos = nSavedSignPos;
    if (!right) {
        ReportHere(code == kNodeAssign ? kErrAssign : kErrOutput, pszOperator);
        Discard(target);
        return {};
    }
    // The finished node keeps the code of the target but now has children, so IsTargetLeaf is
    // false for it and outer levels treat it as an ordinary operand.
    Sub statement = MakeNode(code, target, right, nOperatorPos, pszOperator);
    if (!statement)
        return {};
    // Evaluating the statement with the flag set defines its variable.
    statement.node->m_nFlags |= kNodeDefineNow;
    // Done before the next statement is read. The flag is cleared right after, so later
    // evaluations of the node run without it.
    m_formula.CalcNode(statement.node, nullptr);
    statement.node->m_nFlags &= static_cast<BYTE>(~kNodeDefineNow);
    return statement;
}

// --- binary levels ------------------------------------------------------------------------------

CFormulaParser::Sub CFormulaParser::ParseOr() { return ParseBinaryLevel(kLevelOr); }
CFormulaParser::Sub CFormulaParser::ParseAnd() { return ParseBinaryLevel(kLevelAnd); }
CFormulaParser::Sub CFormulaParser::ParseComparison() { return ParseBinaryLevel(kLevelComparison); }
CFormulaParser::Sub CFormulaParser::ParseSum() { return ParseBinaryLevel(kLevelSum); }
CFormulaParser::Sub CFormulaParser::ParseProduct() { return ParseBinaryLevel(kLevelProduct); }
CFormulaParser::Sub CFormulaParser::ParsePower() { return ParseBinaryLevel(kLevelPower); }

// Shared by all six levels: reads one operand of the next tighter level, then folds operator and
// operand pairs to the left. "1-2-3" is (1-2)-3 = -4, and power follows the same rule: "2^3^2" is
// (2^3)^2 = 64.
CFormulaParser::Sub CFormulaParser::ParseBinaryLevel(int level)
{
    if (HasError())
        return {};
    auto next = [this, level]() -> Sub {
        switch (level) {
        case kLevelOr: return ParseAnd();
        case kLevelAnd: return ParseComparison();
        case kLevelComparison: return ParseSum();
        case kLevelSum: return ParseProduct();
        case kLevelProduct: return ParsePower();
        default: return ParseNot();
        }
    };
    // The operator of this level at the position, if any.
    auto match = [this, level](OperatorMatch& m) -> bool {
        // The matcher only describes the operator in m and leaves the position alone; the loop
        // below moves on by m.length.
        const int p = Pos();
        const BYTE c = At(p);
        int q = p;
        switch (level) {
        case kLevelOr:
            if (!IsOrOperatorAt(m_pText, q))
                return false;
            m = {kNodeOr, q + 1 - p, "||", kErrOr};
            return true;
        case kLevelAnd:
            if (!IsAndOperatorAt(m_pText, q))
                return false;
            m = {kNodeAnd, q + 1 - p, "&&", kErrAnd};
            return true;
        case kLevelComparison: {
            char c1;
            // q is set back to p before each further test, so that a failed one cannot leave it
            // displaced.
            if (IsLessChar(c, m_pText, q))
                c1 = '<';
            else if (q = p, IsGreaterChar(c, m_pText, q))
                c1 = '>';
            else if (q = p, IsEqualChar(c, m_pText, q))
                c1 = '=';
            else if (q = p, IsBangChar(c, m_pText, q))
                c1 = '!';
            else
                return false;
            // The second character, with no blank between, is taken when it
            // is '=' or '>'; anything else belongs to the right operand.
            int r = q + 1;
            const BYTE c2 = At(r);
            char second = 0;
            if (IsEqualChar(c2, m_pText, r)) {
                second = '=';
                q = r;
            } else if (r = q + 1, IsGreaterChar(c2, m_pText, r)) {
                second = '>';
                q = r;
            }
            // For "<>" the pair is '<' and '>', giving kNodeNotEqual and length 2. For "<5" no
            // second character is taken, so the length is 1 and the 5 stays for the right operand.
            const BYTE code = ComparisonCode(c1, second);
            m = {code, q + 1 - p, ComparisonToken(code), kErrComparison};
            return true;
        }
        case kLevelSum:
            if (IsPlusChar(c, m_pText, q)) {
                m = {kNodeAdd, q + 1 - p, "+", kErrPlus};
                return true;
            }
            q = p;
            if (IsMinusChar(c, m_pText, q)) {
                m = {kNodeSubtract, q + 1 - p, "-", kErrMinus};
                return true;
            }
            return false;
        case kLevelProduct:
            if (IsStarChar(c, m_pText, q)) {
                m = {kNodeMultiply, q + 1 - p, "*", kErrTimes};
                return true;
            }
            q = p;
            if (IsSlashChar(c, m_pText, q)) {
                m = {kNodeDivide, q + 1 - p, "/", kErrDivide};
                return true;
            }
            return false;
        default:
            if (c != '^')
                return false;
            m = {kNodePower, 1, "^", kErrPower};
            return true;
        }
    };

    Sub left = next();
    if (!left)
        return {};
    for (;;) {
        // A definition target goes straight up to the assignment level: no
        // operator may take it as an operand.
        if (IsTargetLeaf(left.node))
            return left;
        SkipBlanks();
        OperatorMatch m;
        // Taken after the blanks, so reports and the written form begin at the operator itself.
        const int nOperatorPos = Pos();
        if (!match(m))
            return left;
        SetPos(nOperatorPos + m.length);
        Sub right = next();
        if (!right) {
            ReportHere(m.nMissingError, m.token);
            Discard(left);
            return {};
        }
        // At the nesting limit the operator is named as it was written.
        const CString written(m_pText + nOperatorPos, m.length);
        left = MakeNode(m.code, left, right, nOperatorPos, written);
        if (!left)
            return {};
    }
}

// --- prefix levels ------------------------------------------------------------------------------

CFormulaParser::Sub CFormulaParser::ParseNot()
{
    if (HasError())
        return {};
    SkipBlanks();
    const int p = Pos();
    // The operand is read by this method again, so "!!A" nests, and "!A^B" is (!A)^B because power
    // takes its operands from here.
    if (At(p) != '!')
        return ParsePrimary();
    if (!Enter("!"))
        return {};
    SetPos(p + 1);
    Sub operand = ParseNot();
    // Leave comes before the result is checked, so the depth is also restored when the operand
    // failed.
    Leave();
    if (!operand) {
        ReportHere(kErrNot, "!");
        return {};
    }
    // The operand becomes the right child and the left stays empty, the reverse of the absolute
    // value in ParsePrimary.
    return MakeNode(kNodeNot, {}, operand, p, "!");
}

bool CFormulaParser::IsSignHere()
{
    const int p = Pos();
    int q = p;
    if (!IsMinusChar(At(p), m_pText, q))
        return false;
    // At the start of a definition's right side the position alone decides; elsewhere
    // IsUnaryMinusAt judges from the text.
    return p == m_nSignPos || IsUnaryMinusAt(m_pText, p);
}

CFormulaParser::Sub CFormulaParser::ParsePrimary()
{
    if (HasError())
        return {};
    SkipBlanks();
    const int p = Pos();
    const BYTE c = At(p);
    int q = p;

    if (IsSignHere()) {
        // The sign negates the product-level term after it.
        IsMinusChar(c, m_pText, q);
        const CString written(m_pText + p, q + 1 - p);
        if (!Enter(written))
            return {};
        SetPos(q + 1);
        // Reading a whole product makes "-2^2" equal to -1*(2^2) = -4, while "-1+2" stops before
        // the plus and gives 1.
        Sub operand = ParseProduct();
        Leave();
        if (!operand)
            return {};
        CExprNode* pMinusOne = nullptr;
        try {
            pMinusOne = new CExprNode;
        } catch (...) {
            Discard(operand);
            throw;
        }
        // There is no node for negation: the sign becomes a multiplication by a constant -1, a
        // leaf of height 1.
        pMinusOne->m_nCode = kNodeNumber;
        pMinusOne->SetConstant(-1.0);
        return MakeNode(kNodeMultiply, {pMinusOne, 1}, operand, p, written);
    }

    if (IsLeftParenChar(c, m_pText, q)) {
        if (!Enter(CString(m_pText + p, q + 1 - p)))
            return {};
        SetPos(q + 1);
        Sub inside = ParseList();
        Leave();
        SkipBlanks();
        int r = Pos();
        // With nothing between the brackets the empty Sub is returned without a report here, and
        // it is up to the caller to treat it as a missing operand. The bars below do require
        // content.
        if (IsRightParenChar(At(r), m_pText, r)) {
            SetPos(r + 1);
            SkipBlanks();
            return inside;
        }
        Discard(inside);
        ReportHere(kErrParen, "(");
        return {};
    }

    q = p;
    if (IsBarChar(c, m_pText, q)) {
        int r = q + 1;
        // Two bars are an or, not an absolute value.
        if (IsBarChar(At(r), m_pText, r))
            return ParseOperand();
        if (!Enter(CString(m_pText + p, q + 1 - p)))
            return {};
        SetPos(q + 1);
        Sub inside = ParseList();
        Leave();
        SkipBlanks();
        int s = Pos();
        // The closing bar is accepted only after a successful list; otherwise kErrBar is reported,
        // even if the bar is there.
        if (inside && IsBarChar(At(s), m_pText, s)) {
            SetPos(s + 1);
            Sub node = MakeNode(kNodeAbs, inside, {}, p, CString(m_pText + p, q + 1 - p));
            SkipBlanks();
            return node;
        }
        Discard(inside);
        ReportHere(kErrBar, "|");
        return {};
    }

    return ParseOperand();
}
