/*
 * Turns per-stock formula values into one result row per block of a class, then formats, exports
 * and sorts those rows. Column definitions are parsed from text and follow the fixed columns, so
 * user column c sits at c + kFixedBlockColumns. FillBlockRows makes the rows, and AggregateBlocks
 * fills them by finding each block stock through a CBlockCodeIndex built from the same class
 * record. A row has no slot for the name, so column n is values[n - 1] and the stock count is
 * values[0]. NaN stands for "no value" throughout, and table.filled limits which columns can be
 * sorted or exported.
 */
#include "screening/BlockAnalysisCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "framework/core/Archive.h"
#include "framework/core/Cp936.h"
#include "screening/ScreeningFile.h"

namespace {

// NaN compares unequal to everything, itself included, so it must be tested with IsBlockValue and
// not with ==.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The first blank-delimited token of the line [p, end), cut to the limit at
// a character boundary.
std::string FirstToken(const char* p, const char* end)
{
    while (p < end && IsBlank(*p))
        ++p;
    const char* q = p;
    while (q < end && !IsBlank(*q))
        ++q;
    int n = static_cast<int>(q - p);
    if (n > kBlockTokenLimit)
        n = CharStart936(p, n, kBlockTokenLimit);
    return std::string(p, static_cast<size_t>(n));
}

// "%d" of a value truncated toward zero, saturated at the int range.
int TruncateToInt(double v)
{
    if (!(v == v))
        return 0;
    // Converting a double outside the int range is undefined, so the limits are tested before the
    // cast: 3e9 gives 2147483647, while -2.7 simply becomes -2.
    if (v >= 2147483647.0)
        return 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int literal.
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

CString Printf(const char* pszFormat, double v)
{
    CString s;
    s.Format(pszFormat, v);
    return s;
}

}  // namespace

// --- host records ---------------------------------------------------------------------------

StockCode BlockStockKey(const void* pStock) noexcept
{
    // The key is copied from byte 4 of the raw record; copying bytes needs no particular
    // alignment. A null record gives an all-zero key.
    StockCode key = {};
    if (pStock)
        std::memcpy(&key, static_cast<const char*>(pStock) + 4, sizeof key);
    return key;
}

CString BlockStockName(const void* pStock)
{
    if (!pStock)
        return CString();
    // The name field starts at byte 12 and holds at most 16 bytes; a full one has no terminator,
    // so the scan is bounded.
    const char* p = static_cast<const char*>(pStock) + 12;
    size_t n = 0;
    while (n < 16 && p[n])
        ++n;
    return CString(p, static_cast<int>(n));
}

const BlockClassRecord* BlockClassAt(const CPtrArray* pClasses, int nIndex) noexcept
{
    if (!pClasses || nIndex < 0 || nIndex >= pClasses->GetSize())
        return nullptr;
    return static_cast<const BlockClassRecord*>(pClasses->GetAt(nIndex));
}

const BlockRecord* BlockAt(const BlockClassRecord& cls, int nIndex) noexcept
{
    if (nIndex < 0 || nIndex >= cls.blocks.GetSize())
        return nullptr;
    return static_cast<const BlockRecord*>(cls.blocks.GetAt(nIndex));
}

const double* BlockStockValues(const BlockClassRecord& cls, int k, int nUserColumns) noexcept
{
    if (k < 0 || k >= cls.values.GetSize() || nUserColumns < 0)
        return nullptr;
    const auto* pValues = static_cast<const CBlockValueArray*>(cls.values.GetAt(k));
    if (!pValues || pValues->GetSize() <= 0 || pValues->GetSize() < nUserColumns)
        return nullptr;
    const double* p = pValues->GetData();
    if (!p)
        return nullptr;
    for (int c = 0; c < nUserColumns; ++c)
        if (!std::isfinite(p[c]))
            return nullptr;
    return p;
}

// A missing or non-finite weight counts as zero: the stock then adds nothing to a weighted mean
// but still adds to plain sums.
double BlockStockWeight(const BlockClassRecord& cls, int k) noexcept
{
    if (k < 0 || k >= cls.weights.GetSize())
        return 0.0;
    const auto* p = static_cast<const double*>(cls.weights.GetAt(k));
    return (p && std::isfinite(*p)) ? *p : 0.0;
}

// --- columns --------------------------------------------------------------------------------

std::vector<BlockColumn> FixedBlockColumns()
{
    std::vector<BlockColumn> columns(kFixedBlockColumns);
    columns[0].title = "板块名";
    columns[1].title = "股票数";
    return columns;
}

// Each line is known by its first character: "[title]" opens a new column, ";formula" and
// "format-statistic" fill the one opened last. Only the first token of a line counts, so anything
// after a blank is dropped. New columns are appended to those already in the vector.
void ParseBlockColumnText(const char* pText, size_t nLength, std::vector<BlockColumn>& columns)
{
    if (!pText)
        return;
    const char* p = pText;
    const char* const end = pText + nLength;
    // Until a title is read, the other lines apply to the first column already present, or to none
    // if the vector is empty.
    size_t nCurrent = 0;
    while (p < end) {
        // A last line without a newline runs to the end of the text.
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineEnd)
            lineEnd = end;
        const std::string token = FirstToken(p, lineEnd);
        if (!token.empty()) {
            const char c = token[0];
            if (c == '[') {
                const size_t close = token.find(']', 1);
                BlockColumn column;
                // Without a closing bracket the rest of the token is the title, so "[AB" and
                // "[AB]x" both give AB.
                column.title = token.substr(1, close == std::string::npos ? std::string::npos : close - 1).c_str();
                columns.push_back(column);
                nCurrent = columns.size() - 1;
            } else if (c >= '0' && c <= '9' && nCurrent < columns.size()) {
                // Starting from the present values lets a partial line work: "2" changes the
                // format and leaves the statistic as it was.
                int nFormat = columns[nCurrent].format, nStatistic = columns[nCurrent].statistic;
                std::sscanf(token.c_str(), "%d-%d", &nFormat, &nStatistic);
                columns[nCurrent].format = nFormat;
                columns[nCurrent].statistic = nStatistic;
                columns[nCurrent].width = kBlockColumnWidth;
            } else if (c == ';' && nCurrent < columns.size()) {
                columns[nCurrent].formula = token.substr(1).c_str();
            }
        }
        p = lineEnd;
        // Empty lines are skipped together with the line end, whichever mix of CR and LF is used.
        while (p < end && (*p == '\n' || *p == '\r'))
            ++p;
    }
}

