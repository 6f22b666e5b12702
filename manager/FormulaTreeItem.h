// The records of the formula trees: the node record behind a tree item, the
// record of one item while it is written, read or copied, the texts of the
// roots and the one order in which every tree inserts sorted.
#pragma once

#include <cstdint>

#include "framework/core/CString.h"
#include "framework/core/Types.h"

class CArchive;
class CValue;
class CExpression;

// The tree-view item handle (the same declaration as the system's, so both
// meet in a unit that includes the two).
struct _TREEITEM;
typedef struct _TREEITEM* HTREEITEM;

// Node kinds (CFormulaTreeItem::m_kind).
enum : BYTE {
    kNodeCopiedRoot = 1,   // a root made by a copy from another tree
    kNodeGroup = 2,
    kNodeFormula = 4,
    kNodeSpecialRoot = 0x10,  // its value word is a type code, not a pointer
};

// Record levels (FormulaTreeRecord::m_level).
enum : BYTE { kLevelRoot = 1, kLevelGroup = 2, kLevelFormula = 4 };

// Type codes of the root texts.
enum : BYTE {
    kTreeTypeIndicator = 1,
    kTreeTypeCondition = 2,
    kTreeTypeTrading = 4,
    kTreeTypeColourK = 8,
    kTreeTypeRecycle = 16,
    kTreeTypeUnion = 17,
    kTreeTypeDataField = 18,
};

// Item state bits (the tree view's): bold and the state image (check box).
enum : UINT {
    kItemBold = 0x10,
    kItemStateImageMask = 0xF000,
};
constexpr UINT CheckStateBits(int nCheck) { return static_cast<UINT>(nCheck) << 12; }
enum : int { kCheckNone = 0, kCheckOff = 1, kCheckOn = 2, kCheckPartly = 3 };

// Messages between the module's windows (above WM_USER, sent synchronously).
enum : UINT {
    WM_TREE_ITEM_PICKED = 0x467,
    WM_TREE_ITEM_CHOSEN = 0x468,
    WM_TREE_DELETE_QUERY = 0x469,
};

// The node record: the item data of a tree item that stands for a formula,
// a group or a copied root. The tree owns it.
struct CFormulaTreeItem {
    BYTE m_kind = 0;
    HTREEITEM m_item = nullptr;  // null for a special root
    DWORD_PTR m_value = 0;       // kind 4: the CValue*; kind 0x10: the type code

    CValue* GetValue() const;
    // The held formula of a formula node; null for every other node.
    CExpression* GetExpression() const;
};

// One tree item while it is written, read or copied.
struct FormulaTreeRecord {
    CValue* m_pValue = nullptr;
    CString m_text;
    BYTE m_level = 0;
    int32_t m_image = 0;
    int32_t m_selectedImage = 0;
    BYTE m_type = 0;
    int32_t m_stateMask = kItemBold;
    int32_t m_state = 0;  // used by copies, never stored

    // Value (tag byte and body), type, text, level, image, selected image.
    // Loading makes the value (a tag other than 0, 1, 2 is a bad file); the
    // caller owns it afterwards. Throws the archive's exceptions.
    void Serialize(CArchive& ar);
};

// --- the texts (code page 936), kept for the whole module life ---
extern const char* const kRootIndicator;   // "技术指标"
extern const char* const kRootCondition;   // "条件选股"
extern const char* const kRootTrading;     // "交易系统"
extern const char* const kRootColourK;     // "五彩Ｋ线"
extern const char* const kRootRecycle;     // "回收站"
extern const char* const kRootUnion;       // "组合条件"
extern const char* const kRootCurrentPick; // "当前<基本面/行情>选股"
extern const char* const kFirstLineName;   // "第1条指标线"
extern const char* const kGroupOther;      // "其它"
extern const char* const kTabTexts[4];     // "公式组", "所有", "常用", "自编"
extern const char* const kFunctionCategories[12];

// The type code of a root text (compared case-insensitively), 0 for others.
BYTE GetGroupType(LPCSTR text);
// The root text of a formula type bit 1, 2, 4, 8; null for other types.
LPCSTR TypeRootName(int type);

// The order in which every formula tree inserts sorted: ASCII letters
// without case, every other byte as it is (so code page 936 characters
// follow their code, which is pinyin order for the common ones). A trail
// byte is never folded. <0, 0, >0 like strcmp.
int CompareTreeText(LPCSTR a, LPCSTR b) noexcept;

// The item text of a formula: its name, or name and description joined by
// the separator when the description is not empty.
CString FormulaItemText(const CExpression* pFormula, LPCSTR separator);
constexpr const char* kTextSepFile = "  ";  // items placed from a group file
constexpr const char* kTextSepMap = "-";    // items placed from the shared map
