#include "formula/FunExpresion.h"

#include "formula/SeriesValue.h"

IMPLEMENT_DYNCREATE(CFunExpresion, CValue)

namespace {

void ReplaceText(CString*& rp, LPCSTR text)
{
    delete rp;
    rp = nullptr;
    if (text && *text)
        rp = new CString(text);
}

}  // namespace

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

void CFunExpresion::LoadHelp() {}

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
