// The compiled formula: its texts, type, period fields and flags, the source
// text, its parameter and variable maps and its expression tree.
//
// A formula also serves as a view of a sub-tree of another formula (a
// statement being trial-evaluated, a variable, a bound argument): the view
// owns its copied tree but borrows the maps of its parent, which must outlive
// it.
//
// Layout: the object crosses to the host inside the formula values of the
// host's maps, so it is packed to exactly 77 bytes with the virtual table in
// front, and the virtual slots (after the framework object's run-time class
// query, destructor and Serialize) are, in this order: CalcNode,
// GetDataSource, AssignFrom, ImportForeign, AssignWithParams.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formula/CalcContext.h"
#include "formula/ExprNameMap.h"
#include "formula/ExprNode.h"
#include "formula/SeriesValue.h"
#include "framework/core/Arrays.h"
#include "framework/core/CString.h"
#include "framework/core/Object.h"
#include "framework/core/Types.h"

class CArchive;
class CValue;
class CExpValue;
class CZRDataSource;
struct OutputLine;
struct CalcCache;

// Flag bits of a formula's flags word known to this layer.
enum : uint32_t {
    kFormulaCommon = 0x1,            // GetKindFlag gives 3
    kFormulaMainChart = 0x8,         // drawn over the main price chart
    kFormulaOwnChart = 0x10,         // drawn in a chart of its own (a new formula's flags)
    kFormulaTemporary = 0x8000,      // never written when its value is saved
    kFormulaBoundArgument = 0x4000000,  // built for a bound argument of a formula reference
};

constexpr int16_t kDefaultPeriodDay = 64;

// Kinds returned by CExpression::FindVariable.
enum : short {
    kFindNone = 0,
    kFindFormula = 1,         // the shared expression map, by formula key
    kFindSharedVariable = 2,
    kFindFunction = 3,
    kFindVariable = 4,        // variables of a formula (this one or a parent)
    kFindParameter = 6,       // parameters of a formula (this one or a parent)
};

// Field bits of CExpression::Find.
enum : int {
    kFindInName = 0x200,
    kFindInDescription = 0x400,
    kFindInNotes = 0x800,
    kFindInWizardText = 0x1000,
    kFindInSource = 0x2000,
};

// One formula record of a foreign formula file, as the formula manager's
// reader cuts it: pointers into the file's buffer. Every part must lie in
// [pRecord, pRecord + nRecordSize); ImportForeign checks that and refuses a
// record that does not fit.
struct ForeignFormulaRecord {
    const BYTE* pRecord = nullptr;  // the record: the int32 at byte 4 is the foreign kind
    UINT nRecordSize = 0;           // bytes that may be read from pRecord on
    // Parameter entries (32 bytes): three float32 minimum, maximum, value at
    // byte 0, the name in a NUL-terminated char[16] at byte 16. Null entries
    // are skipped.
    const BYTE* params[4] = {nullptr, nullptr, nullptr, nullptr};
    int nParams = 0;
    // Text blocks: int32 length, then the bytes; null when absent.
    const BYTE* pDescription = nullptr;
    const BYTE* pSource = nullptr;
    const BYTE* pNotes = nullptr;
    // int32 tag 9, five bytes, the int32 length at byte 9, the text at byte 13.
    const BYTE* pWizard = nullptr;
    const BYTE* pGroup = nullptr;   // not read by the formula
};

constexpr int kForeignParamEntrySize = 32;
constexpr int kForeignParamNameOffset = 16;
constexpr int kForeignMaxParams = 4;

#pragma pack(push, 1)

class CExpressionBase : public CObject {
    DECLARE_DYNCREATE(CExpressionBase)
public:
    CExpressionBase() noexcept = default;
    ~CExpressionBase() override = default;

    // The value of one node; the base has no evaluator: the no-data marker.
    virtual double CalcNode(CExprNode* pNode, CalcContext* pContext);
    // The data source for this formula's market data; the base has none.
    virtual CZRDataSource* GetDataSource() const;
};

