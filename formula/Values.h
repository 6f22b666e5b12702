// The value classes: every entry of the name maps (the host's expression,
// variable and function maps and each formula's parameter and variable maps)
// is a CValue. The host evaluates formulas through the virtual interface of
// the values in its maps, so the slot order below is a contract with the host.
//
// Kinds are told by the flags word, not by the run-time class: 0x800000 a
// formula value, 0x8000000 a combined-condition value, 0x2000000 a built-in
// function, 0x1000000 a numeric value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/ExprNameMap.h"
#include "formula/SeriesValue.h"
#include "framework/core/CString.h"
#include "framework/core/Object.h"
#include "framework/core/Types.h"

class CArchive;
class CExpression;
class CUnionCondition;
struct CalcContext;
struct OutputLine;
struct ForeignFormulaRecord;

enum : DWORD {
    kValueDrawn = kValueDrawnLine,   // 0x200000: an output line that is drawn
    kValueUnnamed = 0x400000,        // the unnamed line of a formula
    kValueFormula = 0x800000,
    kValueNumeric = 0x1000000,
    kValueFunction = 0x2000000,
    kValueBoundArgument = 0x4000000, // a formula value made for a bound argument
    kValueCondition = 0x8000000,
};

// Tag bytes in front of a formula value in the group and condition files.
enum : BYTE { kValueTagNone = 0, kValueTagFormula = 1, kValueTagCondition = 2 };

class CValue : public CObject {
    DECLARE_DYNCREATE(CValue)
public:
    CValue() noexcept : m_pData(nullptr), m_dwFlags(0) {}
    // Frees the data block as plain C-heap memory if a subclass left it set.
    ~CValue() override;
    CValue(const CValue&) = delete;
    CValue& operator=(const CValue&) = delete;

    // A plain value serialises nothing.
    void Serialize(CArchive& ar) override;

    // --- virtual slots after the framework object's (order fixed) ---
    // Stores the pointer; the old one is not released.
    virtual void SetData(void* pData);
    virtual double GetValue(CalcContext* pContext);
    virtual int Calc(OutputLine** ppLine, int nStart, int nEnd, CalcContext* pContext);
    virtual int Parse();
    // Formula values: the held CExpression; combined-condition values: the
    // held CUnionCondition; otherwise null. Use GetFormula when a formula is
    // wanted.
    virtual void* GetExpression() const;
    virtual CExpression* GetCompiledExpression();
    virtual void* GetData() const;
    virtual void ClearData();
    virtual void Reset();
    virtual CString GetKey() const;
    virtual CString GetHelpText();
    // Nonzero when text is found in the fields selected by nFields; the
    // description receives the found texts.
    virtual int FindText(const CString& text, CString* pDescription, int nFields);

    DWORD GetFlags() const noexcept { return m_dwFlags; }
    void SetFlags(DWORD dwFlags) noexcept { m_dwFlags = dwFlags; }
    void AddFlags(DWORD dwFlags) noexcept { m_dwFlags |= dwFlags; }
    bool IsConditionValue() const noexcept { return (m_dwFlags & kValueCondition) != 0; }
    // The held formula of a formula value (never the condition), or null.
    CExpression* GetFormula() const;

    void* m_pData;
    DWORD m_dwFlags;
};

// What the last range calculation of a formula value left: the series of its
// output line (owned by the line, i.e. by the host) and its range; end is the
// element count of a whole calculation.
struct CalcCache {
    SeriesValue* m_pSeries;
    int32_t m_nStart;
    int32_t m_nEnd;

    bool HasData() const noexcept { return m_pSeries != nullptr && m_nEnd > 0; }
    void Clear() noexcept
    {
        m_pSeries = nullptr;
        m_nStart = 0;
        m_nEnd = 0;
    }
};
static_assert(sizeof(CalcCache) == 12, "the calculation cache is three words");

// A formula value (holds a CExpression) or, with the flags word set to
// exactly kValueCondition before anything is attached, a combined-condition
// value (holds a CUnionCondition).
class CExpValue : public CValue {
    DECLARE_DYNCREATE(CExpValue)
public:
    CExpValue() noexcept;
    // Deletes the held formula or condition and the argument map with its values.
    ~CExpValue() override;

    // Storing writes the tag byte and the held record (tag 0 alone for
    // nothing or a temporary formula); loading reads only the record (the
    // caller has read the tag and made the value), making the held object
    // first when there is none.
    void Serialize(CArchive& ar) override;

    double GetValue(CalcContext* pContext) override;
    int Calc(OutputLine** ppLine, int nStart, int nEnd, CalcContext* pContext) override;
    int Parse() override;
    void* GetExpression() const override;
    CExpression* GetCompiledExpression() override;
    void* GetData() const override;
    void ClearData() override;
    void Reset() override;
    CString GetKey() const override;
    int FindText(const CString& text, CString* pDescription, int nFields) override;

