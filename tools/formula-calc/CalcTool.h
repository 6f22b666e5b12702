// The calculator's command line: formula-calc [--bars FILE.csv [--minute]]
// [--line NAME] [--bench N] (FORMULA | -f FILE), FILE "-" for standard
// input. Everything but reading the process's arguments and
// writing its streams, so that tests run it in-process.
#pragma once

#include <string>
#include <vector>

namespace formula_calc {

enum ExitStatus : int {
    kExitOk = 0,
    kExitFailure = 1,  // the calculation itself failed (out of memory)
    kExitError = 2,    // a bad command line, bad text or compile errors
};

struct Options {
    std::string formula;  // UTF-8, as given
    bool hasFormulaFile = false;
    std::string formulaFile;  // UTF-8 path, "-" for standard input
    bool hasBars = false;
    std::string barsFile;
    bool minute = false;  // the bars' dates are MMDDhhmm
    bool hasLine = false;
    std::string lineName;  // UTF-8, as given
    bool hasBench = false;
    long benchCount = 0;
    bool help = false;
};

// args are the arguments after the program name, UTF-8. False with a
// message when they do not make a command; "--" ends the options, so a
// formula may start with "-".
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error);

std::string UsageText();

// Runs a whole command: out and err receive the UTF-8 bytes for the two
// streams; the result is the exit status.
int RunCalculator(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace formula_calc
