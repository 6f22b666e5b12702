/*
 * Implements the entries of the name maps: a plain value with neutral answers, a value that owns a
 * formula or a condition record, and a numeric value built from separately allocated doubles. All
 * three keep their main datum in the untyped m_pData, and the flags word decides how the formula
 * class reads, saves and deletes it, so flags and pointer must change together. Condition records
 * are reached only through the table in g_pConditionOps. While the program loads, the unit also
 * hands the name maps two callbacks, through which they ask an entry for its flags and key.
 */
#include "formula/Values.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "formula/Condition.h"
#include "formula/Expression.h"
#include "framework/core/Archive.h"
#include "framework/core/Exceptions.h"

IMPLEMENT_DYNCREATE(CValue, CObject)
IMPLEMENT_DYNCREATE(CExpValue, CValue)
IMPLEMENT_DYNCREATE(CNumericValue, CValue)

namespace {

// The name map reads its values' flags and keys through these hooks.
DWORD MapValueFlags(const CObject* pObject)
{
    // Objects of a foreign class report no flags instead of being cast. The pointer is used
    // without a null test, so the map must pass a real object.
    if (!pObject->IsKindOf(RUNTIME_CLASS(CValue)))
        return 0;
    return static_cast<const CValue*>(pObject)->GetFlags();
}

CString MapValueKey(const CObject* pObject)
{
    if (!pObject->IsKindOf(RUNTIME_CLASS(CValue)))
        return CString();
    return static_cast<const CValue*>(pObject)->GetKey();
}

// The comma expression exists for its side effect: initialising this constant runs the
// installation while the program loads.
const bool g_bMapHooksInstalled = (InstallNameMapValueHooks(), true);

// The condition records from the start: a constant, so no initialiser of
// another unit can see it unset.
constinit const UnionConditionOps* g_pConditionOps = &g_conditionRecordOps;

void DeleteCondition(CUnionCondition* p)
{
    if (p && g_pConditionOps && g_pConditionOps->pfnDelete)
        g_pConditionOps->pfnDelete(p);
}

// Numbers of a numeric value live on the C runtime heap: values cross to the
// host, which may release them through their virtual destructor.
double* NewNumber(double d)
{
    // The block must come from malloc because the base destructor and FreeNumber give it back with
    // free.
    void* p = std::malloc(sizeof(double));
    if (!p)
        AfxThrowMemoryException();
    return new (p) double(d);
}

void FreeNumber(double*& p) noexcept
{
    std::free(p);
    p = nullptr;
}

void StoreNumber(double*& rp, double d)
{
    // The new number is allocated before the old one is freed, so when memory runs out the
    // exception leaves the previous number in place.
    double* pNew = NewNumber(d);
    FreeNumber(rp);
    rp = pNew;
}

double ReadNumber(const double* p) noexcept
{
    return p ? *p : 0.0;
}

// Access to the order array of a name map, for the insertion at a position
// that the map class itself does not offer.
struct NameMapOrder : CExprNameMap {
    // Naming the member through the derived struct gives access to it, while the resulting member
    // pointer still applies to any CExprNameMap. A reference is returned so that the caller can
    // also install a new array.
    static CPtrArray*& Of(CExprNameMap& map) { return map.*(&NameMapOrder::m_pOrder); }
};

}  // namespace

// --- CValue --------------------------------------------------------------------------

CValue::~CValue()
{
    // Only malloc memory may still be attached here. A subclass that holds anything else has to
    // release it and null m_pData in its own destructor, which runs first.
    std::free(m_pData);
    m_pData = nullptr;
}

void CValue::Serialize(CArchive&) {}
void CValue::SetData(void* pData) { m_pData = pData; }
double CValue::GetValue(CalcContext*) { return 0.0; }
int CValue::Calc(OutputLine**, int, int, CalcContext*) { return 0; }
int CValue::Parse() { return 0; }
void* CValue::GetExpression() const { return nullptr; }
CExpression* CValue::GetCompiledExpression() { return nullptr; }
void* CValue::GetData() const { return nullptr; }
void CValue::ClearData() {}
void CValue::Reset() {}
CString CValue::GetKey() const { return CString(); }
CString CValue::GetHelpText() { return CString(); }
int CValue::FindText(const CString&, CString*, int) { return 0; }

CExpression* CValue::GetFormula() const
{
    // A condition value must leave before the cast, since its GetExpression returns a
    // CUnionCondition and not a CExpression.
    if (IsConditionValue())
        return nullptr;
    // Only formula values answer with a formula; the class check in
    // CExpValue::GetExpression makes the cast safe.
    return IsKindOf(RUNTIME_CLASS(CExpValue)) ? static_cast<CExpression*>(GetExpression()) : nullptr;
}

