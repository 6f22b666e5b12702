// Hash maps of the framework.
//
// Object layout (28 bytes, pinned below), as other binaries see it:
//
//     +0 vtable  +4 bucket table  +8 bucket count  +12 count
//     +16 free associations  +20 association blocks  +24 block size
//
// The bucket table is made on the first insertion (17 buckets unless
// InitHashTable chose otherwise); associations are carved from blocks of
// `block size` entries taken from malloc and all released when the map
// becomes empty.
//
// Hashing is fixed, never the process's: a string key hashes its bytes up to
// the first NUL as h = (h << 5) + h + byte (unsigned 32-bit, from 0, bytes
// unsigned); a pointer or word key hashes as its value >> 4. An entry lives
// in bucket hash % bucket count.
//
// Walk order (GetStartPosition/GetNextAssoc): buckets in ascending index, and
// within a bucket the most recently added key first. For string keys the
// order thus depends only on the keys, the order they were added and the
// bucket count, never on addresses. Removing the entry just returned by
// GetNextAssoc does not disturb the walk.
#pragma once

#include <cstring>
#include <new>
#include <type_traits>

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Exceptions.h"
#include "framework/core/Lists.h"
#include "framework/core/Object.h"
#include "framework/core/Types.h"

// The hashes described above. A null string hashes as the empty string.
UINT HashKey(LPCSTR key);
inline UINT HashKey(const void* key) { return static_cast<UINT>(reinterpret_cast<UINT_PTR>(key) >> 4); }
inline UINT HashKey(WORD key) { return static_cast<UINT>(key) >> 4; }

// Key equality matching the hashes: string keys compare as C strings (a
// null key is the empty string).
inline bool AfxCollectionKeysEqual(const CString& stored, LPCSTR key) {
    return std::strcmp(stored.GetString(), key ? key : "") == 0;
}
template <class KEY, class ARG_KEY>
inline bool AfxCollectionKeysEqual(const KEY& stored, ARG_KEY key) {
    return stored == key;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
protected:
    struct CAssoc {
        CAssoc* pNext;
        UINT nHashValue;  // full hash of the key, before the modulo
        KEY key;
        VALUE value;
    };
    static_assert(alignof(CAssoc) <= alignof(CPlex), "associations follow an 8-byte aligned block header");

public:
    explicit CMap(INT_PTR nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;
    ~CMap() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    BOOL Lookup(ARG_KEY key, VALUE& rValue) const;
    // Points rKey at the stored key (for string maps, its characters).
    BOOL LookupKey(ARG_KEY key, ARG_KEY& rKey) const;
    // The value slot of key, made (null, 0 or empty) when absent.
    VALUE& operator[](ARG_KEY key);
    // Adds the key or replaces its value.
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key);
    void RemoveAll() noexcept;

    POSITION GetStartPosition() const;
    // Fills the entry at rNextPosition and moves rNextPosition to the next
    // entry of the walk (null after the last).
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const;

    UINT GetHashTableSize() const { return m_nHashTableSize; }
    // Sets the bucket count (0 throws CInvalidArgException*). Entries already
    // present are redistributed; the table is made now when bAllocNow.
    void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE);

    static UINT HashKey(ARG_KEY key) { return ::HashKey(key); }

