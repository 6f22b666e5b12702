#include "host/SampleMarket.h"

#include <cstring>

#include "host/store/SampleBars.h"

// Market words: the high nibble is the market group, the low one the kind
// (1 A share, 2 B share, 0 an index). One stock starts trading later than
// the others, one has no bars at all.
const SampleStock CSampleMarket::kStocks[] = {
    {0x1101, "600001", "示例银行", 20240101, 300, 20230102}, {0x1101, "600002", "示例钢铁", 20240102, 300, 20230102},
    {0x2101, "000002", "示例地产", 20240103, 250, 20230301}, {0x1102, "900001", "示例B股", 20240104, 300, 20230102},
    {0x1100, "000001", "示例指数", 20240105, 300, 20230102}, {0x2101, "000003", "示例停牌", 0, 0, 0},
};
const int CSampleMarket::kStockCount = sizeof kStocks / sizeof kStocks[0];

namespace {

void PutInt(std::vector<BYTE>& record, int offset, int32_t value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

void PutDouble(std::vector<BYTE>& record, int offset, double value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// The real-time quote of the last bar: five bid and ask levels a price step
// apart, a hand of 100 shares, a full day of 240 minutes traded.
std::vector<BYTE> QuoteOf(const std::vector<BarRecord>& bars, double tradableShares, double earnings)
{
    std::vector<BYTE> q(kQuoteRecordSize, 0);
    const BarRecord& last = bars.back();
    const BarRecord& previous = bars.size() > 1 ? bars[bars.size() - 2] : last;
    uint32_t fiveDays = 0;
    const size_t nDays = bars.size() < 5 ? bars.size() : 5;
    for (size_t i = bars.size() - nDays; i < bars.size(); ++i)
        fiveDays += bars[i].volume / 5;
    PutInt(q, 44, previous.close);
    PutInt(q, 48, static_cast<int32_t>(fiveDays));
    PutInt(q, 52, 240);
    PutInt(q, 56, static_cast<int32_t>(last.volume / 200));
    PutInt(q, 60, static_cast<int32_t>(last.volume / 2));
    PutInt(q, 64, static_cast<int32_t>(last.volume - last.volume / 2));
    PutInt(q, 76, last.open);
    PutInt(q, 80, last.high);
    PutInt(q, 84, last.low);
    PutInt(q, 88, last.close);
    PutInt(q, 92, static_cast<int32_t>(last.volume));
    PutInt(q, 96, last.amount);
    const int32_t step = CSampleMarket::kPriceUnit / 100;
    for (int k = 0; k < 5; ++k) {
        PutInt(q, 100 + 8 * k, last.close - step * (k + 1));
        PutInt(q, 104 + 8 * k, 1000 * (k + 1));
        PutInt(q, 140 + 8 * k, last.close + step * (k + 1));
        PutInt(q, 144 + 8 * k, 800 * (k + 1));
    }
    PutInt(q, 180, 100);
    PutDouble(q, 236, tradableShares);
    PutDouble(q, 244, earnings * CSampleMarket::kPriceUnit);
    PutInt(q, 252, 240);
    return q;
}

}  // namespace

CSampleMarket::CSampleMarket() : m_defaultSource(nullptr, kSourceDayBars)
{
    m_bars.reserve(kStockCount);
    for (int i = 0; i < kStockCount; ++i)
        AddStock(kStocks[i]);
    // An index's members are the positions of the A shares in the table.
    std::vector<int32_t> members;
    for (int i = 0; i < kStockCount; ++i) {
        if ((kStocks[i].market & 0xF) == 1)
            members.push_back(i);
    }
    m_store.SetMembers("000001", members);

    // The default source shows the first stock, as a chart of the host does.
    DataSourceStock stock = {};
    stock.key.market = kStocks[0].market;
    std::memcpy(stock.key.code, kStocks[0].code, sizeof stock.key.code);
    m_defaultSource.SetStock(&stock);
    m_defaultSource.SetBars(m_bars[0].data(), static_cast<int>(m_bars[0].size()), 1.0, 1.0, 0, kPriceUnit, 0);
}

void CSampleMarket::AddStock(const SampleStock& s)
{
    m_store.AddStock(s.market, s.code, s.name, kPriceUnit);
    m_bars.emplace_back();
    if (!s.seed)
        return;
    m_bars.back() = SampleBarRecords(MakeSampleBars(s.seed, s.days, s.firstDate), kPriceUnit);
    m_store.SetBars(s.code, m_bars.back());
    if ((s.market & 0xF) == 0)
        return;
    // Capital in ten thousands of shares, accounts in thousands of yuan.
    FinanceBlock finance = {};
    finance.loaded = 1;
    const float total = 100000.0f + static_cast<float>(s.seed % 97) * 1000.0f;
    finance.shares[1] = total;                                         // 11151 总股本(万)
    finance.shares[5] = (s.market & 0xF) == 2 ? total * 0.4f : 0.0f;   // 11155 B股
    finance.shares[7] = (s.market & 0xF) == 1 ? total * 0.6f : 0.0f;   // 11157 流通A股
    finance.accounts[0] = total * 50.0f;                               // 11172 总资产(千)
    finance.accounts[23] = 0.25f + static_cast<float>(s.seed % 7) * 0.05f;  // 11195 每股收益(元)
    finance.accounts[24] = 3.5f;                                       // 11196 每股净资产(元)
    m_store.SetFinance(s.code, finance);
    const double tradable = 10000.0 * (finance.shares[7] + finance.shares[5]);
    m_store.SetQuote(s.code, QuoteOf(m_bars.back(), tradable, finance.accounts[23]));
}

const std::vector<BarRecord>& CSampleMarket::BarsOf(const char* pszCode) const
{
    static const std::vector<BarRecord> kNone;
    for (int i = 0; i < kStockCount; ++i) {
        if (std::strncmp(kStocks[i].code, pszCode, 6) == 0)
            return m_bars[i];
    }
    return kNone;
}

LRESULT CSampleMarket::FindStockRecord(LPARAM lParam)
{
    if (!lParam)
        return 0;
    const StockCode* pKey = reinterpret_cast<const StockCode*>(lParam);
    char code[7] = {};
    std::memcpy(code, pKey->code, 6);
    CStockInfo* pInfo = m_store.FindStock(code);
    return pInfo && pInfo->key.market == pKey->market ? reinterpret_cast<LRESULT>(pInfo) : 0;
}
