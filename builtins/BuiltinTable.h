// The table of the built-in names: each row binds a name to a function
// number, a declared argument count and the routine of its family.
#pragma once

#include "builtins/BuiltinCall.h"

class CExprNameMap;

// The number of rows of the table.
constexpr int kBuiltinFunctionCount = 170;

// Fills the function map held by *ppMap with one descriptor per row, in
// table order (the map's insertion order). A name whose map entry is a
// function descriptor already keeps it: compiled formulas may hold it in
// their call nodes, so it is never replaced or deleted here; any other
// value under a built-in name is replaced (and deleted). Nothing for a null
// pointer or a variable that holds no map. Installs the reader and the
// routines of the double-quoted references (FormulaRef.h) in any case.
void RegisterBuiltinFunctions(CExprNameMap** ppMap);

// The routine of the names whose value is the constant 0: the error word
// stays -1 and the value is 0 without attachment, per bar and for the whole
// series alike.
SeriesValue* BuiltinConstantZero(BUILTIN_PARAMS);
