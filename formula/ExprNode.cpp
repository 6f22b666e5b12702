#include "formula/ExprNode.h"

#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "framework/core/Exceptions.h"

const BYTE kDefinitionNodeCodes[2] = {kNodeAssign, kNodeOutput};

// --- CExprNode ---------------------------------------------------------------

CExprNode::CExprNode() noexcept
    : m_pLeft(nullptr), m_pRight(nullptr), m_nCode(kNodeNone), m_nFlags(0), m_pPayload(nullptr)
{
    m_dConstant = 0.0;
}

CExprNode::~CExprNode()
{
    if ((m_nFlags & kNodeOwnsText) && m_pText)
        delete m_pText;
    if ((m_nFlags & kNodeOwnsCall) && m_nCode == kNodeCall)
        delete static_cast<CExprFunCall*>(m_pPayload);
    if ((m_nFlags & kNodeOwnsFormulaRef) && m_nCode == kNodeFormulaRef)
        delete static_cast<CExprFormulaRef*>(m_pPayload);
    if ((m_nFlags & kNodeOwnsDataRef) && m_nCode == kNodeDataRef)
        CExprDataRef::Delete(static_cast<CExprDataRef*>(m_pPayload));
    m_pPayload = nullptr;
}

void* CExprNode::operator new(size_t nSize)
{
    void* p = std::malloc(nSize);
    if (!p)
        AfxThrowMemoryException();
    return p;
}

void CExprNode::operator delete(void* p) noexcept
{
    std::free(p);
}

void CExprNode::CopyFields(const CExprNode& src)
{
    if (&src == this)
        return;
    if ((m_nFlags & kNodeOwnsText) && m_pText)
        delete m_pText;
    m_dConstant = 0.0;
    m_nCode = src.m_nCode;
    m_nFlags = 0;
    if (src.m_nFlags & kNodeOwnsText) {
        // The copy owns a text of its own (an empty one if the source had
        // the flag without a text).
        m_pText = new CString(src.m_pText ? src.m_pText->GetString() : "");
    } else if (src.m_nCode == kNodeNumber) {
        m_dConstant = src.m_dConstant;
    }
    m_nFlags = static_cast<BYTE>(src.m_nFlags & ~kNodeOwnsPayload);
    m_pPayload = src.m_pPayload;
}

void CExprNode::SetText(LPCSTR text)
{
    CString* pNew = new CString(text);
    if ((m_nFlags & kNodeOwnsText) && m_pText)
        delete m_pText;
    m_pText = pNew;
    m_nFlags |= kNodeOwnsText;
}

void CExprNode::SetConstant(double d) noexcept
{
    if ((m_nFlags & kNodeOwnsText) && m_pText)
        delete m_pText;
    m_nFlags &= static_cast<BYTE>(~kNodeOwnsText);
    m_dConstant = d;
}

CExprFunCall* CExprNode::GetFunCall() const noexcept
{
    return m_nCode == kNodeCall ? static_cast<CExprFunCall*>(m_pPayload) : nullptr;
}

CExprFormulaRef* CExprNode::GetFormulaRef() const noexcept
{
    return m_nCode == kNodeFormulaRef ? static_cast<CExprFormulaRef*>(m_pPayload) : nullptr;
}

CExprDataRef* CExprNode::GetDataRef() const noexcept
{
    return m_nCode == kNodeDataRef ? static_cast<CExprDataRef*>(m_pPayload) : nullptr;
}

// --- payloads ------------------------------------------------------------------

CExprFunCall::CExprFunCall() : m_pFunction(nullptr), m_pArgs(nullptr)
{
    m_pArgs = new ParamList;
}

CExprFunCall::~CExprFunCall()
{
    delete m_pArgs;
    m_pArgs = nullptr;
    m_pFunction = nullptr;
}

CExprFormulaRef::CExprFormulaRef() noexcept : m_pValue(nullptr), m_pArgs(nullptr) {}

CExprFormulaRef::~CExprFormulaRef()
{
    delete m_pValue;
    m_pValue = nullptr;
    m_pArgs = nullptr;
}

void CExprDataRef::Delete(CExprDataRef* pRef) noexcept
{
    if (!pRef)
        return;
    // A data source is a framework object whose only base is CObject (its
    // layout with the host starts with that base's virtual table), so it is
    // released through the framework object's virtual destructor without
    // this layer knowing the class.
    delete reinterpret_cast<CObject*>(pRef->m_pDataSource);
    pRef->m_pDataSource = nullptr;
    delete pRef;
}

// --- trees -----------------------------------------------------------------------

