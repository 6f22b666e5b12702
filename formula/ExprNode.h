// The expression tree of a compiled formula: its node, the payload records
// that hang from call, reference and data nodes, how trees are copied and
// released, and the small queries that the parser and the evaluator ask of
// trees and names.
//
// Ownership: a tree belongs to the formula whose root it is. A node owns its
// name text when it has kNodeOwnsText, and its payload only when the flag of
// that payload kind is set together with the matching code. A copy made with
// CopyFields/CopyTree duplicates the texts but shares every payload without
// owning it, so a copied tree must not outlive the tree it was copied from.
//
// Trees can be as deep as the text is long (a chain of 100000 terms is one
// left spine), so nothing here recurses over a tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/CalcContext.h"
#include "framework/core/CString.h"
#include "framework/core/Object.h"
#include "framework/core/Types.h"

class CFunExpresion;
class CZRDataSource;

// Node codes; the code is also the index into the evaluator's operator table.
enum ExprNodeCode : BYTE {
    kNodeNone = 0,            // never built; evaluating one is an error
    kNodeNot = 33,            // '!': right = operand
    kNodeMultiply = 42,       // '*', also the leading minus sign (-1 * operand)
    kNodeAdd = 43,
    kNodeSubtract = 45,
    kNodeDivide = 47,
    kNodeLess = 60,
    kNodeEqual = 61,
    kNodeGreater = 62,
    kNodeNumber = 64,         // '@': the constant
    kNodePower = 94,
    kNodeName = 96,           // named value (kNodeOwnsText) or string literal (also kNodeStringLiteral)
    kNodeAbs = 124,           // left = operand
    kNodeSin = 151,           // 151 to 160: SIN COS EXP SQRT LOGX TG CTG ASIN ACOS ATG
    kNodeCos = 152,
    kNodeExp = 153,
    kNodeSqrt = 154,
    kNodeLogX = 155,
    kNodeTg = 156,
    kNodeCtg = 157,
    kNodeAsin = 158,
    kNodeAcos = 159,
    kNodeAtg = 160,
    kNodeGreaterEqual = 161,
    kNodeLessEqual = 162,
    kNodeNotEqual = 163,
    kNodeOr = 164,
    kNodeAnd = 165,
    kNodeSequence = 166,      // ';': left = statements before, right = next statement
    kNodeList = 167,          // ','
    kNodeAssign = 168,        // ':=' statement (left = target leaf) or the target leaf itself
    kNodeOutput = 169,        // ':' statement or target leaf
    kNodeCall = 170,          // built-in call: payload CExprFunCall
    kNodeFormulaRef = 171,    // formula reference: payload CExprFormulaRef
    kNodeDataRef = 172,       // other-stock data reference: payload CExprDataRef
    kNodeNoOperator = 255,    // a comparison operator without meaning
};

// Flag bits of a node.
enum : BYTE {
    kNodeOwnsText = 0x01,      // m_pText is a heap string owned by the node
    kNodeDefineNow = 0x02,     // set only while the parser defines the statement's variable
    kNodeOwnsCall = 0x04,      // payload is an owned CExprFunCall (code 170)
    kNodeOwnsFormulaRef = 0x08,  // payload is an owned CExprFormulaRef (code 171)
    kNodeOwnsDataRef = 0x10,   // payload is an owned CExprDataRef (code 172)
    kNodeStringLiteral = 0x20,
    kNodeOwnsPayload = kNodeOwnsCall | kNodeOwnsFormulaRef | kNodeOwnsDataRef,
};

class CExprFunCall;
class CExprFormulaRef;
struct CExprDataRef;

class CExprNode {
public:
    // Left, right and payload null, code 0, flags 0, constant 0.0.
    CExprNode() noexcept;
    // Releases what the node owns (text; payload when flag and code match);
    // the children are not touched (FreeTree frees them).
    virtual ~CExprNode();
    CExprNode(const CExprNode&) = delete;
    CExprNode& operator=(const CExprNode&) = delete;

    // Nodes come from the C runtime heap; failure throws CMemoryException*.
    static void* operator new(size_t nSize);
    static void operator delete(void* p) noexcept;

    // Code and flags; a new text copying the source's (kNodeOwnsText), else
    // the constant of a number node; then the payload pointer, shared: the
    // ownership flags are cleared in the copy. The node must be fresh.
    void CopyFields(const CExprNode& src);

    bool HasText() const noexcept { return (m_nFlags & kNodeOwnsText) && m_pText; }
    // The name or literal text; empty without kNodeOwnsText.
    LPCSTR GetText() const noexcept { return HasText() ? m_pText->GetString() : ""; }
    // Replaces the text (kNodeOwnsText set); a number constant is dropped.
    void SetText(LPCSTR text);
    void SetConstant(double d) noexcept;

