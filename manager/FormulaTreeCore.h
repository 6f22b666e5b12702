// The formula tree without its window: roots, groups and formulas over an
// item store (FormulaItemStore.h), in the six modes of the trees; building,
// copying, look-ups, check boxes, the notices to the owner and the group
// files. CFormulaTree (manager/win) is this over the tree-view control; the
// tools and the native tests run it over CMemItemStore.
#pragma once

#include <unordered_set>
#include <vector>

#include "framework/core/CString.h"
#include "framework/core/Types.h"
#include "manager/FormulaItemStore.h"
#include "manager/FormulaTreeItem.h"

class CArchive;
class CExprNameMap;
class CFunExpresion;
class CFormulaManagerBase;

// Tree modes.
enum : int {
    kTreeModeManager = 2,   // a manager page: its group file is written
    kTreeModeHost = 3,      // a tree in a host window; never stored
    kTreeModeFunctions = 4, // the editor's insert popup of functions
    kTreeModeFormulas = 5,  // the editor's insert popup of formulas
    kTreeModeCheck = 6,     // the check-box tree of import and export
    kTreeModeTab = 7,       // the tree of a formula tab control
};

// Flags of CopyItemsFrom (the low 16 bits filter formulas by flag word).
enum : DWORD {
    kCopyFromPage = 0x10000,       // only from a manager page
    kCopyClearFirst = 0x20000,     // only from a manager page, emptying this tree first
    kCopyByRecord = 0x40000,       // formulas merged into the maps (InsertRecord)
    kCopyFlat = 0x80000,           // no group items
    kCopySkipTypeRoots = 0x100000, // type roots are not copied, their content goes to the top
    kCopyPruneEmpty = 0x200000,    // (embedded trees) drop empty groups afterwards
};

// Flags of LoadSaveGroupFile: loaded formulas are marked temporary.
constexpr DWORD kLoadTemporary = 0x8000;
// Flag of InsertFormula: bold when the shared map holds the formula's key.
constexpr DWORD kInsertMarkKnown = 0x10;

// The password prompt of the check-box tree ("请输入公式密码" and the
// formula): true when the user gave the formula's password. Filled by the
// name-and-password dialog; while none is installed every protected formula
// is refused.
typedef bool (*PFN_FORMULA_PASSWORD_PROMPT)(LPCSTR lpszPrompt, CExpression* pFormula);
void SetFormulaPasswordPrompt(PFN_FORMULA_PASSWORD_PROMPT pfnPrompt) noexcept;

class CFormulaTreeCore {
public:
    explicit CFormulaTreeCore(LPCSTR name, CFormulaItemStore* pStore = nullptr);
    // Frees every node record; formula values are never touched.
    virtual ~CFormulaTreeCore();
    CFormulaTreeCore(const CFormulaTreeCore&) = delete;
    CFormulaTreeCore& operator=(const CFormulaTreeCore&) = delete;

    void SetStore(CFormulaItemStore* pStore) noexcept { m_pStore = pStore; }
    CFormulaItemStore* GetStore() const noexcept { return m_pStore; }

    CExprNameMap* m_ownMap = nullptr;  // the import preview's own formula map
    int m_mode = 0;
    CString m_fileName;  // base name of the group file (set by Reload)
    CString m_name;      // the own root's text and the group file's marker

    // --- node records ---
    // The node record of an item; null for an item without one (also for
    // item data that this tree did not make, and when the store is gone).
    CFormulaTreeItem* GetNode(HTREEITEM hItem) const;
    CExpression* GetItemFormula(HTREEITEM hItem) const;
    bool IsFormulaItem(HTREEITEM hItem) const;
    bool IsGroupItem(HTREEITEM hItem) const;
    int GetNodeCount() const noexcept { return static_cast<int>(m_nodes.size()); }
    const std::vector<CFormulaTreeItem*>& GetNodes() const noexcept { return m_nodes; }
    void FreeNodes();

    // --- filling ---
    // From the page's own group file, or from lpszPath when given (the
    // tools build a page from any file).
    void Reload(LPCSTR name, int type, LPCSTR lpszPath = nullptr);
    HTREEITEM AddTypeRoot(LPCSTR name, int type, int image);
    HTREEITEM InsertFormula(LPCSTR rootName, int type, LPCSTR groupName, CValue* pValue, HTREEITEM hRoot,
                            DWORD flags);
    // Takes the record's value: merged into a map, or deleted.
    HTREEITEM InsertRecord(HTREEITEM hParent, FormulaTreeRecord& record, DWORD flags);
    HTREEITEM AddGroup(LPCSTR groupName);
    // A special root ("组合条件" 17, "当前<基本面/行情>选股" 18) inserted sorted
    // at the top level, with a node record of kind 0x10 holding the code.
    HTREEITEM AddSpecialRoot(LPCSTR text, BYTE code, int image);
    int AddFormulaNearSelection(LPCSTR name, CValue* pValue);
    HTREEITEM UpdateFormulaItem(LPCSTR name, int type, HTREEITEM hItem, CExprNameMap* pMap);
    int MoveFormulaToGroup(HTREEITEM hItem, HTREEITEM hGroup, LPCSTR groupName);
    HTREEITEM InsertFunction(LPCSTR rootName, LPCSTR groupName, CFunExpresion* pFunction);
    void CopyItemsFrom(const CFormulaTreeCore* pSource, DWORD flags, DWORD mask2);
    void ClearTree();
    void PruneEmptyItems(HTREEITEM hFirst);
    void ExpandAll();

