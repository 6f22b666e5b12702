/*
 * Keeps stocks with their bars, finance, members and quote, and answers numbered data requests
 * with pointers into those entries or with plain numbers. The setters find an entry by its code,
 * or create one, and keep the small block records that the answers point at in step with the
 * vectors behind them. FillSampleMarket fills a store through the same setters from a fixed table
 * and generated bars. A stock has to be added before its quote is set, because the quote takes a
 * copy of its key.
 */
#include "host/store/MarketStore.h"

#include <cstddef>
#include <cstring>

#include "host/store/SampleBars.h"
#include "shell/base/HostLink.h"

// Looks a stock up by its code alone, without the market. A code under six characters is padded
// with zeros, as AddStock stores it, and a longer one is cut to six.
CMarketStore::Entry* CMarketStore::Find(const char* pCode, size_t n)
{
    char key[6] = {};
    std::memcpy(key, pCode, n < 6 ? n : 6);
    for (Entry& e : m_entries)
        if (std::memcmp(e.info.key.code, key, 6) == 0)
            return &e;
    return nullptr;
}

// Lets the setters run before AddStock: an unknown code gets an entry with market 0 and an empty
// name, which a later AddStock completes.
CMarketStore::Entry& CMarketStore::At(const char* pszCode)
{
    if (Entry* e = Find(pszCode, std::strlen(pszCode)))
        return *e;
    AddStock(0, pszCode, "");
    // Find has just failed, so AddStock appended and the last entry is the new one.
    return m_entries.back();
}

CStockInfo& CMarketStore::AddStock(uint16_t market, const char* pszCode, const char* pszName, int32_t nPriceUnit,
                                   int32_t nStockValue)
{
    // An existing entry keeps its bars, finance, members and quote. Its price unit and stock value
    // are replaced, by the defaults if the caller gives none.
    Entry* e = Find(pszCode, std::strlen(pszCode));
    if (!e) {
        m_entries.emplace_back();
        e = &m_entries.back();
    }
    e->info.key.market = market;
    std::memset(e->info.key.code, 0, sizeof e->info.key.code);
    std::memcpy(e->info.key.code, pszCode, std::strlen(pszCode) < 6 ? std::strlen(pszCode) : 6);
    std::memset(e->info.name, 0, sizeof e->info.name);
    // strncpy fills the rest with zeros but leaves no terminator when the name takes up the whole
    // field.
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
    // The move brings in another buffer, so the block must be pointed at it again, or it would
    // still refer to the old bars.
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
    // Tells an empty list from one that was not set: the empty one is still answered, with a null
    // pointer and a count of 0.
    e.hasMembers = true;
    e.memberArray.items = e.members.empty() ? nullptr : e.members.data();
    e.memberArray.count = static_cast<int32_t>(e.members.size());
}

void CMarketStore::SetQuote(const char* pszCode, std::vector<BYTE> record)
{
    Entry& e = At(pszCode);
    // A short record is padded before the key is written, so the write stays inside it. A longer
    // one keeps its size.
    if (record.size() < static_cast<size_t>(kQuoteRecordSize))
        record.resize(kQuoteRecordSize, 0);
    // Overwrites what the caller had at offset 4 and is not repeated when the key changes later,
    // so AddStock with another market calls for a new SetQuote.
    std::memcpy(record.data() + 4, &e.info.key, sizeof e.info.key);
    e.quote = std::move(record);
}

