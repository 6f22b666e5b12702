// The linkage analysis without windows: the companies whose shares trade in
// several markets (one row each, its A, B and H share side by side), read
// from "UniteAnalyseStock.ini" with the shares looked up through the host;
// the columns the user chose from the host's field dictionary, kept in
// "UniteAnalyseColName.def"; the cells, the column commands of the header
// menu, the sort and the shares a double click hands over.
//
// "UniteAnalyseStock.ini": sections "0", "1", ... with the keys A-Type,
// A-Code, B-Type, B-Code, H-Type, H-Code; the first section without a
// usable pair ends the list. A type's first byte (signed) is the market
// word of the share's StockCode, the code's first six bytes its code.
//
// "UniteAnalyseColName.def": int32 count, then per column an int16 field id
// and the caption as an archived string.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "builtins/StockInfo.h"
#include "framework/core/CString.h"

// The three shares of a company; each may be missing (0).
struct StockTriple {
    const CStockInfo* a = nullptr;
    const CStockInfo* b = nullptr;
    const CStockInfo* h = nullptr;
};

// Module-side only (never handed to the host), so left aligned.
struct LinkColumn {
    int16_t id = 0;
    CString caption;
};

static_assert(sizeof(StockTriple) == 12, "three host records");

// Field ids of the dictionary group "联动分析".
enum : int {
    kLinkFirstA = 11223,      // A股: 11223 code, 11224 name, ... 11236
    kLinkFirstB = 11237,      // B股 ... 11250
    kLinkFirstH = 11251,      // H股 ... 11264
    kLinkFirstOther = 11265,  // 其他 ... 11270 (figures of the A share)
    kLinkLastColumn = 11270,
    kLinkDeleteColumn = 11271,  // the header menu's "delete this column"
};

extern const char* const kLinkageStockFile;   // "UniteAnalyseStock.ini"
extern const char* const kLinkageColumnFile;  // "UniteAnalyseColName.def"

// The host's stock record of a key, or null (the host's "Compile Data" 19).
using StockLookup = std::function<const CStockInfo*(const StockCode& key)>;

// The key of an ini pair: the type's first byte sign-extended to the market
// word, the code's first six bytes (zero-padded). False when either text is
// empty once leading blanks are gone.
bool LinkagePairKey(CString type, CString code, StockCode& key);

// Which share a column shows: 'A', 'B', 'H', or 0 for an id outside the
// columns.
char LinkShareOfColumn(int nId) noexcept;
// The text of a column's cell: the share's code (11223, 11237, 11251) or
// its name (11224, 11238, 11252, up to the first NUL of the 16 bytes); the
// other figures are not the module's to show: empty, as is a missing share.
CString LinkCellText(int nId, const StockTriple& triple);

// One shown share of a double click: the first goes as a hand-over record,
// the others follow as further stocks to show.
std::vector<const CStockInfo*> LinkHandOverOrder(const StockTriple& triple);

enum class LinkFileResult { kMissing, kRead };

class CLinkageTable {
public:
    struct Row {
        std::vector<CString> cells;  // one per column, in column order
        int triple = 0;              // index of its company
        int index = 0;               // its place in row order
    };

    // The companies of the ini file (replacing any before); kMissing (no
    // companies) when the file does not exist.
    LinkFileResult LoadStocks(const CString& path, const StockLookup& lookup);
    // The columns of the column file; a missing, unreadable or damaged file
    // gives none (a count larger than the bytes left is damage). Then one
    // row per company with its cells filled.
    void LoadColumns(const CString& path);
    // Writes the column file through a temporary file; false when it could
    // not be written (the old file stays).
    bool SaveColumns(const CString& path) const;
    // The bytes SaveColumns writes.
    static std::string ColumnBytes(const std::vector<LinkColumn>& columns);

    // The header's right click: the column under the mouse (the column
    // count or more when beyond the last one).
    void SetClickedColumn(int nColumn) noexcept { m_nClicked = nColumn; }
    int ClickedColumn() const noexcept { return m_nClicked; }
    // A command of the header menu: 11271 deletes the clicked column (when
    // it is one); another id replaces the clicked column or, beyond the
    // last one, is appended. True when the columns changed.
    bool Command(int nId, const CString& caption);

    // A header click: the same column again turns the direction, another
    // one sorts descending (direction 0) first.
    void ClickSort(int nColumn) noexcept;
    int SortColumn() const noexcept { return m_nSortColumn; }
    int SortDirection() const noexcept { return m_nSortDirection; }
    // The order of two rows by the sort column's cells (byte order of the
    // code page's characters): 1 ascending, 0 descending. 0 for rows or a
    // column that do not exist.
    int CompareRows(int nRowA, int nRowB) const;

    const std::vector<StockTriple>& Triples() const noexcept { return m_triples; }
    const std::vector<LinkColumn>& Columns() const noexcept { return m_columns; }
    const std::vector<Row>& Rows() const noexcept { return m_rows; }
    const StockTriple* TripleOfRow(int nRow) const;

private:
    void MakeRows();
    void FillColumn(size_t nColumn);

    std::vector<StockTriple> m_triples;
    std::vector<LinkColumn> m_columns;
    std::vector<Row> m_rows;
    int m_nClicked = 0;
    int m_nSortColumn = 255;
    int m_nSortDirection = 0;
};
