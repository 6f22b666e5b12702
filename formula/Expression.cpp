/*
 * Holds a formula's texts, compiled tree and name maps, and builds new formulas from other
 * formulas, from references with arguments or from foreign records. The assignments and the import
 * leave behind source text and parameters but no tree or variables. A formula either owns its tree
 * and maps or works as a view: AttachSubTree gives it a tree of its own while names are borrowed
 * from a parent, which must outlive it. FindVariable climbs that chain of parents after trying the
 * shared maps set by SetSharedNameMaps. The remaining functions read the maps in definition order
 * to produce parameter texts and drawing records, or choose the data source of a calculation.
 */
#include "formula/Expression.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "formula/EvaluatorSeries.h"
#include "formula/FormulaText.h"
#include "formula/OutputLine.h"
#include "formula/TextUtil.h"
#include "formula/Values.h"
#include "framework/core/Cp936.h"
#include "framework/core/Exceptions.h"

IMPLEMENT_DYNCREATE(CExpressionBase, CObject)
IMPLEMENT_DYNCREATE(CExpression, CExpressionBase)

namespace {

// These pointers are borrowed: the setters below replace them without deleting the old target, and
// a null map is treated as one without entries.
CExprNameMap* g_pSharedExprMap = nullptr;
CExprNameMap* g_pSharedVarMap = nullptr;
CExprNameMap* g_pSharedFuncMap = nullptr;
CZRDataSource* g_pDefaultDataSource = nullptr;
DWORD_PTR g_dwDefaultCompanion = 0;

// Module-wide result buffers (overwritten by the next call).
CStringArray g_paramTexts;
CString g_firstLineText;

// Views nest (an attribute inside a line inside a formula, an argument inside
// a calling formula); a chain longer than this is taken as a cycle.
constexpr int kMaxParentDepth = 1024;

// The maps store plain CObject pointers, so the kind is tested before the cast; null and objects
// of another kind both come back as null, which callers use to skip an entry.
CValue* AsValue(CObject* pObject)
{
    return (pObject && pObject->IsKindOf(RUNTIME_CLASS(CValue))) ? static_cast<CValue*>(pObject) : nullptr;
}

// The key is used as given, so the caller must have upper-cased it. A missing map, a missing name
// and an entry that is no CValue are indistinguishable in the result.
CValue* LookupValue(const CExprNameMap* pMap, LPCSTR key)
{
    CObject* pFound = nullptr;
    if (pMap && pMap->Lookup(key, pFound))
        return AsValue(pFound);
    return nullptr;
}

// A numeric copy of a parameter (a number with its range and description).
CNumericValue* CopyNumeric(CValue* pParam)
{
    CNumericValue* pCopy = new CNumericValue;
    // Until AssignFrom has succeeded nobody else knows the copy, so it is deleted here on failure;
    // afterwards it belongs to the caller.
    try {
        pCopy->AssignFrom(pParam);
    } catch (...) {
        delete pCopy;
        throw;
    }
    return pCopy;
}

// Stores a value under a name upper-cased and normalised, making the map on
// demand. FALSE (nothing stored) for an empty name or no value.
BOOL StoreNamed(CExprNameMap*& rpMap, LPCSTR name, CValue* pValue)
{
    if (!name || !*name || !pValue)
        return FALSE;
    CString upper(name);
    upper.MakeUpper();
    const CString key = NormaliseFormulaText(upper);
    // The map pointer is passed by reference, so the new map lands in the caller's variable. A
    // formula or a local map that never stores anything therefore stays null, which the readers
    // accept.
    if (!rpMap)
        rpMap = new CExprNameMap;
    rpMap->SetAt(key, pValue);
    return TRUE;
}

// A new map of numeric copies of the named parameters of pSource, in
// definition order; null when there is none.
CExprNameMap* CopyParamsAsNumbers(const CExprNameMap* pSource)
{
    CExprNameMap* pNew = nullptr;
    if (!pSource)
        return nullptr;
    try {
        // The order list yields values without names, so each name is found again from its value.
        // Storing in this order keeps the positions that argument lists and parameter texts are
        // matched by.
        for (INT_PTR i = 0; i < pSource->GetOrderCount(); ++i) {
            CValue* pParam = AsValue(pSource->GetOrderAt(i));
            if (!pParam)
                continue;
            const CString name = pSource->FindName(pParam);
            if (name.IsEmpty())
                continue;
            StoreNamed(pNew, name, CopyNumeric(pParam));
        }
    } catch (...) {
        // The partly filled map is released together with the copies already in it; pNew may still
        // be null here if the very first copy failed.
        CExprNameMap::RemoveAll(pNew, TRUE);
        throw;
    }
    return pNew;
}

// The formula a reference holds: the formula itself while the reference
// parser builds the copy, or the value holding it.
const CExpression* ReferencedFormula(const CObject* pObject)
{
    if (!pObject)
        return nullptr;
    if (pObject->IsKindOf(RUNTIME_CLASS(CExpression)))
        return static_cast<const CExpression*>(pObject);
    if (pObject->IsKindOf(RUNTIME_CLASS(CValue)))
        return static_cast<const CValue*>(pObject)->GetFormula();
    return nullptr;
}

// A bound of a parameter as the user reads it in the parameter texts: 0 is
// "0" (the shortening rule gives an empty text for it, which elsewhere
// means "no value").
CString RangeNumberText(double d)
{
    // Negative zero compares equal to 0.0, so the assignment strips its sign before printing. A
    // tiny negative such as -0.0000001 passes this test and prints as "-0.000000", which is why
    // the shortened text is also compared with "-0" below.
    if (d == 0.0)
        d = 0.0;  // -0.0 too
    CString printed;
    printed.Format("%f", d);
    CString text = FormatNumberText(printed);
    if (text.IsEmpty() || text == "-0")
        text = "0";
    return text;
}

// --- bounds of foreign records ---

class RecordSpan {
public:
    // Addresses are kept as integers because the pointers to be tested may lie outside the record,
    // where comparing pointers directly has no defined order.
    RecordSpan(const BYTE* p, UINT n) : m_begin(reinterpret_cast<uintptr_t>(p)), m_size(n) {}
    // Whether the n bytes from p lie inside the record.
    bool Holds(const BYTE* p, size_t n) const
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        // The offset is checked first, so the subtraction in the next step cannot wrap, and n is
        // compared with the bytes left instead of being added to an address. In a record of 100
        // bytes, offset 96 accepts n = 4 and refuses n = 5; offset 100 accepts only n = 0.
        if (!p || at < m_begin || at - m_begin > m_size)
            return false;
        return n <= m_size - (at - m_begin);
    }

private:
    uintptr_t m_begin;
    size_t m_size;
};