class CExpression : public CExpressionBase {
    DECLARE_DYNCREATE(CExpression)
public:
    // All texts empty, no maps, no tree, default period day, type 0, flags
    // kFormulaOwnChart. The three maps of the second form are not used (the
    // shared maps are module-wide, SetSharedNameMaps).
    CExpression() noexcept;
    CExpression(CExprNameMap* pExprMap, CExprNameMap* pVarMap, CExprNameMap* pFuncMap) noexcept;
    // Frees the tree and deletes both maps with their values.
    ~CExpression() override;
    CExpression(const CExpression&) = delete;
    CExpression& operator=(const CExpression&) = delete;

    // The formula record (FormulaFile.cpp).
    void Serialize(CArchive& ar) override;

    // --- virtual slots (order fixed) ---
    double CalcNode(CExprNode* pNode, CalcContext* pContext) override;
    CZRDataSource* GetDataSource() const override;
    // Copies texts, type, flags, periods, source and the numeric parameters
    // of pOther (its own or its parent's) and drops this formula's tree and
    // maps; nothing for null or a formula without name. The name is taken
    // only when this formula has none. The result is not compiled.
    virtual void AssignFrom(const CExpression* pOther);
    // Fills the formula from a foreign record: FALSE (nothing changed) for a
    // missing or damaged record.
    virtual BOOL ImportForeign(const ForeignFormulaRecord* pRecord);
    // Instantiates the formula held by a formula reference with the call's
    // arguments, each bound as a view inside pCaller.
    virtual void AssignWithParams(CExpression* pCaller, CExprFormulaRef* pReference);

    // --- construction of views and clearing ---
    // Frees the tree and deletes the variable map with its values; parse
    // position 0.
    void ClearTree();
    // Frees the own tree and maps, then views pNode (now owned) inside
    // pParent: type, other-stock holder and the parent's maps are borrowed.
    void AttachSubTree(CExpression* pParent, CExprNode* pNode);

    // --- texts ---
    CString GetName() const { return m_strName; }
    void SetName(LPCSTR name) { m_strName = CString(name); }
    CString GetDescription() const { return m_strDescription; }
    void SetDescription(LPCSTR text) { m_strDescription = CString(text); }
    CString GetNotes() const { return m_strNotes; }
    void SetNotes(LPCSTR text) { m_strNotes = CString(text); }
    CString GetParamWizardText() const { return m_strWizardText; }
    void SetParamWizardText(LPCSTR text) { m_strWizardText = CString(text); }
    CString GetPassword() const { return m_strPassword; }
    void SetPassword(LPCSTR text) { m_strPassword = CString(text); }
    CString GetSecondText() const { return m_strSecondText; }
    void SetSecondText(LPCSTR text) { m_strSecondText = CString(text); }
    // The text as typed: the stored source up to its first NUL.
    CString GetSource() const { return CString(m_strSource.GetString()); }
    // Stores the text up to its first NUL followed by the two NUL end marks
    // that the parser relies on.
    void SetSourceText(LPCSTR text);
    // True when text equals the password byte for byte.
    bool CheckPassword(LPCSTR text) const;
    bool IsProtected() const { return !m_strPassword.IsEmpty(); }
    // The type character followed by the name (ExprNameMap.h).
    CString GetKey() const { return MakeFormulaKey(m_nType, m_strName); }

    BYTE GetType() const { return m_nType; }
    void SetType(BYTE nType) { m_nType = nType; }
    DWORD GetFlags() const { return m_dwFlags; }
    void SetFlags(DWORD dwFlags) { m_dwFlags = dwFlags; }
    int16_t GetDisabledPeriods() const { return m_nDisabledPeriods; }
    void SetDisabledPeriods(int16_t n) { m_nDisabledPeriods = n; }
    int16_t GetDefaultPeriod() const { return m_nDefaultPeriod; }
    void SetDefaultPeriod(int16_t n) { m_nDefaultPeriod = n; }

