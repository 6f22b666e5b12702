/*
 * Searches formula texts in two steps, so that the search can run apart from the shared map. Take
 * copies the texts of each formula value into entries of the snapshot's own; RunFormulaFind then
 * reads only those entries and reports to the sink. Take must be finished before a search starts,
 * and must not run during one, because it clears the entries. The scope functions build the bit
 * mask that the search hands to FindText.
 */
#include "manager/FormulaFindCore.h"

#include <cstring>

#include "formula/ExprNameMap.h"
#include "formula/Expression.h"
#include "formula/Values.h"
#include "manager/FormulaTreeItem.h"

struct CFormulaFindSnapshot::Entry {
    CString key;
    // A formula value of its own holding the copied texts, so that the
    // search is the value's own text search.
    CExpValue value;
};

WORD BuildFindScope(bool bName, bool bDescription, bool bNotes, bool bWizard, bool bSource, bool bAll) noexcept
{
    if (bAll)
        return kFindScopeAll;
    WORD scope = 0;
    if (bName)
        scope |= kFindScopeName;
    if (bDescription)
        scope |= kFindScopeDescription;
    if (bNotes)
        scope |= kFindScopeNotes;
    if (bWizard)
        scope |= kFindScopeWizard;
    if (bSource)
        scope |= kFindScopeSource;
    return scope;
}

// Each piece between commas must match a name in full, case included. "name,source" gives 0x2200,
// while "name," fails on its empty last piece. rScope is written only after the last piece has
// passed, so a failed call leaves the caller's value alone.
bool ParseFindScope(LPCSTR lpszNames, WORD& rScope)
{
    static const struct {
        const char* name;
        WORD bits;
    } kNames[] = {
        {"name", kFindScopeName},     {"description", kFindScopeDescription}, {"notes", kFindScopeNotes},
        {"wizard", kFindScopeWizard}, {"source", kFindScopeSource},           {"all", kFindScopeAll},
    };
    if (!lpszNames)
        return false;
    WORD scope = 0;
    const char* p = lpszNames;
    for (;;) {
        const char* end = std::strchr(p, ',');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        bool bKnown = false;
        for (const auto& k : kNames) {
            if (std::strlen(k.name) == n && std::strncmp(k.name, p, n) == 0) {
                scope |= k.bits;
                bKnown = true;
            }
        }
        if (!bKnown)
            return false;
        if (!end)
            break;
        p = end + 1;
    }
    rScope = scope;
    return true;
}

CExpression* MapFormula(CObject* pObject)
{
    // Told by the flag word: the host's own values have run-time classes of
    // the host's binary.
    const CValue* pValue = static_cast<const CValue*>(pObject);
    // The cast above checks nothing at run time, so the objects handed in have to be CValues. Null
    // is tested first because the flag word is read through the pointer; a condition value is
    // refused even with the formula flag set.
    if (!pValue || !(pValue->GetFlags() & kValueFormula) || pValue->IsConditionValue())
        return nullptr;
    return static_cast<CExpression*>(pValue->GetExpression());
}

CFormulaFindSnapshot::CFormulaFindSnapshot() = default;
CFormulaFindSnapshot::~CFormulaFindSnapshot() = default;

void CFormulaFindSnapshot::Take(const CExprNameMap* pMap)
{
    // A second call replaces the earlier entries. m_bHasMap then tells a missing map from one
    // without formulas, since both give a count of 0.
    m_entries.clear();
    m_bHasMap = pMap != nullptr;
    if (!pMap)
        return;
    POSITION pos = pMap->GetStartPosition();
    while (pos) {
        CString key;
        CObject* pObject = nullptr;
        pMap->GetNextAssoc(pos, key, pObject);
        const CExpression* pFormula = MapFormula(pObject);
        if (!pFormula)
            continue;
        // Fresh buffers throughout: the worker shares nothing with the map.
        auto pEntry = std::make_unique<Entry>();
        pEntry->key = CString(key.GetString(), key.GetLength());
        auto* pCopy = new CExpression(nullptr, nullptr, nullptr);
        pEntry->value.SetData(pCopy);
        pCopy->SetType(pFormula->GetType());
        pCopy->SetName(pFormula->GetName());
        pCopy->SetDescription(pFormula->GetDescription());
        pCopy->SetNotes(pFormula->GetNotes());
        pCopy->SetParamWizardText(pFormula->GetParamWizardText());
        // The password protects the source: it is neither searched nor kept.
        if (!pFormula->IsProtected())
            pCopy->SetSourceText(pFormula->GetSource());
        m_entries.push_back(std::move(pEntry));
    }
}

int RunFormulaFind(const CFormulaFindSnapshot& snapshot, const CString& keyword, WORD scope, int typeMask,
                   CFormulaFindSink& sink)
{
    CString upper(keyword);
    upper.MakeUpper();
    int nHits = 0;
    for (int i = 0; i < snapshot.GetCount(); ++i) {
        // Asked before the visit, so a stopped search still returns the count of the hits already
        // reported.
        if (!sink.Running())
            break;
        const CFormulaFindSnapshot::Entry& entry = snapshot.GetEntry(i);
        sink.OnVisit(entry.key);
        // FindText is called on a non-const value. The cast is valid because Take creates the
        // entries as non-const objects.
        auto& value = const_cast<CExpValue&>(entry.value);
        if (!value.FindText(upper, nullptr, scope))
            continue;
        const CExpression* pFormula = value.GetFormula();
        const int nibble = pFormula->GetType() & 0x0F;
        // Only the low four bits decide: type 0x12 gives nibble 2, which passes mask 3 and fails
        // mask 1. The test comes after the text search, so the sink hears of a visit even for
        // formulas that the mask drops.
        LPCSTR place = TypeRootName(nibble);
        if (!(nibble & typeMask) || !place)
            continue;
        FormulaFindHit hit;
        hit.key = entry.key;
        hit.name = pFormula->GetName();
        hit.description = pFormula->GetDescription();
        hit.place = place;
        sink.OnHit(hit);
        ++nHits;
    }
    return nHits;
}