CExprNode* CopyTree(const CExprNode* pNode)
{
    if (!pNode)
        return nullptr;
    CExprNode* pRoot = new CExprNode;
    try {
        pRoot->CopyFields(*pNode);
        // Pairs (source, copy) whose children are still to be copied. The
        // copy is a whole tree at every moment, so a failure frees it.
        std::vector<std::pair<const CExprNode*, CExprNode*>> pending;
        pending.emplace_back(pNode, pRoot);
        while (!pending.empty()) {
            const auto [pSrc, pDst] = pending.back();
            pending.pop_back();
            if (pSrc->m_pLeft) {
                pDst->m_pLeft = new CExprNode;
                pDst->m_pLeft->CopyFields(*pSrc->m_pLeft);
                pending.emplace_back(pSrc->m_pLeft, pDst->m_pLeft);
            }
            if (pSrc->m_pRight) {
                pDst->m_pRight = new CExprNode;
                pDst->m_pRight->CopyFields(*pSrc->m_pRight);
                pending.emplace_back(pSrc->m_pRight, pDst->m_pRight);
            }
        }
    } catch (...) {
        FreeTree(pRoot);
        throw;
    }
    return pRoot;
}

void FreeTree(CExprNode* pNode) noexcept
{
    // Right rotations turn the tree into a right spine that is freed node by
    // node: no recursion and no allocation, whatever the shape. A node's
    // destructor never touches its children, so the order of release does
    // not matter.
    while (pNode) {
        if (CExprNode* pLeft = pNode->m_pLeft) {
            pNode->m_pLeft = pLeft->m_pRight;
            pLeft->m_pRight = pNode;
            pNode = pLeft;
        } else {
            CExprNode* pNext = pNode->m_pRight;
            delete pNode;
            pNode = pNext;
        }
    }
}

// --- queries ---------------------------------------------------------------------

bool TreeHasCode(const CExprNode* pNode, const BYTE* pCodes, int n)
{
    if (!pNode || !pCodes || n <= 0)
        return false;
    std::vector<const CExprNode*> pending{pNode};
    while (!pending.empty()) {
        const CExprNode* p = pending.back();
        pending.pop_back();
        for (int i = 0; i < n; ++i) {
            if (p->m_nCode == pCodes[i])
                return true;
        }
        // Left subtree first, as the question is asked.
        if (p->m_pRight)
            pending.push_back(p->m_pRight);
        if (p->m_pLeft)
            pending.push_back(p->m_pLeft);
    }
    return false;
}

void CollectArguments(CExprNode* pNode, ParamList* pList)
{
    if (!pNode || !pList)
        return;
    // Pre-order walk (node, left subtree, right subtree) that stops at nested
    // calls and references; each comma puts its right item, then its left
    // item, in front of the list. The items are gathered first and put in
    // front in one pass (a chain of n commas would otherwise cost n^2 moves).
    std::vector<CExprNode*> front;
    std::vector<CExprNode*> pending{pNode};
    while (!pending.empty()) {
        CExprNode* p = pending.back();
        pending.pop_back();
        if (p->m_nCode == kNodeList) {
            if (p->m_pRight)
                front.push_back(p->m_pRight);
            if (p->m_pLeft && p->m_pLeft->m_nCode != kNodeList)
                front.push_back(p->m_pLeft);
        }
        if (p->m_nCode != kNodeCall && p->m_nCode != kNodeFormulaRef) {
            if (p->m_pRight)
                pending.push_back(p->m_pRight);
            if (p->m_pLeft)
                pending.push_back(p->m_pLeft);
        }
    }
    // The last item put in front comes first.
    const int n = static_cast<int>(front.size());
    for (int i = 0; i < n; ++i)
        pList->InsertAt(i, front[static_cast<size_t>(n - 1 - i)]);
    // Only the whole argument expression stands for itself: a single
    // argument such as A+B is one argument, not its first leaf.
    if (pList->GetCount() == 0)
        pList->Add(pNode);
}

bool ArgCountMatches(int nDeclared, DWORD dwFunctionFlags, const ParamList& list) noexcept
{
    const int n = list.GetCount();
    if (dwFunctionFlags & kFunctionVariableArgs)
        return n >= nDeclared;
    return n == nDeclared;
}

CExprNode* FindNodeByName(CExprNode* pNode, LPCSTR name)
{
    if (!name || !*name)
        return nullptr;
    for (; pNode; pNode = pNode->m_pLeft) {
        if (pNode->HasText() && pNode->m_pText->CompareNoCase(name) == 0)
            return pNode;
    }
    return nullptr;
}