    // --- state ---
    bool IsCompiled() const { return m_pRoot != nullptr || m_nParsePos == -1; }
    CExprNode* GetRoot() const { return m_pRoot; }
    // The own parameter map, else the parent's, else null.
    CExprNameMap* GetParamMap() const { return m_pParams ? m_pParams : m_pParentParams; }
    int GetParamCount() const;
    CExprNameMap* GetVariableMap() const { return m_pVariables; }
    int GetKindFlag() const { return (m_dwFlags & kFormulaCommon) ? 3 : 4; }
    CExpression* GetParent() const { return m_pParent; }
    // 0 after storing the root's value in *pValue; -1 (nothing stored)
    // without a tree (EvalHooks.cpp).
    int CalcRoot(double* pValue, CalcContext* pContext);

    // --- parameters and variables ---
    // Stores name -> value in the own parameter (variable) map, made on
    // demand, under the name upper-cased and normalised; an earlier value of
    // that name is deleted. FALSE (the caller keeps the value) for an empty
    // name or no value.
    BOOL AddParameter(LPCSTR name, CValue* pValue);
    BOOL AddVariable(LPCSTR name, CValue* pValue);
    // Resolves a name (upper-cased first). With a formula type: the shared
    // expression map by formula key (kind kFindFormula) and nothing else.
    // With type -1: the shared variable map, the shared function map, this
    // formula's variables, its parameters, then each parent formula's
    // variables and parameters up the chain. Null and kind kFindNone when
    // not found.
    CValue* FindVariable(LPCSTR name, short& rKind, int type) const;
    // This formula's own variable of that name (upper-cased), or null.
    CValue* LookupVariable(LPCSTR name) const;

    // The module-wide parameter text list, refilled by every call: a heading
    // and one "NAME:Param#i(min-max)" line per numeric parameter.
    CStringArray& GetParamTexts() const;
    // The values of pFormula's parameters as integers, joined by ",".
    static CString FormatArgValues(const CExpression* pFormula);
    // FormatArgValues of the first variable's formula when the formula has a
    // drawn line; kept in a module-wide text of which this is a copy.
    CString GetFirstLineParamText() const;
    // Appends a new DrawLineRecord per drawn output line to rRecords (the
    // caller deletes them) and returns the list's length; 0 when there is
    // no drawn line or on failure.
    int GetDrawLines(CString& rArgText, CPtrArray& rRecords);
    // Searches the fields selected by nFields (kFindIn*) for the search text
    // (which the caller upper-cases); fills *pFound with the labelled fields.
    // The source of a protected formula is neither searched nor shown.
    bool Find(LPCSTR text, int nFields, CString* pFound) const;

    // Position just after the nearest statement separator (';' ',' full
    // width too, CR, LF, '/') before the parse position; 0 when none.
    int FindStatementStart() const;

    // Closes a source text with ";" before it is written (FormulaFile.cpp).
    static void TerminateSource(CString& text);

    // --- compiler and evaluator (their bodies come with the compiler; see
    // EvalHooks.cpp for the ones this layer calls) ---
    int Compile(LPCSTR text);
    int Recompile();
    int Parse();
    int CalcRange(OutputLine** ppLine, int nStart, int nEnd, CalcContext* pContext, CalcCache* pCache);

    // --- fields (77 bytes with the virtual table; offsets pinned below) ---
    CExprNameMap* m_pVariables;      // owned: output lines and intermediate variables
    CExprNameMap* m_pParams;         // owned: parameters in definition order
    CExprNameMap* m_pParentVariables;  // borrowed from the parent of a view
    void* m_pReserved;               // always null
    CExprNameMap* m_pParentParams;   // borrowed from the parent of a view
    CExpression* m_pParent;          // borrowed
    CString m_strSource;             // text, then two NULs (see SetSourceText)
    int32_t m_nParsePos;             // -1 after a parse that reached the end
    CExprNode* m_pRoot;              // owned
    CString m_strName;
    CString m_strDescription;
    CString m_strNotes;
    CString m_strWizardText;
    CString m_strPassword;
    CString m_strSecondText;
    int16_t m_nDisabledPeriods;
    int16_t m_nDefaultPeriod;
    BYTE m_nType;
    DWORD m_dwFlags;
    CExprDataRef* m_pOtherStock;     // borrowed: its first word is the data source

private:
    // Releases tree, variables and parameters; the pointers become null.
    void DropOwned() noexcept;
};