    // --- look-ups ---
    HTREEITEM FindRootItem(LPCSTR name) const;
    HTREEITEM FindGroup(LPCSTR name, BOOL bWarn, HTREEITEM hStart);
    HTREEITEM FindGroupInRoot(LPCSTR name, HTREEITEM hRoot) const;
    HTREEITEM FindFormulaByName(LPCSTR name, HTREEITEM hItem) const;
    CFormulaTreeItem* FindNodeByExpression(const CExpression* pFormula, DWORD flags);
    void SelectExpressionItem(const CExpression* pFormula);
    int SelectFirstListedFormula(DWORD flags, HTREEITEM hStart);
    DWORD GetRootFlags(int& rCurrent, int& rCombined) const;
    bool IsInTypeRoot(HTREEITEM hItem) const;
    bool IsNamed(LPCSTR text) const;
    BYTE GetTreeType() const;

    // --- check boxes (mode 6) ---
    int GetCheckState(HTREEITEM hItem) const;
    void SetCheckState(HTREEITEM hItem, int nState);
    void ToggleCheck(HTREEITEM hItem);
    void SetCheckRecursive(HTREEITEM hItem, int nState);
    void UpdateParentCheck(HTREEITEM hFirstSibling);
    bool HasCheckedItem(HTREEITEM hItem) const;
    bool AskPassword(HTREEITEM hItem);

    // --- what the window's events run ---
    // TVN_SELCHANGED: the new item is selected; notices by mode.
    void OnSelectionChanged(HTREEITEM hOld, HTREEITEM hNew);
    // Double click, or Enter outside mode 3, on the selected item.
    void ChooseItem();
    // Mode 3: a formula item as CDD_FORMULA_PRE then CDD_FORMULA, any other
    // item as CDD_TREE_TEXT.
    void HandItemToHost(HTREEITEM hItem);
    // "Compile Drag Data" received: CDD_FORMULA selects that formula's item.
    LRESULT OnCompileDragData(WPARAM kind, LPARAM lParam);

    // --- group files ---
    // Setting folder + m_fileName + ".exp".
    CString GetGroupFilePath() const;
    // 1 on success, 0 on failure. Loading rebuilds nothing when the file
    // does not read whole (the tree stays as it was); storing replaces the
    // target only with a complete file.
    int LoadSaveGroupFile(BOOL bLoad, LPCSTR path, DWORD flags);
    int SaveGroupFile();
    virtual void SerializeRoots(CArchive& ar, int& rCount);
    void SerializeChildren(CArchive& ar, HTREEITEM hItem, FormulaTreeRecord& record, int& rCount);
    void TransferToManager(CFormulaManagerBase* pManager, DWORD flags);
    void TransferChildrenToManager(CFormulaManagerBase* pManager, DWORD flags, HTREEITEM hItem,
                                   FormulaTreeRecord& record);
    // Whether the last Reload found a group file that did not load (it is
    // kept as "<file>.bad" before the first store over it).
    bool HasBadGroupFile() const noexcept { return !m_badFile.IsEmpty(); }

protected:
    // What the window sends; the core alone sends nothing. Each answers the
    // receiver's result.
    virtual LRESULT SendToOwner(UINT msg, WPARAM wParam, LPARAM lParam) { return 0; }
    virtual LRESULT SendToParent(UINT msg, WPARAM wParam, LPARAM lParam) { return 0; }
    // Mode 7: the dialog that holds the tab control.
    virtual LRESULT SendToHolder(UINT msg, WPARAM wParam, LPARAM lParam) { return 0; }
    // "Compile Drag Data" to the host window, then the focus to the host.
    virtual void SendToHost(WPARAM kind, LPARAM lParam) {}
    virtual void FocusHost() {}
    // "\"%s\"组名已经存在..." with an OK button.
    virtual void ShowGroupExists(LPCSTR name) {}
    virtual bool HasOwner() const { return false; }

    CFormulaItemStore* m_pStore;

private:
    CFormulaTreeItem* NewNode(BYTE kind, HTREEITEM hItem, DWORD_PTR value);
    void FreeNode(CFormulaTreeItem* pNode);
    void DeleteItemWithNodes(HTREEITEM hItem);
    HTREEITEM InsertSorted(HTREEITEM hParent, LPCSTR text, int nImage, int nSelectedImage, DWORD_PTR data);
    HTREEITEM AppendItem(HTREEITEM hParent, LPCSTR text, int nImage, int nSelectedImage, DWORD_PTR data);
    HTREEITEM InsertFromRecord(HTREEITEM hParent, FormulaTreeRecord& record, DWORD flags, DWORD mask2);
    void CopyChildrenFrom(const CFormulaTreeCore* pSource, HTREEITEM hSourceItem, HTREEITEM hParent,
                          BYTE type, DWORD flags, DWORD mask2);
    HTREEITEM FindGroupInLevel(LPCSTR name, BOOL bWarn, HTREEITEM hFirst, bool bTop);
    HTREEITEM FindListedFormula(HTREEITEM hFirst, DWORD flags);
    int LoadGroupFile(const CString& path, DWORD flags);
    int StoreGroupFile(const CString& path);
    void WriteRecord(CArchive& ar, FormulaTreeRecord& record, int& rCount);

    std::vector<CFormulaTreeItem*> m_nodes;
    std::unordered_set<const CFormulaTreeItem*> m_nodeSet;
    CString m_badFile;  // the file that did not load, until it is kept aside
    bool m_bInSelChange = false;
};