    // The payload when the node's code is of that kind (owned or shared), else null.
    CExprFunCall* GetFunCall() const noexcept;
    CExprFormulaRef* GetFormulaRef() const noexcept;
    CExprDataRef* GetDataRef() const noexcept;

    CExprNode* m_pLeft;
    CExprNode* m_pRight;
    BYTE m_nCode;
    BYTE m_nFlags;
    void* m_pPayload;
    union {
        double m_dConstant;  // number nodes
        CString* m_pText;    // with kNodeOwnsText
    };
};
static_assert(sizeof(double) == 8 && sizeof(CString*) == 4, "the constant field is 8 bytes");

// Payload of a built-in call node: the function (borrowed from the shared
// function map) and the argument nodes (the list is owned, the nodes belong
// to the tree).
class CExprFunCall : public CObject {
public:
    // Function null, a new empty argument list.
    CExprFunCall();
    // Deletes the list (not the argument nodes).
    ~CExprFunCall() override;

    CFunExpresion* m_pFunction;
    ParamList* m_pArgs;
};

// Payload of a formula-reference node. m_pValue is the private copy of the
// referenced formula (a value of the formula's own kind, deleted through its
// virtual destructor). While the reference parser builds the copy it may
// hold the found formula itself, borrowed: it must put the owned copy there
// (or clear the field) before the holder can be destroyed. m_pArgs, the
// call's argument list, is only read while the copy is made; never owned.
class CExprFormulaRef : public CObject {
public:
    CExprFormulaRef() noexcept;
    // Deletes the value when present, releases the line name.
    ~CExprFormulaRef() override;

    CObject* m_pValue;
    CString m_strLine;
    ParamList* m_pArgs;
};

// Payload of a data-reference node: the data source made for the reference
// and owned by it. The formula's other-stock holder points at this record and
// its readers take the data source from the record's first word, so the
// record is exactly that one pointer.
struct CExprDataRef {
    CZRDataSource* m_pDataSource;

    CExprDataRef() noexcept : m_pDataSource(nullptr) {}
    // The holder and its data source go together (the node's release).
    static void Delete(CExprDataRef* pRef) noexcept;
};
static_assert(sizeof(CExprDataRef) == 4 && offsetof(CExprDataRef, m_pDataSource) == 0,
              "the other-stock holder's first word is the data source");

// One piece of a double-quoted reference: its text and the character that
// ended it ('.', '$', '#', or 255 for the last piece).
struct ReferencePart {
    CString m_strText;
    BYTE m_chSeparator;

    ReferencePart(LPCSTR text, BYTE chSeparator) : m_strText(text), m_chSeparator(chSeparator) {}
};

// A copy of the tree (CopyFields node by node; payloads shared), null for
// null. On failure the partial copy is freed and the exception passed on.
CExprNode* CopyTree(const CExprNode* pNode);
// Frees the node and both subtrees, each node's payloads as its flags say.
void FreeTree(CExprNode* pNode) noexcept;

// The codes of the statements that define a variable (168, 169).
extern const BYTE kDefinitionNodeCodes[2];
constexpr int kDefinitionNodeCodeCount = 2;

// Whether any node of the tree has one of the first n codes of the set.
bool TreeHasCode(const CExprNode* pNode, const BYTE* pCodes, int n);

// Fills the argument list of a call from its argument expression: a comma
// tree a,b,c (parsed as comma(comma(a,b),c)) gives a, b, c in order; commas
// inside a nested call or reference stay with it; commas nested in an
// argument that is no call are flattened as well. When no comma is found the
// list gets the expression itself as its single argument. Nothing for a null
// node or list.
void CollectArguments(CExprNode* pNode, ParamList* pList);

// The argument-count rule: false when either is missing; a function whose
// flags have kFunctionVariableArgs takes at least its count, any other
// exactly its count. TFunction is the built-in function descriptor, which
// supplies GetArgCount() and GetFlags(); kept a template so that this layer
// does not depend on the descriptor's definition.
constexpr DWORD kFunctionVariableArgs = 0x10000000;
bool ArgCountMatches(int nDeclared, DWORD dwFunctionFlags, const ParamList& list) noexcept;
template <class TFunction>
bool CheckArgCount(const TFunction* pFunction, const ParamList* pList)
{
    if (!pFunction || !pList)
        return false;
    return ArgCountMatches(pFunction->GetArgCount(), pFunction->GetFlags(), *pList);
}

// The first node along the left children (the node itself first) whose name
// equals name ignoring ASCII case; null for a null node or an empty name.
CExprNode* FindNodeByName(CExprNode* pNode, LPCSTR name);
