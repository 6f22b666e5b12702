/*
 * Names, describes, edits and stores combined conditions: a CUnionCondition holds groups, and a
 * group holds line conditions. The describing functions look field captions up in a dictionary,
 * which the short overloads fetch from the host. SerializeUnionFile reads or writes a list through
 * the slot interface, whose Append takes over each condition read. A write first checks what
 * already lies at the target. Both directions run through the shared archive helpers, which report
 * failures and return a result.
 */
#include "screening/UnionCondition.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "formula/FormulaFile.h"
#include "framework/core/Archive.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"
#include "framework/core/Maps.h"
#include "screening/ScreeningFile.h"
#include "shell/HostHandshake.h"
#include "shell/base/DataPath.h"
#include "shell/base/RunLog.h"

const char* const kUnionFileName = "Union.exp";
const char* const kUnionRootName = "组合条件";
const char* const kFieldRootName = "当前<基本面/行情>选股";
const char* const kGroupAllOfText = "下列条件同时成立";
const char* const kGroupAnyOfText = "下列条件之一成立";

namespace {

constexpr const char* kUnit = "UnionCondition.cpp";
constexpr int kReadFailureLine = 1;
constexpr int kWriteFailureLine = 2;
constexpr int kKeepFailureLine = 3;

// The field-id map of a dictionary group, or null.
const CMapWordToPtr* FieldGroup(const void* pFieldNames, LPCSTR lpszGroup)
{
    // The dictionary comes in as an untyped pointer and is taken to be a map from group name to a
    // WORD-keyed field map; passing anything else is undefined.
    const auto* pGroups = static_cast<const CMapStringToPtr*>(pFieldNames);
    void* pFields = nullptr;
    if (!pGroups || !pGroups->Lookup(lpszGroup, pFields) || !pFields)
        return nullptr;
    return static_cast<const CMapWordToPtr*>(pFields);
}

bool LookupCaption(const void* pFieldNames, LPCSTR lpszGroup, int nFieldId, CString& rCaption)
{
    const CMapWordToPtr* pFields = FieldGroup(pFieldNames, lpszGroup);
    void* pRecord = nullptr;
    // The keys are 16-bit, so the range is checked before the cast; otherwise 65537 would look up
    // field 1, and FieldIdOf's -1 would look up 65535.
    if (!pFields || nFieldId < 0 || nFieldId > 0xFFFF || !pFields->Lookup(static_cast<WORD>(nFieldId), pRecord) ||
        !pRecord)
        return false;
    // The record's first member is the caption, a string of the host's.
    const CString& caption = *static_cast<const CString*>(pRecord);
    // Building from characters and length makes a separate copy, so the caller's caption does not
    // share a buffer with the host's string.
    rCaption = CString(caption.GetString(), caption.GetLength());
    return true;
}

// The field id a type-18 condition keeps as decimal text; -1 when it holds
// no number.
int FieldIdOf(const CLineCondition& line)
{
    const CString text = line.m_strLine.Get();
    if (text.IsEmpty())
        return -1;
    char* pEnd = nullptr;
    const long n = std::strtol(text.GetString(), &pEnd, 10);
    // The whole text must be a number from 0 to 65535: "1234" gives 1234, while "12a" stops at the
    // "a" and gives -1.
    return pEnd && *pEnd == '\0' && n >= 0 && n <= 0xFFFF ? static_cast<int>(n) : -1;
}

// Counts the bytes left against a slot count: every slot takes one byte.
int32_t ReadSlotCount(CArchive& ar, int32_t nCount)
{
    if (nCount <= 0)
        return 0;
    // Guards the loop against a damaged count: 1000 slots with 200 bytes left throws here, before
    // any record is read. ReadThroughArchive turns the exception into kDamaged.
    if (static_cast<ULONGLONG>(nCount) > ar.GetBytesLeft())
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    return nCount;
}

// Reads the slots of an open archive into the receiver; false for another
// version. Throws for a file cut short (the records read whole stay handed
// over).
bool ReadUnionSlots(CArchive& ar, CUnionFileSlots& slots)
{
    CFormulaFileHeader header;
    header.Serialize(ar);
    if (!header.IsValid())
        return false;
    const int32_t nSlots = ReadSlotCount(ar, header.m_nReserved);
    for (int32_t i = 0; i < nSlots; ++i) {
        BYTE nMarker = 0;
        ar >> nMarker;
        if (nMarker == 0)
            continue;
        // The unique_ptr frees the condition if Serialize throws. After release nothing here owns
        // it, so Append must keep or delete it on every path.
        auto pCondition = std::make_unique<CUnionCondition>();
        pCondition->Serialize(ar);
        slots.Append(pCondition.release());
    }
    return true;
}

// Whether a file reads whole as a combined-condition file.
bool ReadsWhole(const CString& path)
{
    CUnionFileSlots discard;
    bool bVersion = false;
    const ReadResult result = ReadThroughArchive(path, [&](CArchive& ar) { bVersion = ReadUnionSlots(ar, discard); },
                                                 kUnit, kReadFailureLine);
    // Both tests are needed: another version ends the read without an exception, so the result is
    // kWhole although no slot was read.
    return result == ReadResult::kWhole && bVersion;
}

// Keeps a target that is not a combined-condition file as "<target>.bad".
// False when it could not be kept (then it must not be overwritten).
bool KeepForeignTarget(const CString& target)
{
    // A target that is missing or reads whole needs no keeping. A damaged file, another version
    // and one that cannot be opened all fail ReadsWhole and are moved aside.
    if (!PathExists(target) || ReadsWhole(target))
        return true;
    try {
        CFile::Replace(target, target + ".bad");
        return true;
    } catch (CException* e) {
        WriteFailureReport(kLogModuleManager, kUnit, kKeepFailureLine, DescribeException(e, target));
        e->Delete();
    }
    return false;
}

}  // namespace

