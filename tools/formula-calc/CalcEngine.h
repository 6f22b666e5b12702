// Compiling and evaluating one formula with the module's own compiler and
// evaluator, outside any host: the calculator tool, its tests, the
// benchmark and the fuzz test all go through this one path.
//
// Every text here is code page 936, as the module sees it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/core/Types.h"

class CExpression;
class CExprNameMap;
class CExpValue;
class CFunExpresion;
struct OutputLine;

namespace formula_calc {

// What a host does before the first formula: the module's allocator pair
// (without it no series is ever made) and the name maps' value hooks.
// Idempotent.
void InitFormulaModule();

// The three shared name maps (expressions, variables, built-in functions),
// installed as the module's shared maps for the object's lifetime; the maps
// in place before are put back on destruction. Not nestable across threads:
// the shared maps are module-wide.
class SharedMaps {
public:
    SharedMaps();
    ~SharedMaps();
    SharedMaps(const SharedMaps&) = delete;
    SharedMaps& operator=(const SharedMaps&) = delete;

    // Registers a built-in under its name (upper case); the map owns it.
    void AddFunction(CFunExpresion* pFunction);
    CExprNameMap& Functions() noexcept { return *m_pFunctions; }

private:
    CExprNameMap* m_pExpressions;
    CExprNameMap* m_pVariables;
    CExprNameMap* m_pFunctions;
    CExprNameMap* m_pSaved[3];
};

struct CompileErrorInfo {
    int code = 0;
    int start = -1;
    int end = -1;
    std::string token;    // as stored by the compiler
    std::string message;  // the code's fixed message, empty when it has none
};

struct LineResult {
    std::string name;      // the variable map's key: upper-cased, empty for the unnamed line
    DWORD flags = 0;       // the value's flags (kValueDrawn, kValueUnnamed, ...)
    bool drawn = false;    // an output line (the unnamed line included)
    double value = 0.0;    // its single value: the no-data marker when it has none
    int count = 0;         // elements of its series; 0 for a single number
};

class FormulaSession {
public:
    FormulaSession();
    ~FormulaSession();
    FormulaSession(const FormulaSession&) = delete;
    FormulaSession& operator=(const FormulaSession&) = delete;

    // Compiles the text (a NUL ends it) into a fresh formula and copies the
    // compile-error list; returns the number of errors. Any earlier formula
    // and its lines are dropped first. A memory failure of the compiler is
    // passed on as CMemoryException*.
    int Compile(const std::string& text);
    const std::vector<CompileErrorInfo>& Errors() const noexcept { return m_errors; }
    bool IsCompiled() const noexcept;

    // One whole calculation of every value of the variable map, in
    // definition order (a later one reads the results of those before it),
    // each into an output line of its own that starts empty. Returns the
    // number of values calculated.
    int CalculateAll();
    // The values of the last calculation, in definition order.
    std::vector<LineResult> Results() const;
    // The longest series of the last calculation; 1 when every value is a
    // single number.
    int BarCount() const;
    // Value nLine of the results (their order) at bar nBar: its series
    // element, or its single number when it has no series; the no-data
    // marker past the end of its series.
    double ValueAt(size_t nLine, int nBar) const;

    CExpression* Formula() const noexcept { return m_pFormula; }

private:
    struct Entry;
    void Drop() noexcept;

    CExpression* m_pFormula = nullptr;
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<CompileErrorInfo> m_errors;
};

}  // namespace formula_calc