std::string BlockColumnText(const std::vector<BlockColumn>& columns)
{
    std::string text;
    // The fixed columns are left out because FixedBlockColumns supplies them. The title must come
    // first, since the parser attaches the two lines after it to the column it opens. Format 1 and
    // statistic 2 are written as "1-2".
    for (size_t i = kFixedBlockColumns; i < columns.size(); ++i) {
        const BlockColumn& c = columns[i];
        text += "[";
        text += c.title.GetString();
        text += "]\n;";
        text += c.formula.GetString();
        text += "\n" + std::to_string(c.format) + "-" + std::to_string(c.statistic) + "\n";
    }
    return text;
}

bool ReadBlockColumnFile(const CString& path, std::vector<BlockColumn>& columns)
{
    // The whole text is gathered before parsing, so a read that fails midway leaves the columns
    // unchanged.
    std::string text;
    const ReadResult r = ReadThroughArchive(
        path,
        [&](CArchive& ar) {
            char buffer[4096];
            UINT n;
            while ((n = ar.Read(buffer, sizeof buffer)) > 0)
                text.append(buffer, n);
        },
        __FILE__, __LINE__);
    // A missing file is no error: the caller keeps the columns it passed in.
    if (r == ReadResult::kMissing)
        return true;
    if (r != ReadResult::kWhole)
        return false;
    ParseBlockColumnText(text.data(), text.size(), columns);
    return true;
}

bool WriteBlockColumnFile(const CString& path, const std::vector<BlockColumn>& columns)
{
    const std::string text = BlockColumnText(columns);
    return WriteThroughTemp(
        path, [&](CArchive& ar) { ar.Write(text.data(), static_cast<UINT>(text.size())); }, __FILE__, __LINE__);
}

// Name i belongs to user column i, the same numbering that indexes a stock's values in
// AggregateBlocks.
void CollectBlockFormulaNames(const std::vector<BlockColumn>& columns, CStringArray& names)
{
    names.RemoveAll();
    for (size_t i = kFixedBlockColumns; i < columns.size(); ++i)
        names.Add(columns[i].formula);
}

// --- code index -----------------------------------------------------------------------------

namespace {

// The market decides only between equal codes. The whole code array is compared, so bytes after a
// terminator count too.
bool KeyLess(const StockCode& a, const StockCode& b) noexcept
{
    const int c = std::memcmp(a.code, b.code, sizeof a.code);
    return c != 0 ? c < 0 : a.market < b.market;
}

}  // namespace

// The index is a snapshot and must be built again when the class's stocks change.
void CBlockCodeIndex::Build(const BlockClassRecord& cls)
{
    m_entries.clear();
    const int n = static_cast<int>(cls.stocks.GetSize());
    m_entries.reserve(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const void* pStock = cls.stocks.GetAt(k);
        // Null stocks are left out, but k still counts them, so a stored position fits the class's
        // values and weights arrays.
        if (pStock)
            m_entries.push_back({BlockStockKey(pStock), k});
    }
    // Stable sorting keeps equal keys in position order, so Find returns the first of any
    // duplicates.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return KeyLess(a.key, b.key); });
}