// --- CExpValue -----------------------------------------------------------------------

CExpValue::CExpValue() noexcept : m_pArgMap(nullptr)
{
    m_dwFlags |= kValueFormula;
    m_cache.Clear();
}

CExpValue::~CExpValue()
{
    // Leaves m_pData null, so the free in the base destructor does nothing.
    DeleteHeld();
    m_cache.Clear();
    DeleteArgMap();
}

void CExpValue::DeleteHeld() noexcept
{
    if (!m_pData)
        return;
    // The flag alone selects how the object is destroyed. Changing the kind while something is
    // attached would send it down the wrong branch.
    if (IsConditionValue()) {
        DeleteCondition(static_cast<CUnionCondition*>(m_pData));
    } else {
        CObject* pObject = static_cast<CObject*>(m_pData);
        delete pObject;
    }
    m_pData = nullptr;
}

void CExpValue::DeleteArgMap() noexcept
{
    // RemoveAll takes the map pointer, which is null until the first AddParam, and its result
    // becomes the new m_pArgMap.
    m_pArgMap = CExprNameMap::RemoveAll(m_pArgMap, TRUE);
}

void CExpValue::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        if (IsConditionValue()) {
            const UnionConditionOps* pOps = g_pConditionOps;
            // Without a record or a serialise entry only the "none" tag goes out, so no tag
            // announces a record that does not follow.
            if (m_pData && pOps && pOps->pfnSerialize) {
                ar << static_cast<BYTE>(kValueTagCondition);
                pOps->pfnSerialize(static_cast<CUnionCondition*>(m_pData), ar);
            } else {
                ar << static_cast<BYTE>(kValueTagNone);
            }
            return;
        }
        CExpression* pFormula = GetFormula();
        if (pFormula && !(pFormula->GetFlags() & kFormulaTemporary)) {
            ar << static_cast<BYTE>(kValueTagFormula);
            pFormula->Serialize(ar);
        } else {
            ar << static_cast<BYTE>(kValueTagNone);
        }
        return;
    }

    if (IsConditionValue()) {
        const UnionConditionOps* pOps = g_pConditionOps;
        // The create entry is required only when there is no record yet; an existing one is read
        // in place.
        if (!pOps || !pOps->pfnSerialize || (!m_pData && !pOps->pfnCreate))
            AfxThrowArchiveException(CArchiveException::badClass);
        if (!m_pData) {
            // Attached before it is read, so that this value still owns the record if reading
            // throws.
            m_pData = pOps->pfnCreate();
            if (!m_pData)
                AfxThrowMemoryException();
        }
        pOps->pfnSerialize(static_cast<CUnionCondition*>(m_pData), ar);
        return;
    }
    CExpression* pFormula = GetFormula();
    if (!pFormula) {
        if (m_pData)  // something that is no formula: nothing to load into
            AfxThrowArchiveException(CArchiveException::badClass);
        pFormula = new CExpression(nullptr, nullptr, nullptr);
        // The new formula belongs to this value before its data is read; an exception from
        // Serialize therefore does not lose it.
        m_pData = pFormula;
    }
    pFormula->Serialize(ar);
}

void* CExpValue::GetExpression() const
{
    if (IsConditionValue())
        return m_pData;
    // Whatever is attached to a formula value must derive from CObject, because its run-time class
    // is asked here. Another class gives null, which callers tell from "empty" by testing m_pData.
    const CObject* pObject = static_cast<const CObject*>(m_pData);
    if (pObject && pObject->IsKindOf(RUNTIME_CLASS(CExpression)))
        return m_pData;
    return nullptr;
}

CExpression* CExpValue::GetCompiledExpression()
{
    CExpression* pFormula = GetFormula();
    if (!pFormula)
        return nullptr;
    // A compiled formula is returned at once; otherwise it is recompiled now, and any result but 0
    // gives the caller null.
    if (pFormula->IsCompiled() || pFormula->Recompile() == 0)
        return pFormula;
    return nullptr;
}

void* CExpValue::GetData() const
{
    return m_pData;
}

void CExpValue::ClearData()
{
    if (IsConditionValue())
        return;
    // The formula object itself stays attached; only its tree, the cached range and the arguments
    // go.
    if (CExpression* pFormula = GetFormula())
        pFormula->ClearTree();
    m_cache.Clear();
    DeleteArgMap();
}

