// The trading-test tool: trade-test [OPTIONS] --bars FILE.csv [--bars ...]
// FORMULA. Sets the engine's blocks as the wizard pages would, plays the
// host over the bar files and prints trades, stocks and statistics.
// Everything but reading the process's arguments and writing its streams,
// so that tests run it in-process.
#pragma once

#include <string>
#include <vector>

namespace trade_test {

enum ExitStatus : int {
    kExitOk = 0,
    kExitInput = 1,    // usage or input error
    kExitCompile = 2,  // compile errors
    kExitEngine = 3,   // the engine failed
};

std::string UsageText();

// args: the arguments after the program name, UTF-8. out and err receive
// the UTF-8 bytes of the two streams; the result is the exit status.
int RunTradeTest(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace trade_test