LPCSTR ConditionTypeName(int32_t nType) noexcept
{
    switch (nType) {
    case 1:
        return "技术指标";
    case 2:
        return "条件选股";
    case 4:
        return "交易系统";
    case 8:
        return "五彩Ｋ线";
    default:
        return nullptr;
    }
}

CString FieldCaption(const void* pFieldNames, int nFieldId)
{
    CString caption;
    // The first group wins when both know the id. A failed lookup leaves caption untouched, so an
    // id in neither group gives an empty text.
    if (!LookupCaption(pFieldNames, "股本数据", nFieldId, caption))
        LookupCaption(pFieldNames, "财务数据", nFieldId, caption);
    return caption;
}

CString FieldCaption(int nFieldId) { return FieldCaption(GetHostFieldNames(), nFieldId); }

CString DescribeLineCondition(const CLineCondition* pLine, const void* pFieldNames)
{
    if (!pLine)
        return CString();
    if (pLine->m_nType != kConditionTypeField)
        return pLine->GetDescription(ConditionTypeName(pLine->m_nType));
    CLineCondition shown;
    // The stored line is a field id in decimal; a copy gets the caption in its place, so the
    // condition itself keeps the id.
    shown.Copy(pLine);
    shown.m_strLine.Set(FieldCaption(pFieldNames, FieldIdOf(*pLine)));
    return shown.GetDescription(nullptr);
}

CString DescribeLineCondition(const CLineCondition* pLine) { return DescribeLineCondition(pLine, GetHostFieldNames()); }

