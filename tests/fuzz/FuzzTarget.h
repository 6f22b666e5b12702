// One fuzz input: a formula text compiled and evaluated with a small
// function map, and the properties every text must keep, whatever its bytes.
// Used by the fixed-seed generator test and by the libFuzzer entry point.
#pragma once

#include <string>
#include <vector>

namespace fuzz {

// Series length of the map's built-ins.
constexpr int kFuzzBars = 48;

// Installs the shared maps with the built-ins C, O, H, V (series without
// arguments, V with zeros and gaps), MA(X, N), NEG(X) and SUMOF(X, ...); kept
// until exit. Idempotent.
void InitFuzzEnvironment();

// Compiles text twice (in two fresh formulas), and calculates every line of
// the first twice. Returns an empty string when everything held, else what
// broke:
// - Compile's count equals the compile-error list, each error has a known
//   code and positions in [-1, length of the text];
// - a compile without errors leaves a compiled formula;
// - both compiles report the same errors;
// - both calculations give the same lines, each a number or a series of at
//   most kFuzzBars elements.
// pCodes, when given, receives the codes of the first compile's errors.
std::string CheckFormulaText(const std::string& text, std::vector<int>* pCodes = nullptr);

}  // namespace fuzz
