/*
 * Moves parameters between a formula's name map and the text cells of the grid. InitParamTable
 * lays out the table, SetParamData writes numeric map entries into rows, and
 * ApplyParamsToExpression reads the rows back through GetParamValue and hands them to a formula.
 * The cell texts are the only storage in between, so values carry the precision of their text. The
 * name cell decides whether a row counts as a parameter.
 */
#include "framework/grid/core/ParamTable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "formula/Expression.h"
#include "formula/ExprNameMap.h"
#include "formula/FormulaText.h"
#include "formula/TextUtil.h"
#include "formula/Values.h"

namespace gridparam {

namespace {

constexpr UINT kDataFormat = kGridTextCenter | kGridTextVCenter | kGridTextSingleLine | kGridTextNoPrefix |
                             kGridTextEndEllipsis;
constexpr UINT kNumberFormat = kGridTextRight | kGridTextVCenter | kGridTextSingleLine | kGridTextNoPrefix |
                               kGridTextEndEllipsis;
// Without the single-line bit a long header can wrap within its cell.
constexpr UINT kHeaderFormat = kGridTextCenter | kGridTextWordBreak | kGridTextNoPrefix;

// The numeric value a map entry holds, told by its flag word (values made
// by the host have run-time classes of the host's own).
const CNumericValue* AsNumeric(const CObject* pObject)
{
    // The cast is unchecked, so each object in the map has to be a CValue.
    const auto* pValue = static_cast<const CValue*>(pObject);
    if (!pValue || !(pValue->GetFlags() & kValueNumeric))
        return nullptr;
    return static_cast<const CNumericValue*>(pValue);
}

}  // namespace

LPCSTR HeaderText(int col) noexcept
{
    static const char* const kHeaders[kColumnCount] = {"", "参数名", "最小", "最大", "当前值", "步长"};
    return (col >= 0 && col < kColumnCount) ? kHeaders[col] : "";
}

CString NumberText(double value)
{
    // The largest double takes 309 digits before the point; with sign, point and six decimals that
    // is 317 characters.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    return FormatNumberText(buffer);
}

double CellNumber(LPCSTR text)
{
    if (!text || !*text)
        return 0.0;
    const CString ascii = NormaliseFormulaText2(text);
    const double d = std::atof(ascii.GetString());
    // The C conversion can give infinity or NaN, for instance on overflow; neither may reach a
    // parameter.
    return std::isfinite(d) ? d : 0.0;
}

// Six columns and the cell limit allow 174762 rows, so at most 174761 parameters. When the row
// count is refused the table stays empty, since the old rows are already gone.
bool InitParamTable(CGridCellStore& cells, int nParams)
{
    if (nParams < 0)
        return false;
    // The counts go first so that the old content never shows in new rows.
    if (!cells.SetRowCount(0) || !cells.SetColumnCount(kColumnCount) || !cells.SetRowCount(nParams + 1))
        return false;
    // Emptying the table cut the fixed row count to 0, and a fixed count is cut to the current
    // count, so it can only be set once the rows exist.
    cells.SetFixedRowCount(1);
    cells.SetFixedColumnCount(1);
    for (int col = 0; col < kColumnCount; ++col) {
        cells.SetText(0, col, HeaderText(col));
        cells.SetFormat(0, col, kHeaderFormat);
    }
    for (int row = 1; row <= nParams; ++row) {
        CString number;
        number.Format("%d", row);
        cells.SetText(row, kColNumber, number);
        cells.SetFormat(row, kColNumber, kNumberFormat);
        for (int col = kColName; col < kColumnCount; ++col) {
            cells.SetText(row, col, "");
            cells.SetFormat(row, col, kDataFormat);
        }
    }
    return true;
}

bool SetItemDouble(CGridCellStore& cells, int row, int col, double value)
{
    const CString text = NumberText(value);
    if (!cells.IsValid(row, col))
        return false;
    return cells.SetText(row, col, text);
}

void ClearParamCells(CGridCellStore& cells)
{
    // Row numbers and formats stay; only the texts from the name column on are emptied.
    for (int row = cells.GetFixedRowCount(); row < cells.GetRowCount(); ++row)
        for (int col = kColName; col < kColumnCount && col < cells.GetColumnCount(); ++col)
            cells.SetText(row, col, "");
}

void SetParamData(CGridCellStore& cells, const CExprNameMap* pParams, bool bAppend)
{
    if (!pParams) {
        if (!bAppend)
            ClearParamCells(cells);
        return;
    }
    int row = cells.GetFixedRowCount();
    if (bAppend) {
        // Stops at the first gap. Filling goes on from there without looking for names, so named
        // rows below the gap are overwritten.
        while (row < cells.GetRowCount() && !cells.GetText(row, kColName).IsEmpty())
            ++row;
    } else {
        ClearParamCells(cells);
    }
    for (INT_PTR i = 0; i < pParams->GetOrderCount() && row < cells.GetRowCount(); ++i) {
        const CObject* pObject = pParams->GetOrderAt(i);
        const CNumericValue* pParam = AsNumeric(pObject);
        if (!pParam)
            continue;
        // A value that has left the map (it stays in the order) has no name.
        const CString name = pParams->FindName(pObject);
        if (name.IsEmpty())
            continue;
        auto* pNumeric = const_cast<CNumericValue*>(pParam);
        cells.SetText(row, kColName, name);
        // A 0 leaves its cell empty and CellNumber reads that as 0 again. Only six decimals
        // survive: 0.0000004 also becomes empty.
        SetItemDouble(cells, row, kColMin, pNumeric->GetMin());
        SetItemDouble(cells, row, kColMax, pNumeric->GetMax());
        SetItemDouble(cells, row, kColValue, pNumeric->GetValue(nullptr));
        SetItemDouble(cells, row, kColStep, pNumeric->GetStep());
        ++row;
    }
}

CNumericValue* GetParamValue(const CGridCellStore& cells, int row, CString& rName)
{
    // Set before the checks, so the caller gets the name text even when the result is null; for
    // row 0 that is the header text.
    rName = cells.GetText(row, kColName);
    if (row < cells.GetFixedRowCount() || row >= cells.GetRowCount() || rName.IsEmpty())
        return nullptr;
    auto* pValue = new CNumericValue;
    pValue->SetValue(CellNumber(cells.GetText(row, kColValue)));
    pValue->SetMin(CellNumber(cells.GetText(row, kColMin)));
    pValue->SetMax(CellNumber(cells.GetText(row, kColMax)));
    pValue->SetStep(CellNumber(cells.GetText(row, kColStep)));
    return pValue;
}

void ApplyParamsToExpression(const CGridCellStore& cells, CExpression* pFormula)
{
    if (!pFormula)
        return;
    for (int row = cells.GetFixedRowCount(); row < cells.GetRowCount(); ++row) {
        CString name;
        // Holds the new value until AddParameter accepts it. On success the formula keeps the
        // pointer and it must be released here; on refusal it is deleted at the end of the pass. A
        // row without a name is skipped and the loop goes on.
        std::unique_ptr<CNumericValue> pValue(GetParamValue(cells, row, name));
        if (pValue && pFormula->AddParameter(name, pValue.get()))
            pValue.release();
    }
}

}  // namespace gridparam