void CMarketStore::SetQuoteField(const char* pszCode, int nOffset, int32_t value)
{
    Entry& e = At(pszCode);
    if (e.quote.empty())
        SetQuote(pszCode, {});
    // The sign is tested before the cast: -4 as a size_t plus 4 wraps round to 0 and would pass
    // the size test. In a 256-byte record 252 is the last offset that fits, and a field beyond it
    // is ignored.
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

// Works in two steps: the first switch knows how each code lays out its record and finds the
// entry, the second picks the answer. A null lParam is logged with empty bytes and answered with
// 0.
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
            // The record is a market word and six code bytes. The log keeps both, the lookup skips
            // the word.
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
            // Here the record is the bare code, without a market word in front.
            request.bytes.assign(p, 6);
            e = Find(p, 6);
        }
        break;
    default:
        // Codes not listed above leave here, before the log.
        return 0;
    }
    // Logged before the entry is tested, so requests for unknown stocks show up as well.
    m_requests.push_back(std::move(request));
    if (!e)
        return 0;
    switch (nCode) {
    case CDC_DS_FIND_STOCK: return reinterpret_cast<LRESULT>(&e->info);
    // The number itself is the answer here, not a pointer, so a unit of 0 looks the same as an
    // unknown stock.
    case CDC_DS_PRICE_UNIT: return e->priceUnit;
    case CDC_DS_STOCK_VALUE: return e->stockValue;
    case CDC_DS_GET_BARS: return e->bars.empty() ? 0 : reinterpret_cast<LRESULT>(&e->barBlock);
    case CDC_DS_GET_FINANCE: return e->hasFinance ? reinterpret_cast<LRESULT>(&e->finance) : 0;
    case CDC_DS_GET_BLOCK_MEMBERS: return e->hasMembers ? reinterpret_cast<LRESULT>(&e->memberArray) : 0;
    case CDC_DS_GET_QUOTE: return e->quote.empty() ? 0 : reinterpret_cast<LRESULT>(e->quote.data());
    default: return 0;
    }
}

// Null means an unknown stock, while a known one without bars gives an empty vector.
// FillDataSource relies on the difference and accepts the empty one.
const std::vector<BarRecord>* CMarketStore::Bars(const char* pszCode)
{
    Entry* e = Find(pszCode, std::strlen(pszCode));
    return e ? &e->bars : nullptr;
}

int32_t CMarketStore::PriceUnit(const char* pszCode)
{
    Entry* e = Find(pszCode, std::strlen(pszCode));
    return e ? e->priceUnit : 0;
}

bool FillDataSource(CMarketStore& store, const char* pszCode, CZRDataSource& source)
{
    const CStockInfo* pStock = store.FindStock(pszCode);
    const std::vector<BarRecord>* pBars = store.Bars(pszCode);
    if (!pStock || !pBars)
        return false;
    DataSourceStock record = {};
    record.key = pStock->key;
    source.SetStock(&record);
    // Passes the store's own buffer, so after a SetBars for this stock the source has to be filled
    // again.
    source.SetBars(pBars->empty() ? nullptr : pBars->data(), static_cast<int>(pBars->size()), 1.0, 1.0, 0,
                   static_cast<double>(store.PriceUnit(pszCode)), 0);
    return true;
}