// Copies the bytes because a field inside a record need not be aligned for an int32; the value is
// taken in the machine's own byte order.
int32_t ReadInt32(const BYTE* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A text block: int32 length at nLengthOffset, then the bytes; the text ends
// at its first NUL. False when the block does not fit in the record.
bool ReadTextBlock(const RecordSpan& span, const BYTE* pBlock, size_t nLengthOffset, CString& rText)
{
    // The length field must lie in the record before it may be read: with nLengthOffset 9 the
    // block needs at least 13 bytes. rText is left alone whenever the result is false.
    if (!span.Holds(pBlock, nLengthOffset + 4))
        return false;
    const int32_t nLength = ReadInt32(pBlock + nLengthOffset);
    const BYTE* pText = pBlock + nLengthOffset + 4;
    // A negative length has to be refused before the cast, which would turn it into a huge size.
    if (nLength < 0 || !span.Holds(pText, static_cast<size_t>(nLength)))
        return false;
    const void* pNul = std::memchr(pText, 0, static_cast<size_t>(nLength));
    // The stored length is an upper limit. A length of 10 over the bytes "AB", NUL and seven more
    // gives n = 2; without a NUL the whole block is text.
    const int n = pNul ? static_cast<int>(static_cast<const BYTE*>(pNul) - pText) : nLength;
    rText = CString(reinterpret_cast<const char*>(pText), n);
    return true;
}

}  // namespace

// --- CExpressionBase -----------------------------------------------------------------

double CExpressionBase::CalcNode(CExprNode*, CalcContext*)
{
    // The base class has no tree to evaluate, so any node yields the no-data marker; derived
    // formulas supply the real calculation.
    return static_cast<double>(kNoDataMarker);
}

CZRDataSource* CExpressionBase::GetDataSource() const
{
    // Null means no source of its own and lets GetCalcDataSource go on to the default.
    return nullptr;
}

// --- construction --------------------------------------------------------------------

CExpression::CExpression() noexcept
    : m_pVariables(nullptr), m_pParams(nullptr), m_pParentVariables(nullptr), m_pReserved(nullptr),
      m_pParentParams(nullptr), m_pParent(nullptr), m_nParsePos(0), m_pRoot(nullptr),
      m_nDisabledPeriods(0), m_nDefaultPeriod(kDefaultPeriodDay), m_nType(0),
      m_dwFlags(kFormulaOwnChart), m_pOtherStock(nullptr)
{
}

CExpression::CExpression(CExprNameMap*, CExprNameMap*, CExprNameMap*) noexcept : CExpression() {}

