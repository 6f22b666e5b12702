/*
 * Stores, copies, loads and describes conditions kept as a tree: a CUnionCondition owns groups, a
 * group owns line conditions, and each line condition holds one comparison. Serialize and Copy
 * walk down the tree through StoreAll, LoadAll and CopyAll, and new records wait in PendingRecords
 * until their whole list has succeeded. Descriptions are built on demand from the stored texts,
 * with the parameter values looked up in the shared formula map. InstallConditionRecordOps
 * registers the functions through which a combined condition is created, deleted, serialized and
 * named from outside.
 */
#include "formula/Condition.h"

#include <climits>
#include <cstdlib>

#include "formula/Expression.h"
#include "formula/TextUtil.h"
#include "formula/Values.h"
#include "framework/core/Archive.h"
#include "framework/core/Exceptions.h"

namespace {

// Indexed by the operator number that is saved with each comparison, so moving an entry would
// rename operators in existing records.
const char* const kOperatorNames[kCompareOperatorCount] = {
    "大于", "小于", "等于", "介于", "上穿", "下破", "维持", "保持",
};

// Entry i belongs to period code kPeriodFirst + i; both period lookups at the end rely on this.
const char* const kPeriodNames[kPeriodLast] = {
    "1分钟线", "5分钟线", "15分钟线", "30分钟线", "60分钟线", "日线", "周线", "月线", "多日线",
};

// The smallest records on file, for checking a count against the bytes left:
// empty strings take their one-byte prefix.
constexpr ULONGLONG kMinCompareBytes = 1 + 1 + 1;
constexpr ULONGLONG kMinLineConditionBytes = 1 + 4 + 2 + 1 + kMinCompareBytes;
// Name 1, three 16-bit numbers 6, one 32-bit number 4, the any-of flag 1 and the condition count
// 4: 16 bytes for a group without conditions.
constexpr ULONGLONG kMinGroupBytes = 1 + 2 + 2 + 2 + 4 + 1 + 4;

// A number text as the comparison shows it. A text of zeros only ("0.0")
// would vanish entirely: it shows as 0.
CString ShowNumber(const CString& text)
{
    CString shown = FormatNumberText(text);
    if (shown.IsEmpty() && !text.IsEmpty())
        shown = "0";
    return shown;
}

// A period count typed as text, read as a whole number (saturating).
int WholeNumber(const CString& text) noexcept
{
    // Parsing stops at the first character that does not fit, so "5.7" gives 5, and a text that
    // does not start with a number gives 0.
    const long n = std::strtol(text.GetString(), nullptr, 10);
    // Where long is 32 bits these range tests never apply, because strtol itself stops at the
    // limits; they count where long is wider.
    if (n > INT_MAX)
        return INT_MAX;
    if (n < INT_MIN)
        return INT_MIN;
    return static_cast<int>(n);
}

// A count of records that follow: refused when negative or when the bytes
// left cannot hold that many of the smallest record.
int32_t ReadRecordCount(CArchive& ar, ULONGLONG nMinRecordBytes)
{
    int32_t n = 0;
    ar >> n;
    if (n < 0)
        AfxThrowArchiveException(CArchiveException::badIndex);
    // A count of 1000 line conditions asks for at least 11000 bytes, so a damaged count is caught
    // before any record is allocated. The product is 64 bits wide and cannot overflow.
    ar.EnsureAvailable(static_cast<ULONGLONG>(n) * nMinRecordBytes);
    return n;
}

// Appends pRecord to a list that owns its records; pRecord is deleted when
// the list cannot grow.
template <class T>
void AddOwned(CPtrArray& rList, T* pRecord)
{
    try {
        rList.Add(pRecord);
    } catch (...) {
        delete pRecord;
        throw;
    }
}

// Records made while a list is read or copied: deleted unless handed on, so
// a failure part way keeps nothing of the new records.
template <class T>
class PendingRecords {
public:
    PendingRecords() = default;
    PendingRecords(const PendingRecords&) = delete;
    PendingRecords& operator=(const PendingRecords&) = delete;
    ~PendingRecords()
    {
        // The list is empty after a successful MoveTo, so only records that nobody took over are
        // deleted.
        for (INT_PTR i = 0; i < m_records.GetSize(); ++i)
            delete static_cast<T*>(m_records[i]);
    }

