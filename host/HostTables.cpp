/*
 * Builds two lookup tables from static arrays: a two-level dictionary from group name and 16-bit
 * field id to a caption, and a flat one from upper-cased item name to a pair of int32. The
 * constructors fill the maps, and no code here changes them afterwards. The maps hold plain
 * pointers, so each class also owns the storage behind them, in containers whose elements stay in
 * place. Objects of both classes must outlive whoever was lent their maps.
 */
#include "host/HostTables.h"

#include <cstdint>

// Stays at global scope, since the header names this struct in AddGroup's parameter list; in the
// unnamed namespace it would be another type and the definition of AddGroup would no longer match.
struct FieldCaption {
    WORD id;
    const char* caption;
};

namespace {

const FieldCaption kCapitalFields[] = {
    {11151, "总股本(万)"}, {11152, "国家股"}, {11153, "发起人法人股"}, {11154, "法人股"},
    {11155, "B股"},        {11156, "H股"},    {11157, "流通A股"},      {11158, "职工股"},
    {11159, "A2转配股"},
};

const FieldCaption kFinanceFields[] = {
    {11172, "总资产(千)"},     {11173, "流动资产"},       {11174, "固定资产"},     {11175, "无形资产"},
    {11176, "长期投资"},       {11177, "流动负债"},       {11178, "长期负债"},     {11179, "资本公积金"},
    {11180, "每股公积金(元)"}, {11181, "股东权益"},       {11182, "主营收入"},     {11183, "主营利润"},
    {11184, "其他利润"},       {11185, "营业利润"},       {11186, "投资收益"},     {11187, "补贴收入"},
    {11188, "营业外收支"},     {11189, "上年损益调整"},   {11190, "利润总额"},     {11191, "税后利润"},
    {11192, "净利润"},         {11193, "未分配利润"},     {11194, "每股未分配(元)"}, {11195, "每股收益(元)"},
    {11196, "每股净资产(元)"}, {11197, "调整每股净资(元)"}, {11198, "股东权益比"},  {11199, "净资收益率%"},
};

// 10047 is one of the fields the selection dialogs leave out of their lists.
const FieldCaption kQuoteFields[] = {
    {10047, "代码"},   {10048, "开盘"},   {10049, "现价"},   {10050, "涨跌"},   {10051, "总手"},    {10052, "现手"},
    {10053, "最高"},   {10054, "最低"},   {10057, "涨幅%"},  {10059, "昨收"},    {10060, "量比"},
    {10061, "委买价"}, {10062, "委买量"}, {10063, "委卖价"}, {10064, "委卖量"},  {10065, "内盘"},
    {10066, "外盘"},   {10067, "金额"},   {10069, "均价"},   {10070, "振幅"},    {10071, "委比"},
    {10072, "委差"},   {10122, "换手率"}, {10123, "5日均量"}, {10124, "市盈率"},
};

// The linkage columns: per share kind its code, name and eleven quote
// figures; then the cross-market figures; 11271 is the header menu's
// "delete this column" command.
const FieldCaption kLinkageFields[] = {
    {11223, "A股代码"}, {11224, "A股名称"}, {11225, "A股现价"}, {11226, "A股涨跌"}, {11227, "A股涨幅%"},
    {11228, "A股开盘"}, {11229, "A股最高"}, {11230, "A股最低"}, {11231, "A股昨收"}, {11232, "A股总手"},
    {11233, "A股金额"}, {11234, "A股换手率"}, {11235, "A股市盈率"}, {11236, "A股振幅"},
    {11237, "B股代码"}, {11238, "B股名称"}, {11239, "B股现价"}, {11240, "B股涨跌"}, {11241, "B股涨幅%"},
    {11242, "B股开盘"}, {11243, "B股最高"}, {11244, "B股最低"}, {11245, "B股昨收"}, {11246, "B股总手"},
    {11247, "B股金额"}, {11248, "B股换手率"}, {11249, "B股市盈率"}, {11250, "B股振幅"},
    {11251, "H股代码"}, {11252, "H股名称"}, {11253, "H股现价"}, {11254, "H股涨跌"}, {11255, "H股涨幅%"},
    {11256, "H股开盘"}, {11257, "H股最高"}, {11258, "H股最低"}, {11259, "H股昨收"}, {11260, "H股总手"},
    {11261, "H股金额"}, {11262, "H股换手率"}, {11263, "H股市盈率"}, {11264, "H股振幅"},
    {11265, "A/B股比价"}, {11266, "A/H股比价"}, {11267, "总股本(万)"}, {11268, "流通A股"},
    {11269, "每股收益(元)"}, {11270, "每股净资产(元)"},
    {11271, "删除本列"},
};

// Statement items by name; the second word is the number of decimals the
// host shows.
struct FinanceItem {
    const char* name;
    int32_t id;
    int32_t decimals;
};
const FinanceItem kFinanceItems[] = {
    {"每股收益", 30000, 3},   {"每股净资产", 30001, 3}, {"净资产收益率", 30002, 2}, {"每股经营现金流", 30003, 3},
    {"每股公积金", 30004, 3}, {"每股未分配利润", 30005, 3}, {"主营业务收入", 30006, 2}, {"净利润", 30007, 2},
};

}  // namespace

