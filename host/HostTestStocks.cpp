/*
 * Answers a request for test stocks by collecting the records of the named groups, then those of
 * the host list, into one array. Install registers a handler that holds a raw this pointer, so the
 * object must last as long as the host can call it. The array is a member refilled by each
 * request, so a pointer returned earlier shows the newest answer.
 */
#include "host/HostTestStocks.h"

#include "host/SampleHost.h"
#include "tradetest/ExchPageRules.h"

void CHostTestStocks::Install()
{
    m_host.AnswerCompileData(CDC_GET_TEST_STOCKS, [this](LPARAM lParam) { return OnRequest(lParam); });
}

void CHostTestStocks::SetGroup(const char* pszName, std::vector<StockCodeRecord> stocks)
{
    for (Group& g : m_groups) {
        if (g.name == pszName) {
            g.stocks = std::move(stocks);
            return;
        }
    }
    m_groups.push_back(Group{pszName, std::move(stocks)});
}

void CHostTestStocks::AddStocks(const std::vector<StockCodeRecord>& stocks)
{
    const CSampleHost::Handler find = m_host.CompileDataHandler(CDC_FIND_STOCK);
    if (!find)
        return;
    // The key is a copy because the look-up takes a non-const address and the list is const; a
    // result of 0 adds nothing.
    for (StockCodeRecord key : stocks)
        if (LRESULT pStock = find(reinterpret_cast<LPARAM>(&key)))
            m_answer.Add(reinterpret_cast<void*>(pStock));
}

LRESULT CHostTestStocks::OnRequest(LPARAM lParam)
{
    ++m_nRequests;
    m_lastGroups.clear();
    m_answer.RemoveAll();
    if (const auto* pGroups = reinterpret_cast<const CPtrArray*>(lParam)) {
        for (INT_PTR i = 0; i < pGroups->GetSize(); ++i) {
            const auto* pGroup = static_cast<const ExchTestGroup*>(pGroups->GetAt(i));
            if (!pGroup)
                continue;
            m_lastGroups.emplace_back(static_cast<LPCSTR>(pGroup->name));
            for (const Group& g : m_groups)
                if (g.name == m_lastGroups.back())
                    AddStocks(g.stocks);
        }
    }
    AddStocks(m_hostList);
    return m_answer.GetSize() > 0 ? reinterpret_cast<LRESULT>(&m_answer) : 0;
}