    // Takes pRecord (deleted here when the list cannot grow).
    void Add(T* pRecord) { AddOwned(m_records, pRecord); }
    // Appends every record to rTarget, which then owns them.
    void MoveTo(CPtrArray& rTarget)
    {
        rTarget.Append(m_records);  // whole or not at all
        // Reached only when Append succeeded; without it the destructor would delete records that
        // rTarget now owns.
        m_records.RemoveAll();
    }

private:
    CPtrArray m_records;
};

// The array holds untyped pointers, so T must be the type the records were created as, or the
// wrong destructor runs.
template <class T>
void DeleteAll(CPtrArray& rList) noexcept
{
    for (INT_PTR i = 0; i < rList.GetSize(); ++i)
        delete static_cast<T*>(rList.GetData()[i]);
    rList.RemoveAll();
}

template <class T>
void StoreAll(CArchive& ar, const CPtrArray& list)
{
    // Written as 32 bits in front of the records, the form in which ReadRecordCount takes it back.
    ar << static_cast<int32_t>(list.GetSize());
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        static_cast<T*>(list[i])->Serialize(ar);
}

template <class T>
void CopyAll(const CPtrArray& source, PendingRecords<T>& rCopies)
{
    for (INT_PTR i = 0; i < source.GetSize(); ++i) {
        T* pCopy = new T;
        // Handed over before it is filled, so an exception in Copy cannot leak it.
        rCopies.Add(pCopy);
        pCopy->Copy(static_cast<const T*>(source[i]));
    }
}

template <class T>
void LoadAll(CArchive& ar, ULONGLONG nMinRecordBytes, PendingRecords<T>& rLoaded)
{
    const int32_t n = ReadRecordCount(ar, nMinRecordBytes);
    for (int32_t i = 0; i < n; ++i) {
        T* pRecord = new T;
        // Owned before it is read: an archive that ends early throws out of Serialize, and the
        // pending list then deletes this record with the earlier ones.
        rLoaded.Add(pRecord);
        pRecord->Serialize(ar);
    }
}

// The text of the parameter values of the condition's formula, "(12,26,9)",
// or empty. A formula compiled only for this loses its tree again.
CString FormulaParamText(const CString& name, int32_t nType)
{
    CExprNameMap* pMap = GetSharedExprMap();
    CObject* pObject = nullptr;
    // Only the low byte of the type takes part in the lookup, and an object that is not a CValue
    // counts as no formula.
    if (!pMap || !pMap->LookupFormula(name, nType & 0xFF, pObject) || !pObject ||
        !pObject->IsKindOf(RUNTIME_CLASS(CValue)))
        return CString();
    CValue* pValue = static_cast<CValue*>(pObject);
    CExpression* pFormula = pValue->GetFormula();
    if (!pFormula)
        return CString();
    // True only when this call did the compiling, so a tree that was there before is left to its
    // users.
    const bool bCompiledNow = !pFormula->IsCompiled() && pFormula->Recompile() == 0;
    // Must be taken before ClearData, which drops the tree that the values are read from.
    const CString values = pFormula->GetFirstLineParamText();
    if (bCompiledNow)
        pValue->ClearData();
    CString text;
    if (!values.IsEmpty())
        text.Format("(%s)", values.GetString());
    return text;
}

// --- the combined-condition value's operations ---

CUnionCondition* CreateUnion()
{
    return new CUnionCondition;
}

void DeleteUnion(CUnionCondition* pCondition)
{
    delete pCondition;
}

void SerializeUnion(CUnionCondition* pCondition, CArchive& ar)
{
    pCondition->Serialize(ar);
}

CString UnionName(const CUnionCondition* pCondition)
{
    return pCondition->m_strName.Get();
}

}  // namespace

// Filled by position, so the order must follow the members of UnionConditionOps.
const UnionConditionOps g_conditionRecordOps = {&CreateUnion, &DeleteUnion, &SerializeUnion, &UnionName};

void InstallConditionRecordOps() noexcept
{
    SetUnionConditionOps(&g_conditionRecordOps);
}

// --- CCondCompare ----------------------------------------------------------------------

void CCondCompare::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_nOperator << m_strValue1.Get() << m_strValue2.Get();
        return;
    }
    // Read into locals first, so an archive exception part way leaves the comparison as it was.
    BYTE nOperator = 0;
    CString value1, value2;
    ar >> nOperator >> value1 >> value2;
    m_nOperator = nOperator;
    m_strValue1.Set(value1);
    m_strValue2.Set(value2);
}

void CCondCompare::Copy(const CCondCompare& source)
{
    m_nOperator = source.m_nOperator;
    m_strValue1.Set(source.m_strValue1.Get());
    m_strValue2.Set(source.m_strValue2.Get());
}

