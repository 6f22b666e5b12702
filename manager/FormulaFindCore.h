// The formula search of the find dialog without its window: copies of the
// formulas' texts taken on the user-interface thread when a search starts,
// the search that the dialog's worker runs over them (it never reads the
// shared map), the scope of the dialog's check boxes and the columns of a
// hit.
#pragma once

#include <memory>
#include <vector>

#include "framework/core/CString.h"
#include "framework/core/Types.h"

class CExprNameMap;

// Scope bits: the fields of CValue::FindText.
enum : WORD {
    kFindScopeName = 0x200,         // 公式名称
    kFindScopeDescription = 0x400,  // 公式描述
    kFindScopeNotes = 0x800,        // 公式注释
    kFindScopeWizard = 0x1000,      // 参数精灵
    kFindScopeSource = 0x2000,      // 公式内容
    kFindScopeAll = 0x3E00,         // 以上全部
};

// The scope of the dialog's check boxes; "以上全部" gives every field.
WORD BuildFindScope(bool bName, bool bDescription, bool bNotes, bool bWizard, bool bSource, bool bAll) noexcept;

// The scope of a list of field names ("name,description,notes,wizard,source"
// or "all"); false for an unknown name or an empty list.
bool ParseFindScope(LPCSTR lpszNames, WORD& rScope);

class CObject;
class CExpression;

// The formula of an entry of the shared expression map: a value with the
// formula flag (0x800000) holds one; null for every other entry.
CExpression* MapFormula(CObject* pObject);

// One hit as the result list shows it.
struct FormulaFindHit {
    CString key;          // the formula key: the row looks the formula up again by it
    CString name;         // 名称
    CString description;  // 描述
    CString place;        // 位置: the type name of the formula's type nibble
};

// The formulas of a map as the search sees them: a private copy of each
// formula value's texts (the source of a protected formula is left out).
class CFormulaFindSnapshot {
public:
    CFormulaFindSnapshot();
    ~CFormulaFindSnapshot();
    CFormulaFindSnapshot(const CFormulaFindSnapshot&) = delete;
    CFormulaFindSnapshot& operator=(const CFormulaFindSnapshot&) = delete;

    // Every formula value of the map, in the map's hash order. A null map
    // gives an empty snapshot without a map.
    void Take(const CExprNameMap* pMap);
    bool HasMap() const noexcept { return m_bHasMap; }
    int GetCount() const noexcept { return static_cast<int>(m_entries.size()); }

    struct Entry;
    const Entry& GetEntry(int i) const { return *m_entries.at(static_cast<size_t>(i)); }

private:
    std::vector<std::unique_ptr<Entry>> m_entries;
    bool m_bHasMap = false;
};

// What the search tells its caller.
class CFormulaFindSink {
public:
    virtual ~CFormulaFindSink() = default;
    // Asked before each formula: false ends the search.
    virtual bool Running() = 0;
    // "正在查找 --" and the key of the formula being searched.
    virtual void OnVisit(const CString& key) = 0;
    virtual void OnHit(const FormulaFindHit& hit) = 0;
};

// Searches the snapshot for the keyword (upper-cased here) in the scope;
// a formula is listed when its texts hit and its type nibble shares a bit
// with the type mask. A formula whose type nibble is no formula type (1, 2,
// 4 or 8) is passed over. Returns the number of hits.
int RunFormulaFind(const CFormulaFindSnapshot& snapshot, const CString& keyword, WORD scope, int typeMask,
                   CFormulaFindSink& sink);