void CExpValue::Reset()
{
    // Whoever showed the held formula must look it up again.
    NoteExprMapChange();
    // The kind is read first and the flags are rewritten last, because DeleteHeld still needs
    // them. The whole word is replaced, so extra bits are lost: 0x4800000 becomes 0x800000.
    const bool bCondition = IsConditionValue();
    DeleteHeld();
    m_cache.Clear();
    DeleteArgMap();
    m_dwFlags = bCondition ? kValueCondition : kValueFormula;
}

CString CExpValue::GetKey() const
{
    if (IsConditionValue()) {
        if (!m_pData)
            return CString();
        CString name;
        // A table without a name entry still yields a key, built from an empty name, whereas a
        // value without a record has an empty key.
        if (g_pConditionOps && g_pConditionOps->pfnGetName)
            name = g_pConditionOps->pfnGetName(static_cast<const CUnionCondition*>(m_pData));
        return MakeFormulaKey(17, name);
    }
    const CExpression* pFormula = GetFormula();
    return pFormula ? pFormula->GetKey() : CString();
}

int CExpValue::FindText(const CString& text, CString* pDescription, int nFields)
{
    if (IsConditionValue())
        return 0;
    const CExpression* pFormula = GetFormula();
    if (!pFormula)
        return 0;
    return pFormula->Find(text, nFields, pDescription) ? 1 : 0;
}

void CExpValue::AssignFrom(const CExpression* pSource)
{
    if (IsConditionValue() || !pSource)
        return;
    CExpression* pFormula = GetFormula();
    if (!pFormula) {
        if (m_pData)
            return;  // holds something that is no formula
        pFormula = new CExpression;
        m_pData = pFormula;
    }
    pFormula->AssignFrom(pSource);
}

BOOL CExpValue::ImportForeign(const ForeignFormulaRecord* pRecord)
{
    if (IsConditionValue() || !pRecord)
        return FALSE;
    CExpression* pFormula = GetFormula();
    if (!pFormula) {
        if (m_pData)
            return FALSE;
        pFormula = new CExpression;
        m_pData = pFormula;
    }
    return pFormula->ImportForeign(pRecord);
}

BOOL CExpValue::AddParam(CValue* pValue)
{
    if (IsConditionValue() || !pValue)
        return FALSE;
    if (!m_pArgMap)
        m_pArgMap = new CExprNameMap;
    CString name;
    // The count is taken before the insertion and each item goes to position 0. Three calls on a
    // new map thus create PARAM0, PARAM1 and PARAM2, with the order array reading PARAM2, PARAM1,
    // PARAM0.
    name.Format("Param%i", static_cast<int>(m_pArgMap->GetCount()));
    name.MakeUpper();
    NameMapInsertAt(*m_pArgMap, name, pValue, 0);
    return TRUE;
}

int CExpValue::Rename(const CString& newName, CExprNameMap* pMap)
{
    CExpression* pFormula = GetFormula();
    if (IsConditionValue() || !pFormula || newName.IsEmpty() || !pMap)
        return 0;
    CString name(newName);
    name.MakeUpper();
    const CString oldName = pFormula->GetName();
    // A name that differs only in case counts as the same, and the formula keeps its present
    // spelling.
    if (name.CompareNoCase(oldName) == 0)
        return 1;
    const int type = pFormula->GetType();
    CObject* pFound = nullptr;
    // This lookup and the two below come before any change, so results 2 and 4 leave both formula
    // and map as they were.
    if (pMap->LookupFormula(name, type, pFound))
        return 2;
    CExprNameMap* pShared = GetSharedExprMap();
    CObject* pShadow = nullptr;
    // When pMap is itself the shared map the result is 5, because the lookup above has just missed
    // the name there.
    const int nRenamed = (pShared && pShared->LookupFormula(name, type, pShadow)) ? 3 : 5;
    CObject* pOld = nullptr;
    if (!pMap->LookupFormula(oldName, type, pOld))
        return 4;
    pFormula->SetName(name);
    // The entry moves by removal and re-insertion of pOld, which relies on RemoveFormula leaving
    // the object alive.
    pMap->RemoveFormula(oldName, type);
    pMap->AddIfAbsent(MakeFormulaKey(type, name), pOld);
    return nRenamed;
}

// --- CNumericValue -------------------------------------------------------------------

CNumericValue::CNumericValue() noexcept
    : m_pMax(nullptr), m_pMin(nullptr), m_pStep(nullptr), m_pDescription(nullptr)
{
    m_dwFlags |= kValueNumeric;
}

CNumericValue::~CNumericValue()
{
    // The data pointer is untyped, so it goes through a typed copy; nulling the member then keeps
    // the base destructor from freeing the number again.
    double* pValue = static_cast<double*>(m_pData);
    FreeNumber(pValue);
    m_pData = nullptr;
    FreeNumber(m_pMax);
    FreeNumber(m_pMin);
    FreeNumber(m_pStep);
    delete m_pDescription;
    m_pDescription = nullptr;
}

