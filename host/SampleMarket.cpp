/*
 * Builds the made-up market once, in the constructor, and afterwards only looks things up in it.
 * The store is filled before the default source is, because that source is loaded from the first
 * stock's data.
 */
#include "host/SampleMarket.h"

#include <cstring>

#include "host/store/SampleBars.h"

const char CSampleMarket::kDefaultCode[] = "600000";
const char CSampleMarket::kLateCode[] = "600010";
const char CSampleMarket::kNoBarsCode[] = "000002";
const char CSampleMarket::kIndexCode[] = "000300";

const std::vector<int32_t>& CSampleMarket::IndexMembers()
{
    // The sample market's two A shares, then the two added here.
    static const std::vector<int32_t> kMembers = {0, 1, 4, 5};
    return kMembers;
}

CSampleMarket::CSampleMarket() : m_defaultSource(nullptr, kSourceDayBars)
{
    // These stocks must come first and the two below keep their order, because IndexMembers names
    // the four by position: 0, 1, then 4 and 5.
    FillSampleMarket(m_store);
    m_store.AddStock(0x1101, kLateCode, "样例钢铁");
    m_store.SetBars(kLateCode, SampleBarRecords(MakeSampleBars(kSampleSeed + 10, 250, 20230301), m_store.PriceUnit(kLateCode)));
    m_store.AddStock(0x1201, kNoBarsCode, "样例停牌");
    m_store.SetMembers(kIndexCode, IndexMembers());
    // The default source shows the first stock, as a chart of the host does.
    FillDataSource(m_store, kDefaultCode, m_defaultSource);
}

const std::vector<BarRecord>& CSampleMarket::BarsOf(const char* pszCode)
{
    // One shared empty list, so that a reference can be returned when the store has no bars.
    static const std::vector<BarRecord> kNone;
    const std::vector<BarRecord>* pBars = m_store.Bars(pszCode);
    return pBars ? *pBars : kNone;
}

LRESULT CSampleMarket::FindStockRecord(LPARAM lParam)
{
    if (!lParam)
        return 0;
    const StockCode* pKey = reinterpret_cast<const StockCode*>(lParam);
    // The seventh byte stays zero and ends the string after the key's six code bytes.
    char code[7] = {};
    std::memcpy(code, pKey->code, 6);
    CStockInfo* pInfo = m_store.FindStock(code);
    // A code found under a different market word also gives 0.
    return pInfo && pInfo->key.market == pKey->market ? reinterpret_cast<LRESULT>(pInfo) : 0;
}
