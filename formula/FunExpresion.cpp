#include "formula/FunExpresion.h"

#include <cstring>
#include <string>

#include "formula/SeriesValue.h"
#include "framework/core/Cp936.h"
#include "framework/core/Exceptions.h"
#include "framework/core/File.h"

IMPLEMENT_DYNCREATE(CFunExpresion, CValue)

namespace {

void ReplaceText(CString*& rp, LPCSTR text)
{
    delete rp;
    rp = nullptr;
    if (text && *text)
        rp = new CString(text);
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

bool IsBlank(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Equality ignoring the case of ASCII letters outside double-byte
// characters (a trail byte may look like a letter and is compared exactly).
bool EqualNoCase936(const char* a, size_t na, const char* b, size_t nb) noexcept
{
    if (na != nb)
        return false;
    const char* const end = a + na;
    for (const char* p = a; p < end;) {
        const int n = CharLength936(p, end);
        const size_t at = static_cast<size_t>(p - a);
        if (n == 2) {
            if (p[0] != b[at] || p[1] != b[at + 1])
                return false;
        } else if (ToUpperAscii(p[0]) != ToUpperAscii(b[at])) {
            return false;
        }
        p += n;
    }
    return true;
}

// The offset of the last ']' of s[0, n) that is a character of its own, or -1.
int LastCloseBracket(const char* s, int n) noexcept
{
    int found = -1;
    const char* const end = s + n;
    for (const char* p = s; p < end; p = NextChar936(p, end))
        if (*p == ']')
            found = static_cast<int>(p - s);
    return found;
}

struct Span {
    const char* p;
    size_t n;
};

Span Trimmed(const char* p, const char* e) noexcept
{
    while (p < e && IsBlank(*p))
        ++p;
    while (e > p && IsBlank(e[-1]))
        --e;
    return {p, static_cast<size_t>(e - p)};
}

// The value of key in the first section named section that has it, as the
// profile functions read a file: a section header is "[" name "]" (up to
// the line's last bracket, the name kept as written); a key line is
// "key=value", or a bare key with an empty value.
bool FindProfileValue(const std::string& text, LPCSTR section, LPCSTR key, Span& rValue)
{
    const size_t nSection = std::strlen(section);
    const size_t nKey = std::strlen(key);
    bool inSection = false;
    size_t pos = 0;
    // A UTF-8 byte-order mark is not part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        const Span line = Trimmed(text.data() + pos, text.data() + eol);
        pos = eol + 1;
        if (line.n == 0)
            continue;
        if (line.p[0] == '[') {
            const int close = LastCloseBracket(line.p, static_cast<int>(line.n));
            if (close > 0)
                inSection = EqualNoCase936(line.p + 1, static_cast<size_t>(close - 1), section, nSection);
            continue;
        }
        if (!inSection)
            continue;
        const char* const lineEnd = line.p + line.n;
        const char* eq = static_cast<const char*>(std::memchr(line.p, '=', line.n));
        const Span name = Trimmed(line.p, eq ? eq : lineEnd);
        if (!EqualNoCase936(name.p, name.n, key, nKey))
            continue;
        rValue = eq ? Trimmed(eq + 1, lineEnd) : Span{lineEnd, 0};
        return true;
    }
    return false;
}

bool ReadWholeFile(LPCSTR pszPath, std::string& rText)
{
    try {
        CFile file;
        if (!file.Open(pszPath, CFile::modeRead | CFile::shareDenyNone))
            return false;
        const ULONGLONG nLength = file.GetLength();
        // A help file is small; anything that does not fit a buffer is no help file.
        if (nLength > 0x4000000)
            return false;
        rText.resize(static_cast<size_t>(nLength));
        const UINT nRead = nLength ? file.Read(&rText[0], static_cast<UINT>(nLength)) : 0;
        rText.resize(nRead);
        file.Close();
        return true;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    return false;
}

}  // namespace

// --- help file ------------------------------------------------------------------------------

CString ReadProfileEntry(LPCSTR pszPath, LPCSTR pszSection, LPCSTR pszKey)
{
    if (!pszPath || !*pszPath || !pszSection || !pszKey)
        return CString();
    std::string text;
    Span value{nullptr, 0};
    if (!ReadWholeFile(pszPath, text) || !FindProfileValue(text, pszSection, pszKey, value))
        return CString();
    // One pair of matching quotes around the value goes.
    if (value.n >= 2 && (value.p[0] == '"' || value.p[0] == '\'') && value.p[value.n - 1] == value.p[0]) {
        ++value.p;
        value.n -= 2;
    }
    int n = static_cast<int>(value.n);
    if (n > kProfileEntryLimit)
        n = CharStart936(value.p, n, kProfileEntryLimit);
    return CString(value.p, n);
}

void SetFunctionHelpFile(LPCSTR pszPath)
{
    HelpFileOverride() = CString(pszPath ? pszPath : "");
}

CString GetFunctionHelpFile()
{
    if (!HelpFileOverride().IsEmpty())
        return HelpFileOverride();
    return CString();
}

// --- descriptor -----------------------------------------------------------------------------

CFunExpresion::CFunExpresion() noexcept
    : m_nId(0), m_nCategory(0), m_pName(nullptr), m_nArgCount(0), m_pHelp(nullptr), m_pUsage(nullptr),
      m_pfnImpl(nullptr)
{
    m_dwFlags |= kValueFunction;
}

CFunExpresion::CFunExpresion(uint16_t nId, LPCSTR name, int16_t nArgCount, BuiltinCallback pfnImpl)
    : CFunExpresion()
{
    m_nId = nId;
    m_nCategory = CategoryOfId(nId);
    m_nArgCount = nArgCount;
    m_pfnImpl = pfnImpl;
    ReplaceText(m_pName, name);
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
    if (name)
        ReplaceText(m_pName, name);
    return 0;
}

CString CFunExpresion::ReadEntry(LPCSTR pszSuffix) const
{
    if (!m_pName)
        return CString();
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
    ReplaceText(m_pHelp, text);
}

int CFunExpresion::Calc(CExpression* pFormula, ParamList* pArgs, CalcContext* pContext, double* pResult)
{
    if (!m_pfnImpl)
        return 0;
    SeriesValue element;
    int nError = -1;
    const SeriesValue* pOut = m_pfnImpl(&element, pFormula, pArgs, pContext, &nError);
    if (pResult)
        *pResult = pOut ? pOut->value : element.value;
    // The element's attachment goes with the element (host release, kind 3).
    return nError;
}

int32_t CFunExpresion::CategoryOfId(uint16_t nId) noexcept
{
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