CExpression::~CExpression()
{
    // The series kept for the next calculation go with the formula that
    // used them.
    FlushSeriesPool();
    DropOwned();
    // These four are borrowed from the parent or from a reference record, so they are cleared and
    // not deleted.
    m_pParentVariables = nullptr;
    m_pParentParams = nullptr;
    m_pParent = nullptr;
    m_pOtherStock = nullptr;
}

// Releases the tree and the two maps the formula owns and leaves the borrowed pointers as they
// are. Each pointer is null or replaced afterwards, so a second call finds nothing left to free.
void CExpression::DropOwned() noexcept
{
    FreeTree(m_pRoot);
    m_pRoot = nullptr;
    m_pVariables = CExprNameMap::RemoveAll(m_pVariables, TRUE);
    m_pParams = CExprNameMap::RemoveAll(m_pParams, TRUE);
}

// Unlike DropOwned this keeps the parameters, and the source text stays too, so the formula can be
// parsed again from position 0.
void CExpression::ClearTree()
{
    FreeTree(m_pRoot);
    m_pRoot = nullptr;
    m_pVariables = CExprNameMap::RemoveAll(m_pVariables, TRUE);
    m_nParsePos = 0;
}

// Turns this formula into a view of pNode inside pParent. The view takes over pNode, since
// DropOwned later frees it as the root, while the parent's maps stay borrowed. pNode must not
// belong to the tree this formula holds on entry, because that tree is freed first.
void CExpression::AttachSubTree(CExpression* pParent, CExprNode* pNode)
{
    DropOwned();
    if (pParent) {
        m_pOtherStock = pParent->m_pOtherStock;
        m_nType = pParent->m_nType;
        // A parent that is itself a view lends what it borrows.
        m_pParentVariables = pParent->m_pVariables ? pParent->m_pVariables : pParent->m_pParentVariables;
        m_pParentParams = pParent->GetParamMap();
    } else {
        m_pParentVariables = nullptr;
        m_pParentParams = nullptr;
    }
    // FindVariable follows this link to reach the parent's names, so the parent has to stay alive
    // as long as the view is used.
    m_pParent = pParent;
    m_pRoot = pNode;
}

CZRDataSource* CExpression::GetDataSource() const
{
    // A formula has a source of its own only while it refers to another stock; otherwise the null
    // sends GetCalcDataSource to the default.
    return m_pOtherStock ? m_pOtherStock->m_pDataSource : nullptr;
}

// --- texts and state -------------------------------------------------------------------

void CExpression::SetSourceText(LPCSTR text)
{
    CString source(text);  // up to the first NUL: earlier end marks never pile up
    // The two end marks become part of the stored string: "A+B" is kept as five characters. Code
    // that wants the bare text reads it through GetString, which stops at the first NUL.
    source += '\0';
    source += '\0';
    m_strSource = source;
}

bool CExpression::CheckPassword(LPCSTR text) const
{
    return m_strPassword == (text ? text : "");
}

int CExpression::GetParamCount() const
{
    const CExprNameMap* pMap = GetParamMap();
    return pMap ? static_cast<int>(pMap->GetCount()) : 0;
}

// --- parameters and variables -------------------------------------------------------------

BOOL CExpression::AddParameter(LPCSTR name, CValue* pValue)
{
    // On TRUE the value passes to the map and is released with it by DropOwned; on FALSE nothing
    // was stored and the value is still the caller's.
    return StoreNamed(m_pParams, name, pValue);
}

BOOL CExpression::AddVariable(LPCSTR name, CValue* pValue)
{
    return StoreNamed(m_pVariables, name, pValue);
}

// Resolves a name and reports in rKind where it was found. Any type but -1 asks for a shared
// formula of that type and looks nowhere else. With -1 the order is shared variables, shared
// functions, then this formula's variables and parameters, then those of each parent, so a shared
// name hides a local one and an inner name hides an outer one.
CValue* CExpression::FindVariable(LPCSTR name, short& rKind, int type) const
{
    rKind = kFindNone;
    CString key(name);
    key.MakeUpper();
    if (type != -1) {
        CObject* pFound = nullptr;
        if (g_pSharedExprMap && g_pSharedExprMap->LookupFormula(key, type, pFound)) {
            if (CValue* pValue = AsValue(pFound)) {
                rKind = kFindFormula;
                return pValue;
            }
        }
        // No fallback to the other maps: a caller that asks for a typed formula must not receive a
        // variable of the same name.
        return nullptr;
    }
    if (CValue* pValue = LookupValue(g_pSharedVarMap, key)) {
        rKind = kFindSharedVariable;
        return pValue;
    }
    if (CValue* pValue = LookupValue(g_pSharedFuncMap, key)) {
        rKind = kFindFunction;
        return pValue;
    }
    // The shared maps are the same at every level of the chain, so each
    // parent only adds its own variables and parameters.
    const CExpression* pLevel = this;
    // Each level is asked for its own maps and not for the borrowed ones, because the step to
    // m_pParent reaches those anyway. The depth limit ends the walk if the chain loops.
    for (int depth = 0; pLevel && depth < kMaxParentDepth; ++depth, pLevel = pLevel->m_pParent) {
        if (CValue* pValue = LookupValue(pLevel->m_pVariables, key)) {
            rKind = kFindVariable;
            return pValue;
        }
        if (CValue* pValue = LookupValue(pLevel->m_pParams, key)) {
            rKind = kFindParameter;
            return pValue;
        }
    }
    return nullptr;
}

