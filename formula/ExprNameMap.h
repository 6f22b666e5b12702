// The ordered name map of the formula language, and formula keys.
//
// A string-to-object map that also remembers the order in which values were
// stored (SetAt). It owns its values: framework objects of the value family,
// deleted through their virtual destructor. Keys are compared exactly;
// callers upper-case and normalise names first.
#pragma once

#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Maps.h"
#include "framework/core/Types.h"

// Flag of a value: an output line that is drawn.
constexpr DWORD kValueDrawnLine = 0x200000;

// What the map needs to know of its values, which are defined by the value
// classes above this layer: their flag word and their own key. The value
// classes install both; until then every value reads as flags 0 and an
// empty key. A null object never reaches the hooks.
typedef DWORD (*PFN_VALUE_FLAGS)(const CObject* pValue);
typedef CString (*PFN_VALUE_KEY)(const CObject* pValue);
// The previous pair is returned through the optional pointers (null when none
// was installed), so a caller can put it back.
void SetNameMapValueHooks(PFN_VALUE_FLAGS pfnFlags, PFN_VALUE_KEY pfnKey,
                          PFN_VALUE_FLAGS* pOldFlags = nullptr, PFN_VALUE_KEY* pOldKey = nullptr) noexcept;

class CExprNameMapBase : public CMapStringToOb {
    DECLARE_DYNAMIC(CExprNameMapBase)
public:
    CExprNameMapBase() : CMapStringToOb(10) {}
    // Deletes the order array and the map, never the values (see
    // CExprNameMap::RemoveAll).
    ~CExprNameMapBase() override;

protected:
    CPtrArray* m_pOrder = nullptr;  // values in storing order; made by the first SetAt
};

class CExprNameMap : public CExprNameMapBase {
    DECLARE_DYNCREATE(CExprNameMap)
public:
    CExprNameMap() = default;

    // Stores name -> value and appends the value to the order. A value that
    // the name held before leaves the order and is deleted, unless it is the
    // very object being stored (which then moves to the end of the order).
    void SetAt(LPCSTR name, CObject* pValue);
    BOOL Lookup(LPCSTR name, CObject*& rValue) const { return CMapStringToOb::Lookup(name, rValue); }
    // The value slot of name, made empty when absent; not in the order.
    CObject*& operator[](LPCSTR name);
    // Stores under the value's own key when both a non-empty name and a
    // value are given, else under name; not in the order. Null (and nothing
    // stored) when the key is present already.
    CObject* AddIfAbsent(LPCSTR name, CObject* pValue);

    BOOL LookupFormula(LPCSTR name, int type, CObject*& rValue) const;
    // Removes the entry of the formula key. The value stays in the order and
    // passes to the caller; a caller that deletes it must first take it out
    // of the order (RemoveFromOrder), or use RemoveAndDeleteFormula.
    BOOL RemoveFormula(LPCSTR name, int type);
    BOOL RemoveKey(LPCSTR name);
    // Removes the entry, takes its value out of the order and deletes it.
    BOOL RemoveAndDelete(LPCSTR name);
    BOOL RemoveAndDeleteFormula(LPCSTR name, int type);
    // Removes every entry that holds the object, and the object from the
    // order; the object passes to the caller. The number of entries removed.
    int RemoveValue(const CObject* pValue);
    // Removes every occurrence of the pointer from the order.
    void RemoveFromOrder(const CObject* pValue);

    // Null for a null map. Otherwise deletes every value of the map (each
    // distinct object once), empties it and deletes the order array; then
    // deletes the map and returns null when bDeleteMap, else returns it.
    static CExprNameMap* RemoveAll(CExprNameMap* pMap, BOOL bDeleteMap);

    // The key under which pValue is stored (the map's walk order decides
    // between several), or empty.
    CString FindName(const CObject* pValue) const;
    // Walks the order: rDrawn receives the number of values flagged
    // kValueDrawnLine, the result is the number of the others (null entries
    // included). Both 0 without an order. 16-bit counts.
    WORD CountPlain(WORD& rDrawn) const;

    // The order: values in storing order (entries may have left the map).
    INT_PTR GetOrderCount() const { return m_pOrder ? m_pOrder->GetSize() : 0; }
    CObject* GetOrderAt(INT_PTR i) const;
};
static_assert(sizeof(CExprNameMap) == 32, "framework map (28 bytes) and the order pointer");

// The key character of a formula type: '1' for 1, '3' for 2, '2' for 4, '4'
// for 8, '6' for 16, '5' for 17, none (0) for 0, the type byte itself for any
// other type.
char FormulaKeyChar(int type) noexcept;
// The formula key: the key character followed by the name, or the bare name
// when the type has none.
CString MakeFormulaKey(int type, LPCSTR name);
// Every change the module makes to the shared expression map advances one
// counter: the map's own operations below do it themselves when they run on
// that map (storing, adding, removing, emptying), and the value classes do it
// when a value is reset in place. A holder of copies of the map's entries
// (the editor's insert popup) keeps the count it filled itself at and knows
// its entries may be gone when the count moved. A change made some other way
// calls NoteExprMapChange.
DWORD GetExprMapChangeCount() noexcept;
void NoteExprMapChange() noexcept;
// Whether the map holds the very object as a value (compared by pointer, so
// a value that may have been deleted is never touched). False for a null map.
bool MapHoldsValue(const CExprNameMap* pMap, const void* pValue);

// Image index of a formula type in the formula tree.
int FormulaTypeToImage(int type) noexcept;