CString DescribeUnionCondition(const CUnionCondition* pCondition, const void* pFieldNames)
{
    CString text;
    if (!pCondition)
        return text;
    for (INT_PTR i = 0; i < pCondition->GetCount(); ++i) {
        const CConditionGroup* pGroup = pCondition->GetAt(i);
        if (!pGroup)
            continue;
        // Numbers come from the positions, so a null entry leaves a gap: the first condition of
        // the group at index 1 reads "2.1" even if index 0 is null.
        text.AppendFormat("%i.", static_cast<int>(i + 1));
        text += pGroup->m_strName.Get();
        text += "\r\n";
        for (INT_PTR j = 0; j < pGroup->GetCount(); ++j) {
            const CLineCondition* pLine = pGroup->GetAt(j);
            if (!pLine)
                continue;
            text.AppendFormat("%i.%i", static_cast<int>(i + 1), static_cast<int>(j + 1));
            text += DescribeLineCondition(pLine, pFieldNames);
            text += "\r\n";
        }
    }
    return text;
}

CString DescribeUnionCondition(const CUnionCondition* pCondition)
{
    return DescribeUnionCondition(pCondition, GetHostFieldNames());
}

CString GroupCaption(BYTE nAllOf, int nFromDay, int nToDay)
{
    const char* pszRule = nAllOf ? kGroupAllOfText : kGroupAnyOfText;
    // Without both days the rule stands alone; 5 and 1 put "向前5-1天之间," before it.
    if (nFromDay == 0 || nToDay == 0)
        return CString(pszRule);
    CString text;
    text.Format("向前%i-%i天之间,%s", nFromDay, nToDay, pszRule);
    return text;
}

int GroupImage(BYTE nAllOf) noexcept { return nAllOf ? kImageGroupAllOf : kImageGroupAnyOf; }

int ConditionImage(int32_t nType) noexcept
{
    switch (nType) {
    case -2:
    case 2:
        return 3;
    case 4:
        return 4;
    case 8:
        return 8;
    case kConditionTypeUnion:
        return 9;
    default:
        return 7;
    }
}

bool HasLineConditions(const CUnionCondition* pCondition) noexcept
{
    if (!pCondition)
        return false;
    for (INT_PTR i = 0; i < pCondition->GetCount(); ++i) {
        const CConditionGroup* pGroup = pCondition->GetAt(i);
        if (!pGroup)
            return false;
        if (pGroup->GetCount() > 0)
            return true;
    }
    return false;
}

// Finds pObject by address and deletes it. The return value names what went: 1 the whole
// condition, 2 a group, 3 a line condition, -1 nothing. After 1 the caller's pCondition is
// dangling and must be dropped; after any hit so is pObject.
int RemoveFromUnion(CUnionCondition* pCondition, const void* pObject)
{
    if (!pCondition || !pObject)
        return -1;
    if (pObject == pCondition) {
        delete pCondition;
        return 1;
    }
    for (INT_PTR i = 0; i < pCondition->GetCount(); ++i) {
        CConditionGroup* pGroup = pCondition->GetAt(i);
        if (!pGroup)
            continue;
        if (pObject == pGroup) {
            pCondition->m_pGroups->RemoveAt(i);
            delete pGroup;
            return 2;
        }
        for (INT_PTR j = 0; j < pGroup->GetCount(); ++j) {
            CLineCondition* pLine = pGroup->GetAt(j);
            if (pObject == pLine) {
                pGroup->m_pConditions->RemoveAt(j);
                delete pLine;
                return 3;
            }
        }
    }
    return -1;
}

CString ProposeName(const CUnionCondition* pCondition)
{
    CString name;
    if (!pCondition)
        return name;
    for (INT_PTR i = 0; i < pCondition->GetCount(); ++i) {
        const CConditionGroup* pGroup = pCondition->GetAt(i);
        for (INT_PTR j = 0; pGroup && j < pGroup->GetCount(); ++j) {
            const CLineCondition* pLine = pGroup->GetAt(j);
            if (!pLine)
                continue;
            // Formulas MA and KDJ give "MA_KDJ", also when they sit in different groups.
            if (!name.IsEmpty())
                name += "_";
            name += pLine->m_strFormula.Get();
        }
    }
    return name;
}