#pragma pack(pop)

static_assert(sizeof(CExpressionBase) == 4, "the base is the virtual table only");
static_assert(sizeof(CExpression) == 77, "the formula record is 77 bytes, packed");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CExpression, m_pVariables) == 4 && offsetof(CExpression, m_pParams) == 8 &&
                  offsetof(CExpression, m_pParentVariables) == 12 &&
                  offsetof(CExpression, m_pReserved) == 16 &&
                  offsetof(CExpression, m_pParentParams) == 20 &&
                  offsetof(CExpression, m_pParent) == 24 && offsetof(CExpression, m_strSource) == 28 &&
                  offsetof(CExpression, m_nParsePos) == 32 && offsetof(CExpression, m_pRoot) == 36 &&
                  offsetof(CExpression, m_strName) == 40 &&
                  offsetof(CExpression, m_strDescription) == 44 &&
                  offsetof(CExpression, m_strNotes) == 48 &&
                  offsetof(CExpression, m_strWizardText) == 52 &&
                  offsetof(CExpression, m_strPassword) == 56 &&
                  offsetof(CExpression, m_strSecondText) == 60 &&
                  offsetof(CExpression, m_nDisabledPeriods) == 64 &&
                  offsetof(CExpression, m_nDefaultPeriod) == 66 && offsetof(CExpression, m_nType) == 68 &&
                  offsetof(CExpression, m_dwFlags) == 69 && offsetof(CExpression, m_pOtherStock) == 73,
              "formula record layout shared with the host");
#pragma GCC diagnostic pop

// --- module-wide state ---

// The host's expression, variable and function maps (borrowed; null until
// the handshake or the manager's own maps).
void SetSharedNameMaps(CExprNameMap* pExprMap, CExprNameMap* pVarMap, CExprNameMap* pFuncMap) noexcept;
CExprNameMap* GetSharedExprMap() noexcept;
CExprNameMap* GetSharedVarMap() noexcept;
CExprNameMap* GetSharedFuncMap() noexcept;

// The default data source lent by the host, and a companion word that is
// stored and never read.
void SetDefaultDataSource(CZRDataSource* pSource, DWORD_PTR dwCompanion) noexcept;
CZRDataSource* GetDefaultDataSource() noexcept;
// The data source of an evaluation step: the context's, else the formula's
// own, else the default one.
CZRDataSource* GetCalcDataSource(const CalcContext* pContext, const CExpressionBase* pFormula) noexcept;

// The formula of a formula-tree item (its flags byte and value pointer):
// null for a group item (flag 0x10) or without a value.
constexpr BYTE kTreeItemGroup = 0x10;
CExpression* GetTreeItemExpression(BYTE nItemFlags, CValue* pValue);

// Checks of foreign formula files.
// A float record is an int32 count followed by seven float32. Returns 32 with
// rCount = the index of the first value that is neither 0 nor at least
// 0.0000001 (negative and NaN values included); otherwise rCount = the number
// of non-zero values and 0 when it equals the stored count, else 1. -1 (rCount
// 0) when the record is missing or nAvailable is below its 32 bytes.
constexpr int kFloatRecordSize = 32;
int CheckFloatRecord(const void* pRecord, size_t nAvailable, int& rCount) noexcept;
// True when the record has at least 4 bytes and its first int32 is 9.
bool IsRecordKind9(const void* pRecord, size_t nAvailable) noexcept;

// A double truncated toward zero to an int, saturating at the int range;
// NaN gives 0.
int TruncateToInt(double d) noexcept;
