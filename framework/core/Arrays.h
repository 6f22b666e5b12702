// Growable arrays of the framework.
//
// Arrays cross the host boundary by pointer and the host reads and writes
// their fields directly, so every array object is exactly
//
//     +0 vtable   +4 m_pData   +8 m_nSize   +12 m_nMaxSize   +16 m_nGrowBy
//
// (20 bytes, pinned below), and the element storage comes from the C
// runtime's malloc/realloc/free so either side may grow or free it.
//
// Index errors never touch memory outside the elements: a bad index or a
// negative size or count throws CInvalidArgException* and leaves the array
// as it was. Running out of memory throws CMemoryException*, also leaving
// the array unchanged.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "framework/core/CString.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Object.h"
#include "framework/core/Types.h"

struct CCollectionLayout;
template <class A>
struct CArraySerializer;

// The element storage of every framework array. TYPE must be movable;
// trivially copyable element types are moved with realloc, others are
// move-constructed into the new block.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
public:
    CArray() = default;
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;
    ~CArray() override { FreeStorage(); }

    INT_PTR GetSize() const { return m_nSize; }
    INT_PTR GetCount() const { return m_nSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    INT_PTR GetUpperBound() const { return m_nSize - 1; }

    // nGrowBy < 0 keeps the current growth step. New elements are
    // value-initialised (null, 0, empty string).
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
    void FreeExtra();
    void RemoveAll() { FreeStorage(); }

    const TYPE& GetAt(INT_PTR nIndex) const { CheckIndex(nIndex); return m_pData[nIndex]; }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { CheckIndex(nIndex); m_pData[nIndex] = newElement; }
    TYPE& ElementAt(INT_PTR nIndex) { CheckIndex(nIndex); return m_pData[nIndex]; }
    const TYPE& ElementAt(INT_PTR nIndex) const { CheckIndex(nIndex); return m_pData[nIndex]; }
    const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }

    const TYPE* GetData() const { return m_pData; }
    TYPE* GetData() { return m_pData; }

    // Grows the array when nIndex is past the end.
    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement);
    // Index of the new element.
    INT_PTR Add(ARG_TYPE newElement);
    // Appends a copy of src (src may be this array); index of the first
    // appended element.
    INT_PTR Append(const CArray& src);
    void Copy(const CArray& src);

    // An index at or past the end first grows the array to nIndex (the
    // elements in between are empty), as SetAtGrow does.
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1);
    void InsertAt(INT_PTR nStartIndex, const CArray* pNewArray);
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);

