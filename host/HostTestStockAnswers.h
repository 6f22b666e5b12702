// The sample host's answer to "Compile Data" 71 (lParam 0): its default
// test stock, the market's default stock (CSampleMarket::kDefaultCode) as
// its look-up 19 gives it; a test that wants another stock, or none,
// answers 71 with a handler of its own.
#pragma once

class CSampleHost;

void InstallDefaultTestStockAnswer(CSampleHost& host);
