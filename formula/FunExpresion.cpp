/*
 * Holds one built-in function's identity, texts and implementation pointer, and runs that
 * implementation for the evaluator. Help, usage and prototype come from one profile file:
 * ReadEntry builds section and key from the function's name, and ReadProfileEntry does the
 * reading. Help and usage stay in owned strings after loading, while the prototype is read again
 * at each request. The path of the help file is shared by all descriptors, so it has to be set
 * before texts are first asked for. Calc hands the callback a fresh element and takes the number
 * and the error word back.
 */
#include "formula/FunExpresion.h"

#include <cstring>

#include "formula/SeriesValue.h"
#include "framework/core/Cp936.h"
#include "shell/base/DataPath.h"
#include "shell/base/Profile.h"

IMPLEMENT_DYNCREATE(CFunExpresion, CValue)

namespace {

// A copy of a non-empty text, else null. The copy is made before the old
// string goes, so a text may come from the string it replaces. (The fields
// are packed: they are assigned, never bound by reference.)
CString* CopyOfText(LPCSTR text)
{
    return (text && *text) ? new CString(text) : nullptr;
}

// The profile buffer of the help entries: 1024 characters, the last one for
// the terminator.
constexpr int kProfileEntryLimit = 1023;

// An explicit help file, or empty for the default one.
CString& HelpFileOverride()
{
    static CString s_path;
    return s_path;
}

}  // namespace

// --- help file ------------------------------------------------------------------------------

CString ReadProfileEntry(LPCSTR pszPath, LPCSTR pszSection, LPCSTR pszKey)
{
    // Only null is refused for the section and the key; an empty one is passed on to the lookup.
    if (!pszPath || !*pszPath || !pszSection || !pszKey)
        return CString();
    char buf[kProfileEntryLimit + 1] = {};
    DWORD n = ReadProfileText(pszSection, pszKey, "", buf, sizeof buf, pszPath);
    if (n > static_cast<DWORD>(kProfileEntryLimit))
        n = kProfileEntryLimit;
    // The length is the returned count or the first NUL, whichever comes first. The test for a cut
    // character needs CharStart936 as well, because in code page 936 a trail byte can have the
    // same value as a lead byte.
    int len = static_cast<int>(strnlen(buf, n));
    // A text cut at the buffer's end loses a lone lead byte.
    if (len > 0 && IsLeadByte936(static_cast<unsigned char>(buf[len - 1])) && CharStart936(buf, len, len - 1) == len - 1)
        --len;
    return CString(buf, len);
}

void SetFunctionHelpFile(LPCSTR pszPath)
{
    // Texts that descriptors have already loaded are not dropped; LoadHelp and LoadUsage fetch
    // them from the new file.
    HelpFileOverride() = CString(pszPath ? pszPath : "");
}

CString GetFunctionHelpFile()
{
    if (!HelpFileOverride().IsEmpty())
        return HelpFileOverride();
    return GetDataPath(kDataSetting) + kFunctionHelpFileName;
}

// --- descriptor -----------------------------------------------------------------------------

CFunExpresion::CFunExpresion() noexcept
    : m_nId(0), m_nCategory(0), m_pName(nullptr), m_nArgCount(0), m_pHelp(nullptr), m_pUsage(nullptr),
      m_pfnImpl(nullptr)
{
    // The parser checks this flag, and then the runtime class, before it treats a found value as a
    // function to call.
    m_dwFlags |= kValueFunction;
}

CFunExpresion::CFunExpresion(uint16_t nId, LPCSTR name, int16_t nArgCount, BuiltinCallback pfnImpl)
    : CFunExpresion()
{
    m_nId = nId;
    m_nCategory = CategoryOfId(nId);
    m_nArgCount = nArgCount;
    m_pfnImpl = pfnImpl;
    // An empty name leaves the pointer null. If the copy throws, the destructor still runs,
    // because the delegated constructor has finished, and it finds only null pointers.
    m_pName = CopyOfText(name);
}

CFunExpresion::~CFunExpresion()
{
    delete m_pName;
    delete m_pHelp;
    delete m_pUsage;
    m_pName = m_pHelp = m_pUsage = nullptr;
}

void CFunExpresion::SetData(void*) {}

double CFunExpresion::GetValue(CalcContext*)
{
    return 0.0;
}

CString CFunExpresion::GetHelpText()
{
    if (!m_pHelp || m_pHelp->IsEmpty())
        LoadHelp();
    return m_pHelp ? *m_pHelp : CString();
}