protected:
    friend struct CCollectionLayout;
    template <class A>
    friend struct ::CArraySerializer;

    void CheckIndex(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= m_nSize)
            AfxThrowInvalidArgException();
    }
    // Makes room for at least nNewMax elements; the size does not change.
    void Reserve(INT_PTR nNewMax);
    void FreeStorage() noexcept;

    static constexpr INT_PTR kMaxElements =
        static_cast<INT_PTR>(0x7FFFFFFF / sizeof(TYPE));

    TYPE* m_pData = nullptr;
    INT_PTR m_nSize = 0;
    INT_PTR m_nMaxSize = 0;
    // -1 (or 0, as other binaries write it): grow by size/8, at least 4 and
    // at most 1024 elements.
    INT_PTR m_nGrowBy = -1;
};

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::FreeStorage() noexcept {
    if (m_pData) {
        if constexpr (!std::is_trivially_destructible_v<TYPE>) {
            for (INT_PTR i = 0; i < m_nSize; ++i)
                m_pData[i].~TYPE();
        }
        std::free(m_pData);
    }
    m_pData = nullptr;
    m_nSize = 0;
    m_nMaxSize = 0;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Reserve(INT_PTR nNewMax) {
    if (nNewMax <= m_nMaxSize)
        return;
    if (nNewMax > kMaxElements)
        AfxThrowMemoryException();
    const size_t nBytes = static_cast<size_t>(nNewMax) * sizeof(TYPE);
    TYPE* pNew;
    if constexpr (std::is_trivially_copyable_v<TYPE>) {
        pNew = static_cast<TYPE*>(std::realloc(m_pData, nBytes));
        if (!pNew)
            AfxThrowMemoryException();
    } else {
        pNew = static_cast<TYPE*>(std::malloc(nBytes));
        if (!pNew)
            AfxThrowMemoryException();
        for (INT_PTR i = 0; i < m_nSize; ++i) {
            ::new (static_cast<void*>(pNew + i)) TYPE(std::move(m_pData[i]));
            m_pData[i].~TYPE();
        }
        std::free(m_pData);
    }
    m_pData = pNew;
    m_nMaxSize = nNewMax;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(INT_PTR nNewSize, INT_PTR nGrowBy) {
    if (nNewSize < 0)
        AfxThrowInvalidArgException();
    if (nGrowBy >= 0)
        m_nGrowBy = nGrowBy;
    if (nNewSize == 0) {
        FreeStorage();
        return;
    }
    if (nNewSize > m_nMaxSize) {
        INT_PTR nNewMax;
        if (!m_pData) {
            // First storage: exactly what was asked, or one growth step.
            nNewMax = std::max(nNewSize, m_nGrowBy);
        } else {
            INT_PTR nStep = m_nGrowBy;
            if (nStep <= 0)
                nStep = std::clamp<INT_PTR>(m_nSize / 8, 4, 1024);
            nNewMax = m_nMaxSize > kMaxElements - nStep ? kMaxElements : m_nMaxSize + nStep;
            nNewMax = std::max(nNewSize, nNewMax);
        }
        Reserve(nNewMax);
    }
    if (nNewSize > m_nSize) {
        for (INT_PTR i = m_nSize; i < nNewSize; ++i)
            ::new (static_cast<void*>(m_pData + i)) TYPE();
    } else if constexpr (!std::is_trivially_destructible_v<TYPE>) {
        for (INT_PTR i = nNewSize; i < m_nSize; ++i)
            m_pData[i].~TYPE();
    }
    m_nSize = nNewSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::FreeExtra() {
    if (m_nSize == m_nMaxSize)
        return;
    if (m_nSize == 0) {
        FreeStorage();
        return;
    }
    if constexpr (std::is_trivially_copyable_v<TYPE>) {
        // Shrinking in place cannot fail in a way that loses data: on failure
        // the old, larger block is simply kept.
        if (TYPE* pNew = static_cast<TYPE*>(std::realloc(m_pData, m_nSize * sizeof(TYPE)))) {
            m_pData = pNew;
            m_nMaxSize = m_nSize;
        }
    } else {
        TYPE* pNew = static_cast<TYPE*>(std::malloc(m_nSize * sizeof(TYPE)));
        if (!pNew)
            return;
        for (INT_PTR i = 0; i < m_nSize; ++i) {
            ::new (static_cast<void*>(pNew + i)) TYPE(std::move(m_pData[i]));
            m_pData[i].~TYPE();
        }
        std::free(m_pData);
        m_pData = pNew;
        m_nMaxSize = m_nSize;
    }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement) {
    if (nIndex < 0)
        AfxThrowInvalidArgException();
    if (nIndex >= m_nSize) {
        if (nIndex >= kMaxElements)
            AfxThrowMemoryException();
        // newElement may refer into this array's storage, which may move.
        TYPE value(newElement);
        SetSize(nIndex + 1);
        m_pData[nIndex] = std::move(value);
    } else {
        m_pData[nIndex] = newElement;
    }
}

template <class TYPE, class ARG_TYPE>
INT_PTR CArray<TYPE, ARG_TYPE>::Add(ARG_TYPE newElement) {
    INT_PTR nIndex = m_nSize;
    SetAtGrow(nIndex, newElement);
    return nIndex;
}

template <class TYPE, class ARG_TYPE>
INT_PTR CArray<TYPE, ARG_TYPE>::Append(const CArray& src) {
    const INT_PTR nOldSize = m_nSize;
    const INT_PTR nCount = src.m_nSize;
    if (nCount == 0)
        return nOldSize;
    if (nCount > kMaxElements - nOldSize)
        AfxThrowMemoryException();
    SetSize(nOldSize + nCount);
    // When src is this array its first nCount elements are still the
    // originals, now in the (possibly moved) storage.
    for (INT_PTR i = 0; i < nCount; ++i)
        m_pData[nOldSize + i] = src.m_pData[i];
    return nOldSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Copy(const CArray& src) {
    if (&src == this)
        return;
    SetSize(src.m_nSize);
    for (INT_PTR i = 0; i < m_nSize; ++i)
        m_pData[i] = src.m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount) {
    if (nIndex < 0 || nCount < 0)
        AfxThrowInvalidArgException();
    if (nCount == 0)
        return;
    TYPE value(newElement);
    const INT_PTR nOldSize = m_nSize;
    if (nIndex >= nOldSize) {
        if (nCount > kMaxElements - nIndex)
            AfxThrowMemoryException();
        SetSize(nIndex + nCount);
    } else {
        if (nCount > kMaxElements - nOldSize)
            AfxThrowMemoryException();
        SetSize(nOldSize + nCount);
        std::move_backward(m_pData + nIndex, m_pData + nOldSize, m_pData + nOldSize + nCount);
    }
    std::fill(m_pData + nIndex, m_pData + nIndex + nCount, value);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nStartIndex, const CArray* pNewArray) {
    if (!pNewArray || nStartIndex < 0)
        AfxThrowInvalidArgException();
    const INT_PTR nCount = pNewArray->m_nSize;
    if (nCount == 0)
        return;
    const bool bSelf = pNewArray == this;
    InsertAt(nStartIndex, pNewArray->m_pData[0], nCount);
    // Inserting an array into itself: its originals now sit before the gap
    // and after it.
    for (INT_PTR i = 0; i < nCount; ++i) {
        INT_PTR nFrom = (bSelf && i >= nStartIndex) ? i + nCount : i;
        m_pData[nStartIndex + i] = pNewArray->m_pData[nFrom];
    }
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(INT_PTR nIndex, INT_PTR nCount) {
    if (nIndex < 0 || nCount < 0 || nIndex > m_nSize || nCount > m_nSize - nIndex)
        AfxThrowInvalidArgException();
    if (nCount == 0)
        return;
    std::move(m_pData + nIndex + nCount, m_pData + m_nSize, m_pData + nIndex);
    if constexpr (!std::is_trivially_destructible_v<TYPE>) {
        for (INT_PTR i = m_nSize - nCount; i < m_nSize; ++i)
            m_pData[i].~TYPE();
    }
    m_nSize -= nCount;
}

// Serialize of the arrays below (in Arrays.cpp).
template <class A>
struct CArraySerializer {
    static void Run(A& self, CArchive& ar, UINT nMinBytes);
};

extern template class CArray<void*, void*>;
extern template class CArray<CObject*, CObject*>;
extern template class CArray<BYTE, BYTE>;
extern template class CArray<WORD, WORD>;
extern template class CArray<DWORD, DWORD>;
extern template class CArray<UINT, UINT>;
extern template class CArray<CString, const CString&>;

class CPtrArray : public CArray<void*, void*> {
    DECLARE_DYNAMIC(CPtrArray)
public:
    CPtrArray() = default;
    ~CPtrArray() override;
};

class CObArray : public CArray<CObject*, CObject*> {
    DECLARE_DYNAMIC(CObArray)
public:
    CObArray() = default;
    ~CObArray() override;
};

// Serialized as a count followed by the raw bytes.
class CByteArray : public CArray<BYTE, BYTE> {
    DECLARE_SERIAL(CByteArray)
public:
    CByteArray() = default;
    ~CByteArray() override;
    void Serialize(CArchive& ar) override;
};

// Serialized as a count followed by little-endian 16-bit elements.
class CWordArray : public CArray<WORD, WORD> {
    DECLARE_SERIAL(CWordArray)
public:
    CWordArray() = default;
    ~CWordArray() override;
    void Serialize(CArchive& ar) override;
};

// Serialized as a count followed by little-endian 32-bit elements.
class CDWordArray : public CArray<DWORD, DWORD> {
    DECLARE_SERIAL(CDWordArray)
public:
    CDWordArray() = default;
    ~CDWordArray() override;
    void Serialize(CArchive& ar) override;
};

class CUIntArray : public CArray<UINT, UINT> {
    DECLARE_DYNAMIC(CUIntArray)
public:
    CUIntArray() = default;
    ~CUIntArray() override;
};

// Elements keep embedded NUL bytes when given as CString; the LPCSTR forms
// take the text up to its first NUL (null is the empty string). Serialized as
// a count followed by the strings in the archive's string form.
class CStringArray : public CArray<CString, const CString&> {
    DECLARE_SERIAL(CStringArray)
public:
    CStringArray() = default;
    ~CStringArray() override;
    void Serialize(CArchive& ar) override;

    using CArray::Add;
    using CArray::InsertAt;
    using CArray::SetAt;
    using CArray::SetAtGrow;
    INT_PTR Add(LPCSTR newElement) { return Add(CString(newElement)); }
    void SetAt(INT_PTR nIndex, LPCSTR newElement) { SetAt(nIndex, CString(newElement)); }
    void SetAtGrow(INT_PTR nIndex, LPCSTR newElement) { SetAtGrow(nIndex, CString(newElement)); }
    void InsertAt(INT_PTR nIndex, LPCSTR newElement, INT_PTR nCount = 1) {
        InsertAt(nIndex, CString(newElement), nCount);
    }
};

// The byte layout other binaries rely on (offsets taken through a friend so
// the fields can stay protected).
struct CCollectionLayout {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    template <class A>
    static constexpr bool ArrayIsFixed() {
        return sizeof(A) == 20 && offsetof(A, m_pData) == 4 && offsetof(A, m_nSize) == 8 &&
               offsetof(A, m_nMaxSize) == 12 && offsetof(A, m_nGrowBy) == 16;
    }
    template <class L>
    static constexpr bool ListIsFixed();
    template <class M>
    static constexpr bool MapIsFixed();
#pragma GCC diagnostic pop
};

static_assert(CCollectionLayout::ArrayIsFixed<CPtrArray>(), "pointer array: vtable, data, size, capacity, growth");
static_assert(CCollectionLayout::ArrayIsFixed<CObArray>(), "object array layout");
static_assert(CCollectionLayout::ArrayIsFixed<CByteArray>(), "byte array layout");
static_assert(CCollectionLayout::ArrayIsFixed<CWordArray>(), "word array layout");
static_assert(CCollectionLayout::ArrayIsFixed<CDWordArray>(), "dword array layout");
static_assert(CCollectionLayout::ArrayIsFixed<CUIntArray>(), "uint array layout");
static_assert(CCollectionLayout::ArrayIsFixed<CStringArray>(), "string array layout");
static_assert(sizeof(CString) == 4, "string array elements are one pointer each");
