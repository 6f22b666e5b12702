#include "framework/core/Lists.h"

#include <cstdlib>

#include "framework/core/Archive.h"

CPlex* CPlex::Create(CPlex*& pHead, UINT_PTR nMax, UINT_PTR cbElement) {
    if (nMax == 0 || cbElement == 0 || nMax > (0x7FFFFFFFu - sizeof(CPlex)) / cbElement)
        AfxThrowMemoryException();
    CPlex* p = static_cast<CPlex*>(std::malloc(sizeof(CPlex) + nMax * cbElement));
    if (!p)
        AfxThrowMemoryException();
    p->pNext = pHead;
    pHead = p;
    return p;
}

void CPlex::FreeDataChain() noexcept {
    CPlex* p = this;
    while (p) {
        CPlex* pNext = p->pNext;
        std::free(p);
        p = pNext;
    }
}

template class CList<void*, void*>;
template class CList<CObject*, CObject*>;
template class CList<CString, const CString&>;

IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_DYNAMIC(CObList, CObject)
IMPLEMENT_SERIAL(CStringList, CObject, 0)

CPtrList::~CPtrList() = default;
CObList::~CObList() = default;
CStringList::~CStringList() = default;

// WriteCount(count) and the strings from head to tail. Loading appends, and
// only once every string was read: a damaged archive throws and leaves the
// list as it was.
void CStringList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(m_nCount));
        for (CNode* pNode = m_pNodeHead; pNode; pNode = pNode->pNext)
            ar << pNode->data;
        return;
    }
    const DWORD nCount = ar.ReadCount();
    ar.EnsureAvailable(nCount);  // a string takes at least its one-byte length
    CStringList loaded(m_nBlockSize);
    CString text;
    for (DWORD i = 0; i < nCount; ++i) {
        ar >> text;
        loaded.AddTail(text);
    }
    AddTail(&loaded);
}