    // --- further slots (order fixed) ---
    // Copies pSource into the held formula, made when missing.
    virtual void AssignFrom(const CExpression* pSource);
    virtual BOOL ImportForeign(const ForeignFormulaRecord* pRecord);

    CalcCache* GetCalcCache() noexcept { return &m_cache; }
    CExprNameMap* GetArgMap() const noexcept { return m_pArgMap; }
    // Puts an attribute item in front of the argument map under PARAMn (n =
    // the entries before). TRUE when the value was taken; FALSE (the caller
    // keeps it) for a null value or a combined-condition value.
    BOOL AddParam(CValue* pValue);
    // Renames the held formula and re-keys it in pMap. 0 nothing to do (no
    // formula, empty name, no map, condition value); 1 same name; 2 the
    // name is taken in pMap; 4 pMap does not hold the formula; 3 renamed
    // and the shared expression map holds the new key; 5 renamed.
    int Rename(const CString& newName, CExprNameMap* pMap);

    CalcCache m_cache;
    CExprNameMap* m_pArgMap;  // owned; null until the first AddParam

private:
    void DeleteHeld() noexcept;
    void DeleteArgMap() noexcept;
};

// A number or a parameter: value, range, step and description, each absent
// until set (an absent number reads 0.0, an absent description empty). The
// value is the base's data pointer.
class CNumericValue : public CValue {
    DECLARE_DYNCREATE(CNumericValue)
public:
    CNumericValue() noexcept;
    ~CNumericValue() override;

    // Value, maximum, minimum (doubles), description (string), step (double);
    // loading makes every member present.
    void Serialize(CArchive& ar) override;
    double GetValue(CalcContext* pContext) override;

    // --- further slots (order fixed) ---
    virtual double GetMax() const;
    virtual double GetMin() const;
    virtual double GetStep() const;
    virtual CString GetDescription() const;
    // Three float32 in the order minimum, maximum, value (unaligned memory
    // is fine); the step is not touched.
    virtual void SetFromFloats(const void* pFloats);
    // Value, maximum, minimum and step of another numeric value (not the
    // description); nothing for null or a value of another kind.
    virtual void AssignFrom(const CValue* pSource);

    void SetValue(double d);
    void SetMax(double d);
    void SetMin(double d);
    void SetStep(double d);
    void SetDescription(LPCSTR text);
    bool HasValue() const noexcept { return m_pData != nullptr; }

    double* m_pMax;
    double* m_pMin;
    double* m_pStep;
    CString* m_pDescription;
};

static_assert(sizeof(CValue) == 12, "value: virtual table, data, flags");
static_assert(sizeof(CExpValue) == 28, "formula value: value, cache, argument map");
static_assert(sizeof(CNumericValue) == 28, "numeric value: value, four pointers");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CValue, m_pData) == 4 && offsetof(CValue, m_dwFlags) == 8,
              "value layout shared with the host");
static_assert(offsetof(CExpValue, m_cache) == 12 && offsetof(CExpValue, m_pArgMap) == 24,
              "formula value layout shared with the host");
static_assert(offsetof(CNumericValue, m_pMax) == 12 && offsetof(CNumericValue, m_pMin) == 16 &&
                  offsetof(CNumericValue, m_pStep) == 20 &&
                  offsetof(CNumericValue, m_pDescription) == 24,
              "numeric value layout shared with the host");
#pragma GCC diagnostic pop

// How the values reach the combined-condition records: the table of the
// condition records (Condition.h) is installed from the start. A replacement
// with a missing entry, or no table, makes the operation neutral: nothing
// made, nothing read, an empty name; loading a condition value then throws
// CArchiveException* badClass.
struct UnionConditionOps {
    CUnionCondition* (*pfnCreate)();
    void (*pfnDelete)(CUnionCondition* pCondition);
    void (*pfnSerialize)(CUnionCondition* pCondition, CArchive& ar);
    CString (*pfnGetName)(const CUnionCondition* pCondition);
};
// The table is kept by pointer and must outlive its use.
void SetUnionConditionOps(const UnionConditionOps* pOps) noexcept;
const UnionConditionOps* GetUnionConditionOps() noexcept;

// Stores name -> value at position nIndex of the map's insertion order
// (clamped to the order's length), otherwise like CExprNameMap::SetAt: a
// previous value of that name leaves the order and is deleted unless it is
// the very object being stored.
void NameMapInsertAt(CExprNameMap& map, LPCSTR name, CObject* pValue, int nIndex);

// Gives the name maps the flags and keys of these values (done once at load;
// again by whoever replaced the map's hooks).
void InstallNameMapValueHooks() noexcept;

// The attribute items of a drawn line are evaluated at bar 0 (EvalHooks.cpp).
double EvaluateLineAttribute(CValue* pItem);
