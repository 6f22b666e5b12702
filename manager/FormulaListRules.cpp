/*
 * Builds the lists offered while a formula is written, and works out what a chosen entry puts into
 * the text. A typed word leads to the lines of a formula when it has a dot, otherwise to the
 * matching functions; an empty word can list all functions with their usage. The picker rows come
 * from the same function map, filtered by category. Entries follow the map's walk order and may
 * hold pointers to its values, so the map must outlive them.
 */
#include "manager/FormulaListRules.h"

#include <cstdint>

#include "formula/Expression.h"
#include "formula/ExprNameMap.h"
#include "formula/FunExpresion.h"
#include "formula/Values.h"
#include "framework/core/Cp936.h"

namespace {

// Calls f(key, value) for every entry, in the map's walk order.
template <class F>
void ForEachEntry(CExprNameMap* pMap, F f)
{
    // GetNextAssoc moves pos on before f is called. The object handed to f can be null, and f must
    // not add or remove entries during the walk.
    POSITION pos = pMap->GetStartPosition();
    while (pos) {
        CString key;
        CObject* pObject = nullptr;
        pMap->GetNextAssoc(pos, key, pObject);
        f(key, pObject);
    }
}

CFunExpresion* AsFunction(CObject* pObject)
{
    auto* pValue = static_cast<CValue*>(pObject);
    // The flag is what justifies the cast below; a null or any other value gives null.
    if (!pValue || !(pValue->GetFlags() & kValueFunction))
        return nullptr;
    return static_cast<CFunExpresion*>(pValue);
}

// "NAME-usage", or the name alone without a usage text.
CString NameWithUsage(LPCSTR pszName, CFunExpresion* pFunc)
{
    CString text(pszName);
    const CString usage = pFunc->GetUsage();
    // With a usage text the name comes from the function itself, and pszName serves only when
    // there is none.
    if (!usage.IsEmpty())
        text.Format("%s-%s", pFunc->GetName(), static_cast<LPCSTR>(usage));
    return text;
}

void AddFormulaLines(const CString& formulaName, CExprNameMap* pExprMap, std::vector<FormulaListEntry>& entries)
{
    CObject* pObject = nullptr;
    if (!pExprMap || formulaName.IsEmpty() || !pExprMap->LookupFormula(formulaName, 1, pObject) || !pObject)
        return;
    auto* pValue = static_cast<CValue*>(pObject);
    if (!(pValue->GetFlags() & kValueFormula))
        return;
    // The formula is taken in compiled form, as its variable map supplies the lines; without
    // either, no entry is added.
    CExpression* pFormula = pValue->GetCompiledExpression();
    CExprNameMap* pLines = pFormula ? pFormula->GetVariableMap() : nullptr;
    if (!pLines)
        return;
    ForEachEntry(pLines, [&](const CString& key, CObject*) {
        FormulaListEntry entry;
        // A variable DIF gives the entry "DIF-绘图".
        entry.text = key + "-" + "绘图";
        entries.push_back(entry);
    });
}

}  // namespace

std::vector<FormulaListEntry> CompletionEntries(const CString& word, int nFlag, CExprNameMap* pExprMap,
                                                CExprNameMap* pFuncMap)
{
    std::vector<FormulaListEntry> entries;
    if (!word.IsEmpty()) {
        CString upper(word);
        upper.MakeUpper();
        // The last dot splits the word, so "A.B.C" asks for the formula "A.B". What follows the
        // dot does not narrow the list.
        const int nDot = upper.ReverseFind('.');
        if (nDot >= 0) {
            AddFormulaLines(upper.Left(nDot), pExprMap, entries);
            // A word with a dot never falls back to the functions, even when no such formula
            // exists.
            return entries;
        }
        if (!pFuncMap)
            return entries;
        ForEachEntry(pFuncMap, [&](const CString& key, CObject* pObject) {
            auto* pValue = static_cast<CValue*>(pObject);
            if (!pValue || !pValue->FindText(upper, nullptr, kFindFunctionName))
                return;
            FormulaListEntry entry;
            entry.text = key;
            entry.pValue = pValue;
            entries.push_back(entry);
        });
        return entries;
    }
    if (nFlag != 0 || !pFuncMap)
        return entries;
    ForEachEntry(pFuncMap, [&](const CString&, CObject* pObject) {
        if (CFunExpresion* pFunc = AsFunction(pObject)) {
            FormulaListEntry entry;
            // Only the text is set here, unlike the entries for a typed word, which carry their
            // value too.
            entry.text = NameWithUsage(pFunc->GetName(), pFunc);
            entries.push_back(entry);
        }
    });
    return entries;
}

CString CompletionChoiceText(const CString& entryText)
{
    CString text(entryText);
    text.TrimLeft();
    // The search starts at index 1 so that a leading dash is part of the name: "MA-usage" gives
    // "MA" and "-A-B" gives "-A".
    const int nDash = text.Find('-', 1);
    if (nDash > 0)
        text = text.Left(nDash);
    return text;
}

int CharCount936(const CString& text)
{
    const char* p = text;
    const char* end = p + text.GetLength();
    int n = 0;
    // Steps by character, so a double-byte character counts once: "A绘图" has 5 bytes in code page
    // 936 and gives 3.
    for (; p < end; p = NextChar936(p, end))
        ++n;
    return n;
}

int PrototypeInsert(CFunExpresion* pFunc, CString& text)
{
    text.Empty();
    if (!pFunc)
        return 0;
    const int nOffset = pFunc->GetPrototype(&text);
    // The offset counts bytes, the result characters: an offset of 5 behind one double-byte
    // character gives 4. A negative offset gives 0.
    return CharCount936(text.Left(nOffset < 0 ? 0 : nOffset));
}

bool FunctionPickerRows(CExprNameMap* pFuncMap, int nCategory, std::vector<FunctionPickerRow>& rows)
{
    // Rejected arguments leave rows as it was; it is emptied only after this test.
    if (!pFuncMap || nCategory < 0 || nCategory >= kFunctionCategoryCount)
        return false;
    rows.clear();
    ForEachEntry(pFuncMap, [&](const CString& key, CObject* pObject) {
        CFunExpresion* pFunc = AsFunction(pObject);
        // The hidden functions carry the id 0xFFFF, a negative one.
        if (!pFunc || static_cast<int16_t>(pFunc->GetId()) < 0)
            return;
        // Category 0 stands for all categories.
        if (nCategory != 0 && pFunc->GetCategory() != nCategory)
            return;
        FunctionPickerRow row;
        row.text = NameWithUsage(key, pFunc);
        // The image is the category asked for, not the function's own, so all rows of category 0
        // get image 0.
        row.nImage = nCategory;
        row.pFunction = pFunc;
        rows.push_back(row);
    });
    return true;
}
