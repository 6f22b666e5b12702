// The sample host's side of the test sheet's stock list: "Compile Data" 67
// answers the stocks of the test groups it is asked for (lParam a
// CPtrArray of ExchTestGroup*, tradetest/ExchPageRules.h) with a pointer
// array of the host's own stock records, the ones its look-up 19 gives, so
// that a stock already listed is the same record. Groups are set by tests;
// the stocks of SetHostList come with every answer, as a host's own test
// list would. An answer with no stock is 0.
//
// The stock search that hands a chosen stock to the sheet is the host's
// one search of code 23 (CHostAlarmRun::HandStock).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/core/Arrays.h"
#include "shell/base/HostLink.h"

class CSampleHost;

class CHostTestStocks {
public:
    explicit CHostTestStocks(CSampleHost& host) : m_host(host) {}
    CHostTestStocks(const CHostTestStocks&) = delete;
    CHostTestStocks& operator=(const CHostTestStocks&) = delete;

    void Install();

    // The stocks of a group by name (a code the host does not know is left out).
    void SetGroup(const char* pszName, std::vector<StockCodeRecord> stocks);
    void SetHostList(std::vector<StockCodeRecord> stocks) { m_hostList = std::move(stocks); }
    // The group names of the last request, in order, and how many came.
    const std::vector<std::string>& LastGroups() const noexcept { return m_lastGroups; }
    int RequestCount() const noexcept { return m_nRequests; }

private:
    LRESULT OnRequest(LPARAM lParam);
    void AddStocks(const std::vector<StockCodeRecord>& stocks);

    struct Group {
        std::string name;
        std::vector<StockCodeRecord> stocks;
    };

    CSampleHost& m_host;
    std::vector<Group> m_groups;
    std::vector<StockCodeRecord> m_hostList;
    std::vector<std::string> m_lastGroups;
    int m_nRequests = 0;
    CPtrArray m_answer;  // the last answer, kept until the next request
};