CHostFieldNames::CHostFieldNames()
{
    AddGroup("股本数据", kCapitalFields, sizeof kCapitalFields / sizeof kCapitalFields[0]);
    AddGroup("财务数据", kFinanceFields, sizeof kFinanceFields / sizeof kFinanceFields[0]);
    AddGroup("股票行情字段", kQuoteFields, sizeof kQuoteFields / sizeof kQuoteFields[0]);
    AddGroup("联动分析", kLinkageFields, sizeof kLinkageFields / sizeof kLinkageFields[0]);
}

CHostFieldNames::~CHostFieldNames() = default;

void CHostFieldNames::AddGroup(LPCSTR lpszGroup, const FieldCaption* pFirst, size_t nCount)
{
    // Each id map has its own heap block, so growing the vector moves the owning pointers but not
    // the maps that m_groups points to.
    m_idMaps.push_back(std::make_unique<CMapWordToPtr>());
    CMapWordToPtr* pIds = m_idMaps.back().get();
    for (size_t i = 0; i < nCount; ++i) {
        // push_back on a deque leaves existing elements in place, so the addresses stored for
        // earlier captions stay valid.
        m_names.push_back(HostFieldName{CString(pFirst[i].caption)});
        pIds->SetAt(pFirst[i].id, &m_names.back());
    }
    m_groups.SetAt(lpszGroup, pIds);
}

const HostFieldName* CHostFieldNames::Find(LPCSTR lpszGroup, WORD nId) const
{
    void* pIds = nullptr;
    void* pName = nullptr;
    // The id is looked up only if the group was found, so pIds is not dereferenced while null.
    // Group "股票行情字段" with id 10049 gives "现价"; the same id under "财务数据" gives null.
    if (!m_groups.Lookup(lpszGroup, pIds) || !static_cast<CMapWordToPtr*>(pIds)->Lookup(nId, pName))
        return nullptr;
    return static_cast<const HostFieldName*>(pName);
}

CHostFinanceFields::CHostFinanceFields()
    : m_pTable(&m_table), m_entries(sizeof kFinanceItems / sizeof kFinanceItems[0])
{
    // m_entries has its full size before this loop, because the map stores the address of each
    // pair and a later resize could move them.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        m_entries[i] = {kFinanceItems[i].id, kFinanceItems[i].decimals};
        CString name(kFinanceItems[i].name);
        name.MakeUpper();
        // The value points at the first int32 of the pair: "每股收益" leads to 30000, followed by 3. A
        // lookup has to upper-case its name in the same way.
        m_table.SetAt(name, m_entries[i].data());
    }
}