CString CCondCompare::GetDescription() const
{
    CString text;
    const LPCSTR name = GetConditionOperatorName(m_nOperator);
    const CString value1 = m_strValue1.Get(), value2 = m_strValue2.Get();
    switch (m_nOperator) {
    case kCompareGreater:
    case kCompareLess:
    case kCompareEqual:
    case kCompareCrossUp:
    case kCompareBreakDown:
        // One value: the operator name is followed directly by the level. An operator that has no
        // case here gives an empty text.
        text.Format("%s%s", name, ShowNumber(value1).GetString());
        break;
    case kCompareBetween:
        text.Format("%s%s与%s之间", name, ShowNumber(value1).GetString(), ShowNumber(value2).GetString());
        break;
    case kCompareUpAfter:
        // Here the first value is a number of periods and the second the level, unlike the cases
        // above. A first value of "5" puts "5周期后上穿" between the operator name and the level.
        text.Format("%s%i周期后上穿%s", name, WholeNumber(value1), ShowNumber(value2).GetString());
        break;
    case kCompareDownAfter:
        text.Format("%s%i周期后下破%s", name, WholeNumber(value1), ShowNumber(value2).GetString());
        break;
    default:
        break;
    }
    return text;
}

// --- CLineCondition --------------------------------------------------------------------

CLineCondition::CLineCondition() noexcept : m_nType(kConditionTypeNone), m_nPeriod(kDefaultPeriodDay) {}

int CLineCondition::Test(void*) const
{
    return 0;
}

void CLineCondition::Copy(const CLineCondition* pSource)
{
    if (!pSource || pSource == this)
        return;
    m_strFormula.Set(pSource->m_strFormula.Get());
    m_nType = pSource->m_nType;
    m_nPeriod = pSource->m_nPeriod;
    m_strLine.Set(pSource->m_strLine.Get());
    m_compare.Copy(pSource->m_compare);
}

void CLineCondition::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_strFormula.Get() << m_nType << m_nPeriod << m_strLine.Get();
        m_compare.Serialize(ar);
        return;
    }
    CString formula, line;
    int32_t nType = 0;
    int16_t nPeriod = 0;
    CCondCompare compare;
    ar >> formula >> nType >> nPeriod >> line;
    // The comparison goes into a local too: no member changes until the whole record has been
    // read.
    compare.Serialize(ar);
    m_strFormula.Set(formula);
    m_nType = nType;
    m_nPeriod = nPeriod;
    m_strLine.Set(line);
    m_compare.Copy(compare);
}

CString CLineCondition::GetDescription(LPCSTR pszPrefix) const
{
    CString text;
    const CString formula = m_strFormula.Get(), line = m_strLine.Get();
    switch (m_nType) {
    case 1:
    case 2:
    case 4:
    case 8: {
        // These types need the prefix and give an empty text without it, while kConditionTypeField
        // ignores it.
        if (!pszPrefix)
            break;
        CString period;
        // The cast turns a negative period into a large code, -1 into 65535 for instance, which
        // has no name and leaves the brackets empty.
        PeriodIndexToName(period, static_cast<uint16_t>(m_nPeriod), nullptr);
        const CString params = FormulaParamText(formula, m_nType);
        // With the day period, prefix P, formula MACD, values 12,26,9 and line DIF, type 1 gives
        // "[日线]P:MACD(12,26,9)DIF指标线" and then the comparison; types 2, 4 and 8 stop after the
        // parameters.
        if (m_nType == 1)
            text.Format("[%s]%s:%s%s指标线%s%s", period.GetString(), pszPrefix, formula.GetString(), params.GetString(),
                        line.GetString(), m_compare.GetDescription().GetString());
        else
            text.Format("[%s]%s:%s%s", period.GetString(), pszPrefix, formula.GetString(), params.GetString());
        break;
    }
    case kConditionTypeField:
        text.Format("%s:[%s]%s", formula.GetString(), line.GetString(), m_compare.GetDescription().GetString());
        break;
    default:
        break;
    }
    return text;
}

// --- CConditionGroup -------------------------------------------------------------------

CConditionGroup::CConditionGroup()
    : m_nFirstDay(0), m_nSecondDay(0), m_nThird(0), m_nFourth(0), m_bAnyOf(0), m_pConditions(new CPtrArray)
{
}

CConditionGroup::~CConditionGroup()
{
    // The conditions go before the array, whose own destructor would not delete what its pointers
    // refer to.
    RemoveAll();
    delete m_pConditions;
}

void CConditionGroup::RemoveAll() noexcept
{
    DeleteAll<CLineCondition>(*m_pConditions);
}

void CConditionGroup::Add(CLineCondition* pCondition)
{
    // Ownership passes even on failure: the condition is deleted before the exception goes on, so
    // the caller must not delete it again.
    AddOwned(*m_pConditions, pCondition);
}