int CBlockCodeIndex::Find(const StockCode& key) const noexcept
{
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                     [](const Entry& e, const StockCode& k) { return KeyLess(e.key, k); });
    // lower_bound gives the first entry not below the key, which may be a greater one: with 600000
    // and 600010 listed, 600005 lands on 600010 and the second test turns that into -1.
    if (it == m_entries.end() || KeyLess(key, it->key))
        return -1;
    return it->position;
}

// --- results --------------------------------------------------------------------------------

bool IsBlockValue(double v) noexcept { return !std::isnan(v); }

void FillBlockRows(BlockResultTable& table, const BlockClassRecord& cls, int nColumns)
{
    // A class whose blocks come again gets its rows anew: rows stand for the
    // blocks by position.
    table.rows.clear();
    // Only the name and count are ready at this stage, so the user columns stay out of sorting and
    // export until AggregateBlocks raises this.
    table.filled = kFixedBlockColumns;
    const int nBlocks = static_cast<int>(cls.blocks.GetSize());
    for (int b = 0; b < nBlocks; ++b) {
        const BlockRecord* pBlock = BlockAt(cls, b);
        BlockResultRow row;
        // A null block still gets a row, with an empty name and a count of zero; skipping it would
        // shift the rows after it.
        row.name = pBlock ? CString(pBlock->name.GetString()) : CString();
        // Five columns need four values. At least one is kept, so values[0] can be written
        // whatever nColumns is.
        row.values.assign(static_cast<size_t>(std::max(1, nColumns - 1)), 0.0);
        row.values[0] = pBlock ? static_cast<double>(pBlock->stocks.GetSize()) : 0.0;
        table.rows.push_back(std::move(row));
    }
}

// Adapts existing rows to a changed number of columns: names and counts stay, added slots start at
// zero, and the lowered fill mark hides old user results until the next aggregation.
void ResetBlockTable(BlockResultTable& table, int nColumns)
{
    table.filled = kFixedBlockColumns;
    for (BlockResultRow& row : table.rows)
        row.values.resize(static_cast<size_t>(std::max(1, nColumns - 1)), 0.0);
}

// Works in two passes per block: it first sums the values over the block's stocks, then turns each
// sum into the column's statistic.
void AggregateBlocks(BlockResultTable& table, const BlockClassRecord& cls, const CBlockCodeIndex& index,
                     const std::vector<BlockColumn>& columns, const std::function<void(int)>& progress)
{
    const int K = static_cast<int>(columns.size());
    const int nUser = std::max(0, K - kFixedBlockColumns);
    table.filled = K;
    const int B = static_cast<int>(cls.blocks.GetSize());
    // Rows and blocks pair by position, so blocks beyond the rows present are not computed.
    const int nRows = std::min(B, static_cast<int>(table.rows.size()));
    std::vector<double> sums(static_cast<size_t>(nUser));
    for (int b = 0; b < nRows; ++b) {
        const BlockRecord* pBlock = BlockAt(cls, b);
        BlockResultRow& row = table.rows[static_cast<size_t>(b)];
        row.values.assign(static_cast<size_t>(std::max(1, K - 1)), 0.0);
        const int N = pBlock ? static_cast<int>(pBlock->stocks.GetSize()) : 0;
        row.values[0] = N;
        std::fill(sums.begin(), sums.end(), 0.0);
        double W = 0.0;
        for (int i = 0; i < N; ++i) {
            const int k = index.Find(pBlock->stocks.GetAt(i));
            const double* v = k >= 0 ? BlockStockValues(cls, k, nUser) : nullptr;
            // A stock that is not in the class, or lacks a full set of values, adds neither values
            // nor weight.
            if (!v)
                continue;
            const double w = BlockStockWeight(cls, k);
            for (int c = 0; c < nUser; ++c)
                sums[static_cast<size_t>(c)] +=
                    columns[static_cast<size_t>(c + kFixedBlockColumns)].statistic == kBlockWeightedMean ? v[c] * w
                                                                                                         : v[c];
            // Values 2 and 4 with weights 1 and 3 give a weighted sum of 14 and a W of 4, so the
            // weighted mean is 3.5.
            W += w;
        }
        // An empty block keeps its zeros, which also avoids dividing by N; no progress is reported
        // for it.
        if (N <= 0)
            continue;
        for (int c = 0; c < nUser; ++c) {
            const double s = sums[static_cast<size_t>(c)];
            double result = s;
            switch (columns[static_cast<size_t>(c + kFixedBlockColumns)].statistic) {
            // N is the block's full stock count, including stocks skipped above: a sum of 6 in a
            // block of four gives 1.5 even if only three had values.
            case kBlockMean: result = s / N; break;
            // With no weight at all there is no mean, so the cell becomes "no value" instead of a
            // division by zero.
            case kBlockWeightedMean: result = W != 0.0 ? s / W : kNoValue; break;
            default: break;
            }
            row.values[static_cast<size_t>(c + 1)] = result;
        }
        if (progress)
            progress(100 + (100 * b) / B);
    }
}

