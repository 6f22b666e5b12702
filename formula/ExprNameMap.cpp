/*
 * Keeps a string-to-object map together with a separate array of the values in storing order, and
 * builds the keys that put a formula's type in front of its name. SetAt feeds both structures,
 * while AddIfAbsent and operator[] reach only the map, so the two can hold different values.
 * Operations that may alter the shared expression map advance one global counter, which holders of
 * copied entries compare with the count they kept. What the code needs to know of a value comes
 * through two replaceable function pointers.
 */
#include "formula/ExprNameMap.h"

#include "formula/Expression.h"

namespace {

DWORD NoFlags(const CObject*)
{
    return 0;
}

CString NoKey(const CObject*)
{
    return CString();
}

// Never null, because the defaults stand in for missing hooks; the callers below therefore call
// through both without a test.
PFN_VALUE_FLAGS g_pfnValueFlags = &NoFlags;
PFN_VALUE_KEY g_pfnValueKey = &NoKey;

DWORD g_dwExprMapChanges = 0;

// The map operations count only the changes of the shared expression map.
void NoteChangeOf(const CExprNameMap* pMap) noexcept
{
    // Identity decides, not content. The null test keeps a null pMap from matching while no shared
    // map exists.
    if (pMap && pMap == GetSharedExprMap())
        ++g_dwExprMapChanges;
}

}  // namespace

DWORD GetExprMapChangeCount() noexcept { return g_dwExprMapChanges; }
void NoteExprMapChange() noexcept { ++g_dwExprMapChanges; }

bool MapHoldsValue(const CExprNameMap* pMap, const void* pValue)
{
    return pMap && pValue && !pMap->FindName(static_cast<const CObject*>(pValue)).IsEmpty();
}

void SetNameMapValueHooks(PFN_VALUE_FLAGS pfnFlags, PFN_VALUE_KEY pfnKey,
                          PFN_VALUE_FLAGS* pOldFlags, PFN_VALUE_KEY* pOldKey) noexcept
{
    // The old pair is read before it is overwritten. A default is reported as null, and passing
    // null installs the default again, so handing the returned pair back restores the former state
    // exactly.
    if (pOldFlags)
        *pOldFlags = g_pfnValueFlags == &NoFlags ? nullptr : g_pfnValueFlags;
    if (pOldKey)
        *pOldKey = g_pfnValueKey == &NoKey ? nullptr : g_pfnValueKey;
    g_pfnValueFlags = pfnFlags ? pfnFlags : &NoFlags;
    g_pfnValueKey = pfnKey ? pfnKey : &NoKey;
}

IMPLEMENT_DYNAMIC(CExprNameMapBase, CMapStringToOb)
IMPLEMENT_DYNCREATE(CExprNameMap, CExprNameMapBase)

CExprNameMapBase::~CExprNameMapBase()
{
    delete m_pOrder;
    m_pOrder = nullptr;
}

void CExprNameMap::SetAt(LPCSTR name, CObject* pValue)
{
    NoteChangeOf(this);
    CObject* pOld = nullptr;
    if (CMapStringToOb::Lookup(name, pOld) && pOld) {
        // The old value leaves the order even when it is the one being stored: with order A, B,
        // storing A again under its name gives B, A rather than a second A.
        RemoveFromOrder(pOld);
        if (pOld != pValue) {
            // The entry must not point at a deleted value if storing fails.
            CMapStringToOb::operator[](name) = nullptr;
            delete pOld;
        }
    }
    CMapStringToOb::SetAt(name, pValue);
    if (!m_pOrder)
        m_pOrder = new CPtrArray;
    m_pOrder->Add(pValue);
}

CObject* CExprNameMap::AddIfAbsent(LPCSTR name, CObject* pValue)
{
    // The hook is asked only when there is a value to pass, which keeps the promise that it never
    // sees null.
    const CString key = (name && *name && pValue) ? g_pfnValueKey(pValue) : CString(name);
    CObject* pExisting = nullptr;
    if (CMapStringToOb::Lookup(key, pExisting))
        return nullptr;
    // Counted only once the key is known to be absent, so a refused add leaves the counter alone.
    NoteChangeOf(this);
    CMapStringToOb::SetAt(key, pValue);
    return pValue;
}

BOOL CExprNameMap::LookupFormula(LPCSTR name, int type, CObject*& rValue) const
{
    return CMapStringToOb::Lookup(MakeFormulaKey(type, name), rValue);
}

CObject*& CExprNameMap::operator[](LPCSTR name)
{
    // The caller may store through the slot.
    NoteChangeOf(this);
    return CMapStringToOb::operator[](name);
}

BOOL CExprNameMap::RemoveKey(LPCSTR name)
{
    // Counts even when the name turns out to be absent; RemoveAndDelete counts only after finding
    // the entry.
    NoteChangeOf(this);
    return CMapStringToOb::RemoveKey(name);
}

BOOL CExprNameMap::RemoveFormula(LPCSTR name, int type)
{
    return RemoveKey(MakeFormulaKey(type, name));
}