// Looks at this formula's own variables alone, without shared maps or parents, so a null result
// does not mean that FindVariable would fail.
CValue* CExpression::LookupVariable(LPCSTR name) const
{
    CString key(name);
    key.MakeUpper();
    return LookupValue(m_pVariables, key);
}

// Returns the module-wide buffer, so a caller must copy the texts before the next call. It stays
// empty without parameters; otherwise the heading comes first and one line per numeric parameter
// follows.
CStringArray& CExpression::GetParamTexts() const
{
    g_paramTexts.RemoveAll();
    const CExprNameMap* pMap = GetParamMap();
    if (!pMap || pMap->GetOrderCount() == 0)
        return g_paramTexts;
    g_paramTexts.Add(" 请设置计算参数：");
    for (INT_PTR i = 0; i < pMap->GetOrderCount(); ++i) {
        CValue* pValue = AsValue(pMap->GetOrderAt(i));
        if (!pValue || !(pValue->GetFlags() & kValueNumeric) ||
            !pValue->IsKindOf(RUNTIME_CLASS(CNumericValue)))
            continue;
        const CNumericValue* pNumber = static_cast<const CNumericValue*>(pValue);
        CString label;
        label.Format("%s:", pMap->FindName(pValue).GetString());
        CString line;
        // The number is the place in the map, not a count of printed lines, so skipped entries
        // leave gaps. A first parameter N with both bounds 0 gives "N:Param#1(0-0)".
        line.Format("%sParam#%i(%s-%s)", label.GetString(), static_cast<int>(i + 1),
                    RangeNumberText(pNumber->GetMin()).GetString(),
                    RangeNumberText(pNumber->GetMax()).GetString());
        g_paramTexts.Add(line);
    }
    return g_paramTexts;
}

// Joins the parameter values as whole numbers: 5, 10.7 and 20 give "5,10,20". The values are read
// without a calculation context. A missing formula or map gives an empty text.
CString CExpression::FormatArgValues(const CExpression* pFormula)
{
    CString text;
    const CExprNameMap* pMap = pFormula ? pFormula->GetParamMap() : nullptr;
    if (!pMap)
        return text;
    // A flag and not the index decides about the comma, because leading entries may be skipped.
    bool bFirst = true;
    for (INT_PTR i = 0; i < pMap->GetOrderCount(); ++i) {
        CValue* pValue = AsValue(pMap->GetOrderAt(i));
        if (!pValue)
            continue;
        if (!bFirst)
            text += ',';
        text.AppendFormat("%d", TruncateToInt(pValue->GetValue(nullptr)));
        bFirst = false;
    }
    return text;
}

CString CExpression::GetFirstLineParamText() const
{
    g_firstLineText.Empty();
    if (m_pVariables && m_pVariables->GetOrderCount() > 0) {
        WORD nDrawn = 0;
        m_pVariables->CountPlain(nDrawn);
        // The text depends on at least one variable being drawn, yet it comes from the first
        // variable in definition order, whether or not that one is drawn itself.
        if (nDrawn > 0) {
            const CValue* pFirst = AsValue(m_pVariables->GetOrderAt(0));
            if (const CExpression* pFormula = pFirst ? pFirst->GetFormula() : nullptr)
                g_firstLineText = FormatArgValues(pFormula);
        }
    }
    return g_firstLineText;
}

