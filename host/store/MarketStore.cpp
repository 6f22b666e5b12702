#include "host/store/MarketStore.h"

#include <cstring>

#include "shell/base/HostLink.h"

CMarketStore::Entry* CMarketStore::Find(const char* pCode, size_t n)
{
    char key[6] = {};
    std::memcpy(key, pCode, n < 6 ? n : 6);
    for (Entry& e : m_entries)
        if (std::memcmp(e.info.key.code, key, 6) == 0)
            return &e;
    return nullptr;
}

CMarketStore::Entry& CMarketStore::At(const char* pszCode)
{
    if (Entry* e = Find(pszCode, std::strlen(pszCode)))
        return *e;
    AddStock(0, pszCode, "");
    return m_entries.back();
}

CStockInfo& CMarketStore::AddStock(uint16_t market, const char* pszCode, const char* pszName, int32_t nPriceUnit,
                                   int32_t nStockValue)
{
    Entry* e = Find(pszCode, std::strlen(pszCode));
    if (!e) {
        m_entries.emplace_back();
        e = &m_entries.back();
    }
    e->info.key.market = market;
    std::memset(e->info.key.code, 0, sizeof e->info.key.code);
    std::memcpy(e->info.key.code, pszCode, std::strlen(pszCode) < 6 ? std::strlen(pszCode) : 6);
    std::memset(e->info.name, 0, sizeof e->info.name);
    std::strncpy(e->info.name, pszName, sizeof e->info.name);
    e->priceUnit = nPriceUnit;
    e->stockValue = nStockValue;
    return e->info;
}

CStockInfo* CMarketStore::FindStock(const char* pszCode)
{
    Entry* e = Find(pszCode, std::strlen(pszCode));
    return e ? &e->info : nullptr;
}

void CMarketStore::SetBars(const char* pszCode, std::vector<BarRecord> bars)
{
    Entry& e = At(pszCode);
    e.bars = std::move(bars);
    e.barBlock.bars = e.bars.empty() ? nullptr : e.bars.data();
    e.barBlock.count = static_cast<int32_t>(e.bars.size());
}

void CMarketStore::SetFinance(const char* pszCode, const FinanceBlock& block)
{
    Entry& e = At(pszCode);
    e.finance = block;
    e.hasFinance = true;
}

void CMarketStore::SetMembers(const char* pszCode, std::vector<int32_t> members)
{
    Entry& e = At(pszCode);
    e.members = std::move(members);
    e.hasMembers = true;
    e.memberArray.items = e.members.empty() ? nullptr : e.members.data();
    e.memberArray.count = static_cast<int32_t>(e.members.size());
}

void CMarketStore::SetQuote(const char* pszCode, std::vector<BYTE> record)
{
    Entry& e = At(pszCode);
    if (record.size() < static_cast<size_t>(kQuoteRecordSize))
        record.resize(kQuoteRecordSize, 0);
    std::memcpy(record.data() + 4, &e.info.key, sizeof e.info.key);
    e.quote = std::move(record);
}

void CMarketStore::SetQuoteField(const char* pszCode, int nOffset, int32_t value)
{
    Entry& e = At(pszCode);
    if (e.quote.empty())
        SetQuote(pszCode, {});
    if (nOffset >= 0 && static_cast<size_t>(nOffset) + sizeof value <= e.quote.size())
        std::memcpy(e.quote.data() + nOffset, &value, sizeof value);
}

void CMarketStore::SetQuoteDouble(const char* pszCode, int nOffset, double value)
{
    Entry& e = At(pszCode);
    if (e.quote.empty())
        SetQuote(pszCode, {});
    if (nOffset >= 0 && static_cast<size_t>(nOffset) + sizeof value <= e.quote.size())
        std::memcpy(e.quote.data() + nOffset, &value, sizeof value);
}

LRESULT CMarketStore::Answer(UINT nCode, LPARAM lParam)
{
    const char* p = reinterpret_cast<const char*>(lParam);
    Request request{nCode, std::string()};
    Entry* e = nullptr;
    switch (nCode) {
    case CDC_DS_FIND_STOCK:
        if (p) {
            const CString& code = *reinterpret_cast<const CString*>(lParam);
            request.bytes.assign(code.GetString(), static_cast<size_t>(code.GetLength()));
            e = Find(code.GetString(), static_cast<size_t>(code.GetLength()));
        }
        break;
    case CDC_DS_PRICE_UNIT:
    case CDC_DS_STOCK_VALUE:
    case CDC_DS_GET_FINANCE:
    case CDC_DS_GET_BLOCK_MEMBERS:
        if (p) {
            request.bytes.assign(p, sizeof(StockCode));
            e = Find(p + 2, 6);
        }
        break;
    case CDC_DS_GET_BARS:
        if (p) {
            request.bytes.assign(p, sizeof(DataSourceStock));
            e = Find(p + offsetof(DataSourceStock, key) + 2, 6);
        }
        break;
    case CDC_DS_GET_QUOTE:
        if (p) {
            request.bytes.assign(p, 6);
            e = Find(p, 6);
        }
        break;
    default:
        return 0;
    }
    m_requests.push_back(std::move(request));
    if (!e)
        return 0;
    switch (nCode) {
    case CDC_DS_FIND_STOCK: return reinterpret_cast<LRESULT>(&e->info);
    case CDC_DS_PRICE_UNIT: return e->priceUnit;
    case CDC_DS_STOCK_VALUE: return e->stockValue;
    case CDC_DS_GET_BARS: return e->bars.empty() ? 0 : reinterpret_cast<LRESULT>(&e->barBlock);
    case CDC_DS_GET_FINANCE: return e->hasFinance ? reinterpret_cast<LRESULT>(&e->finance) : 0;
    case CDC_DS_GET_BLOCK_MEMBERS: return e->hasMembers ? reinterpret_cast<LRESULT>(&e->memberArray) : 0;
    case CDC_DS_GET_QUOTE: return e->quote.empty() ? 0 : reinterpret_cast<LRESULT>(e->quote.data());
    default: return 0;
    }
}
