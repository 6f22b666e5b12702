// Combined conditions as the screening dialogs show and keep them: the texts
// of their groups and line conditions (with the captions of data fields),
// the tree images, the panel's rules (removal, proposed name, duplicates)
// and the combined-condition file "Union.exp" in the Setting folder.
//
// "Union.exp" (little-endian, strings in the archive's string form):
//   int32 slot count N (written last, over the header's first word);
//   int32 version 100001001; string title "组合条件"; N slots, each a byte
//   1 followed by a CUnionCondition record, or a byte 0 for an empty slot.
//
// The all-of flag of a group (CConditionGroup::m_bAnyOf, the byte the host
// reads): 1 = every line condition must hold ("下列条件同时成立", image 44),
// 0 = one of them suffices ("下列条件之一成立", image 45), with or without a
// day window.
#pragma once

#include <cstdint>

#include "formula/Condition.h"
#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Types.h"

constexpr BYTE kGroupAllOf = 1;
constexpr BYTE kGroupAnyOf = 0;

// Images of the module's formula image list.
constexpr int kImageGroupAllOf = 44;
constexpr int kImageGroupAnyOf = 45;
constexpr int kImageUnionCondition = 9;
constexpr int kImageUnionRoot = 27;
constexpr int kImageFieldRoot = 3;

extern const char* const kUnionFileName;      // "Union.exp"
extern const char* const kUnionRootName;      // "组合条件"
extern const char* const kFieldRootName;      // "当前<基本面/行情>选股"
extern const char* const kGroupAllOfText;     // "下列条件同时成立"
extern const char* const kGroupAnyOfText;     // "下列条件之一成立"

// The name a line condition's description is given for a formula type:
// "技术指标", "条件选股", "交易系统", "五彩Ｋ线" for 1, 2, 4, 8; null otherwise.
LPCSTR ConditionTypeName(int32_t nType) noexcept;

// The caption of a data field in a field-name dictionary (group name ->
// field id -> a record whose first member is the caption): its name in the
// group "股本数据", else in "财务数据"; empty when in neither or without a
// dictionary. The form without a dictionary reads the host's.
CString FieldCaption(const void* pFieldNames, int nFieldId);
CString FieldCaption(int nFieldId);

// The text of a line condition in a list of conditions: its description
// given its formula type's name; for a data field (type 18) the description
// with the field's caption in place of its number and no type name; empty
// for other types. The condition is not changed.
CString DescribeLineCondition(const CLineCondition* pLine, const void* pFieldNames);
CString DescribeLineCondition(const CLineCondition* pLine);

// The text of a combined condition: per group i "i.<name>\r\n", then per
// line condition j "i.j<text>\r\n" (DescribeLineCondition). Empty for null.
// The form without a dictionary reads the host's.
CString DescribeUnionCondition(const CUnionCondition* pCondition, const void* pFieldNames);
CString DescribeUnionCondition(const CUnionCondition* pCondition);

// A group's caption: "下列条件同时成立" / "下列条件之一成立" without a day
// window (either day 0), else "向前%i-%i天之间,下列条件同时成立" /
// "...之一成立" with the two days.
CString GroupCaption(BYTE nAllOf, int nFromDay, int nToDay);
inline bool GroupHasWindow(const CConditionGroup& g) noexcept { return g.m_nFirstDay != 0 && g.m_nSecondDay != 0; }
int GroupImage(BYTE nAllOf) noexcept;
// The image of a line condition by its type: -2 and 2 give 3, 4 gives 4, 8
// gives 8, 17 gives 9, anything else 7.
int ConditionImage(int32_t nType) noexcept;

// Whether a group, taken in order up to the first null group, holds a line
// condition; false for null.
bool HasLineConditions(const CUnionCondition* pCondition) noexcept;

// Deletes pObject when it is the combined condition itself (1), one of its
// groups (taken out of the list, 2) or a line condition of one of its groups
// (taken out, 3); -1 and nothing deleted otherwise.
int RemoveFromUnion(CUnionCondition* pCondition, const void* pObject);

// The formula names of every line condition of every group, in order,
// joined by "_"; empty for null.
CString ProposeName(const CUnionCondition* pCondition);

// What a line condition of a formula type 2, 4 or 8 keeps when it enters a
// combined condition: no output line and no operands.
void ClearUnusedParts(CLineCondition& line);

// The duplicate rule of adding pCandidate to pGroup: a line condition from
// index nFirst on with the same formula name and output-line name (letter
// case ignored) and the same type. Operators and operands are not compared.
bool IsDuplicateCondition(const CConditionGroup* pGroup, INT_PTR nFirst, const CLineCondition& candidate);

// The slots of "Union.exp" as a caller keeps them: the writer asks for the
// slots in order, the reader hands over each record read (the receiver owns
// it).
class CUnionFileSlots {
public:
    virtual ~CUnionFileSlots() = default;
    virtual INT_PTR GetSlotCount() const { return 0; }
    // Null for an empty slot.
    virtual const CUnionCondition* GetSlot(INT_PTR /*i*/) const { return nullptr; }
    virtual void Append(CUnionCondition* pCondition) { delete pCondition; }
};

// A list of owned CUnionCondition pointers (null entries are empty slots).
class CUnionListSlots : public CUnionFileSlots {
public:
    explicit CUnionListSlots(CPtrArray& list) : m_list(list) {}
    INT_PTR GetSlotCount() const override { return m_list.GetSize(); }
    const CUnionCondition* GetSlot(INT_PTR i) const override
    {
        return static_cast<const CUnionCondition*>(m_list.GetAt(i));
    }
    void Append(CUnionCondition* pCondition) override;

private:
    CPtrArray& m_list;
};

// Deletes every entry of a list of CUnionCondition pointers and empties it.
void DeleteUnionList(CPtrArray& list) noexcept;

// Mode 0 stores the slots to the file, any other mode loads it into them.
// An empty path is "Union.exp" in the Setting folder.
//
// Storing writes a temporary file beside the target that replaces it only
// once it is complete (none is left behind); 0 when it could not be made,
// written or moved (the run log says why, the target stays as it was). A
// target that exists and does not read whole as this file is first kept as
// "<target>.bad". Loading: 0 for a missing file, another version or a file
// cut short (the records read whole before the fault are handed over, a
// half-read one is dropped); a negative slot count reads as none. 1 when
// everything was done.
int SerializeUnionFile(int nMode, LPCSTR lpszPath, CUnionFileSlots& slots);
CString GetUnionFilePath();
