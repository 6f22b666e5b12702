// The condition records of stock selection, combined conditions, alarms and
// trading-system tests, with their archive forms and display texts; the
// comparison-operator names; the period names and their codes; two small
// records of the selection requests.
//
// Every record is packed: the screening dialogs hand them to the host by
// pointer, and the host reads their fields in place. The strings of the
// condition records sit at any offset, so they are PackedString (the bytes
// of a framework string, reached through Get and Set).
//
// Archive forms (little-endian, strings in the archive's string form):
//   CCondCompare     uint8 operator; string value 1; string value 2
//   CLineCondition   string formula name; int32 type; int16 period;
//                    string line name; CCondCompare
//   CConditionGroup  string name; int16 first day; int16 second day;
//                    int16 third; int32 fourth; uint8 any-of; int32 count;
//                    count x CLineCondition
//   CUnionCondition  string name; int32 count; count x CConditionGroup
//
// Reading checks every count against the bytes left before anything is made
// for it and throws CArchiveException* (endOfFile for data that is not
// there, badIndex for a negative count). A record whose read fails is left
// exactly as it was: nothing of the failed read is kept or leaked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/OutputLine.h"
#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Types.h"

class CArchive;
struct UnionConditionOps;

// Comparison operators of CCondCompare.
enum : BYTE {
    kCompareGreater = 0,    // "大于" value 1
    kCompareLess = 1,       // "小于" value 1
    kCompareEqual = 2,      // "等于" value 1
    kCompareBetween = 3,    // "介于" value 1 and value 2
    kCompareCrossUp = 4,    // "上穿" value 1
    kCompareBreakDown = 5,  // "下破" value 1
    kCompareUpAfter = 6,    // "维持": after value 1 periods, crosses above value 2
    kCompareDownAfter = 7,  // "保持": after value 1 periods, breaks below value 2
    kCompareNone = 255,
};
constexpr int kCompareOperatorCount = 8;
// The selection dialogs offer the first six operators.
constexpr int kCompareOfferedCount = 6;

// Types of a line condition besides the formula types 1, 2, 4 and 8.
constexpr int32_t kConditionTypeUnion = 17;
constexpr int32_t kConditionTypeField = 18;  // the line name holds a field number
constexpr int32_t kConditionTypeNone = INT32_MIN;

// Period codes of the period tables (a line condition's period field).
constexpr int kPeriodFirst = 1;
constexpr int kPeriodLast = 9;
constexpr int kPeriodDefault = 6;  // "日线"

#pragma pack(push, 1)

class CCondCompare {
public:
    // Operator none, both values empty.
    CCondCompare() noexcept : m_nOperator(kCompareNone) {}
    CCondCompare(const CCondCompare&) = delete;
    CCondCompare& operator=(const CCondCompare&) = delete;

    void Serialize(CArchive& ar);
    // The comparison as the user reads it: "大于10.5", "介于10.5与20之间",
    // "维持5周期后上穿10"; empty for an operator without a text (255
    // included). Numbers lose their trailing zeros; a number that is all
    // zeros shows as 0.
    CString GetDescription() const;

    // The operator and both values of source.
    void Copy(const CCondCompare& source);

    BYTE m_nOperator;
    PackedString m_strValue1;  // a number text; for operators 6 and 7 the number of periods
    PackedString m_strValue2;  // the upper bound of operator 3; the level of 6 and 7
};

// A condition on one output line of a formula (type 1, 2, 4, 8), on a
// combined condition (17) or on a quote or financial field (18).
//
// final: the virtual table has exactly the two slots below, as the host
// expects, so the destructor is not virtual.
class CLineCondition final {
public:
    // Empty names, type none, period 64, operator none.
    CLineCondition() noexcept;

    // --- virtual slots (order fixed) ---
    // The text of the condition in a list of conditions. pszPrefix names the
    // formula type as the caller shows it ("技术指标"); types 1, 2, 4 and 8
    // have no text without it, type 18 does not use it.
    virtual CString GetDescription(LPCSTR pszPrefix) const;
    // Kept for the table's shape; always 0.
    virtual int Test(void* pData) const;

    // Everything of pSource; nothing for null.
    void Copy(const CLineCondition* pSource);
    void Serialize(CArchive& ar);

    PackedString m_strFormula;  // formula name; for type 18 the caption "当前<基本面/行情>选股"
    int32_t m_nType;            // formula type, 17, 18, or kConditionTypeNone
    int16_t m_nPeriod;          // period code 1 to 9 (64 when made)
    PackedString m_strLine;     // output line; for type 18 the field number as decimal text
    CCondCompare m_compare;
};

// Line conditions that must hold (all, or any one) within a window of days.
class CConditionGroup {
public:
    // Empty name, all numbers 0, an empty list.
    CConditionGroup();
    ~CConditionGroup();
    CConditionGroup(const CConditionGroup&) = delete;
    CConditionGroup& operator=(const CConditionGroup&) = delete;

    // Deletes every line condition and empties the list.
    void RemoveAll() noexcept;
    // Replaces the own line conditions with copies of pSource's and takes its
    // name, days and any-of flag; the third and fourth numbers stay. Nothing
    // for null or the group itself.
    void Copy(const CConditionGroup* pSource);
    // Loading appends the conditions read to the list.
    void Serialize(CArchive& ar);