void CConditionGroup::Copy(const CConditionGroup* pSource)
{
    if (!pSource || pSource == this)
        return;
    PendingRecords<CLineCondition> copies;
    // The deep copies are finished before the old conditions go, so running out of memory while
    // copying leaves this group unchanged.
    CopyAll(*pSource->m_pConditions, copies);
    RemoveAll();
    m_strName.Set(pSource->m_strName.Get());
    m_nFirstDay = pSource->m_nFirstDay;
    m_nSecondDay = pSource->m_nSecondDay;
    m_bAnyOf = pSource->m_bAnyOf;
    copies.MoveTo(*m_pConditions);
}

void CConditionGroup::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The widths and order of these fields are the file format; the reading half below and
        // kMinGroupBytes must change together with them.
        ar << m_strName.Get() << m_nFirstDay << m_nSecondDay << m_nThird << m_nFourth << m_bAnyOf;
        StoreAll<CLineCondition>(ar, *m_pConditions);
        return;
    }
    CString name;
    int16_t nFirst = 0, nSecond = 0, nThird = 0;
    int32_t nFourth = 0;
    BYTE bAnyOf = 0;
    ar >> name >> nFirst >> nSecond >> nThird >> nFourth >> bAnyOf;
    PendingRecords<CLineCondition> loaded;
    LoadAll(ar, kMinLineConditionBytes, loaded);
    // Done before the fields are set, because growing the list can throw and the fields then still
    // hold their old values.
    loaded.MoveTo(*m_pConditions);
    m_strName.Set(name);
    m_nFirstDay = nFirst;
    m_nSecondDay = nSecond;
    m_nThird = nThird;
    m_nFourth = nFourth;
    m_bAnyOf = bAnyOf;
}

// --- CUnionCondition -------------------------------------------------------------------

CUnionCondition::CUnionCondition() : m_pGroups(new CPtrArray) {}

CUnionCondition::~CUnionCondition()
{
    RemoveAll();
    delete m_pGroups;
}

void CUnionCondition::RemoveAll() noexcept
{
    DeleteAll<CConditionGroup>(*m_pGroups);
}

void CUnionCondition::Add(CConditionGroup* pGroup)
{
    AddOwned(*m_pGroups, pGroup);
}

void CUnionCondition::Copy(const CUnionCondition* pSource)
{
    if (!pSource || pSource == this)
        return;
    PendingRecords<CConditionGroup> copies;
    // Each group copies its own conditions in turn, so the result shares no record with the
    // source.
    CopyAll(*pSource->m_pGroups, copies);
    RemoveAll();
    m_strName.Set(pSource->m_strName.Get());
    copies.MoveTo(*m_pGroups);
}

void CUnionCondition::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_strName.Get();
        StoreAll<CConditionGroup>(ar, *m_pGroups);
        return;
    }
    CString name;
    ar >> name;
    PendingRecords<CConditionGroup> loaded;
    // Each group reads its own conditions before the next group starts, so the two counts are
    // checked level by level.
    LoadAll(ar, kMinGroupBytes, loaded);
    loaded.MoveTo(*m_pGroups);
    m_strName.Set(name);
}

// --- tables ----------------------------------------------------------------------------

const char* const* GetConditionOperatorNames(int* pnCount)
{
    // The count given out is kCompareOfferedCount, while the table itself has
    // kCompareOperatorCount entries; callers that go by this count see only the offered ones.
    if (pnCount)
        *pnCount = kCompareOfferedCount;
    return kOperatorNames;
}

LPCSTR GetConditionOperatorName(int nOperator) noexcept
{
    // Checked against the full table, not the offered count. The empty text for other numbers can
    // be passed straight to a "%s" format.
    return (nOperator >= 0 && nOperator < kCompareOperatorCount) ? kOperatorNames[nOperator] : "";
}

int PeriodNameToIndex(LPCSTR name)
{
    if (!name)
        return kPeriodDefault;
    const CString text(name);
    for (int i = 0; i < kPeriodLast; ++i) {
        // The whole name must match, apart from case: "日线" stands at index 5 and gives
        // kPeriodFirst + 5. Null and unknown names give kPeriodDefault.
        if (text.CompareNoCase(kPeriodNames[i]) == 0)
            return i + kPeriodFirst;
    }
    return kPeriodDefault;
}

CString& PeriodIndexToName(CString& rResult, uint16_t nCode, int* pnIndex)
{
    const bool bKnown = nCode >= kPeriodFirst && nCode <= kPeriodLast;
    if (bKnown)
        rResult = kPeriodNames[nCode - kPeriodFirst];
    else
        rResult.Empty();
    // This is the zero-based place in the name table, not the period code, and -1 for an unknown
    // code.
    if (pnIndex)
        *pnIndex = bKnown ? nCode - kPeriodFirst : -1;
    return rResult;
}