protected:
    friend struct CCollectionLayout;

    CAssoc* GetAssocAt(ARG_KEY key, UINT& nHashValue) const;
    CAssoc* NewAssoc(ARG_KEY key);
    void FreeAssoc(CAssoc* pAssoc) noexcept;
    static CAssoc** AllocTable(UINT nHashSize);

    CAssoc** m_pHashTable = nullptr;
    UINT m_nHashTableSize = 17;
    INT_PTR m_nCount = 0;
    CAssoc* m_pFreeList = nullptr;
    CPlex* m_pBlocks = nullptr;
    INT_PTR m_nBlockSize;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc** CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::AllocTable(
    UINT nHashSize) {
    if (nHashSize > 0x3FFFFFFFu)
        AfxThrowMemoryException();
    void* p = std::calloc(nHashSize, sizeof(CAssoc*));
    if (!p)
        AfxThrowMemoryException();
    return static_cast<CAssoc**>(p);
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::InitHashTable(UINT nHashSize, BOOL bAllocNow) {
    if (nHashSize == 0)
        AfxThrowInvalidArgException();
    if (m_nCount == 0) {
        std::free(m_pHashTable);
        m_pHashTable = nullptr;
        m_nHashTableSize = nHashSize;
        if (bAllocNow)
            m_pHashTable = AllocTable(nHashSize);
        return;
    }
    CAssoc** pNewTable = AllocTable(nHashSize);
    for (UINT nBucket = 0; nBucket < m_nHashTableSize; ++nBucket) {
        for (CAssoc* pAssoc = m_pHashTable[nBucket]; pAssoc;) {
            CAssoc* pNext = pAssoc->pNext;
            CAssoc*& rHead = pNewTable[pAssoc->nHashValue % nHashSize];
            pAssoc->pNext = rHead;
            rHead = pAssoc;
            pAssoc = pNext;
        }
    }
    std::free(m_pHashTable);
    m_pHashTable = pNewTable;
    m_nHashTableSize = nHashSize;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveAll() noexcept {
    if (m_pHashTable) {
        for (UINT nBucket = 0; nBucket < m_nHashTableSize; ++nBucket) {
            for (CAssoc* pAssoc = m_pHashTable[nBucket]; pAssoc; pAssoc = pAssoc->pNext) {
                pAssoc->key.~KEY();
                pAssoc->value.~VALUE();
            }
        }
        std::free(m_pHashTable);
        m_pHashTable = nullptr;
    }
    if (m_pBlocks)
        m_pBlocks->FreeDataChain();
    m_pBlocks = nullptr;
    m_pFreeList = nullptr;
    m_nCount = 0;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc* CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetAssocAt(
    ARG_KEY key, UINT& nHashValue) const {
    nHashValue = HashKey(key);
    if (!m_pHashTable)
        return nullptr;
    for (CAssoc* pAssoc = m_pHashTable[nHashValue % m_nHashTableSize]; pAssoc; pAssoc = pAssoc->pNext) {
        if (pAssoc->nHashValue == nHashValue && AfxCollectionKeysEqual(pAssoc->key, key))
            return pAssoc;
    }
    return nullptr;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc* CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::NewAssoc(
    ARG_KEY key) {
    if (!m_pFreeList) {
        CPlex* pBlock = CPlex::Create(m_pBlocks, static_cast<UINT_PTR>(m_nBlockSize), sizeof(CAssoc));
        CAssoc* pAssoc = static_cast<CAssoc*>(pBlock->data()) + m_nBlockSize;
        for (INT_PTR i = m_nBlockSize; i > 0; --i) {
            --pAssoc;
            pAssoc->pNext = m_pFreeList;
            m_pFreeList = pAssoc;
        }
    }
    CAssoc* pAssoc = m_pFreeList;
    // Construct before unlinking: if the key copy throws, the entry stays free.
    ::new (static_cast<void*>(&pAssoc->key)) KEY(key);
    ::new (static_cast<void*>(&pAssoc->value)) VALUE();
    m_pFreeList = pAssoc->pNext;
    ++m_nCount;
    return pAssoc;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::FreeAssoc(CAssoc* pAssoc) noexcept {
    pAssoc->key.~KEY();
    pAssoc->value.~VALUE();
    pAssoc->pNext = m_pFreeList;
    m_pFreeList = pAssoc;
    if (--m_nCount == 0)
        RemoveAll();
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Lookup(ARG_KEY key, VALUE& rValue) const {
    UINT nHashValue;
    CAssoc* pAssoc = GetAssocAt(key, nHashValue);
    if (!pAssoc)
        return FALSE;
    rValue = pAssoc->value;
    return TRUE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::LookupKey(ARG_KEY key, ARG_KEY& rKey) const {
    UINT nHashValue;
    CAssoc* pAssoc = GetAssocAt(key, nHashValue);
    if (!pAssoc)
        return FALSE;
    rKey = pAssoc->key;
    return TRUE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
VALUE& CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::operator[](ARG_KEY key) {
    UINT nHashValue;
    if (CAssoc* pAssoc = GetAssocAt(key, nHashValue))
        return pAssoc->value;
    if (!m_pHashTable)
        m_pHashTable = AllocTable(m_nHashTableSize);
    CAssoc* pAssoc = NewAssoc(key);
    pAssoc->nHashValue = nHashValue;
    CAssoc*& rHead = m_pHashTable[nHashValue % m_nHashTableSize];
    pAssoc->pNext = rHead;
    rHead = pAssoc;
    return pAssoc->value;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveKey(ARG_KEY key) {
    if (!m_pHashTable)
        return FALSE;
    const UINT nHashValue = HashKey(key);
    for (CAssoc** ppLink = &m_pHashTable[nHashValue % m_nHashTableSize]; *ppLink;
         ppLink = &(*ppLink)->pNext) {
        CAssoc* pAssoc = *ppLink;
        if (pAssoc->nHashValue == nHashValue && AfxCollectionKeysEqual(pAssoc->key, key)) {
            *ppLink = pAssoc->pNext;
            FreeAssoc(pAssoc);
            return TRUE;
        }
    }
    return FALSE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
POSITION CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetStartPosition() const {
    if (m_nCount == 0 || !m_pHashTable)
        return nullptr;
    for (UINT nBucket = 0; nBucket < m_nHashTableSize; ++nBucket) {
        if (m_pHashTable[nBucket])
            return reinterpret_cast<POSITION>(m_pHashTable[nBucket]);
    }
    return nullptr;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetNextAssoc(POSITION& rNextPosition, KEY& rKey,
                                                        VALUE& rValue) const {
    if (!rNextPosition)
        AfxThrowInvalidArgException();
    CAssoc* pAssoc = reinterpret_cast<CAssoc*>(rNextPosition);
    CAssoc* pNext = pAssoc->pNext;
    for (UINT nBucket = pAssoc->nHashValue % m_nHashTableSize + 1; !pNext && nBucket < m_nHashTableSize;
         ++nBucket)
        pNext = m_pHashTable[nBucket];
    rNextPosition = reinterpret_cast<POSITION>(pNext);
    rKey = pAssoc->key;
    rValue = pAssoc->value;
}

extern template class CMap<CString, LPCSTR, CObject*, CObject*>;
extern template class CMap<CString, LPCSTR, void*, void*>;
extern template class CMap<CString, LPCSTR, CString, const CString&>;
extern template class CMap<void*, void*, void*, void*>;
extern template class CMap<WORD, WORD, void*, void*>;

class CMapStringToOb : public CMap<CString, LPCSTR, CObject*, CObject*> {
    DECLARE_DYNAMIC(CMapStringToOb)
public:
    explicit CMapStringToOb(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
    ~CMapStringToOb() override;
};

class CMapStringToPtr : public CMap<CString, LPCSTR, void*, void*> {
    DECLARE_DYNAMIC(CMapStringToPtr)
public:
    explicit CMapStringToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
    ~CMapStringToPtr() override;
};

// Values keep embedded NUL bytes. Serialized as a count followed by key and
// value strings in walk order; loading adds to (or replaces in) the map.
class CMapStringToString : public CMap<CString, LPCSTR, CString, const CString&> {
    DECLARE_SERIAL(CMapStringToString)
public:
    explicit CMapStringToString(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
    ~CMapStringToString() override;
    void Serialize(CArchive& ar) override;
};

class CMapPtrToPtr : public CMap<void*, void*, void*, void*> {
    DECLARE_DYNAMIC(CMapPtrToPtr)
public:
    explicit CMapPtrToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
    ~CMapPtrToPtr() override;
};

class CMapWordToPtr : public CMap<WORD, WORD, void*, void*> {
    DECLARE_DYNAMIC(CMapWordToPtr)
public:
    explicit CMapWordToPtr(INT_PTR nBlockSize = 10) : CMap(nBlockSize) {}
    ~CMapWordToPtr() override;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
template <class M>
constexpr bool CCollectionLayout::MapIsFixed() {
    return sizeof(M) == 28 && offsetof(M, m_pHashTable) == 4 && offsetof(M, m_nHashTableSize) == 8 &&
           offsetof(M, m_nCount) == 12 && offsetof(M, m_pFreeList) == 16 &&
           offsetof(M, m_pBlocks) == 20 && offsetof(M, m_nBlockSize) == 24;
}
#pragma GCC diagnostic pop

static_assert(CCollectionLayout::MapIsFixed<CMapStringToOb>(), "string-to-object map layout");
static_assert(CCollectionLayout::MapIsFixed<CMapStringToPtr>(), "string-to-pointer map layout");
static_assert(CCollectionLayout::MapIsFixed<CMapStringToString>(), "string-to-string map layout");
static_assert(CCollectionLayout::MapIsFixed<CMapPtrToPtr>(), "pointer-to-pointer map layout");
static_assert(CCollectionLayout::MapIsFixed<CMapWordToPtr>(), "word-to-pointer map layout");