// Appends one record per drawn variable and returns the size of the array, which includes records
// present before the call. No variable map or no drawn variable gives 0, while an empty map gives
// the current size. A failure also gives 0, but records added until then stay in rRecords and are
// still the caller's to release.
int CExpression::GetDrawLines(CString& rArgText, CPtrArray& rRecords)
{
    try {
        if (!m_pVariables)
            return 0;
        if (m_pVariables->GetOrderCount() == 0)
            return static_cast<int>(rRecords.GetSize());
        WORD nDrawn = 0;
        m_pVariables->CountPlain(nDrawn);
        if (nDrawn == 0)
            return 0;
        bool bFirst = true;
        for (INT_PTR i = 0; i < m_pVariables->GetOrderCount(); ++i) {
            CValue* pValue = AsValue(m_pVariables->GetOrderAt(i));
            if (!pValue)
                continue;
            // The first value supplies the argument text before the drawn test, so an undrawn
            // first variable still counts here.
            if (bFirst) {
                if (const CExpression* pFormula = pValue->GetFormula())
                    rArgText = FormatArgValues(pFormula);
                bFirst = false;
            }
            if (!(pValue->GetFlags() & kValueDrawn))
                continue;
            // The record enters the array before it is filled. From then on the array holds it, so
            // a later exception cannot lose it, and just the Add itself needs the guard.
            DrawLineRecord* pRecord = new DrawLineRecord;
            try {
                rRecords.Add(pRecord);
            } catch (...) {
                delete pRecord;
                throw;
            }
            pRecord->style = kDrawLineStyle;
            if (!(pValue->GetFlags() & kValueUnnamed))
                pRecord->SetName(m_pVariables->FindName(pValue));
            const CExpValue* pLine = DYNAMIC_DOWNCAST(CExpValue, pValue);
            const CExprNameMap* pArgs = pLine ? pLine->GetArgMap() : nullptr;
            int nAttribute = 0;
            // The first four usable attributes are taken. nAttribute advances separately from j,
            // so an entry that is no value does not use up a slot.
            for (INT_PTR j = 0; pArgs && j < pArgs->GetOrderCount() && nAttribute < 4; ++j) {
                CValue* pItem = AsValue(pArgs->GetOrderAt(j));
                if (!pItem)
                    continue;
                const int n = TruncateToInt(EvaluateLineAttribute(pItem));
                // The first attribute is combined with the style bits set above; the next three
                // each go to their own field. For attributes 2, 7 and 9 the style gains bit value
                // 2, attr2 becomes 7, attr3 becomes 9 and attr4 is not touched.
                switch (nAttribute++) {
                case 0: pRecord->style |= static_cast<uint32_t>(n); break;
                case 1: pRecord->attr2 = n; break;
                case 2: pRecord->attr3 = n; break;
                default: pRecord->attr4 = n; break;
                }
            }
        }
        return static_cast<int>(rRecords.GetSize());
    } catch (CException* e) {
        e->Delete();
        return 0;
    } catch (...) {
        // Exceptions not derived from CException end here as well, so no failure leaves this
        // method.
        return 0;
    }
}

bool CExpression::Find(LPCSTR text, int nFields, CString* pFound) const
{
    // The search text is compared as given with upper-cased fields, so it has to arrive in upper
    // case: "ma" does not find "MA5".
    const CString search(text);
    // The password protects the source: it is neither searched nor shown.
    const bool bProtected = IsProtected();
    // An empty copy stands in for a protected source, which keeps it out of both the search and
    // the combined text built below.
    const CString source = bProtected ? CString() : GetSource();
    const struct {
        int nBit;
        const CString* pField;
    } fields[] = {
        {kFindInName, &m_strName},
        {kFindInDescription, &m_strDescription},
        {kFindInNotes, &m_strNotes},
        {kFindInWizardText, &m_strWizardText},
        {kFindInSource, &source},
    };
    bool bHit = false;
    for (const auto& field : fields) {
        // Skipping a protected source, instead of searching its empty copy, means that even an
        // empty search text cannot score a hit there.
        if (!(nFields & field.nBit) || (field.nBit == kFindInSource && bProtected))
            continue;
        // Building the copy from GetString drops the end marks that the source text carries.
        CString upper(field.pField->GetString());
        upper.MakeUpper();
        if (upper.Find(search) >= 0) {
            bHit = true;
            break;
        }
    }
    // The combined text is filled in whether or not anything matched; each label follows the piece
    // it belongs to.
    if (pFound) {
        *pFound = GetKey() + "公式全名" + CString(m_strDescription.GetString()) + "公式描述" +
                  CString(m_strNotes.GetString()) + "公式注释" + CString(m_strWizardText.GetString()) +
                  "参数精灵" + source + "公式表达式";
    }
    return bHit;
}

