// formula-groups: lists a formula group file, or builds one as a formula
// manager page does. Arguments, output and messages are UTF-8.
#pragma once

#include <string>
#include <vector>

namespace formula_groups {

// Exit status: 0 done, 1 a file that did not read whole or a store that
// failed (the output file then stays as it was), 2 a bad command line.
int RunFormulaGroups(const std::vector<std::string>& args, std::string& out, std::string& err);

// find FILE KEYWORD [--scope ...] [--types MASK]: the find dialog's search
// over the formulas of a file; one row per hit, then the count.
int FindInFile(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace formula_groups
