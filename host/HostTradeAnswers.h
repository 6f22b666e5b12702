// The sample host's answers to the trading-test engine: "Compile Data" 19
// and 29 (the stock's record), 68 and 0x10002 (the price divisor) and 66
// (the formula evaluated on the stock's bars), by the same rules the
// trade-test tool plays the host with, over every stock of the host's own
// market and its bars.
//
// The formula of request 66 is evaluated by this program's formula code, so
// the answer is right where the module's code is linked into the host (the
// tests); a host that loads the module as a library shares no formula code
// with it.
#pragma once

#include <memory>

#include "tradetest/ExchHostRules.h"

class CSampleHost;
class CSampleMarket;

// The rules over a copy of the market's stocks (records and bars), in the
// market's order; the divisor is the market's price unit.
std::shared_ptr<CExchHostRules> MakeMarketTradeRules(CSampleMarket& market);

// Installs the five answers on the host and returns the rules they share
// (they live as long as the host's handlers). Requests 19, 29 and 0x10002
// about a stock the rules do not know (code and market word) keep the
// host's earlier answer, so the data source and the dialogs see no change.
std::shared_ptr<CExchHostRules> InstallTradeAnswers(CSampleHost& host);