// Returns the offset just behind the last separator before the parse position, or 0 when there is
// none. For "A:=1;B+2" at position 7 the semicolon at 4 gives 5. A slash counts as a separator
// too.
int CExpression::FindStatementStart() const
{
    static const char kFullWidthSemicolon[] = "；";
    static const char kFullWidthComma[] = "，";
    static_assert(sizeof kFullWidthSemicolon == 3 && sizeof kFullWidthComma == 3,
                  "double-byte characters in code page 936");
    const char* s = m_strSource.GetString();
    const int nLength = m_strSource.GetLength();
    // The parse position may lie beyond the text, for instance after the source was replaced by a
    // shorter one, so it is limited to the length.
    int nEnd = m_nParsePos < nLength ? m_nParsePos : nLength;
    int nStart = 0;
    // Characters are only known from the start of the text: walk forward.
    for (int i = 0; i < nEnd && s[i] != '\0';) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A double-byte character is stepped over as a unit. Otherwise the second byte of one
        // character and the first of the next could together look like a full-width semicolon or
        // comma.
        if (IsLeadByte936(c) && i + 1 < nLength && s[i + 1] != '\0') {
            // A full-width separator counts only when both of its bytes lie before the parse
            // position.
            if (i + 2 <= nEnd && (std::memcmp(s + i, kFullWidthSemicolon, 2) == 0 ||
                                  std::memcmp(s + i, kFullWidthComma, 2) == 0))
                nStart = i + 2;
            i += 2;
            continue;
        }
        if (c == ';' || c == ',' || c == '\r' || c == '\n' || c == '/')
            nStart = i + 1;
        ++i;
    }
    return nStart;
}

// --- copies ------------------------------------------------------------------------------

void CExpression::AssignFrom(const CExpression* pOther)
{
    if (!pOther || pOther->m_strName.IsEmpty())
        return;
    // Everything is taken from pOther before this formula lets go of its
    // own: pOther may be this formula or a view that borrows its maps.
    CExprNameMap* pParams = CopyParamsAsNumbers(pOther->GetParamMap());
    // Taken as plain text up to the first NUL, since SetSourceText adds the end marks again at the
    // end.
    const CString source(pOther->m_strSource.GetString());
    m_nType = pOther->m_nType;
    m_dwFlags = pOther->m_dwFlags;
    m_strPassword = pOther->m_strPassword;
    // A formula that already has a name keeps it; the other texts are replaced in any case.
    if (m_strName.IsEmpty())
        m_strName = pOther->m_strName;
    m_strDescription = pOther->m_strDescription;
    m_strNotes = pOther->m_strNotes;
    m_strWizardText = pOther->m_strWizardText;
    m_strSecondText = pOther->m_strSecondText;
    m_nDisabledPeriods = pOther->m_nDisabledPeriods;
    m_nDefaultPeriod = pOther->m_nDefaultPeriod;
    DropOwned();
    // The holder can be a record owned by a node of the tree that was just freed, so it must not
    // be kept.
    m_pOtherStock = nullptr;
    m_nParsePos = 0;
    m_pParams = pParams;
    SetSourceText(source);
}

// Makes this formula a private copy of the referenced one with the call's arguments bound to its
// parameters by position. With parameters N and M and the single argument CLOSE, N becomes a view
// that evaluates CLOSE in the caller and M receives a copy of its own number. Nothing changes when
// the caller, the reference or the referenced formula is missing.
void CExpression::AssignWithParams(CExpression* pCaller, CExprFormulaRef* pReference)
{
    if (!pCaller || !pReference)
        return;
    const CExpression* pReferenced = ReferencedFormula(pReference->m_pValue);
    if (!pReferenced)
        return;
    const ParamList* pArgs = pReference->m_pArgs;
    CExprNameMap* pParams = nullptr;
    try {
        const CExprNameMap* pSource = pReferenced->GetParamMap();
        for (INT_PTR i = 0; pSource && i < pSource->GetOrderCount(); ++i) {
            CValue* pParam = AsValue(pSource->GetOrderAt(i));
            if (!pParam)
                continue;
            const CString name = pSource->FindName(pParam);
            if (name.IsEmpty())
                continue;
            // The index is the place in the parameter order, so a skipped parameter still uses up
            // its argument and the later ones stay aligned.
            CExprNode* pArg = pArgs ? pArgs->GetAt(static_cast<int>(i)) : nullptr;
            if (pArg) {
                // The argument is evaluated in the caller's context: a view
                // of a copy of it inside the calling formula.
                CExprNode* pCopy = CopyTree(pArg);
                CExpression* pView;
                try {
                    // Ownership moves in steps: the copied nodes belong to nobody until
                    // AttachSubTree, and the view belongs to nobody until SetData. Each guard
                    // frees what is loose at that point; deleting the view after AttachSubTree
                    // frees the copied nodes with it.
                    pView = new CExpression;
                } catch (...) {
                    FreeTree(pCopy);
                    throw;
                }
                pView->m_dwFlags |= kFormulaBoundArgument;
                // The copy shares its payloads with the argument tree and the view borrows the
                // caller's names, so both the caller and its tree must outlive this formula.
                pView->AttachSubTree(pCaller, pCopy);
                CExpValue* pBound;
                try {
                    pBound = new CExpValue;
                } catch (...) {
                    delete pView;
                    throw;
                }
                pBound->AddFlags(kValueBoundArgument);
                pBound->SetData(pView);
                StoreNamed(pParams, name, pBound);
            } else {
                StoreNamed(pParams, name, CopyNumeric(pParam));
            }
        }
    } catch (...) {
        CExprNameMap::RemoveAll(pParams, TRUE);
        throw;
    }
    // Copied before DropOwned for the same reason as in AssignFrom: the referenced formula may
    // depend on what is about to be released.
    const CString source(pReferenced->m_strSource.GetString());
    m_nType = pReferenced->m_nType;
    m_dwFlags = pReferenced->m_dwFlags;
    // Type, flags, source and parameters carry over; password, descriptive texts and periods are
    // reset, and the name is left as it was.
    m_strPassword.Empty();
    m_strDescription.Empty();
    m_strNotes.Empty();
    m_strWizardText.Empty();
    m_strSecondText.Empty();
    m_nDisabledPeriods = 0;
    m_nDefaultPeriod = 0;
    DropOwned();
    m_pOtherStock = nullptr;
    m_nParsePos = 0;
    m_pParams = pParams;
    SetSourceText(source);
}

