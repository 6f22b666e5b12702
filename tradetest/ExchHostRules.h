// What a host answers the trading-test engine, over stocks whose bars it
// holds: "Compile Data" 19 and 29 the stock's record, 68 and 0x10002 the
// price divisor of the bars, 66 the formula evaluated on the stock's bars.
// The trade-test tool plays the host with it; the sample host answers the
// engine's requests through it too (Answer from its window procedure).
#pragma once

#include <memory>
#include <vector>

#include "builtins/DataSource.h"
#include "builtins/StockInfo.h"
#include "framework/core/Types.h"

struct CExchFormulaRequest;

class CExchHostRules {
public:
    struct Stock {
        CStockInfo info;
        std::vector<BarRecord> bars;  // ascending dates
        double amountDivisor = 1.0;
    };

    // The divisor of every stock's prices (the bars' price unit).
    explicit CExchHostRules(int priceDivisor = 1000) : m_priceDivisor(priceDivisor) {}

    // A stock with its bars; the code is cut to 6 characters, the name to 16.
    Stock& AddStock(LPCSTR code, uint16_t market, LPCSTR name, std::vector<BarRecord> bars,
                    double amountDivisor = 1.0);
    Stock* FindStock(const void* pKey) const;
    int GetStockCount() const { return static_cast<int>(m_stocks.size()); }
    Stock& GetStock(int i) const { return *m_stocks[static_cast<size_t>(i)]; }

    // The answer to a "Compile Data" request of the engine; 0 for other
    // codes. Never throws.
    LRESULT Answer(UINT nCode, LPARAM lParam);

    // The formula request: the formula with its current parameter values on
    // the stock's bars up to the last date (0: no bound), the elements from
    // the first date (0: no bound), at most the day count, the latest ones.
    // Series 0 the named line (empty: the first output line), 1 and 2 the
    // lines of the operands; a line that does not exist gives an empty
    // series. 0 done, 1 unknown stock or no formula.
    int AnswerFormula(CExchFormulaRequest* pRequest);

private:
    std::vector<std::unique_ptr<Stock>> m_stocks;
    int m_priceDivisor;
};
