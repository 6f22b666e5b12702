// Doubly linked lists of the framework.
//
// Object layout (28 bytes, pinned below), as other binaries see it:
//
//     +0 vtable  +4 head node  +8 tail node  +12 count  +16 free nodes
//     +20 node blocks  +24 block size
//
// Nodes are carved from blocks of `block size` nodes taken from malloc; freed
// nodes go to a free chain and the blocks are released when the list becomes
// empty. A POSITION is the address of a node: it stays valid until that node
// is removed, so removing the node just returned by GetNext is safe:
//
//     for (POSITION pos = list.GetHeadPosition(); pos;) {
//         POSITION cur = pos;
//         if (Unwanted(list.GetNext(pos))) list.RemoveAt(cur);
//     }
//
// A null POSITION, or asking an empty list for its head or tail, throws
// CInvalidArgException*.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Object.h"
#include "framework/core/Types.h"

// One allocation of nodes or map associations: this header, then the
// elements (8-byte aligned so that double-sized elements are aligned too).
struct alignas(8) CPlex {
    CPlex* pNext;

    void* data() { return this + 1; }
    // Pushes a new block of nMax elements of cbElement bytes onto head.
    // Throws CMemoryException* when it cannot be had.
    static CPlex* Create(CPlex*& pHead, UINT_PTR nMax, UINT_PTR cbElement);
    // Frees this block and every one after it.
    void FreeDataChain() noexcept;
};

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList : public CObject {
protected:
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };
    static_assert(alignof(CNode) <= alignof(CPlex), "nodes follow an 8-byte aligned block header");

public:
    explicit CList(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    TYPE& GetHead() { return NonEmpty(m_pNodeHead)->data; }
    const TYPE& GetHead() const { return NonEmpty(m_pNodeHead)->data; }
    TYPE& GetTail() { return NonEmpty(m_pNodeTail)->data; }
    const TYPE& GetTail() const { return NonEmpty(m_pNodeTail)->data; }

    TYPE RemoveHead();
    TYPE RemoveTail();

    POSITION AddHead(ARG_TYPE newElement);
    POSITION AddTail(ARG_TYPE newElement);
    // Adds copies of every element of pNewList (which may be this list),
    // keeping their order.
    void AddHead(const CList* pNewList);
    void AddTail(const CList* pNewList);

    void RemoveAll() noexcept;

    POSITION GetHeadPosition() const { return ToPos(m_pNodeHead); }
    POSITION GetTailPosition() const { return ToPos(m_pNodeTail); }
    // The element at rPosition; rPosition moves to the next (previous)
    // element, null past the end.
    TYPE& GetNext(POSITION& rPosition) { return Step(rPosition, true)->data; }
    const TYPE& GetNext(POSITION& rPosition) const { return Step(rPosition, true)->data; }
    TYPE& GetPrev(POSITION& rPosition) { return Step(rPosition, false)->data; }
    const TYPE& GetPrev(POSITION& rPosition) const { return Step(rPosition, false)->data; }

    TYPE& GetAt(POSITION position) { return FromPos(position)->data; }
    const TYPE& GetAt(POSITION position) const { return FromPos(position)->data; }
    void SetAt(POSITION position, ARG_TYPE newElement) { FromPos(position)->data = newElement; }
    void RemoveAt(POSITION position);

    // A null position inserts at the head (InsertBefore) or tail
    // (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement);
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement);

    // First element equal to searchValue after startAfter (from the head
    // when null); null when there is none.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const;
    // The nIndex-th element from the head (0-based); null when out of range.
    POSITION FindIndex(INT_PTR nIndex) const;

protected:
    friend struct CCollectionLayout;

    static POSITION ToPos(CNode* pNode) { return reinterpret_cast<POSITION>(pNode); }
    static CNode* FromPos(POSITION pos) {
        if (!pos)
            AfxThrowInvalidArgException();
        return reinterpret_cast<CNode*>(pos);
    }
    static CNode* NonEmpty(CNode* pNode) {
        if (!pNode)
            AfxThrowInvalidArgException();
        return pNode;
    }
    static CNode* Step(POSITION& rPosition, bool bForward) {
        CNode* pNode = FromPos(rPosition);
        rPosition = ToPos(bForward ? pNode->pNext : pNode->pPrev);
        return pNode;
    }
    // A linked-in node holding a copy of value, or an exception with the
    // list unchanged.
    CNode* NewNode(CNode* pPrev, CNode* pNext, ARG_TYPE value);
    void FreeNode(CNode* pNode) noexcept;

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    INT_PTR m_nCount = 0;
    CNode* m_pNodeFree = nullptr;
    CPlex* m_pBlocks = nullptr;
    INT_PTR m_nBlockSize;
};