namespace {

// One row of the sample table: the seed decides the bars, the share counts and earnings go to the
// finance block and partly to the quote.
struct SampleStock {
    uint16_t market;
    const char* code;
    const char* name;
    uint32_t seed;
    float totalShares;    // 11151, ten thousands
    float bShares;        // 11155
    float tradableShares; // 11157
    float earnings;       // 11195, per share
};

// Market words: 0x1000 the first group; exchange nibble 1 Shanghai, 2
// Shenzhen; low nibble 1 A shares, 2 B shares, 0 an index.
const SampleStock kSampleStocks[] = {
    {0x1101, "600000", "样例银行", kSampleSeed, 29352.0f, 0.0f, 28000.0f, 0.42f},
    {0x1201, "000001", "样例科技", kSampleSeed + 1, 19405.0f, 0.0f, 19000.0f, 0.18f},
    {0x1102, "900901", "样例B股", kSampleSeed + 2, 5000.0f, 2100.0f, 0.0f, 0.05f},
    {0x1100, "000300", "样例指数", kSampleSeed + 3, 0.0f, 0.0f, 0.0f, 0.0f},
};

// Must be the unit both for AddStock and for the bar conversion, or prices would be divided by
// another factor than they were multiplied by.
constexpr int32_t kSamplePriceUnit = 1000;

// A quote record from the last two bars: prices in the price unit, volumes
// in shares, five levels a tick apart around the last price.
std::vector<BYTE> SampleQuote(const std::vector<BarRecord>& bars, const SampleStock& stock)
{
    std::vector<BYTE> q(kQuoteRecordSize, 0);
    auto put = [&q](size_t off, const void* v, size_t n) { std::memcpy(q.data() + off, v, n); };
    auto putInt = [&put](size_t off, int32_t v) { put(off, &v, 4); };
    auto putDouble = [&put](size_t off, double v) { put(off, &v, 8); };
    // Returns the zeroed record. Without bars there is no last one to read, and n5 would be 0 as a
    // divisor below.
    if (bars.empty())
        return q;
    const BarRecord& last = bars.back();
    const BarRecord& prev = bars.size() > 1 ? bars[bars.size() - 2] : last;
    uint64_t volume5 = 0;
    int n5 = 0;
    // Walks back from the newest bar and stops after five or at the first one, so n5 is the number
    // really summed: 3 bars give an average over 3.
    for (size_t i = bars.size(); i-- > 0 && n5 < 5; ++n5)
        volume5 += bars[i].volume;
    putInt(44, prev.close);
    putInt(48, static_cast<int32_t>(volume5 / static_cast<uint64_t>(n5)));
    putInt(52, 239);
    putInt(56, 500);
    // Splits the volume 60 to 40: 1000 gives 600 and 400. Sample volumes are multiples of 100, so
    // the parts add up exactly.
    putInt(60, static_cast<int32_t>(last.volume / 2 + last.volume / 10));
    putInt(64, static_cast<int32_t>(last.volume / 2 - last.volume / 10));
    putInt(76, last.open);
    putInt(80, last.high);
    putInt(84, last.low);
    putInt(88, last.close);
    putInt(92, static_cast<int32_t>(last.volume));
    putInt(96, last.amount);
    const int32_t tick = kSamplePriceUnit / 100;
    // Each level is a price and a volume of four bytes each, from 100 below the last price and
    // from 140 above it. With a close of 10000 the first levels are 9990 with 1000 shares and
    // 10010 with 1200, the fifth 9950 with 3800 and 10050 with 3200.
    for (int k = 0; k < 5; ++k) {
        putInt(100 + 8 * static_cast<size_t>(k), last.close - tick * (k + 1));
        putInt(104 + 8 * static_cast<size_t>(k), 100 * (10 + 7 * k));
        putInt(140 + 8 * static_cast<size_t>(k), last.close + tick * (k + 1));
        putInt(144 + 8 * static_cast<size_t>(k), 100 * (12 + 5 * k));
    }
    putInt(180, 100);
    // The table counts in ten thousands: 28000 becomes 280000000 shares.
    putDouble(236, static_cast<double>(stock.tradableShares) * 10000.0);
    putDouble(244, static_cast<double>(stock.earnings) * kSamplePriceUnit);
    putInt(252, 240);
    return q;
}

}  // namespace

void FillSampleMarket(CMarketStore& store)
{
    for (const SampleStock& s : kSampleStocks) {
        // Comes first so that SetQuote copies the real market word. On a second run the codes are
        // found again and their data replaced, not doubled.
        store.AddStock(s.market, s.code, s.name, kSamplePriceUnit);
        const std::vector<BarRecord> bars = SampleBarRecords(MakeSampleBars(s.seed), kSamplePriceUnit);
        store.SetQuote(s.code, SampleQuote(bars, s));
        store.SetBars(s.code, bars);
        FinanceBlock block = {};
        block.loaded = 1;
        block.shares[1] = s.totalShares;
        block.shares[5] = s.bShares;
        block.shares[7] = s.tradableShares;
        block.accounts[23] = s.earnings;
        store.SetFinance(s.code, block);
    }
}