void CNumericValue::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Absent numbers are written as 0.0, so a reader cannot tell them from a stored zero.
        ar << GetValue(nullptr) << GetMax() << GetMin();
        ar << GetDescription();
        ar << GetStep();
        return;
    }
    double dValue = 0, dMax = 0, dMin = 0, dStep = 0;
    CString description;
    // Everything is read into locals first. If the archive ends early, the exception leaves the
    // members untouched.
    ar >> dValue >> dMax >> dMin;
    ar >> description;
    ar >> dStep;
    SetValue(dValue);
    SetMax(dMax);
    SetMin(dMin);
    SetDescription(description);
    SetStep(dStep);
}

double CNumericValue::GetValue(CalcContext*) { return ReadNumber(static_cast<const double*>(m_pData)); }
double CNumericValue::GetMax() const { return ReadNumber(m_pMax); }
double CNumericValue::GetMin() const { return ReadNumber(m_pMin); }
double CNumericValue::GetStep() const { return ReadNumber(m_pStep); }

CString CNumericValue::GetDescription() const
{
    return m_pDescription ? *m_pDescription : CString();
}

void CNumericValue::SetValue(double d)
{
    double* pValue = static_cast<double*>(m_pData);
    StoreNumber(pValue, d);
    m_pData = pValue;
}

void CNumericValue::SetMax(double d) { StoreNumber(m_pMax, d); }
void CNumericValue::SetMin(double d) { StoreNumber(m_pMin, d); }
void CNumericValue::SetStep(double d) { StoreNumber(m_pStep, d); }

void CNumericValue::SetDescription(LPCSTR text)
{
    // The temporary copies the text before the old string is replaced, so text may point into the
    // current description.
    if (m_pDescription) {
        *m_pDescription = CString(text);
        return;
    }
    m_pDescription = new CString(text);
}

void CNumericValue::SetFromFloats(const void* pFloats)
{
    if (!pFloats)
        return;
    float f[3];
    // The floats 1, 10, 5 give minimum 1, maximum 10 and value 5.
    std::memcpy(f, pFloats, sizeof f);
    SetValue(f[2]);
    SetMax(f[1]);
    SetMin(f[0]);
}

void CNumericValue::AssignFrom(const CValue* pSource)
{
    // Both the flag and the class must agree; the flag can be set on any value, and the cast needs
    // the class.
    if (!pSource || !(pSource->GetFlags() & kValueNumeric) ||
        !pSource->IsKindOf(RUNTIME_CLASS(CNumericValue)))
        return;
    const CNumericValue* pNumeric = static_cast<const CNumericValue*>(pSource);
    // Read directly because GetValue is not const. A number absent in the source arrives as a
    // present 0.0, so HasValue is true afterwards.
    const double dValue = ReadNumber(static_cast<const double*>(pNumeric->m_pData));
    const double dMax = pNumeric->GetMax(), dMin = pNumeric->GetMin(), dStep = pNumeric->GetStep();
    SetValue(dValue);
    SetMax(dMax);
    SetMin(dMin);
    SetStep(dStep);
}

// --- module-wide -------------------------------------------------------------------------

void InstallNameMapValueHooks() noexcept
{
    SetNameMapValueHooks(&MapValueFlags, &MapValueKey);
}

void SetUnionConditionOps(const UnionConditionOps* pOps) noexcept
{
    g_pConditionOps = pOps;
}

const UnionConditionOps* GetUnionConditionOps() noexcept
{
    return g_pConditionOps;
}

void NameMapInsertAt(CExprNameMap& map, LPCSTR name, CObject* pValue, int nIndex)
{
    CObject* pOld = nullptr;
    // The old value leaves the order even when it is the object being stored, which turns a
    // repeated insertion into a move instead of a duplicate.
    if (map.Lookup(name, pOld) && pOld) {
        map.RemoveFromOrder(pOld);
        if (pOld != pValue) {
            map[name] = nullptr;  // no entry may point at a deleted value
            delete pOld;
        }
    }
    map[name] = pValue;
    CPtrArray*& pOrder = NameMapOrder::Of(map);
    if (!pOrder)
        pOrder = new CPtrArray;
    if (nIndex < 0)
        nIndex = 0;
    // The length is measured after the removal above. With the order A, B, C, storing B again at 3
    // leaves two entries, clamps the index to 2 and gives A, C, B.
    if (nIndex > pOrder->GetSize())
        nIndex = static_cast<int>(pOrder->GetSize());
    pOrder->InsertAt(nIndex, pValue);
}