BOOL CExprNameMap::RemoveAndDelete(LPCSTR name)
{
    CObject* pValue = nullptr;
    if (!CMapStringToOb::Lookup(name, pValue))
        return FALSE;
    NoteChangeOf(this);
    // Entry and order slot both go before the delete, so the value's destructor cannot meet itself
    // here.
    CMapStringToOb::RemoveKey(name);
    if (pValue) {
        RemoveFromOrder(pValue);
        delete pValue;
    }
    return TRUE;
}

BOOL CExprNameMap::RemoveAndDeleteFormula(LPCSTR name, int type)
{
    return RemoveAndDelete(MakeFormulaKey(type, name));
}

int CExprNameMap::RemoveValue(const CObject* pValue)
{
    // Keys are gathered first because removing entries during the walk could invalidate the
    // position. Each RemoveKey counts separately, so a value under two names in the shared map
    // advances the counter by 2.
    CStringArray keys;
    POSITION pos = GetStartPosition();
    while (pos) {
        CString key;
        CObject* pStored = nullptr;
        GetNextAssoc(pos, key, pStored);
        if (pStored == pValue)
            keys.Add(key);
    }
    for (INT_PTR i = 0; i < keys.GetSize(); ++i)
        RemoveKey(keys[i]);
    RemoveFromOrder(pValue);
    return static_cast<int>(keys.GetSize());
}

void CExprNameMap::RemoveFromOrder(const CObject* pValue)
{
    if (!m_pOrder)
        return;
    // Runs backwards because RemoveAt shifts later items down: in A, B, B a forward walk would
    // remove index 1 and then step past the second B.
    for (INT_PTR i = m_pOrder->GetSize() - 1; i >= 0; --i) {
        if (m_pOrder->GetAt(i) == pValue)
            m_pOrder->RemoveAt(i);
    }
}

CExprNameMap* CExprNameMap::RemoveAll(CExprNameMap* pMap, BOOL bDeleteMap)
{
    if (!pMap)
        return nullptr;
    NoteChangeOf(pMap);
    // The values are collected (each object once, in case one was stored
    // under two names) and deleted only after the map is empty, so that no
    // destructor finds a stale entry here.
    CPtrArray values;
    CMapPtrToPtr seen;
    // Only map entries are walked. A value taken out by RemoveKey may still be in the order, but
    // it belongs to the caller and is not deleted here.
    POSITION pos = pMap->GetStartPosition();
    while (pos) {
        CString key;
        CObject* pValue = nullptr;
        pMap->GetNextAssoc(pos, key, pValue);
        void* pDummy;
        if (pValue && !seen.Lookup(pValue, pDummy)) {
            seen.SetAt(pValue, pValue);
            values.Add(pValue);
        }
    }
    pMap->CMapStringToOb::RemoveAll();
    delete pMap->m_pOrder;
    pMap->m_pOrder = nullptr;
    for (INT_PTR i = 0; i < values.GetSize(); ++i)
        delete static_cast<CObject*>(values.GetAt(i));
    if (bDeleteMap) {
        delete pMap;
        return nullptr;
    }
    return pMap;
}

CString CExprNameMap::FindName(const CObject* pValue) const
{
    POSITION pos = GetStartPosition();
    while (pos) {
        CString key;
        CObject* pStored = nullptr;
        GetNextAssoc(pos, key, pStored);
        if (pStored == pValue)
            return key;
    }
    return CString();
}

WORD CExprNameMap::CountPlain(WORD& rDrawn) const
{
    rDrawn = 0;
    WORD nPlain = 0;
    if (!m_pOrder)
        return 0;
    for (INT_PTR i = 0; i < m_pOrder->GetSize(); ++i) {
        const CObject* pValue = static_cast<const CObject*>(m_pOrder->GetAt(i));
        // The hook reads the object, so a deleted value must have left the order before this runs.
        // An order of one drawn value, one null and one undrawn value gives rDrawn 1 and result 2.
        if (pValue && (g_pfnValueFlags(pValue) & kValueDrawnLine))
            ++rDrawn;
        else
            ++nPlain;
    }
    return nPlain;
}

CObject* CExprNameMap::GetOrderAt(INT_PTR i) const
{
    if (!m_pOrder || i < 0 || i >= m_pOrder->GetSize())
        return nullptr;
    return static_cast<CObject*>(m_pOrder->GetAt(i));
}

char FormulaKeyChar(int type) noexcept
{
    // Only the low byte counts: 258 is treated as 2 and gives '3', and 256 gives no character.
    switch (static_cast<BYTE>(type)) {
    case 0: return '\0';
    case 1: return '1';
    case 2: return '3';
    case 4: return '2';
    case 8: return '4';
    case 16: return '6';
    case 17: return '5';
    default: return static_cast<char>(static_cast<BYTE>(type));
    }
}

CString MakeFormulaKey(int type, LPCSTR name)
{
    CString key(name);
    const char ch = FormulaKeyChar(type);
    // Type 4 with name "ABC" gives "2ABC"; type 0 leaves "ABC".
    if (ch)
        key.Insert(0, ch);
    return key;
}

int FormulaTypeToImage(int type) noexcept
{
    // Unlike the key character, this compares the whole int, so 258 falls to the default 7 instead
    // of the 3 given for type 2.
    switch (type) {
    case 2: return 3;
    case 4: return 4;
    case 8: return 8;
    case 16: return 27;
    case 17: return 9;
    default: return 7;
    }
}
