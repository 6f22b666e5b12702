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
// The prompt for one formula: true without a formula or a password, else
// what the prompt answers (false while none is installed).
bool AskFormulaPassword(CExpression* pFormula);

// The name prompt of 新建公式组 (caption, prompt, proposal in and the
// entered name out): false when cancelled or while none is installed.
typedef bool (*PFN_TREE_NAME_PROMPT)(LPCSTR lpszCaption, LPCSTR lpszPrompt, CString& rName);
void SetTreeNamePrompt(PFN_TREE_NAME_PROMPT pfnPrompt) noexcept;
bool AskTreeName(LPCSTR lpszCaption, LPCSTR lpszPrompt, CString& rName);

// Menu 133 ("EXPRESSMENU"): its commands, and the positions of its popup.
enum : UINT {
    kCmdCommonFormula = 32771, // 常用指标
    kCmdNewGroup = 32776,      // 新建公式组
    kCmdExpand = 32777,        // 展开
    kCmdCollapse = 32778,      // 折叠
    kCmdNewFormula = 32779,    // 新建公式
    kCmdDeleteFormula = 32780, // 删除公式
    kCmdEditFormula = 32781,   // 修改公式
    kCmdDeleteGroup = 32782,   // 删除公式组
    kCmdDeleteUnion = 32783,   // 删除组合
};
constexpr UINT kTreeMenuId = 133;
constexpr int kTreeMenuPositions = 12;
// The command at each position of the popup; 0 for a separator.
extern const UINT kTreeMenuCommands[kTreeMenuPositions];
// What a right click is on, for the menu.
enum class TreeMenuTarget { Formula, Group, Other, Union };
// Bits (1 << position) of the entries that stay in the popup; 0 shows no menu.
DWORD TreeMenuEntries(int mode, TreeMenuTarget target, bool bInTypeRoot);
// The command the manager's new-formula entry sends its owner.
constexpr UINT kCmdOwnerNewFormula = 1069;

// Texts of the tree's commands.
// "您真的确定删除公式\"%s\"？(%s)" or "...公式组..." with where it goes.
CString DeleteQuestionText(bool bGroup, LPCSTR itemText, bool bInBin);
// Ctrl+Shift+Delete: "您真的确定删除\"%s\"？(y/n)".
CString DeleteForGoodQuestionText(LPCSTR itemText);
// Item texts cut to 127 bytes end on a character boundary.
CString CutItemText(const CString& text);

// A formula whose source is protected (the editor's flag) leaves a tree
// only as text.
constexpr DWORD kFormulaProtectedSource = 0x20000000;

// Results of a drop inside the tree.
enum class TreeDropResult { None, Refused, Moved };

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
    // Expands or collapses the item and every item below it.
    void ExpandAll(HTREEITEM hItem, bool bExpand);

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
    // Whether the "回收站" root is among the item's ancestors (or is it).
    bool IsInRecycleBin(HTREEITEM hItem) const;
    // Whether an item other than hItem and those below it shows the value.
    bool IsValueShownOutside(const CValue* pValue, HTREEITEM hItem) const;
    // Whether the tree's map still holds a node's value. Trees of modes 3,
    // 5 and 7 hold copies of the manager's nodes and never touch a value
    // before this says it is there; every other tree answers true.
    bool IsValueLive(DWORD_PTR value) const;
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

    // --- commands, renaming, drops ---
    // The popup entries for a right click on the item (TreeMenuEntries);
    // rbCommon tells whether 常用指标 is checked.
    DWORD GetMenuEntries(HTREEITEM hItem, bool& rbCommon) const;
    // The commands of menu 133 on the selected item, except the two that
    // ask (删除公式 and 删除公式组 go through DeleteItem after the question).
    // True when the command was one of them.
    bool RunCommand(UINT nId);
    // 新建公式组 with the entered name: the group below the root above the
    // selected item; null when the name is taken (after the warning).
    HTREEITEM NewGroup(LPCSTR name);
    // 常用指标: the common-indicator flag of the selected formula flips.
    void ToggleCommon(HTREEITEM hItem);
    // 删除组合 (mode 7): the combined condition below "组合条件" goes.
    bool DeleteUnion(HTREEITEM hItem);
    // Deletes the item into the recycle bin or for good. Nothing for an
    // item whose text has a type code. A refused password gives the whole
    // delete up with nothing changed; a delete for good removes the formulas
    // that no other item shows from the shared map. True when it changed.
    bool DeleteItem(HTREEITEM hItem, bool bIntoBin);
    // TVN_BEGINLABELEDIT: false refuses the edit; rEditText is what the
    // edit field shows (the bare name of a formula).
    bool BeginLabelEdit(HTREEITEM hItem, CString& rEditText) const;
    // TVN_ENDLABELEDIT with the edited text (null when cancelled); the
    // rename result of a formula (CExpValue::Rename), 1 for a group, 0 when
    // nothing was done.
    int EndLabelEdit(HTREEITEM hItem, LPCSTR text);
    // The end of a drag inside the tree onto the hovered item.
    TreeDropResult DropDraggedItem(HTREEITEM hDragged, HTREEITEM hTarget);
    // An OLE drop of the source tree's selected item onto the target (the
    // drop-highlighted item, or null): false when refused, nothing changed.
    bool DropFromTree(CFormulaTreeCore* pSource, HTREEITEM hTarget);
    // A drag that ended outside the tree: the host gets a formula as
    // CDD_FORMULA_DROPPED, a protected one and any other item as
    // CDD_TREE_TEXT with the item's text; then the focus goes to the host.
    void HandDraggedToHost(HTREEITEM hItem);
    // The editor's insert popup of formulas (mode 5) empties itself when the
    // module changed the shared map since it was filled; true when emptied.
    bool DropStaleContent();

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
    // Re-makes hSource (text, images, bold and check state, node record)
    // below hParent, sorted or at the end, with its children; the old items
    // are left for the caller to delete. The new item, or null.
    HTREEITEM MoveSubtree(CFormulaTreeCore& source, HTREEITEM hSource, HTREEITEM hParent, bool bSorted);
    // The value of a node when IsValueLive says it is there, else null.
    CValue* NodeValue(const CFormulaTreeItem* pNode) const;
    CExpression* NodeFormula(const CFormulaTreeItem* pNode) const;
    // Clears the item data of the item and those below it (their node
    // records moved to other items).
    void ClearItemData(HTREEITEM hItem);
    void CollectNodes(HTREEITEM hItem, std::vector<CFormulaTreeItem*>& rNodes) const;
    bool IsBelow(HTREEITEM hItem, HTREEITEM hAncestor) const;

    std::vector<CFormulaTreeItem*> m_nodes;
    std::unordered_set<const CFormulaTreeItem*> m_nodeSet;
    CString m_badFile;  // the file that did not load, until it is kept aside
    bool m_bInSelChange = false;
    DWORD m_dwFilledAt = 0;  // the map's change count when the content was copied in
};
