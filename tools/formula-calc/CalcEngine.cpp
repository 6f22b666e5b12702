/*
 * Compiles a formula, calculates its lines and hands out their results, with the name tables for
 * the compiler set up around it. SharedMaps makes its own maps the shared ones for its lifetime;
 * FormulaSession::Compile gives the shared maps to a new expression and builds an Entry for each
 * named value. CalculateAll fills the entries' output lines, and Results, ValueAt and BarCount
 * only read what the last calculation left. So functions are registered before Compile, and
 * CalculateAll runs before results are read.
 */
#include "tools/formula-calc/CalcEngine.h"

#include <unordered_map>

#include "formula/Allocators.h"
#include "formula/CompileError.h"
#include "formula/Evaluator.h"
#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/FunExpresion.h"
#include "formula/OutputLine.h"
#include "formula/SeriesValue.h"
#include "formula/Values.h"

namespace formula_calc {

void InitFormulaModule()
{
    // A complete pair that is already set stays. If either half is missing both are replaced,
    // since allocation and release have to match.
    if (!g_pfnAllocByKind || !g_pfnFreeByKind)
        SetAllocatorPair(AllocByKind, FreeByKind);
    InstallNameMapValueHooks();
}

// --- SharedMaps ----------------------------------------------------------------------

SharedMaps::SharedMaps()
    : m_pExpressions(new CExprNameMap), m_pVariables(new CExprNameMap), m_pFunctions(new CExprNameMap),
      m_pSaved{GetSharedExprMap(), GetSharedVarMap(), GetSharedFuncMap()}
{
    // The initialisers have already read the previous maps into m_pSaved, before this call
    // replaces them.
    SetSharedNameMaps(m_pExpressions, m_pVariables, m_pFunctions);
}

SharedMaps::~SharedMaps()
{
    // The saved maps go back first, so the shared pointers do not name maps that are being
    // removed. Nested instances must end in reverse order of creation, or this would bring back
    // maps already removed.
    SetSharedNameMaps(m_pSaved[0], m_pSaved[1], m_pSaved[2]);
    CExprNameMap::RemoveAll(m_pExpressions, TRUE);
    CExprNameMap::RemoveAll(m_pVariables, TRUE);
    CExprNameMap::RemoveAll(m_pFunctions, TRUE);
}

void SharedMaps::AddFunction(CFunExpresion* pFunction)
{
    // The key is the upper-case name, while the function object keeps its own spelling.
    CString name(pFunction->GetName());
    name.MakeUpper();
    m_pFunctions->SetAt(name, pFunction);
}

// --- FormulaSession ------------------------------------------------------------------

// One value of the formula's variable map and the output line it is
// calculated into (the host's side of a calculation).
struct FormulaSession::Entry {
    CExpValue* value = nullptr;  // owned by the formula's variable map
    std::string name;
    OutputLine line;
};

FormulaSession::FormulaSession() { InitFormulaModule(); }

FormulaSession::~FormulaSession() { Drop(); }

void FormulaSession::Drop() noexcept
{
    // A value's cache points into its line's series: forget it before the
    // line goes.
    for (auto& entry : m_entries)
        entry->value->GetCalcCache()->Clear();
    // The entries only point to values that the formula's map owns, so they go before the formula
    // is deleted.
    m_entries.clear();
    delete m_pFormula;
    m_pFormula = nullptr;
    m_errors.clear();
}

bool FormulaSession::IsCompiled() const noexcept { return m_pFormula && m_pFormula->IsCompiled(); }

int FormulaSession::Compile(const std::string& text)
{
    Drop();
    // These are the maps shared at this moment, so a SharedMaps meant for this formula must
    // already exist.
    m_pFormula = new CExpression(GetSharedExprMap(), GetSharedVarMap(), GetSharedFuncMap());
    const int nErrors = m_pFormula->Compile(text.c_str());

    // The error list is read through free functions, not from the expression, so it is copied into
    // the session at once.
    const int nListed = GetCompileErrorCount();
    for (int i = 0; i < nListed; ++i) {
        const CExprError* pError = GetCompileError(i);
        if (!pError)
            continue;
        CompileErrorInfo info;
        info.code = pError->m_nCode;
        info.start = pError->m_nStart;
        info.end = pError->m_nEnd;
        const CString token = pError->GetTokenText();
        info.token.assign(token.GetString(), static_cast<size_t>(token.GetLength()));
        info.message = GetCompileErrorText(pError->m_nCode);
        m_errors.push_back(std::move(info));
    }

    // Entries are built whatever nErrors says, so a formula with errors may have some too.
    if (const CExprNameMap* pMap = m_pFormula->GetVariableMap()) {
        // The name of every value, from one walk of the map (a lookup per
        // value would walk it once for each).
        std::unordered_map<const CObject*, CString> names;
        for (POSITION pos = pMap->GetStartPosition(); pos;) {
            CString key;
            CObject* pStored = nullptr;
            pMap->GetNextAssoc(pos, key, pStored);
            names.emplace(pStored, key);
        }
        for (INT_PTR i = 0; i < pMap->GetOrderCount(); ++i) {
            CObject* pObject = pMap->GetOrderAt(i);
            if (!pObject || !pObject->IsKindOf(RUNTIME_CLASS(CExpValue)))
                continue;
            auto* pValue = static_cast<CExpValue*>(pObject);
            // The order may keep values that have left the map.
            const auto found = names.find(pValue);
            if (found == names.end())
                continue;
            const CString& name = found->second;
            // Each entry is allocated on its own, so its output line keeps its address while
            // m_entries grows.
            auto entry = std::make_unique<Entry>();
            entry->value = pValue;
            entry->name.assign(name.GetString(), static_cast<size_t>(name.GetLength()));
            m_entries.push_back(std::move(entry));
        }
    }
    return nErrors;
}

int FormulaSession::CalculateAll()
{
    int nCalculated = 0;
    // The order matters: in "DIF: ...; DEA: EMA(DIF,9);" the second line reads the result of the
    // first. Within an entry the cache is cleared before ReleaseData, because it points into the
    // series being released.
    for (auto& entry : m_entries) {
        entry->value->GetCalcCache()->Clear();
        entry->line.ReleaseData();
        OutputLine* pLine = &entry->line;
        entry->value->Calc(&pLine, 0, 0, nullptr);
        ++nCalculated;
    }
    return nCalculated;
}

std::vector<LineResult> FormulaSession::Results() const
{
    std::vector<LineResult> results;
    results.reserve(m_entries.size());
    for (const auto& entry : m_entries) {
        LineResult r;
        r.name = entry->name;
        r.flags = entry->value->GetFlags();
        r.drawn = (r.flags & kValueDrawn) != 0;
        double d = kNoData;
        // The scalar is asked for first, here and in ValueAt, so both read a line the same way. A
        // line with neither a scalar nor a series gives kNoData.
        if (GetScalarResult(entry->value, d)) {
            r.value = d;
        } else if (entry->line.data && entry->line.count > 0) {
            // The single value of a series is the one of its last bar.
            r.count = entry->line.count;
            r.value = entry->line.data[entry->line.count - 1].value;
        } else {
            r.value = kNoData;
        }
        results.push_back(std::move(r));
    }
    return results;
}

double FormulaSession::ValueAt(size_t nLine, int nBar) const
{
    if (nLine >= m_entries.size())
        return kNoData;
    const Entry& entry = *m_entries[nLine];
    double d = kNoData;
    // A scalar answers for any nBar, even one outside the bars.
    if (GetScalarResult(entry.value, d))
        return d;
    if (entry.line.data && nBar >= 0 && nBar < entry.line.count)
        return entry.line.data[nBar].value;
    return kNoData;
}

int FormulaSession::BarCount() const
{
    // Starting at 1 leaves one bar to read when all lines are scalars. Lines of 250 and 1000 bars
    // give 1000, and ValueAt then returns kNoData for the shorter one from bar 250 on.
    int n = 1;
    for (const auto& entry : m_entries)
        if (entry->line.data && entry->line.count > n)
            n = entry->line.count;
    return n;
}

}  // namespace formula_calc
