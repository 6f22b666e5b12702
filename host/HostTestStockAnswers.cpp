#include "host/HostTestStockAnswers.h"

#include "host/SampleHost.h"

void InstallDefaultTestStockAnswer(CSampleHost& host)
{
    CSampleHost* pHost = &host;
    host.AnswerCompileData(CDC_GET_DEFAULT_TEST_STOCKS, [pHost](LPARAM) -> LRESULT {
        // The record the host's look-up (19) gives, so that the stock is the
        // same record wherever the module meets it.
        const CStockInfo* pInfo = pHost->Market().Store().FindStock(CSampleMarket::kDefaultCode);
        const CSampleHost::Handler find = pHost->CompileDataHandler(CDC_FIND_STOCK);
        if (!pInfo || !find)
            return 0;
        StockCode key = pInfo->key;
        return find(reinterpret_cast<LPARAM>(&key));
    });
}