int CFunExpresion::FindText(const CString& text, CString* pDescription, int nFields)
{
    CString local;
    CString& description = pDescription ? *pDescription : local;
    // The description is emptied before the search, so text must not be the same string object as
    // *pDescription.
    description.Empty();
    int nResult = 0;
    if (nFields & kFindFunctionName) {
        CString name(GetName());
        name.MakeUpper();
        if (name.Find(text) >= 0) {
            description = name;
            const CString usage = GetUsage();
            if (!usage.IsEmpty())
                description += "-" + usage;
            const CString help = GetHelpText();
            if (!help.IsEmpty())
                description += "-" + help;
            nResult = 1;
        }
    }
    // A later field is searched only while nothing matched, but its text
    // joins the description either way.
    const struct {
        int nBit;
        bool bHelp;
    } kTexts[] = {{kFindFunctionUsage, false}, {kFindFunctionHelp, true}};
    for (const auto& field : kTexts) {
        if (!(nFields & field.nBit))
            continue;
        CString fieldText = field.bHelp ? GetHelpText() : GetUsage();
        // Only searched text is upper-cased. After a hit in the name or the usage, the help text
        // is appended in its original case.
        if (nResult == 0) {
            fieldText.MakeUpper();
            if (fieldText.Find(text) >= 0)
                nResult = 1;
        }
        description += fieldText;
    }
    return nResult;
}

double CFunExpresion::GetConstValue()
{
    return 0.0;
}

int CFunExpresion::SetArgCount(int16_t nCount)
{
    m_nArgCount = nCount;
    return 0;
}

int CFunExpresion::SetName(LPCSTR name)
{
    if (name) {
        // An empty text removes the name: ReadEntry then returns nothing and GetPrototype returns
        // 0.
        CString* pName = CopyOfText(name);
        delete m_pName;
        m_pName = pName;
    }
    return 0;
}

CString CFunExpresion::ReadEntry(LPCSTR pszSuffix) const
{
    if (!m_pName)
        return CString();
    // For a function MA and the suffix "1" this reads key MA1 in section MA.
    return ReadProfileEntry(GetFunctionHelpFile(), *m_pName, *m_pName + pszSuffix);
}

void CFunExpresion::LoadHelp()
{
    const CString text = ReadEntry("0");
    delete m_pHelp;
    m_pHelp = new CString(text);
}

CString CFunExpresion::GetUsage()
{
    // Only null triggers a load here. LoadUsage stores a string even for a missing entry, so the
    // file is not read again, unlike in GetHelpText.
    if (!m_pUsage)
        LoadUsage();
    return m_pUsage ? *m_pUsage : CString();
}

void CFunExpresion::LoadUsage()
{
    const CString text = ReadEntry("");
    delete m_pUsage;
    m_pUsage = new CString(text);
}

CString CFunExpresion::ReadPrototypeText() const
{
    return ReadEntry("1");
}

int CFunExpresion::GetPrototype(CString* pResult) const
{
    CString local;
    CString& result = pResult ? *pResult : local;
    result = GetName();
    const int nName = result.GetLength();
    if (nName == 0)
        return 0;
    const CString prototype = ReadPrototypeText();
    if (!prototype.IsEmpty()) {
        result = prototype;
        return nName + 1;
    }
    if (m_nArgCount < 1)
        return nName + 1;
    // With the name MA and two arguments the text becomes "MA( , )" and the result is 4, just
    // after "( ". One argument gives no comma and two blanks between the parentheses.
    result += "( ";
    for (int i = 1; i < m_nArgCount; ++i)
        result += ", ";
    result += m_nArgCount >= 2 ? ")" : " )";
    return nName + 2;
}

LPCSTR CFunExpresion::GetName() const noexcept
{
    return m_pName ? m_pName->GetString() : "";
}

void CFunExpresion::SetHelpText(LPCSTR text)
{
    CString* pHelp = CopyOfText(text);
    delete m_pHelp;
    m_pHelp = pHelp;
}

int CFunExpresion::Calc(CExpression* pFormula, ParamList* pArgs, CalcContext* pContext, double* pResult)
{
    // By the callback's convention an error word of 0 or more marks an invalid call, so a
    // descriptor without an implementation reports one; -1 means no error was declared.
    if (!m_pfnImpl)
        return 0;
    SeriesValue element;
    int nError = -1;
    const SeriesValue* pOut = m_pfnImpl(&element, pFormula, pArgs, pContext, &nError);
    // The value is copied out while the element still exists, and also when the callback has
    // declared an error. A null return falls back to the element that was passed in.
    if (pResult)
        *pResult = pOut ? pOut->value : element.value;
    // The element's attachment goes with the element (host release, kind 3).
    return nError;
}

int32_t CFunExpresion::CategoryOfId(uint16_t nId) noexcept
{
    // Both bounds are inclusive and the ranges do not overlap, so their order is free. Id 260
    // gives 4, while 254 lies in a gap and gives 0. A new range must stay clear of the others,
    // since the first match wins.
    static const struct {
        uint16_t first, last;
        int32_t category;
    } kRanges[] = {
        {203, 221, 1},  {224, 232, 2},  {235, 253, 3},  {256, 264, 4},  {267, 275, 5},
        {278, 291, 6},  {294, 302, 7},  {305, 313, 8},  {316, 324, 9},  {327, 355, 10},
        {102, 200, 12}, {358, 391, 13}, {394, 422, 11},
    };
    for (const auto& r : kRanges)
        if (nId >= r.first && nId <= r.last)
            return r.category;
    return 0;
}
