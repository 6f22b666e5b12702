#include "framework/core/Maps.h"

#include "framework/core/Archive.h"

UINT HashKey(LPCSTR key) {
    UINT nHash = 0;
    if (key) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p)
            nHash = (nHash << 5) + nHash + *p;
    }
    return nHash;
}

template class CMap<CString, LPCSTR, CObject*, CObject*>;
template class CMap<CString, LPCSTR, void*, void*>;
template class CMap<CString, LPCSTR, CString, const CString&>;
template class CMap<void*, void*, void*, void*>;
template class CMap<WORD, WORD, void*, void*>;

IMPLEMENT_DYNAMIC(CMapStringToOb, CObject)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)

CMapStringToOb::~CMapStringToOb() = default;
CMapStringToPtr::~CMapStringToPtr() = default;
CMapStringToString::~CMapStringToString() = default;
CMapPtrToPtr::~CMapPtrToPtr() = default;
CMapWordToPtr::~CMapWordToPtr() = default;

// WriteCount(count) and then key, value, key, value... in walk order.
// Loading sets every pair read (adding or replacing), and only once all of
// them were read: a damaged archive throws and leaves the map as it was.
void CMapStringToString::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(m_nCount));
        CString key, value;
        for (POSITION pos = GetStartPosition(); pos;) {
            GetNextAssoc(pos, key, value);
            ar << key << value;
        }
        return;
    }
    const DWORD nCount = ar.ReadCount();
    // Each pair takes at least two one-byte lengths.
    ar.EnsureAvailable(static_cast<ULONGLONG>(nCount) * 2);
    CStringList pairs;
    CString text;
    for (DWORD i = 0; i < 2 * static_cast<ULONGLONG>(nCount); ++i) {
        ar >> text;
        pairs.AddTail(text);
    }
    for (POSITION pos = pairs.GetHeadPosition(); pos;) {
        const CString& key = pairs.GetNext(pos);
        SetAt(key, pairs.GetNext(pos));
    }
}