// --- texts ----------------------------------------------------------------------------------

CString FormatBlockCount(double v)
{
    CString s;
    s.Format("%d", TruncateToInt(v));
    return s;
}

CString FormatBlockCell(double v, int nFormat)
{
    if (!IsBlockValue(v))
        return CString();
    // Zero has its own texts, so the exponent format shows "0" and a negative zero gets no minus
    // sign.
    if (v == 0.0)
        return nFormat == 1 ? CString("0.00") : nFormat == 2 ? CString("0.000") : CString("0");
    switch (nFormat) {
    case 0: return FormatBlockCount(v);
    case 1: return Printf("%.2f", v);
    case 2:
    case 4: return Printf("%.3f", v);
    case 3: return Printf("%e", v);
    // An unknown format number, such as one typed into the column file, shows two decimals.
    default: return Printf("%.2f", v);
    }
}

std::string BlockExportText(const std::vector<BlockColumn>& columns, const BlockResultTable& table)
{
    std::string text;
    for (const BlockColumn& c : columns) {
        text += c.title.GetString();
        text += "\t\t";
    }
    text += "\r\n";
    // Large enough for any double in "%.2f": the greatest has 309 digits before the point.
    char buffer[512];
    for (const BlockResultRow& row : table.rows) {
        const double count = row.values.empty() ? 0.0 : row.values[0];
        // Lines up the counts for eight-column tab stops: a name of 8 bytes or more has already
        // passed the first stop and needs one tab less.
        std::snprintf(buffer, sizeof buffer, row.name.GetLength() > 7 ? "\t%.0f\t\t" : "\t\t%.0f\t\t", count);
        text += row.name.GetString();
        text += buffer;
        // values[0] was written as the count, so user values start at 1; with five filled columns
        // i runs from 1 to 3. A slot the row lacks is written as zero.
        for (int i = 1; i <= table.filled - 2; ++i) {
            const double v = static_cast<size_t>(i) < row.values.size() ? row.values[static_cast<size_t>(i)] : 0.0;
            if (IsBlockValue(v)) {
                std::snprintf(buffer, sizeof buffer, "%.2f\t\t", v);
                text += buffer;
            } else {
                text += "-\t\t";
            }
        }
        text += "\r\n";
    }
    return text;
}

CString DeleteBlockColumnQuestion(int nColumn, const CString& title)
{
    CString s;
    s.Format("确实要删除第%d列:\"%s\"吗？", nColumn, title.GetString());
    return s;
}

CString EditBlockColumnCaption(const CString& title) { return CString("修改") + title + "项目"; }

// --- sorting --------------------------------------------------------------------------------

bool CanSortBlockColumn(const BlockResultTable& table, int nColumn) noexcept
{
    return nColumn >= 0 && nColumn < table.filled;
}

// Names sort ascending by byte, numbers descending, so the largest value comes first.
int CompareBlockRows(const BlockResultRow& a, const BlockResultRow& b, int nColumn) noexcept
{
    if (nColumn <= 0) {
        const int c = std::strcmp(a.name.GetString(), b.name.GetString());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const size_t i = static_cast<size_t>(nColumn - 1);
    const double x = i < a.values.size() ? a.values[i] : kNoValue;
    const double y = i < b.values.size() ? b.values[i] : kNoValue;
    const bool hx = IsBlockValue(x), hy = IsBlockValue(y);
    // Rows without a value go last and are equal to each other. Plain comparisons would make NaN
    // equal to every number, which breaks the consistent order std::stable_sort requires.
    if (!hx || !hy)
        return hx == hy ? 0 : hx ? -1 : 1;
    return x > y ? -1 : x < y ? 1 : 0;
}

// Returns row indexes in display order and leaves the table alone, because its rows must keep
// matching the blocks by position. Counts of 5, 9 and 5 sorted by column 1 give 1, 0, 2; ties keep
// block order.
std::vector<int> SortBlockRows(const BlockResultTable& table, int nColumn)
{
    std::vector<int> order(table.rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareBlockRows(table.rows[static_cast<size_t>(a)], table.rows[static_cast<size_t>(b)], nColumn) < 0;
    });
    return order;
}
