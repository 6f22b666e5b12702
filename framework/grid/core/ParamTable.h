// The grid as a formula's parameter table: six columns (row number, name,
// minimum, maximum, current value, step) under a header row, one parameter
// a row. Numbers are plain cell texts: written with "%f" and shortened (so 0
// shows as an empty cell), read back after full-width digits became ASCII,
// anything that is not a number reading as 0.
#pragma once

#include "framework/core/CString.h"
#include "framework/grid/core/GridCellStore.h"

class CExprNameMap;
class CExpression;
class CNumericValue;

namespace gridparam {

enum : int { kColNumber = 0, kColName, kColMin, kColMax, kColValue, kColStep, kColumnCount };

// The header texts of row 0.
LPCSTR HeaderText(int col) noexcept;

// The cell text of a number: "%f", then trailing zeros and a trailing stop
// dropped; a number that comes out as 0 gives an empty text.
CString NumberText(double value);
// The number of a cell text: full-width digits and stops to ASCII, then the
// C library's conversion (a leading number counts, anything else is 0); a
// result that is not finite reads as 0.
double CellNumber(LPCSTR text);

// n parameter rows under the header: counts, fixed row and column, texts
// and formats (data cells empty). FALSE when the table cannot be made.
bool InitParamTable(CGridCellStore& cells, int nParams);
// Writes a number into a cell; FALSE (nothing written) outside the table.
bool SetItemDouble(CGridCellStore& cells, int row, int col, double value);
// Empties the name and number cells of every parameter row.
void ClearParamCells(CGridCellStore& cells);
// Shows a parameter map: without a map only a replacing call empties the
// table; with one, replacing fills from row 1 and appending from the first
// row whose name is empty. Only numeric values take rows, in storing order;
// those beyond the last row are dropped.
void SetParamData(CGridCellStore& cells, const CExprNameMap* pParams, bool bAppend);
// The parameter of one row, new and owned by the caller, with value,
// minimum, maximum and step all set; null when the row has no name or is
// not a parameter row. rName receives the name cell's text.
CNumericValue* GetParamValue(const CGridCellStore& cells, int row, CString& rName);
// Every named row into the formula as a parameter (a later row replaces an
// earlier one of the same name). Nothing without a formula.
void ApplyParamsToExpression(const CGridCellStore& cells, CExpression* pFormula);

}  // namespace gridparam