    INT_PTR GetCount() const { return m_pConditions->GetSize(); }
    CLineCondition* GetAt(INT_PTR i) const { return static_cast<CLineCondition*>(m_pConditions->GetAt(i)); }
    // Appends pCondition, which the group then owns (deleted here when the
    // list cannot grow).
    void Add(CLineCondition* pCondition);

    PackedString m_strName;  // caption, e.g. "向前5-10天之间,下列条件同时成立"
    int16_t m_nFirstDay;
    int16_t m_nSecondDay;
    int16_t m_nThird;        // stored, not copied
    int32_t m_nFourth;       // stored, not copied
    // The combine byte as the selection dialogs write it and the host reads
    // it: 1 every line condition must hold, 0 one of them suffices. The
    // constructor leaves 0; the dialogs set 1 on an all-of group themselves.
    BYTE m_bAnyOf;
    CPtrArray* m_pConditions;  // owned CLineCondition pointers; never null
};

// A named combination of condition groups.
class CUnionCondition {
public:
    CUnionCondition();
    ~CUnionCondition();
    CUnionCondition(const CUnionCondition&) = delete;
    CUnionCondition& operator=(const CUnionCondition&) = delete;

    void RemoveAll() noexcept;
    // Replaces the own groups with copies (CConditionGroup::Copy) of pSource's
    // and takes its name. Nothing for null or the condition itself.
    void Copy(const CUnionCondition* pSource);
    // Loading appends the groups read to the list.
    void Serialize(CArchive& ar);

    INT_PTR GetCount() const { return m_pGroups->GetSize(); }
    CConditionGroup* GetAt(INT_PTR i) const { return static_cast<CConditionGroup*>(m_pGroups->GetAt(i)); }
    // Appends pGroup, which the condition then owns (deleted here when the
    // list cannot grow).
    void Add(CConditionGroup* pGroup);

    PackedString m_strName;
    CPtrArray* m_pGroups;  // owned CConditionGroup pointers; never null
};

// One entry of a selection's stock range.
struct CStockRangeItem {
    CStockRangeItem() noexcept : m_nType(0) {}

    CString m_strName;
    int32_t m_nType;
};

// The stocks of a named block, asked of the host (the host fills the array
// with pointers to its own stock records, which stay the host's).
struct BlockStocksQuery {
    explicit BlockStocksQuery(LPCSTR pszBlockName = nullptr) : m_strBlockName(pszBlockName) {}

    CString m_strBlockName;
    CPtrArray m_stocks;
};

#pragma pack(pop)

static_assert(sizeof(CCondCompare) == 9, "comparison: operator byte and two strings");
static_assert(sizeof(CLineCondition) == 27, "line condition: 27 bytes, packed");
static_assert(sizeof(CConditionGroup) == 19, "condition group: 19 bytes, packed");
static_assert(sizeof(CUnionCondition) == 8, "combined condition: name and group list");
static_assert(sizeof(CStockRangeItem) == 8, "stock range entry: name and type");
static_assert(sizeof(BlockStocksQuery) == 24, "block query: name and a framework array");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CCondCompare, m_strValue1) == 1 && offsetof(CCondCompare, m_strValue2) == 5,
              "comparison layout shared with the host");
static_assert(offsetof(CLineCondition, m_strFormula) == 4 && offsetof(CLineCondition, m_nType) == 8 &&
                  offsetof(CLineCondition, m_nPeriod) == 12 && offsetof(CLineCondition, m_strLine) == 14 &&
                  offsetof(CLineCondition, m_compare) == 18,
              "line condition layout shared with the host");
static_assert(offsetof(CConditionGroup, m_nFirstDay) == 4 && offsetof(CConditionGroup, m_nSecondDay) == 6 &&
                  offsetof(CConditionGroup, m_nThird) == 8 && offsetof(CConditionGroup, m_nFourth) == 10 &&
                  offsetof(CConditionGroup, m_bAnyOf) == 14 && offsetof(CConditionGroup, m_pConditions) == 15,
              "condition group layout shared with the host");
static_assert(offsetof(CUnionCondition, m_pGroups) == 4 && offsetof(CStockRangeItem, m_nType) == 4 &&
                  offsetof(BlockStocksQuery, m_stocks) == 4,
              "record layouts shared with the host");
#pragma GCC diagnostic pop

// --- operator and period tables ---

// The eight operator names in code order; *pnCount (when given) receives the
// number offered by the selection dialogs (6).
const char* const* GetConditionOperatorNames(int* pnCount);
// The name of an operator code, empty for any other code.
LPCSTR GetConditionOperatorName(int nOperator) noexcept;

// The code 1 to 9 of the first period name equal to name ignoring letter
// case; 6 ("日线") for any other text or null.
int PeriodNameToIndex(LPCSTR name);
// rResult = the name of period code 1 to 9 (*pnIndex = code - 1), else the
// empty text (*pnIndex = -1); pnIndex may be null. Returns rResult.
CString& PeriodIndexToName(CString& rResult, uint16_t nCode, int* pnIndex);

#ifdef _WIN32
class CComboBox;
// Adds the nine period names in code order to the combo box (nothing when
// there is no object or no window); the caller selects the entry it wants.
void FillPeriodCombo(CComboBox* pCombo);
#endif

// --- the combined-condition value's operations ---

// What the value classes use to make, read, write, name and delete the
// CUnionCondition of a combined-condition value; installed from the start
// (Values.cpp). InstallConditionRecordOps puts it back after a replacement.
extern const UnionConditionOps g_conditionRecordOps;
void InstallConditionRecordOps() noexcept;
