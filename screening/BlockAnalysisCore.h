// Block analysis without windows: the host's block class records as they
// cross by pointer, the user columns and their file "blockanalyse.def", the
// code index of a class's stocks, the aggregation of stock values into
// block values, the cell texts, the row order of a column and the export.
//
// A block value that has no value (a weighted mean whose weights sum to 0)
// is held as NaN: its cell stays empty, the export writes "-" and a sort by
// its column puts it after every value.
//
// Column file (text, LF line ends): per user column "[title]", ";formula",
// "format-statistic". Reading takes the first blank-delimited token of
// each line, so a title or formula holding a blank is cut at the blank, and
// lines before the first "[" change the fixed first column.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "builtins/StockInfo.h"
#include "framework/core/Arrays.h"
#include "framework/core/CString.h"

// --- the host's records ---------------------------------------------------------------------

// Stock k's values, one per user column in column order (or none).
typedef CArray<double, double> CBlockValueArray;

// One block: its name and its stocks (host stock records).
struct BlockRecord {
    CString name;
    CPtrArray stocks;
};

// A block class. The weights and values arrays hold one entry per stock,
// in the order of the stocks.
struct BlockClassRecord {
    CString name;
    CPtrArray blocks;   // BlockRecord*
    CPtrArray stocks;   // host stock records: StockCode at byte 4, name at bytes 12 to 27
    CPtrArray weights;  // double*: the stock's circulating shares
    CPtrArray values;   // CBlockValueArray*
    CStringArray* formulaNames;  // written by the module: the user columns' formulas
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(CPtrArray) == 20, "host pointer arrays are 20 bytes");
static_assert(offsetof(BlockClassRecord, blocks) == 4 && offsetof(BlockClassRecord, stocks) == 24 &&
                  offsetof(BlockClassRecord, weights) == 44 && offsetof(BlockClassRecord, values) == 64 &&
                  offsetof(BlockClassRecord, formulaNames) == 84,
              "block class record layout");
static_assert(offsetof(BlockRecord, stocks) == 4, "block record layout");
#pragma GCC diagnostic pop

// The key of a host stock record (its bytes 4 to 11).
StockCode BlockStockKey(const void* pStock) noexcept;
// The name of a host stock record: bytes 12 to 27, up to the first zero.
CString BlockStockName(const void* pStock);

// The class at an index of the host's class array, or null (index out of
// range, null array or entry).
const BlockClassRecord* BlockClassAt(const CPtrArray* pClasses, int nIndex) noexcept;
const BlockRecord* BlockAt(const BlockClassRecord& cls, int nIndex) noexcept;

// The values of stock k for nUserColumns columns, or null when the stock
// has none: no array, an array shorter than the columns, or a value that is
// not finite. nUserColumns 0 asks only whether the stock has any values.
const double* BlockStockValues(const BlockClassRecord& cls, int k, int nUserColumns) noexcept;
// The weight of stock k; 0 when it has none or it is not finite.
double BlockStockWeight(const BlockClassRecord& cls, int k) noexcept;

// --- the columns ----------------------------------------------------------------------------

enum BlockStatistic : int { kBlockMean = 0, kBlockWeightedMean = 1, kBlockSum = 2 };
constexpr int kBlockColumnWidth = 70;
constexpr int kFixedBlockColumns = 2;
constexpr int kBlockTokenLimit = 255;

struct BlockColumn {
    CString title;
    CString formula;
    int statistic = kBlockMean;  // other values sum
    int format = 0;              // 0 integer, 1 two decimals, 2 three, 3 exponent, other see FormatBlockCell
    int width = kBlockColumnWidth;
};

// "板块名" and "股票数".
std::vector<BlockColumn> FixedBlockColumns();
// Adds the columns of a column file's text to columns (which hold the
// fixed ones); the current column starts at 0.
void ParseBlockColumnText(const char* pText, size_t nLength, std::vector<BlockColumn>& columns);
// The file text of the user columns (from index 2); empty without any.
std::string BlockColumnText(const std::vector<BlockColumn>& columns);
// A missing file leaves the columns; false when it could not be read.
bool ReadBlockColumnFile(const CString& path, std::vector<BlockColumn>& columns);
// Written through a temporary file; false (old file kept) on failure.
bool WriteBlockColumnFile(const CString& path, const std::vector<BlockColumn>& columns);

// The formulas of the user columns, in order.
void CollectBlockFormulaNames(const std::vector<BlockColumn>& columns, CStringArray& names);

// --- the code index -------------------------------------------------------------------------

// A class's stocks ordered by code, then market word; equal keys keep the
// order of the stocks.
class CBlockCodeIndex {
public:
    struct Entry {
        StockCode key;
        int32_t position;  // in the class's stocks
    };

    void Build(const BlockClassRecord& cls);
    void Clear() noexcept { m_entries.clear(); }
    // The first position of a stock of that market word and code, or -1.
    int Find(const StockCode& key) const noexcept;
    int Find(const void* pStock) const noexcept { return pStock ? Find(BlockStockKey(pStock)) : -1; }
    const std::vector<Entry>& Entries() const noexcept { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// --- the result tables ----------------------------------------------------------------------

struct BlockResultRow {
    CString name;
    std::vector<double> values;  // 0: stock count; c - 1: column c (NaN: no value)
};

struct BlockResultTable {
    int filled = kFixedBlockColumns;  // columns holding values
    std::vector<BlockResultRow> rows;
};

bool IsBlockValue(double v) noexcept;

// The rows of a class's blocks (name, stock count, zeros), filled count 2.
void FillBlockRows(BlockResultTable& table, const BlockClassRecord& cls, int nColumns);
// Back to filled count 2, each row with room for nColumns columns.
void ResetBlockTable(BlockResultTable& table, int nColumns);

// Aggregates the class into the table (its rows in block order): filled
// count := the column count. progress gets 100 + 100 * b / B for each
// block b with stocks.
void AggregateBlocks(BlockResultTable& table, const BlockClassRecord& cls, const CBlockCodeIndex& index,
                     const std::vector<BlockColumn>& columns, const std::function<void(int)>& progress);

// --- texts ----------------------------------------------------------------------------------

// The stock count column: "%d" of the value truncated toward zero.
CString FormatBlockCount(double v);
// A statistic cell in a column's format; empty for no value.
CString FormatBlockCell(double v, int nFormat);
// The export file's text for a class.
std::string BlockExportText(const std::vector<BlockColumn>& columns, const BlockResultTable& table);
// The question before a column is deleted.
CString DeleteBlockColumnQuestion(int nColumn, const CString& title);
// The column editor's caption for a column.
CString EditBlockColumnCaption(const CString& title);

// --- sorting --------------------------------------------------------------------------------

// Whether a click on the column sorts (only filled columns do).
bool CanSortBlockColumn(const BlockResultTable& table, int nColumn) noexcept;
// Negative when a comes first: column 0 by name ascending, others by value
// c - 1 descending, no value last.
int CompareBlockRows(const BlockResultRow& a, const BlockResultRow& b, int nColumn) noexcept;
// Row indexes in the order of a column (stable).
std::vector<int> SortBlockRows(const BlockResultTable& table, int nColumn);
