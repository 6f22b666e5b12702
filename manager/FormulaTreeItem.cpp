/*
 * Supplies the texts and records that the formula trees share. The serializer moves one tree item
 * between a record and an archive, value first, then type, text, level and images. Root texts map
 * to type codes and back for the four formula types, while the comparison and the item text
 * builder fix how entries are ordered and shown.
 */
#include "manager/FormulaTreeItem.h"

#include "formula/Expression.h"
#include "formula/Values.h"
#include "framework/core/Archive.h"
#include "framework/core/Exceptions.h"

const char* const kRootIndicator = "技术指标";
const char* const kRootCondition = "条件选股";
const char* const kRootTrading = "交易系统";
const char* const kRootColourK = "五彩Ｋ线";
const char* const kRootRecycle = "回收站";
const char* const kRootUnion = "组合条件";
const char* const kRootCurrentPick = "当前<基本面/行情>选股";
const char* const kFirstLineName = "第1条指标线";
const char* const kGroupOther = "其它";
const char* const kTabTexts[4] = {"公式组", "所有", "常用", "自编"};
const char* const kFunctionCategories[12] = {"所有", "行情", "时间", "引用", "逻辑", "算术",
                                             "数学", "统计", "指标", "大盘", "常数", "绘图"};

CValue* CFormulaTreeItem::GetValue() const
{
    // A special root holds a type code here, and casting it would give a pointer to nowhere.
    return m_kind == kNodeSpecialRoot ? nullptr : reinterpret_cast<CValue*>(m_value);
}

CExpression* CFormulaTreeItem::GetExpression() const
{
    const CValue* pValue = GetValue();
    return pValue ? pValue->GetFormula() : nullptr;
}

void FormulaTreeRecord::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        if (m_pValue)
            m_pValue->Serialize(ar);
        else
            ar << static_cast<BYTE>(kValueTagNone);
        ar << m_type << m_text << m_level << m_image << m_selectedImage;
        return;
    }
    // When loading, the tag is taken off the archive here because it decides whether a value is
    // made at all, so the value's own Serialize runs after it.
    BYTE tag = 0;
    ar >> tag;
    if (tag != kValueTagNone && tag != kValueTagFormula && tag != kValueTagCondition)
        AfxThrowArchiveException(CArchiveException::badIndex);
    CExpValue* pValue = nullptr;
    if (tag != kValueTagNone) {
        pValue = new CExpValue;
        // The tag is already consumed, so the flag carries the condition kind into the new value.
        if (tag == kValueTagCondition)
            pValue->SetFlags(kValueCondition);
        try {
            pValue->Serialize(ar);
        } catch (...) {
            delete pValue;
            throw;
        }
    }
    // Until the last field is read the value belongs to this function, so a short archive frees it
    // and m_pValue keeps its old content. The other fields may already have changed by then.
    try {
        ar >> m_type >> m_text >> m_level >> m_image >> m_selectedImage;
    } catch (...) {
        delete pValue;
        throw;
    }
    m_pValue = pValue;
}

BYTE GetGroupType(LPCSTR text)
{
    static const struct {
        const char* const* name;
        BYTE type;
    } kTypes[] = {
        {&kRootIndicator, kTreeTypeIndicator}, {&kRootCondition, kTreeTypeCondition},
        {&kRootTrading, kTreeTypeTrading},     {&kRootColourK, kTreeTypeColourK},
        {&kRootRecycle, kTreeTypeRecycle},     {&kRootUnion, kTreeTypeUnion},
    };
    const CString t(text);
    for (const auto& entry : kTypes) {
        if (t.CompareNoCase(*entry.name) == 0)
            return entry.type;
    }
    return 0;
}

LPCSTR TypeRootName(int type)
{
    // Matches single codes only: combined bits such as 3, and the recycle and union codes, give
    // null.
    switch (type) {
    case kTreeTypeIndicator: return kRootIndicator;
    case kTreeTypeCondition: return kRootCondition;
    case kTreeTypeTrading: return kRootTrading;
    case kTreeTypeColourK: return kRootColourK;
    default: return nullptr;
    }
}

int CompareTreeText(LPCSTR a, LPCSTR b) noexcept
{
    // While the texts agree their character boundaries agree too, so one
    // flag tells trail bytes on both sides.
    const auto* pa = reinterpret_cast<const unsigned char*>(a ? a : "");
    const auto* pb = reinterpret_cast<const unsigned char*>(b ? b : "");
    bool trail = false;
    for (;; ++pa, ++pb) {
        unsigned char ca = *pa;
        unsigned char cb = *pb;
        if (!trail) {
            if (ca >= 'A' && ca <= 'Z')
                ca = static_cast<unsigned char>(ca + ('a' - 'A'));
            if (cb >= 'A' && cb <= 'Z')
                cb = static_cast<unsigned char>(cb + ('a' - 'A'));
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
        // A byte above 0x7F outside a trail position starts a two-byte character. Thus B0 41 sorts
        // before B0 61, though "A" equals "a".
        trail = !trail && ca > 0x7F;
    }
}

CString FormulaItemText(const CExpression* pFormula, LPCSTR separator)
{
    if (!pFormula)
        return CString();
    CString text = pFormula->GetName();
    const CString description = pFormula->GetDescription();
    // Name "MA" with description "average" and separator "-" gives "MA-average".
    if (!description.IsEmpty())
        text.AppendFormat("%s%s", separator, description.GetString());
    return text;
}
