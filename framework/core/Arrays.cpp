#include "framework/core/Arrays.h"

#include "framework/core/Archive.h"

template class CArray<void*, void*>;
template class CArray<CObject*, CObject*>;
template class CArray<BYTE, BYTE>;
template class CArray<WORD, WORD>;
template class CArray<DWORD, DWORD>;
template class CArray<UINT, UINT>;
template class CArray<CString, const CString&>;

IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_DYNAMIC(CObArray, CObject)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)

CPtrArray::~CPtrArray() = default;
CObArray::~CObArray() = default;
CByteArray::~CByteArray() = default;
CWordArray::~CWordArray() = default;
CDWordArray::~CDWordArray() = default;
CUIntArray::~CUIntArray() = default;
CStringArray::~CStringArray() = default;

// Stores WriteCount(size) and then each element, or loads the same form.
// The count read is checked against the bytes left (each element takes at
// least nMinBytes) before any storage is made, and the elements go to a
// scratch array that replaces the contents only once all were read: a
// damaged archive throws and leaves the array as it was.
template <class A>
void CArraySerializer<A>::Run(A& self, CArchive& ar, UINT nMinBytes) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(self.m_nSize));
        for (INT_PTR i = 0; i < self.m_nSize; ++i)
            ar << self.m_pData[i];
        return;
    }
    const DWORD nCount = ar.ReadCount();
    ar.EnsureAvailable(static_cast<ULONGLONG>(nCount) * nMinBytes);
    A loaded;
    loaded.SetSize(static_cast<INT_PTR>(nCount));
    for (INT_PTR i = 0; i < loaded.m_nSize; ++i)
        ar >> loaded.m_pData[i];
    std::swap(self.m_pData, loaded.m_pData);
    std::swap(self.m_nSize, loaded.m_nSize);
    std::swap(self.m_nMaxSize, loaded.m_nMaxSize);
}

void CByteArray::Serialize(CArchive& ar) { CArraySerializer<CByteArray>::Run(*this, ar, 1); }
void CWordArray::Serialize(CArchive& ar) { CArraySerializer<CWordArray>::Run(*this, ar, 2); }
void CDWordArray::Serialize(CArchive& ar) { CArraySerializer<CDWordArray>::Run(*this, ar, 4); }
// A string takes at least its one-byte length.
void CStringArray::Serialize(CArchive& ar) { CArraySerializer<CStringArray>::Run(*this, ar, 1); }