// Reads a foreign record in two passes: the first copies texts and names into locals and may
// return FALSE, the second changes the formula. A text whose pointer is null is absent from the
// record, and the formula then keeps the text it had.
BOOL CExpression::ImportForeign(const ForeignFormulaRecord* pRecord)
{
    if (!pRecord || !pRecord->pRecord)
        return FALSE;
    // Everything is checked before anything changes: a record that does not
    // fit is refused whole.
    const RecordSpan span(pRecord->pRecord, pRecord->nRecordSize);
    // The kind is the int32 at offset 4, so the first 8 bytes must be present.
    if (!span.Holds(pRecord->pRecord, 8))
        return FALSE;
    const int32_t nKind = ReadInt32(pRecord->pRecord + 4);
    CString description, source, notes, wizard;
    const bool bDescription = pRecord->pDescription != nullptr;
    const bool bSource = pRecord->pSource != nullptr;
    const bool bNotes = pRecord->pNotes != nullptr;
    const bool bWizard = pRecord->pWizard != nullptr;
    // The three plain blocks begin with their length, whereas the wizard block has its length at
    // offset 9.
    if ((bDescription && !ReadTextBlock(span, pRecord->pDescription, 0, description)) ||
        (bSource && !ReadTextBlock(span, pRecord->pSource, 0, source)) ||
        (bNotes && !ReadTextBlock(span, pRecord->pNotes, 0, notes)) ||
        (bWizard && !ReadTextBlock(span, pRecord->pWizard, 9, wizard)))
        return FALSE;
    // This limit also protects the fixed arrays of names and entries indexed below.
    if (pRecord->nParams < 0 || pRecord->nParams > kForeignMaxParams)
        return FALSE;
    CString names[kForeignMaxParams];
    for (int i = 0; i < pRecord->nParams; ++i) {
        const BYTE* pEntry = pRecord->params[i];
        // The name stays empty for a null entry, and the second pass skips it.
        if (!pEntry)
            continue;
        if (!span.Holds(pEntry, kForeignParamEntrySize))
            return FALSE;
        const char* pName = reinterpret_cast<const char*>(pEntry + kForeignParamNameOffset);
        const size_t nField = kForeignParamEntrySize - kForeignParamNameOffset;
        const void* pNul = std::memchr(pName, 0, nField);
        if (!pNul)
            return FALSE;  // the name runs out of its field
        names[i] = CString(pName, static_cast<int>(static_cast<const char*>(pNul) - pName));
    }

    // From here on the formula changes, so no check that can refuse the record may be placed
    // below. Kinds 3 and 4 share type 1 and differ in the chart flag; the other kinds leave the
    // flags at 0.
    m_dwFlags = 0;
    switch (nKind) {
    case 3: m_nType = 1; m_dwFlags = kFormulaMainChart; break;
    case 4: m_nType = 1; m_dwFlags = kFormulaOwnChart; break;
    case 5: m_nType = 8; break;
    case 1: m_nType = 4; break;
    case 0: m_nType = 2; break;
    default: m_nType = 0; break;
    }
    m_strPassword.Empty();
    if (bSource)
        m_strSource = source;
    if (bDescription)
        m_strDescription = description;
    if (bNotes)
        m_strNotes = notes;
    if (bWizard)
        m_strWizardText = wizard;
    m_strSecondText.Empty();
    m_nDisabledPeriods = 0;
    m_nDefaultPeriod = 0;
    // The old parameters have to go before the new ones are added, or both sets would end up in
    // one map.
    DropOwned();
    m_pOtherStock = nullptr;
    m_nParsePos = 0;
    for (int i = 0; i < pRecord->nParams; ++i) {
        if (!pRecord->params[i] || names[i].IsEmpty())
            continue;
        CNumericValue* pParam = new CNumericValue;
        try {
            // The guard covers the time until AddParameter takes the value; that call cannot
            // refuse it, as name and value are both present.
            pParam->SetFromFloats(pRecord->params[i]);
        } catch (...) {
            delete pParam;
            throw;
        }
        AddParameter(names[i], pParam);
    }
    // Runs without a source block too: the kept text is cut at its first NUL and given fresh end
    // marks.
    SetSourceText(CString(m_strSource.GetString()));
    return TRUE;
}

