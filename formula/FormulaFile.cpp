#include "formula/FormulaFile.h"

#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/core/Archive.h"

// --- the formula record ----------------------------------------------------------------
//
// int32 version 1 (ignored when read), uint8 type, strings name, password,
// source, description, notes, wizard text, second text, int16 disabled
// periods, int16 default period, int32 flags, int32 n, then n times the
// parameter's name and its numeric record. No length field: a reader must
// consume every parameter.

namespace {

// The smallest numeric parameter on file: a one-byte name prefix, four
// doubles and a one-byte description prefix.
constexpr ULONGLONG kMinParamRecordBytes = 1 + 4 * 8 + 1;

}  // namespace

void CExpression::TerminateSource(CString& text)
{
    static const char kFullWidthSemicolon[] = "；";
    const int n = text.GetLength();
    if (n <= 1 || text.GetAt(n - 1) == ';')
        return;
    // Compared as text: a zero byte among the last two ends the comparison.
    if (CString(text.Right(2).GetString()) == kFullWidthSemicolon)
        return;
    text += ';';
}

void CExpression::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(kFormulaRecordVersion) << static_cast<BYTE>(m_nType);
        ar << m_strName << m_strPassword;
        TerminateSource(m_strSource);
        ar << m_strSource;
        ar << m_strDescription << m_strNotes << m_strWizardText << m_strSecondText;
        ar << static_cast<short>(m_nDisabledPeriods) << static_cast<short>(m_nDefaultPeriod);
        ar << static_cast<int32_t>(m_dwFlags);
        const CExprNameMap* pParams = m_pParams;
        const int32_t n = pParams ? static_cast<int32_t>(pParams->GetOrderCount()) : 0;
        ar << n;
        for (int32_t i = 0; i < n; ++i) {
            CObject* pObject = pParams->GetOrderAt(i);
            ar << (pObject ? pParams->FindName(pObject) : CString());
            // Every parameter is written in the numeric form the reader
            // expects; one of another kind (a bound argument) as an empty one.
            if (pObject && pObject->IsKindOf(RUNTIME_CLASS(CNumericValue))) {
                pObject->Serialize(ar);
            } else {
                CNumericValue empty;
                empty.Serialize(ar);
            }
        }
        return;
    }

    int32_t nVersion = 0;
    BYTE nType = 0;
    ar >> nVersion >> nType;
    m_nType = nType;
    ar >> m_strName >> m_strPassword >> m_strSource >> m_strDescription >> m_strNotes >>
        m_strWizardText >> m_strSecondText;
    short nDisabled = 0, nDefault = 0;
    int32_t nFlags = 0;
    ar >> nDisabled >> nDefault >> nFlags;
    m_nDisabledPeriods = nDisabled;
    m_nDefaultPeriod = nDefault;
    m_dwFlags = static_cast<DWORD>(nFlags);
    DropOwned();
    m_nParsePos = 0;
    m_pOtherStock = nullptr;
    int32_t n = 0;
    ar >> n;
    if (n > 0) {
        // A damaged count is refused before anything is made for it.
        ar.EnsureAvailable(static_cast<ULONGLONG>(n) * kMinParamRecordBytes);
    }
    for (int32_t i = 0; i < n; ++i) {
        CNumericValue* pParam = new CNumericValue;
        try {
            CString name;
            ar >> name;
            pParam->Serialize(ar);
            if (!AddParameter(name, pParam))
                delete pParam;
        } catch (...) {
            delete pParam;
            throw;
        }
    }
    SetSourceText(CString(m_strSource.GetString()));
}

// --- the file header ---------------------------------------------------------------------

CFormulaFileHeader::CFormulaFileHeader()
    : m_nReserved(0), m_nVersion(kFormulaFileVersion), m_strLabel("HowAreYou!")
{
}

void CFormulaFileHeader::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_nReserved << m_nVersion << m_strLabel;
        return;
    }
    ar >> m_nReserved >> m_nVersion >> m_strLabel;
}