template <class TYPE, class ARG_TYPE>
typename CList<TYPE, ARG_TYPE>::CNode* CList<TYPE, ARG_TYPE>::NewNode(CNode* pPrev, CNode* pNext,
                                                                       ARG_TYPE value) {
    if (!m_pNodeFree) {
        CPlex* pBlock = CPlex::Create(m_pBlocks, static_cast<UINT_PTR>(m_nBlockSize), sizeof(CNode));
        // Chain the new nodes so they are handed out in address order.
        CNode* pNode = static_cast<CNode*>(pBlock->data()) + m_nBlockSize;
        for (INT_PTR i = m_nBlockSize; i > 0; --i) {
            --pNode;
            pNode->pNext = m_pNodeFree;
            m_pNodeFree = pNode;
        }
    }
    CNode* pNode = m_pNodeFree;
    // Construct before unlinking: if the copy throws, the node stays free.
    ::new (static_cast<void*>(&pNode->data)) TYPE(value);
    m_pNodeFree = pNode->pNext;
    pNode->pPrev = pPrev;
    pNode->pNext = pNext;
    ++m_nCount;
    return pNode;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::FreeNode(CNode* pNode) noexcept {
    if constexpr (!std::is_trivially_destructible_v<TYPE>)
        pNode->data.~TYPE();
    pNode->pNext = m_pNodeFree;
    m_pNodeFree = pNode;
    if (--m_nCount == 0)
        RemoveAll();
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAll() noexcept {
    if constexpr (!std::is_trivially_destructible_v<TYPE>) {
        for (CNode* pNode = m_pNodeHead; pNode; pNode = pNode->pNext)
            pNode->data.~TYPE();
    }
    if (m_pBlocks)
        m_pBlocks->FreeDataChain();
    m_pBlocks = nullptr;
    m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
    m_nCount = 0;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::AddHead(ARG_TYPE newElement) {
    CNode* pNode = NewNode(nullptr, m_pNodeHead, newElement);
    if (m_pNodeHead)
        m_pNodeHead->pPrev = pNode;
    else
        m_pNodeTail = pNode;
    m_pNodeHead = pNode;
    return ToPos(pNode);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::AddTail(ARG_TYPE newElement) {
    CNode* pNode = NewNode(m_pNodeTail, nullptr, newElement);
    if (m_pNodeTail)
        m_pNodeTail->pNext = pNode;
    else
        m_pNodeHead = pNode;
    m_pNodeTail = pNode;
    return ToPos(pNode);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddHead(const CList* pNewList) {
    if (!pNewList)
        AfxThrowInvalidArgException();
    // Walk a fixed count backwards from the tail, so adding a list to itself
    // copies exactly its original elements.
    CNode* pNode = pNewList->m_pNodeTail;
    for (INT_PTR n = pNewList->m_nCount; n > 0; --n) {
        CNode* pPrev = pNode->pPrev;
        AddHead(pNode->data);
        pNode = pPrev;
    }
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddTail(const CList* pNewList) {
    if (!pNewList)
        AfxThrowInvalidArgException();
    CNode* pNode = pNewList->m_pNodeHead;
    for (INT_PTR n = pNewList->m_nCount; n > 0; --n) {
        AddTail(pNode->data);
        pNode = pNode->pNext;
    }
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveHead() {
    CNode* pNode = NonEmpty(m_pNodeHead);
    TYPE value(std::move(pNode->data));
    m_pNodeHead = pNode->pNext;
    if (m_pNodeHead)
        m_pNodeHead->pPrev = nullptr;
    else
        m_pNodeTail = nullptr;
    FreeNode(pNode);
    return value;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveTail() {
    CNode* pNode = NonEmpty(m_pNodeTail);
    TYPE value(std::move(pNode->data));
    m_pNodeTail = pNode->pPrev;
    if (m_pNodeTail)
        m_pNodeTail->pNext = nullptr;
    else
        m_pNodeHead = nullptr;
    FreeNode(pNode);
    return value;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAt(POSITION position) {
    CNode* pNode = FromPos(position);
    if (pNode == m_pNodeHead)
        m_pNodeHead = pNode->pNext;
    else
        pNode->pPrev->pNext = pNode->pNext;
    if (pNode == m_pNodeTail)
        m_pNodeTail = pNode->pPrev;
    else
        pNode->pNext->pPrev = pNode->pPrev;
    FreeNode(pNode);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertBefore(POSITION position, ARG_TYPE newElement) {
    if (!position)
        return AddHead(newElement);
    CNode* pOld = FromPos(position);
    CNode* pNode = NewNode(pOld->pPrev, pOld, newElement);
    if (pOld->pPrev)
        pOld->pPrev->pNext = pNode;
    else
        m_pNodeHead = pNode;
    pOld->pPrev = pNode;
    return ToPos(pNode);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertAfter(POSITION position, ARG_TYPE newElement) {
    if (!position)
        return AddTail(newElement);
    CNode* pOld = FromPos(position);
    CNode* pNode = NewNode(pOld, pOld->pNext, newElement);
    if (pOld->pNext)
        pOld->pNext->pPrev = pNode;
    else
        m_pNodeTail = pNode;
    pOld->pNext = pNode;
    return ToPos(pNode);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::Find(ARG_TYPE searchValue, POSITION startAfter) const {
    CNode* pNode = startAfter ? reinterpret_cast<CNode*>(startAfter)->pNext : m_pNodeHead;
    for (; pNode; pNode = pNode->pNext) {
        if (pNode->data == searchValue)
            return ToPos(pNode);
    }
    return nullptr;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::FindIndex(INT_PTR nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount)
        return nullptr;
    CNode* pNode = m_pNodeHead;
    while (nIndex-- > 0)
        pNode = pNode->pNext;
    return ToPos(pNode);
}

extern template class CList<void*, void*>;
extern template class CList<CObject*, CObject*>;
extern template class CList<CString, const CString&>;

class CPtrList : public CList<void*, void*> {
    DECLARE_DYNAMIC(CPtrList)
public:
    explicit CPtrList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
    ~CPtrList() override;
};

class CObList : public CList<CObject*, CObject*> {
    DECLARE_DYNAMIC(CObList)
public:
    explicit CObList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
    ~CObList() override;
};

// Elements keep embedded NUL bytes when given as CString; the LPCSTR forms
// take the text up to its first NUL. Find compares as CString comparisons
// do. Serialized as a count followed by the strings; loading appends.
class CStringList : public CList<CString, const CString&> {
    DECLARE_SERIAL(CStringList)
public:
    explicit CStringList(INT_PTR nBlockSize = 10) : CList(nBlockSize) {}
    ~CStringList() override;
    void Serialize(CArchive& ar) override;

    using CList::AddHead;
    using CList::AddTail;
    using CList::Find;
    using CList::InsertAfter;
    using CList::InsertBefore;
    using CList::SetAt;
    POSITION AddHead(LPCSTR newElement) { return AddHead(CString(newElement)); }
    POSITION AddTail(LPCSTR newElement) { return AddTail(CString(newElement)); }
    POSITION InsertBefore(POSITION position, LPCSTR newElement) {
        return InsertBefore(position, CString(newElement));
    }
    POSITION InsertAfter(POSITION position, LPCSTR newElement) {
        return InsertAfter(position, CString(newElement));
    }
    void SetAt(POSITION position, LPCSTR newElement) { SetAt(position, CString(newElement)); }
    POSITION Find(LPCSTR searchValue, POSITION startAfter = nullptr) const {
        return Find(CString(searchValue), startAfter);
    }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
template <class L>
constexpr bool CCollectionLayout::ListIsFixed() {
    return sizeof(L) == 28 && offsetof(L, m_pNodeHead) == 4 && offsetof(L, m_pNodeTail) == 8 &&
           offsetof(L, m_nCount) == 12 && offsetof(L, m_pNodeFree) == 16 &&
           offsetof(L, m_pBlocks) == 20 && offsetof(L, m_nBlockSize) == 24;
}
#pragma GCC diagnostic pop

static_assert(CCollectionLayout::ListIsFixed<CPtrList>(), "pointer list layout");
static_assert(CCollectionLayout::ListIsFixed<CObList>(), "object list layout");
static_assert(CCollectionLayout::ListIsFixed<CStringList>(), "string list layout");