// --- module-wide ---------------------------------------------------------------------------

void SetSharedNameMaps(CExprNameMap* pExprMap, CExprNameMap* pVarMap, CExprNameMap* pFuncMap) noexcept
{
    g_pSharedExprMap = pExprMap;
    g_pSharedVarMap = pVarMap;
    g_pSharedFuncMap = pFuncMap;
}

CExprNameMap* GetSharedExprMap() noexcept { return g_pSharedExprMap; }
CExprNameMap* GetSharedVarMap() noexcept { return g_pSharedVarMap; }
CExprNameMap* GetSharedFuncMap() noexcept { return g_pSharedFuncMap; }

void SetDefaultDataSource(CZRDataSource* pSource, DWORD_PTR dwCompanion) noexcept
{
    g_pDefaultDataSource = pSource;
    g_dwDefaultCompanion = dwCompanion;
}

CZRDataSource* GetDefaultDataSource() noexcept
{
    return g_pDefaultDataSource;
}

// The source in the context wins, then the one of the formula's other-stock reference, then the
// default. The result is null when none of the three is set.
CZRDataSource* GetCalcDataSource(const CalcContext* pContext, const CExpressionBase* pFormula) noexcept
{
    if (pContext && pContext->dataSource)
        return pContext->dataSource;
    if (pFormula) {
        if (CZRDataSource* pOwn = pFormula->GetDataSource())
            return pOwn;
    }
    return g_pDefaultDataSource;
}

CExpression* GetTreeItemExpression(BYTE nItemFlags, CValue* pValue)
{
    if ((nItemFlags & kTreeItemGroup) || !pValue)
        return nullptr;
    // A combined-condition item holds a condition, never a formula.
    return pValue->GetFormula();
}

// Checks a record made of an int32 count and seven floats. The result is -1 for a missing or short
// record, 32 for an unacceptable value with its index in rCount, and otherwise 0 or 1 with the
// number of nonzero values in rCount. Values 1.5, 0, 2, 0.5, 0, 0, 0 count as 3: a stored 3 gives
// 0, a stored 4 gives 1.
int CheckFloatRecord(const void* pRecord, size_t nAvailable, int& rCount) noexcept
{
    rCount = 0;
    if (!pRecord || nAvailable < static_cast<size_t>(kFloatRecordSize))
        return -1;
    const BYTE* p = static_cast<const BYTE*>(pRecord);
    const int32_t nStored = ReadInt32(p);
    float values[7];
    std::memcpy(values, p + 4, sizeof values);
    int nNonZero = 0;
    for (int i = 0; i < 7; ++i) {
        const double v = values[i];
        if (v == 0.0)
            continue;
        // Written as a negation so that NaN, for which every ordering comparison is false, is
        // refused along with negative and tiny values. Zero was passed over above as an unused
        // place.
        if (!(v >= 0.0000001)) {
            rCount = i;
            return 32;
        }
        ++nNonZero;
    }
    rCount = nNonZero;
    return nNonZero == nStored ? 0 : 1;
}

bool IsRecordKind9(const void* pRecord, size_t nAvailable) noexcept
{
    if (!pRecord || nAvailable < 4)
        return false;
    return ReadInt32(static_cast<const BYTE*>(pRecord)) == 9;
}

// Converts toward zero, so 5.9 gives 5 and -2.7 gives -2. NaN becomes 0 and values outside the int
// range are held at its ends, because the plain cast is undefined for them.
int TruncateToInt(double d) noexcept
{
    if (d != d)
        return 0;
    if (d >= 2147483647.0)
        return INT_MAX;
    if (d <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(d);
}