void ClearUnusedParts(CLineCondition& line)
{
    if (line.m_nType != 2 && line.m_nType != 4 && line.m_nType != 8)
        return;
    // Empties the same parts that CompleteLineCondition empties for these types; the operator is
    // left alone.
    line.m_strLine.Set("");
    line.m_compare.m_strValue1.Set("");
    line.m_compare.m_strValue2.Set("");
}

// Only type, formula and line decide, the latter two without regard to case; conditions that
// differ just in period, operator or operands count as duplicates. nFirst lets a caller skip
// earlier entries, and a negative value searches from 0.
bool IsDuplicateCondition(const CConditionGroup* pGroup, INT_PTR nFirst, const CLineCondition& candidate)
{
    if (!pGroup)
        return false;
    const CString formula = candidate.m_strFormula.Get(), line = candidate.m_strLine.Get();
    for (INT_PTR j = nFirst < 0 ? 0 : nFirst; j < pGroup->GetCount(); ++j) {
        const CLineCondition* p = pGroup->GetAt(j);
        if (p && p->m_nType == candidate.m_nType && formula.CompareNoCase(p->m_strFormula.Get()) == 0 &&
            line.CompareNoCase(p->m_strLine.Get()) == 0)
            return true;
    }
    return false;
}

// Ownership passes with the call: if Add throws, the condition is deleted here, because
// ReadUnionSlots has already released it. The exception goes on, so the read ends as a failure.
void CUnionListSlots::Append(CUnionCondition* pCondition)
{
    try {
        m_list.Add(pCondition);
    } catch (...) {
        delete pCondition;
        throw;
    }
}

void DeleteUnionList(CPtrArray& list) noexcept
{
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        delete static_cast<CUnionCondition*>(list.GetAt(i));
    list.RemoveAll();
}

CString GetUnionFilePath() { return GetDataPath(kDataSetting) + kUnionFileName; }

int SerializeUnionFile(int nMode, LPCSTR lpszPath, CUnionFileSlots& slots)
{
    try {
        const CString path = lpszPath && *lpszPath ? CString(lpszPath) : GetUnionFilePath();
        if (nMode != 0) {
            // A damaged file returns 0, yet conditions read before the damage have already been
            // appended, so 0 does not mean that slots is unchanged.
            bool bVersion = false;
            const ReadResult result = ReadThroughArchive(
                path, [&](CArchive& ar) { bVersion = ReadUnionSlots(ar, slots); }, kUnit, kReadFailureLine);
            return result == ReadResult::kWhole && bVersion ? 1 : 0;
        }
        if (!KeepForeignTarget(path))
            return 0;
        return WriteThroughTemp(path, [&](CArchive& ar) {
            CFormulaFileHeader header;
            header.m_strLabel = kUnionRootName;
            header.Serialize(ar);
            int32_t nWritten = 0;
            for (INT_PTR i = 0; i < slots.GetSlotCount(); ++i) {
                const CUnionCondition* pCondition = slots.GetSlot(i);
                ar << static_cast<BYTE>(pCondition ? 1 : 0);
                if (pCondition)
                    const_cast<CUnionCondition*>(pCondition)->Serialize(ar);
                // Empty slots are counted too, as the reader expects one marker for each: a
                // condition, a null and a condition give markers 1, 0, 1 and count 3.
                ++nWritten;
            }
            // Flush moves the buffered bytes into the file before the direct Write; otherwise the
            // archive would put them down later, at the wrong position. The header went out before
            // the slots were counted, so its first word is replaced only now.
            ar.Flush();
            // The count goes over the header's first word.
            CFile* pFile = ar.GetFile();
            pFile->SeekToBegin();
            pFile->Write(&nWritten, sizeof nWritten);
            pFile->SeekToEnd();
        }, kUnit, kWriteFailureLine) ? 1 : 0;
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
